/*
 * Checks CDiv's JPEG paths against the cjpeg and djpeg fixtures. Frames are decoded into bottom-up
 * 24-bit bitmap files (JpegToBmp), drawn into ScreenState tiles at a reduced scale with flip, zone
 * overlay and texts (DrawJpeg, DrawJpegSub), and encoded back from bitmaps (BmpToJpeg,
 * SavePaneJpeg). Hostile input is built by patching marker segments of real frames: declared
 * sizes, long comments, padded scans and removed tables. The fixture republishes settings for each
 * test, counts live repaints through the screen's handler and captures module log lines through
 * LogLines, which tests clear and take around each call.
 */
#include "video/screens/Div.h"

#include "app/Settings.h"
#include "video/JpegFixtures.h"
#include "video/picture/JpegCodec.h"
#include "video/picture/PixelPool.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>

#include <jpeglib.h>

using namespace jpegtest;

namespace {

// The frame is built once and shared by all tests. It is a 640 x 480 pattern at quality 85.
const Bytes& Frame() {
    static const Bytes frame = Cjpeg(Pattern(640, 480), {"-quality", "85"});
    return frame;
}

// djpeg's full-size decode of the shared frame, used as the reference for unscaled results.
const Image& FrameDecoded() {
    static const Image image = Djpeg(Frame());
    return image;
}

// Picture pixels are packed with red in bits 16 to 23, green in bits 8 to 15 and blue in bits 0 to
// 7. The top byte is checked separately as alpha.
Rgb PixelOf(const ScreenPicture& p, int x, int y) {
    const std::uint32_t v = p.Pixel(x, y);
    return {static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF)};
}

// Largest channel difference between the picture and the reference, which is turned
// by 180 degrees first when rotated.
int MaxDiffTo(const ScreenPicture& p, const Image& ref, bool rotated = false) {
    EXPECT_EQ(p.width, ref.width);
    EXPECT_EQ(p.height, ref.height);
    // A size mismatch returns 256, which is above any real channel difference of 255, so every
    // bound the callers use fails.
    if (p.width != ref.width || p.height != ref.height) return 256;
    int worst = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            // Every pixel must carry 0xFF in its top byte, whatever its colour.
            EXPECT_EQ(p.Pixel(x, y) >> 24, 0xFFu);
            // When rotated, (x, y) is compared with (width-1-x, height-1-y). In a 640 x 480
            // picture, (0, 0) is compared with (639, 479).
            const Rgb want = rotated ? ref.At(ref.width - 1 - x, ref.height - 1 - y) : ref.At(x, y);
            worst = std::max(worst, MaxDiff(PixelOf(p, x, y), want));
        }
    return worst;
}

int MaxDiffTo(const BitmapImage& bmp, const Image& ref) {
    EXPECT_EQ(bmp.Width(), ref.width);
    EXPECT_EQ(bmp.Height(), ref.height);
    if (bmp.Width() != ref.width || bmp.Height() != ref.height) return 256;
    int worst = 0;
    for (int y = 0; y < ref.height; ++y) {
        // Bitmap rows are stored bottom-up, so image row y is bitmap row height-1-y. Pixels are
        // stored blue first, hence the indices 2, 1, 0.
        const std::uint8_t* row = bmp.Row(ref.height - 1 - y);
        for (int x = 0; x < ref.width; ++x) worst = std::max(worst, MaxDiff({row[x * 3 + 2], row[x * 3 + 1], row[x * 3]}, ref.At(x, y)));
    }
    return worst;
}

// BMP header fields are little-endian. The top byte is cast before shifting so that a value of 128
// or more does not overflow an int.
std::uint32_t Get32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24; }
std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// The frame with another size declared in its start-of-frame marker (0xC2 for a
// progressive one).
Bytes WithDeclaredSize(Bytes jpeg, int width, int height, std::uint8_t frameMarker = 0xC0) {
    // Starts after the start-of-image marker. The i + 8 bound keeps the four size bytes inside the
    // buffer, and only the first matching marker is patched.
    for (std::size_t i = 2; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == frameMarker) {
            // After the marker come two length bytes and one precision byte. Height and then width
            // follow, each stored big-endian.
            jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
            jpeg[i + 6] = static_cast<std::uint8_t>(height);
            jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
            jpeg[i + 8] = static_cast<std::uint8_t>(width);
            return jpeg;
        }
    ADD_FAILURE() << "no start-of-frame marker";
    return jpeg;
}

// The frame with a comment marker of n bytes after its start, which the decoder skips.
Bytes WithComment(const Bytes& jpeg, std::size_t n) {
    // Keeps the two-byte start-of-image marker so that the comment comes first after it.
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    // The length field counts its own two bytes. For n = 9000 it is 9002, stored as 0x23 then
    // 0x2A. It only fits for n up to 65533.
    out.insert(out.end(), {0xFF, 0xFE, static_cast<std::uint8_t>((n + 2) >> 8), static_cast<std::uint8_t>(n + 2)});
    for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>('a' + i % 26));
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// A CMYK (or YCCK) JPEG with the inks stored inverted, as Adobe's programs store them.
Bytes CmykJpeg(int width, int height, const std::uint8_t stored[4], J_COLOR_SPACE space) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    // jpeg_mem_dest allocates the output buffer with malloc and reports its size, which is why it
    // is released with std::free after the copy.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    // Input is always CMYK. For JCS_YCCK the library converts it to YCCK when storing, so both
    // stored spaces carry the same colour.
    jpeg_set_colorspace(&cinfo, space);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<std::uint8_t> row;
    // The same row is written for every scanline, so the picture is one solid colour.
    for (int x = 0; x < width; ++x) row.insert(row.end(), stored, stored + 4);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// The progressive picture with empty scans (a scan header and no data) added before
