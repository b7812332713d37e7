/*
 * Tests the shared helpers. These are CShare::IsInSchedule on hand-built schedule blocks,
 * CheckRecordingDir with its order of results, and folder creation and existence checks. They also
 * include the FTP list date format, the local address lookup, and camera name lookups through
 * BarLists. OneEntry builds an enabled schedule with one slot, and the cases vary only the clock
 * time passed in.
 */
#include "app/Share.h"

#include "cameras/BarLists.h"
#include "cameras/Camera.h"
#include "cameras/NCamera.h"
#include "platform/TextCodec.h"
#include "support/TestEnvironment.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Fills slot 0 with flags, a weekday bit mask and start and end times, and sets count to 1 so only
// that slot is read.
ScheduleBlock OneEntry(int flags, int weekdays, int sh, int sm, int eh, int em) {
    ScheduleBlock s;
    s.enabled = 1;
    s.count = 1;
    s.flags[0] = flags;
    s.weekdays[0] = weekdays;
    s.startHour[0] = sh;
    s.startMinute[0] = sm;
    s.endHour[0] = eh;
    s.endMinute[0] = em;
    return s;
}

// One bit per weekday, with Sunday at bit 0 and Saturday at bit 6; 0x7F sets all seven.
constexpr int kSunday = 1 << 0, kMonday = 1 << 1, kSaturday = 1 << 6;

}  // namespace

// An entry that runs past midnight belongs to the day it starts on: the Monday-night entry covers
// Tuesday 03:00 but not Monday 03:00. Both ends are inclusive, so 06:00 matches and 06:01 does
// not. With 10:30 to 10:10 no time matches, even after midnight. 00:00 to 00:00 covers the whole
// day. A disabled schedule answers 1 and an enabled one without entries answers 0.
TEST(Schedule, EntriesDecideByWeekdayAndTime) {
    const ScheduleBlock mondayNight = OneEntry(3, kMonday, 22, 0, 6, 0);
    const ScheduleBlock nightly = OneEntry(2, 0, 22, 0, 6, 0);
    const ScheduleBlock backwards = OneEntry(2, 0, 10, 30, 10, 10);
    const ScheduleBlock sundays = OneEntry(1, kSunday, 0, 0, 0, 0);
    const ScheduleBlock saturdayNight = OneEntry(3, kSaturday, 22, 0, 6, 0);
    ScheduleBlock none = mondayNight;
    none.count = 0;
    ScheduleBlock disabled = none;
    disabled.enabled = 0;

    // 2026-03-09 is a Monday.
    struct Case {
        const char* what;
        // A reference to the local blocks above, which live as long as the loop.
        const ScheduleBlock& schedule;
        int day, hour, minute;
        int expected;
    } cases[] = {
        {"Monday night, Monday 23:30", mondayNight, 9, 23, 30, 1},
        {"Monday night, Tuesday 03:00 belongs to Monday", mondayNight, 10, 3, 0, 1},
        {"Monday night, Monday 03:00 belongs to Sunday", mondayNight, 9, 3, 0, 0},
        {"Monday night, Monday 21:59", mondayNight, 9, 21, 59, 0},
        {"Monday night, Tuesday 22:00", mondayNight, 10, 22, 0, 0},
        {"nightly 05:59", nightly, 11, 5, 59, 1},
        {"nightly 06:00", nightly, 12, 6, 0, 1},
        {"nightly 06:01", nightly, 12, 6, 1, 0},
        {"nightly 22:00", nightly, 13, 22, 0, 1},
        {"10:30-10:10 at 10:20", backwards, 9, 10, 20, 0},
        {"10:30-10:10 at 10:30", backwards, 9, 10, 30, 0},
        {"10:30-10:10 at 10:10", backwards, 9, 10, 10, 0},
        {"10:30-10:10 at 23:00", backwards, 9, 23, 0, 0},
        {"Sundays 00:00", sundays, 8, 0, 0, 1},
        {"Sundays 23:59", sundays, 8, 23, 59, 1},
        {"Sundays, Saturday 23:59", sundays, 7, 23, 59, 0},
        {"Sundays, Monday 00:00", sundays, 9, 0, 0, 0},
        {"Saturday night, Sunday 03:00 wraps to Saturday", saturdayNight, 8, 3, 0, 1},
        {"enabled with no entries", none, 9, 12, 0, 0},
        {"disabled", disabled, 9, 12, 0, 1},
    };
    for (const auto& c : cases) {
        const LocalTime now = LocalTime::Make(2026, 3, c.day, c.hour, c.minute, 0);
        EXPECT_EQ(CShare::IsInSchedule(c.schedule, now), c.expected) << c.what;
    }
}

