#include "video/motion/ChangedPixels.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

// The vector counters give the plain counter's counts for every width (whole runs of
// 16 and 32 pixels and what is left over) on pictures whose channels differ by around
// the threshold and are often 0.
TEST(ChangedPixels, VectorCountersCountAsThePlainOne) {
    struct Variant {
        const char* name;
        ChangedPixels::RowCounter count;
    };
    const Variant variants[] = {{"SSE2", ChangedPixels::Sse2()}, {"AVX2", ChangedPixels::Avx2()}, {"best", ChangedPixels::Best()}};
    // The same without the black count, which they leave as it is.
    const Variant changedOnly[] = {{"plain", ChangedPixels::Plain(false)},
                                   {"SSE2", ChangedPixels::Sse2(false)},
                                   {"AVX2", ChangedPixels::Avx2(false)},
                                   {"best", ChangedPixels::Best(false)}};
    std::mt19937 random(11);
    const int steps[] = {0, 9, 10, 11, 12, 200};
    for (int width = 1; width <= 100; ++width) {
        std::vector<std::uint8_t> current(static_cast<std::size_t>(width) * 3), previous(current.size());
        for (int round = 0; round < 20; ++round) {
            for (std::size_t i = 0; i < current.size(); ++i) {
                previous[i] = static_cast<std::uint8_t>(random() % 4 == 0 ? 0 : random());
                const int step = steps[random() % std::size(steps)];
                current[i] = static_cast<std::uint8_t>(random() % 2 ? previous[i] + step : previous[i] - step);
                if (random() % 5 == 0) current[i] = 0;
            }
            ChangedPixels::Counts plain;
            ChangedPixels::CountRowPlain(current.data(), previous.data(), width, plain);
            for (const Variant& v : variants) {
                if (!v.count) continue;
                ChangedPixels::Counts counts;
                v.count(current.data(), previous.data(), width, counts);
                ASSERT_EQ(counts.changed, plain.changed) << v.name << ", width " << width;
                ASSERT_EQ(counts.black, plain.black) << v.name << ", width " << width;
            }
            for (const Variant& v : changedOnly) {
                if (!v.count) continue;
                ChangedPixels::Counts counts;
                counts.black = 7;
                v.count(current.data(), previous.data(), width, counts);
                ASSERT_EQ(counts.changed, plain.changed) << v.name << " without black, width " << width;
                ASSERT_EQ(counts.black, 7) << v.name << " without black, width " << width;
            }
        }
    }
}

// The rule itself, on single pixels: each channel must differ by more than 10 (in
// either direction); black is the current pixel's three channels at 0.
TEST(ChangedPixels, ThePlainRule) {
    struct Case {
        std::uint8_t current[3], previous[3];
        long long changed, black;
    } cases[] = {
        {{21, 21, 21}, {10, 10, 10}, 1, 0},
        {{20, 21, 21}, {10, 10, 10}, 0, 0},  // one channel by exactly 10
        {{0, 0, 0}, {11, 11, 11}, 1, 1},
        {{0, 0, 0}, {0, 0, 0}, 0, 1},
        {{0, 0, 1}, {200, 200, 200}, 1, 0},
        {{255, 0, 255}, {0, 255, 0}, 1, 0},
    };
    for (const Case& c : cases) {
        ChangedPixels::Counts counts;
        ChangedPixels::CountRowPlain(c.current, c.previous, 1, counts);
        EXPECT_EQ(counts.changed, c.changed);
        EXPECT_EQ(counts.black, c.black);
    }
}
