/*
 * Measures motion between two same-sized 24-bit bitmaps, a current frame and a previous one. Check
 * counts pixels whose three channels each changed by more than 10, plus black pixels, and turns
 * the changed count into a percentage of the frame. It keeps that percentage in a ring of kRing
 * entries, and once the ring is full it returns how far the current share lies from the ring's
 * average. CheckZones measures change by the summed channel difference, both over the frame and
 * per preset zone, and it also reports the zone that strays most. Both methods share m_ring,
 * m_index and m_count. Reset only restarts the filling, and ResetZones also zeroes every ring.
 */
#include "video/MotionDetect.h"

#include "cameras/PreSet.h"
#include "video/BitmapImage.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int kChannelThreshold = 10;  // whole-frame check, per channel
constexpr int kPixelThreshold = 15;    // zone check, sum of the channels
constexpr double kBlackShare = 0.9;

// Both images are bitmaps of one size; their layout in out.
bool Comparable(const std::uint8_t* a, std::size_t aSize, const std::uint8_t* b, std::size_t bSize,
                BitmapImage::Layout& out) {
    // Null pointers, buffers under two bytes and data without the "BM" signature are turned away
    // before Inspect parses any header, so callers get -1.
    if (!a || !b || aSize < 2 || bSize < 2 || std::memcmp(a, "BM", 2) != 0 || std::memcmp(b, "BM", 2) != 0) return false;
    BitmapImage::Layout la, lb;
    if (!BitmapImage::Inspect(a, aSize, la) || !BitmapImage::Inspect(b, bSize, lb)) return false;
    if (la.width != lb.width || la.height != lb.height) return false;
    out = la;
    return true;
}

// Truncates toward zero: 12.9 gives 12.
int Truncate(double v) { return static_cast<int>(v); }

// Changed and black pixels of one row: changed when each of the three channels differs
// by more than kChannelThreshold, black when all three channels of the current pixel
// are 0.
struct PixelCounts {
    long long changed = 0;
    long long black = 0;
};

inline unsigned AbsDiff(unsigned a, unsigned b) { return a > b ? a - b : b - a; }

void CountPixels(const std::uint8_t* c, const std::uint8_t* p, int width, PixelCounts& counts) {
    long long changed = 0, black = 0;
    for (const std::uint8_t* end = c + static_cast<std::size_t>(width) * 3; c < end; c += 3, p += 3) {
        // Each comparison is 0 or 1, and & joins them without branching, so a pixel counts only
        // when all three channels moved.
        changed += (AbsDiff(c[0], p[0]) > kChannelThreshold) & (AbsDiff(c[1], p[1]) > kChannelThreshold) &
                   (AbsDiff(c[2], p[2]) > kChannelThreshold);
        // Only the current frame's pixel is tested for black.
        black += (c[0] | c[1] | c[2]) == 0;
    }
    counts.changed += changed;
    counts.black += black;
}

