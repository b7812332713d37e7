/*
 * Counts, in one row of 3-byte pixels, the pixels that differ from the previous frame by more than
 * kChannelThreshold in all three channels. It optionally also counts black ones, whose three
 * current bytes are all zero. A plain loop, an SSE2 version taking 16 pixels a step and an AVX2
 * version taking 32 give the same counts. Each wider version passes its leftover pixels to the
 * next narrower one. Best picks the fastest version the processor supports, once per process.
 */
#include "video/motion/ChangedPixels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KAVORN_X86 1
#endif

namespace ChangedPixels {
namespace {

// Subtracting the smaller from the larger, so unsigned arithmetic never wraps.
inline unsigned AbsDiff(unsigned a, unsigned b) { return a > b ? a - b : b - a; }

}  // namespace

template <bool kBlack>
void CountRowPlainOf(const std::uint8_t* c, const std::uint8_t* p, int width, Counts& counts);

template <bool kBlack>
void CountRowPlainOf(const std::uint8_t* c, const std::uint8_t* p, int width, Counts& counts) {
    // Local totals keep the loop from writing through counts on every pixel.
    long long changed = 0, black = 0;
    for (const std::uint8_t* end = c + static_cast<long>(width) * 3; c < end; c += 3, p += 3) {
        // Each comparison yields 0 or 1, and & counts a pixel only when all three channels moved
        // past the threshold; one quiet channel leaves it out.
        changed += (AbsDiff(c[0], p[0]) > kChannelThreshold) & (AbsDiff(c[1], p[1]) > kChannelThreshold) &
                   (AbsDiff(c[2], p[2]) > kChannelThreshold);
        // With kBlack false the black total stays 0 and the test is compiled out.
        if constexpr (kBlack) black += (c[0] | c[1] | c[2]) == 0;
    }
    counts.changed += changed;
    counts.black += black;
}

void CountRowPlain(const std::uint8_t* c, const std::uint8_t* p, int width, Counts& counts) {
    CountRowPlainOf<true>(c, p, width, counts);
}

#if defined(KAVORN_X86)
// Both variants take the pixels 16 at a time (48 bytes). Per byte: 1 when it changed
// by more than the threshold, plus 2 when the current byte is 0. A pixel counts when
// its three bytes all have the bit, which the flags ANDed with themselves moved on by
// one and by two bytes show at the pixel's first byte (marked in `first`). Changed
// pixels gather in the low half of a byte of sums and black ones in the high half,
// each at most 3 a step, so the sums are added up every 5 steps.
namespace {

// Five steps add at most 5 to each nibble of the byte sums, so changed counts never carry into the
// black half.
constexpr int kStepsPerSum = 5;

template <bool kBlack>
__m128i Flags128(const std::uint8_t* c, const std::uint8_t* p) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Saturating subtraction both ways leaves the absolute difference in one result and 0 in the
    // other, so their OR is the absolute difference.
    const __m128i diff = _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a));
    // A difference at or below the threshold subtracts to 0 and compares equal, so small marks
    // bytes that did not change enough.
    const __m128i small = _mm_cmpeq_epi8(_mm_subs_epu8(diff, _mm_set1_epi8(kChannelThreshold)), zero);
    if constexpr (!kBlack) return _mm_andnot_si128(small, _mm_set1_epi8(1));
    return _mm_or_si128(_mm_andnot_si128(small, _mm_set1_epi8(1)), _mm_and_si128(_mm_cmpeq_epi8(a, zero), _mm_set1_epi8(2)));
}

// m's bytes ANDed with the next one and the one after (next holds the bytes after m).
template <bool kBlack>
__m128i Whole128(__m128i m, __m128i next, __m128i first) {
    // Byte i takes m[i+1], and lane 15 takes next's first byte, so a pixel that spans two vectors
    // is still checked whole.
    const __m128i on1 = _mm_or_si128(_mm_srli_si128(m, 1), _mm_slli_si128(next, 15));
    const __m128i on2 = _mm_or_si128(_mm_srli_si128(m, 2), _mm_slli_si128(next, 14));
    // first's value 3 keeps both flag bits only at lanes where a pixel starts.
    const __m128i w = _mm_and_si128(_mm_and_si128(m, on1), _mm_and_si128(on2, first));
    if constexpr (!kBlack) return w;  // only bit 0 can be set
    // Bit 1 moves to bit 4, the black nibble; the 16-bit shift by 3 never carries it out of its
    // own byte.
    return _mm_or_si128(_mm_and_si128(w, _mm_set1_epi8(1)), _mm_slli_epi16(_mm_and_si128(w, _mm_set1_epi8(2)), 3));
}

