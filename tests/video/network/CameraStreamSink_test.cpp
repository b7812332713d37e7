// The receive loop with its sink against the fake camera serving real JPEG frames:
// live pictures, continuous and motion recording, preset moves, reconnection and
// broken streams. Slots are connected through a connection table directly.

#include "video/network/CameraStreamSink.h"

#include "app/Settings.h"
#include "cameras/CameraPreSet.h"
#include "support/FakeCamera.h"
#include "support/MjpReader.h"
#include "support/TestEnvironment.h"
#include "video/EventRecorder.h"
#include "video/JpegCheck.h"
#include "video/network/CamSlotTable.h"
#include "video/screens/FrameReports.h"
#include "video/screens/ScreenSelection.h"
#include "video/screens/ScreenState.h"
#include "video/SinkTestSupport.h"
#include "video/StreamTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace std::chrono_literals;

namespace {

const HttpTimeouts kQuick{10s, 50ms};

// The streams here take longer than most to get going.
template <class P>
bool WaitFor(P&& predicate, std::chrono::milliseconds timeout = 20s) {
    return testenv::WaitFor(std::forward<P>(predicate), timeout);
}

// All frames of all recording files of a folder, in file order.
std::vector<mjp::Frame> Recorded(const std::string& dir) {
    const mjp::File all = mjp::ParseFolder(dir);
    EXPECT_EQ(all.error, "");
    return all.frames;
}

struct Moves {
    std::mutex mutex;
    std::vector<std::string> commands;
    std::atomic<int> alarms{0};
    std::atomic<int> lastRate{-2};
    std::vector<std::string> Get() {
        std::lock_guard lock(mutex);
        return commands;
    }
};

struct Station : ::testing::Test {
    CCamSlotTable table;
    EventRecorder events;
    Moves moves;
    std::string home = testenv::MakeTempDir("home");
    std::string mirror = testenv::MakeTempDir("mirror");

    void SetUp() override { UseSinkTestScreens(); }
    void TearDown() override {
        table.StopAll();
        if (theCameraPreSet.Exists()) theCameraPreSet.Destroy();
    }

    SlotFill Fill(std::uint16_t port, int recordMode, int screen = 0) {
        SlotFill f = CameraFill("cam1", port, screen);
        f.config.recordMode = recordMode;
        f.config.displayRate = 5;
        f.config.recordRate = 5;
        f.config.homeDir = home;
        f.config.mirrorDir = mirror;
        f.config.eventFlag = 1;
        f.config.modelName = "fake";
        f.config.recordCounter = std::make_shared<std::atomic<int>>(0);
        return f;
    }
    int Start(const SlotFill& fill) {
        CameraStreamSink::Hooks hooks;
        hooks.startPreset = [this](CameraRequest r) {
            std::lock_guard lock(moves.mutex);
            moves.commands.push_back(r.path);
        };
        hooks.alarm = [this] { ++moves.alarms; };
        hooks.frameRate = [this](int screen, int fps) {
            if (screen == 0 || fps == -1) moves.lastRate = fps;
        };
        return table.StartNetwork(fill, std::make_unique<CameraStreamSink>(hooks), kQuick);
    }
    int Motions() const { return CountMotions(events); }
};

}  // namespace

// A camera recorded continuously: its pictures show in its screen, every recorded frame
// is the camera's own JPEG in the hour's file of both folders, and the status bar gets
// a frame rate no higher than the display rate.
TEST_F(Station, ShowsAndRecordsContinuously) {
    FakeCamera camera({"--fps", "25"});
    SlotFill fill = Fill(camera.Port(), 1);
    ASSERT_EQ(Start(fill), 0);
    ASSERT_TRUE(WaitFor([&] { return fill.config.recordCounter->load() >= 10; }));
    EXPECT_TRUE(WaitFor([&] { return moves.lastRate >= 1; }));
    EXPECT_LE(moves.lastRate, 5);
    const auto picture = g_ViewSlot[0].Picture();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->imageWidth, 320);
    EXPECT_EQ(g_ViewSlot[0].liveState, 3);
    ASSERT_TRUE(table.Disconnect(0, 10s));
    EXPECT_EQ(moves.lastRate, -1);
    EXPECT_EQ(g_ViewSlot[0].freeMark, ScreenState::kFree);
    EXPECT_FALSE(g_ViewSlot[0].Picture());

    const std::vector<mjp::Frame> homeFrames = Recorded(home), mirrorFrames = Recorded(mirror);
    ASSERT_EQ(mjp::FilesIn(home).size(), mjp::FilesIn(mirror).size());
    ASSERT_GE(homeFrames.size(), 10u);
    EXPECT_EQ(homeFrames.size(), static_cast<std::size_t>(fill.config.recordCounter->load()));
    ASSERT_EQ(homeFrames.size(), mirrorFrames.size());
    for (std::size_t i = 0; i < homeFrames.size(); ++i) {
        const std::string& j = homeFrames[i].jpeg;
        EXPECT_TRUE(jpegcheck::Decodes(reinterpret_cast<const std::uint8_t*>(j.data()), j.size()));
        EXPECT_EQ(j, mirrorFrames[i].jpeg);
        EXPECT_EQ(homeFrames[i].option, 0u);
    }
    EXPECT_TRUE(events.Kinds().empty());
}

