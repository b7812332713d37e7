#include "video/motion/MotionDetect.h"

#include "cameras/PreSet.h"
#include "video/picture/BitmapImage.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

// A bitmap of one colour; paint(x, y, bgr) may change pixels (y = 1 is the top row).
BitmapImage Frame(int width, int height, std::uint8_t b, std::uint8_t g, std::uint8_t r,
                  const std::function<void(int x, int y, std::uint8_t* bgr)>& paint = {}) {
    BitmapImage image = BitmapImage::Create(width, height);
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* px = image.Row(row) + x * 3;
            px[0] = b;
            px[1] = g;
            px[2] = r;
            if (paint) paint(x, height - row, px);
        }
    return image;
}

struct Result {
    int value = 0, average = -1, black = -1, ready = -1, zone = -1, measure = -1;
};

Result Check(CMotionDetect& d, const BitmapImage& cur, const BitmapImage& prev) {
    Result r;
    r.value = d.Check(cur.Data(), cur.FileSize(), prev.Data(), prev.FileSize(), &r.average, &r.black, &r.ready);
    return r;
}

Result Zones(CMotionDetect& d, const BitmapImage& cur, const BitmapImage& prev, const CPreSet& preset) {
    Result r;
    r.value = d.CheckZones(cur.Data(), cur.FileSize(), prev.Data(), prev.FileSize(), &r.average, preset, &r.zone,
                           &r.measure, &r.ready);
    return r;
}

// Fills the detector's ring with 128 comparisons of the pair.
void WarmUp(CMotionDetect& d, const BitmapImage& a, const BitmapImage& b) {
    for (int i = 0; i < CMotionDetect::kRing; ++i) ASSERT_EQ(Check(d, a, b).ready, 0);
}

void DefineZone(CPreSet& p, int z, int left, int top, int right, int bottom, int move = 1) {
    p.defined[z] = 1;
    p.left[z] = left;
    p.top[z] = top;
    p.right[z] = right;
    p.bottom[z] = bottom;
    p.move[z] = move;
}

}  // namespace

// Thresholds: every channel above 10 in the whole-frame check, the sum above 15 in the
// zone check. Each row shows the share of changed pixels once the ring is full of 0 %.
TEST(MotionDetect, ChannelAndSumThresholds) {
    struct Case {
        int db, dg, dr;
        int whole;  // whole-frame deviation
        int zones;  // zone-check deviation
    } cases[] = {
        {10, 10, 10, 0, 100},  // each channel exactly 10: unchanged; sum 30: changed
        {11, 11, 11, 100, 100},
        {11, 11, 10, 0, 100},  // one channel at 10 is enough to keep it unchanged
        {5, 5, 5, 0, 0},       // sum 15: unchanged
        {6, 5, 5, 0, 100},     // sum 16: changed
        {16, 0, 0, 0, 100},
    };
    const BitmapImage base = Frame(8, 4, 100, 100, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.db << "," << c.dg << "," << c.dr);
        const BitmapImage moved = Frame(8, 4, std::uint8_t(100 + c.db), std::uint8_t(100 + c.dg), std::uint8_t(100 + c.dr));
        CMotionDetect whole;
        WarmUp(whole, base, base);
        const Result r = Check(whole, moved, base);
        EXPECT_EQ(r.ready, 1);
        EXPECT_EQ(r.value, c.whole);

        CMotionDetect zoned;
        CPreSet none;
        for (int i = 0; i < CMotionDetect::kRing; ++i) ASSERT_EQ(Zones(zoned, base, base, none).ready, 0);
        EXPECT_EQ(Zones(zoned, moved, base, none).value, c.zones);
    }
}

// The 128 comparisons after a reset report nothing; the 129th is the first that can.
TEST(MotionDetect, TheHundredAndTwentyNinthComparisonIsTheFirstThatReports) {
    const BitmapImage still = Frame(8, 8, 50, 50, 50);
    const BitmapImage other = Frame(8, 8, 200, 200, 200);
    CMotionDetect d;
    for (int i = 1; i <= 128; ++i) {
        const Result r = Check(d, other, still);  // 100 % changed every time
        ASSERT_EQ(r.value, 0) << i;
        ASSERT_EQ(r.ready, 0) << i;
        ASSERT_EQ(r.average, 0) << i;
        EXPECT_EQ(d.Count(), i);
    }
    // A steady scene of 100 % change: average 100, deviation 0.
    Result r = Check(d, other, still);
    EXPECT_EQ(r.ready, 1);
    EXPECT_EQ(r.average, 100);
    EXPECT_EQ(r.value, 0);
    // It suddenly stops changing: the share 0 enters the ring before the average is
    // taken, so the average is 127 x 100 / 128 = 99 and the deviation 99.
    r = Check(d, still, still);
    EXPECT_EQ(r.average, 99);
    EXPECT_EQ(r.value, 99);

    d.Reset();
    EXPECT_EQ(Check(d, other, still).ready, 0);
    EXPECT_EQ(d.Count(), 1);
}

