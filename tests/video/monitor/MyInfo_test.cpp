/*
 * Tests CMyInfo through an injected IDiskSpace and a stat file path: disk use summed over the
 * published home folders, a processor-load thread that follows DCPURATE, retention passes started
 * every few ticks that delete old recordings, a once-only log of a bad limit, and Stop ending a
 * pass under way. CMyInfo reads settings only once they are published, so every change to
 * g_Settings here is followed by PublishSettings. FakeClock fixes local time, against which the
 * dates and hours in the .mjp file names are judged.
 */
#include "video/monitor/MyInfo.h"

#include "app/Settings.h"
#include "support/FakeCamera.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>

namespace fs = std::filesystem;

namespace {

// Fixed figures per folder.
class TableDisk : public IDiskSpace {
public:
    // Looked up by the exact folder string; a folder not in the map yields nullopt, which CMyInfo
    // treats as a home that gives no figures.
    std::map<std::string, DiskFigures> figures;
    std::optional<DiskFigures> Query(const std::string& folder) const override {
        auto it = figures.find(folder);
        if (it == figures.end()) return std::nullopt;
        return it->second;
    }
};

// The sampling thread may read the stat file at any moment; writing a side file and renaming it
// over the target means it sees either the old or the new text, never a half-written line.
void WriteAtomically(const std::string& path, const std::string& text) {
    testenv::WriteFile(path + ".new", text);
    fs::rename(path + ".new", path);
}

class MyInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_disk = std::make_shared<TableDisk>();
        m_home = testenv::MakeTempDir("home");
        // Clear first so no field left by an earlier test leaks in; LIMITD 30 is the age limit
        // that the retention tests rely on.
        g_Settings.Clear();
        g_Settings.HOMED = m_home;
        g_Settings.LIMITD = 30;
        g_Settings.LIMITS = 90;
        g_Settings.LSMONTH = 12;
        PublishSettings();
    }
    void TearDown() override {
        // Publish the cleared block so the next test does not start from this test's settings.
        g_Settings.Clear();
        PublishSettings();
    }

    std::shared_ptr<TableDisk> m_disk;
    std::string m_home;
};

}  // namespace

TEST_F(MyInfoTest, DiskUseSumsTheHomeFoldersThatGiveFigures) {
    CMyInfo info(m_disk);
    m_disk->figures["/a"] = {1000, 500};
    m_disk->figures["/c"] = {1000, 100};
    const struct {
        const char *home, *home2, *home3;
        int use;
    } cases[] = {
        {"/a", "", "/c", 70}, {"/a", "", "", 50}, {"/a", "/a", "", 50}, {"/x", "/y", "", 0}, {"/x", "", "/c", 90},
    };
    // Folders without figures and empty entries are skipped, and the rest are summed before the
    // percentage is taken: /a and /c give 2000 total, 600 free, so 1400 used is 70; /x and /c give
    // /c alone, 900 of 1000 used, so 90; no figures at all gives 0.
    for (const auto& c : cases) {
        SettingsBlock s;
        s.HOMED = c.home;
        s.HOMED2 = c.home2;
        s.HOMED3 = c.home3;
        info.UpdateDiskUse(s);
        EXPECT_EQ(info.DiskUse(), c.use) << c.home << " " << c.home2 << " " << c.home3;
    }
    std::uint64_t total = 0, free = 0;
    // Returns 0 and fills both outputs when the folder has figures, 1 when it has none.
    EXPECT_EQ(info.GetDiskSpace("/c", &total, &free), 0);
    EXPECT_EQ(total, 1000u);
    EXPECT_EQ(free, 100u);
    EXPECT_EQ(info.GetDiskSpace("/x", &total, &free), 1);
}

