/*
 * Exercises RetentionPass, which deletes dated .mjp recordings from the home folder and its mirror
 * and old monthly logs from a log folder. CheckRetentionLimits first turns the settings into
 * limits plus notes for refused values. The fixture fakes the clock and the disk: FilesDisk
 * reports a use that shrinks as files go, so each case can trace which files are deleted before
 * the use drops below LIMITS. A pass is built from settings, limits, a disk, a log folder and a
 * stop token, then Run, after which Deleted and Notes report its work.
 */
#include "video/recording/RetentionPass.h"

#include "platform/TextCodec.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// A disk whose use grows with the .mjp files left in one tree: base + step per file.
// Other folders have no figures, as an unlettered drive had none.
class FilesDisk : public IDiskSpace {
public:
    FilesDisk(std::string home, int base, int step) : m_home(std::move(home)), m_base(base), m_step(step) {}
    // Answers only for the home folder. Use is base plus step for each regular .mjp file left,
    // capped at 100, and the second figure is 1000 minus ten per percent. Example: base 75, step 2
    // and 10 files give 95 and 50. The walk does not enter linked folders, and FIFOs, links and
    // folders with .mjp names do not count.
    std::optional<DiskFigures> Query(const std::string& folder) const override {
        if (folder != m_home) return std::nullopt;
        ++queries;
        int files = 0;
        for (const auto& e : fs::recursive_directory_iterator(m_home))
            if (e.is_regular_file() && e.path().extension() == ".mjp") ++files;
        const int use = std::min(100, m_base + m_step * files);
        return DiskFigures{1000, static_cast<std::uint64_t>(1000 - use * 10)};
    }
    // Counts only queries made for the home folder.
    mutable int queries = 0;

private:
    std::string m_home;
    int m_base, m_step;
};

class NoDisk : public IDiskSpace {
public:
    // Reports no figures for any folder, so in these tests only the age limit removes recordings.
    std::optional<DiskFigures> Query(const std::string&) const override { return std::nullopt; }
};

// Collects paths relative to root for everything that is not a directory, so leftover links and
// FIFOs are listed too.
std::set<std::string> FilesUnder(const std::string& root) {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (!e.is_directory()) names.insert(fs::relative(e.path(), root).string());
    return names;
}

// A home folder and its mirror, each with cam1/ holding the same recordings, and the
// clock at 2026-06-15 12:30.
class RetentionPassTest : public ::testing::Test {
protected:
    // Tests with several cases call SetUp again so each case gets fresh folders, the clock reset
    // and the three limits restored.
    void SetUp() override {
        m_clock.SetLocal(2026, 6, 15, 12, 30, 0);
        m_home = testenv::MakeTempDir("home");
        m_mirror = testenv::MakeTempDir("mirror");
        m_settings.HOMED = m_home;
        m_settings.MIRRORD = m_mirror;
        m_settings.LIMITD = 30;
        m_settings.LIMITS = 90;
        m_settings.LSMONTH = 3;
    }
    void Put(const std::set<std::string>& names) {
        // Each name goes into both trees so the home folder and its mirror start identical.
        for (const std::string& root : {m_home, m_mirror})
            for (const std::string& name : names) {
                fs::create_directories(fs::path(root + "/" + name).parent_path());
                testenv::WriteFile(root + "/" + name, "");
            }
    }
    // Limits are recomputed from m_settings on every call, so a setting changed between runs takes
    // effect. The notes are discarded and no log folder is given.
    int Run(const IDiskSpace& disk) {
        std::vector<std::string> notes;
        RetentionPass pass(m_settings, CheckRetentionLimits(m_settings, notes), disk, "", {});
        pass.Run();
        return pass.Deleted();
    }

    FakeClock m_clock;
    std::string m_home, m_mirror;
    SettingsBlock m_settings;
};

// Ages at 2026-06-15 12:30: the current hour is 12 o'clock.
const std::set<std::string> kDated = {
    "cam1/cam1_20260501_00.mjp",  // 45 days
    "cam1/cam1_20260601_08.mjp",  // 340 hours
    "cam1/cam1_20260610_08.mjp",  // 124 hours
    "cam1/cam1_20260613_08.mjp",  // 52 hours
    "cam1/cam1_20260614_20.mjp",  // 16 hours
    "cam1/cam1_20260615_01.mjp",  // 11 hours
    "cam1/cam1_20260615_02.mjp",  // 10 hours
    "cam1/cam1_20260615_12.mjp",  // the current hour
};
// Names that are no dated recording: never deleted, but they fill the disk.
const std::set<std::string> kUndated = {"export.mjp", "cam_20261399_25.mjp", "notes.txt"};

}  // namespace

