// What a full-size decode makes on the way from its rows: the motion counts against a
// reference and the picture as the motion writer records it. Each must be what the
// separate steps give afterwards (a count over both bitmaps, BmpToJpeg of the bitmap),
// or nothing when it cannot stand for the frame.

#include "app/Settings.h"
#include "video/JpegFixtures.h"
#include "video/motion/ChangedPixels.h"
#include "video/picture/JpegCodec.h"
#include "video/screens/Div.h"
#include "video/screens/ScreenState.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using jpegtest::Bytes;
using jpegtest::Image;

namespace {

// A noisy picture over a gradient: most pixels change by more than the threshold from
// one seed to the next, many by less.
Bytes NoisyJpeg(int width, int height, unsigned seed, int quality = 75) {
    std::mt19937 random(seed);
    Image image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                const int base = (x * 7 + y * 3 + c * 50) % 256;
                const int v = base + static_cast<int>(random() % 41) - 20;
                image.rgb[(static_cast<std::size_t>(y) * width + x) * 3 + c] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
            }
    if (seed % 3 == 0)  // a black band, for the black count
        for (int y = 0; y < height / 4; ++y)
            std::fill_n(image.rgb.begin() + static_cast<std::ptrdiff_t>(y) * width * 3, width * 3, 0);
    return jpegtest::Cjpeg(image, {"-quality", std::to_string(quality)});
}

ChangedPixels::Counts CountAfterwards(const BitmapImage& current, const BitmapImage& previous) {
    ChangedPixels::Counts counts;
    for (int r = 0; r < current.Height(); ++r) ChangedPixels::CountRowPlain(current.Row(r), previous.Row(r), current.Width(), counts);
    return counts;
}

void UseQuality(int quality) {
    g_Settings.Clear();
    g_Settings.JPEGQUA = quality;
    PublishSettings();
}

Bytes WriterBytes(const BitmapImage& bitmap) {
    Bytes jpeg;
    EXPECT_EQ(CDiv::BmpToJpeg(bitmap.Data(), bitmap.FileSize(), jpeg), 0);
    return jpeg;
}

struct DecodeExtrasTest : ::testing::Test {
    void TearDown() override {
        g_Settings.Clear();
        PublishSettings();
    }
};

}  // namespace

// Widths with and without row fill bytes, one pixel, a camera's frame; through the plain
// decode (changed pixels only) and the one that makes the tile's picture as well (black
// ones too).
TEST_F(DecodeExtrasTest, CountsTakenWhileDecodingAreTheCountsOfBothBitmaps) {
    ScreenState screen(ScreenState::Kind::Live, 0);
    screen.SetPictureArea(215, 180);
    const struct {
        int width, height;
    } sizes[] = {{640, 480}, {33, 7}, {1, 1}, {97, 64}};
    for (const auto& size : sizes) {
        for (unsigned seed : {1u, 2u}) {
            SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " seed " + std::to_string(seed));
            const Bytes before = NoisyJpeg(size.width, size.height, seed);
            const Bytes now = NoisyJpeg(size.width, size.height, seed + 1);
            const BitmapImage reference = CDiv::JpegToBmp(before.data(), before.size());
            ASSERT_TRUE(reference);
            for (bool withPicture : {false, true}) {
                ChangedPixels::Against against;
                against.reference = reference;
                against.black = withPicture;
                std::shared_ptr<ScreenPicture> picture;
                const BitmapImage current =
                    withPicture ? CDiv::JpegToBmpWithPicture(now.data(), now.size(), screen, 0, picture, {&against})
                                : CDiv::JpegToBmp(now.data(), now.size(), {&against});
                ASSERT_TRUE(current);
                ASSERT_TRUE(against.Counted(current, reference));
                const ChangedPixels::Counts want = CountAfterwards(current, reference);
                EXPECT_EQ(against.counts.changed, want.changed);
                EXPECT_EQ(against.counts.black, withPicture ? want.black : 0);
                if (size.width * size.height > 100) {
                    EXPECT_GT(want.changed, 0);
                }
                if ((seed + 1) % 3 == 0 && size.height >= 32) {
                    EXPECT_GT(want.black, 0);
                }
                EXPECT_FALSE(against.Counted(current, CDiv::JpegToBmp(before.data(), before.size())));
                EXPECT_FALSE(against.Counted(reference, reference));
            }
        }
    }
}

// A reference of another size, none at all, and a frame that does not decode leave
// nothing that stands for a comparison; an earlier call's counts do not survive.
TEST_F(DecodeExtrasTest, NoCountsWithoutAReferenceOfTheFramesSize) {
    const Bytes frame = NoisyJpeg(64, 48, 5);
    ChangedPixels::Against against;
    against.reference = CDiv::JpegToBmp(frame.data(), frame.size());
    BitmapImage current = CDiv::JpegToBmp(frame.data(), frame.size(), {&against});
    ASSERT_TRUE(against.Counted(current, against.reference));
    EXPECT_EQ(against.counts.changed, 0);

    const Bytes other = NoisyJpeg(64, 47, 6);
    current = CDiv::JpegToBmp(other.data(), other.size(), {&against});
    ASSERT_TRUE(current);
    EXPECT_FALSE(against.Counted(current, against.reference));
    EXPECT_EQ(against.counts.changed, 0);

    against.reference = BitmapImage();
    current = CDiv::JpegToBmp(frame.data(), frame.size(), {&against});
    ASSERT_TRUE(current);
    EXPECT_FALSE(against.Counted(current, against.reference));

    against.reference = CDiv::JpegToBmp(frame.data(), frame.size());
    const Bytes broken(frame.begin(), frame.begin() + 20);
    EXPECT_FALSE(CDiv::JpegToBmp(broken.data(), broken.size(), {&against}));
    EXPECT_EQ(against.current, nullptr);
}

