#include "app/FoldedLog.h"

#include <algorithm>
#include <utility>

FoldedLog::FoldedLog(Writer write, std::chrono::minutes period) : m_write(std::move(write)), m_period(period) {}

void FoldedLog::Write(const std::string& text, TimePoint now, const std::string& overflow) {
    const std::lock_guard lock(m_mutex);
    FlushLocked(now);
    const auto find = [&](const std::string& t) {
        return std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.text == t; });
    };
    auto it = find(text);
    const std::string* line = &text;
    if (it == m_entries.end() && m_entries.size() >= kMaxTexts && !overflow.empty()) {
        line = &overflow;
        it = find(overflow);
    }
    if (it != m_entries.end()) {
        ++it->repeats;
        return;
    }
    m_write(*line);
    m_entries.push_back(Entry{*line, now, 0});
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
