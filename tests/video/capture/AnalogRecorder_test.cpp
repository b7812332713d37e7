// The frame processing of analog cameras on synthetic frames with a set clock: the
// ring, continuous and motion recording, the strip, the schedule and the recording
// events, written through the camera's writer into real files.

#include "video/capture/AnalogRecorder.h"

#include "app/Settings.h"
#include "platform/TextCodec.h"
#include "support/FakeCamera.h"
#include "support/MjpReader.h"
#include "support/TestEnvironment.h"
#include "video/EventRecorder.h"
#include "video/JpegFixtures.h"
#include "video/picture/ClockStrip.h"
#include "video/picture/PixelPool.h"
#include "video/recording/RecordFile.h"
#include "video/recording/RecordHeader.h"
#include "video/recording/SaveErrorMarks.h"
#include "video/screens/Div.h"
#include "video/screens/ScreenState.h"
#include "video/slots/CamSlot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace {

using std::string;

constexpr int kW = 64;
constexpr int kH = 48;

// A frame of one grey value, top row first.
struct Frame {
    std::vector<std::uint8_t> pixels;
    explicit Frame(std::uint8_t value) : pixels(static_cast<std::size_t>(kW) * kH * 3, value) {}
    CapturedFrame View() const { return {pixels.data(), kW, kH, static_cast<std::size_t>(kW) * 3}; }
};

// The grey value of a recorded frame's middle.
int MiddleOf(const string& jpeg) {
    const BitmapImage b = CDiv::JpegToBmp(reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size());
    return b ? b.Row(b.Height() / 2)[b.Width() / 2 * 3 + 1] : -1;
}

class AnalogRecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        SaveErrorMarks::ClearAll();
        g_Settings.JPEGQUA = 90;
        g_Settings.INTIME = 0;
        g_Settings.EVFLAG = 1;
        g_Settings.RECLOG = 1;
        PublishSettings();
        slot.SetName("Cam1");
        slot.config.eventFlag = 1;
        slot.screen = 5;
        g_ViewSlot[5].liveState = 0;
    }
    void TearDown() override {
        recorder.reset();
        writer.reset();
    }

    CAnalogRecorder& Make(int mode, int rate, int pre, int post, int sensitivity, string homeDir, string mirrorDir = {}) {
        CAnalogRecorder::Setup s;
        s.recordMode = mode;
        s.recordRate = rate;
        s.preSeconds = pre;
        s.postSeconds = post;
        s.sensitivity = sensitivity;
        s.homeDir = std::move(homeDir);
        s.mirrorDir = std::move(mirrorDir);
        s.deviceLabel = "USB Camera_1";
        s.recordCounter = counter;
        writer = std::make_unique<CAnalogFrameWriter>(slot, CAnalogRecorder::WriterQueueLimit(s));
        recorder = std::make_unique<CAnalogRecorder>(slot, s, *writer);
        return *recorder;
    }
    // Ticks with a frame of the value, the clock a tick apart each time.
    CAnalogRecorder::TickResult Tick(std::uint8_t value, int stepMs) {
        const Frame f(value);
        const CapturedFrame view = f.View();
        const auto r = recorder->OnTimer(&view);
        clock.Advance(std::chrono::milliseconds(stepMs));
        return r;
    }
    mjp::File Written(const string& dir, int hour = 13) {
        EXPECT_TRUE(writer->WaitIdle(std::chrono::seconds(10)));
        const string path = dir + "/Cam1_20260309_" + std::to_string(hour) + ".mjp";
        return testenv::FileExists(path) ? mjp::Parse(testenv::ReadFile(path)) : mjp::File{};
    }

    FakeClock clock{LocalTime::Make(2026, 3, 9, 13, 25, 7)};
    EventRecorder events;
    CAMSLOT slot;
    std::shared_ptr<std::atomic<int>> counter = std::make_shared<std::atomic<int>>(0);
    std::unique_ptr<CAnalogFrameWriter> writer;
    std::unique_ptr<CAnalogRecorder> recorder;
    string home = testenv::MakeTempDir("home");
    string mirror = testenv::MakeTempDir("mirror");
};

}  // namespace