// The count is clamped into 0 to 10. With count 1000, slots 0 to 9 are read, slot 0 never matches
// because its flags are 0, and slot 9 decides. A negative count reads no slot.
TEST(Schedule, EntryCountIsBoundedAndEntriesWithoutFlagsNeverMatch) {
    ScheduleBlock s = OneEntry(0, 0x7F, 0, 0, 23, 59);
    s.count = 1000;  // taken as 10
    EXPECT_EQ(CShare::IsInSchedule(s, LocalTime::Make(2026, 3, 9, 12, 0, 0)), 0);
    s.flags[9] = 1;
    s.weekdays[9] = kMonday;
    EXPECT_EQ(CShare::IsInSchedule(s, LocalTime::Make(2026, 3, 9, 12, 0, 0)), 1);
    s.count = -5;
    EXPECT_EQ(CShare::IsInSchedule(s, LocalTime::Make(2026, 3, 9, 12, 0, 0)), 0);
}

// CheckRecordingDir returns the first failing check in the order length, root, then writability. A
// 500-byte folder is too long. A 483-byte folder with a 10-byte name passes the length check and
// then fails only because the folder does not exist. A root matches only whole path components, so
// root+"s" is not below root. An empty first root fails even when a later root matches.
TEST(CheckRecordingDir, ResultsInOrder) {
    // The functions under test take names in TextCodec's non-file-system form, so the temporary
    // path is converted first.
    const std::string root = TextCodec::FromFsName(testenv::MakeTempDir("rec"));
    const std::string inside = root + "/" + Mb("表カメラ");
    ASSERT_NE(CreateDirectoryPath(inside), 0);
    const std::string records = root + "s";  // a sibling whose name starts with the root's
    ASSERT_NE(CreateDirectoryPath(records), 0);

    struct Case {
        const char* what;
        std::string r1, r2, r3, dir, name;
        int expected;
    } cases[] = {
        {"empty directory", root, "", "", "", "cam", kRecDirOk},
        {"too long", root, "", "", std::string(500, 'd'), std::string(10, 'n'), kRecDirTooLong},
        {"just short enough", root, "", "", "/" + std::string(482, 'd'), std::string(10, 'n'), kRecDirNotWritable},
        {"below the first root", root, "", "", inside, "cam", kRecDirOk},
        {"the root itself, with a trailing slash", root + "/", "", "", root, "cam", kRecDirOk},
        {"below the third root", "/nowhere", "/elsewhere", root, inside, "cam", kRecDirOk},
        {"a name that only starts like the root", root, "", "", records, "cam", kRecDirNotUnderRoot},
        {"an empty first root decides", "", root, "", inside, "cam", kRecDirNotUnderRoot},
        {"below no root", "/nowhere", "", "", inside, "cam", kRecDirNotUnderRoot},
        {"cannot create a file", root, "", "", root + "/missing/folder", "cam", kRecDirNotWritable},
    };
    for (const auto& c : cases) EXPECT_EQ(CheckRecordingDir(c.r1, c.r2, c.r3, c.dir, c.name), c.expected) << c.what;
    // The probe file is gone again.
    EXPECT_FALSE(testenv::FileExists(TextCodec::ToFsName(inside) + "/test200x0102_03.mjp"));
}

