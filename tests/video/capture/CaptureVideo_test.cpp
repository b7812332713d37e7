// The capture reader over real GStreamer pipelines with test patterns behind the
// source seam: which device and input each graph set opens, the picture in the screen,
// the frame timer and the recordings it makes, and starts that fail.

#include "video/capture/CaptureVideo.h"

#include "app/Settings.h"
#include "support/FakeCamera.h"
#include "support/MjpReader.h"
#include "support/TestEnvironment.h"
#include "video/capture/AnalogFrameWriter.h"
#include "video/capture/TestPatternCapture.h"
#include "video/EventRecorder.h"
#include "video/JpegFixtures.h"
#include "video/network/CamSlotTable.h"
#include "video/recording/RecordFile.h"
#include "video/screens/ScreenState.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

namespace {

using namespace std::chrono_literals;
using std::string;

constexpr int kScreen = 2;

// A disk that takes no frame: a thread holds the recording file's lock, which every
// writer takes, until Release() or, by itself, after the fallback.
class DiskStall {
public:
    DiskStall(const string& path, std::chrono::milliseconds fallback) {
        std::unique_lock lock(m_mutex);
        m_thread = std::thread([this, path, fallback] {
            const std::shared_ptr<std::mutex> file = RecordFile::LockFor(path);
            std::lock_guard held(*file);
            std::unique_lock lock(m_mutex);
            m_holding = true;
            m_changed.notify_all();
            m_byItself = !m_changed.wait_for(lock, fallback, [this] { return m_released; });
        });
        m_changed.wait(lock, [this] { return m_holding; });
    }
    ~DiskStall() {
        Release();
        m_thread.join();
    }
    void Release() {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    bool ReleasedByItself() {
        std::lock_guard lock(m_mutex);
        return m_byItself;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_holding = false;
    bool m_released = false;
    bool m_byItself = false;
    std::thread m_thread;
};

class CaptureVideoTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_CamSlot.Create();
        g_Settings.VIEW = 4;
        g_Settings.SCROLLVIEW = 0;
        g_Settings.JPEGQUA = 80;
        g_Settings.INTIME = 0;
        g_Settings.RECLOG = 0;
        PublishSettings();
        backend = std::make_shared<TestPatternCapture>(std::vector<TestPatternCapture::Node>{
            TestPatternCapture::Device("/dev/video0", "USB Camera", "ball"),
            TestPatternCapture::MetadataNode("/dev/video1", "USB Camera"),
            TestPatternCapture::Device("/dev/video2", "USB Camera", "smpte"),
            TestPatternCapture::Device("/dev/video4", "Capture Card", "ball", 2),
        });
        CaptureDevices::Install(backend);
        g_ViewSlot[kScreen].Reset();
        g_ViewSlot[kScreen].SetPictureArea(320, 240);
        (*g_CamSlot)[0].SetName("Cam");
        (*g_CamSlot)[0].screen = kScreen;
    }
    void TearDown() override {
        reader.reset();
        CAnalogFrameWriter::EndRetired(10s);
        CaptureDevices::Install(nullptr);
        g_ViewSlot[kScreen].Reset();
        g_CamSlot.Destroy();
    }

    CCaptureVideo::StartArgs Args(const string& device, int input, int recordMode = 0, int rate = 5) {
        CCaptureVideo::StartArgs a;
        a.deviceName = device;
        a.input = input;
        a.slot = 0;
        a.recording.recordMode = recordMode;
        a.recording.recordRate = rate;
        a.recording.sensitivity = 20;
        a.recording.homeDir = home;
        a.recording.recordCounter = std::make_shared<std::atomic<int>>(0);
        return a;
    }
    CCaptureVideo& Reader() {
        reader = std::make_unique<CCaptureVideo>();
        reader->Init(kScreen, [this](int ms) { periods.push_back(ms); });
        return *reader;
    }
    bool WaitFrames(std::uint64_t count) {
        return testenv::WaitFor([&] { return reader->FramesDelivered() >= count; }, 10s);
    }

    std::shared_ptr<TestPatternCapture> backend;
    std::unique_ptr<CCaptureVideo> reader;
    std::vector<int> periods;
    string home = testenv::MakeTempDir("home");
};

}  // namespace