template <bool kBlack>
void AddUp128(__m128i& sums, Counts& counts) {
    const __m128i zero = _mm_setzero_si128();
    // Summing bytes against zero adds the eight bytes of each 64-bit half into that half's low
    // bits; the two halves give the row's changed total.
    const __m128i changed = _mm_sad_epu8(_mm_and_si128(sums, _mm_set1_epi8(0x0F)), zero);
    counts.changed += _mm_cvtsi128_si32(changed) + _mm_cvtsi128_si32(_mm_srli_si128(changed, 8));
    if constexpr (kBlack) {
        // The 16-bit shift brings each byte's high nibble down, and the mask drops the bits
        // shifted in from the neighbouring byte.
        const __m128i black = _mm_sad_epu8(_mm_and_si128(_mm_srli_epi16(sums, 4), _mm_set1_epi8(0x0F)), zero);
        counts.black += _mm_cvtsi128_si32(black) + _mm_cvtsi128_si32(_mm_srli_si128(black, 8));
    }
    sums = zero;
}

template <bool kBlack>
void CountRowSse2(const std::uint8_t* c, const std::uint8_t* p, int width, Counts& counts) {
    // Pixels in the 48 bytes start at lanes 0, 3, ..., 15 of m0, lanes 2, 5, ..., 14 of m1 and
    // lanes 1, 4, ..., 13 of m2; each lane is marked in only one mask.
    const __m128i first0 = _mm_setr_epi8(3, 0, 0, 3, 0, 0, 3, 0, 0, 3, 0, 0, 3, 0, 0, 3);
    const __m128i first1 = _mm_setr_epi8(0, 0, 3, 0, 0, 3, 0, 0, 3, 0, 0, 3, 0, 0, 3, 0);
    const __m128i first2 = _mm_setr_epi8(0, 3, 0, 0, 3, 0, 0, 3, 0, 0, 3, 0, 0, 3, 0, 0);
    __m128i sums = _mm_setzero_si128();
    int steps = 0, x = 0;
    for (; x + 16 <= width; x += 16, c += 48, p += 48) {
        const __m128i m0 = Flags128<kBlack>(c, p), m1 = Flags128<kBlack>(c + 16, p + 16),
                      m2 = Flags128<kBlack>(c + 32, p + 32);
        sums = _mm_add_epi8(sums, _mm_add_epi8(_mm_add_epi8(Whole128<kBlack>(m0, m1, first0), Whole128<kBlack>(m1, m2, first1)),
                                               Whole128<kBlack>(m2, _mm_setzero_si128(), first2)));
        if (++steps == kStepsPerSum) {
            AddUp128<kBlack>(sums, counts);
            steps = 0;
        }
    }
    AddUp128<kBlack>(sums, counts);
    // c and p already point past the pixels handled; for example, width 20 leaves 4 pixels for the
    // plain loop.
    CountRowPlainOf<kBlack>(c, p, width - x, counts);
}

// The same on two runs of 16 pixels at once, one in each 128-bit half.
#define KAVORN_AVX2 __attribute__((target("avx2"), always_inline)) inline

// The low half gets the part-th 16 bytes of the first 48-byte group and the high half those of the
// next group, so each half has the SSE2 layout.
KAVORN_AVX2 __m256i Load2(const std::uint8_t* q, int part) {
    return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(q + 48 + part * 16),
                               reinterpret_cast<const __m128i*>(q + part * 16));
}

template <bool kBlack>
KAVORN_AVX2 __m256i Flags256(const std::uint8_t* c, const std::uint8_t* p, int part) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i a = Load2(c, part), b = Load2(p, part);
    const __m256i diff = _mm256_or_si256(_mm256_subs_epu8(a, b), _mm256_subs_epu8(b, a));
    const __m256i small = _mm256_cmpeq_epi8(_mm256_subs_epu8(diff, _mm256_set1_epi8(kChannelThreshold)), zero);
    if constexpr (!kBlack) return _mm256_andnot_si256(small, _mm256_set1_epi8(1));
    return _mm256_or_si256(_mm256_andnot_si256(small, _mm256_set1_epi8(1)),
                           _mm256_and_si256(_mm256_cmpeq_epi8(a, zero), _mm256_set1_epi8(2)));
}

template <bool kBlack>
KAVORN_AVX2 __m256i Whole256(__m256i m, __m256i next, __m256i first) {
    // alignr works within each 128-bit lane, so each half is shifted exactly as Whole128 shifts
    // one vector.
    const __m256i on1 = _mm256_alignr_epi8(next, m, 1), on2 = _mm256_alignr_epi8(next, m, 2);
    const __m256i w = _mm256_and_si256(_mm256_and_si256(m, on1), _mm256_and_si256(on2, first));
    if constexpr (!kBlack) return w;
    return _mm256_or_si256(_mm256_and_si256(w, _mm256_set1_epi8(1)),
                           _mm256_slli_epi16(_mm256_and_si256(w, _mm256_set1_epi8(2)), 3));
}

