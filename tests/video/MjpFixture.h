#pragma once
// Hand-made recording files (.mjp), built byte by byte from the format: the recorder's
// headers with the option block, or the FTP upload's without it, in front of real JPEG
// frames from cjpeg; JPEGs with an embedded thumbnail or a comment and JPEGs padded to a
// length; real Exif pictures with a thumbnail from tools/fixtures/pictures.py.

#include "video/JpegFixtures.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace mjptest {

using jpegtest::Bytes;

inline void Append(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }
inline void Append(Bytes& out, const Bytes& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }
inline void AppendWord(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// One recording file as it would lie on disk, with where each frame's picture lies.
struct Recording {
    enum class Style { Recorder, Ftp };
    struct Frame {
        std::int64_t start = 0;  // offset of the picture's FF D8
        std::int64_t end = 0;    // offset just behind its FF D9
        std::uint32_t seconds = 0;
        std::uint32_t option = 0;
    };

    explicit Recording(Style style = Style::Recorder, std::string camera = "cam1", std::string hour = "2026030907")
        : style(style), camera(std::move(camera)), hour(std::move(hour)) {}

    Style style;
    std::string camera;
    std::string hour;  // YYYYMMDDHH of the file's hour
    Bytes bytes;
    std::vector<Frame> frames;

    // Appends a frame with its seconds within the hour and option word (dropped in the
    // FTP style).
    Recording& Add(const Bytes& jpeg, std::uint32_t seconds, std::uint32_t option = 0) {
        const bool withOption = style == Style::Recorder;
        if (bytes.empty()) {
            std::string name = camera.substr(0, 15);
            name.resize(15, ' ');
            Append(bytes, name);
            bytes.insert(bytes.end(), {0x00, 0x00, 0x01, 0x01});
            Append(bytes, hour + "0000");
            const int h = std::stoi(hour.substr(8, 2)) + 1;
            Append(bytes, hour.substr(0, 8) + (h < 10 ? "0" : "") + std::to_string(h) + "0000");
            Append(bytes, "--mytimestamp\r");
            AppendWord(bytes, seconds);
            AppendWord(bytes, seconds);
            if (withOption) {
                Append(bytes, "--option\r");
                AppendWord(bytes, option);
            }
            Append(bytes, "--myboundary");
        } else {
            Append(bytes, "\n--myboundary\nContent-type: image/jpeg\n\n--mytimestamp\r");
            AppendWord(bytes, seconds);
            AppendWord(bytes, seconds);
            if (withOption) {
                Append(bytes, "--option\r");
                AppendWord(bytes, option);
            }
            Append(bytes, "--myboundary\rContent-type: image/jpeg\r\r");
        }
        Frame f;
        f.start = static_cast<std::int64_t>(bytes.size());
        Append(bytes, jpeg);
        f.end = static_cast<std::int64_t>(bytes.size());
        f.seconds = seconds;
        f.option = withOption ? option : 0;
        frames.push_back(f);
        return *this;
    }

    // The file name the writers give it.
    std::string FileName() const { return camera + "_" + hour.substr(0, 8) + "_" + hour.substr(8, 2) + ".mjp"; }

    // Writes it into dir; its path.
    std::string Write(const std::string& dir) const {
        const std::string path = dir + "/" + FileName();
        jpegtest::WriteBytes(path, bytes);
        return path;
    }

    // Index of the frame whose picture starts at offset, -1 for none.
    int FrameStartingAt(std::int64_t offset) const {
        for (std::size_t i = 0; i < frames.size(); ++i)
            if (frames[i].start == offset) return static_cast<int>(i);
        return -1;
    }
};

// A frame picture from cjpeg: a pattern of the size, told apart by its shade.
inline Bytes Picture(int width, int height, int shade, std::initializer_list<std::string> switches = {}) {
    jpegtest::Image image = jpegtest::Pattern(width, height);
    for (std::size_t i = 2; i < image.rgb.size(); i += 3) image.rgb[i] = static_cast<std::uint8_t>(shade);
    return jpegtest::Cjpeg(image, switches);
}

// The JPEG with an Exif APP1 segment right after its FF D8 that holds thumbnail whole
// (FF D8 ... FF D9), as cameras write it; lead lies right in front of the thumbnail, as
// the last value of the Exif data would.
inline Bytes WithThumbnail(const Bytes& jpeg, const Bytes& thumbnail, std::string_view lead = {}) {
    Bytes tiff;
    Append(tiff, std::string_view("II*\0", 4));
    tiff.insert(tiff.end(), {8, 0, 0, 0});
    tiff.insert(tiff.end(), {0, 0, 14, 0, 0, 0});  // IFD0: no entries, IFD1 at 14
    const auto le32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) tiff.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    tiff.insert(tiff.end(), {2, 0});
    tiff.insert(tiff.end(), {0x01, 0x02, 4, 0, 1, 0, 0, 0});  // JPEGInterchangeFormat
    le32(static_cast<std::uint32_t>(44 + lead.size()));
    tiff.insert(tiff.end(), {0x02, 0x02, 4, 0, 1, 0, 0, 0});  // JPEGInterchangeFormatLength
    le32(static_cast<std::uint32_t>(thumbnail.size()));
    le32(0);
    Append(tiff, lead);
    Append(tiff, thumbnail);

    Bytes segment{0xFF, 0xE1};
    const std::size_t length = 2 + 6 + tiff.size();
    segment.push_back(static_cast<std::uint8_t>(length >> 8));
    segment.push_back(static_cast<std::uint8_t>(length));
    Append(segment, std::string_view("Exif\0\0", 6));
    Append(segment, tiff);

    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    Append(out, segment);
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// The JPEG with a comment segment (COM) holding text right after its FF D8.
inline Bytes WithComment(const Bytes& jpeg, std::string_view text) {
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    const std::size_t length = 2 + text.size();
    out.insert(out.end(), {0xFF, 0xFE, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
    Append(out, text);
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// The JPEG with the length word of its first segment (cjpeg's APP0) set to length, as
// cameras send them now and then; the bytes stay as they were.
inline Bytes WithFirstSegmentLength(Bytes jpeg, std::uint16_t length) {
    jpeg[4] = static_cast<std::uint8_t>(length >> 8);
    jpeg[5] = static_cast<std::uint8_t>(length);
    return jpeg;
}

// A picture of exactly size bytes that is no JPEG: FF D8, zero bytes, then FF D9 when
// size leaves room for it.
inline Bytes BarePicture(std::size_t size) {
    Bytes out{0xFF, 0xD8};
    out.resize(size >= 4 ? size - 2 : size, 0x00);
    if (size >= 4) out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

// The JPEG made exactly size bytes long by comment segments after its FF D8.
inline Bytes PaddedTo(const Bytes& jpeg, std::size_t size) {
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    std::size_t extra = size - jpeg.size();
    while (extra > 0) {
        std::size_t segment = std::min<std::size_t>(extra, 2 + 65535);
        if (extra - segment > 0 && extra - segment < 4) segment = extra - 4;
        out.insert(out.end(), {0xFF, 0xFE, static_cast<std::uint8_t>((segment - 2) >> 8), static_cast<std::uint8_t>(segment - 2)});
        out.insert(out.end(), segment - 4, 'x');
        extra -= segment;
    }
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// Real Exif pictures with a thumbnail, as FTP cameras send them: made by PIL, exiftool
// and jpegtran through the fixture script (tools/fixtures/pictures.py exif).
inline std::vector<Bytes> ExifPictures() {
    const char* python = std::getenv("KAVORN_PYTHON");
    const char* tools = std::getenv("KAVORN_TOOLS_DIR");
    std::vector<Bytes> out;
    if (!python || !tools) {
        ADD_FAILURE() << "KAVORN_PYTHON and KAVORN_TOOLS_DIR are not set";
        return out;
    }
    const std::string dir = testenv::MakeTempDir("exif");
    EXPECT_EQ(jpegtest::Run({python, std::string(tools) + "/fixtures/pictures.py", "exif", dir}), 0)
        << "the fixture script made no Exif pictures (python3-pil, exiftool: scripts/install-deps.sh)";
    for (int i = 0; std::filesystem::exists(dir + "/exif-" + std::to_string(i) + ".jpg"); ++i)
        out.push_back(jpegtest::ReadBytes(dir + "/exif-" + std::to_string(i) + ".jpg"));
    return out;
}

// Where the first FF D8 after a picture's own begins (an embedded thumbnail's); 0 for none.
inline std::size_t InnerPictureStart(const Bytes& jpeg) {
    for (std::size_t i = 2; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xD8) return i;
    return 0;
}

}  // namespace mjptest