// Set A opens a card's input by its number among the analog inputs; a USB camera is no
// card. Set B takes the n-th device of the name, which tells identical cameras apart
// (the metadata node between them does not count).
TEST_F(CaptureVideoTest, EachGraphSetFindsItsDevice) {
    struct Case {
        CCaptureVideo::GraphSet set;
        const char* device;
        int input;
        int result;
        const char* path;
        int selected;
    } cases[] = {
        {CCaptureVideo::GraphSet::Card, "Capture Card", 2, 0, "/dev/video4", 1},
        {CCaptureVideo::GraphSet::Card, "Capture Card", 3, 1, nullptr, 0},
        {CCaptureVideo::GraphSet::Card, "USB Camera", 1, 1, nullptr, 0},
        {CCaptureVideo::GraphSet::ByName, "USB Camera", 1, 0, "/dev/video0", -1},
        {CCaptureVideo::GraphSet::ByName, "USB Camera", 2, 0, "/dev/video2", -1},
        {CCaptureVideo::GraphSet::ByName, "USB Camera", 3, 1, nullptr, 0},
        {CCaptureVideo::GraphSet::ByName, "Gone", 1, 1, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + std::to_string(c.input));
        const std::size_t opened = backend->OpenedSources().size();
        EXPECT_EQ(Reader().Start(c.set, Args(c.device, c.input)), c.result);
        EXPECT_EQ(reader->Running(), c.result == 0);
        const auto sources = backend->OpenedSources();
        ASSERT_EQ(sources.size(), opened + (c.path ? 1 : 0));
        if (!c.path) continue;
        EXPECT_EQ(sources.back().path, c.path);
        EXPECT_EQ(sources.back().input, c.selected);
        EXPECT_EQ(sources.back().width, 640);
        reader->Stop();
        EXPECT_FALSE(reader->Running());
    }
}

// The moving pattern shows in the screen, scaled down to cover its area; a stopped
// reader leaves the screen without a picture and delivers nothing more.
TEST_F(CaptureVideoTest, FramesShowInTheScreenUntilStopped) {
    ASSERT_EQ(Reader().Start(CCaptureVideo::GraphSet::ByName, Args("USB Camera", 1)), 0);
    EXPECT_TRUE(periods.empty());  // record mode 0: no timer
    EXPECT_EQ(reader->Recorder(), nullptr);
    ASSERT_TRUE(testenv::WaitFor([] { return g_ViewSlot[kScreen].Picture() != nullptr; }, 10s));
    const auto first = g_ViewSlot[kScreen].Picture();
    EXPECT_EQ(first->width, 320);
    EXPECT_EQ(first->height, 240);
    EXPECT_EQ(first->imageWidth, 640);
    EXPECT_EQ(g_ViewSlot[kScreen].ImageSize(), (ScreenSize{640, 480}));
    ASSERT_TRUE(testenv::WaitFor([&] { return g_ViewSlot[kScreen].Picture() != first; }, 10s));
    const auto second = g_ViewSlot[kScreen].Picture();
    const std::size_t pixels = static_cast<std::size_t>(first->width) * first->height;
    EXPECT_FALSE(std::equal(first->pixels.get(), first->pixels.get() + pixels, second->pixels.get())) << "the ball moves";

    reader->Stop();
    EXPECT_EQ(g_ViewSlot[kScreen].Picture(), nullptr);
    EXPECT_EQ(g_ViewSlot[kScreen].ImageSize(), (ScreenSize{0, 0}));
    const std::uint64_t delivered = reader->FramesDelivered();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(reader->FramesDelivered(), delivered);
}

// A screen out of sight gets no picture; the frames still arrive for recording.
TEST_F(CaptureVideoTest, HiddenScreenGetsNoPicture) {
    g_Settings.VIEW = 1;
    PublishSettings();
    ASSERT_EQ(Reader().Start(CCaptureVideo::GraphSet::ByName, Args("USB Camera", 1)), 0);
    ASSERT_TRUE(WaitFrames(5));
    EXPECT_EQ(g_ViewSlot[kScreen].Picture(), nullptr);
}

// Continuous recording at 5 frames a second: the timer runs at 200 ms, and each tick
// records the newest frame at the size asked of the device.
TEST_F(CaptureVideoTest, TheTimerRecordsTheNewestFrame) {
    CCaptureVideo::StartArgs args = Args("USB Camera", 1, 1, 5);
    args.frameSize = 1;
    ASSERT_EQ(Reader().Start(CCaptureVideo::GraphSet::ByName, args), 0);
    EXPECT_EQ(periods, std::vector<int>{200});
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(WaitFrames(reader->FramesDelivered() + 1));
        reader->OnTimer();
    }
    ASSERT_TRUE(reader->WaitWritten(10s));
    const auto files = mjp::FilesIn(home);
    ASSERT_EQ(files.size(), 1u);
    const mjp::File f = mjp::Parse(testenv::ReadFile(files[0]));
    ASSERT_EQ(f.frames.size(), 3u);
    const jpegtest::Image picture = jpegtest::Djpeg(jpegtest::Bytes(f.frames[2].jpeg.begin(), f.frames[2].jpeg.end()));
    EXPECT_EQ(picture.width, 320);
    EXPECT_EQ(picture.height, 240);
    EXPECT_EQ(args.recording.recordCounter->load(), 0);  // RECLOG is off

    reader->Stop();
    EXPECT_EQ(periods, (std::vector<int>{200, 0}));
    reader->OnTimer();  // a late tick after the stop does nothing
    EXPECT_EQ(mjp::Parse(testenv::ReadFile(files[0])).frames.size(), 3u);
}

