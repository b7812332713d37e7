// One retention pass and one listing of the recorded data list over a tree of 100 000
// recordings: 16 camera folders of 6250 hourly files each (260 days), the newest hour
// being the current one. Counters: files, deleted, peak resident memory of the process
// (max_rss_MB) and, for the listing, the bytes the rows hold (rows_MB).

#include "app/Settings.h"
#include "platform/Clock.h"
#include "video/recording/RecordHeader.h"
#include "video/recording/RecordingList.h"
#include "video/recording/RetentionPass.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int kCameras = 16;
constexpr int kHours = 6250;

double MaxRssMb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Makes the tree below a fresh folder; its path.
std::string MakeTree() {
    char pattern[] = "/tmp/kavorn-retention-bench-XXXXXX";
    const std::string root = ::mkdtemp(pattern);
    const std::time_t now = Clock::Current().EpochNow();
    for (int c = 0; c < kCameras; ++c) {
        const std::string camera = "cam" + std::to_string(c + 1);
        const std::string folder = root + "/" + camera;
        std::filesystem::create_directory(folder);
        for (int h = 0; h < kHours; ++h) {
            const std::string path = RecordHeader::FilePath(folder, camera, LocalTime::FromEpoch(now - h * 3600));
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0) ::close(fd);
        }
    }
    return root;
}

SettingsBlock Settings(const std::string& home, int limitd) {
    SettingsBlock s;
    s.HOMED = home;
    s.LIMITD = limitd;
    s.LIMITS = 90;
    s.LSMONTH = 3;
    return s;
}

class NotFull : public IDiskSpace {
public:
    std::optional<DiskFigures> Query(const std::string&) const override { return DiskFigures{1000, 500}; }
};

void Pass(benchmark::State& state, int limitd) {
    const NotFull disk;
    int deleted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string root = MakeTree();
        const SettingsBlock s = Settings(root, limitd);
        std::vector<std::string> notes;
        const RetentionLimits limits = CheckRetentionLimits(s, notes);
        state.ResumeTiming();
        RetentionPass pass(s, limits, disk, "", {});
        pass.Run();
        deleted = pass.Deleted();
        state.PauseTiming();
        std::filesystem::remove_all(root);
        state.ResumeTiming();
    }
    state.counters["files"] = kCameras * kHours;
    state.counters["deleted"] = deleted;
    state.counters["max_rss_MB"] = MaxRssMb();
}

// Nothing is old enough: the pass walks every file.
void BM_RetentionPassKeepingAll(benchmark::State& state) { Pass(state, 365); }
BENCHMARK(BM_RetentionPassKeepingAll)->Unit(benchmark::kMillisecond)->Iterations(3);

// LIMITD 30: all but the newest 30 days (720 + 1 hours a camera) go.
void BM_RetentionPassDeleting(benchmark::State& state) { Pass(state, 30); }
BENCHMARK(BM_RetentionPassDeleting)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RecordingListAll(benchmark::State& state) {
    const std::string root = MakeTree();
    const std::vector<std::string> folders = {root};
    std::size_t rows = 0, bytes = 0;
    for (auto _ : state) {
        std::vector<RecordingRow> listed = RecordingList::List(folders, {});
        const RecordingList::Summary summary = RecordingList::Summarize(listed, Clock::Current().EpochNow());
        benchmark::DoNotOptimize(RecordingList::HourEntries(summary.earliest, summary.latest).size());
        rows = listed.size();
        bytes = listed.capacity() * sizeof(RecordingRow);
        for (const RecordingRow& r : listed) bytes += r.camera.capacity() + r.fileName.capacity() + r.path.capacity();
    }
    std::filesystem::remove_all(root);
    state.counters["files"] = static_cast<double>(rows);
    state.counters["rows_MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    state.counters["max_rss_MB"] = MaxRssMb();
}
BENCHMARK(BM_RecordingListAll)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
