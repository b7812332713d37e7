/*
 * Picks a new camera number from the network and the analog cameras' numbers taken together.
 */
#include "cameras/NewCameraNo.h"

#include <algorithm>
#include <array>

int GetNewCameraNo(const std::vector<int>& networkNumbers, const std::vector<int>& analogNumbers) {
    // Starting at 0 makes empty lists give 1.
    int highest = 0;
    for (int n : networkNumbers) highest = std::max(highest, n);
    for (int n : analogNumbers) highest = std::max(highest, n);
    // For example, numbers {3, 7} give 8. With 63 in use, the table below is searched instead.
    if (highest + 1 < 64) return highest + 1;

    std::array<bool, 64> used{};
    auto mark = [&used](int n) {
        if (n >= 1 && n <= 63) used[static_cast<size_t>(n)] = true;
    };
    for (int n : networkNumbers) mark(n);
    for (int n : analogNumbers) mark(n);
    for (int n = 1; n <= 63; ++n)
        if (!used[static_cast<size_t>(n)]) return n;
    return 64;
}
