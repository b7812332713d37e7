#pragma once
// One entry of a motion ring: a decoded frame and the local time it was decoded at,
// which names the hour file it is recorded into and gives its time word.

#include "platform/Clock.h"
#include "video/BitmapImage.h"

#include <vector>

struct RingFrame {
    BitmapImage bitmap;  // none when the entry holds no frame
    LocalTime taken;
};

using FrameRing = std::vector<RingFrame>;
