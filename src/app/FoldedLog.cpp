/*
 * Folds repeated log lines. Each entry holds the key its repeats are counted under, the time its
 * period began and, for state kinds, a count per text. Every public call takes the mutex and first
 * flushes periods that have ended, so counts reach the writer before any new line. An entry whose
 * period ends with no repeats is dropped, and the next occurrence is written whole again.
 */
#include "app/FoldedLog.h"

#include <algorithm>
#include <utility>

FoldedLog::FoldedLog(Writer write, std::chrono::minutes period) : m_write(std::move(write)), m_period(period) {}

void FoldedLog::Write(const std::string& text, TimePoint now, const std::string& overflow) {
    const std::lock_guard lock(m_mutex);
    FlushLocked(now);
    // A text not yet folded is counted under the overflow text instead when kMaxTexts entries
    // already exist and an overflow is given; state kinds count toward that limit too.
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

void FoldedLog::WriteState(const std::string& kind, const std::string& text, TimePoint now) {
    const std::lock_guard lock(m_mutex);
    FlushLocked(now);
    const auto it = Find(kind, true);
    if (it == m_entries.end()) {
        m_write(text);
        m_entries.push_back(Entry{kind, now, 0, {State{text, 0}}});
        return;
    }
    std::vector<State>& states = it->states;
    const auto state = std::find_if(states.begin(), states.end(), [&](const State& s) { return s.text == text; });
    if (state == states.end()) {
        // The counts so far come before the line; once written, their period starts anew.
        if (it->repeats > 0) WriteCountAndRestart(*it, now);
        m_write(text);
        states.push_back(State{text, 0});
        return;
    }
    ++state->repeats;
    ++it->repeats;
    // Moves the repeated text to the end: states A, B, C with A repeated become B, C, A.
    std::rotate(state, state + 1, states.end());  // the latest, so its count is written last
}

std::vector<FoldedLog::Entry>::iterator FoldedLog::Find(const std::string& key, bool state) {
    return std::find_if(m_entries.begin(), m_entries.end(),
                        [&](const Entry& e) { return e.text == key && e.states.empty() != state; });
}

void FoldedLog::WriteLocked(const std::string& key, const std::string& line, TimePoint now) {
    const auto it = Find(key);
    if (it != m_entries.end()) {
        ++it->repeats;
        return;
    }
    m_write(line);
    m_entries.push_back(Entry{key, now, 0, {}});
}

void FoldedLog::Flush(TimePoint now) {
    const std::lock_guard lock(m_mutex);
    FlushLocked(now);
}

void FoldedLog::FlushLocked(TimePoint now) {
    std::erase_if(m_entries, [&](Entry& e) {
        // Still within its period: the entry keeps folding.
        if (now - e.since < m_period) return false;
        if (e.repeats == 0) return true;
        WriteCountAndRestart(e, now);
        return false;
    });
}

void FoldedLog::FlushAll() {
    const std::lock_guard lock(m_mutex);
    for (const Entry& e : m_entries)
        if (e.repeats > 0) WriteCount(e);
    // Entries are cleared rather than restarted, so the next line of any text is written whole.
    m_entries.clear();
}

void FoldedLog::WriteCountAndRestart(Entry& e, TimePoint now) {
    WriteCount(e);
    e.since = now;
    e.repeats = 0;
    for (State& s : e.states) s.repeats = 0;
}

void FoldedLog::WriteCount(const Entry& e) {
    if (e.states.empty()) {
        WriteCount(e.text, e.repeats);
        return;
    }
    for (const State& s : e.states)
        if (s.repeats > 0) WriteCount(s.text, s.repeats);
}

void FoldedLog::WriteCount(const std::string& text, long long repeats) {
    // Example: a 5-minute period gives "<text> (3 more in the last 5 minutes)"; periods of 1 and
    // 60 read as minute and hour.
    const long long minutes = m_period.count();
    const std::string period = minutes == 1    ? "minute"
                               : minutes == 60 ? "hour"
                                               : std::to_string(minutes) + " minutes";
    m_write(text + " (" + std::to_string(repeats) + " more in the last " + period + ")");
}