// its end until it has scans scans, as a hostile camera can send it.
Bytes WithScans(const Bytes& progressive, int scans) {
    Bytes lastScanHeader;
    int have = 0;
    std::size_t end = 0;
    // Walks the stream marker by marker. Segment lengths cover only their headers, so the scan
    // data after each scan header is stepped through byte by byte until the next real marker.
    for (std::size_t i = 2; i + 1 < progressive.size();) {
        if (progressive[i] != 0xFF) {
            ++i;
            continue;
        }
        const std::uint8_t marker = progressive[i + 1];
        if (marker == 0xD9) {
            end = i;
            break;
        }
        // The size test also keeps the two length bytes inside the buffer before they are read.
        if (marker == 0x00 || marker == 0xFF || (marker >= 0xD0 && marker <= 0xD7) || i + 3 >= progressive.size()) {
            ++i;  // stuffed byte, fill or restart marker inside scan data
            continue;
        }
        const std::size_t length = static_cast<std::size_t>(progressive[i + 2]) << 8 | progressive[i + 3];
        if (marker == 0xDA) {
            ++have;
            // Only the last scan header is kept, and repeating it gives scans with a header and no
            // entropy data.
            lastScanHeader.assign(progressive.begin() + static_cast<std::ptrdiff_t>(i),
                                  progressive.begin() + static_cast<std::ptrdiff_t>(i + 2 + length));
        }
        i += 2 + length;
    }
    EXPECT_GT(have, 1) << "not a progressive picture";
    EXPECT_NE(end, 0u) << "no end of picture";
    Bytes out(progressive.begin(), progressive.begin() + static_cast<std::ptrdiff_t>(end));
    // With have scans already present, scans - have copies are added. A picture of 10 scans padded
    // to 101 gets 91 copies, and nothing is added when have >= scans.
    for (int k = have; k < scans; ++k) out.insert(out.end(), lastScanHeader.begin(), lastScanHeader.end());
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

// The picture without its marker segments of one kind (0xC4 DHT, 0xDB DQT) before its
// first scan.
Bytes WithoutSegments(const Bytes& jpeg, std::uint8_t marker) {
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    std::size_t i = 2;
    int removed = 0;
    // Stops at the first scan header or at any byte that does not begin a marker. Everything from
    // there on, including tables between progressive scans, is copied unchanged.
    while (i + 3 < jpeg.size() && jpeg[i] == 0xFF && jpeg[i + 1] != 0xDA) {
        const std::size_t length = static_cast<std::size_t>(jpeg[i + 2]) << 8 | jpeg[i + 3];
        if (jpeg[i + 1] == marker) ++removed;
        else out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(i),
                        jpeg.begin() + static_cast<std::ptrdiff_t>(i + 2 + length));
        i += 2 + length;
    }
    EXPECT_GT(removed, 0) << "no such segment";
    out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(i), jpeg.end());
    return out;
}

// Each listed zone is marked defined and its edges are copied. The other zones keep PresetZones'
// defaults.
PresetZones Zones(std::initializer_list<std::pair<int, ScreenRect>> zones) {
    PresetZones p;
    for (const auto& [z, r] : zones) {
        p.defined[z] = 1;
        p.left[z] = r.left;
        p.top[z] = r.top;
        p.right[z] = r.right;
        p.bottom[z] = r.bottom;
    }
    return p;
}

class DivTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Quality 75, EVFLAG 1, DISPRECTIM 0 and view 0. The zone tests need EVFLAG 1, because 2
        // removes the fills and 0 the texts.
        Settings(75, 1, 0, 0);
        live.SetPictureArea(640, 480);
        playback.SetPictureArea(640, 480);
        // The handler counts repaints of the live screen only, and tests reset the count where
        // they need exact numbers.
        live.SetRepaintHandler([this](ScreenState&) { ++repaints; });
    }
    void TearDown() override {
        // The handler captures this, so it is removed before the fixture's members go away.
        live.SetRepaintHandler(nullptr);
        g_Settings.Clear();
        PublishSettings();
    }
    static void Settings(int jpegQua, int evflag, int dispRecTim, int view) {
        g_Settings.Clear();
        g_Settings.JPEGQUA = jpegQua;
        g_Settings.EVFLAG = evflag;
        g_Settings.DISPRECTIM = dispRecTim;
        g_Settings.g_nCurrentView = view;
        PublishSettings();
    }
    bool Draw(ScreenState& screen, const Bytes& jpeg, int flip = 0, std::uint32_t time = 0) {
        // Draws with no preset zones and a motion state of all zeros, so only flip and time vary.
        return CDiv::DrawJpeg(jpeg.data(), jpeg.size(), screen, nullptr, 0, 0, 0, 0, 0, flip, time);
    }
    // The overlay of the frame drawn with this motion state.
    ScreenOverlay OverlayOf(const PresetZones* preset, int zone, int measure, int ready, int moving, int everReady, int flip = 0) {
        // The frame is always drawn on the live screen, and the overlay is copied out of the
        // resulting picture.
        EXPECT_TRUE(CDiv::DrawJpeg(Frame().data(), Frame().size(), live, preset, zone, measure, ready, moving, everReady, flip, 0));
        return live.Picture()->overlay;
    }

    LogLines log;
    ScreenState live{ScreenState::Kind::Live, 3};
    ScreenState playback{ScreenState::Kind::Playback, 0};
    int repaints = 0;
};

}  // namespace

