// Whole-pipeline benchmark: N fake cameras (tools/fake_camera.py, one process each) on
// loopback, each received by the real receive loop with its sink: display decodes into
// the screens of the 16-screen layout and recording into hourly files, for T seconds,
// headless. Prints the CPU time of this process (the cameras are other processes) per
// 1000 frames and as a share of one core, split into user and system time with the
// minor page faults, frames received, shown and recorded per camera, frames dropped and
// peak memory; then checks every recording file frame by frame against what was
// received.
//
//   kavorn_pipeline_bench [--cameras 16] [--width 640] [--height 480] [--fps 10]
//                         [--motion moving|still] [--seconds 30] [--mode 1|2]
//                         [--tile 215x180] [--quality 75] [--record-rate N] [--ports p1,p2,...]
//
// --ports uses cameras that already run on those loopback ports instead of starting its
// own (bench/compare-with-motion.sh starts them, so that another program can be
// measured on the very same streams).
// --mode 1 records continuously, 2 on motion. The display rate is the cameras' fps;
// the record rate is twice it unless --record-rate says otherwise, so that every
// received frame is due for recording (at exactly the cameras' rate the pacing skips a
// frame that comes in ahead of its mark, for instance two frames in one block just
// after connecting). Mode 2: every frame decoded and compared until the detectors are
// ready, then one per record interval; sensitivity 5. The program folder and the recording folders are a fresh
// temporary folder, removed at the end.

#include "app/LogFile.h"
#include "app/Settings.h"
#include "video/CamSlotTable.h"
#include "video/CameraStreamSink.h"
#include "video/ScreenState.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct Options {
    int cameras = 16, width = 640, height = 480, fps = 10, seconds = 30, mode = 1, quality = 75;
    int tileWidth = 215, tileHeight = 180;
    int recordRate = 0;  // 0: twice the fps
    std::string motion = "moving";
    std::vector<std::uint16_t> ports;
};

// One fake camera process; its port is read from its first line.
class CameraProcess {
public:
    CameraProcess(const std::string& tools, const Options& o) {
        const std::string frames = o.motion == "still" ? "1" : "8";
        std::vector<std::string> args = {"python3", tools + "/fake_camera.py", "--behaviour", "stream",
                                         "--fps", std::to_string(o.fps), "--width", std::to_string(o.width),
                                         "--height", std::to_string(o.height), "--frames", frames,
                                         "--quality", std::to_string(o.quality)};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) std::exit(2);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        if (::posix_spawnp(&m_pid, "python3", &actions, nullptr, argv.data(), environ) != 0) std::exit(2);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        m_stdin = in[1];
        m_stdout = ::fdopen(out[0], "r");
    }
    std::uint16_t WaitPort() {
        char line[256];
        while (std::fgets(line, sizeof line, m_stdout))
            if (std::strncmp(line, "PORT ", 5) == 0) return static_cast<std::uint16_t>(std::atoi(line + 5));
        return 0;
    }
    ~CameraProcess() {
        ::close(m_stdin);
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        std::fclose(m_stdout);
    }

private:
    pid_t m_pid = -1;
    int m_stdin = -1;
    std::FILE* m_stdout = nullptr;
};

struct Counts {
    std::atomic<long long> received{0};
};

// Counts what the loop receives and hands everything on to the station's own sink.
class CountingSink final : public StreamSink {
public:
    CountingSink(std::unique_ptr<StreamSink> inner, Counts& counts) : m_inner(std::move(inner)), m_counts(counts) {}
    void OnStart(CAMSLOT& s) override { m_inner->OnStart(s); }
    void OnConnectFailed(CAMSLOT& s) override { m_inner->OnConnectFailed(s); }
    void OnConnected(CAMSLOT& s) override { m_inner->OnConnected(s); }
    void OnReceiveFailed(CAMSLOT& s) override { m_inner->OnReceiveFailed(s); }
    void OnFrame(CAMSLOT& s, const std::uint8_t* j, std::size_t n) override {
        m_counts.received.fetch_add(1, std::memory_order_relaxed);
        m_inner->OnFrame(s, j, n);
    }
    void OnBlock(CAMSLOT& s) override { m_inner->OnBlock(s); }
    void OnEnd(CAMSLOT& s) override { m_inner->OnEnd(s); }
private:
    std::unique_ptr<StreamSink> m_inner;
    Counts& m_counts;
};

