#pragma once
// Where a motion ring of n pre-event frames keeps its frames, for the network and the
// analog cameras alike: entries 0 .. n hold the current frame and the n frames before
// it, filled in turn; without pre-event frames entries 0 and 1 take turns. A motion
// write takes the entries from the oldest to the current one, so a recording holds
// the n frames before its triggering frame (or fewer, when fewer came since the start
// or the last write).

#include <cstddef>
#include <vector>

namespace MotionRing {

// The last entry in use.
constexpr int LastEntry(int n) { return n > 0 ? n : 1; }
// Entries in use.
constexpr int Entries(int n) { return LastEntry(n) + 1; }
// The entry that the next frame goes into after index (index itself once past the last).
constexpr int Wrapped(int index, int n) { return index < 0 || index > LastEntry(n) ? 0 : index; }
// The entry before index: the frame that one arriving at index is compared with.
constexpr int Previous(int index, int n) { return index > 0 ? index - 1 : LastEntry(n); }

// The entries a motion write takes when the current frame is at index, oldest first and
// index last; only index without pre-event frames.
inline std::vector<int> WriteOrder(int index, int n) {
    if (n <= 0) return {index};
    std::vector<int> order;
    order.reserve(static_cast<std::size_t>(n) + 1);
    for (int k = 1; k <= n + 1; ++k) order.push_back((index + k) % (n + 1));
    return order;
}

}  // namespace MotionRing
