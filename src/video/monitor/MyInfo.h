#pragma once
// The system monitor theMyInfo: the processor load (sampled once a second on a thread
// of its own while DCPURATE is set) and the disk use of the home folders for the main
// window's title, and the retention pass every 600 ticks on a worker thread. The
// one-second tick comes from the gui's timer (OnTimer). Stop ends and joins both
// threads; a retention pass stops between two files.

#include "platform/Global.h"
#include "video/recording/DiskSpace.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <thread>

struct SettingsBlock;

class CMyInfo {
public:
    static constexpr int kRetentionTicks = 600;

    // Tests give another disk, another file in place of /proc/stat and a shorter sample.
    explicit CMyInfo(std::shared_ptr<const IDiskSpace> disk = std::make_shared<StatvfsDiskSpace>(),
                     std::string procStatPath = "/proc/stat",
                     std::chrono::milliseconds samplePeriod = std::chrono::seconds(1));
    ~CMyInfo();
    CMyInfo(const CMyInfo&) = delete;
    CMyInfo& operator=(const CMyInfo&) = delete;

    // Clears the figures and counters, starts the load thread when DCPURATE is set and
    // measures the disk use. Nothing when running. 0.
    int Start();
    // Ends the load thread and a retention pass in progress, and joins both.
    void Stop();
    bool Running() const { return m_running; }

    // Every second: the load thread follows DCPURATE (started when it is set, ended when
    // it is cleared); at the retention interval's tick a pass starts, unless one runs.
    void OnTimer();
    // Ticks between passes (kRetentionTicks); a test-only setting shortens it.
    void SetRetentionTicks(int ticks) { m_retentionTicks = ticks > 0 ? ticks : kRetentionTicks; }

    bool CpuSampling() const { return m_cpuThread.joinable(); }
    // Percent; 0 before the first sample, outside 0..100 when unknown.
    double CpuLoad() const { return m_cpuLoad.load(std::memory_order_relaxed); }
    // Percent over the home folders that give figures; 0 when none does.
    int DiskUse() const { return m_diskUse.load(std::memory_order_relaxed); }

    // 0 with the figures of the folder's file system, 1 without.
    int GetDiskSpace(const std::string& folder, std::uint64_t* total, std::uint64_t* free) const;
    // Disk use of HOMED, HOMED2 and HOMED3 of the settings copy.
    void UpdateDiskUse(const SettingsBlock& settings);

    // Starts a retention pass now; false when one runs already.
    bool StartRetention();
    bool RetentionRunning() const { return m_retentionRunning.load(std::memory_order_acquire); }
    // Waits until a pass in progress has ended (tests).
    void WaitRetention();
    // Files the last finished pass deleted.
    int LastDeleted() const { return m_lastDeleted.load(std::memory_order_acquire); }

private:
    void StartCpuSampling();
    void StopCpuSampling();
    void CpuLoop(std::stop_token stop);
    void DeleteOldFiles(std::stop_token stop);
    void Log(const std::string& line);

    std::shared_ptr<const IDiskSpace> m_disk;
    std::string m_procStatPath;
    std::chrono::milliseconds m_samplePeriod;
    bool m_running = false;
    int m_tickCount = 0;
    int m_retentionTicks = kRetentionTicks;

    std::atomic<double> m_cpuLoad{0.0};
    std::atomic<int> m_diskUse{0};
    std::atomic<int> m_lastDeleted{0};
    std::atomic<bool> m_retentionRunning{false};

    std::mutex m_sleepMutex;
    std::condition_variable_any m_sleep;
    std::jthread m_cpuThread;
    std::jthread m_retention;
    // Lines already logged by a pass, so that a setting out of range is told once.
    std::set<std::string> m_logged;
};

extern Global<CMyInfo> theMyInfo;
