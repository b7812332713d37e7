// The receive loop's sink driven frame by frame on a fake clock: which frames are drawn
// and recorded at the display and record rates, the pre- and post-event frames of
// motion recording, the preset moves and their pause, and what one camera can make it
// hold. The frames are small cjpeg pictures whose changed share is known exactly: A is
// grey, B has its left quarter white (25 % changed against A) and C its left half (50 %).

#include "video/network/CameraStreamSink.h"

#include "app/Settings.h"
#include "cameras/CameraPreSet.h"
#include "platform/TextCodec.h"
#include "support/FakeCamera.h"
#include "support/MjpReader.h"
#include "support/TestEnvironment.h"
#include "video/EventRecorder.h"
#include "video/JpegFixtures.h"
#include "video/picture/PixelPool.h"
#include "video/picture/PixelPool.h"
#include "video/screens/Div.h"
#include "video/screens/Div.h"
#include "video/screens/ScreenState.h"
#include "video/screens/ScreenState.h"
#include "video/SinkTestSupport.h"
#include "video/slots/CamSlot.h"
#include "video/slots/CamSlot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace std::chrono_literals;
using jpegtest::Bytes;

namespace {

constexpr int kWidth = 64, kHeight = 48;

Bytes Picture(int whiteColumns) {
    jpegtest::Image image = jpegtest::Solid(kWidth, kHeight, {128, 128, 128});
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < whiteColumns; ++x)
            for (int c = 0; c < 3; ++c) image.rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3 + c] = 255;
    return jpegtest::Cjpeg(image);
}

const Bytes& A() {
    static const Bytes frame = Picture(0);
    return frame;
}
const Bytes& B() {
    static const Bytes frame = Picture(16);
    return frame;
}
const Bytes& C() {
    static const Bytes frame = Picture(32);
    return frame;
}

// What the motion writer records for a frame: its decode encoded again.
std::string Reencoded(const Bytes& frame) {
    const BitmapImage bmp = CDiv::JpegToBmp(frame.data(), frame.size());
    std::vector<std::uint8_t> jpeg;
    EXPECT_EQ(CDiv::BmpToJpeg(bmp.Data(), bmp.FileSize(), jpeg), 0);
    return {jpeg.begin(), jpeg.end()};
}

struct SinkOnAClock : ::testing::Test {
    FakeClock clock{LocalTime::Make(2026, 3, 9, 10, 0, 0)};
    EventRecorder events;
    std::vector<std::string> presets;
    int alarms = 0;
    std::vector<int> rates;
    std::string home = testenv::MakeTempDir("home");
    CAMSLOT slot;
    std::unique_ptr<CameraStreamSink> sink;
    long long elapsed = 0;  // ms since the connection

    void SetUp() override {
        UseSinkTestScreens();
        g_Settings.g_bPresetDlgOpen = 0;
    }
    void TearDown() override {
        if (sink) sink->OnEnd(slot);
        sink.reset();
        g_Settings.g_bPresetDlgOpen = 0;
        if (theCameraPreSet.Exists()) theCameraPreSet.Destroy();
    }

    void Start(const std::function<void(CamSlotConfig&)>& configure, int screen = 0, const std::string& name = "cam1") {
        SlotFill f;
        f.name = name;
        f.screen = screen;
        f.config.address = {127, 0, 0, 1};
        f.config.port = 8080;
        f.config.displayRate = 5;
        f.config.recordRate = 5;
        f.config.homeDir = home;
        f.config.eventFlag = 1;
        f.config.recordCounter = std::make_shared<std::atomic<int>>(0);
        configure(f.config);
        slot.Fill(f);
        CameraStreamSink::Hooks hooks;
        hooks.startPreset = [this](CameraRequest r) { presets.push_back(r.path); };
        hooks.alarm = [this] { ++alarms; };
        hooks.frameRate = [this](int, int fps) { rates.push_back(fps); };
        sink = std::make_unique<CameraStreamSink>(hooks);
        sink->OnStart(slot);
        sink->OnConnected(slot);
        elapsed = 0;
    }
    // One frame at the clock's time; true when it was drawn into screen 0.
    bool Feed(const Bytes& frame) {
        const auto before = g_ViewSlot[0].Picture();
        sink->OnFrame(slot, frame.data(), frame.size());
        sink->OnBlock(slot);
        return g_ViewSlot[0].Picture() != before;
    }
    void Advance(long long ms) {
        clock.Advance(std::chrono::milliseconds(ms));
        elapsed += ms;
    }
    // Frames every step ms until the connection is `until` ms old; the times of those
    // drawn.
    std::vector<long long> FeedUntil(const Bytes& frame, long long step, long long until) {
        std::vector<long long> drawn;
        while (elapsed < until) {
            if (Feed(frame)) drawn.push_back(elapsed);
            Advance(step);
        }
        return drawn;
    }
    // A camera whose zone 0 (the whole picture) moves to preset, compared at 10 frames a
    // second with sensitivity 10, its detector ready after 13 s of a still scene. The
    // preset record is stored under `stored`, the camera connected as `camera`.
    void StartWithReadyZone(int preset, const std::string& stored = "cam1", const std::string& camera = "cam1") {
        UseWholePictureZone(stored, preset);
        Start(
            [](CamSlotConfig& c) {
                c.recordMode = 2;
                c.recordRate = 10;
                c.sensitivity = 10;
            },
            0, camera);
        FeedUntil(A(), 100, 13000);
    }
    std::vector<mjp::Frame> Recorded() const {
        const mjp::File all = mjp::ParseFolder(home);
        EXPECT_EQ(all.error, "");
        return all.frames;
    }
    int Motions() const { return CountMotions(events); }
};

}  // namespace

