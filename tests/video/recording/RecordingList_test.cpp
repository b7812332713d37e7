/*
 * Checks how RecordingList turns the six folder settings into distinct absolute roots, walks them
 * for dated .mjp recordings, filters and sorts the rows, and summarizes them into an hour range
 * and camera names. Folders feeds List. List's rows feed Summarize, whose earliest and latest
 * bound HourEntries. FakeClock supplies the present that Summarize measures against.
 */
#include "video/recording/RecordingList.h"

#include "app/Settings.h"
#include "platform/TextCodec.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Parent folders are created first so that a nested path can be written as an empty file.
void Touch(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    testenv::WriteFile(path, "");
}

std::vector<std::string> Paths(const std::vector<RecordingRow>& rows) {
    std::vector<std::string> paths;
    for (const RecordingRow& r : rows) paths.push_back(r.path);
    return paths;
}

}  // namespace

TEST(RecordingList, FoldersAreComparedByWholePathComponents) {
    // Each case expects some entries to vanish: folders nested under another listed one
    // (/rec/mirror under /rec), duplicates once a trailing slash is dropped, relative and
    // drive-letter paths, and empty settings. /rec2 and /rec-b stay because they only share a text
    // prefix with /rec. The survivors keep the order of the settings.
    const struct {
        std::vector<std::string> six;  // HOMED, HOMED2, HOMED3, MIRRORD, MIRRORD2, MIRRORD3
        std::vector<std::string> listed;
    } cases[] = {
        {{"/rec", "/rec2", "", "/rec/mirror", "", ""}, {"/rec", "/rec2"}},
        {{"/rec/", "", "", "/rec", "", ""}, {"/rec"}},
        {{"/data/rec", "/data", "", "/data/rec/m", "/other", "relative"}, {"/data", "/other"}},
        {{"/rec", "/rec", "/rec-b", "", "C:\\rec", ""}, {"/rec", "/rec-b"}},
        {{"", "", "", "", "", ""}, {}},
    };
    for (const auto& c : cases) {
        SettingsBlock s;
        s.HOMED = c.six[0];
        s.HOMED2 = c.six[1];
        s.HOMED3 = c.six[2];
        s.MIRRORD = c.six[3];
        s.MIRRORD2 = c.six[4];
        s.MIRRORD3 = c.six[5];
        // Only the first two settings go into the failure message.
        EXPECT_EQ(RecordingList::Folders(s), c.listed) << c.six[0] << " " << c.six[1];
    }
}

