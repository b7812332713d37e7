/*
 * CPopupSlots hands out at most five popup slots to any thread. Take returns a free index or -1,
 * and Release and Clear free slots for reuse. PopupText limits a popup's text to 511 bytes without
 * splitting a double-byte character.
 */
#include "events/PopupSlots.h"

#include "platform/TextCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

TEST(PopupSlots, FiveAtATimeFromAnyThreadAndAFreedSlotIsTakenAgain) {
    CPopupSlots slots;
    std::vector<int> taken(6, -2);
    std::vector<std::thread> threads;
    // Six threads race for five slots, so exactly one of them must get -1.
    for (int i = 0; i < 6; ++i) threads.emplace_back([&, i] { taken[static_cast<std::size_t>(i)] = slots.Take(); });
    for (std::thread& t : threads) t.join();
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(taken, (std::vector<int>{-1, 0, 1, 2, 3, 4}));  // the sixth is dropped
    EXPECT_EQ(slots.BusyCount(), 5);

    slots.Release(3);
    EXPECT_FALSE(slots.Busy(3));
    EXPECT_EQ(slots.Take(), 3);
    EXPECT_EQ(slots.Take(), -1);
    // An index outside the five slots is ignored and frees nothing.
    slots.Release(7);  // no such slot
    EXPECT_EQ(slots.BusyCount(), 5);
    slots.Clear();
    EXPECT_EQ(slots.BusyCount(), 0);
    EXPECT_EQ(slots.Take(), 0);
}

TEST(PopupSlots, APopupShowsAtMost511Bytes) {
    EXPECT_EQ(CPopupSlots::PopupText(std::string(600, 'a')), std::string(511, 'a'));
    EXPECT_EQ(CPopupSlots::PopupText("short"), "short");
    // Never half a double-byte character.
    std::string japanese;
    for (int i = 0; i < 300; ++i) japanese += Mb("検");
    // 300 double-byte characters make 600 bytes; 511 bytes would end halfway through the 256th
    // character, so the text stops after 255 characters, at 510 bytes.
    EXPECT_EQ(CPopupSlots::PopupText(japanese).size(), 510u);
}