TEST_F(MyInfoTest, StartMeasuresTheDiskAndTheLoadThreadSamplesWhileAskedFor) {
    const std::string stat = testenv::MakeTempDir("stat") + "/stat";
    // busy 100 of 1000 ticks.
    WriteAtomically(stat, "cpu  100 0 0 900 0 0 0 0\n");
    m_disk->figures[m_home] = {1000, 300};

    g_Settings.DCPURATE = 0;
    PublishSettings();
    {
        CMyInfo info(m_disk, stat, std::chrono::milliseconds(20));
        info.Start();
        // Start measures the disk at once, whatever DCPURATE is: 700 of 1000 used is 70.
        EXPECT_EQ(info.DiskUse(), 70);
        WriteAtomically(stat, "cpu  200 0 0 1800 0 0 0 0\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(info.CpuLoad(), 0.0) << "no load thread without DCPURATE";
        info.Stop();
    }

    g_Settings.DCPURATE = 1;
    PublishSettings();
    WriteAtomically(stat, "cpu  100 0 0 900 0 0 0 0\n");
    CMyInfo info(m_disk, stat, std::chrono::milliseconds(20));
    info.Start();
    EXPECT_TRUE(info.Running());
    // Two equal readings: no time passed, the load is unknown.
    ASSERT_TRUE(testenv::WaitFor([&] { return info.CpuLoad() < 0.0; }));
    WriteAtomically(stat, "cpu  300 0 0 1200 0 0 0 0\n");  // 200 of 500 ticks busy
    // From 100 of 1000 to 300 of 1500: 200 of 500 more ticks busy, 40 %.
    ASSERT_TRUE(testenv::WaitFor([&] { return info.CpuLoad() == 40.0; }));
    const auto begin = std::chrono::steady_clock::now();
    info.Stop();
    // The sampling interval is 20 ms, so Stop must not wait out a long sleep of the load thread.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(500));
    EXPECT_FALSE(info.Running());
}

// The option dialog changes DCPURATE while the monitor runs: the next tick starts or
// ends the load thread, so the title's figure follows without a restart.
TEST_F(MyInfoTest, TheLoadThreadFollowsDcpurateChangedWhileRunning) {
    const std::string stat = testenv::MakeTempDir("stat") + "/stat";
    WriteAtomically(stat, "cpu  100 0 0 900 0 0 0 0\n");
    g_Settings.DCPURATE = 0;
    PublishSettings();
    CMyInfo info(m_disk, stat, std::chrono::milliseconds(20));
    info.Start();
    // Each OnTimer compares the published DCPURATE with whether a load thread runs, and starts or
    // ends it.
    info.OnTimer();
    EXPECT_FALSE(info.CpuSampling());

    g_Settings.DCPURATE = 1;
    PublishSettings();
    info.OnTimer();
    EXPECT_TRUE(info.CpuSampling());
    // Two equal readings: unknown. Then 200 of 500 ticks busy.
    ASSERT_TRUE(testenv::WaitFor([&] { return info.CpuLoad() < 0.0; }));
    WriteAtomically(stat, "cpu  300 0 0 1200 0 0 0 0\n");
    ASSERT_TRUE(testenv::WaitFor([&] { return info.CpuLoad() == 40.0; }));

    g_Settings.DCPURATE = 0;
    PublishSettings();
    const auto begin = std::chrono::steady_clock::now();
    info.OnTimer();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(500)) << "the tick waits no sample";
    EXPECT_FALSE(info.CpuSampling());
    WriteAtomically(stat, "cpu  400 0 0 1200 0 0 0 0\n");  // all busy, were anyone sampling
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Ending the thread keeps the last figure rather than resetting it.
    EXPECT_EQ(info.CpuLoad(), 40.0);

    // On again: a new thread, which samples.
    g_Settings.DCPURATE = 1;
    PublishSettings();
    info.OnTimer();
    EXPECT_TRUE(info.CpuSampling());
    // The stat file is unchanged since the thread ended, so the new thread's first two readings
    // are equal and the load reads as unknown again.
    ASSERT_TRUE(testenv::WaitFor([&] { return info.CpuLoad() < 0.0; }));
    info.Stop();
    EXPECT_FALSE(info.CpuSampling());
}

