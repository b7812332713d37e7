/*
 * Tests how CameraSetRows renders cameras as table rows. NetworkRow and AnalogRow each give 18
 * text cells in one column order: type, name, model or device, address, port, user, password,
 * resolution, display rate, record rate, record mode, pre-event, post-event, sensitivity,
 * schedule, home, mirror and screen. Columns that do not apply to a camera kind show "-". Values
 * read from a file that fall out of range give empty cells. FormatSchedule renders one schedule
 * entry, and ScheduleText joins the counted entries with " / ".
 */
#include "cameras/CameraSetRows.h"

#include "cameras/Camera.h"
#include "cameras/Cgi.h"
#include "cameras/NCamera.h"
#include "platform/TextCodec.h"

#include <gtest/gtest.h>

namespace {

using CameraSetRows::Row;

// Copies a row's cells through its begin and end into a vector, so gtest can compare and print the
// whole row.
std::vector<std::string> Cells(const Row& row) { return {row.begin(), row.end()}; }

// Entry i of a schedule: weekday mask, flags, start and end.
void SetEntry(ScheduleBlock& s, int i, int weekdays, int flags, int sh, int sm, int eh, int em) {
    s.weekdays[i] = weekdays;
    s.flags[i] = flags;
    s.startHour[i] = sh;
    s.startMinute[i] = sm;
    s.endHour[i] = eh;
    s.endMinute[i] = em;
}

// Two models: model 1 selects the second name for column 2, and model 2 or -1 fall outside this
// list.
std::vector<CCgi> Models() {
    std::vector<CCgi> models(2);
    models[0].name = "AXIS 212";
    models[1].name = Mb("東芝");
    return models;
}

}  // namespace

// The password column shows seven asterisks although the password has six characters.
TEST(CameraSetRows, ANetworkRowShowsEveryColumnAndNeverThePassword) {
    CNCamera c;
    c.name = Mb("玄関");
    c.address = "192.168.1.20";
    c.port = 8080;
    c.user = "admin";
    c.password = "secret";
    c.model = 1;
    c.displayRate = 10;
    c.recordRate = 5;
    c.recordMode = 2;
    c.preSeconds = 3;
    c.postSeconds = 7;
    c.sensitivity = 40;
    c.homeDir = "/srv/rec";
    c.mirrorDir = "/mnt/mirror";
    c.screen = 4;
    c.schedule.enabled = 1;
    c.schedule.count = 2;
    SetEntry(c.schedule, 0, 0x3E, 3, 8, 0, 17, 30);  // Monday to Friday, 8:00 to 17:30
    SetEntry(c.schedule, 1, 0x41, 1, 9, 5, 12, 0);   // Saturday and Sunday, no time rule
    // Column 14 joins the two schedule entries with " / "; the second entry has flags 1 and shows
    // no time range.
    EXPECT_EQ(Cells(CameraSetRows::NetworkRow(c, Models())),
              (std::vector<std::string>{Mb("ネットワーク"), Mb("玄関"), Mb("東芝"), "192.168.1.20", "8080", "admin",
                                        "*******", "-", "10", "5", Mb("動体検知"), "3", "7", "40",
                                        Mb("月火水木金:08:00-17:30 / 日土:無"), "/srv/rec", "/mnt/mirror", "4"}));
}

// The device cell joins the device with its input number through " / ". Resolution 2 shows
// 160*120, screen 0 shows AUTO, and the unset schedule and mirror give empty cells.
TEST(CameraSetRows, AnAnalogRowShowsTheDeviceAndResolutionAndDashesForTheNetworkColumns) {
    CCamera c;
    c.name = "USB1";
    c.device = "USB Video Device";
    c.input = 2;
    c.resolution = 2;
    c.displayRate = 15;
    c.recordRate = 1;
    c.recordMode = 1;
    c.sensitivity = 30;
    c.homeDir = "/srv/usb";
    c.screen = 0;
    EXPECT_EQ(Cells(CameraSetRows::AnalogRow(c)),
              (std::vector<std::string>{Mb("アナログ/USB"), "USB1", "USB Video Device / 2", "-", "-", "-", "-", "160*120",
                                        "15", "1", Mb("常時録画"), "0", "0", "30", "", "/srv/usb", "", "AUTO"}));
}

