#pragma once
// The log lines of failed FTP logins, folded for all sessions: the first failure of a
// kind from an address is written at once with the address; the ones that follow
// within the minute are counted, and the count is written when the minute is over,
// one line a minute while they go on. An address quiet for a minute starts again.
// Any thread.

#include "platform/Clock.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>

class FtpLoginLog {
public:
    using Writer = std::function<void(const std::string& line)>;
    static constexpr std::size_t kMaxAddresses = 256;  // beyond them, one line for the rest

    explicit FtpLoginLog(Writer writer, std::chrono::seconds window = std::chrono::minutes(1));

    // A failed login: text is the failure's log text, address the peer's.
    void Failed(const std::string& text, const std::string& address, Clock::SteadyPoint now);
    // Writes the counts of the minutes that are over.
    void Flush(Clock::SteadyPoint now);
    // Writes every count (the server stops).
    void FlushAll();

private:
    struct Entry {
        Clock::SteadyPoint begun;
        int more = 0;  // failures since the line or the last count
    };
    void WriteCount(const std::string& line, const Entry& entry);
    void FlushLocked(Clock::SteadyPoint now);

    Writer m_writer;
    std::chrono::seconds m_window;
    std::mutex m_mutex;
    std::map<std::string, Entry> m_entries;  // by line
};