TEST_F(MyInfoTest, PassesComeAtTheTickIntervalOnTheSettingsOfTheirStart) {
    FakeClock clock;
    // The clock stands at 12:30 on 15 June; old is months past LIMITD and m_disk gives no figures
    // for the home, so only the age limit can remove it, while today's hour-11 file is within it.
    clock.SetLocal(2026, 6, 15, 12, 30, 0);
    const std::string old = m_home + "/cam1_20260101_00.mjp";
    const std::string today = m_home + "/cam1_20260615_11.mjp";
    testenv::WriteFile(old, "");
    testenv::WriteFile(today, "");

    CMyInfo info(m_disk);
    // A pass starts on every third OnTimer; Start itself counts as no tick.
    info.SetRetentionTicks(3);
    info.Start();
    info.OnTimer();
    info.OnTimer();
    info.WaitRetention();
    EXPECT_TRUE(testenv::FileExists(old)) << "no pass before the third tick";
    info.OnTimer();
    info.WaitRetention();
    EXPECT_FALSE(testenv::FileExists(old));
    EXPECT_TRUE(testenv::FileExists(today));
    EXPECT_EQ(info.LastDeleted(), 1);

    // A pass reads the settings published when it starts.
    testenv::WriteFile(old, "");
    g_Settings.HOMED = "";
    PublishSettings();
    // This third tick starts a pass that reads the empty HOMED, so old is not looked for.
    for (int i = 0; i < 3; ++i) info.OnTimer();
    info.WaitRetention();
    EXPECT_TRUE(testenv::FileExists(old));
    info.Stop();
}

TEST_F(MyInfoTest, LimitsOutOfRangeAreLoggedOnce) {
    FakeClock clock;
    clock.SetLocal(2026, 7, 1, 9, 0, 0);
    g_Settings.LIMITD = 0;
    PublishSettings();
    CMyInfo info(m_disk);
    for (int i = 0; i < 2; ++i) {
        // StartRetention starts a pass directly and returns true when it did; each pass is waited
        // for so the second finds LIMITD still out of range.
        ASSERT_TRUE(info.StartRetention());
        info.WaitRetention();
    }
    const std::string log = ApplicationLogText();
    const std::string line = "CMyInfo: LIMITD=0 is outside 1 - 365, the age limit is skipped";
    const std::size_t at = log.find(line);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(line, at + 1), std::string::npos);
}

// Disk figures that hold the retention pass for a second once the files of hour 0 are
// gone, so that Stop is asked while the pass is inside.
class HoldingDisk : public IDiskSpace {
public:
    explicit HoldingDisk(std::string firstHourFile) : m_firstHourFile(std::move(firstHourFile)) {}
    std::optional<DiskFigures> Query(const std::string&) const override {
        // Every query reports 95 % used, so each hour is deleted in turn and the pass never stops
        // by itself.
        const DiskFigures full{1000, 50};  // 95 % used: hour after hour is deleted
        {
            std::lock_guard lock(m_mutex);
            // Checking m_held first lets only the one query after hour 0's last file is gone
            // sleep, with the pass stuck inside it.
            if (m_held || fs::exists(m_firstHourFile)) return full;
            m_held = true;
        }
        m_changed.notify_all();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        return full;
    }
    // False if the pass never got that far within 10 s.
    bool WaitHeld() const {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_held; });
    }

private:
    std::string m_firstHourFile;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    mutable bool m_held = false;
};

// Stop asked while a pass is under way ends it before its end (the hours after the one
// it is in stay) and joins it: nothing is deleted once Stop has returned.
TEST_F(MyInfoTest, StopEndsAPassInProgressAndJoinsIt) {
    FakeClock clock;
    clock.SetLocal(2026, 6, 15, 12, 30, 0);
    // Hours below 10 get a leading zero to match the names' two-digit hour.
    const auto file = [&](int hour, int n) {
        return m_home + "/c" + std::to_string(n) + "_20260615_" + (hour < 10 ? "0" : "") + std::to_string(hour) + ".mjp";
    };
    for (int hour = 0; hour < 12; ++hour)
        for (int n = 0; n < 20; ++n) testenv::WriteFile(file(hour, n), "");
    // c19 is the last file of hour 0 written, used here as the sign that hour 0 is gone.
    auto disk = std::make_shared<HoldingDisk>(file(0, 19));
    CMyInfo info(disk);
    info.Start();
    ASSERT_TRUE(info.StartRetention());
    ASSERT_TRUE(disk->WaitHeld());  // the files of hour 0 are gone, the pass goes on to hour 1
    info.Stop();
    EXPECT_FALSE(info.RetentionRunning());
    // Hour 1 may be partly deleted by the held pass; every later hour must be untouched.
    for (int hour = 2; hour < 12; ++hour) EXPECT_TRUE(fs::exists(file(hour, 0))) << "hour " << hour;
    // Nothing deletes any more once Stop has returned.
    const auto left = std::distance(fs::directory_iterator(m_home), fs::directory_iterator());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(std::distance(fs::directory_iterator(m_home), fs::directory_iterator()), left);
}