// Display rate 5 from frames of 25 a second: drawn when the connection is more than
// 200 ms x the frames drawn so far old, so at 40, 240, 440 ... ms; after a stall of a
// second the missed marks are made up by the frames as they come, and the rate reported
// each second never exceeds 5. Record rate 5 records at the marks themselves (0, 200,
// 400 ... ms).
TEST_F(SinkOnAClock, DisplayAndRecordRatesKeepTheirMarks) {
    Start([](CamSlotConfig& c) { c.recordMode = 1; });
    std::vector<long long> want;
    for (long long t = 40; t < 2000; t += 200) want.push_back(t);
    EXPECT_EQ(FeedUntil(A(), 40, 2000), want);
    EXPECT_EQ(slot.config.recordCounter->load(), 10);

    Advance(1000);  // nothing comes for a second
    const std::vector<long long> afterStall = FeedUntil(A(), 40, 3500);
    EXPECT_EQ(afterStall, (std::vector<long long>{3000, 3040, 3080, 3120, 3160, 3200, 3240, 3440}));
    ASSERT_FALSE(rates.empty());
    for (int r : rates) EXPECT_LE(r, 5);
    EXPECT_EQ(rates.front(), 5);

    const std::vector<mjp::Frame> frames = Recorded();
    // 10 frames in the first 2 s; after the stall the marks 2000 ... 3200 are made up by
    // the frames of 3000 ... 3240, then the mark 3400 by the frame of 3400.
    EXPECT_EQ(frames.size(), 10u + 7u + 1u);
    EXPECT_EQ(static_cast<std::size_t>(slot.config.recordCounter->load()), frames.size());
    for (const mjp::Frame& f : frames) EXPECT_EQ(f.jpeg, std::string(A().begin(), A().end()));
}

// Record rate 2 with 3 s before and 1 s after motion, frames 10 a second. Until the
// detector is ready every frame is compared; then only the frames at the 500 ms marks,
// so the C frames in between never count. A comparison must be above the sensitivity
// (25) to trigger, and while the post-event frames run, one at or above it starts them
// again. Written: the 7 ring frames ending with the trigger, then 3 post-event frames,
// one of them restarting the count, so 4.
TEST_F(SinkOnAClock, PreAndPostEventFramesFollowTheRingAndTheCountdown) {
    Start([](CamSlotConfig& c) {
        c.recordMode = 2;
        c.recordRate = 2;
        c.preSeconds = 3;
        c.postSeconds = 1;
        c.sensitivity = 25;
    });
    FeedUntil(A(), 100, 13000);  // 130 frames: the detector is ready after the 129th comparison
    ASSERT_TRUE(Recorded().empty());
    // Frames at the marks 13000, 13500 ... ; C in between.
    const std::vector<const Bytes*> due = {&A(), &A(), &A(), &B(), &A(), &A(), &C(),  // C triggers
                                           &C(), &B(), &B(), &B(), &A()};
    std::vector<LocalTime> times;
    for (const Bytes* frame : due) {
        times.push_back(clock.LocalNow());
        Feed(*frame);
        for (int k = 0; k < 4; ++k) {
            Advance(100);
            Feed(C());
        }
        Advance(100);
    }
    ASSERT_EQ(Motions(), 1);
    EXPECT_EQ(events.Events()[0].picture, std::string(C().begin(), C().end()));

    const std::vector<mjp::Frame> frames = Recorded();
    const std::vector<const Bytes*> written = {&A(), &A(), &A(), &B(), &A(), &A(), &C(), &C(), &B(), &B(), &B()};
    ASSERT_EQ(frames.size(), written.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i].jpeg, Reencoded(*written[i]));
        EXPECT_EQ(frames[i].time, static_cast<std::uint32_t>(times[i].minute * 60 + times[i].second));
    }
}

