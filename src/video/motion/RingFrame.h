#pragma once
// One entry of a motion ring: a frame and the local time it was decoded at, which names
// the hour file it is recorded into and gives its time word. The frame is held decoded
// (bitmap), or as the JPEG bytes it came in (jpeg), which the writer decodes again, or
// both; an entry holds no frame when it has neither. A frame known to be written when it
// was decoded also holds what the writer records for it (recorded: its decode encoded
// at JPEGQUA recordedQuality).

#include "platform/Clock.h"
#include "video/picture/BitmapImage.h"

#include <cstdint>
#include <vector>

struct RingFrame {
    BitmapImage bitmap;
    std::vector<std::uint8_t> jpeg;
    LocalTime taken;
    std::vector<std::uint8_t> recorded;
    int recordedQuality = 0;

    bool HoldsFrame() const { return bitmap || !jpeg.empty(); }
    // No frame any more; the buffers keep their room for the next frame.
    void Free() {
        bitmap = BitmapImage();
        jpeg.clear();
        recorded.clear();
    }
};

using FrameRing = std::vector<RingFrame>;
