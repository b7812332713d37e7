#pragma once
// The pixel counts of the whole-frame motion check, one row at a time: a pixel has
// changed when each of its three channels differs by more than 10 between the two
// pictures, and is black when all three channels of the current picture are 0. Rows
// are width pixels of 3 bytes.
//
// CountRow uses the widest vector instructions the processor has; the variants are
// here so that tests can hold each against the plain one.

#include "video/picture/BitmapImage.h"

#include <cstdint>

namespace ChangedPixels {

constexpr int kChannelThreshold = 10;

struct Counts {
    long long changed = 0;
    long long black = 0;
};

using RowCounter = void (*)(const std::uint8_t* current, const std::uint8_t* previous, int width, Counts& counts);

void CountRowPlain(const std::uint8_t* current, const std::uint8_t* previous, int width, Counts& counts);
// Each counter counts the black pixels too when black is true, else only the changed
// ones (black is left as it is). nullptr where the processor or the build lacks them.
RowCounter Plain(bool black = true);
RowCounter Sse2(bool black = true);
RowCounter Avx2(bool black = true);

// The fastest of the above.
RowCounter Best(bool black = true);

// The counts of a frame taken while it is decoded: each row is counted against the same
// stored row of the reference while it is still in the cache (the black pixels only when
// black is true). The decode fills in current once every row was counted; the counts
// then stand for comparing that very frame with that very reference, both named by their
// bytes. The reference is held, so its bytes cannot change or go back to the pool
// meanwhile.
struct Against {
    BitmapImage reference;
    bool black = false;
    const std::uint8_t* current = nullptr;
    Counts counts;

    bool Counted(const BitmapImage& frame, const BitmapImage& previous) const {
        return current && frame.Data() == current && previous.Data() == reference.Data();
    }
};

}  // namespace ChangedPixels