// Every kind of input the cameras and files can send: the result and the log lines, the
// caller's bytes untouched, and the pictures that decode equal to djpeg's.
TEST_F(DivTest, InputTable) {
    const Image pattern = Pattern(640, 480);
    const std::uint8_t red[4] = {255, 0, 0, 255};
    struct Case {
        const char* name;
        Bytes data;
        bool decodes;
        std::vector<std::string> lines;
        bool sameAsDjpeg;
    };
    // Cut at 60% of its bytes. The decoder warns once and still produces a picture, and djpeg
    // makes the same picture of the same bytes.
    const Bytes cut(Frame().begin(), Frame().begin() + static_cast<std::ptrdiff_t>(Frame().size() * 6 / 10));
    // A GIF header. The log line names its first two bytes in hex.
    const Bytes junk = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
    const Bytes commented = WithComment(Frame(), 9000);
    // Per case: the input, whether it decodes, the exact log lines expected from each of the two
    // paths, and whether the result must equal djpeg's -rgb decode exactly.
    const std::vector<Case> cases = {
        {"empty", {}, false, {"JpegLib: Empty input file"}, false},
        {"cut short", cut, true, {"JpegLib: Premature end of JPEG file"}, true},
        {"cut in the header", Bytes(Frame().begin(), Frame().begin() + 100), false,
         {"JpegLib: Premature end of JPEG file", "JpegLib: JPEG datastream contains no image"}, false},
        {"junk header", junk, false, {"JpegLib: Not a JPEG file: starts with 0x47 0x49"}, false},
        {"greyscale", Cjpeg(pattern, {"-grayscale"}), true, {}, true},
        {"CMYK", CmykJpeg(64, 48, red, JCS_CMYK), true, {}, false},
        {"YCCK", CmykJpeg(64, 48, red, JCS_YCCK), true, {}, false},
        {"progressive", Cjpeg(pattern, {"-progressive"}), true, {}, true},
        {"4:4:4", Cjpeg(pattern, {"-sample", "1x1"}), true, {}, true},
        {"long comment", commented, true, {}, true},
        {"cut in a long comment", Bytes(commented.begin(), commented.begin() + 5000), false,
         {"JpegLib: Premature end of JPEG file", "JpegLib: JPEG datastream contains no image"}, false},
        {"65535 x 65535", WithDeclaredSize(Frame(), 65535, 65535), false, {"JpegLib: Maximum supported image dimension is 65500 pixels"},
         false},
        // Refusals write no line of their own (the camera's receive loop says it once).
        {"8193 wide", WithDeclaredSize(Frame(), 8193, 480), false, {}, false},
        {"8193 high", WithDeclaredSize(Frame(), 640, 8193), false, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy taken to show after both calls that neither decode path wrote into the caller's
        // bytes.
        const Bytes before = c.data;
        log.Clear();

        const BitmapImage bmp = CDiv::JpegToBmp(c.data.data(), c.data.size());
        EXPECT_EQ(static_cast<bool>(bmp), c.decodes);
        EXPECT_EQ(log.Take(), c.lines);

        ScreenState screen(ScreenState::Kind::Live, 0);
        screen.SetPictureArea(640, 480);
        // Zone -1 with no preset zones adds no zone overlay. The same log lines must appear a
        // second time, since each path logs on its own.
        EXPECT_EQ(CDiv::DrawJpeg(c.data.data(), c.data.size(), screen, nullptr, -1, 0, 0, 0, 0, 0, 0), c.decodes);
        EXPECT_EQ(screen.Picture() != nullptr, c.decodes);
        EXPECT_EQ(log.Take(), c.lines);
        EXPECT_EQ(c.data, before);

        if (c.sameAsDjpeg) {
            // With -rgb, a greyscale picture comes out as three equal channels, so even the
            // greyscale case is compared exactly.
            const Image ref = Djpeg(c.data, {"-rgb"});
            EXPECT_EQ(MaxDiffTo(bmp, ref), 0);
            EXPECT_EQ(MaxDiffTo(*screen.Picture(), ref), 0);
        }
    }
}

// What one crafted frame may cost is bounded: pictures beyond 8192 pixels a side or 8
// megapixels are refused at their header, progressive ones beyond 100 scans when the
// 101st begins (an 8192 x 8192 one of 6000 empty scans took tens of seconds). Refusals
// write no line of the module's own and say why through LastRefusal.
TEST_F(DivTest, CraftedFramesAreRefusedAtTheLimits) {
    const Bytes progressive = Cjpeg(Pattern(64, 48), {"-progressive"});
    struct Case {
        const char* name;
        Bytes data;
        JpegCodec::Refusal refusal;
    };
    // 4096 x 2048 is exactly 8,388,608 pixels and passes, while one more row is refused. 8193 x 1
    // is small in area but over the side limit. The 8192 x 8192 progressive one is refused as
    // TooLarge, so the size is judged at the header before any scan is counted.
    const std::vector<Case> cases = {
        {"640 x 480", Frame(), JpegCodec::Refusal::None},
        {"progressive of 100 scans", WithScans(progressive, 100), JpegCodec::Refusal::None},
        {"progressive of 101 scans", WithScans(progressive, 101), JpegCodec::Refusal::TooManyScans},
        {"progressive of 6000 scans", WithScans(progressive, 6000), JpegCodec::Refusal::TooManyScans},
        {"8192 x 8192 progressive of 6000 scans", WithScans(WithDeclaredSize(progressive, 8192, 8192, 0xC2), 6000),
         JpegCodec::Refusal::TooLarge},
        {"4096 x 2048", WithDeclaredSize(Frame(), 4096, 2048), JpegCodec::Refusal::None},
        {"4096 x 2049", WithDeclaredSize(Frame(), 4096, 2049), JpegCodec::Refusal::TooLarge},
        {"8193 x 1", WithDeclaredSize(Frame(), 8193, 1), JpegCodec::Refusal::TooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        // LastRefusal is read right after each call, because a successful call reports None again.
        const bool decodes = static_cast<bool>(CDiv::JpegToBmp(c.data.data(), c.data.size()));
        EXPECT_EQ(JpegCodec::LastRefusal(), c.refusal);
        if (c.refusal != JpegCodec::Refusal::None) {
            EXPECT_FALSE(decodes);
            // At most the library's first warning of the picture (its bogus progression).
            for (const std::string& line : log.Take()) EXPECT_EQ(line.rfind("JpegLib: ", 0), 0u) << line;
        }
        ScreenState screen(ScreenState::Kind::Live, 0);
        screen.SetPictureArea(200, 150);
        // The drawing path must reach the same result and refusal, even with a small area that
        // asks for a scaled decode.
        EXPECT_EQ(CDiv::DrawJpeg(c.data.data(), c.data.size(), screen, nullptr, -1, 0, 0, 0, 0, 0, 0), decodes);
        EXPECT_EQ(JpegCodec::LastRefusal(), c.refusal);
    }
    // Padding to exactly the limit still decodes to djpeg's picture of the unpadded frame.
    const Bytes hundred = WithScans(progressive, 100);
    EXPECT_EQ(MaxDiffTo(CDiv::JpegToBmp(hundred.data(), hundred.size()), Djpeg(progressive, {"-rgb"})), 0)
        << "empty scans change nothing";
}

TEST_F(DivTest, GreyscaleAndCmykComeOutInColourChannels) {
    const Bytes grey = Cjpeg(Solid(32, 32, {90, 90, 90}), {"-grayscale"});
    const BitmapImage bmp = CDiv::JpegToBmp(grey.data(), grey.size());
    ASSERT_TRUE(bmp);
    // Grey 90 may come back one step off after the round trip.
    EXPECT_LE(MaxDiffTo(bmp, Solid(32, 32, {90, 90, 90})), 1);

    const std::uint8_t red[4] = {255, 0, 0, 255};  // C 0, M 100, Y 100, K 0
    // Given as stored, inverted, like red above. It should decode to about half-intensity blue.
    const std::uint8_t darkBlue[4] = {0, 0, 255, 128};
    for (J_COLOR_SPACE space : {JCS_CMYK, JCS_YCCK}) {
        SCOPED_TRACE(space == JCS_CMYK ? "CMYK" : "YCCK");
        Bytes jpeg = CmykJpeg(32, 32, red, space);
        EXPECT_LE(MaxDiffTo(CDiv::JpegToBmp(jpeg.data(), jpeg.size()), Solid(32, 32, {255, 0, 0})), 3);
        jpeg = CmykJpeg(32, 32, darkBlue, space);
        // Drawn through the display path as well, to check its channel order.
        ASSERT_TRUE(Draw(live, jpeg));
        EXPECT_LE(MaxDiffTo(*live.Picture(), Solid(32, 32, {0, 0, 128})), 3);
    }
}

// Width 75: three bytes of padding in every row.
TEST_F(DivTest, BitmapFileImageLayout) {
    const Bytes jpeg = Cjpeg(Pattern(75, 50), {"-quality", "90"});
    const BitmapImage bmp = CDiv::JpegToBmp(jpeg.data(), jpeg.size());
    ASSERT_TRUE(bmp);
    const std::uint8_t* p = bmp.Data();
    // 75 pixels take 225 bytes, and rows are rounded up to a multiple of 4, which gives 228.
    const std::size_t stride = 228;
    // A 14-byte file header plus a 40-byte information header puts the pixels at offset 54. 228 *
    // 50 + 54 = 11454.
    EXPECT_EQ(bmp.FileSize(), stride * 50 + 54);
    EXPECT_EQ(p[0], 'B');
    EXPECT_EQ(p[1], 'M');
    // Then come the file size, a reserved zero, the pixel offset, the header size 40, width, a
    // positive height (rows bottom-up), one plane and 24 bits.
    EXPECT_EQ(Get32(p + 2), stride * 50 + 54);
    EXPECT_EQ(Get32(p + 6), 0u);
    EXPECT_EQ(Get32(p + 10), 54u);
    EXPECT_EQ(Get32(p + 14), 40u);
    EXPECT_EQ(Get32(p + 18), 75u);
    EXPECT_EQ(Get32(p + 22), 50u);
    EXPECT_EQ(Get16(p + 26), 1);
    EXPECT_EQ(Get16(p + 28), 24);
    // Compression and all later header fields are zero.
    for (int offset = 30; offset < 54; ++offset) EXPECT_EQ(p[offset], 0) << offset;
    for (int r = 0; r < 50; ++r)
        for (std::size_t i = 225; i < stride; ++i) EXPECT_EQ(bmp.Row(r)[i], 0) << "padding of row " << r;
    EXPECT_EQ(MaxDiffTo(bmp, Djpeg(jpeg)), 0);
}

TEST_F(DivTest, DisplayDecodeIsTheSmallestScaleThatCoversTheArea) {
    struct Case {
        int areaWidth, areaHeight;
        int width, height;
        const char* scale;
    };
    // The chosen scale is the smallest of 1/1, 1/2, 1/4 and 1/8 whose output is at least as wide
    // and as high as the area. At 321 x 240, half width (320) falls short, so 1/1 is used. At 10 x
    // 10, 1/8 is the floor.
    const Case cases[] = {
        {1000, 800, 640, 480, "1/1"}, {640, 480, 640, 480, "1/1"}, {321, 240, 640, 480, "1/1"}, {320, 241, 640, 480, "1/1"},
        {320, 240, 320, 240, "1/2"},  {200, 150, 320, 240, "1/2"}, {161, 100, 320, 240, "1/2"}, {160, 120, 160, 120, "1/4"},
        {81, 60, 160, 120, "1/4"},    {80, 60, 80, 60, "1/8"},     {10, 10, 80, 60, "1/8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.areaWidth) + " x " + std::to_string(c.areaHeight));
        live.SetPictureArea(c.areaWidth, c.areaHeight);
        ASSERT_TRUE(Draw(live, Frame()));
        const auto picture = live.Picture();
        EXPECT_EQ(picture->width, c.width);
        EXPECT_EQ(picture->height, c.height);
        // Four bytes per pixel, with no row padding.
        EXPECT_EQ(picture->stride, c.width * 4);
        // The full frame size is kept alongside the scaled one.
        EXPECT_EQ(picture->imageWidth, 640);
        EXPECT_EQ(picture->imageHeight, 480);
        EXPECT_EQ(live.ImageSize(), (ScreenSize{640, 480}));
        EXPECT_EQ(MaxDiffTo(*picture, Djpeg(Frame(), {"-scale", c.scale})), 0);
    }
}

TEST_F(DivTest, FlipTurnsThePictureBy180Degrees) {
    ASSERT_TRUE(Draw(live, Frame(), 1));
    auto picture = live.Picture();
    EXPECT_EQ(picture->flip, 1);
    // Spot check of opposite corners before the full comparison.
    EXPECT_EQ(PixelOf(*picture, 639, 479).b, FrameDecoded().At(0, 0).b);
    EXPECT_EQ(MaxDiffTo(*picture, FrameDecoded(), true), 0);

    // At a 200 x 150 area the flip is applied to the half-scale decode.
    live.SetPictureArea(200, 150);
    ASSERT_TRUE(Draw(live, Frame(), 1));
    EXPECT_EQ(MaxDiffTo(*live.Picture(), Djpeg(Frame(), {"-scale", "1/2"}), true), 0);

    // Drawing unflipped clears the flag again, so flip is not sticky.
    ASSERT_TRUE(Draw(live, Frame(), 0));
    EXPECT_EQ(live.Picture()->flip, 0);
}

// Pixel buffers are recycled from picture to picture: a picture someone still holds never
// changes, and a recycled buffer holds only the new frame.
TEST_F(DivTest, RecycledPixelBuffersHoldOnlyTheirOwnFrame) {
    // Emptying the pool makes the first buffer a fresh allocation, so its reuse can be recognised
    // by address.
    PixelPool::Trim();
    live.SetPictureArea(200, 150);
    const Bytes black = Cjpeg(Solid(640, 480, {0, 0, 0}));
    const Image half = Djpeg(Frame(), {"-scale", "1/2"});

    ASSERT_TRUE(Draw(live, Frame()));
    const std::uint32_t* const firstPixels = live.Picture()->pixels.get();
    // While this copy is held, the first buffer cannot be reused, so the two later draws must use
    // other buffers.
    auto held = live.Picture();  // the painter's copy
    ASSERT_TRUE(Draw(live, black));
    ASSERT_TRUE(Draw(live, black));
    EXPECT_EQ(MaxDiffTo(*held, half), 0);
    // The held picture still shows the first frame and keeps its own buffer.
    EXPECT_NE(live.Picture()->pixels.get(), firstPixels);

    // Releasing the copy returns the buffer to the pool. The next draw of the same size takes it
    // back and must hold only the new, flipped frame.
    held.reset();
    ASSERT_TRUE(Draw(live, Frame(), 1));
    EXPECT_EQ(live.Picture()->pixels.get(), firstPixels);  // the first frame's buffer again
    EXPECT_EQ(MaxDiffTo(*live.Picture(), half, true), 0);
}

TEST_F(DivTest, TilesBelowTenPixelsAndPageChangesDrawNothing) {
    ASSERT_TRUE(Draw(live, Frame()));
    const auto first = live.Picture();
    // Takes the flag left by the first draw, so the checks below see only new requests.
    ASSERT_TRUE(live.TakeRepaint());
    repaints = 0;
    // Both areas under 10 pixels in either dimension and an empty area are refused before
    // decoding.
    for (ScreenSize area : {ScreenSize{9, 480}, ScreenSize{640, 9}, ScreenSize{0, 0}}) {
        live.SetPictureArea(area.width, area.height);
        EXPECT_FALSE(Draw(live, Frame()));
    }
    live.SetPictureArea(640, 480);
    // While the page-change flag is set, nothing is drawn.
    g_Settings.g_bPageChanging = 1;
    EXPECT_FALSE(Draw(live, Frame()));
    g_Settings.g_bPageChanging = 0;
    EXPECT_FALSE(Draw(live, Bytes{0xFF, 0xD8, 0xFF}));  // does not decode
    // None of the refusals replaced the picture or asked for a repaint.
    EXPECT_EQ(live.Picture(), first);
    EXPECT_EQ(repaints, 0);
    EXPECT_FALSE(live.TakeRepaint());
    EXPECT_TRUE(Draw(live, Frame()));
    EXPECT_EQ(repaints, 1);
}

TEST_F(DivTest, ZonesAreScaledFromThe320x240Picture) {
    // Zone 0 doubles at 640 wide to (20, 20, 200, 200). Zone 1 spans the whole 320 x 240 and
    // becomes 640 x 480. Zone 5's extreme edges are clamped to the picture. Fills come in zone
    // order.
    const PresetZones preset = Zones({{0, {10, 10, 100, 100}}, {1, {0, 0, 320, 240}}, {5, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}}});
    using Fill = ScreenOverlay::ZoneFill;
    const auto red = ScreenOverlay::kZoneRed, blue = ScreenOverlay::kZoneBlue;
    EXPECT_EQ(OverlayOf(&preset, 0, 50, 1, 1, 1).zoneFills,
              (std::vector<Fill>{{{20, 20, 200, 200}, red}, {{0, 0, 640, 480}, blue}, {{0, 0, 640, 480}, blue}}));
    // When flipped, each edge is mirrored. Right 200 becomes left 640-200 = 440, left 20 becomes
    // right 620, and likewise 280 and 460 vertically.
    EXPECT_EQ(OverlayOf(&preset, 0, 50, 1, 1, 1, 1).zoneFills,
              (std::vector<Fill>{{{440, 280, 620, 460}, red}, {{0, 0, 640, 480}, blue}, {{0, 0, 640, 480}, blue}}));

    // A picture exactly 320 wide is not scaled at all, not even in height.
    const Bytes tall = Cjpeg(Pattern(320, 480));
    // ready is 0 here, so even the active zone 1 is filled blue.
    ASSERT_TRUE(CDiv::DrawJpeg(tall.data(), tall.size(), live, &preset, 1, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(live.Picture()->overlay.zoneFills[0], (Fill{{10, 10, 100, 100}, blue}));
    EXPECT_EQ(live.Picture()->overlay.zoneFills[1], (Fill{{0, 0, 320, 240}, blue}));
}

TEST_F(DivTest, ZoneColours) {
    const PresetZones preset = Zones({{2, {10, 10, 100, 100}}, {6, {100, 100, 200, 200}}});
    struct Case {
        int zone, ready, moving, liveState;
        std::uint32_t zone2, zone6;
    };
    const auto red = ScreenOverlay::kZoneRed, blue = ScreenOverlay::kZoneBlue;
    // Red needs the active zone and ready, plus either moving or a liveState of 2. Without motion,
    // liveState 0 or 1 stays blue, and not ready is blue whatever moves.
    const Case cases[] = {
        {2, 1, 1, 0, red, blue},  {2, 1, 0, 2, red, blue},  {6, 1, 0, 2, blue, red},
        {2, 1, 0, 0, blue, blue}, {2, 1, 0, 1, blue, blue}, {2, 0, 1, 2, blue, blue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "zone " << c.zone << " ready " << c.ready << " moving " << c.moving << " live " << c.liveState);
        live.liveState = c.liveState;
        const auto fills = OverlayOf(&preset, c.zone, 30, c.ready, c.moving, 1).zoneFills;
        ASSERT_EQ(fills.size(), 2u);
        EXPECT_EQ(fills[0].rgb, c.zone2);
        EXPECT_EQ(fills[1].rgb, c.zone6);
    }
    live.liveState = 0;
    // No fills without an active zone, without preset zones, or with EVFLAG 2.
    EXPECT_TRUE(OverlayOf(&preset, -1, 30, 1, 1, 1).zoneFills.empty());
    EXPECT_TRUE(OverlayOf(nullptr, 2, 30, 1, 1, 1).zoneFills.empty());
    Settings(75, 2, 0, 0);
    EXPECT_TRUE(OverlayOf(&preset, 2, 30, 1, 1, 1).zoneFills.empty());
}

TEST_F(DivTest, LiveTexts) {
    const PresetZones preset = Zones({{0, {10, 10, 100, 100}}, {3, {160, 120, 300, 200}}});
    using Texts = std::vector<ScreenOverlay::ZoneText>;
    const ScreenRect z0{10, 10, 100, 100}, z3{160, 120, 300, 200};
    struct Case {
        int zone, measure, ready, moving, everReady;
        std::string frameText;
        Texts zoneTexts;
    };
    // With no zone, the frame text is the measure when ready and initialize... when not. With a
    // zone that is not ready, every defined zone shows adjustment... or initialize... depending on
    // everReady. When ready, only the active zone gets the measure, prefixed when moving. Zone 7
    // is undefined, so nothing is shown.
    const Case cases[] = {
        {-1, 42, 1, 0, 1, "42%", {}},
        {-1, 42, 0, 0, 1, "initialize...", {}},
        {3, 17, 0, 0, 1, "", {{z0, "adjustment..."}, {z3, "adjustment..."}}},
        {3, 17, 0, 1, 0, "", {{z0, "initialize..."}, {z3, "initialize..."}}},
        {3, 17, 1, 0, 1, "", {{z3, "17%"}}},
        {3, 17, 1, 1, 1, "", {{z3, "preset[17%]"}}},
        {7, 17, 1, 1, 1, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "zone " << c.zone << " ready " << c.ready << " moving " << c.moving);
        const ScreenOverlay overlay = OverlayOf(&preset, c.zone, c.measure, c.ready, c.moving, c.everReady);
        EXPECT_EQ(overlay.frameText, c.frameText);
        EXPECT_EQ(overlay.zoneTexts, c.zoneTexts);
        EXPECT_EQ(overlay.timeText, "");
    }
    // The texts vanish when EVFLAG is 0 or the view is not 0.
    for (auto [evflag, view] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{1, 2}}) {
        Settings(75, evflag, 1, view);
        const ScreenOverlay overlay = OverlayOf(&preset, -1, 42, 1, 0, 1);
        EXPECT_EQ(overlay.frameText, "");
        EXPECT_TRUE(OverlayOf(&preset, 3, 42, 1, 0, 1).zoneTexts.empty());
    }
}

TEST_F(DivTest, TextBoxesFollowTheArea) {
    // The frame text sits in the bottom 20 rows, starting 6 pixels in.
    EXPECT_EQ(FrameTextRect(200, 150), (ScreenRect{6, 130, 200, 150}));
    const ScreenRect zone{10, 10, 100, 100};
    // The box is 96 x 16 and starts 4 pixels inside the zone's scaled top-left. At 640 wide, 10 *
    // 2 + 4 = 24, the right edge is 24 + 96 = 120, and the bottom is 24 + 16 = 40.
    EXPECT_EQ(ZoneTextRect(zone, 640, 480, 640), (ScreenRect{24, 24, 120, 40}));
    EXPECT_EQ(ZoneTextRect(zone, 400, 300, 320), (ScreenRect{16, 16, 112, 32}));
    EXPECT_EQ(ZoneTextRect(zone, 320, 480, 320), (ScreenRect{14, 14, 110, 30}));  // both 320 wide: not scaled
    // With a 640 reference, a 320-wide area keeps x unscaled but doubles y.
    EXPECT_EQ(ZoneTextRect(zone, 320, 480, 640), (ScreenRect{14, 24, 110, 40}));
    // Adding the offset to INT_MAX stops at INT_MAX instead of wrapping.
    EXPECT_EQ(ZoneTextRect({INT_MAX, INT_MAX, 0, 0}, 640, 480, 640).right, INT_MAX);
}

TEST_F(DivTest, PlaybackTimeOnPlaybackScreens) {
    const auto t = static_cast<std::uint32_t>(LocalTime::Make(2026, 3, 9, 7, 5, 1).epoch);
    struct Case {
        bool playbackScreen;
        int dispRecTim, view;
        std::uint32_t time;
        const char* text;
    };
    // Only a playback screen with DISPRECTIM 1, view 1 and a real time shows the stamp. kNoTime,
    // DISPRECTIM 0, view 0 or a live screen each give an empty text.
    const Case cases[] = {
        {true, 1, 1, t, "2026/3/9 07:05:01"}, {true, 1, 1, CDiv::kNoTime, ""}, {true, 0, 1, t, ""},
        {true, 1, 0, t, ""},                  {false, 1, 1, t, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Settings(75, 1, c.dispRecTim, c.view);
        ScreenState& screen = c.playbackScreen ? playback : live;
        ASSERT_TRUE(Draw(screen, Frame(), 0, c.time));
        EXPECT_EQ(screen.Picture()->overlay.timeText, c.text);
        // The time is stored on the picture even when no text is shown.
        EXPECT_EQ(screen.Picture()->time, c.time);
    }
}

TEST_F(DivTest, SecondTargetGetsItsOwnDecodeAndOneRepaint) {
    live.SetPictureArea(200, 150);
    live.OpenSecondTarget(640, 480);
    // One draw fills both targets but asks for a single repaint. The 200 x 150 area takes half
    // scale, 320 wide, while the 640 x 480 second area takes the full frame, flipped.
    ASSERT_TRUE(Draw(live, Frame(), 1));
    EXPECT_EQ(repaints, 1);
    EXPECT_EQ(live.Picture()->width, 320);
    ASSERT_NE(live.SecondPicture(), nullptr);
    EXPECT_EQ(MaxDiffTo(*live.SecondPicture(), FrameDecoded(), true), 0);

    live.SetSecondArea(100, 100);
    ASSERT_TRUE(live.TakeRepaint());
    // Only the second target is redrawn. A 100 x 100 area is covered by the quarter scale, 160 x
    // 120.
    EXPECT_TRUE(CDiv::DrawJpegSub(Frame().data(), Frame().size(), live, 0));
    EXPECT_EQ(repaints, 2);
    EXPECT_EQ(live.SecondPicture()->width, 160);

    live.SetSecondArea(0, 0);
    // A second area of size zero is refused like a small tile. Once closed, later draws make no
    // second picture.
    EXPECT_FALSE(CDiv::DrawJpegSub(Frame().data(), Frame().size(), live, 0));
    live.CloseSecondTarget();
    EXPECT_EQ(live.SecondPicture(), nullptr);
    ASSERT_TRUE(Draw(live, Frame()));
    EXPECT_EQ(live.SecondPicture(), nullptr);
}

TEST_F(DivTest, BlueBitmapComesOutBlueThroughDjpeg) {
    const BitmapImage bmp = ToBitmap(Solid(64, 48, {0, 0, 255}));
    Bytes jpeg;
    // 0 means success. Blue must survive the bitmap's blue-first byte order.
    ASSERT_EQ(CDiv::BmpToJpeg(bmp.Data(), bmp.FileSize(), jpeg), 0);
    const Image decoded = Djpeg(jpeg);
    ASSERT_EQ(decoded.width, 64);
    ASSERT_EQ(decoded.height, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) ASSERT_LE(MaxDiff(decoded.At(x, y), {0, 0, 255}), 4) << x << "," << y;
}

// Rows go top-down from the bottom-up bitmap and padding is skipped: the same bytes as
// cjpeg makes of the picture.
TEST_F(DivTest, BitmapEncodesLikeCjpeg) {
    const Image pattern = Pattern(75, 50);
    const BitmapImage bmp = ToBitmap(pattern);
    for (int quality : {100, 30}) {
        // The quality is taken from JPEGQUA at the time of each call.
        Settings(quality, 1, 0, 0);
        Bytes jpeg;
        ASSERT_EQ(CDiv::BmpToJpeg(bmp.Data(), bmp.FileSize(), jpeg), 0);
        EXPECT_EQ(jpeg, Cjpeg(pattern, {"-quality", std::to_string(quality)})) << quality;
    }
}

TEST_F(DivTest, QualityOutsideTheRangeIsHundred) {
    const BitmapImage bmp = ToBitmap(Pattern(160, 120));
    auto encode = [&](int quality) {
        Settings(quality, 1, 0, 0);
        Bytes jpeg;
        EXPECT_EQ(CDiv::BmpToJpeg(bmp.Data(), bmp.FileSize(), jpeg), 0);
        return jpeg;
    };
    const Bytes q100 = encode(100);
    // Every value outside 0 to 100 encodes exactly like 100.
    for (int quality : {150, 101, -1, INT_MIN, INT_MAX}) EXPECT_EQ(encode(quality), q100) << quality;
    const Bytes q30 = encode(30);
    EXPECT_NE(q30, q100);
    EXPECT_LT(q30.size(), q100.size());
    // 0 counts as a quality of its own, not 100 and not 30, and still gives a decodable picture of
    // the right width.
    EXPECT_NE(encode(0), q30);
    EXPECT_EQ(Djpeg(encode(0)).width, 160);
}

TEST_F(DivTest, BitmapsThatAreNotWholeAreRefused) {
    const BitmapImage good = ToBitmap(Pattern(75, 50));
    // Copies the good bitmap and overwrites bytes at one header offset: 14 for the header size, 18
    // for width, 22 for height, 28 for bit count and 30 for compression.
    auto with = [&](std::size_t offset, std::initializer_list<std::uint8_t> bytes) {
        Bytes b(good.Data(), good.Data() + good.FileSize());
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(offset));
        return b;
    };
    struct Case {
        const char* name;
        Bytes data;
        std::size_t size;
    };
    const std::vector<Case> cases = {
        {"header only", Bytes(good.Data(), good.Data() + 53), 53},
        {"not BM", with(0, {'B', 'A'}), good.FileSize()},
        {"32 bits", with(28, {32, 0}), good.FileSize()},
        {"108-byte information header", with(14, {108, 0, 0, 0}), good.FileSize()},
        {"compressed", with(30, {1, 0, 0, 0}), good.FileSize()},
        {"height 0", with(22, {0, 0, 0, 0}), good.FileSize()},
        {"top-down", with(22, {0xCE, 0xFF, 0xFF, 0xFF}), good.FileSize()},
        {"width 0", with(18, {0, 0, 0, 0}), good.FileSize()},
        {"rows cut by a byte", Bytes(good.Data(), good.Data() + good.FileSize()), good.FileSize() - 1},
        {"huge declared size", with(18, {0xFF, 0xFF, 0xFF, 0x7F}), good.FileSize()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes jpeg{1, 2, 3};
        // Each refusal returns 1, empties the output that held three bytes, and logs exactly one
        // line.
        EXPECT_EQ(CDiv::BmpToJpeg(c.data.data(), c.size, jpeg), 1);
        EXPECT_TRUE(jpeg.empty());
        EXPECT_EQ(log.Take(), std::vector<std::string>{"CDiv: Bitmap Header Error"});
    }
    Bytes jpeg;
    // A null pointer with size 0 is refused too. Its line is cleared so that the success below can
    // be shown to log nothing.
    EXPECT_EQ(CDiv::BmpToJpeg(nullptr, 0, jpeg), 1);
    log.Clear();
    EXPECT_EQ(CDiv::BmpToJpeg(good.Data(), good.FileSize(), jpeg), 0);
    EXPECT_TRUE(log.Read().empty());
}

// The saved picture is the frame at full size, whatever the tile showed, turned as
// shown, with the time stamped only when the playback view shows times.
TEST_F(DivTest, SavePaneJpeg) {
    Bytes jpeg{1};
    // Nothing has been drawn on the playback screen yet, so there is no frame to save and the
    // output is emptied.
    EXPECT_EQ(CDiv::SavePaneJpeg(playback, jpeg), 1);
    EXPECT_TRUE(jpeg.empty());

    const Bytes grey = Cjpeg(Solid(640, 480, {128, 128, 128}));
    const auto t = static_cast<std::uint32_t>(LocalTime::Make(2026, 3, 9, 7, 5, 1).epoch);
    // The tile is small, but the saved picture must still be 640 x 480.
    playback.SetPictureArea(200, 150);
    // Dark pixels and light ones inside the stamp's box (17 characters, 12 x 18 each).
    auto stamp = [&](const Image& saved) {
        int dark = 0, light = 0;
        for (int y = 0; y < 18; ++y)
            for (int x = 0; x < 17 * 12; ++x) {
                const Rgb c = saved.At(x, y);
                dark += c.r < 40;
                light += c.r > 215;
            }
        return std::pair(dark, light);
    };
    struct Case {
        int dispRecTim, view;
        std::uint32_t time;
        bool stamped;
    };
    for (const Case& c : {Case{1, 1, t, true}, Case{1, 1, CDiv::kNoTime, false}, Case{0, 1, t, false}, Case{1, 0, t, false}}) {
        SCOPED_TRACE(testing::Message() << "DISPRECTIM " << c.dispRecTim << " view " << c.view << " time " << c.time);
        // Quality 30 here, and the grey away from the stamp must still come back within 2.
        Settings(30, 1, c.dispRecTim, c.view);
        ASSERT_TRUE(Draw(playback, grey, 0, c.time));
        ASSERT_EQ(CDiv::SavePaneJpeg(playback, jpeg), 0);
        const Image saved = Djpeg(jpeg);
        ASSERT_EQ(saved.width, 640);
        ASSERT_EQ(saved.height, 480);
        const auto [dark, light] = stamp(saved);
        if (c.stamped) {
            EXPECT_GT(dark, 1000);
            EXPECT_GT(light, 300);
        } else {
            EXPECT_EQ(dark + light, 0);
        }
        // A point well outside the stamp box stays grey.
        EXPECT_LE(MaxDiff(saved.At(400, 300), {128, 128, 128}), 2);
    }

    Settings(75, 1, 0, 1);
    // JPEGQUA is 75, yet the bytes match cjpeg at quality 100, so the save does not follow that
    // setting.
    ASSERT_TRUE(Draw(playback, Frame(), 1));
    ASSERT_EQ(CDiv::SavePaneJpeg(playback, jpeg), 0);
    // The expected picture is djpeg's decode turned by 180 degrees, pixel by pixel.
    Image turned = FrameDecoded();
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const Rgb c = FrameDecoded().At(639 - x, 479 - y);
            std::uint8_t* p = &turned.rgb[(static_cast<std::size_t>(y) * 640 + x) * 3];
            p[0] = static_cast<std::uint8_t>(c.r);
            p[1] = static_cast<std::uint8_t>(c.g);
            p[2] = static_cast<std::uint8_t>(c.b);
        }
    EXPECT_EQ(jpeg, Cjpeg(turned, {"-quality", "100"}));
}

// Each thread keeps its library objects from call to call: whatever the calls before
// were (refused, broken, scaled, other colour spaces, other sizes and qualities, tables
// of their own), the next one gives what a thread's first call gives, and a decode
// started from inside a decode's sink gets an object of its own.
TEST_F(DivTest, LibraryObjectsKeptFromCallToCallLeaveNothingBehind) {
    const Image pattern = Pattern(75, 50);
    const BitmapImage source = ToBitmap(pattern);
    Settings(85, 1, 0, 0);
    auto encode = [&] {
        Bytes jpeg;
        EXPECT_EQ(CDiv::BmpToJpeg(source.Data(), source.FileSize(), jpeg), 0);
        return jpeg;
    };
    BitmapImage firstBitmap;
    Bytes firstJpeg;
    // A new thread makes its library objects anew, so its results are those of a first call.
    std::thread([&] {
        firstBitmap = CDiv::JpegToBmp(Frame().data(), Frame().size());
        firstJpeg = encode();
    }).join();
    ASSERT_TRUE(firstBitmap);
    const std::uint8_t red[4] = {255, 0, 0, 255};
    // Inputs that leave a decoder mid-refusal, cut in the header, cut in the data, in YCCK, and
    // greyscale progressive.
    const Bytes before[] = {
        WithScans(Cjpeg(Pattern(64, 48), {"-progressive"}), 101),
        Bytes(Frame().begin(), Frame().begin() + 100),
        Bytes(Frame().begin(), Frame().begin() + Frame().size() / 2),
        CmykJpeg(32, 32, red, JCS_YCCK),
        Cjpeg(Pattern(64, 48), {"-grayscale", "-progressive"}),
    };
    for (const Bytes& data : before) {
        // The results are ignored, because only what these calls leave behind matters.
        CDiv::JpegToBmp(data.data(), data.size());
        Draw(live, data);  // scaled and BGRX, decoded or not
    }
    const BitmapImage again = CDiv::JpegToBmp(Frame().data(), Frame().size());
    ASSERT_TRUE(again);
    ASSERT_EQ(again.FileSize(), firstBitmap.FileSize());
    // After all of them, this thread's decode must match the first-call bitmap byte for byte.
    EXPECT_EQ(std::memcmp(again.Data(), firstBitmap.Data(), again.FileSize()), 0);

    Settings(30, 1, 0, 0);
    const BitmapImage big = ToBitmap(Pattern(640, 480));
    Bytes other;
    // An encode of another size and quality runs in between, and the next encode at 85 must not
    // differ from the first.
    EXPECT_EQ(CDiv::BmpToJpeg(big.Data(), big.FileSize(), other), 0);
    Settings(85, 1, 0, 0);
    EXPECT_EQ(encode(), firstJpeg);

    // Decodes again from inside Allocate, while the outer decode is still running, so the inner
    // call must not share the outer library object.
    struct NestedSink final : JpegCodec::DecodeSink {
        std::vector<std::uint8_t> pixels;
        BitmapImage inner;
        std::uint8_t* Allocate(const JpegCodec::DecodeInfo& info, std::size_t& stride) noexcept override {
            inner = CDiv::JpegToBmp(Frame().data(), Frame().size());
            stride = static_cast<std::size_t>(info.width) * 3;
            pixels.resize(stride * static_cast<std::size_t>(info.height));
            return pixels.data();
        }
    } sink;
    const Bytes small = Cjpeg(pattern, {"-quality", "90"});
    JpegCodec::DecodeInfo info;
    ASSERT_TRUE(JpegCodec::Decode(small.data(), small.size(), {}, sink, &info));
    EXPECT_EQ(info.width, 75);
    ASSERT_TRUE(sink.inner);
    EXPECT_EQ(std::memcmp(sink.inner.Data(), firstBitmap.Data(), firstBitmap.FileSize()), 0);
    const Image ref = Djpeg(small, {"-rgb"});
    int worst = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 75; ++x) {
            const std::uint8_t* p = &sink.pixels[static_cast<std::size_t>(y) * 75 * 3 + x * 3];
            // The sink receives pixels blue first, so they are reordered to red, green, blue for
            // the comparison.
            worst = std::max(worst, MaxDiff({p[2], p[1], p[0]}, ref.At(x, y)));
        }
    EXPECT_EQ(worst, 0);

    // A camera frame without Huffman tables takes the standard ones, never the optimised
    // tables of the picture before; one without quantisation tables is refused.
    const Bytes optimised = Cjpeg(Pattern(64, 48), {"-optimize", "-quality", "60"});
    const Bytes plain = Cjpeg(Pattern(64, 48), {"-quality", "80"});
    // Removes every Huffman table segment (0xC4) from the plain picture. The next line removes the
    // quantisation tables (0xDB).
    const Bytes noHuffman = WithoutSegments(plain, 0xC4);
    const Bytes noQuantisation = WithoutSegments(plain, 0xDB);
    BitmapImage freshNoHuffman, freshNoQuantisation;
    // Each is decoded on a fresh thread to get the first-call result.
    std::thread([&] { freshNoHuffman = CDiv::JpegToBmp(noHuffman.data(), noHuffman.size()); }).join();
    std::thread([&] { freshNoQuantisation = CDiv::JpegToBmp(noQuantisation.data(), noQuantisation.size()); }).join();
    ASSERT_TRUE(freshNoHuffman);
    EXPECT_EQ(MaxDiffTo(freshNoHuffman, Djpeg(plain)), 0);
    EXPECT_FALSE(freshNoQuantisation);
    // Enough pictures that the thread's object is made anew on the way.
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(CDiv::JpegToBmp(optimised.data(), optimised.size()));
    // After the optimised pictures, the table-less one must still decode exactly as on a fresh
    // thread.
    const BitmapImage keptNoHuffman = CDiv::JpegToBmp(noHuffman.data(), noHuffman.size());
    ASSERT_TRUE(keptNoHuffman);
    ASSERT_EQ(keptNoHuffman.FileSize(), freshNoHuffman.FileSize());
    EXPECT_EQ(std::memcmp(keptNoHuffman.Data(), freshNoHuffman.Data(), freshNoHuffman.FileSize()), 0);
    ASSERT_TRUE(CDiv::JpegToBmp(plain.data(), plain.size()));
    // A plain picture with tables before it does not let the one without quantisation tables
    // through.
    EXPECT_FALSE(CDiv::JpegToBmp(noQuantisation.data(), noQuantisation.size()));
}
