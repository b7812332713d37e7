#include "video/screens/PictureReducer.h"

#include "video/picture/JpegCodec.h"

#include <algorithm>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

int Ceil(int v, int d) { return (v + d - 1) / d; }

std::uint32_t Bgrx(unsigned b, unsigned g, unsigned r) { return 0xFF000000u | r << 16 | g << 8 | b; }

// Three bytes (blue, green, red) and the one after them, as one word.
std::uint32_t Load4(const std::uint8_t* s) {
    std::uint32_t v;
    std::memcpy(&v, s, sizeof v);
    return v;
}

// Where block row by goes: row by from the left, or turned row H - 1 - by from the right.
struct Target {
    std::uint32_t* first;
    std::ptrdiff_t step;
};

Target TargetRow(ScreenPicture& out, int by, bool flip) {
    const int row = flip ? out.height - 1 - by : by;
    std::uint32_t* start = out.pixels.get() + static_cast<std::size_t>(row) * static_cast<std::size_t>(out.stride / 4);
    return flip ? Target{start + out.width - 1, -1} : Target{start, 1};
}

// Pixels x to n - 1 of a row of 3-byte pixels to words; the last one is read by itself
// so that nothing beyond the row is read.
void WordsFrom(const std::uint8_t* __restrict row, int x, int n, Target t) {
    const std::uint8_t* s = row + static_cast<std::size_t>(x) * 3;
    std::uint32_t* __restrict p = t.first + t.step * x;
    for (; x + 1 < n; ++x, s += 3, p += t.step) *p = Load4(s) | 0xFF000000u;
    if (x < n) *p = Bgrx(s[0], s[1], s[2]);
}

void WordsPlain(const std::uint8_t* row, int n, Target t) { WordsFrom(row, 0, n, t); }

// For the 1/2 case: the picture pixels of a row pair from first on, each the average
// of its 2 x 2 block as an average of averages (rounded up by at most one, which the
// screen does not show), byte i of a block row with byte i + 3 (the same channel of the
// block's second pixel). Pixel k's block starts at byte 6k of both rows.
std::uint32_t PairPixel(const std::uint8_t* a, const std::uint8_t* b) {
    const auto avg = [](unsigned x, unsigned y) { return (x + y + 1) / 2; };
    const auto channel = [&](int c) { return avg(avg(a[c], b[c]), avg(a[c + 3], b[c + 3])); };
    return Bgrx(channel(0), channel(1), channel(2));
}

// Picture pixels k on of the row pair a, b of width pixels, the last one from a block
// one pixel wide when the width is odd.
void HalfFrom(const std::uint8_t* a, const std::uint8_t* b, int k, int width, Target t) {
    const int pairs = width / 2;  // whole 2-pixel blocks
    for (; k < pairs; ++k) t.first[t.step * k] = PairPixel(a + k * 6, b + k * 6);
    if (width % 2 != 0) {
        const std::size_t i = static_cast<std::size_t>(width - 1) * 3;
        t.first[t.step * pairs] = Bgrx((a[i] + b[i] + 1u) / 2, (a[i + 1] + b[i + 1] + 1u) / 2, (a[i + 2] + b[i + 2] + 1u) / 2);
    }
}

void HalfPlain(const std::uint8_t* a, const std::uint8_t* b, int width, Target t) { HalfFrom(a, b, 0, width, t); }

void WidenFrom(const std::uint8_t* __restrict row, std::uint16_t* __restrict sum, std::size_t i, std::size_t bytes) {
    for (; i < bytes; ++i) sum[i] = row[i];
}

void AccumulateFrom(const std::uint8_t* __restrict row, std::uint16_t* __restrict sum, std::size_t i,
                    std::size_t bytes) {
    for (; i < bytes; ++i) sum[i] = static_cast<std::uint16_t>(sum[i] + row[i]);
}

void WidenPlain(const std::uint8_t* row, std::uint16_t* sum, std::size_t bytes) { WidenFrom(row, sum, 0, bytes); }

void AccumulatePlain(const std::uint8_t* row, std::uint16_t* sum, std::size_t bytes) { AccumulateFrom(row, sum, 0, bytes); }

