#include "video/picture/JpegStructure.h"

#include "video/MjpFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using jpegtest::Bytes;

namespace {

// jpegtran's rewrite of a picture with the given switches.
Bytes Jpegtran(const Bytes& jpeg, std::initializer_list<std::string> switches) {
    const std::string dir = testenv::MakeTempDir("jpegtran");
    jpegtest::WriteBytes(dir + "/in.jpg", jpeg);
    std::vector<std::string> args{"jpegtran"};
    args.insert(args.end(), switches.begin(), switches.end());
    args.insert(args.end(), {"-outfile", dir + "/out.jpg", dir + "/in.jpg"});
    EXPECT_EQ(jpegtest::Run(args), 0) << "jpegtran failed";
    return jpegtest::ReadBytes(dir + "/out.jpg");
}

Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Cut(const Bytes& b, std::size_t length) { return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(length)); }

// The offset of the n-th marker code c (FF c) of a picture.
std::size_t MarkerAt(const Bytes& b, std::uint8_t c, int n) {
    for (std::size_t i = 0; i + 1 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == c && n-- == 0) return i;
    ADD_FAILURE() << "no marker";
    return 0;
}

constexpr std::size_t kAll = static_cast<std::size_t>(-1);

struct Case {
    std::string name;
    Bytes bytes;
    std::size_t length;  // of the picture the bytes begin with (kAll: all of them); 0 for none
};

std::vector<Case> Cases() {
    const Bytes base = mjptest::Picture(96, 64, 30);
    const Bytes progressive = mjptest::Picture(96, 64, 60, {"-progressive"});
    const Bytes thumbnail = mjptest::Picture(32, 24, 200);
    const Bytes thumbnailed = mjptest::WithThumbnail(base, thumbnail);
    // The thumbnail ends where the APP1 segment ends: FF D8, the segment's marker and
    // length, "Exif\0\0", the TIFF data in front of it, the thumbnail.
    const std::size_t afterThumbnail = 2 + 4 + 6 + 44 + thumbnail.size();
    // Entropy-coded data with stuffed bytes, restart markers and fill bytes, fill bytes
    // in front of markers, a comment holding what looks like markers.
    const Bytes handMade{0xFF, 0xD8, 0xFF, 0xFF, 0xFE, 0x00, 0x06, 0xFF, 0xD9, 0xFF, 0xD8,  // COM
                         0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00,      // SOS
                         0x12, 0xFF, 0x00, 0x56, 0xFF, 0xD3, 0x78, 0xFF, 0xFF, 0xFF, 0x00, 0x9A,
                         0xFF, 0xFF, 0xD0, 0xBC, 0xFF, 0xC4, 0x00, 0x02,                  // an empty DHT
                         0xFF, 0xDA, 0x00, 0x02, 0x01, 0xFF, 0xFF, 0xD9};
    Bytes brokenLength = base;
    brokenLength[4] = 0x00;
    brokenLength[5] = 0x01;
    // Bytes before markers that the decoder skips with a warning: a stray byte before
    // the first table, FF 00 and text before the frame header, a byte before the scan.
    Bytes strayBytes = base;
    strayBytes.insert(strayBytes.begin() + MarkerAt(base, 0xDA, 0), 0x7F);
    const std::string beforeFrame = std::string("\xFF\x00", 2) + "xy";
    strayBytes.insert(strayBytes.begin() + MarkerAt(base, 0xC0, 0), beforeFrame.begin(), beforeFrame.end());
    strayBytes.insert(strayBytes.begin() + MarkerAt(base, 0xDB, 0), 0x00);
    std::vector<Case> cases = {
        {"baseline", base, kAll},
        {"progressive", progressive, kAll},
        {"restart markers every MCU row", mjptest::Picture(96, 64, 90, {"-restart", "1"}), kAll},
        {"restart markers every block", mjptest::Picture(96, 64, 90, {"-restart", "1B"}), kAll},
        {"arithmetic coding", mjptest::Picture(96, 64, 120, {"-arithmetic"}), kAll},
        {"progressive by jpegtran", Jpegtran(base, {"-progressive"}), kAll},
        {"restart markers by jpegtran", Jpegtran(progressive, {"-restart", "2B"}), kAll},
        {"greyscale, optimised tables", mjptest::Picture(96, 64, 150, {"-grayscale", "-optimize"}), kAll},
        {"an embedded thumbnail", thumbnailed, kAll},
        {"a comment holding the recording's boundary text and start bytes",
         mjptest::WithComment(base, "\n--myboundary\nContent-type: image/jpeg\r\r\xFF\xD8\xFF\xD9"), kAll},
        {"stuffed, restart and fill bytes", handMade, kAll},
        {"bytes before markers", strayBytes, kAll},
        // No whole picture from the start.
        {"cut right behind the thumbnail", Cut(thumbnailed, afterThumbnail), 0},
        {"cut inside the scan", Cut(base, base.size() * 3 / 4), 0},
        {"cut before its FF D9", Cut(base, base.size() - 2), 0},
        {"progressive cut between scans", Cut(progressive, MarkerAt(progressive, 0xDA, 2)), 0},
        {"a segment length past the end", mjptest::WithFirstSegmentLength(base, 0xFFF0), 0},
        {"a segment length below 2", brokenLength, 0},
        {"bytes before markers, cut before its FF D9", Cut(strayBytes, strayBytes.size() - 2), 0},
        {"FF D8 FF D9 without a scan", {0xFF, 0xD8, 0xFF, 0xD9}, 0},
        {"a second FF D8 among the segments", Cat({0xFF, 0xD8}, base), 0},
        {"FF 00 where a marker belongs", {0xFF, 0xD8, 0xFF, 0x00, 0xFF, 0xD9}, 0},
        {"no FF D8", Bytes(base.begin() + 2, base.end()), 0},
        {"two bytes", {0xFF, 0xD8}, 0},
        {"nothing", {}, 0},
        // A whole picture and more.
        {"bytes behind its FF D9", Cat(base, {'x', 'y', 0xFF, 0xD9}), base.size()},
        {"a second picture behind it", Cat(base, progressive), base.size()},
    };
    for (Case& c : cases)
        if (c.length == kAll) c.length = c.bytes.size();
    return cases;
}

}  // namespace

