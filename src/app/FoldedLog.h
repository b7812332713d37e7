#pragma once
// Log lines that a peer can make repeat without limit, folded: the first of a text is
// written at once, its repeats are counted and written as one line per minute while
// they go on ("<text> (N more in the last minute)"); a minute without one ends the fold,
// and the next is written whole again. Not for use by two threads at once.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

class FoldedLog {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Writer = std::function<void(const std::string& line)>;

    explicit FoldedLog(Writer write);

    // The line happened at now.
    void Write(const std::string& text, TimePoint now);
    // Writes the counts of the minutes that have ended by now; call it now and then.
    void Flush(TimePoint now);
    // Writes every count so far and ends every fold (when the writer stops).
    void FlushAll();

private:
    struct Entry {
        std::string text;
        TimePoint since;
        long long repeats = 0;
    };

    void WriteCount(const Entry& e);

    Writer m_write;
    std::vector<Entry> m_entries;
};