// Record rate 10, 3 pre-event and 2 post-event seconds: once the detector is ready, a
// change writes the 30 frames before it oldest first and the triggering one, and then
// one frame per tick for 20 ticks; the motion event carries the frame as a bitmap.
TEST_F(AnalogRecorderTest, MotionWritesTheRingThenThePostEventFrames) {
    Make(2, 10, 3, 2, 20, home, mirror);
    EXPECT_EQ(recorder->RingEntries(), 31);
    for (int i = 0; i < 140; ++i) Tick(100, 100);
    EXPECT_EQ(recorder->OverlayText(), "0%");
    EXPECT_TRUE(events.Kinds().empty());
    EXPECT_EQ(Written(home).frames.size(), 0u);

    Tick(220, 100);
    ASSERT_EQ(events.Kinds(), std::vector<int>{kEventMotion});
    const RecordedEvent e = events.Events()[0];
    EXPECT_EQ(e.name, "Cam1");
    EXPECT_EQ(e.cameraType, 1);
    EXPECT_EQ(e.address, "");
    EXPECT_EQ(e.cameraText, "USB Camera_1");
    EXPECT_EQ(e.notifyFlag, 1);
    EXPECT_EQ(e.picture.substr(0, 2), "BM");
    EXPECT_EQ(e.picture.size(), 54u + kW * kH * 3);
    EXPECT_EQ(g_ViewSlot[5].liveState, CAnalogRecorder::kLiveMotion);
    EXPECT_EQ(recorder->PostCountdown(), 20);

    for (int i = 0; i < 25; ++i) Tick(100, 100);
    EXPECT_EQ(recorder->PostCountdown(), 0);
    for (const string& dir : {home, mirror}) {
        const mjp::File f = Written(dir);
        ASSERT_EQ(f.error, "");
        ASSERT_EQ(f.frames.size(), 51u);
        EXPECT_EQ(f.start, "20260309130000");
        for (std::size_t i = 0; i < f.frames.size(); ++i) {
            EXPECT_NEAR(MiddleOf(f.frames[i].jpeg), i == 30 ? 220 : 100, 4) << i;
            EXPECT_EQ(f.frames[i].option, 0u);
            if (i > 0) {
                EXPECT_GE(f.frames[i].time, f.frames[i - 1].time) << i;
            }
        }
        // Time words are those of the grab: the first ring frame is 3 s older than the trigger.
        EXPECT_EQ(f.frames[30].time - f.frames[0].time, 3u);
    }
    EXPECT_EQ(counter->load(), 21);  // the ring once, then every post-event frame
    EXPECT_EQ(events.Kinds(), std::vector<int>{kEventMotion});  // no recording events: all written
}

// Without pre-event seconds entries 0 and 1 take turns, and each frame is compared with
// the other one; a motion writes just the current frame. With sensitivity 0 (the detector
// not ready gives 0) every compared tick is a motion.
TEST_F(AnalogRecorderTest, NoPreEventSecondsAlternatesTwoEntries) {
    Make(2, 5, 0, 0, 0, home);
    EXPECT_EQ(recorder->RingEntries(), 2);
    std::vector<int> indexes;
    const std::uint8_t values[] = {10, 60, 110, 160};
    for (std::uint8_t v : values) {
        Tick(v, 200);
        indexes.push_back(recorder->RingIndex());
    }
    EXPECT_EQ(recorder->OverlayText(), "initialize...");
    // Tick 1: no reference. Tick 2 compares (motion, index 0 then 1). Tick 3 has no
    // reference (both freed); tick 4 wraps to 0 and compares with entry 1.
    EXPECT_EQ(indexes, (std::vector<int>{1, 1, 2, 1}));
    EXPECT_EQ(events.Kinds(), (std::vector<int>{kEventMotion, kEventMotion}));
    const mjp::File f = Written(home);
    ASSERT_EQ(f.frames.size(), 2u);
    EXPECT_NEAR(MiddleOf(f.frames[0].jpeg), 60, 4);
    EXPECT_NEAR(MiddleOf(f.frames[1].jpeg), 160, 4);
}

