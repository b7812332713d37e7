#include "video/PictureReducer.h"

#include "video/JpegCodec.h"

#include <algorithm>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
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

// n pixels of 3 bytes, every `spacing` bytes, to words; the last one is read by itself
// so that nothing beyond the row is read.
void ToWords(const std::uint8_t* __restrict s, int n, std::size_t spacing, Target t) {
    std::uint32_t* __restrict p = t.first;
    for (int x = 0; x + 1 < n; ++x, s += spacing, p += t.step) *p = Load4(s) | 0xFF000000u;
    if (n > 0) *p = Bgrx(s[0], s[1], s[2]);
}

void Widen(const std::uint8_t* __restrict row, std::uint16_t* __restrict sum, std::size_t bytes) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= bytes; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sum + i), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sum + i + 8), _mm_unpackhi_epi8(v, zero));
    }
#endif
    for (; i < bytes; ++i) sum[i] = row[i];
}

void Accumulate(const std::uint8_t* __restrict row, std::uint16_t* __restrict sum, std::size_t bytes) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= bytes; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        __m128i* lo = reinterpret_cast<__m128i*>(sum + i);
        __m128i* hi = reinterpret_cast<__m128i*>(sum + i + 8);
        _mm_storeu_si128(lo, _mm_add_epi16(_mm_loadu_si128(lo), _mm_unpacklo_epi8(v, zero)));
        _mm_storeu_si128(hi, _mm_add_epi16(_mm_loadu_si128(hi), _mm_unpackhi_epi8(v, zero)));
    }
#endif
    for (; i < bytes; ++i) sum[i] = static_cast<std::uint16_t>(sum[i] + row[i]);
}

// For the 1/2 case: the picture pixels of a row pair from first on, each the average
// of its 2 x 2 block as an average of averages (rounded up by at most one, which the
// screen does not show), byte i of a block row with byte i + 3 (the same channel of the
// block's second pixel). Pixel k's block starts at byte 6k of both rows.
std::uint32_t PairPixel(const std::uint8_t* a, const std::uint8_t* b) {
    const auto avg = [](unsigned x, unsigned y) { return (x + y + 1) / 2; };
    const auto channel = [&](int c) { return avg(avg(a[c], b[c]), avg(a[c + 3], b[c + 3])); };
    return Bgrx(channel(0), channel(1), channel(2));
}

#if defined(__SSE2__)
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
#endif

}  // namespace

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
        if (m_scale > 2) m_sums.resize(bytes);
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
        ToWords(bgr, m_width, 3, TargetRow(*m_picture, m_blockRow++, m_flip));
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
        Widen(bgr, m_sums.data(), bytes);
    else
        Accumulate(bgr, m_sums.data(), bytes);
    if (++m_rowsInBlock == m_scale || m_rowsAdded == m_height) EmitBlockRow();
}

void PictureReducer::EmitHalf(const std::uint8_t* a, const std::uint8_t* b) {
    const Target t = TargetRow(*m_picture, m_blockRow++, m_flip);
    const int pairs = m_width / 2;  // whole 2-pixel blocks
    int k = 0;
#if defined(__SSE2__)
    const std::size_t bytes = static_cast<std::size_t>(m_width) * 3;
    for (; static_cast<std::size_t>(k) * 6 + 27 <= bytes && k + 4 <= pairs; k += 4) {
        const __m128i words = FourPairPixels(a + k * 6, b + k * 6);
        if (t.step > 0)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(t.first + k), words);
        else  // turned: the four words in the other order, ending at pixel k
            _mm_storeu_si128(reinterpret_cast<__m128i*>(t.first - k - 3), _mm_shuffle_epi32(words, _MM_SHUFFLE(0, 1, 2, 3)));
    }
#endif
    for (; k < pairs; ++k) t.first[t.step * k] = PairPixel(a + k * 6, b + k * 6);
    if (m_width % 2 != 0) {  // the last block is one pixel wide
        const std::size_t i = static_cast<std::size_t>(m_width - 1) * 3;
        t.first[t.step * pairs] = Bgrx((a[i] + b[i] + 1u) / 2, (a[i + 1] + b[i + 1] + 1u) / 2, (a[i + 2] + b[i + 2] + 1u) / 2);
    }
}

void PictureReducer::EmitBlockRow() {
    ScreenPicture& out = *m_picture;
    const Target t = TargetRow(out, m_blockRow, m_flip);
    const int rows = m_rowsInBlock;
    m_rowsInBlock = 0;
    ++m_blockRow;
    std::uint32_t* p = t.first;
    for (int bx = 0; bx < out.width; ++bx, p += t.step) {
        const int left = bx * m_scale;
        const int cols = std::min(m_scale, m_width - left);
        unsigned b = 0, g = 0, r = 0;
        const std::uint16_t* s = m_sums.data() + static_cast<std::size_t>(left) * 3;
        for (int c = 0; c < cols; ++c, s += 3) {
            b += s[0];
            g += s[1];
            r += s[2];
        }
        const unsigned n = static_cast<unsigned>(rows * cols);
        *p = Bgrx((b + n / 2) / n, (g + n / 2) / n, (r + n / 2) / n);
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