TEST(MotionDetect, BlackFrameAndFramesThatCannotBeCompared) {
    const BitmapImage grey = Frame(10, 10, 80, 80, 80);
    // 90 of 100 pixels black: black; 89: not.
    const BitmapImage black90 = Frame(10, 10, 0, 0, 0, [](int, int y, std::uint8_t* p) {
        if (y == 10) p[0] = p[1] = p[2] = 5;
    });
    const BitmapImage black89 = Frame(10, 10, 0, 0, 0, [](int x, int y, std::uint8_t* p) {
        if (y == 10 || (y == 9 && x == 0)) p[2] = 1;
    });
    CMotionDetect d;
    EXPECT_EQ(Check(d, black90, grey).black, 1);
    EXPECT_EQ(Check(d, black89, grey).black, 0);
    EXPECT_EQ(Check(d, grey, black90).black, 0);  // only the current frame counts
    ASSERT_EQ(d.Count(), 3);

    const BitmapImage wide = Frame(12, 10, 80, 80, 80);
    Result r = Check(d, wide, grey);
    EXPECT_EQ(r.value, -1);
    EXPECT_EQ(r.black, 0);
    BitmapImage broken = Frame(10, 10, 80, 80, 80);
    broken.Data()[0] = 'X';
    EXPECT_EQ(Check(d, broken, grey).value, -1);
    EXPECT_EQ(Check(d, grey, grey).value, 0);
    EXPECT_EQ(d.CheckZones(grey.Data(), 20, grey.Data(), grey.FileSize(), nullptr, CPreSet{}, nullptr, nullptr, nullptr),
              -1);  // too short for its own headers
    EXPECT_EQ(d.Count(), 4);  // only the last good comparison counted
}

// Rows are walked by their stride: a frame 5 pixels wide has 1 padding byte per row,
// which must not shift the pixels of the next row.
TEST(MotionDetect, RowsAreWalkedByTheirStride) {
    const BitmapImage base = Frame(5, 4, 100, 100, 100);
    const BitmapImage topRow = Frame(5, 4, 100, 100, 100, [](int, int y, std::uint8_t* p) {
        if (y == 1) p[0] = p[1] = p[2] = 200;
    });
    CMotionDetect d;
    WarmUp(d, base, base);
    EXPECT_EQ(Check(d, topRow, base).value, 25);  // 5 of 20 pixels

    CPreSet preset;
    DefineZone(preset, 0, 0, 60, 319, 60);    // scaled to 5 x 4: the top row
    DefineZone(preset, 1, 0, 240, 319, 240);  // the bottom row
    CMotionDetect z;
    for (int i = 0; i < CMotionDetect::kRing; ++i) Zones(z, base, base, preset);
    const Result r = Zones(z, topRow, base, preset);
    EXPECT_EQ(r.value, 25);
    EXPECT_EQ(r.zone, 0);
    EXPECT_EQ(r.measure, 100);
}

// Zones: a zone whose move flag is 0 is never counted; with every deviation 0 the
// choice is zone 0 with 0; the largest deviation wins, the first of equals stays.
TEST(MotionDetect, ZoneChoice) {
    const BitmapImage base = Frame(320, 240, 90, 90, 90);
    const auto square = [](int l, int t, int r, int b) {
        return [=](int x, int y, std::uint8_t* p) {
            if (l <= x && x <= r && t <= y && y <= b) p[0] = p[1] = p[2] = 250;
        };
    };
    CPreSet preset;
    DefineZone(preset, 0, 0, 1, 9, 10);             // 100 pixels
    DefineZone(preset, 1, 100, 101, 109, 110);      // 100 pixels
    DefineZone(preset, 2, 200, 101, 209, 110, 0);   // move flag 0
    DefineZone(preset, 3, 300, 1, 299, 10);         // no area: measures 0 %
    CMotionDetect d;
    Result r;
    for (int i = 0; i < CMotionDetect::kRing; ++i) r = Zones(d, base, base, preset);
    EXPECT_EQ(r.ready, 0);
    EXPECT_EQ(r.zone, 0);
    EXPECT_EQ(r.measure, 0);

    r = Zones(d, Frame(320, 240, 90, 90, 90, square(200, 101, 209, 110)), base, preset);
    EXPECT_EQ(r.ready, 1);
    EXPECT_EQ(r.zone, 0);  // the changed zone has move flag 0: nothing deviates
    EXPECT_EQ(r.measure, 0);
    EXPECT_EQ(r.value, 0);  // 100 of 76800 pixels: 0.13 %

    r = Zones(d, Frame(320, 240, 90, 90, 90, square(100, 101, 104, 110)), base, preset);
    EXPECT_EQ(r.zone, 1);
    EXPECT_EQ(r.measure, 50);

    // Half of zone 0 and all of zone 1: zone 1. Its average is now 50 / 128 = 0.
    r = Zones(d, Frame(320, 240, 90, 90, 90,
                       [&](int x, int y, std::uint8_t* p) {
                           square(0, 1, 4, 10)(x, y, p);
                           square(100, 101, 109, 110)(x, y, p);
                       }),
              base, preset);
    EXPECT_EQ(r.zone, 1);
    EXPECT_EQ(r.measure, 100);
}

