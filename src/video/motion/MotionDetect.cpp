/*
 * Turns two decoded bitmap frames into a motion measure. Both frames are first checked to be
 * bitmaps of one width and height, then their pixels are compared row by row from the end of the
 * header, stepping by stride. Check counts with the ChangedPixels row counter and CheckCounted
 * takes counts already made; both hand them to Judge, which keeps the whole-frame ring. CheckZones
 * counts on its own with a sum threshold and keeps the zone rings too. All three share m_ring,
 * m_count and m_index, so on one object the whole-frame average mixes the shares of every kind of
 * check that was called.
 */
#include "video/motion/MotionDetect.h"

#include "cameras/PreSet.h"
#include "video/motion/ChangedPixels.h"
#include "video/picture/BitmapImage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kPixelThreshold = 15;    // zone check, sum of the channels
// The black flag needs at least this share of black pixels, compared with >=, so 900 black of 1000
// pixels sets it.
constexpr double kBlackShare = 0.9;

// Both images are bitmaps of one size; their layout in out.
bool Comparable(const std::uint8_t* a, std::size_t aSize, const std::uint8_t* b, std::size_t bSize,
                BitmapImage::Layout& out) {
    // Each image must be at least two bytes long and start with the bitmap signature before
    // Inspect reads its layout; a null pointer fails here.
    if (!a || !b || aSize < 2 || bSize < 2 || std::memcmp(a, "BM", 2) != 0 || std::memcmp(b, "BM", 2) != 0) return false;
    BitmapImage::Layout la, lb;
    if (!BitmapImage::Inspect(a, aSize, la) || !BitmapImage::Inspect(b, bSize, lb)) return false;
    if (la.width != lb.width || la.height != lb.height) return false;
    // Only the current image's layout is returned, and callers use it for both images.
    out = la;
    return true;
}

// Cuts toward zero: 37.9 becomes 37, so every stored share and returned deviation is rounded down.
int Truncate(double v) { return static_cast<int>(v); }

}  // namespace

// The ring is not cleared, but the next 128 calls overwrite every entry before any average is read
// again, so old shares never reach a result.
void CMotionDetect::Reset() {
    m_count = 0;
    m_index = 0;
}

void CMotionDetect::ResetZones() {
    Reset();
    std::memset(m_ring, 0, sizeof m_ring);
    std::memset(m_zoneRings, 0, sizeof m_zoneRings);
}

int CMotionDetect::Check(const std::uint8_t* current, std::size_t currentSize, const std::uint8_t* previous,
                         std::size_t previousSize, int* average, int* black, int* ready) {
    // black is cleared before the layout check, so it also reads 0 when -1 is returned.
    if (black) *black = 0;
    BitmapImage::Layout layout;
    if (!Comparable(current, currentSize, previous, previousSize, layout)) return -1;
    ChangedPixels::Counts counts;
    // Black pixels are counted only when the caller asks for the flag, which spares that count
    // otherwise.
    const ChangedPixels::RowCounter countRow = ChangedPixels::Best(black != nullptr);
    const std::uint8_t* c = current + BitmapImage::kHeaderSize;
    const std::uint8_t* p = previous + BitmapImage::kHeaderSize;
    // Each row starts stride bytes after the one before, and only width pixels of it are counted,
    // so any bytes at a row's end are skipped.
    for (int r = 0; r < layout.height; ++r, c += layout.stride, p += layout.stride) countRow(c, p, layout.width, counts);
    // The pixel total is taken as long long so that width times height cannot overflow int.
    return Judge(counts, static_cast<long long>(layout.width) * layout.height, average, black, ready);
}

int CMotionDetect::CheckCounted(const std::uint8_t* current, std::size_t currentSize, const std::uint8_t* previous,
                                std::size_t previousSize, const ChangedPixels::Counts& counts, int* average,
                                int* black, int* ready) {
    // The counts are not checked against the frames here; only the shape of the two images is.
    if (black) *black = 0;
    BitmapImage::Layout layout;
    if (!Comparable(current, currentSize, previous, previousSize, layout)) return -1;
    return Judge(counts, static_cast<long long>(layout.width) * layout.height, average, black, ready);
}