TEST_F(RetentionPassTest, AgeLimitDeletesWhatIsMoreThanTheDaysOld) {
    const struct {
        int limitd;
        std::set<std::string> left;
    } cases[] = {
        {30, {"cam1/cam1_20260601_08.mjp", "cam1/cam1_20260610_08.mjp", "cam1/cam1_20260613_08.mjp",
              "cam1/cam1_20260614_20.mjp", "cam1/cam1_20260615_01.mjp", "cam1/cam1_20260615_02.mjp",
              "cam1/cam1_20260615_12.mjp"}},
        {2, {"cam1/cam1_20260614_20.mjp", "cam1/cam1_20260615_01.mjp", "cam1/cam1_20260615_02.mjp",
             "cam1/cam1_20260615_12.mjp"}},
        {1, {"cam1/cam1_20260614_20.mjp", "cam1/cam1_20260615_01.mjp", "cam1/cam1_20260615_02.mjp",
             "cam1/cam1_20260615_12.mjp"}},
    };
    // At 30 days only the 45-day file goes. At 2 days (48 hours) the 52-hour file goes too. At 1
    // day (24 hours) the 16-hour file is still kept, so the last two cases leave the same files.
    for (const auto& c : cases) {
        SetUp();
        Put(kDated);
        Put(kUndated);
        m_settings.LIMITD = c.limitd;
        Run(NoDisk());
        std::set<std::string> want = c.left;
        want.insert(kUndated.begin(), kUndated.end());
        EXPECT_EQ(FilesUnder(m_home), want) << c.limitd;
        EXPECT_EQ(FilesUnder(m_mirror), want) << c.limitd;
    }
}

TEST_F(RetentionPassTest, OneDayKeepsTwentyFourHoursAndDeletesTwentyFive) {
    Put({"cam1_20260614_12.mjp", "cam1_20260614_11.mjp", "cam1_20260614_13.mjp"});
    m_settings.LIMITD = 1;
    // Ages count from the current hour, 12:00. Yesterday's 12:00 file is 24 hours old and stays,
    // 11:00 is 25 and goes, and 13:00 is 23 and stays.
    Run(NoDisk());
    EXPECT_EQ(FilesUnder(m_home), (std::set<std::string>{"cam1_20260614_12.mjp", "cam1_20260614_13.mjp"}));
}

// The disk is at 95 % with LIMITS 90: after the age step ever younger days go, then
// hours 0, 1, 2 ... of any date, each in the home folder and its mirror, until the
// use is below the limit.
TEST_F(RetentionPassTest, FullDiskDeletesDaysThenHoursUntilBelowTheLimit) {
    const struct {
        int limitd, base, step;
        std::set<std::string> left;  // of kDated
    } cases[] = {
        // 10 files at 2 % each: the age step, then days 14 (340 h) and 5 (124 h) bring it to 89 %.
        {30, 75, 2,
         {"cam1/cam1_20260613_08.mjp", "cam1/cam1_20260614_20.mjp", "cam1/cam1_20260615_01.mjp",
          "cam1/cam1_20260615_02.mjp", "cam1/cam1_20260615_12.mjp"}},
        // 3 % each: the days are not enough, so hours 1 and 2 of the day go too.
        {2, 75, 3, {"cam1/cam1_20260614_20.mjp", "cam1/cam1_20260615_12.mjp"}},
        // Always full: only the current hour and the undated names survive.
        {30, 100, 0, {"cam1/cam1_20260615_12.mjp"}},
    };
    // In the first case, 8 dated files plus the two undated .mjp names make 10 files: 75 + 20 =
    // 95. The age step takes the 45-day file (93), then the 340-hour file (91) and the 124-hour
    // file (89) go. In the second case, removing hour 1 leaves exactly 90, which is not below the
    // limit, so hour 2 goes too and use reaches 87.
    for (const auto& c : cases) {
        SetUp();
        Put(kDated);
        Put(kUndated);
        m_settings.LIMITD = c.limitd;
        FilesDisk disk(m_home, c.base, c.step);
        // FilesDisk gives the mirror no figures, yet it must lose the same files as the home
        // folder.
        Run(disk);
        std::set<std::string> want = c.left;
        want.insert(kUndated.begin(), kUndated.end());
        EXPECT_EQ(FilesUnder(m_home), want) << c.limitd << " " << c.step;
        EXPECT_EQ(FilesUnder(m_mirror), want) << c.limitd << " " << c.step;
    }
}

