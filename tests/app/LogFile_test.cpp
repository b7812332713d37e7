/*
 * Checks CLogFile and WriteRecLog against files in the program folder's log folder. There is one
 * file per month, named by kind: dvlog with .log or .evlog, maslog, and rec. Each line is stamped
 * with the local time and ends in CRLF. FakeClock fixes the time each test sees, and ScopedHome
 * moves the program folder for the failure cases. Start returns 0 or 1, and StartFailure names why
 * it failed.
 */
#include "app/LogFile.h"

#include "platform/ProgramDir.h"
#include "platform/TextCodec.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string LogPath(const char* name) { return ProgramDir::FsJoin(std::string("log/") + name); }

class LogFileTest : public ::testing::Test {
protected:
    // Leaves an empty log folder, so files from earlier tests never reach ReadFile.
    void SetUp() override {
        CreateLogFolder();
        testenv::RemoveTree(ProgramDir::FsJoin("log"));
        CreateLogFolder();
    }
};

// Points the program folder elsewhere while it lives.
struct ScopedHome {
    // The third argument 1 overwrites any existing value, and the destructor puts the saved value
    // back.
    explicit ScopedHome(const std::string& dir) : old(std::getenv("KAVORN_HOME")) { ::setenv("KAVORN_HOME", dir.c_str(), 1); }
    ~ScopedHome() { ::setenv("KAVORN_HOME", old.c_str(), 1); }
    std::string old;
};

}  // namespace

TEST_F(LogFileTest, LinesCarryTheLocalTimeAndEndInCrLf) {
    // The month and day come without leading zeros and the time of day with them, as in 2026/3/9
    // 07:05:01.
    FakeClock clock(LocalTime::Make(2026, 3, 9, 7, 5, 1));
    CLogFile log(CLogFile::Kind::Application);
    log.Write("CHttp: Connect Error");
    // An empty text still gets its own stamped line.
    log.Write("");
    EXPECT_EQ(testenv::ReadFile(LogPath("dvlog202603.log")), "2026/3/9 07:05:01 : CHttp: Connect Error\r\n2026/3/9 07:05:01 : \r\n");
}

TEST_F(LogFileTest, StartMarkStopMarkAndEventLogName) {
    FakeClock clock(LocalTime::Make(2026, 12, 1, 0, 0, 0));
    CLogFile app(CLogFile::Kind::Application);
    CLogFile events(CLogFile::Kind::Event);
    app.Close(true);  // no stop mark for a log this run never started
    // Start returns 0 when it succeeds. Its mark and the stop mark below are written bare, without
    // a time stamp.
    ASSERT_EQ(app.Start(), 0);
    app.Close(true);
    // A second Close adds no second stop mark.
    app.Close(true);
    EXPECT_EQ(testenv::ReadFile(LogPath("dvlog202612.log")), Mb("起動") + "\r\n" + Mb("停止") + "\r\n");
    // Init makes the empty event file before anything is written to it.
    events.Init();
    EXPECT_TRUE(testenv::FileExists(LogPath("dvlog202612.evlog")));
    EXPECT_EQ(testenv::ReadFile(LogPath("dvlog202612.evlog")), "");
    events.Write("EventAction: x");
    EXPECT_EQ(testenv::ReadFile(LogPath("dvlog202612.evlog")), "2026/12/1 00:00:00 : EventAction: x\r\n");
}

TEST_F(LogFileTest, WatchdogLogStartsWithAnOrdinaryLineAndNeverStops) {
    FakeClock clock(LocalTime::Make(2026, 4, 2, 9, 3, 0));
    testenv::RemoveTree(ProgramDir::FsJoin("log"));
    CLogFile master(CLogFile::Kind::Master);
    ASSERT_EQ(master.Start(), 0);  // makes the folder
    master.Write(Mb("Kavorn.exeを起動しました"));
    master.Close(true);
    // Unlike the application log, the master's start mark carries a time stamp, and Close(true)
    // adds nothing.
    EXPECT_EQ(testenv::ReadFile(LogPath("maslog202604.log")),
              "2026/4/2 09:03:00 : " + Mb("起動") + "\r\n2026/4/2 09:03:00 : " + Mb("Kavorn.exeを起動しました") + "\r\n");
}

TEST_F(LogFileTest, FirstLineAfterMonthEndGoesToTheNewMonthsFile) {
    FakeClock clock(LocalTime::Make(2026, 3, 31, 23, 59, 59));
    CLogFile log(CLogFile::Kind::Application);
    log.Write("march");
    clock.Advance(std::chrono::seconds(1));
    // The file is picked from the time of each line, so one second later the same object writes to
    // the April file.
    log.Write("april");
    EXPECT_EQ(testenv::ReadFile(LogPath("dvlog202603.log")), "2026/3/31 23:59:59 : march\r\n");
    EXPECT_EQ(testenv::ReadFile(LogPath("dvlog202604.log")), "2026/4/1 00:00:00 : april\r\n");
}

