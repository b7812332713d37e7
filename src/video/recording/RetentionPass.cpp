/*
 * Runs one retention pass. The configured limits are checked and each folder becomes a walkable
 * root; then dated recordings are deleted by age, then by disk fullness, then old monthly logs go.
 * Every deletion is an unlinkat on the folder descriptor handed out by TreeWalk. Run fixes the
 * order of the steps, and DiskLimit calls DeleteOldRecords again and again, checking Full before
 * each step. The deleted count, the refusal notes and the hour cache belong to the pass and are
 * shared by all of its walks.
 */
#include "video/recording/RetentionPass.h"

#include "platform/Clock.h"
#include "platform/StringFormat.h"
#include "platform/TextCodec.h"
#include "video/recording/TreeWalk.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

bool InRange(int value, int low, int high) { return value >= low && value <= high; }

}  // namespace

RetentionLimits CheckRetentionLimits(const SettingsBlock& s, std::vector<std::string>& notes) {
    RetentionLimits l;
    if (InRange(s.LIMITD, 1, 365)) {
        l.ageDays = s.LIMITD;
        l.dayStepStart = s.LIMITD;
    } else {
        // With no age limit the disk step still needs a start, so it counts down from 365 days.
        l.dayStepStart = 365;
        notes.push_back(StrFormat("CMyInfo: LIMITD=%d is outside 1 - 365, the age limit is skipped", s.LIMITD));
    }
    if (InRange(s.LIMITS, 10, 90)) l.diskPercent = s.LIMITS;
    else notes.push_back(StrFormat("CMyInfo: LIMITS=%d is outside 10 - 90, the disk limit is skipped", s.LIMITS));
    if (InRange(s.LSMONTH, 1, 12)) l.logMonths = s.LSMONTH;
    else notes.push_back(StrFormat("CMyInfo: LSMONTH=%d is outside 1 - 12, old logs are kept", s.LSMONTH));
    return l;
}

std::string RetentionRoot(const std::string& folder) {
    if (folder.empty()) return {};
    // lexically_normal removes "." and ".." components, so "/srv/.." becomes "/" and is refused as
    // the root below.
    const std::filesystem::path path = std::filesystem::path(TextCodec::ToFsName(folder)).lexically_normal();
    if (!path.is_absolute() || path == path.root_path()) return {};
    // A folder that resolves to "/" through a link is refused as well.
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        const bool root = std::string(real) == "/";
        std::free(real);
        if (root) return {};
    }
    std::string fs = path.string();
    while (fs.size() > 1 && fs.back() == '/') fs.pop_back();
    return fs;
}

RetentionPass::RetentionPass(const SettingsBlock& settings, const RetentionLimits& limits, const IDiskSpace& disk,
                             std::string fsLogFolder, std::stop_token stop)
    : m_settings(settings), m_limits(limits), m_disk(disk), m_logFolder(std::move(fsLogFolder)), m_stop(std::move(stop)) {}

void RetentionPass::Run() {
    const SettingsBlock& s = m_settings;
    if (m_limits.ageDays != 0)
        for (const std::string* folder : {&s.HOMED, &s.MIRRORD, &s.HOMED2, &s.MIRRORD2, &s.HOMED3, &s.MIRRORD3})
            DeleteOldRecords(m_limits.ageDays, *folder, 0);
    if (m_limits.diskPercent != 0) {
        DiskLimit(s.HOMED, s.MIRRORD);
        DiskLimit(s.HOMED2, s.MIRRORD2);
        DiskLimit(s.HOMED3, s.MIRRORD3);
    }
    if (m_limits.logMonths != 0 && !m_stop.stop_requested()) {
        DeleteOldLogs(m_limits.logMonths, m_logFolder, ".log");
        DeleteOldLogs(m_limits.logMonths, m_logFolder, ".evlog");
    }
}

bool RetentionPass::Full(const std::string& home) const {
    const std::optional<DiskFigures> figures = m_disk.Query(home);
    return figures && DiskUsePercent(*figures) >= m_limits.diskPercent;
}

void RetentionPass::DiskLimit(const std::string& home, const std::string& mirror) {
    if (RetentionRoot(home).empty() || !m_disk.Query(home)) return;
    // With dayStepStart 30, k runs from 1 to 29 and removes files older than 29, 28, … 1 days. The
    // loop ends once the home disk drops below the limit.
    for (int k = 1; k < m_limits.dayStepStart && !m_stop.stop_requested() && Full(home); ++k) {
        DeleteOldRecords(m_limits.dayStepStart - k, home, 0);
        DeleteOldRecords(m_limits.dayStepStart - k, mirror, 0);
    }
    // When days alone do not free enough, whole hours of the day go next, 00 first, on every date
    // before the current hour.
    for (int h = 0; h < 24 && !m_stop.stop_requested() && Full(home); ++h) {
        DeleteOldRecords(0, home, h);
        DeleteOldRecords(0, mirror, h);
    }
}

void RetentionPass::DeleteOldRecords(int days, const std::string& folder, int hour) {
    const std::string root = RetentionRoot(folder);
    if (root.empty()) {
        if (!folder.empty()) m_notes.push_back("CMyInfo: not an absolute folder other than /, left alone [" + folder + "]");
        return;
    }
    const LocalTime now = Clock::Current().LocalNow();
    const std::time_t currentHour = m_hours.Epoch(now.year, now.month, now.day, now.hour);
    const long long ageLimit = static_cast<long long>(days) * 24;
    TreeWalk::Options options;
    options.stop = m_stop;
    TreeWalk::Walk(root, options, [&](int folderFd, const std::string&, const char* name) {
        const std::optional<RecordingName> r = ParseRecordingName(name);
        if (!r) return true;
        const std::time_t fileHour = m_hours.Epoch(r->year, r->month, r->day, r->hour);
        // The hour being recorded stays, whatever the limits say, and so does one that
        // begins while the walk runs.
        if (fileHour >= currentHour) return true;
        // Both values are hour starts. With days 1, a file 24 hours before the current hour stays,
        // and one 25 hours before goes.
        const bool old = days != 0 ? (currentHour - fileHour) / 3600 > ageLimit : r->hour == hour;
        if (old && ::unlinkat(folderFd, name, 0) == 0) ++m_deleted;
        return true;
    });
}

void RetentionPass::DeleteOldLogs(int months, const std::string& fsFolder, const char* extension) {
    if (fsFolder.empty()) return;
    const LocalTime now = Clock::Current().LocalNow();
    // Months become one count, so a year boundary subtracts cleanly: 2024-01 minus 2023-12 is 1.
    const int currentMonth = now.year * 12 + now.month;
    TreeWalk::Options options;
    options.recursive = false;
    options.stop = m_stop;
    TreeWalk::Walk(fsFolder, options, [&](int folderFd, const std::string&, const char* name) {
        const std::optional<MonthlyLogName> log = ParseMonthlyLogName(name, extension);
        // With months 3 in May 2024 (24293), a January 2024 log (24289) is 4 behind and goes; a
        // February log (24290) is 3 behind and stays.
        if (log && currentMonth - (log->year * 12 + log->month) >= months + 1 && ::unlinkat(folderFd, name, 0) == 0)
            ++m_deleted;
        return true;
    });
}