// x / n rounded, for x + n / 2 below 2^16 and n up to 64, by a multiply with the
// reciprocal rounded up: its error, below x / 2^32, never reaches the 1 / n that would
// change the quotient.
class RoundedDivision {
public:
    explicit RoundedDivision(unsigned n) : m_half(n / 2), m_reciprocal(((std::uint64_t{1} << 32) + n - 1) / n) {}
    unsigned operator()(unsigned x) const { return static_cast<unsigned>(((x + m_half) * m_reciprocal) >> 32); }

private:
    unsigned m_half;
    std::uint64_t m_reciprocal;
};

// Picture pixels bx to count - 1 of blocks cols pixels wide (Cols when given) and rows
// high, from the block row's byte sums.
template <int Cols>
void BlockPixels(const std::uint16_t* sums, int cols, int rows, int bx, int count, Target t) {
    if constexpr (Cols > 0) cols = Cols;
    const RoundedDivision divide(static_cast<unsigned>(rows * cols));
    const std::uint16_t* s = sums + static_cast<std::size_t>(bx) * cols * 3;
    for (std::uint32_t* p = t.first + t.step * bx; bx < count; ++bx, p += t.step) {
        unsigned b = 0, g = 0, r = 0;
        for (int c = 0; c < cols; ++c, s += 3) {
            b += s[0];
            g += s[1];
            r += s[2];
        }
        *p = Bgrx(divide(b), divide(g), divide(r));
    }
}

// The whole blocks of a block row, scale 4 or 8 pixels wide.
void BlocksPlain(const std::uint16_t* sums, int scale, int rows, int count, Target t) {
    if (scale == 4)
        BlockPixels<4>(sums, 4, rows, 0, count, t);
    else
        BlockPixels<8>(sums, 8, rows, 0, count, t);
}

#if defined(__SSE2__)
void WidenSse2(const std::uint8_t* __restrict row, std::uint16_t* __restrict sum, std::size_t bytes) {
    std::size_t i = 0;
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= bytes; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sum + i), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sum + i + 8), _mm_unpackhi_epi8(v, zero));
    }
    WidenFrom(row, sum, i, bytes);
}

void AccumulateSse2(const std::uint8_t* __restrict row, std::uint16_t* __restrict sum, std::size_t bytes) {
    std::size_t i = 0;
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= bytes; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        __m128i* lo = reinterpret_cast<__m128i*>(sum + i);
        __m128i* hi = reinterpret_cast<__m128i*>(sum + i + 8);
        _mm_storeu_si128(lo, _mm_add_epi16(_mm_loadu_si128(lo), _mm_unpacklo_epi8(v, zero)));
        _mm_storeu_si128(hi, _mm_add_epi16(_mm_loadu_si128(hi), _mm_unpackhi_epi8(v, zero)));
    }
    AccumulateFrom(row, sum, i, bytes);
}

// The same averages for the bytes from a and b on: valid at bytes 0-2, 6-8 and 12-14
// (pixels 0, 1, 2); reads 19 bytes of each row.
__m128i PairAverages(const std::uint8_t* a, const std::uint8_t* b) {
    const auto at = [](const std::uint8_t* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
    return _mm_avg_epu8(_mm_avg_epu8(at(a), at(b)), _mm_avg_epu8(at(a + 3), at(b + 3)));
}

// Four picture pixels from 27 bytes of both rows, as four words.
__m128i FourPairPixels(const std::uint8_t* a, const std::uint8_t* b) {
    const __m128i lo = PairAverages(a, b);          // pixels 0, 1, 2
    const __m128i hi = PairAverages(a + 8, b + 8);  // pixel 3 at bytes 10-12
    const auto lane = [](int k) {
        return _mm_set_epi32(k == 3 ? 0xFFFFFF : 0, k == 2 ? 0xFFFFFF : 0, k == 1 ? 0xFFFFFF : 0, k == 0 ? 0xFFFFFF : 0);
    };
    const __m128i words = _mm_or_si128(
        _mm_or_si128(_mm_and_si128(lo, lane(0)), _mm_and_si128(_mm_srli_si128(lo, 2), lane(1))),
        _mm_or_si128(_mm_and_si128(_mm_srli_si128(lo, 4), lane(2)), _mm_and_si128(_mm_slli_si128(hi, 2), lane(3))));
    return _mm_or_si128(words, _mm_set1_epi32(static_cast<int>(0xFF000000u)));
}

// Picture pixels k on, four at a time while 27 bytes are left; the next pixel's index.
int FourPairSteps(const std::uint8_t* a, const std::uint8_t* b, int k, int width, Target t) {
    const int pairs = width / 2;
    const std::size_t bytes = static_cast<std::size_t>(width) * 3;
    for (; static_cast<std::size_t>(k) * 6 + 27 <= bytes && k + 4 <= pairs; k += 4) {
        const __m128i words = FourPairPixels(a + k * 6, b + k * 6);
        if (t.step > 0)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(t.first + k), words);
        else  // turned: the four words in the other order, ending at pixel k
            _mm_storeu_si128(reinterpret_cast<__m128i*>(t.first - k - 3), _mm_shuffle_epi32(words, _MM_SHUFFLE(0, 1, 2, 3)));
    }
    return k;
}