// A still scene and then motion: event 2 with the frame, and the pre-event frames, the
// triggering one and the post-event frames in the recording.
TEST_F(Station, MotionAfterAStillPeriodRaisesTheEventAndRecordsAroundIt) {
    FakeCamera camera({"--fps", "50", "--still", "170"});
    SlotFill fill = Fill(camera.Port(), 2);
    fill.config.preSeconds = 1;   // n = 5
    fill.config.postSeconds = 1;  // P = 6
    fill.config.sensitivity = 1;
    ASSERT_EQ(Start(fill), 0);
    ASSERT_TRUE(WaitFor([&] { return Motions() >= 1; }, 30s));
    const RecordedEvent motion = events.Events().at(0);
    EXPECT_EQ(motion.kind, kEventMotion);
    EXPECT_EQ(motion.name, "cam1");
    EXPECT_EQ(motion.address, "127.00.00.01");
    EXPECT_TRUE(jpegcheck::Decodes(reinterpret_cast<const std::uint8_t*>(motion.picture.data()), motion.picture.size()));
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(table.Disconnect(0, 10s));

    const std::vector<mjp::Frame> frames = Recorded(home);
    // At least the 5 pre-event frames, the triggering frame and the 6 post-event frames.
    ASSERT_GE(frames.size(), 12u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        int w = 0;
        EXPECT_TRUE(jpegcheck::Decodes(reinterpret_cast<const std::uint8_t*>(frames[i].jpeg.data()), frames[i].jpeg.size(), &w));
        EXPECT_EQ(w, 320);
        if (i > 0) {
            EXPECT_GE(frames[i].time, frames[i - 1].time);  // oldest first
        }
    }
    EXPECT_EQ(Recorded(mirror).size(), frames.size());
    // The recording log counts every frame written.
    EXPECT_EQ(fill.config.recordCounter->load(), static_cast<int>(frames.size()));
}

TEST_F(Station, OutsideTheScheduleMotionIsDetectedAndNothingWritten) {
    FakeCamera camera({"--fps", "50", "--still", "170"});
    SlotFill fill = Fill(camera.Port(), 2);
    fill.config.sensitivity = 1;
    fill.config.preSeconds = 1;
    const int hour = Clock::Current().LocalNow().hour;
    fill.config.schedule.enabled = 1;
    fill.config.schedule.count = 1;
    fill.config.schedule.flags[0] = 2;  // a window that is never now
    fill.config.schedule.startHour[0] = (hour + 3) % 24;
    fill.config.schedule.endHour[0] = (hour + 3) % 24;
    fill.config.schedule.endMinute[0] = 1;
    ASSERT_EQ(Start(fill), 0);
    ASSERT_TRUE(WaitFor([&] { return Motions() >= 1; }, 30s));
    ASSERT_TRUE(table.Disconnect(0, 10s));
    EXPECT_TRUE(mjp::FilesIn(home).empty());
    EXPECT_TRUE(mjp::FilesIn(mirror).empty());
    EXPECT_EQ(table[0].recordingError, 0);
}

// A zone of the camera's preset record sees the motion: the camera is moved to the
// zone's preset with the alarm sound, and back to preset 0 after the run time.
TEST_F(Station, AZoneHitMovesTheCameraAndReturns) {
    UseWholePictureZone("CAM1", 3);  // found ignoring case
    FakeCamera camera({"--fps", "50", "--still", "170"});
    SlotFill fill = Fill(camera.Port(), 2);
    fill.config.sensitivity = 1;
    ASSERT_EQ(Start(fill), 0);
    ASSERT_TRUE(WaitFor([&] { return moves.Get().size() >= 2; }, 30s));
    const auto sent = moves.Get();
    EXPECT_EQ(sent[0], "Set?Func=PresetCnt&Kind=3");
    EXPECT_EQ(sent[1], "Set?Func=PresetCnt&Kind=0");
    EXPECT_GE(moves.alarms, 1);
    ASSERT_TRUE(table.Disconnect(0, 10s));
}