// Zones are scaled to the frame per axis, as they are drawn: (10, 10)-(19, 19) on a
// 640 x 480 frame covers (20, 20)-(38, 38); on 352 x 288 (11, 12)-(20, 22).
TEST(MotionDetect, ZonesScalePerAxis) {
    struct Case {
        int width, height, left, top, right, bottom;
    } cases[] = {{640, 480, 20, 20, 38, 38}, {352, 288, 11, 12, 20, 22}, {160, 120, 5, 5, 9, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        CPreSet preset;
        DefineZone(preset, 0, 10, 10, 19, 19);
        const BitmapImage base = Frame(c.width, c.height, 90, 90, 90);
        const BitmapImage inside = Frame(c.width, c.height, 90, 90, 90, [&](int x, int y, std::uint8_t* p) {
            if (c.left <= x && x <= c.right && c.top <= y && y <= c.bottom) p[0] = p[1] = p[2] = 250;
        });
        CMotionDetect d;
        for (int i = 0; i < CMotionDetect::kRing; ++i) Zones(d, base, base, preset);
        const Result r = Zones(d, inside, base, preset);
        EXPECT_EQ(r.zone, 0);
        EXPECT_EQ(r.measure, 100);  // the whole scaled zone changed, nothing of it missed
    }
}

// Rectangles from a hand-edited file beyond the picture, up to the int limits, measure
// the part of the picture they cover (their area never overflows), and an inverted one
// still 0 %. Rows count from 1 at the top, so a zone from the top edge down has one row
// more than the picture (as the dialog's own zone over the whole picture has): 99 %.
// A zone wholly outside the picture covers nothing and measures 0 %.
TEST(MotionDetect, ZonesBeyondThePictureMeasureWhatTheyCover) {
    constexpr int kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();
    struct Case {
        const char* what;
        int left, top, right, bottom;
        int measure;
    } cases[] = {
        {"the int limits", kMin, kMin, kMax, kMax, 99},
        {"the int limits across, one row", kMin, 5, kMax, 5, 100},
        {"beyond every edge", -1000, -1000, 1000, 1000, 99},
        {"inverted at the limits", kMax, kMax, kMin, kMin, 0},
        {"from left of the picture into it", kMin, 0, 9, 239, 99},
        {"wholly left of the picture", kMin, 0, -1, 239, 0},
        {"wholly right of the picture", 320, 0, kMax, 239, 0},
        {"wholly above the picture", 0, kMin, 319, -1, 0},
        {"wholly below the picture", 0, 241, 319, kMax, 0},
        {"the last row only", 0, 240, 319, kMax, 100},
        {"the last column only", 319, 0, kMax, 239, 99},
    };
    for (int width : {320, 640}) {
        const int height = width * 3 / 4;
        const BitmapImage base = Frame(width, height, 90, 90, 90);
        const BitmapImage changed = Frame(width, height, 250, 250, 250);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << " at " << width);
            CPreSet preset;
            DefineZone(preset, 1, c.left, c.top, c.right, c.bottom);
            CMotionDetect d;
            for (int i = 0; i < CMotionDetect::kRing; ++i) Zones(d, base, base, preset);
            const Result r = Zones(d, changed, base, preset);
            EXPECT_EQ(r.value, 100);
            EXPECT_EQ(r.zone, c.measure ? 1 : 0);
            EXPECT_EQ(r.measure, c.measure);
        }
    }
}

TEST(MotionDetect, ResetZonesEmptiesTheRings) {
    const BitmapImage a = Frame(8, 8, 10, 10, 10), b = Frame(8, 8, 200, 200, 200);
    CMotionDetect d;
    CPreSet none;
    for (int i = 0; i < 200; ++i) Zones(d, b, a, none);
    EXPECT_EQ(Zones(d, b, a, none).average, 100);
    d.ResetZones();
    for (int i = 0; i < CMotionDetect::kRing; ++i) ASSERT_EQ(Zones(d, a, a, none).ready, 0);
    const Result r = Zones(d, b, a, none);
    EXPECT_EQ(r.ready, 1);
    EXPECT_EQ(r.average, 0);  // the old shares of 100 % are gone
    EXPECT_EQ(r.value, 100);
}