void HalfSse2(const std::uint8_t* a, const std::uint8_t* b, int width, Target t) {
    HalfFrom(a, b, FourPairSteps(a, b, 0, width, t), width, t);
}

// Eight pixels a step. Each 128-bit half makes four: the low half pixels 0-3 (bytes 0-23
// of the step), the high half pixels 4-7 (bytes 24-47), and a turned row takes them the
// other way round. A half cannot hold the 24 bytes of its four pixels, so it takes two
// windows of 16: bytes 0-15 and 9-24 of its part (low half) or 23-38 and 32-47 of the
// step (high half), none beyond the step. Rows a and b are averaged, then each byte with
// the one 3 bytes on (the pixel's second one), which puts the pixels at bytes 0, 6 of the
// first window and 3, 9 of the second (low half), 1, 7 and 4, 10 (high half): one blend
// takes both windows into one register and one shuffle puts the pixels in their words.
#define KAVORN_AVX2 __attribute__((target("avx2"), always_inline)) inline

// Two 16-byte windows, at p + lo in the low half and p + hi in the high one, swapped when
// the row is turned.
template <bool Turned>
KAVORN_AVX2 __m256i Windows(const std::uint8_t* p, int lo, int hi) {
    const auto* l = reinterpret_cast<const __m128i*>(p + lo);
    const auto* h = reinterpret_cast<const __m128i*>(p + hi);
    return Turned ? _mm256_loadu2_m128i(l, h) : _mm256_loadu2_m128i(h, l);
}

// Words for pixels k to k + 7 with their alpha bytes set; turned, already in the other
// order, they end at pixel k.
template <bool Turned>
KAVORN_AVX2 void StoreEight(std::uint32_t* first, int k, __m256i words) {
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(Turned ? first - k - 7 : first + k), _mm256_or_si256(words, alpha));
}

// A window's bytes averaged between the rows and then with the byte 3 on.
KAVORN_AVX2 __m256i PairAverages(__m256i a, __m256i b) {
    const __m256i v = _mm256_avg_epu8(a, b);
    return _mm256_avg_epu8(v, _mm256_srli_si256(v, 3));
}

template <bool Turned>
__attribute__((target("avx2"))) int EightPairSteps(const std::uint8_t* a, const std::uint8_t* b, int pairs,
                                                   std::uint32_t* first) {
    constexpr char Z = -128;  // a shuffle's 0 (the alpha byte, set after)
    // The second window's bytes: 3-5 and 9-11 (low half), 4-6 and 10-12 (high half), the
    // halves swapped when turned; then pixels 0-3 and 4-7, or turned 7-4 and 3-0.
    const __m256i second = Turned ? _mm256_setr_epi8(0, 0, 0, 0, -1, -1, -1, 0, 0, 0, -1, -1, -1, 0, 0, 0,  //
                                                     0, 0, 0, -1, -1, -1, 0, 0, 0, -1, -1, -1, 0, 0, 0, 0)
                                  : _mm256_setr_epi8(0, 0, 0, -1, -1, -1, 0, 0, 0, -1, -1, -1, 0, 0, 0, 0,  //
                                                     0, 0, 0, 0, -1, -1, -1, 0, 0, 0, -1, -1, -1, 0, 0, 0);
    const __m256i order = Turned ? _mm256_setr_epi8(10, 11, 12, Z, 4, 5, 6, Z, 7, 8, 9, Z, 1, 2, 3, Z,  //
                                                    9, 10, 11, Z, 3, 4, 5, Z, 6, 7, 8, Z, 0, 1, 2, Z)
                                 : _mm256_setr_epi8(0, 1, 2, Z, 6, 7, 8, Z, 3, 4, 5, Z, 9, 10, 11, Z,  //
                                                    1, 2, 3, Z, 7, 8, 9, Z, 4, 5, 6, Z, 10, 11, 12, Z);
    int k = 0;
    for (; k + 8 <= pairs; k += 8) {
        const std::uint8_t* pa = a + k * 6;
        const std::uint8_t* pb = b + k * 6;
        const __m256i w1 = PairAverages(Windows<Turned>(pa, 0, 23), Windows<Turned>(pb, 0, 23));
        const __m256i w2 = PairAverages(Windows<Turned>(pa, 9, 32), Windows<Turned>(pb, 9, 32));
        StoreEight<Turned>(first, k, _mm256_shuffle_epi8(_mm256_blendv_epi8(w1, w2, second), order));
    }
    return k;
}

