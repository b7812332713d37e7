// The whole road in the running main window: a camera connected through the network
// camera bar shows in its tile and is recorded, and its motion reaches the real
// event-action executor.

#include "app/LogFile.h"
#include "app/Settings.h"
#include "cameras/NetworkCamera.h"
#include "events/EventActData.h"
#include "events/EventAction.h"
#include "platform/TextCodec.h"
#include "support/EventDoubles.h"
#include "support/FakeCamera.h"
#include "support/MjpReader.h"
#include "support/TestEnvironment.h"
#include "support/widgets/CameraWindowTest.h"
#include "video/bars/widgets/CameraCtlBar.h"

#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

class LiveRecordingTest : public CameraWindowTest {
protected:
    void TearDown() override {
        CameraWindowTest::TearDown();
        if (theEventAction.Exists()) {
            theEventAction->Stop();
            theEventAction.Destroy();
        }
        theEventActData.Create();  // the test main's own, empty, for the tests after this one
    }

    CNCamera Camera(std::uint16_t port, int recordMode) const {
        CNCamera c;
        c.name = "Gate";
        c.address = "127.0.0.1";
        c.number = 1;
        c.port = port;
        c.status = 0x10;
        c.displayRate = 5;
        c.recordRate = 5;
        c.recordMode = recordMode;
        c.homeDir = m_home;
        c.mirrorDir = m_mirror;
        return c;
    }

    // Starts the main window with the camera registered and connects it from the bar.
    void ConnectFromTheBar(const CNCamera& camera) {
        theNetworkCamera->SetData({camera});
        theNetworkCamera.Create();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
        ASSERT_EQ(theCameraCtlBar->SelectedRow(), 0);
        theCameraCtlBar->PressButton(CCameraCtlBar::kConnect);
        ASSERT_TRUE(QTest::qWaitFor([] { return g_ViewSlot[0].ImageSize().width == 320; }, 10000)) << "no picture";
    }

    void DisconnectFromTheBar() {
        theCameraCtlBar->PressButton(CCameraCtlBar::kDisconnect);
        ASSERT_TRUE(QTest::qWaitFor([] { return (*g_CamSlot)[0].State() == kSlotFree; }, 5000));
    }

    std::string m_home = testenv::MakeTempDir("home");
    std::string m_mirror = testenv::MakeTempDir("mirror");
};

std::size_t FramesSoFar(const std::string& dir) { return mjp::ParseFolder(dir).frames.size(); }

}  // namespace

TEST_F(LiveRecordingTest, AConnectedCameraIsRecordedContinuouslyInBothFolders) {
    FakeCamera camera({"--fps", "25"});
    ConnectFromTheBar(Camera(camera.Port(), 1));
    ASSERT_TRUE(QTest::qWaitFor([this] { return FramesSoFar(m_home) >= 10; }, 20000));
    EXPECT_EQ(g_ViewSlot[0].liveState.load(), 3);  // the tile shows it recording
    DisconnectFromTheBar();

    const mjp::File home = mjp::ParseFolder(m_home), mirror = mjp::ParseFolder(m_mirror);
    EXPECT_EQ(home.error, "");
    EXPECT_EQ(mirror.error, "");
    ASSERT_EQ(mjp::FilesIn(m_home).size(), 1u);  // the hour's file
    ASSERT_EQ(mjp::FilesIn(m_mirror).size(), 1u);
    EXPECT_EQ(std::filesystem::path(mjp::FilesIn(m_home)[0]).filename().string().rfind("Gate_", 0), 0u);
    ASSERT_GE(home.frames.size(), 10u);
    ASSERT_EQ(home.frames.size(), mirror.frames.size());
    for (std::size_t i = 0; i < home.frames.size(); ++i) {
        EXPECT_EQ(home.frames[i].jpeg, mirror.frames[i].jpeg) << i;
        EXPECT_EQ(home.frames[i].option, 0u) << i;
        if (i > 0) {
            EXPECT_GE(home.frames[i].time, home.frames[i - 1].time) << i;
        }
    }
    EXPECT_TRUE(m_modals.Boxes().empty()) << m_modals.Texts().join(QLatin1Char(';')).toStdString();
}

TEST_F(LiveRecordingTest, MotionRaisesTheEventWithItsEventLogLineAndIsRecordedAroundIt) {
    EventDoubles doubles;
    theEventActData.Create();
    std::vector<CEventData> events = CEventActData::BuiltinEvents();
    events[2].enabled = 1;  // motion is off among the built-in events
    theEventActData->SetData(events);
    theEventAction.Create();

    FakeCamera camera({"--fps", "50", "--still", "170"});
    CNCamera c = Camera(camera.Port(), 2);
    c.sensitivity = 1;
    c.preSeconds = 1;
    c.postSeconds = 1;
    ConnectFromTheBar(c);
    const std::string line = Mb("カメラ(Gate)で動体検知しました。");
    ASSERT_TRUE(QTest::qWaitFor([&] { return CountEventLog(line) >= 1; }, 30000)) << EventLogText();
    QTest::qWait(1500);  // the post-event frames
    DisconnectFromTheBar();

    const mjp::File home = mjp::ParseFolder(m_home);
    EXPECT_EQ(home.error, "");
    // The pre-event frames, the triggering one and the post-event ones.
    EXPECT_GE(home.frames.size(), 12u);
    EXPECT_EQ(mjp::ParseFolder(m_mirror).frames.size(), home.frames.size());
}