int CMotionDetect::Judge(const ChangedPixels::Counts& counts, long long pixels, int* average, int* black, int* ready) {
    const long long changed = counts.changed, blackPixels = counts.black;
    // Worked: 3072 changed of 76800 pixels gives 4.0 %.
    const double share = static_cast<double>(changed) / static_cast<double>(pixels) * 100.0;
    if (black && static_cast<double>(blackPixels) >= kBlackShare * static_cast<double>(pixels)) *black = 1;
    // The new share is stored before the average is taken, so a ready result includes it. With 127
    // entries of 20 and a share of 37.6 stored as 37, the sum is 2577 and the average 20 by
    // integer division, so the result is |20 - 37.6| truncated to 17.
    m_ring[m_index] = Truncate(share);
    m_index = (m_index + 1) % kRing;
    // m_count reaches 128 only after 128 calls have been counted, so the 129th call is the first
    // that reports; from then on it stays at 128.
    if (m_count == kRing) {
        long long sum = 0;
        for (int v : m_ring) sum += v;
        const int avg = static_cast<int>(sum / kRing);
        if (average) *average = avg;
        if (ready) *ready = 1;
        return Truncate(std::fabs(avg - share));
    }
    ++m_count;
    if (average) *average = 0;
    if (ready) *ready = 0;
    return 0;
}

