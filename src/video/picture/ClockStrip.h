#pragma once
// The date and time strip of recorded analog pictures: the ten bottom rows of the
// picture become white, with the time " %Y/%m/%d %H:%M:%S" in black from the left edge,
// as the clock strips of the network camera bar show it.

#include "platform/Clock.h"
#include "video/picture/BitmapImage.h"

#include <string>

namespace ClockStrip {

constexpr int kRows = 10;

std::string Text(const LocalTime& t);

// Stamps the strip into the frame's bottom rows (all of them when it has fewer).
void Draw(BitmapImage& frame, const LocalTime& t);

}  // namespace ClockStrip
