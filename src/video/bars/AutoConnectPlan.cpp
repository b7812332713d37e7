/*
 * Plans the automatic connection as (camera index, zero-based screen) steps. Each free screen goes
 * first to a camera whose screen value is one more than its index, is skipped if analogScreens
 * holds that value, and otherwise goes to the next camera with screen 0.
 */
#include "video/bars/AutoConnectPlan.h"

#include <algorithm>

std::vector<AutoConnectStep> PlanAutoConnect(const std::vector<int>& cameraScreens, const std::vector<int>& analogScreens,
                                             const std::array<bool, 64>& screenInUse) {
    std::vector<AutoConnectStep> plan;
    const int cameras = static_cast<int>(cameraScreens.size());
    int k = 0;  // the next camera that takes any screen may be at k or later
    for (int s = 0; s < 64; ++s) {
        if (screenInUse[static_cast<std::size_t>(s)]) continue;
        const auto fixed = std::find(cameraScreens.begin(), cameraScreens.end(), s + 1);
        if (fixed != cameraScreens.end()) {
            plan.push_back({static_cast<int>(fixed - cameraScreens.begin()), s});
            continue;
        }
        if (std::find(analogScreens.begin(), analogScreens.end(), s + 1) != analogScreens.end()) continue;
        while (k < cameras && cameraScreens[static_cast<std::size_t>(k)] != 0) ++k;
        if (k < cameras) plan.push_back({k++, s});
    }
    return plan;
}
