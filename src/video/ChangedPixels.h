#pragma once
// The pixel counts of the whole-frame motion check, one row at a time: a pixel has
// changed when each of its three channels differs by more than 10 between the two
// pictures, and is black when all three channels of the current picture are 0. Rows
// are width pixels of 3 bytes.
//
// CountRow uses the widest vector instructions the processor has; the variants are
// here so that tests can hold each against the plain one.

#include <cstdint>

namespace ChangedPixels {

constexpr int kChannelThreshold = 10;

struct Counts {
    long long changed = 0;
    long long black = 0;
};

using RowCounter = void (*)(const std::uint8_t* current, const std::uint8_t* previous, int width, Counts& counts);

void CountRowPlain(const std::uint8_t* current, const std::uint8_t* previous, int width, Counts& counts);
// nullptr where the processor or the build lacks them.
RowCounter Sse2();
RowCounter Avx2();

// The fastest of the above.
RowCounter Best();

}  // namespace ChangedPixels