// A record rate from a hand-edited file gives no more ring entries (and writer queue)
// than the dialog's highest rate and pre-event time do, and no overflow on the way.
TEST_F(AnalogRecorderTest, AnAbsurdRecordRateFromAFileIsBounded) {
    const auto queueLimit = [](int rate, int pre) {
        CAnalogRecorder::Setup s;
        s.recordRate = rate;
        s.preSeconds = pre;
        return CAnalogRecorder::WriterQueueLimit(s);
    };
    Make(2, 250000000, 10, 10, 1, home);
    EXPECT_EQ(recorder->RingEntries(), 10001);
    EXPECT_EQ(queueLimit(250000000, 10), queueLimit(1000, 10));
}

// The writer's queue holds a whole motion event: with the disk stalled (the hour's file
// held by another writer) while the ring and the post-event frames are handed over,
// nothing is dropped and every frame is written once the file is free again.
TEST_F(AnalogRecorderTest, AMotionWrittenWhileTheDiskStallsIsKeptWhole) {
    Make(2, 5, 2, 2, 20, home);
    for (int i = 0; i < 130; ++i) Tick(100, 200);
    ASSERT_TRUE(writer->WaitIdle(std::chrono::seconds(10)));
    const std::shared_ptr<std::mutex> file = RecordFile::LockFor(home + "/Cam1_20260309_13.mjp");
    {
        std::lock_guard stalled(*file);
        Tick(220, 200);
        ASSERT_EQ(events.Kinds(), std::vector<int>{kEventMotion});
        for (int i = 0; i < 12; ++i) Tick(100, 200);
        ASSERT_EQ(recorder->PostCountdown(), 0);
    }
    const mjp::File f = Written(home);
    EXPECT_EQ(f.frames.size(), 21u);  // 2 s before, the trigger and 2 s after at 5 frames a second
    EXPECT_EQ(events.Kinds(), std::vector<int>{kEventMotion}) << "no write counted as failed";
}

// The pre-event frames grabbed at 10:59:58 and 10:59:59 go into the 10 o'clock file,
// whose header stamps say 10 o'clock; the trigger at 11:00:00 starts the 11 o'clock file.
TEST_F(AnalogRecorderTest, RingFramesGoToTheFileOfTheirOwnHour) {
    clock.SetLocal(2026, 3, 9, 10, 57, 50);
    Make(2, 1, 2, 0, 20, home);
    for (int i = 0; i < 130; ++i) Tick(100, 1000);
    ASSERT_EQ(Clock::Current().LocalNow().hour, 11);
    Tick(220, 1000);
    ASSERT_EQ(events.Kinds(), std::vector<int>{kEventMotion});
    const mjp::File ten = Written(home, 10), eleven = Written(home, 11);
    ASSERT_EQ(ten.frames.size(), 2u);
    EXPECT_EQ(ten.start, "20260309100000");
    EXPECT_EQ(ten.end, "20260309110000");
    EXPECT_EQ(ten.frames[0].time, 59u * 60 + 58);
    EXPECT_EQ(ten.frames[1].time, 59u * 60 + 59);
    ASSERT_EQ(eleven.frames.size(), 1u);
    EXPECT_EQ(eleven.start, "20260309110000");
    EXPECT_EQ(eleven.frames[0].time, 0u);
}

// Continuous recording writes the one entry every tick; with INTIME the ten bottom rows
// carry the white strip with the time in black, and the picture above stays.
TEST_F(AnalogRecorderTest, ContinuousFramesCarryTheStrip) {
    g_Settings.INTIME = 1;
    PublishSettings();
    Make(1, 3, 2, 2, 20, home);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Tick(90, 333), CAnalogRecorder::TickResult::Grabbed);
    EXPECT_EQ(recorder->RingIndex(), 0);
    EXPECT_EQ(g_ViewSlot[5].liveState, CAnalogRecorder::kLiveRecorded);
    EXPECT_EQ(counter->load(), 4);
    const mjp::File f = Written(home);
    ASSERT_EQ(f.frames.size(), 4u);
    const jpegtest::Image picture = jpegtest::Djpeg(jpegtest::Bytes(f.frames[0].jpeg.begin(), f.frames[0].jpeg.end()));
    ASSERT_EQ(picture.width, kW);
    ASSERT_EQ(picture.height, kH);
    int dark = 0, light = 0;
    for (int y = kH - ClockStrip::kRows; y < kH; ++y)
        for (int x = 0; x < kW; ++x) (picture.At(x, y).g < 128 ? dark : light)++;
    EXPECT_GT(light, dark);
    EXPECT_GT(dark, 20);  // the glyphs of " 2026/03/09 13:25:07" up to the frame's width
    EXPECT_NEAR(picture.At(kW / 2, kH / 2).g, 90, 6);
}

