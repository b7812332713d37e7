/*
 * Checks PlanAutoConnect. It takes each camera's fixed screen (0 for none, otherwise 1-based), the
 * analog cameras' screens and a 64-entry in-use map, and returns {camera index, 0-based screen}
 * steps. In every case shown the steps come out by ascending screen.
 */
#include "video/bars/AutoConnectPlan.h"

#include <gtest/gtest.h>

namespace {

// Builds the in-use map from 0-based screen indexes, each of which must be below 64.
std::array<bool, 64> InUse(std::initializer_list<int> screens) {
    std::array<bool, 64> used{};
    for (int s : screens) used[static_cast<std::size_t>(s)] = true;
    return used;
}

using Plan = std::vector<AutoConnectStep>;

}  // namespace

// Traced from the cases: fixed screen n is index n-1. A camera whose fixed screen is in use,
// already claimed or beyond 64 gets no step. Every other camera takes the lowest screen left.
TEST(AutoConnectPlan, FixedScreensFirstThenTheAutomaticCamerasInListOrder) {
    struct Case {
        const char* what;
        std::vector<int> cameras, analog;
        std::array<bool, 64> inUse;
        Plan plan;
    } cases[] = {
        {"A auto, B fixed on 1, C auto", {0, 1, 0}, {}, InUse({}), {{1, 0}, {0, 1}, {2, 2}}},
        {"an analog camera's fixed screen 2 stays free", {0, 0}, {2}, InUse({}), {{0, 0}, {1, 2}}},
        {"a network camera with fixed screen 2 takes it even so", {0, 2}, {2}, InUse({}), {{0, 0}, {1, 1}}},
        {"a fixed screen in use leaves its camera unconnected", {1, 0}, {}, InUse({0}), {{1, 1}}},
        {"screens in use are skipped", {0, 0}, {}, InUse({0, 1, 3}), {{0, 2}, {1, 4}}},
        {"the first of two cameras with one fixed screen", {3, 3, 0}, {}, InUse({}), {{2, 0}, {0, 2}}},
        {"a fixed screen beyond the grid is never taken", {99, 0}, {}, InUse({}), {{1, 0}}},
        {"no cameras", {}, {}, InUse({}), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(PlanAutoConnect(c.cameras, c.analog, c.inUse), c.plan) << c.what;
}

// Screens 0 to 59 are in use, so only 60 to 63 are left: cameras 0 to 3 get them and the other 66
// get no step.
TEST(AutoConnectPlan, CamerasBeyondTheFreeScreensStayUnconnected) {
    std::vector<int> cameras(70, 0);
    std::array<bool, 64> used{};
    for (int s = 0; s < 60; ++s) used[static_cast<std::size_t>(s)] = true;
    const Plan plan = PlanAutoConnect(cameras, {}, used);
    EXPECT_EQ(plan, (Plan{{0, 60}, {1, 61}, {2, 62}, {3, 63}}));
}
