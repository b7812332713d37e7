// Whole-pipeline benchmark: N fake cameras (tools/fake_camera.py, one process each) on
// loopback, each received by the real receive loop with its sink: display decodes into
// the screens of the 16-screen layout and recording into hourly files, for T seconds,
// headless. Prints the CPU time of this process (the cameras are other processes) per
// 1000 frames and as a share of one core, split into user and system time with the
// minor page faults (for the whole window, and from 10 s on, when every buffer has been
// made), frames received, shown and recorded per camera, frames dropped and peak
// memory; then checks every recording file frame by frame against the frames that the
// recording rules make due for what was received.
//
//   kavorn_pipeline_bench [--cameras 16] [--width 640] [--height 480] [--fps 10]
//                         [--scene moving|still|bursts] [--seconds 30] [--mode 1|2]
//                         [--tile 215x180] [--quality 75] [--record-rate N] [--ports p1,p2,...]
//                         [--keep DIR] | --verify DIR
//
// --ports uses cameras that already run on those loopback ports instead of starting its
// own (bench/compare-with-motion.sh starts them, so that another program can be
// measured on the very same streams).
// Scenes: moving, a square that moves a little in every picture (never enough for the
// detector); still, one picture; bursts, 6 s of one picture and then 3 s of a large
// square jumping about, over and over (the detector is ready after 128 comparisons,
// about 13 s at 10 fps, and each burst from then on is recorded).
// --mode 1 records continuously, 2 on motion. The display rate and the record rate are
// the cameras' fps unless --record-rate says otherwise. While the station's sink handles
// a camera's connection or frame, the steady clock on that camera's thread stands at
// one frame interval after the frame before (from the connection on), so that pacing
// at the cameras' rate takes every received frame, as a camera that keeps its rate
// exactly would have it (on the real clock a frame that comes in ahead of its mark, for
// instance two in one block, is skipped); wall time, and the clock everywhere else, are
// real. Mode 2: sensitivity 5, 1 s before and after motion (at the cameras' rate, that
// many of their frames); every frame decoded and compared until the detectors are
// ready, then one per record interval. The program folder and the recording folders
// are a fresh temporary folder, removed at the end.
// The check: mode 1 wants every received frame as received; mode 2 (only when every
// frame is compared, that is at the cameras' rate or more) the frames that the motion
// rule, run again here on the received frames, writes, each encoded from its decoded
// picture.
// --keep DIR leaves the recordings and what was received in DIR and checks nothing, so
// that the check (--verify DIR) can run outside a measurement of the whole process.

#include "app/LogFile.h"
#include "app/Settings.h"
#include "platform/Clock.h"
#include "video/motion/MotionDetect.h"
#include "video/network/CameraStreamSink.h"
#include "video/network/CamSlotTable.h"
#include "video/screens/Div.h"
#include "video/screens/ScreenState.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

extern char** environ;