// A camera renamed while it records writes under its new name from the next frame on.
TEST_F(AnalogRecorderTest, ARenameTakesEffectWithTheNextWrite) {
    Make(1, 5, 0, 0, 20, home);
    Tick(50, 200);
    slot.SetName("Porch");
    Tick(50, 200);
    ASSERT_TRUE(writer->WaitIdle(std::chrono::seconds(10)));
    const mjp::File before = mjp::Parse(testenv::ReadFile(home + "/Cam1_20260309_13.mjp"));
    const mjp::File after = mjp::Parse(testenv::ReadFile(home + "/Porch_20260309_13.mjp"));
    EXPECT_EQ(before.frames.size(), 1u);
    EXPECT_EQ(after.frames.size(), 1u);
    EXPECT_EQ(after.name, "Porch          ");
}

// Which folders are written, and what is counted and raised when neither is set.
TEST_F(AnalogRecorderTest, FoldersSetDecideWhatIsWritten) {
    struct Case {
        const char* name;
        bool home, mirror;
    } cases[] = {{"home only", true, false}, {"none", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const string h = testenv::MakeTempDir("h"), m = testenv::MakeTempDir("m");
        counter->store(0);
        Make(1, 5, 0, 0, 20, c.home ? h : string(), c.mirror ? m : string());
        Tick(50, 200);
        Tick(50, 200);
        EXPECT_EQ(Written(h).frames.size(), c.home ? 2u : 0u);
        EXPECT_TRUE(std::filesystem::is_empty(m));
        EXPECT_EQ(counter->load(), c.home ? 2 : 0);
        EXPECT_TRUE(events.Kinds().empty());
    }
}

// A home folder that cannot be written: one log line, naming the camera, the folder and
// why, and event 4 once while it stays so; the first good write raises event 3.
TEST_F(AnalogRecorderTest, UnwritableHomeRaisesFourOnceThenThree) {
    const string parent = testenv::MakeTempDir("blocked") + "/home";
    testenv::WriteFile(parent, "a file where the folder should be");
    const string line = "CCaptureVideo: motion detect save file open error (home) [Cam1 / " + parent + "] Not a directory";
    const int before = CountLogLines(line);
    Make(1, 5, 0, 0, 20, parent);
    for (int i = 0; i < 3; ++i) Tick(50, 200);
    ASSERT_TRUE(writer->WaitIdle(std::chrono::seconds(10)));
    EXPECT_EQ(CountLogLines(line), before + 1);
    EXPECT_EQ(events.Kinds(), std::vector<int>{kEventRecordingError});
    EXPECT_EQ(slot.recordingError, 1);
    const RecordedEvent e = events.Events()[0];
    EXPECT_EQ(e.cameraType, 1);
    EXPECT_EQ(e.cameraText, "USB Camera_1");
    EXPECT_TRUE(e.picture.empty());

    std::filesystem::remove(parent);
    std::filesystem::create_directory(parent);
    Tick(50, 200);
    EXPECT_EQ(Written(parent).frames.size(), 1u);
    EXPECT_EQ(events.Kinds(), (std::vector<int>{kEventRecordingError, kEventRecordingRestored}));
    EXPECT_EQ(slot.recordingError, 0);
    EXPECT_EQ(CountLogLines(line), before + 1);
}

// A full disk (the hour's file a link to /dev/full): the short write is a failed one,
// event 4 comes once, and the home mark keeps a later open failure unlogged. The write
// error is logged once while it lasts, naming the camera and the folder, and again
// once the camera has written there and it fails anew.
TEST_F(AnalogRecorderTest, AFullDiskRaisesFourAndLogsOnce) {
    const string file = home + "/Cam1_20260309_13.mjp";
    const string line = "CCaptureVideo: motion detect save file write error (home) [Cam1 / " + home +
                        "] No space left on device";
    const string mirrorLine = "CCaptureVideo: motion detect save file write error (mirror)";
    const int mirrorLines = CountLogLines(mirrorLine);
    ASSERT_EQ(::symlink("/dev/full", file.c_str()), 0);
    Make(1, 5, 0, 0, 20, home, mirror);
    for (int i = 0; i < 4; ++i) Tick(50, 200);
    ASSERT_TRUE(writer->WaitIdle(std::chrono::seconds(10)));
    EXPECT_EQ(events.Kinds(), std::vector<int>{kEventRecordingError});
    EXPECT_TRUE(SaveErrorMarks::IsMarked("Cam1", home));
    EXPECT_EQ(CountLogLines(line), 1);
    EXPECT_EQ(Written(mirror).frames.size(), 4u);

    std::filesystem::remove(file);
    Tick(50, 200);
    EXPECT_EQ(Written(home).frames.size(), 1u);
    std::filesystem::remove(file);
    ASSERT_EQ(::symlink("/dev/full", file.c_str()), 0);
    for (int i = 0; i < 3; ++i) Tick(50, 200);
    ASSERT_TRUE(writer->WaitIdle(std::chrono::seconds(10)));
    EXPECT_EQ(CountLogLines(line), 2);
    EXPECT_EQ(CountLogLines(mirrorLine), mirrorLines);
}

// Outside the schedule nothing is grabbed (the ring stays as it is) and the tile shows
// idle; a tick without a new frame grabs, records and compares nothing.
TEST_F(AnalogRecorderTest, ClosedScheduleAndMissingFramesGrabNothing) {
    Make(2, 5, 1, 1, 0, home);
    Tick(10, 200);
    ASSERT_EQ(recorder->RingIndex(), 1);
    g_ViewSlot[5].liveState = CAnalogRecorder::kLiveMotion;
    slot.config.schedule.enabled = 1;
    slot.config.schedule.count = 1;
    slot.config.schedule.flags[0] = 2;  // 01:00 to 02:00 only
    slot.config.schedule.startHour[0] = 1;
    slot.config.schedule.endHour[0] = 2;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Tick(200, 200), CAnalogRecorder::TickResult::Skipped);
    EXPECT_EQ(recorder->RingIndex(), 1);
    EXPECT_EQ(g_ViewSlot[5].liveState, CAnalogRecorder::kLiveIdle);

    slot.config.schedule.enabled = 0;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(recorder->OnTimer(nullptr), CAnalogRecorder::TickResult::Skipped);
    EXPECT_EQ(recorder->RingIndex(), 1);
    EXPECT_TRUE(events.Kinds().empty());
    EXPECT_EQ(Written(home).frames.size(), 0u);
    Tick(200, 200);  // the first frame after them is compared with the one before
    EXPECT_EQ(events.Kinds(), std::vector<int>{kEventMotion});
}

