#include "video/screens/PictureReducer.h"

#include "video/picture/JpegCodec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <vector>

namespace {

// The rule of the header worked out pixel by pixel: the rounded average of each block,
// at 1/2 an average of (rounded-up) averages, turned by 180 degrees for flip 1.
std::uint32_t Expected(const BitmapImage& bmp, int scale, int px, int py) {
    const auto at = [&](int x, int y, int c) { return static_cast<unsigned>(bmp.Row(bmp.Height() - 1 - y)[x * 3 + c]); };
    const auto avg = [](unsigned a, unsigned b) { return (a + b + 1) / 2; };
    std::uint32_t word = 0xFF000000u;
    for (int c = 0; c < 3; ++c) {
        const int x0 = px * scale, y0 = py * scale;
        const int x1 = std::min(x0 + scale, bmp.Width()), y1 = std::min(y0 + scale, bmp.Height());
        unsigned v = 0;
        if (scale == 1) {
            v = at(x0, y0, c);
        } else if (scale == 2) {
            const int yb = y1 - 1;  // the row itself when it is the last of an odd height
            v = x1 - x0 == 2 ? avg(avg(at(x0, y0, c), at(x0, yb, c)), avg(at(x0 + 1, y0, c), at(x0 + 1, yb, c)))
                             : avg(at(x0, y0, c), at(x0, yb, c));
        } else {
            unsigned sum = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) sum += at(x, y, c);
            const unsigned n = static_cast<unsigned>((x1 - x0) * (y1 - y0));
            v = (sum + n / 2) / n;
        }
        word |= v << (8 * c);
    }
    return word;
}

}  // namespace

// Every scale, odd and even sizes (blocks cut by the edges, rows shorter and longer
// than the vector steps), both turns, on noise: each picture pixel is what the rule
// gives (a write beyond the picture shows under ASan: its buffers are sized exactly).
TEST(PictureReducer, EveryPixelFollowsTheBlockRule) {
    struct Case {
        int width, height;
        ScreenSize cover;
        int scale;
    };
    const Case cases[] = {
        {1, 1, {1, 1}, 8},       {7, 5, {7, 5}, 1},         {640, 480, {640, 480}, 1}, {2, 2, {1, 1}, 8},
        {3, 3, {2, 2}, 2},       {5, 4, {3, 2}, 2},         {9, 3, {5, 2}, 2},         {11, 7, {6, 4}, 2},
        {16, 2, {8, 1}, 2},      {17, 5, {9, 3}, 2},        {22, 6, {11, 3}, 2},       {23, 9, {12, 5}, 2},
        {31, 4, {16, 2}, 2},     {64, 48, {32, 24}, 2},     {101, 33, {51, 17}, 2},    {640, 480, {215, 180}, 2},
        {641, 481, {321, 241}, 2}, {9, 9, {3, 3}, 4},       {640, 480, {160, 120}, 4}, {13, 11, {2, 2}, 8},
        {640, 480, {80, 60}, 8},
    };
    std::mt19937 random(5);
    for (const Case& c : cases)
        for (int flip = 0; flip <= 1; ++flip) {
            SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " scale 1/" << c.scale << " flip " << flip);
            ASSERT_EQ(JpegCodec::CoverScale(c.width, c.height, c.cover.width, c.cover.height), c.scale);
            BitmapImage bmp = BitmapImage::Create(c.width, c.height);
            for (int r = 0; r < c.height; ++r)
                for (int i = 0; i < c.width * 3; ++i) bmp.Row(r)[i] = static_cast<std::uint8_t>(random());
            const auto picture = PictureFromBitmap(bmp, c.cover, flip);
            ASSERT_NE(picture, nullptr);
            const int w = (c.width + c.scale - 1) / c.scale, h = (c.height + c.scale - 1) / c.scale;
            ASSERT_EQ(picture->width, w);
            ASSERT_EQ(picture->height, h);
            EXPECT_EQ(picture->flip, flip);
            EXPECT_EQ(picture->imageWidth, c.width);
            int wrong = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const int sx = flip ? w - 1 - x : x, sy = flip ? h - 1 - y : y;
                    const std::uint32_t got = picture->pixels.get()[static_cast<std::size_t>(y) * (picture->stride / 4) + x];
                    if (got != Expected(bmp, c.scale, sx, sy) && ++wrong <= 3)
                        ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex << got << " instead of "
                                      << Expected(bmp, c.scale, sx, sy);
                }
            EXPECT_EQ(wrong, 0);
        }
}

// Each instruction set the processor has, on rows held in buffers of exactly their
// width (a read beyond a row's end shows under ASan): every width up to well past the
// vector steps and a few frame widths, odd and even heights (the last row of an odd
// height is its own pair at 1/2; at 1/4 and 1/8 the last block row holds 1 or 3 rows),
// both turns, every scale.
TEST(PictureReducer, EveryInstructionSetFollowsTheBlockRule) {
    using Set = PictureReducer::Instructions;
    const struct {
        Set set;
        const char* name;
    } sets[] = {{Set::Plain, "plain"}, {Set::Sse2, "SSE2"}, {Set::Avx2, "AVX2"}};
    std::vector<int> widths;
    for (int w = 1; w <= 70; ++w) widths.push_back(w);
    widths.insert(widths.end(), {639, 640, 641, 1920});
    std::mt19937 random(9);
    for (const auto& s : sets) {
        PictureReducer reducer;
        if (!reducer.Use(s.set)) {
            EXPECT_NE(s.set, Set::Plain);
            std::printf("no %s here\n", s.name);
            continue;
        }
        for (int width : widths)
            for (int height : {16, 17, 19})
                for (int scale : {1, 2, 4, 8})
                    for (int flip = 0; flip <= 1; ++flip) {
                        SCOPED_TRACE(testing::Message() << s.name << ", " << width << " x " << height << " at 1/" << scale
                                                        << ", flip " << flip);
                        const ScreenSize cover{(width + scale - 1) / scale, (height + scale - 1) / scale};
                        ASSERT_EQ(JpegCodec::CoverScale(width, height, cover.width, cover.height), scale);
                        BitmapImage bmp = BitmapImage::Create(width, height);
                        std::vector<std::vector<std::uint8_t>> rows;  // top row first
                        for (int y = 0; y < height; ++y) {
                            std::uint8_t* row = bmp.Row(height - 1 - y);
                            for (int i = 0; i < width * 3; ++i) row[i] = static_cast<std::uint8_t>(random());
                            rows.emplace_back(row, row + width * 3);
                        }
                        ASSERT_TRUE(reducer.Start(width, height, cover, flip));
                        for (const auto& row : rows) reducer.AddRow(row.data());
                        const auto picture = reducer.Finish();
                        ASSERT_NE(picture, nullptr);
                        ASSERT_EQ(picture->width, cover.width);
                        ASSERT_EQ(picture->height, cover.height);
                        for (int y = 0; y < cover.height; ++y)
                            for (int x = 0; x < cover.width; ++x) {
                                const int sx = flip ? cover.width - 1 - x : x, sy = flip ? cover.height - 1 - y : y;
                                ASSERT_EQ(picture->pixels.get()[static_cast<std::size_t>(y) * (picture->stride / 4) + x],
                                          Expected(bmp, scale, sx, sy))
                                    << "pixel " << x << ", " << y;
                            }
                    }
    }
}