// CreateDirectoryPath returns nonzero only when it made the folder and 0 when it already existed.
// PathExists answers 1 only when the path exists as the asked kind, a folder for 1 and a file for
// 0.
TEST(SharedPaths, CreateDirectoryPathAndPathExists) {
    const std::string base = TextCodec::FromFsName(testenv::MakeTempDir("dirs"));
    const std::string deep = base + "/a/" + Mb("表") + "/c";
    EXPECT_NE(CreateDirectoryPath(deep), 0);
    EXPECT_EQ(CreateDirectoryPath(deep), 0);  // existed already
    EXPECT_EQ(PathExists(deep, 1), 1);
    EXPECT_EQ(PathExists(deep, 0), 0);
    testenv::WriteFile(TextCodec::ToFsName(deep) + "/f", "x");
    EXPECT_EQ(PathExists(deep + "/f", 0), 1);
    EXPECT_EQ(PathExists(deep + "/f", 1), 0);
    EXPECT_EQ(PathExists(deep + "/none", 0), 0);
    EXPECT_EQ(GetProgramDir().back(), '/');
}

// A date up to 356 days before now shows month, day and time, and from 357 days it shows the year
// instead. The time form is one character longer than the year form, so the two are not padded to
// one width.
TEST(FormatFtpListDate, RecentFilesShowTimeOlderOnesTheYear) {
    const LocalTime now = LocalTime::Make(2026, 12, 15, 12, 0, 0);
    const std::time_t day = 86400;
    EXPECT_EQ(FormatFtpListDate(LocalTime::Make(2026, 3, 9, 7, 5, 1).epoch, now.epoch), " Mar 09 07:05 ");
    const LocalTime t356 = LocalTime::FromEpoch(now.epoch - 356 * day);
    const LocalTime t357 = LocalTime::FromEpoch(now.epoch - 357 * day);
    EXPECT_EQ(FormatFtpListDate(t356.epoch, now.epoch), " Dec 24 12:00 ");
    EXPECT_EQ(FormatFtpListDate(t357.epoch, now.epoch), " Dec 23 2025 ");
    EXPECT_EQ(FormatFtpListDate(t356.epoch, now.epoch).size(), FormatFtpListDate(t357.epoch, now.epoch).size() + 1);
}

// GetLocalAddress returns 0 on success and writes the address in the byte order inet_ntop expects.
// The test rejects the all-zero address and a loopback address that a host-name lookup can yield.
TEST(LocalAddress, ComesFromTheInterfacesNotTheHostName) {
    std::uint32_t address = 0;
    ASSERT_EQ(CShare::GetLocalAddress(&address), 0);
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &address, text, sizeof text);
    EXPECT_STRNE(text, "127.0.1.1");
    EXPECT_STRNE(text, "0.0.0.0");
}

// IsCameraNameUsed searches the network and analog lists installed through BarLists. It folds
// ASCII case only, so full-width letters, a trailing space and the empty name do not match. With
// no list installed it answers 0.
TEST(CameraNameUsed, SearchesBothBarsListsIgnoringCase) {
    std::vector<CNCamera> network(2);
    network[0].name = "Gate";
    network[1].name = Mb("裏口ａ");
    std::vector<CCamera> analog(1);
    analog[0].name = "USB Cam";
    EXPECT_EQ(CShare::IsCameraNameUsed("Gate"), 0);  // no list installed yet
    BarLists::InstallNetwork(&network);
    BarLists::InstallAnalog(&analog);
    struct Case {
        std::string name;
        int used;
    } cases[] = {
        {"Gate", 1}, {"gATE", 1}, {"usb cam", 1}, {Mb("裏口ａ"), 1}, {Mb("裏口Ａ"), 0},  // full-width letters do not fold
        {"Gate ", 0}, {"Yard", 0}, {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(CShare::IsCameraNameUsed(c.name), c.used) << TextCodec::Cp932ToUtf8(c.name);
    // The installed lists are local vectors, so they are removed before they go out of scope.
    BarLists::InstallNetwork(nullptr);
    BarLists::InstallAnalog(nullptr);
    EXPECT_EQ(CShare::IsCameraNameUsed("Gate"), 0);
}