// A writer whose queue for the disk is full drops the frames and counts that as a
// failed write; so does a write of an entry that holds no frame.
TEST_F(AnalogRecorderTest, WriterDropsWhatItCannotHoldAsAFailedWrite) {
    CAnalogFrameWriter small(slot, 1);
    CAnalogFrameWriter::Job job;
    job.cameraName = "Cam1";
    job.homeDir = home;
    job.deviceLabel = "USB Camera_1";
    const BitmapImage bitmap = BitmapImage::Create(16, 16);
    const LocalTime now = Clock::Current().LocalNow();
    small.Keep(0, bitmap, now);
    small.Keep(1, bitmap, now);
    job.entries = {0, 1};
    small.Submit(job);
    ASSERT_TRUE(small.WaitIdle(std::chrono::seconds(10)));
    EXPECT_EQ(events.Kinds(), std::vector<int>{kEventRecordingError});
    small.Keep(0, bitmap, now);
    job.entries = {0};
    small.Submit(job);
    ASSERT_TRUE(small.WaitIdle(std::chrono::seconds(10)));
    EXPECT_EQ(events.Kinds(), (std::vector<int>{kEventRecordingError, kEventRecordingRestored}));
    EXPECT_EQ(mjp::Parse(testenv::ReadFile(home + "/Cam1_20260309_13.mjp")).frames.size(), 1u);
    small.Submit(job);  // entry 0 was written: nothing is kept there now
    ASSERT_TRUE(small.WaitIdle(std::chrono::seconds(10)));
    EXPECT_EQ(events.Kinds(), (std::vector<int>{kEventRecordingError, kEventRecordingRestored, kEventRecordingError}));
}

