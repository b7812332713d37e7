#include "video/PictureFromBitmap.h"

#include "video/JpegCodec.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

int Ceil(int v, int d) { return (v + d - 1) / d; }

std::uint32_t Bgrx(unsigned b, unsigned g, unsigned r) { return 0xFF000000u | r << 16 | g << 8 | b; }

// Block row by of the picture (blocks counted from the picture's top left, as a scaled
// decode makes them) goes to target row by, or H - 1 - by turned; pixels are written
// from the left, or from the right when turned.
struct Target {
    std::uint32_t* first;
    std::ptrdiff_t step;
};

Target TargetRow(ScreenPicture& out, int by, bool flip) {
    const int row = flip ? out.height - 1 - by : by;
    std::uint32_t* start = out.pixels.get() + static_cast<std::size_t>(row) * static_cast<std::size_t>(out.stride / 4);
    return flip ? Target{start + out.width - 1, -1} : Target{start, 1};
}

// A stored pixel (blue, green, red) and the next byte, as one word.
std::uint32_t Load3(const std::uint8_t* s) {
    std::uint32_t v;
    std::memcpy(&v, s, sizeof v);
    return v;
}

// Row of n pixels, 3 bytes each, to BGRX words; the last pixel is read by itself, so
// that nothing beyond the row is read.
void ToWords(const std::uint8_t* __restrict s, int n, Target t) {
    std::uint32_t* __restrict p = t.first;
    for (int x = 0; x + 1 < n; ++x, s += 3, p += t.step) *p = Load3(s) | 0xFF000000u;
    if (n > 0) *p = Bgrx(s[0], s[1], s[2]);
}

void CopyRows(const BitmapImage& bitmap, bool flip, ScreenPicture& out) {
    const int h = bitmap.Height();
    for (int by = 0; by < out.height; ++by) ToWords(bitmap.Row(h - 1 - by), out.width, TargetRow(out, by, flip));
}

// The common case of 1/2 with even sides. Per pair of rows: the byte sums of the two
// rows, then each byte with the one 3 further on (the same channel of the next
// pixel), rounded and divided by 4, which leaves every second pixel's three bytes as
// the average of its block.
void HalveRows(const BitmapImage& bitmap, bool flip, ScreenPicture& out, std::vector<std::uint16_t>& sums,
               std::vector<std::uint8_t>& averages) {
    const int h = bitmap.Height();
    const std::size_t bytes = static_cast<std::size_t>(bitmap.Width()) * 3;
    sums.resize(bytes);
    averages.resize(bytes);
    const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(bitmap.RowStride());
    for (int by = 0; by < out.height; ++by) {
        const std::uint8_t* __restrict a = bitmap.Row(h - 1 - by * 2);
        const std::uint8_t* __restrict b = a - stride;
        std::uint16_t* __restrict sum = sums.data();
        std::uint8_t* __restrict average = averages.data();
        std::size_t i = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        for (; i + 16 <= bytes; i += 16) {
            const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
            const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(sum + i),
                             _mm_add_epi16(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(sum + i + 8),
                             _mm_add_epi16(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero)));
        }
#endif
        for (; i < bytes; ++i) sum[i] = static_cast<std::uint16_t>(a[i] + b[i]);
        const std::size_t pairs = bytes - 3;  // the last pixel has no next one
        i = 0;
#if defined(__SSE2__)
        const __m128i two = _mm_set1_epi16(2);
        for (; i + 16 <= pairs; i += 16) {
            const auto quarter = [&](std::size_t at) {
                const __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sum + at));
                const __m128i s3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sum + at + 3));
                return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(s0, s3), two), 2);
            };
            _mm_storeu_si128(reinterpret_cast<__m128i*>(average + i), _mm_packus_epi16(quarter(i), quarter(i + 8)));
        }
#endif
        for (; i < pairs; ++i) average[i] = static_cast<std::uint8_t>((sum[i] + sum[i + 3] + 2u) >> 2);
        // Pixel x's bytes are at 6x; the fourth byte read with them is overwritten.
        const Target t = TargetRow(out, by, flip);
        std::uint32_t* __restrict p = t.first;
        const std::uint8_t* q = average;
        for (int x = 0, n = out.width; x < n; ++x, p += t.step, q += 6) *p = Load3(q) | 0xFF000000u;
    }
}

// Any factor and sides: the rounded average of each block, blocks cut at the right and
// bottom edges averaging what they hold.
void ReduceRows(const BitmapImage& bitmap, int d, bool flip, ScreenPicture& out) {
    const int w = bitmap.Width(), h = bitmap.Height();
    const std::ptrdiff_t down = -static_cast<std::ptrdiff_t>(bitmap.RowStride());  // one row further down
    for (int by = 0; by < out.height; ++by) {
        const int top = by * d;
        const int rows = std::min(d, h - top);
        const std::uint8_t* first = bitmap.Row(h - 1 - top);
        const Target t = TargetRow(out, by, flip);
        std::uint32_t* p = t.first;
        for (int bx = 0; bx < out.width; ++bx, p += t.step) {
            const int left = bx * d;
            const int cols = std::min(d, w - left);
            unsigned b = 0, g = 0, r = 0;
            for (int k = 0; k < rows; ++k) {
                const std::uint8_t* s = first + k * down + left * 3;
                for (int c = 0; c < cols; ++c, s += 3) {
                    b += s[0];
                    g += s[1];
                    r += s[2];
                }
            }
            const unsigned n = static_cast<unsigned>(rows * cols);
            *p = Bgrx((b + n / 2) / n, (g + n / 2) / n, (r + n / 2) / n);
        }
    }
}

}  // namespace

std::shared_ptr<ScreenPicture> PictureFromBitmap(const BitmapImage& bitmap, ScreenSize cover, int flip) {
    if (!bitmap) return nullptr;
    const int w = bitmap.Width(), h = bitmap.Height();
    const int d = JpegCodec::CoverScale(w, h, cover.width, cover.height);
    auto picture = std::make_shared<ScreenPicture>();
    picture->width = Ceil(w, d);
    picture->height = Ceil(h, d);
    picture->stride = picture->width * 4;
    picture->imageWidth = w;
    picture->imageHeight = h;
    picture->flip = flip == 1 ? 1 : 0;
    try {
        picture->pixels = PixelPool::Acquire(static_cast<std::size_t>(picture->width) * picture->height);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    const bool turned = flip == 1;
    if (d == 1)
        CopyRows(bitmap, turned, *picture);
    else if (d == 2 && w % 2 == 0 && h % 2 == 0) {
        thread_local std::vector<std::uint16_t> sums;
        thread_local std::vector<std::uint8_t> averages;
        HalveRows(bitmap, turned, *picture, sums, averages);
    }
    else
        ReduceRows(bitmap, d, turned, *picture);
    return picture;
}