__attribute__((target("avx2"))) void HalfAvx2(const std::uint8_t* a, const std::uint8_t* b, int width, Target t) {
    const int pairs = width / 2;
    const int k = t.step > 0 ? EightPairSteps<false>(a, b, pairs, t.first) : EightPairSteps<true>(a, b, pairs, t.first);
    HalfFrom(a, b, FourPairSteps(a, b, k, width, t), width, t);
}

// Full size, eight pixels a step from 24 bytes: pixels 0-3 from the window at byte 0
// (low half), 4-7 from the one at byte 8 (high half), the other way round when turned.
template <bool Turned>
__attribute__((target("avx2"))) int EightWordSteps(const std::uint8_t* row, int n, std::uint32_t* first) {
    constexpr char Z = -128;
    const __m256i order = Turned ? _mm256_setr_epi8(13, 14, 15, Z, 10, 11, 12, Z, 7, 8, 9, Z, 4, 5, 6, Z,  //
                                                    9, 10, 11, Z, 6, 7, 8, Z, 3, 4, 5, Z, 0, 1, 2, Z)
                                 : _mm256_setr_epi8(0, 1, 2, Z, 3, 4, 5, Z, 6, 7, 8, Z, 9, 10, 11, Z,  //
                                                    4, 5, 6, Z, 7, 8, 9, Z, 10, 11, 12, Z, 13, 14, 15, Z);
    int x = 0;
    for (; x + 8 <= n; x += 8) StoreEight<Turned>(first, x, _mm256_shuffle_epi8(Windows<Turned>(row + x * 3, 0, 8), order));
    return x;
}

__attribute__((target("avx2"))) void WordsAvx2(const std::uint8_t* row, int n, Target t) {
    WordsFrom(row, t.step > 0 ? EightWordSteps<false>(row, n, t.first) : EightWordSteps<true>(row, n, t.first), n, t);
}

// 16 bytes of a row as 16 sums.
KAVORN_AVX2 __m256i Widened(const std::uint8_t* row) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row)));
}

__attribute__((target("avx2"))) void WidenAvx2(const std::uint8_t* __restrict row, std::uint16_t* __restrict sum,
                                               std::size_t bytes) {
    std::size_t i = 0;
    for (; i + 16 <= bytes; i += 16) _mm256_storeu_si256(reinterpret_cast<__m256i*>(sum + i), Widened(row + i));
    WidenFrom(row, sum, i, bytes);
}

__attribute__((target("avx2"))) void AccumulateAvx2(const std::uint8_t* __restrict row, std::uint16_t* __restrict sum,
                                                    std::size_t bytes) {
    std::size_t i = 0;
    for (; i + 16 <= bytes; i += 16) {
        auto* s = reinterpret_cast<__m256i*>(sum + i);
        _mm256_storeu_si256(s, _mm256_add_epi16(_mm256_loadu_si256(s), Widened(row + i)));
    }
    AccumulateFrom(row, sum, i, bytes);
}

// Whole blocks, four picture pixels a step, when a block's pixel count is a power of two
// (in every block row the bottom edge does not cut). A 256-bit load of the sums at column
// c holds in its first and last 64 bits the blue, green and red sums of columns c and
// c + 4 (and 16 spare bits): four such loads added give the sums of groups of 4 columns.
// Reads one sum beyond the blocks (the sums have room for it).
KAVORN_AVX2 __m256i SumsAt(const std::uint16_t* s, int column) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 3 * column));
}

