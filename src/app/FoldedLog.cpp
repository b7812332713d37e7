#include "app/FoldedLog.h"

#include <algorithm>
#include <utility>

FoldedLog::FoldedLog(Writer write, std::chrono::minutes period) : m_write(std::move(write)), m_period(period) {}

void FoldedLog::Write(const std::string& text, TimePoint now, const std::string& overflow) {
    const std::lock_guard lock(m_mutex);
    FlushLocked(now);
    if (Find(text) == m_entries.end() && m_entries.size() >= kMaxTexts && !overflow.empty())
        WriteLocked(overflow, overflow, now);
    else
        WriteLocked(text, text, now);
}

void FoldedLog::WriteKind(const std::string& kind, const std::string& text, TimePoint now) {
    const std::lock_guard lock(m_mutex);
    FlushLocked(now);
    WriteLocked(kind, text, now);
}

std::vector<FoldedLog::Entry>::iterator FoldedLog::Find(const std::string& key) {
    return std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.text == key; });
}

void FoldedLog::WriteLocked(const std::string& key, const std::string& line, TimePoint now) {
    const auto it = Find(key);
    if (it != m_entries.end()) {
        ++it->repeats;
        return;
    }
    m_write(line);
    m_entries.push_back(Entry{key, now, 0});
}

void FoldedLog::Flush(TimePoint now) {
    const std::lock_guard lock(m_mutex);
    FlushLocked(now);
}

void FoldedLog::FlushLocked(TimePoint now) {
    std::erase_if(m_entries, [&](Entry& e) {
        if (now - e.since < m_period) return false;
        if (e.repeats == 0) return true;
        WriteCount(e);
        e.since = now;
        e.repeats = 0;
        return false;
    });
}

void FoldedLog::FlushAll() {
    const std::lock_guard lock(m_mutex);
    for (const Entry& e : m_entries)
        if (e.repeats > 0) WriteCount(e);
    m_entries.clear();
}

void FoldedLog::WriteCount(const Entry& e) {
    const long long minutes = m_period.count();
    const std::string period = minutes == 1    ? "minute"
                               : minutes == 60 ? "hour"
                                               : std::to_string(minutes) + " minutes";
    m_write(e.text + " (" + std::to_string(e.repeats) + " more in the last " + period + ")");
}