template <bool kBlack>
KAVORN_AVX2 void AddUp256(__m256i& sums, Counts& counts) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i changed = _mm256_sad_epu8(_mm256_and_si256(sums, _mm256_set1_epi8(0x0F)), zero);
    // The byte sums give four 64-bit totals, one per 8 bytes, which are added together.
    counts.changed += _mm256_extract_epi64(changed, 0) + _mm256_extract_epi64(changed, 1) +
                      _mm256_extract_epi64(changed, 2) + _mm256_extract_epi64(changed, 3);
    if constexpr (kBlack) {
        const __m256i black =
            _mm256_sad_epu8(_mm256_and_si256(_mm256_srli_epi16(sums, 4), _mm256_set1_epi8(0x0F)), zero);
        counts.black += _mm256_extract_epi64(black, 0) + _mm256_extract_epi64(black, 1) +
                        _mm256_extract_epi64(black, 2) + _mm256_extract_epi64(black, 3);
    }
    sums = zero;
}

template <bool kBlack>
__attribute__((target("avx2"))) void CountRowAvx2(const std::uint8_t* c, const std::uint8_t* p, int width,
                                                  Counts& counts) {
    const __m256i first0 = _mm256_setr_epi8(3, 0, 0, 3, 0, 0, 3, 0, 0, 3, 0, 0, 3, 0, 0, 3, 3, 0, 0, 3, 0, 0, 3, 0, 0, 3,
                                            0, 0, 3, 0, 0, 3);
    const __m256i first1 = _mm256_setr_epi8(0, 0, 3, 0, 0, 3, 0, 0, 3, 0, 0, 3, 0, 0, 3, 0, 0, 0, 3, 0, 0, 3, 0, 0, 3, 0,
                                            0, 3, 0, 0, 3, 0);
    const __m256i first2 = _mm256_setr_epi8(0, 3, 0, 0, 3, 0, 0, 3, 0, 0, 3, 0, 0, 3, 0, 0, 0, 3, 0, 0, 3, 0, 0, 3, 0, 0,
                                            3, 0, 0, 3, 0, 0);
    __m256i sums = _mm256_setzero_si256();
    int steps = 0, x = 0;
    for (; x + 32 <= width; x += 32, c += 96, p += 96) {
        const __m256i m0 = Flags256<kBlack>(c, p, 0), m1 = Flags256<kBlack>(c, p, 1), m2 = Flags256<kBlack>(c, p, 2);
        sums = _mm256_add_epi8(sums, _mm256_add_epi8(_mm256_add_epi8(Whole256<kBlack>(m0, m1, first0),
                                                                     Whole256<kBlack>(m1, m2, first1)),
                                                     Whole256<kBlack>(m2, _mm256_setzero_si256(), first2)));
        if (++steps == kStepsPerSum) {
            AddUp256<kBlack>(sums, counts);
            steps = 0;
        }
    }
    AddUp256<kBlack>(sums, counts);
    // For example, width 100 takes 3 AVX2 steps (96 pixels) and leaves 4, which SSE2 passes on to
    // the plain loop.
    CountRowSse2<kBlack>(c, p, width - x, counts);
}

#undef KAVORN_AVX2

}  // namespace

RowCounter Sse2(bool black) { return black ? CountRowSse2<true> : CountRowSse2<false>; }

RowCounter Avx2(bool black) {
    // Checked at run time, so a build for x86 still runs on processors without AVX2, where Fastest
    // falls through to SSE2.
    if (!__builtin_cpu_supports("avx2")) return nullptr;
    return black ? CountRowAvx2<true> : CountRowAvx2<false>;
}

#else

RowCounter Sse2(bool) { return nullptr; }
RowCounter Avx2(bool) { return nullptr; }

#endif

RowCounter Plain(bool black) { return black ? CountRowPlainOf<true> : CountRowPlainOf<false>; }

namespace {

RowCounter Fastest(bool black) {
    if (RowCounter avx2 = Avx2(black)) return avx2;
    if (RowCounter sse2 = Sse2(black)) return sse2;
    return Plain(black);
}

}  // namespace

RowCounter Best(bool black) {
    // Both variants are chosen on the first call and kept; the static is initialised once even
    // with several calling threads.
    static const RowCounter best[2] = {Fastest(false), Fastest(true)};
    return best[black ? 1 : 0];
}

}  // namespace ChangedPixels