TEST(RecordingList, ListsDatedRecordingsOfNestedFoldersSortedByHourCameraAndPath) {
    FakeClock clock;
    clock.SetLocal(2026, 3, 9, 10, 0, 0);
    const std::string root = testenv::MakeTempDir("list");
    const std::string rec = root + "/rec", rec2 = root + "/rec2", mirror = rec + "/mirror";
    // Besides seven dated recordings, the tree holds an undated .mjp, an impossible date, a
    // non-.mjp file and a copy under a dot-folder, none of which may be listed. The last file is
    // created under its filesystem-encoded name.
    for (const std::string& p :
         {rec + "/cam2/cam2_20260309_07.mjp", rec + "/cam1/cam1_20260309_07.mjp", rec + "/cam1/old/cam1_20260308_23.mjp",
          mirror + "/cam1/cam1_20260309_07.mjp", rec2 + "/Cam3_20260309_08.mjp", rec2 + "/cam3_20260309_08.mjp",
          rec + "/cam1/export.mjp", rec + "/cam1/cam_20261399_25.mjp", rec + "/cam1/notes.txt",
          rec + "/.trash/cam1_20260309_07.mjp", rec + "/" + TextCodec::ToFsName(Mb("玄関_20260309_09.mjp"))})
        Touch(p);
    const std::string outside = testenv::MakeTempDir("outside");
    Touch(outside + "/cam9_20260309_07.mjp");
    // The linked folder holds a valid recording that List must not reach through the link.
    fs::create_directory_symlink(outside, rec + "/linked");

    SettingsBlock s;
    s.HOMED = rec;
    s.HOMED2 = rec2;
    s.MIRRORD = mirror;
    // MIRRORD lies inside HOMED, so Folders yields two roots, and the mirror's copy is reached
    // once while walking rec.
    const std::vector<std::string> folders = RecordingList::Folders(s);
    std::atomic<int> found{0};
    const std::vector<RecordingRow> rows = RecordingList::List(folders, {}, {}, &found);
    // Rows sort by hour first, so the 23 o'clock file of the 8th leads. Within an hour they sort
    // by camera, with Cam3 before cam3. Then they sort by full path, so rec/cam1 precedes
    // rec/mirror/cam1. The encoded camera name comes back in its Mb form.
    EXPECT_EQ(Paths(rows), (std::vector<std::string>{
                               rec + "/cam1/old/cam1_20260308_23.mjp", rec + "/cam1/cam1_20260309_07.mjp",
                               rec + "/mirror/cam1/cam1_20260309_07.mjp", rec + "/cam2/cam2_20260309_07.mjp",
                               rec2 + "/Cam3_20260309_08.mjp", rec2 + "/cam3_20260309_08.mjp",
                               rec + "/" + Mb("玄関_20260309_09.mjp")}));
    // The counter handed to List ends at the number of rows it produced.
    EXPECT_EQ(found.load(), 7);
    const RecordingRow& first = rows[1];
    EXPECT_EQ(first.camera, "cam1");
    EXPECT_EQ(first.fileName, "cam1_20260309_07.mjp");
    EXPECT_EQ(first.hour, LocalTime::Make(2026, 3, 9, 7, 0, 0).epoch);
    // HourText pads month, day and hour to two digits.
    EXPECT_EQ(RecordingList::HourText(first.year, first.month, first.day, first.hourOfDay), Mb("2026年03月09日 07時"));
    EXPECT_EQ(rows.back().camera, Mb("玄関"));

    // One hour, then one hour and one camera (names compared exactly).
    RecordingFilter filter;
    filter.byDate = true;
    // Equal first and last bounds select the single 8 o'clock hour, so the range is inclusive at
    // both ends.
    filter.first = filter.last = LocalTime::Make(2026, 3, 9, 8, 0, 0).epoch;
    EXPECT_EQ(Paths(RecordingList::List(folders, filter)),
              (std::vector<std::string>{rec2 + "/Cam3_20260309_08.mjp", rec2 + "/cam3_20260309_08.mjp"}));
    filter.byName = true;
    filter.camera = "cam3";
    // The camera must match exactly, so Cam3 is left out.
    EXPECT_EQ(Paths(RecordingList::List(folders, filter)), (std::vector<std::string>{rec2 + "/cam3_20260309_08.mjp"}));
    // The camera alone does not filter without the date filter, as the dialog sets both.
    filter.byDate = false;
    EXPECT_EQ(RecordingList::List(folders, filter).size(), rows.size());

    // The range of hours and the names for the filter lists.
    const RecordingList::Summary summary = RecordingList::Summarize(rows, clock.EpochNow());
    // The range runs from the 23:00 row to the 09:00 row. Cameras come in first-seen order of the
    // sorted rows, not alphabetically.
    EXPECT_EQ(summary.earliest, LocalTime::Make(2026, 3, 8, 23, 0, 0).epoch);
    EXPECT_EQ(summary.latest, LocalTime::Make(2026, 3, 9, 9, 0, 0).epoch);
    EXPECT_EQ(summary.cameras, (std::vector<std::string>{"cam1", "cam2", "Cam3", "cam3", Mb("玄関")}));
    // 23:00 on the 8th through 09:00 on the 9th inclusive gives 1 + 10 = 11 hour entries.
    EXPECT_EQ(RecordingList::HourEntries(summary.earliest, summary.latest).size(), 11u);

    std::stop_source stop;
    stop.request_stop();
    // A token whose stop was requested before the call makes List return nothing.
    EXPECT_TRUE(RecordingList::List(folders, {}, stop.get_token()).empty());
}

TEST(RecordingList, FarDatedNamesDoNotStretchTheRange) {
    FakeClock clock;
    clock.SetLocal(2026, 3, 9, 10, 30, 0);
    const std::time_t midnight = LocalTime::Make(2026, 3, 9, 0, 0, 0).epoch;
    auto row = [](int y, int m, int d, int h, const char* camera) {
        RecordingRow r;
        r.hour = LocalTime::Make(y, m, d, h, 0, 0).epoch;
        r.camera = camera;
        return r;
    };
    // No recordings: today's midnight alone.
    RecordingList::Summary none = RecordingList::Summarize({}, clock.EpochNow());
    // With no rows, both ends of the range fall on today's midnight, giving exactly one entry.
    EXPECT_EQ(RecordingList::HourEntries(none.earliest, none.latest), (std::vector<std::time_t>{midnight}));
    EXPECT_TRUE(none.cameras.empty());

    const RecordingList::Summary far = RecordingList::Summarize(
        {row(1970, 1, 2, 0, "a"), row(2026, 3, 8, 22, "b"), row(2026, 3, 9, 5, ""), row(9999, 12, 31, 23, "c")},
        clock.EpochNow());
    // The rows dated 1970 and 9999 do not widen the range, yet their cameras are still named. The
    // row with an empty camera adds no name.
    EXPECT_EQ(far.earliest, LocalTime::Make(2026, 3, 8, 22, 0, 0).epoch);
    EXPECT_EQ(far.latest, LocalTime::Make(2026, 3, 9, 5, 0, 0).epoch);
    EXPECT_EQ(far.cameras, (std::vector<std::string>{"a", "b", "c"}));
    // 22:00 to 05:00 inclusive covers 22, 23 and 0 through 5, which is eight hours.
    EXPECT_EQ(RecordingList::HourEntries(far.earliest, far.latest).size(), 8u);

    // The name table keeps 256 names.
    std::vector<RecordingRow> many;
    for (int i = 0; i < 300; ++i) many.push_back(row(2026, 3, 9, 1, ("cam" + std::to_string(1000 + i)).c_str()));
    const RecordingList::Summary kept = RecordingList::Summarize(many, clock.EpochNow());
    ASSERT_EQ(kept.cameras.size(), RecordingList::kMaxCameraNames);
    // Later names are dropped once the table is full, so cam1000 through cam1255 are the ones
    // kept.
    EXPECT_EQ(kept.cameras.back(), "cam1255");
}
