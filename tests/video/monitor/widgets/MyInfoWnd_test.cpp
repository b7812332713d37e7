#include "video/monitor/widgets/MyInfoWnd.h"

#include "app/Config.h"
#include "app/Settings.h"
#include "app/widgets/FrameTargets.h"
#include "app/widgets/QtText.h"
#include "support/TestEnvironment.h"
#include "ui/MainFrame.h"
#include "video/monitor/MyInfo.h"

#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class HalfFullDisk : public IDiskSpace {
public:
    std::optional<DiskFigures> Query(const std::string&) const override { return DiskFigures{1000, 370}; }
};

}  // namespace

// The monitor as the program wires it: started with the main frame, its figures in the
// title, a pass at its interval from its own timer, stopped with the frame.
TEST(MyInfoWnd, RunsWithTheMainFrame) {
    const std::string home = testenv::MakeTempDir("home");
    const std::string old = home + "/cam1_20200101_00.mjp";
    testenv::WriteFile(old, "");
    g_FrameTargets = {};
    CConfig().Load();
    g_Settings.HOMED = home;
    g_Settings.LIMITD = 30;
    g_Settings.LIMITS = 90;
    g_Settings.DCPURATE = 1;
    g_Settings.DHDDRATE = 1;
    PublishSettings();
    theMyInfo.Create(std::make_shared<HalfFullDisk>());
    ::setenv("KAVORN_TEST_RETENTION_SECONDS", "1", 1);
    CMyInfoWnd::InstallTargets();
    ::unsetenv("KAVORN_TEST_RETENTION_SECONDS");
    {
        CMainFrame frame;
        EXPECT_TRUE(theMyInfo->Running());
        frame.OnTitleTick();
        EXPECT_TRUE(frame.windowTitle().startsWith(QU8("Vesk Kavorn v2.08 / CPU: "))) << frame.windowTitle().toStdString();
        EXPECT_TRUE(frame.windowTitle().endsWith(QU8("% / HDD: 63%"))) << frame.windowTitle().toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !testenv::FileExists(old); }, 5000));
    }
    EXPECT_FALSE(theMyInfo->Running());
    CMyInfoWnd::RemoveTargets();
    EXPECT_FALSE(g_FrameTargets.cpuLoad);
    theMyInfo.Destroy();
    g_Settings.Clear();
    PublishSettings();
}

// The frame owns its monitor: the monitor ends with the frame even when the frame's
// targets are gone by then, and the exit steps can end it while the frame lives.
TEST(MyInfoWnd, IsOwnedByTheFrameThatMadeIt) {
    g_FrameTargets = {};
    CConfig().Load();
    theMyInfo.Create(std::make_shared<HalfFullDisk>());
    CMyInfoWnd::InstallTargets();
    {
        CMainFrame frame;
        EXPECT_EQ(frame.findChildren<CMyInfoWnd*>().size(), 1);
        EXPECT_TRUE(theMyInfo->Running());
        g_FrameTargets = {};
    }
    EXPECT_FALSE(theMyInfo->Running());

    CMyInfoWnd::InstallTargets();
    {
        CMainFrame frame;
        EXPECT_TRUE(theMyInfo->Running());
        frame.StopMonitor();
        EXPECT_FALSE(theMyInfo->Running());
        EXPECT_TRUE(frame.findChildren<CMyInfoWnd*>().isEmpty());
        frame.StopMonitor();
    }
    EXPECT_FALSE(theMyInfo->Running());
    CMyInfoWnd::RemoveTargets();
    theMyInfo.Destroy();
    g_Settings.Clear();
    PublishSettings();
}
