/*
 * Keeps one entry per log line (text plus address) in a map. Failed first settles the windows that
 * are over, then writes a new line at once or counts a repeat. A window that is over writes its
 * count and starts again, or is dropped when it had no repeats.
 */
#include "servers/FtpLoginLog.h"

#include "platform/StringFormat.h"

FtpLoginLog::FtpLoginLog(Writer writer, std::chrono::seconds window) : m_writer(std::move(writer)), m_window(window) {}

void FtpLoginLog::WriteCount(const std::string& line, const Entry& entry) {
    m_writer(StrFormat("%s: %d more in the last minute", line.c_str(), entry.more));
}

void FtpLoginLog::FlushLocked(Clock::SteadyPoint now) {
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        Entry& e = it->second;
        // Example with the one-minute window: failures at 0 s, 10 s and 20 s write the line at 0
        // s. The first call at or after 60 s writes "2 more" and restarts the window at that call
        // with zero. A minute after that with no failures, the entry is erased.
        if (now - e.begun < m_window) {
            ++it;
        } else if (e.more == 0) {
            it = m_entries.erase(it);
        } else {
            WriteCount(it->first, e);
            e = {now, 0};
            ++it;
        }
    }
}

void FtpLoginLog::Failed(const std::string& text, const std::string& address, Clock::SteadyPoint now) {
    std::lock_guard lock(m_mutex);
    FlushLocked(now);
    std::string line = text + " (" + address + ")";
    // Once 256 lines are held, new addresses share one "(other addresses)" line, which may be the
    // 257th entry.
    if (m_entries.size() >= kMaxAddresses && !m_entries.count(line)) line = text + " (other addresses)";
    const auto [it, added] = m_entries.try_emplace(line, Entry{now, 0});
    if (added)
        m_writer(line);
    else
        ++it->second.more;
}

void FtpLoginLog::Flush(Clock::SteadyPoint now) {
    std::lock_guard lock(m_mutex);
    FlushLocked(now);
}

void FtpLoginLog::FlushAll() {
    std::lock_guard lock(m_mutex);
    for (const auto& [line, entry] : m_entries)
        if (entry.more > 0) WriteCount(line, entry);
    m_entries.clear();
}
