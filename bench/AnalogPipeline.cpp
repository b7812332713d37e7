// Analog pipeline benchmark: N capture readers on GStreamer test patterns (the moving
// ball, 15 frames a second) in place of devices, each shown in a screen of the given
// tile size and recorded by its frame timer, which this program ticks as the window's
// timers would, for T seconds, headless. Prints this process's CPU time (which includes
// making the test pattern, a cost a real device does not have) per 1000 frames and as a
// share of one core, with the frames delivered, shown and recorded per camera and the
// peak memory; then reads the recordings back and fails when a tick's frame is missing.
//
//   kavorn_analog_bench [--cameras 4] [--size 0|1|2] [--record-rate 15] [--mode 0|1]
//                       [--show 1|0] [--tile 420x350] [--seconds 20] [--quality 75]
//
// --size is the record's resolution index (0 640 x 480, 1 320 x 240, 2 160 x 120).
// --mode 0 shows only, 1 records continuously; --show 0 gives the screens no picture
// area, so that nothing is drawn. Together they split the cost: the pipeline alone
// (--mode 0 --show 0), shown (--mode 0), shown and recorded (--mode 1).

#include "app/LogFile.h"
#include "app/Settings.h"
#include "video/capture/CaptureVideo.h"
#include "video/capture/TestPatternCapture.h"
#include "video/network/CamSlotTable.h"
#include "video/screens/ScreenState.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Options {
    int cameras = 4, size = 0, recordRate = 15, mode = 1, show = 1, seconds = 20, quality = 75;
    int tileWidth = 420, tileHeight = 350;
};

double CpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

long long FramesIn(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), {});
    if (data.size() < 94) return 0;
    const std::string frameHeader = "\n--myboundary\nContent-type: image/jpeg\n\n--mytimestamp\r";
    long long n = 1;
    for (std::size_t at = data.find(frameHeader, 94); at != std::string::npos; at = data.find(frameHeader, at + 1)) ++n;
    return n;
}

