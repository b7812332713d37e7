#pragma once
// Log lines that a peer can make repeat without limit, folded: the first of a text is
// written at once, its repeats are counted and written as one line per period (a minute
// unless the writer names a longer one) while they go on ("<text> (N more in the last
// minute)"); a period without one ends the fold, and the next is written whole again.
// At most kMaxTexts texts are folded apart; a new text beyond them is folded into the
// overflow text its writer names. A peer's state lines (a camera down, up again) fold
// together, so that the last line of a fold names the state at its end. Any thread.

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class FoldedLog {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Writer = std::function<void(const std::string& line)>;
    static constexpr std::size_t kMaxTexts = 256;

    explicit FoldedLog(Writer write, std::chrono::minutes period = std::chrono::minutes(1));

    // The line happened at now. overflow stands for it when kMaxTexts others are folded
    // (callers whose texts come from peers give one; an empty one keeps the text).
    void Write(const std::string& text, TimePoint now, const std::string& overflow = {});
    // A line of a kind whose texts differ from one to the next (a library's messages
    // with their numbers): the first of the kind is written as its text, the others are
    // counted under the kind ("<kind> (N more in the last minute)").
    void WriteKind(const std::string& kind, const std::string& text, TimePoint now);
    // A line that tells the state a peer is in now, one of the texts of a kind (its
    // service down or up): the first of each text in a fold is written at once, its
    // repeats are counted by text, and the counts of the kind are written together, the
    // text of the latest line last ("<text> (N more in the last minute)").
    void WriteState(const std::string& kind, const std::string& text, TimePoint now);
    // Writes the counts of the minutes that have ended by now; call it now and then.
    void Flush(TimePoint now);
    // Writes every count so far and ends every fold (when the writer stops).
    void FlushAll();

private:
    struct State {
        std::string text;
        long long repeats = 0;
    };
    struct Entry {
        std::string text;  // the text, or the kind, its repeats are counted under
        TimePoint since;
        long long repeats = 0;      // of a state kind: of all its texts
        std::vector<State> states;  // a state kind's texts, the latest line's last; else none
    };

    std::vector<Entry>::iterator Find(const std::string& key, bool state = false);
    void WriteLocked(const std::string& key, const std::string& line, TimePoint now);
    void FlushLocked(TimePoint now);
    // Writes the entry's counts and starts its period at now.
    void WriteCountAndRestart(Entry& e, TimePoint now);
    void WriteCount(const Entry& e);
    void WriteCount(const std::string& text, long long repeats);

    Writer m_write;
    std::chrono::minutes m_period;
    std::mutex m_mutex;
    std::vector<Entry> m_entries;  // in the order they came
};