// A ring of 100 frames before the current one (record rate 10, 10 s before motion) holds
// them compressed: once the writer has encoded them, the recorder and the writer hold two
// bitmaps, not 101.
TEST_F(AnalogRecorderTest, TheRingKeepsItsPreEventFramesCompressed) {
    Make(2, 10, 10, 1, 101, home);  // a change of 101 % never comes
    ASSERT_EQ(recorder->RingEntries(), 101);
    for (int i = 0; i < 150; ++i) Tick(static_cast<std::uint8_t>(40 + i % 100), 100);
    ASSERT_TRUE(writer->WaitIdle(std::chrono::seconds(10)));
    PixelPool::Trim();
    recorder.reset();
    writer.reset();
    EXPECT_LE(PixelPool::IdleCount(), 2u) << "bitmaps the ring held";
    EXPECT_TRUE(std::filesystem::is_empty(home));
}

// The frames a motion writes, ring and post-event frames, carry exactly the bytes of
// their grabbed pictures encoded at JPEGQUA behind the headers of their grab times.
TEST_F(AnalogRecorderTest, MotionFramesCarryTheBytesOfTheirGrabbedPictures) {
    Make(2, 5, 2, 1, 20, home);  // 10 frames before the motion, 5 after
    struct Fed {
        std::vector<std::uint8_t> pixels;
        LocalTime taken;
    };
    std::vector<Fed> fed;
    const auto feed = [&](int dot, bool moved) {
        Fed f{std::vector<std::uint8_t>(static_cast<std::size_t>(kW) * kH * 3), Clock::Current().LocalNow()};
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                for (int c = 0; c < 3; ++c)
                    f.pixels[(static_cast<std::size_t>(y) * kW + x) * 3 + c] =
                        static_cast<std::uint8_t>(moved ? 255 - (x * 5 + y * 3) : x * 3 + y * 2 + c * 40);
        // A small dot that moves from frame to frame: each picture is its own.
        for (int d = 0; d < 2; ++d) f.pixels[(static_cast<std::size_t>(dot % kH) * kW + (dot * 7 + d) % kW) * 3] = 255;
        const CapturedFrame view{f.pixels.data(), kW, kH, static_cast<std::size_t>(kW) * 3};
        recorder->OnTimer(&view);
        clock.Advance(std::chrono::milliseconds(200));
        fed.push_back(std::move(f));
    };
    for (int i = 0; i < 140; ++i) feed(i, false);
    ASSERT_TRUE(events.Kinds().empty());
    feed(140, true);
    ASSERT_EQ(events.Kinds(), std::vector<int>{kEventMotion});
    for (int i = 141; i < 150; ++i) feed(i, false);

    // The 10 frames before the motion, the triggering one, then 5.
    std::string expected;
    for (std::size_t k = 130; k <= 145; ++k) {
        BitmapImage b = BitmapImage::Create(kW, kH);
        for (int r = 0; r < kH; ++r)
            std::memcpy(b.Row(kH - 1 - r), fed[k].pixels.data() + static_cast<std::size_t>(r) * kW * 3, kW * 3u);
        std::vector<std::uint8_t> jpeg;
        ASSERT_EQ(CDiv::BmpToJpeg(b.Data(), b.FileSize(), jpeg), 0);
        std::uint8_t header[RecordHeader::kBufferSize];
        const std::size_t n = RecordHeader::Build(header, k == 130, "Cam1", fed[k].taken, RecordHeader::TimeWord(fed[k].taken), 0);
        expected.append(reinterpret_cast<const char*>(header), n);
        expected.append(jpeg.begin(), jpeg.end());
    }
    ASSERT_TRUE(writer->WaitIdle(std::chrono::seconds(10)));
    const std::string written = testenv::ReadFile(home + "/Cam1_20260309_13.mjp");
    EXPECT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected) << "the recorded bytes differ";
}