TEST_F(RetentionPassTest, LimitsOutsideTheDialogRangesDeleteNothingTheyGovern) {
    Put(kDated);
    std::vector<std::string> notes;
    m_settings.LIMITD = 0;
    m_settings.LIMITS = 0;
    m_settings.LSMONTH = 0;
    const RetentionLimits limits = CheckRetentionLimits(m_settings, notes);
    EXPECT_EQ(limits.ageDays, 0);
    EXPECT_EQ(limits.diskPercent, 0);
    EXPECT_EQ(limits.logMonths, 0);
    // Zero is outside each setting's range, so every limit reads 0 with one note apiece, and
    // nothing is deleted even at 95 %.
    EXPECT_EQ(notes.size(), 3u);
    EXPECT_EQ(Run(FilesDisk(m_home, 95, 0)), 0);
    EXPECT_EQ(FilesUnder(m_home), kDated);

    // LIMITS 0 alone: the age step runs, the full disk deletes nothing more.
    m_settings.LIMITD = 30;
    // Deleted counts files in both trees: the 45-day file in home and mirror makes 2.
    EXPECT_EQ(Run(FilesDisk(m_home, 95, 0)), 2);
    EXPECT_EQ(FilesUnder(m_home).count("cam1/cam1_20260501_00.mjp"), 0u);
    EXPECT_EQ(FilesUnder(m_home).size(), kDated.size() - 1);

    // LIMITD 400: no age step; a full disk counts its days down from 365.
    m_settings.LIMITD = 400;
    m_settings.LIMITS = 91;
    m_settings.LSMONTH = 3;
    notes.clear();
    const RetentionLimits high = CheckRetentionLimits(m_settings, notes);
    EXPECT_EQ(high.ageDays, 0);
    // LIMITD 400 gives no age step, but the day step starts at 365. LIMITS 91 is refused as well,
    // hence two notes.
    EXPECT_EQ(high.dayStepStart, 365);
    EXPECT_EQ(high.diskPercent, 0);
    EXPECT_EQ(notes.size(), 2u);
    m_settings.LIMITS = 90;
    // Run recomputes the limits, so LIMITS 90 now applies. Seven files at 3 % give 96. The
    // 340-hour file (93), the 124-hour file (90, not below) and the 52-hour file (87) go.
    Run(FilesDisk(m_home, 75, 3));  // 7 files: 96 %; the 340, 124 and 52 hour old ones go
    EXPECT_EQ(FilesUnder(m_home), (std::set<std::string>{"cam1/cam1_20260614_20.mjp", "cam1/cam1_20260615_01.mjp",
                                                         "cam1/cam1_20260615_02.mjp", "cam1/cam1_20260615_12.mjp"}));
}

TEST_F(RetentionPassTest, FollowsNoLinkAndDeletesOnlyRegularFiles) {
    const std::string outside = testenv::MakeTempDir("outside");
    testenv::WriteFile(outside + "/cam9_20200101_00.mjp", "");
    fs::create_directory_symlink(outside, m_home + "/linked");
    fs::create_symlink(outside + "/cam9_20200101_00.mjp", m_home + "/cam8_20200101_00.mjp");
    fs::create_directory(m_home + "/cam7_20200101_00.mjp");
    fs::create_directories(m_home + "/.hidden/deep");
    testenv::WriteFile(m_home + "/.hidden/deep/cam6_20200101_00.mjp", "");
    ::mkfifo((m_home + "/cam5_20200101_00.mjp").c_str(), 0600);

    // A disk stuck at 100 % pushes deletion as far as it can go, so whatever survives was out of
    // reach. The linked folder is not entered, and the symlink, folder and FIFO with recording
    // names are not regular files.
    Run(FilesDisk(m_home, 100, 0));
    EXPECT_TRUE(testenv::FileExists(outside + "/cam9_20200101_00.mjp"));
    EXPECT_TRUE(testenv::FileExists(m_home + "/cam8_20200101_00.mjp"));
    EXPECT_TRUE(fs::is_directory(m_home + "/cam7_20200101_00.mjp"));
    EXPECT_TRUE(testenv::FileExists(m_home + "/cam5_20200101_00.mjp"));
    // Hidden folders are walked like any other.
    EXPECT_FALSE(testenv::FileExists(m_home + "/.hidden/deep/cam6_20200101_00.mjp"));
}