KAVORN_AVX2 __m256i FourColumnSums(const std::uint16_t* s) {
    return _mm256_add_epi16(_mm256_add_epi16(SumsAt(s, 0), SumsAt(s, 1)), _mm256_add_epi16(SumsAt(s, 2), SumsAt(s, 3)));
}

// Groups 0-3 (columns 0-15) in the four 64-bit lanes.
KAVORN_AVX2 __m256i GroupSums(const std::uint16_t* s) {
    const __m256i a = FourColumnSums(s), b = FourColumnSums(s + 24);
    return _mm256_blend_epi32(_mm256_permute4x64_epi64(a, _MM_SHUFFLE(3, 3, 3, 0)),
                              _mm256_permute4x64_epi64(b, _MM_SHUFFLE(3, 0, 0, 0)), 0xF0);
}

template <int Scale>
__attribute__((target("avx2"))) int FourBlockSteps(const std::uint16_t* s, int count, int shift, Target t) {
    const __m256i half = _mm256_set1_epi16(static_cast<short>((1 << shift) / 2));
    const __m128i by = _mm_cvtsi32_si128(shift);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    // Where the pack leaves the pixels: words 0, 1, 4, 5 hold pixels 0-3 (1/4) or 0, 2,
    // 1, 3 (1/8, whose pixels are the sums of two groups).
    const bool up = t.step > 0;
    const __m256i order = Scale == 4 ? (up ? _mm256_setr_epi32(0, 1, 4, 5, 0, 0, 0, 0) : _mm256_setr_epi32(5, 4, 1, 0, 0, 0, 0, 0))
                                     : (up ? _mm256_setr_epi32(0, 4, 1, 5, 0, 0, 0, 0) : _mm256_setr_epi32(5, 1, 4, 0, 0, 0, 0, 0));
    int bx = 0;
    for (; bx + 4 <= count; bx += 4, s += 12 * Scale) {
        __m256i sums = GroupSums(s);
        if constexpr (Scale == 8) {
            const __m256i next = GroupSums(s + 48);
            sums = _mm256_add_epi16(_mm256_unpacklo_epi64(sums, next), _mm256_unpackhi_epi64(sums, next));
        }
        const __m256i v = _mm256_srl_epi16(_mm256_add_epi16(sums, half), by);
        const __m128i words = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(_mm256_packus_epi16(v, v), order));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(up ? t.first + bx : t.first - bx - 3), _mm_or_si128(words, alpha));
    }
    return bx;
}

__attribute__((target("avx2"))) void BlocksAvx2(const std::uint16_t* sums, int scale, int rows, int count, Target t) {
    const unsigned n = static_cast<unsigned>(rows * scale);
    const int shift = (n & (n - 1)) == 0 ? __builtin_ctz(n) : -1;
    if (scale == 4)
        BlockPixels<4>(sums, 4, rows, shift < 0 ? 0 : FourBlockSteps<4>(sums, count, shift, t), count, t);
    else
        BlockPixels<8>(sums, 8, rows, shift < 0 ? 0 : FourBlockSteps<8>(sums, count, shift, t), count, t);
}

#undef KAVORN_AVX2
#endif

}  // namespace

struct PictureReducer::RowLoops {
    void (*words)(const std::uint8_t* row, int n, Target t);
    void (*half)(const std::uint8_t* a, const std::uint8_t* b, int width, Target t);
    void (*widen)(const std::uint8_t* row, std::uint16_t* sum, std::size_t bytes);
    void (*accumulate)(const std::uint8_t* row, std::uint16_t* sum, std::size_t bytes);
    void (*blocks)(const std::uint16_t* sums, int scale, int rows, int count, Target t);
};

const PictureReducer::RowLoops* PictureReducer::LoopsOf(Instructions set) {
    static const RowLoops plain{WordsPlain, HalfPlain, WidenPlain, AccumulatePlain, BlocksPlain};
    switch (set) {
    case Instructions::Plain: return &plain;
#if defined(__SSE2__)
    case Instructions::Sse2: {
        static const RowLoops sse2{WordsPlain, HalfSse2, WidenSse2, AccumulateSse2, BlocksPlain};
        return &sse2;
    }
    case Instructions::Avx2: {
        static const RowLoops avx2{WordsAvx2, HalfAvx2, WidenAvx2, AccumulateAvx2, BlocksAvx2};
        return __builtin_cpu_supports("avx2") ? &avx2 : nullptr;
    }
#else
    case Instructions::Sse2:
    case Instructions::Avx2: return nullptr;
#endif
    }
    return nullptr;
}