TEST(JpegStructure, WholePicturesAndWhatIsNone) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JpegStructure::PictureLength(c.bytes.data(), c.bytes.size()), c.length);
        EXPECT_EQ(JpegStructure::IsWholePicture(c.bytes.data(), c.bytes.size()), c.length > 0 && c.length == c.bytes.size());
        // The cut picture looks whole by its first and last two bytes.
        if (c.name == "cut right behind the thumbnail") {
            EXPECT_EQ(Bytes(c.bytes.end() - 2, c.bytes.end()), (Bytes{0xFF, 0xD9}));
        }
    }
}

TEST(JpegStructure, PicturesTakenWholeAreThoseTheDecoderTakes) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        if (c.length > 0 && c.length == c.bytes.size() && c.name != "stuffed, restart and fill bytes") {
            EXPECT_GT(jpegtest::Djpeg(c.bytes).width, 0);
        }
    }
}

TEST(JpegStructure, PiecesOfAnySizeGiveTheSameVerdict) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        JpegStructure whole;
        const JpegStructure::Verdict verdict = whole.Feed(c.bytes.data(), c.bytes.size());
        for (std::size_t piece : {1, 2, 3, 7, 64, 4096}) {
            SCOPED_TRACE(piece);
            JpegStructure s;
            for (std::size_t at = 0; at < c.bytes.size(); at += piece)
                s.Feed(c.bytes.data() + at, std::min(piece, c.bytes.size() - at));
            EXPECT_EQ(s.Current(), verdict);
            EXPECT_EQ(s.End(), whole.End());
        }
    }
}

TEST(JpegStructure, EveryShorterPartOfAWholePictureIsStillOpen) {
    const Bytes thumbnailed = mjptest::WithThumbnail(mjptest::Picture(48, 32, 10, {"-progressive", "-restart", "1B"}),
                                                     mjptest::Picture(16, 16, 99), "--myboundary");
    JpegStructure s;
    for (std::size_t i = 0; i + 1 < thumbnailed.size(); ++i) {
        ASSERT_EQ(s.Feed(&thumbnailed[i], 1), JpegStructure::Verdict::Open) << i;
        ASSERT_EQ(JpegStructure::PictureLength(thumbnailed.data(), i + 1), 0u) << i;
    }
    EXPECT_EQ(s.Feed(&thumbnailed.back(), 1), JpegStructure::Verdict::Whole);
    EXPECT_EQ(s.End(), thumbnailed.size());
}