// The timer periods of the record rates; record mode 0 or rate 0 show the live picture only.
TEST_F(CaptureVideoTest, TimerPeriodFollowsTheRecordRate) {
    struct Case {
        int mode, rate, period;
    } cases[] = {{2, 10, 100}, {2, 3, 333}, {1, 1, 1000}, {0, 10, 0}, {2, 0, 0}};
    for (const Case& c : cases) {
        CCaptureVideo::StartArgs args = Args("USB Camera", 1, c.mode, c.rate);
        args.recording.preSeconds = 3;
        ASSERT_EQ(Reader().Start(CCaptureVideo::GraphSet::ByName, args), 0);
        EXPECT_EQ(reader->TimerPeriod(), c.period) << c.mode << " " << c.rate;
        ASSERT_EQ(reader->Recorder() != nullptr, c.period != 0);
        if (c.period != 0) {
            EXPECT_EQ(reader->Recorder()->RingEntries(), 3 * c.rate + 1);  // the 3 s before and the current frame
        }
        reader->Stop();
    }
}

// A disk that takes no frame holds up neither Stop nor, beyond its wait, the end of the
// program: Stop returns at once and the retired writer writes the three frames once the
// disk takes them; at the end, what still waits after the wait is dropped and logged,
// and a writer whose disk has not answered by the stop's deadline is left running.
TEST_F(CaptureVideoTest, AStalledDiskHoldsUpNeitherStopNorTheEnd) {
    FakeClock clock{LocalTime::Make(2026, 3, 9, 13, 25, 7)};
    const string path = home + "/Cam_20260309_13.mjp";
    const auto recordThree = [this] {
        ASSERT_EQ(Reader().Start(CCaptureVideo::GraphSet::ByName, Args("USB Camera", 1, 1, 5)), 0);
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(WaitFrames(reader->FramesDelivered() + 1));
            reader->OnTimer();
        }
    };
    {
        DiskStall stall(path, 10s);
        recordThree();
        reader->Stop();
        EXPECT_FALSE(stall.ReleasedByItself()) << "Stop waited for the disk";
        stall.Release();
        EXPECT_EQ(CAnalogFrameWriter::EndRetired(10s), 0);
    }
    EXPECT_EQ(mjp::Parse(testenv::ReadFile(path)).frames.size(), 3u);

    const string line = "CCaptureVideo: 2 frames still queued at the end were not written";
    const int before = CountLogLines(line);
    {
        DiskStall stall(path, 10s);
        recordThree();
        reader->Stop();
        // The frame in progress waits for the disk, which takes it once the end's wait is
        // over (counted from here, however long the frames took to come).
        std::jthread later([&stall] {
            std::this_thread::sleep_for(1s);
            stall.Release();
        });
        EXPECT_EQ(CAnalogFrameWriter::EndRetired(100ms), 2);
    }
    EXPECT_EQ(mjp::Parse(testenv::ReadFile(path)).frames.size(), 4u);
    EXPECT_EQ(CountLogLines(line), before + 1);

    // A disk that has not answered by the stop's deadline: the writer is left running,
    // and ends once the disk takes the frame in progress.
    const string left = "CCaptureVideo: 1 recording writers did not end within the stop's wait";
    {
        DiskStall stall(path, 10s);
        recordThree();
        reader->Stop();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(CAnalogFrameWriter::EndRetired(100ms, start + 300ms), 0);
        EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
        EXPECT_EQ(CAnalogFrameWriter::RetiredStillRunning(), 1);
        EXPECT_EQ(CountLogLines(left), 1);
        EXPECT_FALSE(stall.ReleasedByItself());
        stall.Release();
        EXPECT_EQ(CAnalogFrameWriter::EndRetired(10s), 2);
        EXPECT_EQ(CAnalogFrameWriter::RetiredStillRunning(), 0);
    }
    EXPECT_EQ(mjp::Parse(testenv::ReadFile(path)).frames.size(), 5u);
}