TEST_F(LogFileTest, TextCannotForgeALine) {
    FakeClock clock(LocalTime::Make(2026, 3, 9, 7, 5, 1));
    CLogFile log(CLogFile::Kind::Application);
    // CR, LF and ESC each become '?' while the tab stays, so the text cannot begin a line of its
    // own that looks stamped.
    log.Write("USER x\r\n2026/3/9 07:05:01 : forged\x1b[1m\tok");
    EXPECT_EQ(testenv::ReadFile(LogPath("dvlog202603.log")), "2026/3/9 07:05:01 : USER x??2026/3/9 07:05:01 : forged?[1m\tok\r\n");
}

TEST_F(LogFileTest, ConcurrentWritersProduceWholeLines) {
    FakeClock clock(LocalTime::Make(2026, 5, 5, 5, 5, 5));
    CLogFile log(CLogFile::Kind::Application);
    constexpr int kThreads = 8, kLines = 200;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&log, t] {
            // 8 threads × 200 lines gives 1600 lines, each made unique by its thread and index and
            // ending in 100 'x'.
            for (int i = 0; i < kLines; ++i) log.Write("writer " + std::to_string(t) + " line " + std::to_string(i) + std::string(100, 'x'));
        });
    for (auto& w : writers) w.join();
    std::istringstream in(testenv::ReadFile(LogPath("dvlog202605.log")));
    std::set<std::string> seen;
    std::string line;
    int count = 0;
    // getline strips the LF, so each whole line must end in CR, start with the stamp and end in
    // the 100 'x'. A torn or merged line breaks one of these checks.
    while (std::getline(in, line)) {
        ++count;
        ASSERT_EQ(line.back(), '\r');
        ASSERT_EQ(line.rfind("2026/5/5 05:05:05 : writer ", 0), 0u) << line;
        ASSERT_EQ(line.substr(line.size() - 101), std::string(100, 'x') + "\r");
        seen.insert(line);
    }
    EXPECT_EQ(count, kThreads * kLines);
    // 1600 distinct lines out of 1600 read means none was duplicated, and the count above means
    // none was lost.
    EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLines));
}

TEST_F(LogFileTest, UnwritableLogFolderDropsLinesSilently) {
    const std::string home = testenv::MakeTempDir("home");
    // A plain file where the log folder belongs makes Start fail.
    testenv::WriteFile(home + "/log", "a file where the folder should be");
    ScopedHome scoped(home);
    CLogFile log(CLogFile::Kind::Application);
    EXPECT_EQ(log.Start(), 1);
    // The failure text starts with a space and gives the path in brackets, followed by the reason.
    EXPECT_EQ(log.StartFailure(), " [" + home + "/log] Not a directory");
    log.Write("lost");
    // WriteRecLog reports the same failure as 1, and the blocking file keeps its text.
    EXPECT_EQ(WriteRecLog("lost", false), 1);
    EXPECT_EQ(testenv::ReadFile(home + "/log"), "a file where the folder should be");
}

// The start makes a missing program folder with its log folder, as mkdir -p; what it
// cannot make it names with the reason, for the start's box.
TEST_F(LogFileTest, StartMakesTheProgramFolderOrNamesWhyItCannot) {
    FakeClock clock(LocalTime::Make(2026, 12, 1, 0, 0, 0));
    const std::string root = testenv::MakeTempDir("homes");
    testenv::WriteFile(root + "/file", "no folder");
    struct Case {
        std::string home;
        int result;
        std::string failure;
    };
    // A missing chain of folders is made as with mkdir -p. A path through a plain file returns 1,
    // and StartFailure names the whole home path.
    for (const Case& c : {Case{root + "/not/yet/home", 0, ""},
                          Case{root + "/file/home", 1, " [" + root + "/file/home] Not a directory"}}) {
        SCOPED_TRACE(c.home);
        ScopedHome scoped(c.home);
        CLogFile app(CLogFile::Kind::Application);
        CLogFile events(CLogFile::Kind::Event);
        EXPECT_EQ(app.Start(), c.result);
        EXPECT_EQ(app.StartFailure(), c.failure);
        // The event log is set up and written in both cases, but its contents are checked only
        // where Start succeeded.
        events.Init();
        events.Write("EventAction: x");
        if (c.result == 0) {
            EXPECT_EQ(testenv::ReadFile(c.home + "/log/dvlog202612.log"), Mb("起動") + "\r\n");
            EXPECT_EQ(testenv::ReadFile(c.home + "/log/dvlog202612.evlog"), "2026/12/1 00:00:00 : EventAction: x\r\n");
        }
    }
    // The failing case must leave the blocking file as it was.
    EXPECT_EQ(testenv::ReadFile(root + "/file"), "no folder");
}

TEST_F(LogFileTest, RecordingLogBlocks) {
    FakeClock clock(LocalTime::Make(2026, 7, 4, 13, 0, 0));
    // A call with false opens a block with an empty line, then the stamp followed by >>>, then its
    // text. The call with true adds its text to that block without a new header.
    EXPECT_EQ(WriteRecLog(Mb("カメラ1") + " 3600", false), 0);
    EXPECT_EQ(WriteRecLog("cam2 10", true), 0);
    EXPECT_EQ(testenv::ReadFile(LogPath("rec202607.log")),
              "\r\n2026/7/4 13:00:00 >>> \r\n" + Mb("カメラ1") + " 3600\r\ncam2 10\r\n");
}