// Without hooks of its own the sink reports to the status bar: the selected screen's
// rate each second, and no rate once a camera goes.
TEST_F(Station, TheStatusBarShowsTheSelectedScreensRate) {
    struct Bar final : FrameReportSink {
        std::atomic<int> rate{-2};
        std::atomic<int> reports{0};
        void SetFrameRate(int fps) override {
            rate = fps;
            ++reports;
        }
        void SetPollingTime(int, int) override {}
        void RefreshStatus() override {}
    } bar;
    FrameReports::Install(&bar);
    FakeCamera first({"--fps", "25"}), second({"--fps", "25"});
    g_nSelectedLiveScreen = 1;
    g_ViewSlot[1].SetPictureArea(320, 240);
    ASSERT_EQ(table.StartNetwork(Fill(first.Port(), 0, 0), std::make_unique<CameraStreamSink>(), kQuick), 0);
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(bar.reports, 0);  // screen 0 is not the selected one
    SlotFill onSelected = Fill(second.Port(), 0, 1);
    onSelected.name = "cam2";
    ASSERT_EQ(table.StartNetwork(onSelected, std::make_unique<CameraStreamSink>(), kQuick), 1);
    ASSERT_TRUE(WaitFor([&] { return bar.rate >= 1; }));
    EXPECT_LE(bar.rate, 5);
    ASSERT_TRUE(table.Disconnect(0, 10s));
    EXPECT_EQ(bar.rate, -1);
    ASSERT_TRUE(table.Disconnect(1, 10s));
    FrameReports::Remove(&bar);
    g_nSelectedLiveScreen = 0;
}

// A camera that goes away shows its connection error and comes back by itself.
TEST_F(Station, ACameraThatStopsAnsweringReconnectsByItself) {
    auto camera = std::make_unique<FakeCamera>(std::vector<std::string>{"--fps", "25"});
    const std::uint16_t port = camera->Port();
    SlotFill fill = Fill(port, 0);
    ASSERT_EQ(Start(fill), 0);
    ASSERT_TRUE(WaitFor([&] { return g_ViewSlot[0].Picture() != nullptr; }));
    camera.reset();
    ASSERT_TRUE(WaitFor([&] { return table[0].connectError == 1; }));
    g_ViewSlot[0].TakeRepaint();
    camera = std::make_unique<FakeCamera>(std::vector<std::string>{"--fps", "25", "--port", std::to_string(port)});
    ASSERT_TRUE(WaitFor([&] { return table[0].connectError == 0; }));
    const auto before = g_ViewSlot[0].Picture();
    ASSERT_TRUE(WaitFor([&] { return g_ViewSlot[0].Picture() != before; }));
    EXPECT_EQ(table[0].State(), kSlotConnected);
    ASSERT_TRUE(table.Disconnect(0, 10s));
}

// Broken parts, oversized parts and huge lengths never bring the station down; the
// good pictures between them still show, and continuous recording keeps the parts
// that look like pictures as they came.
TEST_F(Station, GarbageAndOversizedPartsAreSurvived) {
    struct Case {
        std::vector<std::string> args;
        int recordMode;
    } cases[] = {{{"--behaviour", "garbage", "--fps", "25"}, 1},
                 {{"--behaviour", "garbage", "--fps", "25"}, 2},
                 {{"--behaviour", "oversize", "--part-size", "102401"}, 2},
                 {{"--behaviour", "huge-length"}, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + std::to_string(c.recordMode));
        for (const std::string& dir : {home, mirror})
            for (const std::string& f : mjp::FilesIn(dir)) std::filesystem::remove(f);
        g_ViewSlot[0].Clear();
        FakeCamera camera(c.args);
        SlotFill fill = Fill(camera.Port(), c.recordMode);
        ASSERT_EQ(Start(fill), 0);
        if (c.args[1] == "garbage") {
            ASSERT_TRUE(WaitFor([&] { return g_ViewSlot[0].Picture() != nullptr; }));
            if (c.recordMode == 1) {
                ASSERT_TRUE(WaitFor([&] { return fill.config.recordCounter->load() >= 10; }));
            } else {
                std::this_thread::sleep_for(3s);  // about 300 broken parts through the detector
            }
        } else {
            ASSERT_TRUE(camera.WaitConnections(2));
        }
        EXPECT_EQ(table[0].State(), kSlotConnected);
        ASSERT_TRUE(table.Disconnect(0, 12s));
        if (c.recordMode == 1) {
            EXPECT_EQ(Recorded(home).size(), static_cast<std::size_t>(fill.config.recordCounter->load()));
        }
    }
    EXPECT_GE(CountLogLines("CHttp: MotionJpeg data size error"), 1);
    EXPECT_GE(CountLogLines("JpegLib: "), 1);
}