TEST_F(RetentionPassTest, RefusesEmptyRelativeAndRootFolders) {
    const std::string dir = testenv::MakeTempDir("roots");
    fs::create_directory_symlink("/", dir + "/to-root");
    // RetentionRoot returns empty for empty, relative and drive-letter paths, and for anything
    // that resolves to the filesystem root by //, .. or a link. Otherwise it returns the path
    // without a trailing slash or . components, and a missing absolute folder comes back as given.
    const struct {
        std::string folder, root;
    } cases[] = {
        {"", ""},
        {"rec", ""},
        {"C:\\rec", ""},
        {"/", ""},
        {"//", ""},
        {"/rec/..", ""},
        {dir + "/to-root", ""},
        {dir + "/", dir},
        {dir + "/./sub/", dir + "/sub"},
        {"/no/such/folder", "/no/such/folder"},
    };
    for (const auto& c : cases) EXPECT_EQ(RetentionRoot(c.folder), c.root) << c.folder;

    // A refused folder is left alone and named in the pass's notes.
    m_settings.MIRRORD = "/";
    std::vector<std::string> notes;
    const NoDisk disk;
    RetentionPass pass(m_settings, CheckRetentionLimits(m_settings, notes), disk, "", {});
    pass.Run();
    ASSERT_EQ(pass.Notes().size(), 1u);
    EXPECT_NE(pass.Notes()[0].find("[/]"), std::string::npos);
}

TEST_F(RetentionPassTest, CameraNamesInCp932AreRecordingsLikeAnyOther) {
    // A camera name stored in its filesystem encoding still parses as a dated recording, and its
    // January date is past the 30-day limit.
    const std::string name = TextCodec::ToFsName(Mb("玄関_20260101_00.mjp"));
    testenv::WriteFile(m_home + "/" + name, "");
    Run(NoDisk());
    EXPECT_FALSE(testenv::FileExists(m_home + "/" + name));
}

TEST_F(RetentionPassTest, StopsBetweenFiles) {
    std::set<std::string> names;
    // Every April file is older than 30 days, so only the stop requested before Run keeps them
    // all.
    for (int d = 1; d <= 28; ++d) names.insert("cam1_202604" + std::string(d < 10 ? "0" : "") + std::to_string(d) + "_00.mjp");
    Put(names);
    std::stop_source stop;
    stop.request_stop();
    std::vector<std::string> notes;
    const NoDisk disk;
    RetentionPass pass(m_settings, CheckRetentionLimits(m_settings, notes), disk, "", stop.get_token());
    pass.Run();
    EXPECT_EQ(pass.Deleted(), 0);
    EXPECT_EQ(FilesUnder(m_home).size(), names.size());
}

TEST_F(RetentionPassTest, OldLogsGoByMonth) {
    const struct {
        int year, month, lsmonth;
        std::set<std::string> gone;
    } cases[] = {
        {2026, 6, 3, {"dvlog202602.log", "dvlog202602.evlog", "maslog202601.log", "rec202512.log"}},
        {2027, 1, 1,
         {"dvlog202602.log", "dvlog202602.evlog", "maslog202601.log", "rec202512.log", "dvlog202603.log",
          "dvlog202606.log", "dvlog202611.log"}},
    };
    // Names without six digits of a real month, with another extension, or with a trailing suffix
    // must survive both cases.
    const std::set<std::string> names = {"dvlog202602.log", "dvlog202602.evlog", "maslog202601.log",
                                         "rec202512.log",   "dvlog202603.log",   "dvlog202606.log",
                                         "dvlog202611.log", "dvlog202612.log",   "dvlog202701.log",
                                         "dvlogABCDEF.log", "dvlog.log",         "dvlog200013.log",
                                         "dvlog200001.txt", "dvlog200001.log.1"};
    for (const auto& c : cases) {
        const std::string log = testenv::MakeTempDir("log");
        for (const std::string& n : names) testenv::WriteFile(log + "/" + n, "");
        // A log in a subfolder and a folder bearing a log name must both be left in place.
        fs::create_directories(log + "/old");
        testenv::WriteFile(log + "/old/dvlog200001.log", "");
        fs::create_directory(log + "/dvlog200002.log");
        // At June 2026 with LSMONTH 3, months before March 2026 go, for both .log and .evlog and
        // any prefix. At January 2027 with LSMONTH 1, everything before December 2026 goes.
        m_clock.SetLocal(c.year, c.month, 10, 9, 0, 0);

        // With no recording folders set, only the log step can delete anything.
        SettingsBlock s;  // no recording folders
        s.LSMONTH = c.lsmonth;
        std::vector<std::string> notes;
        const NoDisk disk;
        RetentionPass pass(s, CheckRetentionLimits(s, notes), disk, log, {});
        pass.Run();
        std::set<std::string> want = {"old/dvlog200001.log"};
        for (const std::string& n : names)
            if (!c.gone.count(n)) want.insert(n);
        EXPECT_EQ(FilesUnder(log), want) << c.year << "-" << c.month;
        EXPECT_TRUE(fs::is_directory(log + "/dvlog200002.log"));
    }
}