TEST(CameraSetRows, ValuesOutOfRangeFromAFileGiveEmptyCells) {
    struct Case {
        const char* what;
        int column;
        std::string network;  // the network row's cell
        std::string analog;   // the analog row's cell
        void (*change)(CNCamera&, CCamera&);
    };
    // Resolution 0, 1 and 2 give 640*480, 320*240 and 160*120, while 3 and -1 give "". Record
    // modes 3 and -1 give "", and an out-of-range model gives an empty model cell. A default
    // analog camera shows " / 0" in column 2. A schedule that is switched off, or whose count is
    // 11 or -1, gives an empty schedule cell.
    const Case cases[] = {
        {"automatic screen", 17, "AUTO", "AUTO", [](CNCamera& n, CCamera& a) { n.screen = a.screen = 0; }},
        {"fixed screen", 17, "16", "3", [](CNCamera& n, CCamera& a) { n.screen = 16, a.screen = 3; }},
        {"resolution 2", 7, "-", "160*120", [](CNCamera&, CCamera& a) { a.resolution = 2; }},
        {"resolution 0", 7, "-", "640*480", [](CNCamera&, CCamera& a) { a.resolution = 0; }},
        {"resolution 1", 7, "-", "320*240", [](CNCamera&, CCamera& a) { a.resolution = 1; }},
        {"resolution 3", 7, "-", "", [](CNCamera&, CCamera& a) { a.resolution = 3; }},
        {"resolution -1", 7, "-", "", [](CNCamera&, CCamera& a) { a.resolution = -1; }},
        {"record mode 0", 10, Mb("録画なし"), Mb("録画なし"), [](CNCamera& n, CCamera& a) { n.recordMode = a.recordMode = 0; }},
        {"record mode 3", 10, "", "", [](CNCamera& n, CCamera& a) { n.recordMode = a.recordMode = 3; }},
        {"record mode -1", 10, "", "", [](CNCamera& n, CCamera& a) { n.recordMode = a.recordMode = -1; }},
        {"a deleted model", 2, "", " / 0", [](CNCamera& n, CCamera&) { n.model = 2; }},
        {"model -1", 2, "", " / 0", [](CNCamera& n, CCamera&) { n.model = -1; }},
        {"schedule off with entries", 14, "", "",
         [](CNCamera& n, CCamera& a) {
             // The same change is made to both schedules so that both row kinds are checked
             // against one case.
             for (ScheduleBlock* s : {&n.schedule, &a.schedule}) {
                 s->enabled = 0;
                 s->count = 1;
                 SetEntry(*s, 0, 0x3E, 3, 8, 0, 17, 30);
             }
         }},
        {"schedule count 11", 14, "", "",
         [](CNCamera& n, CCamera& a) {
             // The comma operator sets both fields in one statement for each schedule.
             for (ScheduleBlock* s : {&n.schedule, &a.schedule}) s->enabled = 1, s->count = 11;
         }},
        {"schedule count -1", 14, "", "",
         [](CNCamera& n, CCamera& a) {
             for (ScheduleBlock* s : {&n.schedule, &a.schedule}) s->enabled = 1, s->count = -1;
         }},
    };
    for (const Case& c : cases) {
        CNCamera network;
        CCamera analog;
        c.change(network, analog);
        // The column index is cast to size_t for indexing the row.
        EXPECT_EQ(CameraSetRows::NetworkRow(network, Models())[static_cast<std::size_t>(c.column)], c.network) << c.what;
        EXPECT_EQ(CameraSetRows::AnalogRow(analog)[static_cast<std::size_t>(c.column)], c.analog) << c.what;
    }
}

// Day characters follow bit order from bit 0. Mask 0x7F shows all seven days, 0x3E shows the five
// from bit 1, and 0x41 gave the first and last day in the network row test. Flags 2 or 3 show the
// time range, while flags 0 or 1 show the no-time text.
TEST(CameraSetRows, ScheduleEntriesNameTheirDaysInBitOrderAndTheirTimes) {
    ScheduleBlock s;
    s.enabled = 1;
    SetEntry(s, 0, 0x3E, 2, 8, 0, 17, 30);
    SetEntry(s, 1, 0x7F, 0, 0, 0, 23, 59);
    // An empty weekday mask shows the no-days text, and a range past midnight is printed as given,
    // from 22:00 to 06:00.
    SetEntry(s, 2, 0, 2, 22, 0, 6, 0);
    SetEntry(s, 3, 0x180, 1, 0, 0, 0, 0);  // bits above Saturday name no day; no time rule
    EXPECT_EQ(CameraSetRows::FormatSchedule(s, 0), Mb("月火水木金:08:00-17:30"));
    EXPECT_EQ(CameraSetRows::FormatSchedule(s, 1), Mb("日月火水木金土:無"));
    EXPECT_EQ(CameraSetRows::FormatSchedule(s, 2), Mb("無:22:00-06:00"));
    EXPECT_EQ(CameraSetRows::FormatSchedule(s, 3), Mb("無:無"));
    s.count = 0;
    // A count of 0 gives an empty text, with no separator.
    EXPECT_EQ(CameraSetRows::ScheduleText(s), "");
    s.count = 3;
    EXPECT_EQ(CameraSetRows::ScheduleText(s), Mb("月火水木金:08:00-17:30 / 日月火水木金土:無 / 無:22:00-06:00"));
    s.count = 10;  // all ten entries, the unused ones empty
    const std::string ten = CameraSetRows::ScheduleText(s);
    // Checks only the tail: with count 10 the last entry, left unset, is still rendered after a "
    // / ".
    EXPECT_EQ(ten.substr(ten.size() - std::string(" / ").size() - Mb("無:無").size()), " / " + Mb("無:無"));
}
