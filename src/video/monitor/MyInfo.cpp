/*
 * Runs the system monitor: a jthread samples /proc/stat every sample period into m_cpuLoad. Disk
 * use is summed over the configured home folders. A retention pass runs on a second jthread every
 * m_retentionTicks calls of OnTimer. OnTimer also starts or stops the sampler to follow DCPURATE.
 * Readers get the figures through atomics. Stop asks both threads to stop, wakes the sampler's
 * wait and joins them.
 */
#include "video/monitor/MyInfo.h"

#include "app/LogFile.h"
#include "app/Settings.h"
#include "platform/ProgramDir.h"
#include "video/monitor/CpuStat.h"
#include "video/recording/RetentionPass.h"

#include <vector>

Global<CMyInfo> theMyInfo("theMyInfo");

CMyInfo::CMyInfo(std::shared_ptr<const IDiskSpace> disk, std::string procStatPath, std::chrono::milliseconds samplePeriod)
    : m_disk(std::move(disk)), m_procStatPath(std::move(procStatPath)), m_samplePeriod(samplePeriod) {}

CMyInfo::~CMyInfo() {
    // Both threads capture this, so they must be joined before the members they use are destroyed.
    Stop();
    WaitRetention();
}

int CMyInfo::Start() {
    if (m_running) return 0;
    m_cpuLoad = 0.0;
    m_diskUse = 0;
    m_tickCount = 0;
    const std::shared_ptr<const SettingsBlock> settings = SettingsSnapshot();
    // A DCPURATE of 0 leaves the sampler off; OnTimer starts it later if the setting changes.
    if (settings->DCPURATE != 0) StartCpuSampling();
    UpdateDiskUse(*settings);
    m_running = true;
    return 0;
}

void CMyInfo::Stop() {
    m_running = false;
    m_tickCount = 0;
    m_cpuThread.request_stop();
    m_retention.request_stop();
    // Wakes CpuLoop's wait at once rather than after the rest of its sample period.
    m_sleep.notify_all();
    if (m_cpuThread.joinable()) m_cpuThread.join();
    if (m_retention.joinable()) m_retention.join();
}

void CMyInfo::OnTimer() {
    // Only while running, the sampler is brought in line with the setting: started when DCPURATE
    // became nonzero, stopped when it became 0.
    if (m_running && (SettingsSnapshot()->DCPURATE != 0) != CpuSampling()) {
        if (CpuSampling()) StopCpuSampling();
        else StartCpuSampling();
    }
    // With 600 ticks a pass starts on the 600th call and the count restarts; if a pass is still
    // running, StartRetention returns false and that interval is skipped.
    if (++m_tickCount < m_retentionTicks) return;
    m_tickCount = 0;
    StartRetention();
}

int CMyInfo::GetDiskSpace(const std::string& folder, std::uint64_t* total, std::uint64_t* free) const {
    const std::optional<DiskFigures> figures = m_disk->Query(folder);
    if (!figures) return 1;
    *total = figures->total;
    *free = figures->free;
    return 0;
}

void CMyInfo::UpdateDiskUse(const SettingsBlock& s) {
    // A file system that holds two home folders counts twice.
    DiskFigures sum;
    // Example: HOMED and HOMED2 on file systems of 100 and 50 GB with 40 and 10 GB free sum to 150
    // total and 50 free; empty or unreadable folders add nothing.
    for (const std::string* home : {&s.HOMED, &s.HOMED2, &s.HOMED3}) {
        std::uint64_t total = 0, free = 0;
        if (home->empty() || GetDiskSpace(*home, &total, &free) != 0) continue;
        sum.total += total;
        sum.free += free;
    }
    m_diskUse = DiskUsePercent(sum);
}

bool CMyInfo::StartRetention() {
    if (RetentionRunning()) return false;
    // A thread that has finished is still joinable, so it is joined before the jthread is
    // replaced.
    if (m_retention.joinable()) m_retention.join();
    // Set before the thread starts, so RetentionRunning is already true when this returns.
    m_retentionRunning.store(true, std::memory_order_release);
    m_retention = std::jthread([this](std::stop_token stop) {
        DeleteOldFiles(stop);
        m_retentionRunning.store(false, std::memory_order_release);
    });
    return true;
}

void CMyInfo::WaitRetention() {
    if (m_retention.joinable()) m_retention.join();
}

void CMyInfo::StartCpuSampling() {
    m_cpuLoad = 0.0;  // until the first sample
    m_cpuThread = std::jthread([this](std::stop_token stop) { CpuLoop(stop); });
}

void CMyInfo::StopCpuSampling() {
    m_cpuThread.request_stop();
    m_sleep.notify_all();
    if (m_cpuThread.joinable()) m_cpuThread.join();
}

void CMyInfo::CpuLoop(std::stop_token stop) {
    std::optional<CpuTimes> before = ReadProcStat(m_procStatPath);
    std::unique_lock lock(m_sleepMutex);
    // With a predicate that is never true, wait_for returns false both on timeout and on a stop
    // request, so the check below tells the two apart.
    while (!m_sleep.wait_for(lock, stop, m_samplePeriod, [] { return false; })) {
        if (stop.stop_requested()) break;
        const std::optional<CpuTimes> after = ReadProcStat(m_procStatPath);
        // A failed read gives -1 for that period; before then takes the new reading, so one
        // failure spoils at most two samples.
        m_cpuLoad = before && after ? CpuLoadPercent(*before, *after) : -1.0;
        before = after;
    }
}

void CMyInfo::DeleteOldFiles(std::stop_token stop) {
    const std::shared_ptr<const SettingsBlock> settings = SettingsSnapshot();
    // Refreshes disk use on this worker thread from the pass's own settings copy; m_diskUse is
    // atomic for that reason.
    UpdateDiskUse(*settings);
    std::vector<std::string> notes;
    const RetentionLimits limits = CheckRetentionLimits(*settings, notes);
    RetentionPass pass(*settings, limits, *m_disk, ProgramDir::FsJoin("log"), stop);
    pass.Run();
    notes.insert(notes.end(), pass.Notes().begin(), pass.Notes().end());
    for (const std::string& line : notes)
        if (m_logged.insert(line).second) Log(line);
    // Stored even when a stop request cut the pass short.
    m_lastDeleted.store(pass.Deleted(), std::memory_order_release);
}

void CMyInfo::Log(const std::string& line) {
    if (theLog.Exists()) theLog->Write(line);
}
