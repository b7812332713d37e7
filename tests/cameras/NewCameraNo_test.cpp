/*
 * Tests GetNewCameraNo over the numbers of both camera lists: the result is one above the highest
 * number while that stays at or below 63, otherwise the lowest free number from 1, and 64 once 1
 * to 63 are all taken.
 */
#include "cameras/NewCameraNo.h"

#include <gtest/gtest.h>

#include <numeric>

TEST(NewCameraNo, NextNumber) {
    std::vector<int> oneTo63(63);
    std::iota(oneTo63.begin(), oneTo63.end(), 1);
    std::vector<int> withoutTwenty = oneTo63;
    // Index 19 holds 20, so this list lacks only 20.
    withoutTwenty.erase(withoutTwenty.begin() + 19);

    struct Case {
        const char* name;
        std::vector<int> network, analog;
        int expected;
    } cases[] = {
        {"no cameras", {}, {}, 1},
        {"one above the highest", {1, 2, 3, 4, 5, 9}, {}, 10},
        {"over both bars", {1, 2}, {7}, 8},
        {"62 still gives 63", {62}, {}, 63},
        {"63 in use: lowest free", {63, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {}, 11},
        {"lowest free across both bars", {63, 1, 3}, {2}, 4},
        {"all of 1 to 63 in use", oneTo63, {}, 64},
        {"a gap under 63", withoutTwenty, {}, 20},
        {"a number above 64 from a file", {200, 1}, {}, 2},
    };
    for (const auto& c : cases) EXPECT_EQ(GetNewCameraNo(c.network, c.analog), c.expected) << c.name;
}