namespace {

constexpr int kSensitivity = 5;
constexpr int kPreSeconds = 1;
constexpr int kPostSeconds = 1;
constexpr int kJpegQuality = 75;
constexpr int kSteadyFromSeconds = 10;

struct Options {
    int cameras = 16, width = 640, height = 480, fps = 10, seconds = 30, mode = 1, quality = 75;
    int tileWidth = 215, tileHeight = 180;
    int recordRate = 0;  // 0: the fps
    std::string scene = "moving";
    std::vector<std::uint16_t> ports;
    std::string keep, verify;
};

// The fake camera's arguments for a scene.
std::vector<std::string> SceneArgs(const std::string& scene) {
    if (scene == "still") return {"--frames", "1"};
    if (scene == "bursts") return {"--frames", "8", "--square", "160", "--stride", "150,110", "--cycle", "60,30"};
    return {"--frames", "8"};
}

// One fake camera process; its port is read from its first line.
class CameraProcess {
public:
    CameraProcess(const std::string& tools, const Options& o) {
        std::vector<std::string> args = {"python3", tools + "/fake_camera.py", "--behaviour", "stream",
                                         "--fps", std::to_string(o.fps), "--width", std::to_string(o.width),
                                         "--height", std::to_string(o.height), "--quality", std::to_string(o.quality)};
        for (const std::string& a : SceneArgs(o.scene)) args.push_back(a);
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

// The distinct frames the cameras sent (they repeat a few pictures), each by number. A
// frame seen before is looked up in place, not copied: this runs inside the measurement.
class DistinctFrames {
public:
    int Number(const std::uint8_t* jpeg, std::size_t length) {
        const std::string_view bytes(reinterpret_cast<const char*>(jpeg), length);
        std::lock_guard lock(m_mutex);
        if (const auto it = m_numbers.find(bytes); it != m_numbers.end()) return it->second;
        const int number = static_cast<int>(m_frames.size());
        m_numbers.emplace(std::string(bytes), number);
        m_frames.emplace_back(bytes);
        return number;
    }
    std::vector<std::string> Frames() const {
        std::lock_guard lock(m_mutex);
        return m_frames;
    }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    mutable std::mutex m_mutex;
    std::unordered_map<std::string, int, Hash, std::equal_to<>> m_numbers;
    std::vector<std::string> m_frames;
};

// Steady time that, on a camera's thread while the sink handles its connection or a
// frame, stands at the connection plus one frame interval per frame received since;
// the real clocks elsewhere.
class FrameClock final : public Clock {
public:
    explicit FrameClock(int fps) : m_interval(std::chrono::nanoseconds(1'000'000'000LL / std::max(fps, 1))) {}
    WallPoint WallNow() const override { return std::chrono::system_clock::now(); }
    SteadyPoint SteadyNow() const override { return t_inSink ? t_now : std::chrono::steady_clock::now(); }
    int SetWallTime(WallPoint) override { return EPERM; }

    // Within the scope the camera's thread reads the time of its connection or of its
    // next frame.
    class Scope {
    public:
        Scope(const FrameClock& clock, bool connection) {
            if (connection) {
                t_origin = std::chrono::steady_clock::now();
                t_frames = 0;
                t_now = t_origin;
            } else {
                t_now = t_origin + clock.m_interval * ++t_frames;
            }
            t_inSink = true;
        }
        ~Scope() { t_inSink = false; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

private:
    std::chrono::nanoseconds m_interval;
    static thread_local bool t_inSink;
    static thread_local SteadyPoint t_origin, t_now;
    static thread_local long long t_frames;
};

thread_local bool FrameClock::t_inSink = false;
thread_local Clock::SteadyPoint FrameClock::t_origin{}, FrameClock::t_now{};
thread_local long long FrameClock::t_frames = 0;

struct Counts {
    std::atomic<long long> received{0};
    std::atomic<int> connections{0};
    std::vector<int> sequence;  // the frames received, by number (the camera's thread only)
};

// Counts what the loop receives and hands everything on to the station's own sink.
class CountingSink final : public StreamSink {
public:
    CountingSink(std::unique_ptr<StreamSink> inner, Counts& counts, DistinctFrames& distinct, const FrameClock& clock)
        : m_inner(std::move(inner)), m_counts(counts), m_distinct(distinct), m_clock(clock) {}
    void OnStart(CAMSLOT& s) override { m_inner->OnStart(s); }
    void OnConnectFailed(CAMSLOT& s) override { m_inner->OnConnectFailed(s); }
    void OnConnected(CAMSLOT& s) override {
        ++m_counts.connections;
        const FrameClock::Scope at(m_clock, true);
        m_inner->OnConnected(s);
    }
    void OnReceiveFailed(CAMSLOT& s) override { m_inner->OnReceiveFailed(s); }
    void OnFrame(CAMSLOT& s, const std::uint8_t* j, std::size_t n) override {
        m_counts.received.fetch_add(1, std::memory_order_relaxed);
        m_counts.sequence.push_back(m_distinct.Number(j, n));
        const FrameClock::Scope at(m_clock, false);
        m_inner->OnFrame(s, j, n);
    }
    void OnBlock(CAMSLOT& s) override { m_inner->OnBlock(s); }
    void OnEnd(CAMSLOT& s) override { m_inner->OnEnd(s); }
private:
    std::unique_ptr<StreamSink> m_inner;
    Counts& m_counts;
    DistinctFrames& m_distinct;
    const FrameClock& m_clock;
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

// The pictures of a recording file: the one after the file header and one after each
// frame header (each runs to the next frame header or the end of the file).
bool FramesIn(const std::string& path, std::vector<std::string>& frames) {
    std::ifstream in(path, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.size() < 94 || data.compare(82, 14, "--myboundary\xFF\xD8") != 0) return false;
    const std::string frameHeader = "\n--myboundary\nContent-type: image/jpeg\n\n--mytimestamp\r";
    constexpr std::size_t kFrameHeader = 114;
    std::size_t start = 94;
    for (std::size_t at = data.find(frameHeader, start); at != std::string::npos; at = data.find(frameHeader, start)) {
        frames.push_back(data.substr(start, at - start));
        start = at + kFrameHeader;
    }
    frames.push_back(data.substr(start));
    return true;
}

// Every picture recorded for a camera, its hour files in order.
std::vector<std::string> Recorded(const std::filesystem::path& dir, int camera) {
    const std::string prefix = "bench" + std::to_string(camera + 1) + "_";
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(prefix, 0) == 0 && name.size() == prefix.size() + 15) files.push_back(e.path().string());
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> frames;
    for (const std::string& f : files)
        if (!FramesIn(f, frames)) frames.push_back("(unreadable file " + f + ")");
    return frames;
}

// The frames, by number, that motion recording writes for a sequence in which every
// frame is compared: the rule of the receive loop's motion step, on a ring of frame
// numbers (n + 1 entries in use, 0 and 1 when n is 0).
std::vector<int> MotionRecording(const std::vector<int>& sequence, const std::vector<BitmapImage>& decoded, int n,
                                 int p, int sensitivity) {
    const int last = n == 0 ? 1 : n;
    std::vector<int> ring(static_cast<std::size_t>(n) + 2, -1), written;
    int index = 0, post = 0, kept = -1, ready = 0;
    CMotionDetect detector;
    detector.Reset();
    const auto compare = [&](int current, int reference) {
        int average = 0, black = 0;
        const BitmapImage& c = decoded[static_cast<std::size_t>(current)];
        const BitmapImage& r = decoded[static_cast<std::size_t>(reference)];
        return detector.Check(c.Data(), c.FileSize(), r.Data(), r.FileSize(), &average, &black, &ready);
    };
    const auto write = [&] {
        const auto take = [&](int j) {
            int& entry = ring[static_cast<std::size_t>(j)];
            if (entry >= 0) written.push_back(entry);
            entry = -1;
        };
        if (n == 0) {
            take(index);
            ring[0] = ring[1] = -1;
        } else {
            for (int k = 1; k <= n + 1; ++k) take((index + k) % (n + 1));
        }
    };
    for (const int frame : sequence) {
        if (index > last) index = 0;
        ring[static_cast<std::size_t>(index)] = frame;
        bool saved = false;
        if (post > 0) {
            if (kept >= 0 && compare(frame, kept) >= sensitivity) post = p;
            kept = frame;
            write();
            --post;
            saved = true;
        } else {
            const int reference = ring[static_cast<std::size_t>(index > 0 ? index - 1 : last)];
            if (reference >= 0 && compare(frame, reference) > sensitivity && ready == 1) {
                kept = frame;
                write();
                post = p;
                saved = true;
            }
        }
        index = saved ? 0 : index + 1;
    }
    return written;
}

struct RunInfo {
    int cameras = 0, mode = 1, recordRate = 0, fps = 0;
};

// Checks each camera's recordings against what it received; the number of frames
// missing or different, or -1 when the rule cannot be run again (frames were paced).
long long Verify(const std::filesystem::path& dir, const RunInfo& run, const std::vector<std::string>& distinct,
                 const std::vector<std::vector<int>>& sequences) {
    if (run.mode == 2 && run.recordRate < run.fps) {
        std::printf("recordings not checked: at a record rate below the fps not every frame is compared\n");
        return -1;
    }
    std::vector<BitmapImage> decoded;
    std::vector<std::string> encoded;
    if (run.mode == 2) {
        for (const std::string& f : distinct) {
            decoded.push_back(CDiv::JpegToBmp(reinterpret_cast<const std::uint8_t*>(f.data()), f.size()));
            std::vector<std::uint8_t> jpeg;
            if (!decoded.back() || CDiv::BmpToJpeg(decoded.back().Data(), decoded.back().FileSize(), jpeg) != 0) {
                std::printf("a received frame does not decode\n");
                return -1;
            }
            encoded.emplace_back(jpeg.begin(), jpeg.end());
        }
    }
    const int n = run.recordRate * kPreSeconds, p = (run.recordRate + 1) * kPostSeconds;
    long long bad = 0, dueAll = 0;
    for (int c = 0; c < run.cameras; ++c) {
        const std::vector<int>& sequence = sequences[static_cast<std::size_t>(c)];
        std::vector<int> due;
        if (run.mode == 1) due = sequence;
        if (run.mode == 2) due = MotionRecording(sequence, decoded, n, p, kSensitivity);
        const std::vector<std::string>& want = run.mode == 2 ? encoded : distinct;
        const std::vector<std::string> got = Recorded(dir, c);
        long long wrong = 0;
        for (std::size_t i = 0; i < std::max(due.size(), got.size()); ++i)
            wrong += i >= due.size() || i >= got.size() || got[i] != want[static_cast<std::size_t>(due[i])];
        std::printf("camera %2d: %zu frames due for recording, %zu recorded, %lld missing or different\n", c + 1,
                    due.size(), got.size(), wrong);
        bad += wrong;
        dueAll += static_cast<long long>(due.size());
    }
    std::printf("recordings: %lld frames due, %lld missing or different\n", dueAll, bad);
    return bad;
}

void Save(const std::filesystem::path& dir, const RunInfo& run, const std::vector<std::string>& distinct,
          const std::vector<std::vector<int>>& sequences) {
    std::ofstream info(dir / "run.txt");
    info << run.cameras << ' ' << run.mode << ' ' << run.recordRate << ' ' << run.fps << '\n';
    for (std::size_t f = 0; f < distinct.size(); ++f)
        std::ofstream(dir / ("frame" + std::to_string(f) + ".jpg"), std::ios::binary) << distinct[f];
    for (std::size_t c = 0; c < sequences.size(); ++c) {
        std::ofstream seq(dir / ("camera" + std::to_string(c + 1) + ".seq"));
        for (int f : sequences[c]) seq << f << '\n';
    }
}

int VerifySaved(const std::filesystem::path& dir) {
    RunInfo run;
    std::ifstream info(dir / "run.txt");
    if (!(info >> run.cameras >> run.mode >> run.recordRate >> run.fps)) {
        std::fprintf(stderr, "%s holds no kept run\n", dir.c_str());
        return 2;
    }
    std::vector<std::string> distinct;
    for (int f = 0;; ++f) {
        std::ifstream in(dir / ("frame" + std::to_string(f) + ".jpg"), std::ios::binary);
        if (!in) break;
        distinct.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::vector<std::vector<int>> sequences(static_cast<std::size_t>(run.cameras));
    for (int c = 0; c < run.cameras; ++c) {
        std::ifstream seq(dir / ("camera" + std::to_string(c + 1) + ".seq"));
        for (int f; seq >> f;) sequences[static_cast<std::size_t>(c)].push_back(f);
    }
    theLog.Create(CLogFile::Kind::Application);
    g_Settings.JPEGQUA = kJpegQuality;
    PublishSettings();
    const long long bad = Verify(dir / "rec", run, distinct, sequences);
    theLog.Destroy();
    return bad > 0 ? 1 : 0;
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
        else if (Arg(argc, argv, i, "--scene", v) || Arg(argc, argv, i, "--motion", v)) o.scene = v;
        else if (Arg(argc, argv, i, "--tile", v)) std::sscanf(v.c_str(), "%dx%d", &o.tileWidth, &o.tileHeight);
        else if (Arg(argc, argv, i, "--keep", v)) o.keep = v;
        else if (Arg(argc, argv, i, "--verify", v)) o.verify = v;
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
    if (!o.verify.empty()) return VerifySaved(o.verify);
    if (o.scene != "moving" && o.scene != "still" && o.scene != "bursts") {
        std::fprintf(stderr, "unknown scene %s\n", o.scene.c_str());
        return 2;
    }
    o.cameras = std::clamp(o.cameras, 1, kLiveScreenCount);
    if (o.recordRate <= 0) o.recordRate = o.fps;

    const std::filesystem::path root = o.keep.empty()
                                           ? std::filesystem::temp_directory_path() /
                                                 ("kavorn-pipeline-" + std::to_string(::getpid()))
                                           : std::filesystem::path(o.keep);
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
    g_Settings.JPEGQUA = kJpegQuality;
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

    FrameClock frameClock(o.fps);
    Clock::Inject(&frameClock);
    DistinctFrames distinct;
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
        f.config.preSeconds = kPreSeconds;
        f.config.postSeconds = kPostSeconds;
        f.config.sensitivity = kSensitivity;
        f.config.homeDir = (root / "rec").string();
        f.config.recordCounter = std::make_shared<std::atomic<int>>(0);
        recorded.push_back(f.config.recordCounter);
        table.StartNetwork(f, std::make_unique<CountingSink>(std::make_unique<CameraStreamSink>(),
                                                             counts[static_cast<std::size_t>(c)], distinct, frameClock));
    }

    const auto receivedNow = [&] {
        long long n = 0;
        for (auto& c : counts) n += c.received.load();
        return n;
    };
    const Usage usage0 = Now();
    const auto wall0 = std::chrono::steady_clock::now();
    const int steadyFrom = std::min(kSteadyFromSeconds, o.seconds);
    std::this_thread::sleep_for(std::chrono::seconds(steadyFrom));
    const Usage usageSteady0 = Now();
    const long long receivedSteady0 = receivedNow();
    std::this_thread::sleep_for(std::chrono::seconds(o.seconds - steadyFrom));
    const Usage usage = Now() - usage0;
    const Usage steady = Now() - usageSteady0;
    const double cpu = usage.Cpu();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const long long receivedAll = receivedNow();
    const long long receivedSteady = receivedAll - receivedSteady0;
    table.StopAll();
    Clock::Inject(nullptr);
    for (int c = 0; c < o.cameras; ++c) g_ViewSlot[static_cast<std::size_t>(c)].SetRepaintHandler(nullptr);
    cameras.clear();

    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    const auto perFrame = [](double v, long long frames) { return frames ? v / static_cast<double>(frames) : 0.0; };
    if (o.ports.empty())
        std::printf("pipeline: %d cameras %dx%d at %d fps, scene %s, record mode %d, tiles %dx%d, %d s\n", o.cameras,
                    o.width, o.height, o.fps, o.scene.c_str(), o.mode, o.tileWidth, o.tileHeight, o.seconds);
    else
        std::printf("pipeline: %d cameras on the given ports at %d fps, record mode %d, tiles %dx%d, %d s\n", o.cameras,
                    o.fps, o.mode, o.tileWidth, o.tileHeight, o.seconds);
    std::printf("cpu: %.3f s in %.1f s wall = %.1f %% of one core; %.3f cpu s per 1000 frames\n", cpu, wall,
                100.0 * cpu / wall, 1000.0 * perFrame(cpu, receivedAll));
    std::printf("cpu split: user %.3f s, system %.3f s; %ld minor page faults (%.2f per frame)\n", usage.user,
                usage.system, usage.faults, perFrame(static_cast<double>(usage.faults), receivedAll));
    std::printf("from %d s on: %.3f cpu s per 1000 frames, %ld minor page faults (%.2f per frame)\n", steadyFrom,
                1000.0 * perFrame(steady.Cpu(), receivedSteady), steady.faults,
                perFrame(static_cast<double>(steady.faults), receivedSteady));
    std::printf("peak memory: %ld KiB (whole process)\n", u.ru_maxrss);
    long long droppedAll = 0;
    int reconnected = 0;
    for (int c = 0; c < o.cameras; ++c) {
        const Counts& k = counts[static_cast<std::size_t>(c)];
        const long long shownFrames = shown[static_cast<std::size_t>(c)].load();
        const long long dropped = std::max(0LL, k.received.load() - shownFrames);
        droppedAll += dropped;
        reconnected += k.connections.load() > 1;
        std::printf("camera %2d: received %lld, shown %lld, recorded continuously %d, not shown %lld\n", c + 1,
                    k.received.load(), shownFrames, recorded[static_cast<std::size_t>(c)]->load(), dropped);
    }
    std::printf("frames received %lld (by the end of the window), not shown %lld, cameras reconnected %d\n",
                receivedAll, droppedAll, reconnected);

    RunInfo run{o.cameras, o.mode, o.recordRate, o.fps};
    std::vector<std::vector<int>> sequences;
    for (const Counts& k : counts) sequences.push_back(k.sequence);
    int result = 0;
    if (!o.keep.empty()) {
        Save(root, run, distinct.Frames(), sequences);
        std::printf("kept in %s; check with --verify %s\n", root.c_str(), root.c_str());
    } else {
        result = Verify(root / "rec", run, distinct.Frames(), sequences) > 0 ? 1 : 0;
    }
    theLog.Destroy();
    if (o.keep.empty()) std::filesystem::remove_all(root);
    return result;
}