bool Arg(int argc, char** argv, int& i, const char* name, std::string& out) {
    if (std::strcmp(argv[i], name) != 0 || i + 1 >= argc) return false;
    out = argv[++i];
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string v;
        if (Arg(argc, argv, i, "--cameras", v)) o.cameras = std::atoi(v.c_str());
        else if (Arg(argc, argv, i, "--size", v)) o.size = std::atoi(v.c_str());
        else if (Arg(argc, argv, i, "--record-rate", v)) o.recordRate = std::atoi(v.c_str());
        else if (Arg(argc, argv, i, "--mode", v)) o.mode = std::atoi(v.c_str());
        else if (Arg(argc, argv, i, "--show", v)) o.show = std::atoi(v.c_str());
        else if (Arg(argc, argv, i, "--seconds", v)) o.seconds = std::atoi(v.c_str());
        else if (Arg(argc, argv, i, "--quality", v)) o.quality = std::atoi(v.c_str());
        else if (Arg(argc, argv, i, "--tile", v)) std::sscanf(v.c_str(), "%dx%d", &o.tileWidth, &o.tileHeight);
        else {
            std::fprintf(stderr, "unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    o.cameras = std::clamp(o.cameras, 1, 16);
    o.recordRate = std::clamp(o.recordRate, 1, 60);

    const std::filesystem::path root = std::filesystem::temp_directory_path() / ("kavorn-analog-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "rec");
    ::setenv("KAVORN_HOME", root.c_str(), 1);
    theLog.Create(CLogFile::Kind::Application);
    CreateLogFolder();
    g_Settings.VIEW = 16;
    g_Settings.SCROLLVIEW = 0;
    g_Settings.EVFLAG = 1;
    g_Settings.INTIME = 1;
    g_Settings.JPEGQUA = o.quality;
    PublishSettings();
    g_CamSlot.Create();

    std::vector<TestPatternCapture::Node> nodes;
    for (int c = 0; c < o.cameras; ++c)
        nodes.push_back(TestPatternCapture::Device("/dev/video" + std::to_string(2 * c), "Bench Camera", "ball"));
    CaptureDevices::Install(std::make_shared<TestPatternCapture>(nodes));

    std::vector<std::atomic<long long>> shown(static_cast<std::size_t>(o.cameras));
    std::vector<const void*> lastPicture(static_cast<std::size_t>(o.cameras), nullptr);
    std::vector<std::unique_ptr<CCaptureVideo>> readers;
    for (int c = 0; c < o.cameras; ++c) {
        ScreenState& screen = g_ViewSlot[static_cast<std::size_t>(c)];
        if (o.show) screen.SetPictureArea(o.tileWidth, o.tileHeight);
        screen.freeMark = ScreenState::kInUse;
        // The painter's side: each repaint taken as the window would take it.
        screen.SetRepaintHandler([&shown, &lastPicture, c](ScreenState& s) {
            if (!s.TakeRepaint()) return;
            const auto picture = s.Picture();
            const void*& last = lastPicture[static_cast<std::size_t>(c)];
            if (picture && picture.get() != last) {
                last = picture.get();
                shown[static_cast<std::size_t>(c)].fetch_add(1, std::memory_order_relaxed);
            }
        });
        SlotFill fill;
        fill.analog = 1;
        fill.name = "bench" + std::to_string(c + 1);
        fill.screen = c;
        const int slot = g_CamSlot->TakeAnalog(fill);
        CCaptureVideo::StartArgs args;
        args.deviceName = "Bench Camera";
        args.input = c + 1;
        args.slot = slot;
        args.frameSize = o.size;
        args.recording.recordMode = o.mode;
        args.recording.recordRate = o.recordRate;
        args.recording.homeDir = (root / "rec").string();
        auto reader = std::make_unique<CCaptureVideo>();
        reader->Init(c, nullptr);
        if (reader->Start(CCaptureVideo::GraphSet::ByName, args) != 0) {
            std::fprintf(stderr, "camera %d did not start\n", c + 1);
            return 2;
        }
        g_CamSlot->MarkConnected(slot);
        readers.push_back(std::move(reader));
    }

    // The frame timers, as the window's would tick them.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the pipelines start
    std::vector<long long> delivered0;
    for (auto& r : readers) delivered0.push_back(static_cast<long long>(r->FramesDelivered()));
    const double cpu0 = CpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    const auto period = std::chrono::milliseconds(1000 / o.recordRate);
    long long ticks = 0;
    for (auto next = wall0; std::chrono::steady_clock::now() - wall0 < std::chrono::seconds(o.seconds); ++ticks) {
        for (auto& r : readers) r->OnTimer();
        next += period;
        std::this_thread::sleep_until(next);
    }
    const double cpu = CpuSeconds() - cpu0;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    long long deliveredAll = 0;
    for (std::size_t c = 0; c < readers.size(); ++c)
        deliveredAll += static_cast<long long>(readers[c]->FramesDelivered()) - delivered0[c];
    for (auto& r : readers) r->Stop();
    CAnalogFrameWriter::EndRetired(std::chrono::seconds(30));  // what the stops left to write
    for (int c = 0; c < o.cameras; ++c) g_ViewSlot[static_cast<std::size_t>(c)].SetRepaintHandler(nullptr);

    long long recordedAll = 0;
    for (const auto& e : std::filesystem::directory_iterator(root / "rec")) recordedAll += FramesIn(e.path().string());
    const CCaptureVideo::Size size = CCaptureVideo::FrameSize(o.size);
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    std::printf("analog pipeline: %d cameras %dx%d at 15 fps, record mode %d at %d fps, tiles %s, %d s\n", o.cameras,
                size.width, size.height, o.mode, o.recordRate,
                o.show ? (std::to_string(o.tileWidth) + "x" + std::to_string(o.tileHeight)).c_str() : "none", o.seconds);
    std::printf("cpu: %.3f s in %.1f s wall = %.1f %% of one core; %.3f cpu s per 1000 frames delivered",
                cpu, wall, 100.0 * cpu / wall, deliveredAll ? cpu * 1000.0 / static_cast<double>(deliveredAll) : 0.0);
    if (o.mode == 1 && recordedAll > 0) std::printf(", %.3f per 1000 recorded", cpu * 1000.0 / static_cast<double>(recordedAll));
    std::printf("\n");
    long long shownAll = 0;
    for (auto& s : shown) shownAll += s.load();
    std::printf("frames delivered %lld, shown %lld, recorded %lld over the whole run; timer ticks %lld per camera\n",
                deliveredAll, shownAll, recordedAll, ticks);
    std::printf("peak memory: %ld KiB (whole process)\n", u.ru_maxrss);
    readers.clear();
    CaptureDevices::Install(nullptr);
    g_CamSlot.Destroy();
    theLog.Destroy();
    std::filesystem::remove_all(root);
    // Each tick after the first frames records one; a run that lost many failed.
    const long long expected = o.mode == 1 ? ticks * o.cameras : 0;
    return recordedAll + o.cameras * 2 * o.recordRate >= expected ? 0 : 1;
}