// The picture encoded from the rows while they are decoded is, byte for byte, what
// BmpToJpeg makes of the decoded bitmap, at every quality (outside 0..100: 100), also
// when a regular encode runs while one is made and after one was dropped unfinished.
TEST_F(DecodeExtrasTest, RecordedIsWhatTheWriterEncodesFromTheBitmap) {
    const struct {
        int width, height;
    } sizes[] = {{640, 480}, {33, 7}, {1, 1}};
    for (const auto& size : sizes) {
        const Bytes frame = NoisyJpeg(size.width, size.height, 7);
        for (int quality : {1, 30, 75, 100, 150, -3}) {
            SCOPED_TRACE(std::to_string(size.width) + " q" + std::to_string(quality));
            UseQuality(quality);
            Bytes recorded;
            const BitmapImage bitmap = CDiv::JpegToBmp(frame.data(), frame.size(), {nullptr, &recorded, quality});
            ASSERT_TRUE(bitmap);
            ASSERT_FALSE(recorded.empty());
            EXPECT_EQ(recorded, WriterBytes(bitmap));
        }
    }

    UseQuality(75);
    const Bytes frame = NoisyJpeg(97, 64, 8);
    const BitmapImage bitmap = CDiv::JpegToBmp(frame.data(), frame.size());
    const Bytes want = WriterBytes(bitmap);
    {
        JpegCodec::RowEncoder dropped;
        Bytes partial;
        ASSERT_TRUE(dropped.Start(97, 64, JpegCodec::PixelFormat::Bgr24, 30, partial));
        for (int r = 0; r < 10; ++r) ASSERT_TRUE(dropped.AddRow(bitmap.Row(bitmap.Height() - 1 - r)));
        // Meanwhile the thread's regular encode works with an object of its own.
        EXPECT_EQ(WriterBytes(bitmap), want);
    }
    Bytes recorded;
    ASSERT_TRUE(CDiv::JpegToBmp(frame.data(), frame.size(), {nullptr, &recorded, 75}));
    EXPECT_EQ(recorded, want);

    const Bytes broken(frame.begin(), frame.begin() + 20);
    EXPECT_FALSE(CDiv::JpegToBmp(broken.data(), broken.size(), {nullptr, &recorded, 75}));
    EXPECT_TRUE(recorded.empty());
}

// The row encoder's own rules: as many rows as the picture has, no picture before the
// last one, none for an empty size; Bgrx32 rows as Encode takes them.
TEST_F(DecodeExtrasTest, RowEncoderTakesExactlyThePicturesRows) {
    const Image pattern = jpegtest::Pattern(40, 30);
    std::vector<std::uint8_t> bgrx(static_cast<std::size_t>(40) * 30 * 4);
    for (std::size_t i = 0, j = 0; i < pattern.rgb.size(); i += 3, j += 4) {
        bgrx[j] = pattern.rgb[i + 2];
        bgrx[j + 1] = pattern.rgb[i + 1];
        bgrx[j + 2] = pattern.rgb[i];
        bgrx[j + 3] = 0xFF;
    }
    JpegCodec::EncodeSource source;
    source.firstRow = bgrx.data();
    source.rowStep = 40 * 4;
    source.width = 40;
    source.height = 30;
    source.format = JpegCodec::PixelFormat::Bgrx32;
    Bytes want;
    ASSERT_TRUE(JpegCodec::Encode(source, 60, want));

    JpegCodec::RowEncoder encoder;
    Bytes out;
    ASSERT_TRUE(encoder.Start(40, 30, JpegCodec::PixelFormat::Bgrx32, 60, out));
    for (int r = 0; r < 30; ++r) ASSERT_TRUE(encoder.AddRow(bgrx.data() + static_cast<std::size_t>(r) * 160));
    EXPECT_FALSE(encoder.AddRow(bgrx.data()));
    ASSERT_TRUE(encoder.Finish());
    EXPECT_EQ(out, want);
    EXPECT_FALSE(encoder.Finish());

    ASSERT_TRUE(encoder.Start(40, 30, JpegCodec::PixelFormat::Bgrx32, 60, out));
    EXPECT_TRUE(out.empty());
    for (int r = 0; r < 29; ++r) ASSERT_TRUE(encoder.AddRow(bgrx.data() + static_cast<std::size_t>(r) * 160));
    EXPECT_FALSE(encoder.Finish());
    EXPECT_TRUE(out.empty());

    EXPECT_FALSE(encoder.Start(0, 30, JpegCodec::PixelFormat::Bgrx32, 60, out));
    EXPECT_FALSE(encoder.AddRow(bgrx.data()));

    // Two at once, rows in turn.
    JpegCodec::RowEncoder a, b;
    Bytes outA, outB;
    ASSERT_TRUE(a.Start(40, 30, JpegCodec::PixelFormat::Bgrx32, 60, outA));
    ASSERT_TRUE(b.Start(40, 30, JpegCodec::PixelFormat::Bgrx32, 60, outB));
    for (int r = 0; r < 30; ++r) {
        ASSERT_TRUE(a.AddRow(bgrx.data() + static_cast<std::size_t>(r) * 160));
        ASSERT_TRUE(b.AddRow(bgrx.data() + static_cast<std::size_t>(r) * 160));
    }
    ASSERT_TRUE(b.Finish());
    ASSERT_TRUE(a.Finish());
    EXPECT_EQ(outA, want);
    EXPECT_EQ(outB, want);
}