#if defined(__SSE2__)
// 16 pixels (48 bytes) at a time: per byte, "changed by more than the threshold" and
// "is 0" as 0xFF masks; a pixel counts when the masks of its three bytes are all set,
// which the masks ANDed with themselves moved by one and two bytes show at its first
// byte. Counts gather per byte (at most 3 a step) and are added up before they can
// overflow.
void CountRow(const std::uint8_t* c, const std::uint8_t* p, int width, PixelCounts& counts) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i threshold = _mm_set1_epi8(static_cast<char>(kChannelThreshold));
    // Used to invert the equal-to-zero masks.
    const __m128i ones = _mm_set1_epi8(-1);
    // The first bytes of pixels in the three 16-byte parts of 48 bytes.
    const __m128i first0 = _mm_setr_epi8(-1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1);
    // Pixels start at bytes 0, 3, ..., 45 of the 48. In the second 16-byte part they start at
    // offsets 2, 5, 8, 11 and 14, and in the third at offsets 1, 4, 7, 10 and 13.
    const __m128i first1 = _mm_setr_epi8(0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0);
    const __m128i first2 = _mm_setr_epi8(0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0);
    // Per-byte 8-bit counters, emptied by addUp before any can pass 255.
    __m128i changedSum = zero, blackSum = zero;
    int gathered = 0;
    const auto addUp = [&] {
        // _mm_sad_epu8 against zero adds each group of 8 byte counters into one 64-bit half, so
        // the two halves together hold the whole count.
        const __m128i ch = _mm_sad_epu8(changedSum, zero), bl = _mm_sad_epu8(blackSum, zero);
        counts.changed += _mm_cvtsi128_si32(ch) + _mm_cvtsi128_si32(_mm_srli_si128(ch, 8));
        counts.black += _mm_cvtsi128_si32(bl) + _mm_cvtsi128_si32(_mm_srli_si128(bl, 8));
        changedSum = blackSum = zero;
        gathered = 0;
    };
    const auto masks = [&](const std::uint8_t* a, const std::uint8_t* b, __m128i& moved, __m128i& isZero) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
        // Saturating subtraction in both directions gives |a-b| per byte. diff minus threshold
        // saturates to 0 exactly when diff <= 10, so the inverted equality mask marks differences
        // above 10.
        const __m128i diff = _mm_or_si128(_mm_subs_epu8(va, vb), _mm_subs_epu8(vb, va));
        moved = _mm_xor_si128(_mm_cmpeq_epi8(_mm_subs_epu8(diff, threshold), zero), ones);
        isZero = _mm_cmpeq_epi8(va, zero);
    };
    // m ANDed with itself one and two bytes on (the bytes after m come from next).
    const auto whole = [](__m128i m, __m128i next, __m128i first) {
        // The byte at i takes the mask of byte i+1, and the top byte comes from the next part. For
        // the third part, next is zero, but its last pixel at offset 13 needs only bytes 14 and 15
        // of the same part.
        const __m128i on1 = _mm_or_si128(_mm_srli_si128(m, 1), _mm_slli_si128(next, 15));
        const __m128i on2 = _mm_or_si128(_mm_srli_si128(m, 2), _mm_slli_si128(next, 14));
        return _mm_and_si128(_mm_and_si128(m, on1), _mm_and_si128(on2, first));
    };
    int x = 0;
    for (; x + 16 <= width; x += 16, c += 48, p += 48) {
        __m128i m0, m1, m2, z0, z1, z2;
        masks(c, p, m0, z0);
        masks(c + 16, p + 16, m1, z1);
        masks(c + 32, p + 32, m2, z2);
        // A mask is -1 per counted byte, so subtracting adds one.
        changedSum = _mm_sub_epi8(changedSum, whole(m0, m1, first0));
        changedSum = _mm_sub_epi8(changedSum, whole(m1, m2, first1));
        changedSum = _mm_sub_epi8(changedSum, whole(m2, zero, first2));
        blackSum = _mm_sub_epi8(blackSum, whole(z0, z1, first0));
        blackSum = _mm_sub_epi8(blackSum, whole(z1, z2, first1));
        blackSum = _mm_sub_epi8(blackSum, whole(z2, zero, first2));
        // Each step adds at most 3 to a byte counter, and 85 x 3 = 255, so flushing every 85 steps
        // avoids wrapping.
        if (++gathered == 85) addUp();
    }
    addUp();
    // The width mod 16 pixels left over go through the scalar count, with c and p already moved
    // past the vector part.
    CountPixels(c, p, width - x, counts);
}
#else
void CountRow(const std::uint8_t* c, const std::uint8_t* p, int width, PixelCounts& counts) {
    CountPixels(c, p, width, counts);
}
#endif


}  // namespace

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
    if (black) *black = 0;
    BitmapImage::Layout layout;
    if (!Comparable(current, currentSize, previous, previousSize, layout)) return -1;
    const long long pixels = static_cast<long long>(layout.width) * layout.height;
    PixelCounts counts;
    const std::uint8_t* c = current + BitmapImage::kHeaderSize;
    const std::uint8_t* p = previous + BitmapImage::kHeaderSize;
    // Rows are walked by stride from just after the header, which skips the row padding. Row order
    // does not matter for the counts.
    for (int r = 0; r < layout.height; ++r, c += layout.stride, p += layout.stride) CountRow(c, p, layout.width, counts);
    const long long changed = counts.changed, blackPixels = counts.black;
    // Example: 320 x 240 = 76800 pixels with 3840 changed gives 5.0.
    const double share = static_cast<double>(changed) / static_cast<double>(pixels) * 100.0;
    // Black when at least 90% of pixels are 0 in all channels.
    if (black && static_cast<double>(blackPixels) >= kBlackShare * static_cast<double>(pixels)) *black = 1;
    // The share is stored before the full-ring test, so the average below includes the current
    // frame.
    m_ring[m_index] = Truncate(share);
    m_index = (m_index + 1) % kRing;
    // For the first kRing calls m_count climbs and the result is 0 with ready 0. From the next
    // call on, the deviation is returned.
    if (m_count == kRing) {
        long long sum = 0;
        for (int v : m_ring) sum += v;
        const int avg = static_cast<int>(sum / kRing);
        if (average) *average = avg;
        if (ready) *ready = 1;
        // The integer average minus the double share, taken as an absolute value and truncated.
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
        // Zone bounds are stored for a 320 x 240 frame and scaled only when the width differs from
        // 320. Example: at width 640, a left bound of 100 becomes 200.
        if (width != 320) {
            zn.left = zn.left * width / 320;
            zn.right = zn.right * width / 320;
            zn.top = zn.top * height / 240;
            zn.bottom = zn.bottom * height / 240;
        }
    }

    long long changed = 0;
    int rowZones[kZones];
    for (int r = 0; r < height; ++r) {
        // Stored rows run from the bottom, so y goes from height at the first stored row down to
        // 1.
        const long long y = height - r;
        int inRow = 0;
        // The zones covering this row are gathered once, so the pixel loop only tests x.
        for (int z = 0; z < kZones; ++z)
            if (zones[z].counted && zones[z].top <= y && y <= zones[z].bottom) rowZones[inRow++] = z;
        const std::uint8_t* c = current + BitmapImage::kHeaderSize + static_cast<std::size_t>(r) * layout.stride;
        const std::uint8_t* p = previous + BitmapImage::kHeaderSize + static_cast<std::size_t>(r) * layout.stride;
        for (int x = 0; x < width; ++x, c += 3, p += 3) {
            // The bytes promote to int, so each difference may be negative before abs. A summed
            // difference of 15 or less counts as unchanged.
            if (std::abs(c[0] - p[0]) + std::abs(c[1] - p[1]) + std::abs(c[2] - p[2]) <= kPixelThreshold) continue;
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
        // The bounds are inclusive. Example: left 10, right 19, top 0, bottom 9 gives 100 pixels,
        // and 25 hits make 25.0. An empty or inverted zone gets 0.
        const long long area = (zones[z].right - zones[z].left + 1) * (zones[z].bottom - zones[z].top + 1);
        zoneShare[z] = area > 0 ? static_cast<double>(zones[z].hits) / static_cast<double>(area) * 100.0 : 0.0;
    }

    // Unlike Check, the ring is summed before the current share is stored, so the average covers
    // the previous kRing frames.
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
    // When ready, m_count equals kRing, so this is the ring average.
    if (average) *average = isReady ? static_cast<int>(ringSum / m_count) : 0;
    m_ring[m_index] = Truncate(share);
    for (int z = 0; z < kZones; ++z) m_zoneRings[z][m_index] = Truncate(zoneShare[z]);
    m_index = (m_index + 1) % kRing;

    // Zone 0 with measure 0 is reported when no zone deviates above 0. Each deviation is compared
    // against the truncated maximum. Example: deviations 3.4 then 3.7 leave maximum 3 after the
    // first, so the second zone is chosen with measure 3.
    int choice = 0, maximum = 0;
    for (int z = 0; z < kZones; ++z) {
        if (zoneDeviation[z] > maximum) {
            choice = z;
            maximum = Truncate(zoneDeviation[z]);
        }
    }
    if (zone) *zone = choice;
    if (zoneMeasure) *zoneMeasure = maximum;
    return Truncate(deviation);
}
