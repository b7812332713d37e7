/*
 * Checks that CEventDispFeed collects rows added from several threads, stamps each with the
 * clock's local time as "YYYY/MM/DD hh:mm:ss", and calls its wake callback once per batch until
 * TakeRows empties it. After the callback is cleared, later rows wake nothing.
 */
#include "events/EventDispFeed.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(EventDispFeed, RowsFromAnyThreadAreStampedAndWakeTheWindowOnce) {
    FakeClock clock;
    clock.SetLocal(2026, 3, 9, 7, 5, 1);
    CEventDispFeed feed;
    EXPECT_FALSE(feed.IsOpen());
    feed.SetOpen(true);
    std::atomic<int> wakes{0};
    feed.SetWake([&] { ++wakes; });

    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&feed, i] {
            // Even-numbered threads add rows with 2 and odd ones with -1; four threads of 25 rows
            // give the 100 rows checked below.
            for (int n = 0; n < 25; ++n) feed.AddEvent(i % 2 == 0 ? 2 : -1, 0, "cam" + std::to_string(i), "text");
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wakes.load(), 1);

    const std::vector<CEventDispFeed::Row> rows = feed.TakeRows();
    ASSERT_EQ(rows.size(), 100u);
    EXPECT_EQ(rows[0].time, "2026/03/09 07:05:01");
    EXPECT_TRUE(feed.TakeRows().empty());

    // After the window took the rows, the next row wakes it again.
    clock.SetLocal(2026, 12, 31, 23, 59, 59);
    feed.AddEvent(1, 1, "Gate", "down");
    EXPECT_EQ(wakes.load(), 2);
    EXPECT_EQ(feed.TakeRows(), (std::vector<CEventDispFeed::Row>{{1, 1, "2026/12/31 23:59:59", "Gate", "down"}}));

    feed.SetWake(nullptr);
    feed.AddEvent(0, 0, "Gate", "up");
    EXPECT_EQ(wakes.load(), 2);
}
