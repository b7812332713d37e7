/*
 * Checks a pool that keeps released pixel buffers for reuse, keyed by element count. A Buffer from
 * Acquire goes back to the pool when it is reset or destroyed, and a later Acquire of the same
 * count gets the buffer returned most recently. The idle set is bounded both by kMaxIdle buffers
 * and by kMaxIdleBytes. Buffers not made by Acquire, and empty ones, are not pooled. The pool is
 * reached only through static calls, so its idle buffers carry over from one test to the next
 * unless they are trimmed.
 */
#include "video/picture/PixelPool.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

class PixelPoolTest : public ::testing::Test {
protected:
    // Trim on both sides of each test, so the idle counts asserted below start from an empty pool
    // and leave nothing for the next test.
    void SetUp() override { PixelPool::Trim(); }
    void TearDown() override { PixelPool::Trim(); }
};

constexpr std::size_t kTile = 320 * 240;

}  // namespace

TEST_F(PixelPoolTest, AReleasedBufferServesTheNextPictureOfItsSizeOnly) {
    PixelPool::Buffer first = PixelPool::Acquire(kTile);
    PixelPool::Buffer second = PixelPool::Acquire(kTile);
    std::uint32_t* const firstPixels = first.get();
    std::uint32_t* const secondPixels = second.get();
    EXPECT_NE(firstPixels, secondPixels);
    first.reset();
    second.reset();
    EXPECT_EQ(PixelPool::IdleCount(), 2u);

    // The quarter-size buffer is a temporary: no idle kTile buffer serves it, and it returns to
    // the pool at the end of the full expression, which makes three idle buffers.
    EXPECT_NE(PixelPool::Acquire(kTile / 4).get(), nullptr);  // another size: a new buffer
    EXPECT_EQ(PixelPool::IdleCount(), 3u);                     // which is idle again now
    PixelPool::Buffer again = PixelPool::Acquire(kTile);
    // Reuse is last in, first out: second was reset after first, so it comes back first and first
    // comes next.
    EXPECT_EQ(again.get(), secondPixels);  // the last one returned comes first
    EXPECT_EQ(PixelPool::Acquire(kTile).get(), firstPixels);
}

TEST_F(PixelPoolTest, IdleBuffersAreBoundedByCountAndBytes) {
    {
        std::vector<PixelPool::Buffer> held;
        // All kMaxIdle + 5 buffers are released when held goes out of scope, but the pool keeps
        // only kMaxIdle of them.
        for (std::size_t i = 0; i < PixelPool::kMaxIdle + 5; ++i) held.push_back(PixelPool::Acquire(kTile));
    }
    EXPECT_EQ(PixelPool::IdleCount(), PixelPool::kMaxIdle);

    // Four of a quarter of the byte bound fit; a fifth pushes the oldest out.
    const std::size_t quarter = PixelPool::kMaxIdleBytes / 4 / sizeof(std::uint32_t);
    PixelPool::Trim();
    {
        std::vector<PixelPool::Buffer> held;
        for (int i = 0; i < 5; ++i) held.push_back(PixelPool::Acquire(quarter));
    }
    EXPECT_EQ(PixelPool::IdleCount(), 4u);

    PixelPool::Trim();
    // One buffer larger than the whole byte bound is not kept, even when the pool is empty.
    PixelPool::Acquire(PixelPool::kMaxIdleBytes / sizeof(std::uint32_t) + 1).reset();
    EXPECT_EQ(PixelPool::IdleCount(), 0u);
}

TEST_F(PixelPoolTest, PlainBuffersAreDeletedNotPooled) {
    PixelPool::Buffer plain = std::make_unique_for_overwrite<std::uint32_t[]>(kTile);
    plain.reset();
    EXPECT_EQ(PixelPool::IdleCount(), 0u);
    PixelPool::Buffer none;
    none.reset();
    EXPECT_EQ(PixelPool::IdleCount(), 0u);
}

// Buffers change hands between threads all the time (a receive thread shows, the
// painter lets go): no buffer is ever handed to two owners at once.
TEST_F(PixelPoolTest, ThreadsNeverShareABuffer) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 2000;
    std::vector<std::thread> threads;
    std::vector<int> clashes(kThreads, 0);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &clashes] {
            // Odd threads use 64 elements and even threads 256, so two sizes go through the pool
            // at the same time.
            const std::size_t count = t % 2 ? 64 : 256;
            std::vector<PixelPool::Buffer> mine;
            for (int r = 0; r < kRounds; ++r) {
                PixelPool::Buffer b = PixelPool::Acquire(count);
                // The mark is unique for each thread and round, so any other owner writing into
                // the same buffer during the yield changes at least one element.
                const auto mark = static_cast<std::uint32_t>(t * kRounds + r);
                for (std::size_t i = 0; i < count; ++i) b[i] = mark;
                std::this_thread::yield();
                for (std::size_t i = 0; i < count; ++i)
                    if (b[i] != mark) {
                        ++clashes[static_cast<std::size_t>(t)];
                        break;
                    }
                mine.push_back(std::move(b));
                // Each thread holds up to three buffers before letting the oldest go, so buffers
                // are released in a different order from the one they were acquired in.
                if (mine.size() > 3) mine.erase(mine.begin());
            }
        });
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(clashes[static_cast<std::size_t>(t)], 0) << "thread " << t;
    EXPECT_LE(PixelPool::IdleCount(), PixelPool::kMaxIdle);
}