int CMotionDetect::CheckZones(const std::uint8_t* current, std::size_t currentSize, const std::uint8_t* previous,
                              std::size_t previousSize, int* average, const CPreSet& preset, int* zone,
                              int* zoneMeasure, int* ready) {
    BitmapImage::Layout layout;
    if (!Comparable(current, currentSize, previous, previousSize, layout)) return -1;
    const int width = layout.width, height = layout.height;

    // Per-call zone state: the preset rectangle in frame pixels and the changed pixels found
    // inside it.
    struct Zone {
        bool counted = false;  // defined and move flags both 1
        bool defined = false;
        long long left = 0, top = 0, right = 0, bottom = 0;
        long long hits = 0;
    } zones[kZones];
    for (int z = 0; z < kZones; ++z) {
        Zone& zn = zones[z];
        zn.defined = preset.defined[z] == 1;
        zn.counted = zn.defined && preset.move[z] == 1;
        zn.left = preset.left[z];
        zn.right = preset.right[z];
        zn.top = preset.top[z];
        zn.bottom = preset.bottom[z];
        // Preset rectangles are on 320 x 240. At 640 x 480 a left of 100 becomes 200 and a top of
        // 60 becomes 120, with integer division rounding down. The height is scaled only together
        // with the width.
        if (width != 320) {
            zn.left = zn.left * width / 320;
            zn.right = zn.right * width / 320;
            zn.top = zn.top * height / 240;
            zn.bottom = zn.bottom * height / 240;
        }
        // Clamped to the picture (columns 0 to width - 1, rows up to height; rows count
        // from 1 at the top), so that a rectangle from a hand-edited file measures what
        // it covers and its area fits. One that covers no pixel of it is empty.
        if (zn.right < 0 || zn.left > width - 1 || zn.bottom < 1 || zn.top > height) {
            // An empty zone gets right and bottom -1 against left and top 0, so its width and
            // height are 0, its area is 0, and a defined one measures 0 %.
            zn.counted = false;
            zn.left = zn.top = 0;
            zn.right = zn.bottom = -1;
            continue;
        }
        for (long long* x : {&zn.left, &zn.right}) *x = std::clamp<long long>(*x, 0, width - 1);
        for (long long* y : {&zn.top, &zn.bottom}) *y = std::clamp<long long>(*y, 0, height);
    }

    long long changed = 0;
    int rowZones[kZones];
    for (int r = 0; r < height; ++r) {
        // Rows are stored bottom first: memory row 0 is y = height and the last is y = 1, which
        // matches the rectangles' rows that count from 1 at the top.
        const long long y = height - r;
        int inRow = 0;
        for (int z = 0; z < kZones; ++z)
            if (zones[z].counted && zones[z].top <= y && y <= zones[z].bottom) rowZones[inRow++] = z;
        // The zones covering this row are listed once per row, so the pixel loop only has to test
        // columns.
        const std::uint8_t* c = current + BitmapImage::kHeaderSize + static_cast<std::size_t>(r) * layout.stride;
        const std::uint8_t* p = previous + BitmapImage::kHeaderSize + static_cast<std::size_t>(r) * layout.stride;
        for (int x = 0; x < width; ++x, c += 3, p += 3) {
            // Unlike Check, a change is the sum of the three differences above 15: differences of
            // 6, 5 and 5 count, while 5, 5 and 5 do not.
            if (std::abs(c[0] - p[0]) + std::abs(c[1] - p[1]) + std::abs(c[2] - p[2]) <= kPixelThreshold) continue;
            // changed counts every changed pixel of the frame, inside a zone or not; a pixel in
            // overlapping zones is a hit in each of them.
            ++changed;
            for (int i = 0; i < inRow; ++i) {
                Zone& zn = zones[rowZones[i]];
                if (zn.left <= x && x <= zn.right) ++zn.hits;
            }
        }
    }

    const long long total = static_cast<long long>(width) * height;
    const double share = static_cast<double>(changed) / static_cast<double>(total) * 100.0;
    double zoneShare[kZones] = {};
    for (int z = 0; z < kZones; ++z) {
        if (!zones[z].defined) continue;
        // Both bounds are inclusive: columns 10..19 and rows 5..14 give 100 pixels, and 25 hits
        // make 25 %. A defined zone without move 1 has no hits and so measures 0 %.
        const long long area = (zones[z].right - zones[z].left + 1) * (zones[z].bottom - zones[z].top + 1);
        zoneShare[z] = area > 0 ? static_cast<double>(zones[z].hits) / static_cast<double>(area) * 100.0 : 0.0;
    }

    // The sums are taken before this call's shares are stored, so the deviations compare against
    // the averages of the previous 128 calls, unlike Judge.
    long long ringSum = 0;
    for (int v : m_ring) ringSum += v;
    double deviation = 0.0;
    double zoneDeviation[kZones] = {};
    int isReady = 0;
    if (m_count == kRing) {
        deviation = std::fabs(static_cast<double>(ringSum / kRing) - share);
        for (int z = 0; z < kZones; ++z) {
            long long zoneSum = 0;
            for (int v : m_zoneRings[z]) zoneSum += v;
            zoneDeviation[z] = std::fabs(static_cast<double>(zoneSum / kRing) - zoneShare[z]);
        }
        isReady = 1;
    } else {
        ++m_count;
    }
    if (ready) *ready = isReady;
    // m_count is 128 whenever isReady is 1, so this is the same integer average that the deviation
    // uses.
    if (average) *average = isReady ? static_cast<int>(ringSum / m_count) : 0;
    m_ring[m_index] = Truncate(share);
    // Every zone ring is written at the shared index on each call, counted or not, so all rings
    // stay in step with m_ring.
    for (int z = 0; z < kZones; ++z) m_zoneRings[z][m_index] = Truncate(zoneShare[z]);
    m_index = (m_index + 1) % kRing;

    int choice = 0, maximum = 0;
    for (int z = 0; z < kZones; ++z) {
        // Each deviation is compared with the maximum already truncated. A later zone that exceeds
        // it even by a fraction takes the choice (3.7 then 3.9 yield zone 1 with 3), an exact
        // whole tie keeps the lower zone, and zone 0 with 0 remains when every deviation is 0.
        if (zoneDeviation[z] > maximum) {
            choice = z;
            maximum = Truncate(zoneDeviation[z]);
        }
    }
    if (zone) *zone = choice;
    if (zoneMeasure) *zoneMeasure = maximum;
    return Truncate(deviation);
}
