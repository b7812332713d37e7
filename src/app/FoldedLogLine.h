#pragma once
// A log line that a fault can repeat many times a second (a camera down, a flood of
// requests): the first is written, the repeats are counted, and one line a minute
// tells how many there were. A different text, or Flush() once the fault has gone,
// writes the count at once. Safe from several threads.

#include "platform/Clock.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <string>

class FoldedLogLine {
public:
    using Writer = std::function<void(const std::string&)>;

    // Writes to the application log unless another writer is given.
    explicit FoldedLogLine(Writer writer = {}, std::chrono::seconds window = std::chrono::minutes(1));

    // One occurrence of the line.
    void Write(const std::string& text);
    // Tells the repeats not yet told, if any, and starts afresh.
    void Flush();

private:
    void FlushLocked();

    Writer m_writer;
    std::chrono::seconds m_window;
    std::mutex m_mutex;
    std::string m_text;             // the line last written
    Clock::SteadyPoint m_since{};  // when it was written
    long long m_repeats = 0;        // occurrences since then
    bool m_open = false;
};