const PictureReducer::RowLoops* PictureReducer::Widest() {
    static const RowLoops* const widest = [] {
        for (Instructions set : {Instructions::Avx2, Instructions::Sse2})
            if (const RowLoops* loops = LoopsOf(set)) return loops;
        return LoopsOf(Instructions::Plain);
    }();
    return widest;
}

bool PictureReducer::Use(Instructions set) {
    const RowLoops* loops = LoopsOf(set);
    if (!loops) return false;
    m_loops = loops;
    return true;
}

bool PictureReducer::Start(int width, int height, ScreenSize cover, int flip) {
    m_picture.reset();
    if (width <= 0 || height <= 0) return false;
    m_width = width;
    m_height = height;
    m_scale = JpegCodec::CoverScale(width, height, cover.width, cover.height);
    m_flip = flip == 1;
    m_rowsAdded = m_rowsInBlock = m_blockRow = 0;
    m_pendingRow = nullptr;
    auto picture = std::make_shared<ScreenPicture>();
    picture->width = Ceil(width, m_scale);
    picture->height = Ceil(height, m_scale);
    picture->stride = picture->width * 4;
    picture->imageWidth = width;
    picture->imageHeight = height;
    picture->flip = m_flip ? 1 : 0;
    try {
        picture->pixels = PixelPool::Acquire(static_cast<std::size_t>(picture->width) * picture->height);
        const std::size_t bytes = static_cast<std::size_t>(width) * 3;
        if (m_scale > 2) m_sums.resize(bytes + 1);  // room for the vector loop's read beyond
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_picture = std::move(picture);
    return true;
}

void PictureReducer::AddRow(const std::uint8_t* bgr) {
    if (!m_picture || m_rowsAdded >= m_height) return;
    ++m_rowsAdded;
    const std::size_t bytes = static_cast<std::size_t>(m_width) * 3;
    if (m_scale == 1) {
        m_loops->words(bgr, m_width, TargetRow(*m_picture, m_blockRow++, m_flip));
        return;
    }
    if (m_scale == 2) {
        if (!m_pendingRow && m_rowsAdded < m_height) {
            m_pendingRow = bgr;
            return;
        }
        EmitHalf(m_pendingRow ? m_pendingRow : bgr, bgr);
        m_pendingRow = nullptr;
        return;
    }
    if (m_rowsInBlock == 0)
        m_loops->widen(bgr, m_sums.data(), bytes);
    else
        m_loops->accumulate(bgr, m_sums.data(), bytes);
    if (++m_rowsInBlock == m_scale || m_rowsAdded == m_height) EmitBlockRow();
}

void PictureReducer::EmitHalf(const std::uint8_t* a, const std::uint8_t* b) {
    m_loops->half(a, b, m_width, TargetRow(*m_picture, m_blockRow++, m_flip));
}

// The whole blocks, then the one cut by the right edge.
void PictureReducer::EmitBlockRow() {
    const Target t = TargetRow(*m_picture, m_blockRow++, m_flip);
    const int rows = m_rowsInBlock;
    m_rowsInBlock = 0;
    const int whole = m_width / m_scale;
    m_loops->blocks(m_sums.data(), m_scale, rows, whole, t);
    if (const int cols = m_width - whole * m_scale; cols > 0) {
        const std::uint16_t* cut = m_sums.data() + static_cast<std::size_t>(whole) * m_scale * 3;
        BlockPixels<0>(cut, cols, rows, 0, 1, Target{t.first + t.step * whole, t.step});
    }
}

std::shared_ptr<ScreenPicture> PictureReducer::Finish() {
    if (!m_picture || m_rowsAdded < m_height) return nullptr;
    return std::move(m_picture);
}

std::shared_ptr<ScreenPicture> PictureFromBitmap(const BitmapImage& bitmap, ScreenSize cover, int flip) {
    if (!bitmap) return nullptr;
    PictureReducer reducer;
    if (!reducer.Start(bitmap.Width(), bitmap.Height(), cover, flip)) return nullptr;
    for (int y = 0; y < bitmap.Height(); ++y) reducer.AddRow(bitmap.Row(bitmap.Height() - 1 - y));
    return reducer.Finish();
}