// This process's CPU time (user and system) and minor page faults so far.
struct Usage {
    double user = 0, system = 0;
    long faults = 0;
    double Cpu() const { return user + system; }
    Usage operator-(const Usage& o) const { return {user - o.user, system - o.system, faults - o.faults}; }
};

Usage Now() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return {u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6, u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6, u.ru_minflt};
}

// Frames in a recording file: the file header's picture and one per frame header.
long long FramesIn(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) return -1;
    std::string data(static_cast<std::size_t>(size), '\0');
    if (!in.read(data.data(), static_cast<std::streamsize>(data.size()))) return -1;
    if (data.size() < 94 || data.compare(82, 14, "--myboundary\xFF\xD8") != 0) return -1;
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
        else if (Arg(argc, argv, i, "--width", v)) o.width = std::atoi(v.c_str());
        else if (Arg(argc, argv, i, "--height", v)) o.height = std::atoi(v.c_str());
        else if (Arg(argc, argv, i, "--fps", v)) o.fps = std::atoi(v.c_str());
        else if (Arg(argc, argv, i, "--seconds", v)) o.seconds = std::atoi(v.c_str());
        else if (Arg(argc, argv, i, "--mode", v)) o.mode = std::atoi(v.c_str());
        else if (Arg(argc, argv, i, "--quality", v)) o.quality = std::atoi(v.c_str());
        else if (Arg(argc, argv, i, "--record-rate", v)) o.recordRate = std::atoi(v.c_str());
        else if (Arg(argc, argv, i, "--motion", v)) o.motion = v;
        else if (Arg(argc, argv, i, "--tile", v)) std::sscanf(v.c_str(), "%dx%d", &o.tileWidth, &o.tileHeight);
        else if (Arg(argc, argv, i, "--ports", v)) {
            for (char* p = v.data(); *p;) {
                o.ports.push_back(static_cast<std::uint16_t>(std::strtoul(p, &p, 10)));
                if (*p == ',') ++p;
            }
            o.cameras = static_cast<int>(o.ports.size());
        }
        else {
            std::fprintf(stderr, "unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    o.cameras = std::clamp(o.cameras, 1, kLiveScreenCount);
    if (o.recordRate <= 0) o.recordRate = 2 * o.fps;

    const std::filesystem::path root = std::filesystem::temp_directory_path() / ("kavorn-pipeline-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "rec");
    ::setenv("KAVORN_HOME", root.c_str(), 1);
    const char* tools = std::getenv("KAVORN_TOOLS_DIR");
    const std::string toolsDir = tools ? tools : std::string(KAVORN_SOURCE_DIR) + "/tools";

    theLog.Create(CLogFile::Kind::Application);
    CreateLogFolder();
    g_Settings.VIEW = 16;
    g_Settings.SCROLLVIEW = 0;
    g_Settings.EVFLAG = 1;
    g_Settings.RECLOG = 1;
    g_Settings.JPEGQUA = 75;
    PublishSettings();

    std::vector<std::unique_ptr<CameraProcess>> cameras;
    std::vector<std::uint16_t> ports;
    if (o.ports.empty()) {
        for (int c = 0; c < o.cameras; ++c) cameras.push_back(std::make_unique<CameraProcess>(toolsDir, o));
        for (auto& c : cameras) ports.push_back(c->WaitPort());
    } else {
        ports.assign(o.ports.begin(), o.ports.begin() + o.cameras);
    }

    std::vector<std::atomic<long long>> shown(static_cast<std::size_t>(o.cameras));
    std::vector<const void*> lastPicture(static_cast<std::size_t>(o.cameras), nullptr);
    for (int c = 0; c < o.cameras; ++c) {
        ScreenState& screen = g_ViewSlot[static_cast<std::size_t>(c)];
        screen.SetPictureArea(o.tileWidth, o.tileHeight);
        screen.freeMark = ScreenState::kInUse;
        // The painter's side: take each repaint as the user-interface thread would and
        // count the pictures that were new (the handler runs on the camera's thread).
        screen.SetRepaintHandler([&shown, &lastPicture, c](ScreenState& s) {
            if (!s.TakeRepaint()) return;
            const auto picture = s.Picture();
            const void*& last = lastPicture[static_cast<std::size_t>(c)];
            if (picture && picture.get() != last) {
                last = picture.get();
                shown[static_cast<std::size_t>(c)].fetch_add(1, std::memory_order_relaxed);
            }
        });
    }

    std::vector<Counts> counts(static_cast<std::size_t>(o.cameras));
    std::vector<std::shared_ptr<std::atomic<int>>> recorded;
    CCamSlotTable table;
    for (int c = 0; c < o.cameras; ++c) {
        SlotFill f;
        f.name = "bench" + std::to_string(c + 1);
        f.screen = c;
        f.config.address = {127, 0, 0, 1};
        f.config.port = ports[static_cast<std::size_t>(c)];
        f.config.streamPath = "nphMotionJpeg?Resolution=640x480&Quality=Motion";
        f.config.displayRate = o.fps;
        f.config.recordRate = o.recordRate;
        f.config.recordMode = o.mode;
        f.config.preSeconds = 1;
        f.config.postSeconds = 1;
        f.config.sensitivity = 5;
        f.config.homeDir = (root / "rec").string();
        f.config.recordCounter = std::make_shared<std::atomic<int>>(0);
        recorded.push_back(f.config.recordCounter);
        table.StartNetwork(f, std::make_unique<CountingSink>(std::make_unique<CameraStreamSink>(),
                                                             counts[static_cast<std::size_t>(c)]));
    }

    const Usage usage0 = Now();
    const auto wall0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(o.seconds));
    const Usage usage = Now() - usage0;
    const double cpu = usage.Cpu();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    long long receivedAll = 0;
    for (auto& c : counts) receivedAll += c.received.load();
    table.StopAll();
    for (int c = 0; c < o.cameras; ++c) g_ViewSlot[static_cast<std::size_t>(c)].SetRepaintHandler(nullptr);
    cameras.clear();

    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    if (o.ports.empty())
        std::printf("pipeline: %d cameras %dx%d at %d fps, scene %s, record mode %d, tiles %dx%d, %d s\n", o.cameras,
                    o.width, o.height, o.fps, o.motion.c_str(), o.mode, o.tileWidth, o.tileHeight, o.seconds);
    else
        std::printf("pipeline: %d cameras on the given ports at %d fps, record mode %d, tiles %dx%d, %d s\n", o.cameras,
                    o.fps, o.mode, o.tileWidth, o.tileHeight, o.seconds);
    std::printf("cpu: %.3f s in %.1f s wall = %.1f %% of one core; %.3f cpu s per 1000 frames\n", cpu, wall,
                100.0 * cpu / wall, receivedAll ? cpu * 1000.0 / static_cast<double>(receivedAll) : 0.0);
    std::printf("cpu split: user %.3f s, system %.3f s; %ld minor page faults (%.2f per frame)\n", usage.user,
                usage.system, usage.faults,
                receivedAll ? static_cast<double>(usage.faults) / static_cast<double>(receivedAll) : 0.0);
    std::printf("peak memory: %ld KiB (whole process)\n", u.ru_maxrss);
    long long missing = 0, droppedAll = 0;
    for (int c = 0; c < o.cameras; ++c) {
        // Frames recorded over the whole run, read back from the camera's files.
        long long inFiles = 0;
        const std::string prefix = "bench" + std::to_string(c + 1) + "_";
        for (const auto& e : std::filesystem::directory_iterator(root / "rec")) {
            const std::string name = e.path().filename().string();
            if (name.rfind(prefix, 0) == 0 && name.size() == prefix.size() + 15) inFiles += FramesIn(e.path().string());
        }
        const long long rec = recorded[static_cast<std::size_t>(c)]->load();
        const long long shownFrames = shown[static_cast<std::size_t>(c)].load();
        const long long dropped = std::max(0LL, counts[static_cast<std::size_t>(c)].received.load() - shownFrames);
        droppedAll += dropped;
        const long long received = counts[static_cast<std::size_t>(c)].received.load();
        if (o.mode == 1) missing += std::max(0LL, received - inFiles);
        std::printf("camera %2d: received %lld, shown %lld, recorded %lld (in files %lld), not shown %lld\n", c + 1,
                    counts[static_cast<std::size_t>(c)].received.load(), shownFrames, rec, inFiles, dropped);
    }
    std::printf("frames received %lld (by the end of the window), not shown %lld, received frames missing from the "
                "recording %lld\n",
                receivedAll, droppedAll, missing);
    theLog.Destroy();
    std::filesystem::remove_all(root);
    return missing == 0 ? 0 : 1;
}
