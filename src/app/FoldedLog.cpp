#include "app/FoldedLog.h"

#include <utility>

namespace {
constexpr auto kPeriod = std::chrono::minutes(1);
}  // namespace

FoldedLog::FoldedLog(Writer write) : m_write(std::move(write)) {}

void FoldedLog::Write(const std::string& text, TimePoint now) {
    Flush(now);
    for (Entry& e : m_entries) {
        if (e.text != text) continue;
        ++e.repeats;
        return;
    }
    m_write(text);
    m_entries.push_back(Entry{text, now, 0});
}

void FoldedLog::Flush(TimePoint now) {
    std::erase_if(m_entries, [&](Entry& e) {
        if (now - e.since < kPeriod) return false;
        if (e.repeats == 0) return true;
        WriteCount(e);
        e.since = now;
        e.repeats = 0;
        return false;
    });
}

void FoldedLog::FlushAll() {
    for (const Entry& e : m_entries)
        if (e.repeats > 0) WriteCount(e);
    m_entries.clear();
}

void FoldedLog::WriteCount(const Entry& e) {
    m_write(e.text + " (" + std::to_string(e.repeats) + " more in the last minute)");
}
