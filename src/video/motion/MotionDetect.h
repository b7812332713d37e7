#pragma once
// Motion detection by comparing two decoded frames of one camera: the share of changed
// pixels is kept for the last 128 comparisons, and a comparison reports how far the
// newest share lies from their average. The zone variant does the same for the motion
// zones of the camera's preset record and names the zone that deviates most.
//
// Frames are bitmap file images (BitmapImage): 24-bit, bottom row first, rows walked by
// their stride. Deviations and averages are whole percentages 0..100. One object per
// camera, used by one thread.

#include "video/motion/ChangedPixels.h"

#include <cstddef>
#include <cstdint>

class CPreSet;

class CMotionDetect {
public:
    static constexpr int kRing = 128;
    static constexpr int kZones = 8;

    // count = 0, index = 0; the ring entries stay until they are overwritten.
    void Reset();
    // count = 0, index = 0 and every ring entry 0.
    void ResetZones();

    // Whole-frame check: a pixel has changed when each of its three channels differs by
    // more than 10; black is 1 when at least 90 % of the current frame's pixels are
    // (0, 0, 0). The share is stored first; once 128 shares were taken before the call,
    // the result is |average of the ring - share| and ready is 1, else 0 with ready 0.
    // -1 when the frames are no bitmaps of one size (nothing changes then).
    int Check(const std::uint8_t* current, std::size_t currentSize, const std::uint8_t* previous,
              std::size_t previousSize, int* average, int* black, int* ready);
    // The same with the pixel counts of these two frames already taken (while the
    // current one was decoded, ChangedPixels::Against); black comes from their black
    // count. Without black, Check counts only the changed pixels.
    int CheckCounted(const std::uint8_t* current, std::size_t currentSize, const std::uint8_t* previous,
                     std::size_t previousSize, const ChangedPixels::Counts& counts, int* average, int* black,
                     int* ready);

    // Zone check: a pixel has changed when its three channel differences add up to more
    // than 15. Zones of the preset record whose defined and move flags are both 1 count
    // their changed pixels; their rectangles (on 320 x 240) are scaled to the frame per
    // axis as they are drawn (a frame exactly 320 wide is not scaled) and clamped to it
    // (rows are counted from 1 at the top). The deviations
    // use the averages from before this call; a zone of no area measures 0 %. zone and
    // zoneMeasure name the zone of the largest deviation (zone 0 and 0 when none
    // deviates). Returns the whole-frame deviation, or -1 as above.
    int CheckZones(const std::uint8_t* current, std::size_t currentSize, const std::uint8_t* previous,
                   std::size_t previousSize, int* average, const CPreSet& preset, int* zone, int* zoneMeasure,
                   int* ready);

    int Count() const { return m_count; }

private:
    int Judge(const ChangedPixels::Counts& counts, long long pixels, int* average, int* black, int* ready);

    int m_ring[kRing] = {};
    int m_count = 0;
    int m_index = 0;
    int m_zoneRings[kZones][kRing] = {};
};