// The tile that is drawn from the motion step's decode, and the one decoded apart
// (no screen), record the very same bytes and trigger on the same frame.
TEST_F(SinkOnAClock, TheSharedDecodeTriggersAndRecordsAsSeparateDecodes) {
    std::vector<std::string> recordings[2];
    std::vector<int> drawn(2, 0);
    for (int run = 0; run < 2; ++run) {
        const bool onScreen = run == 0;
        for (const std::string& f : mjp::FilesIn(home)) std::filesystem::remove(f);
        events.Clear();
        g_ViewSlot[0].Reset();
        g_ViewSlot[0].SetPictureArea(320, 240);
        g_ViewSlot[0].freeMark = ScreenState::kInUse;
        clock.SetLocal(2026, 3, 9, 10, 0, 0);
        Start(
            [](CamSlotConfig& c) {
                c.recordMode = 2;
                c.recordRate = 10;
                c.preSeconds = 1;
                c.postSeconds = 1;
                c.sensitivity = 5;
                c.displayRate = 10;
            },
            onScreen ? 0 : kNoScreen);
        const Bytes* scene[] = {&A(), &A(), &B(), &C(), &B(), &A()};
        for (int i = 0; i < 300; ++i) {
            drawn[run] += Feed(i < 150 ? A() : *scene[(i / 7) % 6]);
            Advance(100);
        }
        EXPECT_GE(Motions(), 1);
        for (const mjp::Frame& f : Recorded()) recordings[run].push_back(f.jpeg + "@" + std::to_string(f.time));
        sink->OnEnd(slot);
        sink.reset();
    }
    EXPECT_GT(drawn[0], 250);
    EXPECT_EQ(drawn[1], 0);
    ASSERT_FALSE(recordings[0].empty());
    EXPECT_EQ(recordings[0], recordings[1]);
}

// Zone hits move the camera to the zone's preset (with the alarm) and back after the
// run time; detection pauses for run time + 6 s after each. The fifth hit in a row
// resets the zone detector instead of moving, which then needs 128 comparisons again.
TEST_F(SinkOnAClock, TheFifthMoveInARowResetsTheZoneDetector) {
    StartWithReadyZone(3);
    const std::vector<std::string> move = {"Set?Func=PresetCnt&Kind=3", "Set?Func=PresetCnt&Kind=0"};
    std::vector<std::string> want;
    for (int hit = 1; hit <= 5; ++hit) {
        SCOPED_TRACE(hit);
        Feed(hit % 2 ? B() : A());  // differs from the frame before by a quarter
        EXPECT_EQ(presets.size(), want.size() + (hit < 5 ? 1 : 0));
        Advance(7000);               // run time + 6 s
        Feed(hit % 2 ? B() : A());   // not compared: still moving; then the return
        Advance(100);
        if (hit < 5) want.push_back(move[0]);
        want.push_back(move[1]);
        EXPECT_EQ(presets, want);
    }
    EXPECT_EQ(alarms, 4);
    // After the reset the 128th comparison sees a quarter changed and still reports
    // nothing; the 129th, the other way back, moves again.
    for (int i = 0; i < 127; ++i) {
        Feed(A());
        Advance(100);
    }
    Feed(B());
    Advance(100);
    EXPECT_EQ(presets, want);
    Feed(A());
    ASSERT_EQ(presets.size(), want.size() + 1);
    EXPECT_EQ(presets.back(), move[0]);
    EXPECT_EQ(alarms, 5);
}

// The zones are found under the name the camera is stored with (and the preset dialog
// stores them with), ignoring case, also when its slot holds the name cut to 36 bytes.
TEST_F(SinkOnAClock, ZonesAreFoundUnderTheCamerasWholeName) {
    const std::string longName = std::string(36, 'g') + "ate1";       // 40 bytes; the slot holds 36
    const std::string kanaAtTheCut = std::string(35, 'g') + Mb("門");  // 37 bytes; the slot holds 35
    struct Case {
        const char* what;
        std::string stored, camera;
        bool moves;
    } cases[] = {
        {"another letter case", "CAM1", "cam1", true},
        {"a 40-byte name", longName, longName, true},
        {"a 40-byte name in another case", "G" + longName.substr(1), longName, true},
        {"a double-byte character across the cut", kanaAtTheCut, kanaAtTheCut, true},
        {"a longer name is another camera's", "cam12", "cam1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        presets.clear();
        StartWithReadyZone(3, c.stored, c.camera);
        Feed(B());  // a quarter of the picture changes
        EXPECT_EQ(presets, c.moves ? std::vector<std::string>{"Set?Func=PresetCnt&Kind=3"} : std::vector<std::string>{});
        sink->OnEnd(slot);
        sink.reset();
        theCameraPreSet.Destroy();
    }
}

// While the preset dialog is open a zone hit moves nothing and plays nothing, but
// detection still pauses for run time + 6 s, no frame is drawn, and the return is not
// sent either; afterwards hits move the camera again.
TEST_F(SinkOnAClock, APresetDialogHoldsTheMovesButNotThePause) {
    StartWithReadyZone(2);
    g_Settings.g_bPresetDlgOpen = 1;
    bool anyDrawn = Feed(B());  // a hit
    EXPECT_TRUE(presets.empty());
    EXPECT_EQ(alarms, 0);
    for (int i = 0; i < 60; ++i) {  // 6 s of changing frames: paused
        Advance(100);
        anyDrawn |= Feed(i % 2 ? B() : A());
    }
    EXPECT_FALSE(anyDrawn);
    EXPECT_TRUE(presets.empty());
    g_Settings.g_bPresetDlgOpen = 0;
    Advance(1000);
    Feed(A());  // the pause ends with this frame, which is not compared yet
    EXPECT_TRUE(presets.empty()) << "no return for a move that was not made";
    Advance(100);
    EXPECT_TRUE(Feed(B()));
    EXPECT_EQ(presets, (std::vector<std::string>{"Set?Func=PresetCnt&Kind=2"}));
    EXPECT_EQ(alarms, 1);
}

// What one camera can make the sink hold: a record rate far beyond the dialog's limit
// (as a data file can hold) with 10 s before motion starts without running out of
// memory, and however long the ring, it keeps the frames as received and only a few of
// them decoded: 10 s at 10 frames a second leave at most 3 decoded pictures made.
// Refused frames are logged once for the camera.
TEST_F(SinkOnAClock, ARingHoldsFewDecodedPicturesAndHugeRatesAreBounded) {
    ASSERT_NO_THROW(Start([](CamSlotConfig& c) {
        c.recordMode = 2;
        c.recordRate = 250000000;
        c.preSeconds = 10;
        c.postSeconds = 10;
    }));
    for (int i = 0; i < 20; ++i) Feed(A());
    sink->OnEnd(slot);
    sink.reset();

    PixelPool::Trim();
    Start(
        [](CamSlotConfig& c) {
            c.recordMode = 2;
            c.recordRate = 10;
            c.preSeconds = 10;
            c.postSeconds = 1;
            c.sensitivity = 5;
        },
        kNoScreen);
    for (int i = 0; i < 300; ++i) {
        Feed(i < 200 ? A() : i % 2 ? B() : C());
        Advance(100);
    }
    EXPECT_GE(Motions(), 1);
    EXPECT_GE(Recorded().size(), 100u);
    sink->OnEnd(slot);
    sink.reset();
    // Every picture buffer made went back to the pool, which keeps them all.
    EXPECT_LE(PixelPool::IdleCount(), 4u);

    const int before = CountLogLines("CHttp: JPEG frame refused");
    Start([](CamSlotConfig& c) { c.recordMode = 2; });
    Bytes huge = A();
    for (std::size_t i = 2; i + 8 < huge.size(); ++i)
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            huge[i + 5] = huge[i + 7] = 0x20;  // 8192 x 8192
            huge[i + 6] = huge[i + 8] = 0x00;
            break;
        }
    for (int i = 0; i < 5; ++i) {
        Feed(huge);
        Advance(100);
    }
    EXPECT_EQ(CountLogLines("CHttp: JPEG frame refused (picture larger than 8192 x 8192 or 8 megapixels) "
                            "[node=127.0.0.1:8080]") ,
              1);
    EXPECT_EQ(CountLogLines("CHttp: JPEG frame refused"), before + 1);
}
