#pragma once
// Pictures for the JPEG tests: test patterns, real JPEGs made by libjpeg-turbo's cjpeg,
// decodes by its djpeg, and the application log's lines.

#include "app/LogFile.h"
#include "platform/Clock.h"
#include "support/TestEnvironment.h"
#include "video/picture/BitmapImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace jpegtest {

using Bytes = std::vector<std::uint8_t>;

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// A picture as rows of RGB, top row first.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    Rgb At(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

// Blocks of colour over a gradient, so that a picture turned, mirrored or with its
// channels swapped differs everywhere.
inline Image Pattern(int width, int height) {
    Image image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &image.rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            p[0] = static_cast<std::uint8_t>(x * 255 / width);
            p[1] = static_cast<std::uint8_t>(y * 255 / height);
            p[2] = static_cast<std::uint8_t>(((x / 16) + (y / 16)) % 2 ? 200 : 40);
        }
    return image;
}

inline Image Solid(int width, int height, Rgb c) {
    Image image{width, height, {}};
    for (int i = 0; i < width * height; ++i) image.rgb.insert(image.rgb.end(), {std::uint8_t(c.r), std::uint8_t(c.g), std::uint8_t(c.b)});
    return image;
}

inline Bytes ReadBytes(const std::string& path) {
    const std::string s = testenv::ReadFile(path);
    return Bytes(s.begin(), s.end());
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) { testenv::WriteFile(path, std::string(bytes.begin(), bytes.end())); }

// Runs a program found on PATH with its arguments; its exit status.
inline int Run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string TempPath(const std::string& name) { return testenv::MakeTempDir("jpeg") + "/" + name; }

inline void WritePpm(const std::string& path, const Image& image) {
    std::string data = "P6\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
    data.append(image.rgb.begin(), image.rgb.end());
    testenv::WriteFile(path, data);
}

// A JPEG of the picture made by cjpeg with the given switches.
inline Bytes Cjpeg(const Image& image, std::initializer_list<std::string> switches = {}) {
    const std::string dir = testenv::MakeTempDir("cjpeg");
    WritePpm(dir + "/in.ppm", image);
    std::vector<std::string> args{"cjpeg"};
    args.insert(args.end(), switches.begin(), switches.end());
    args.insert(args.end(), {"-outfile", dir + "/out.jpg", dir + "/in.ppm"});
    EXPECT_EQ(Run(args), 0) << "cjpeg failed";
    return ReadBytes(dir + "/out.jpg");
}

// Parses a binary PPM (P6) or PGM (P5) file; greyscale comes out as equal channels.
inline Image ParsePnm(const std::string& data) {
    std::istringstream in(data);
    std::string magic;
    int width = 0, height = 0, maxval = 0;
    in >> magic >> width >> height >> maxval;
    in.get();
    Image image{width, height, {}};
    const std::size_t offset = static_cast<std::size_t>(in.tellg());
    const int channels = magic == "P6" ? 3 : 1;
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i)
        for (int c = 0; c < 3; ++c) image.rgb.push_back(static_cast<std::uint8_t>(data[offset + i * channels + (channels == 3 ? c : 0)]));
    return image;
}

// djpeg's decode of a JPEG with the given switches ("-scale", "1/2", ...); a picture
// it decoded with a warning (exit status 2) counts.
inline Image Djpeg(const Bytes& jpeg, std::initializer_list<std::string> switches = {}) {
    const std::string dir = testenv::MakeTempDir("djpeg");
    WriteBytes(dir + "/in.jpg", jpeg);
    std::vector<std::string> args{"djpeg", "-pnm"};
    args.insert(args.end(), switches.begin(), switches.end());
    args.insert(args.end(), {"-outfile", dir + "/out.pnm", dir + "/in.jpg"});
    const int status = Run(args);
    EXPECT_TRUE(status == 0 || status == 2) << "djpeg failed";
    return ParsePnm(testenv::ReadFile(dir + "/out.pnm"));
}

// A bitmap file image of the picture.
inline BitmapImage ToBitmap(const Image& image) {
    BitmapImage bmp = BitmapImage::Create(image.width, image.height);
    for (int y = 0; y < image.height; ++y) {
        std::uint8_t* row = bmp.Row(image.height - 1 - y);
        for (int x = 0; x < image.width; ++x) {
            const Rgb c = image.At(x, y);
            row[x * 3] = static_cast<std::uint8_t>(c.b);
            row[x * 3 + 1] = static_cast<std::uint8_t>(c.g);
            row[x * 3 + 2] = static_cast<std::uint8_t>(c.r);
        }
    }
    return bmp;
}

inline int MaxDiff(Rgb a, Rgb b) { return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}); }

// The application log: lines written since Clear(), without their time prefix.
class LogLines {
public:
    LogLines() : m_clock(LocalTime::Make(2026, 3, 9, 7, 5, 1)) { Clear(); }
    void Clear() {
        CreateLogFolder();
        testenv::WriteFile(Path(), "");
    }
    std::vector<std::string> Read() const {
        std::vector<std::string> lines;
        std::istringstream in(testenv::ReadFile(Path()));
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const std::size_t sep = line.find(" : ");
            lines.push_back(sep == std::string::npos ? line : line.substr(sep + 3));
        }
        return lines;
    }
    // Reads and clears.
    std::vector<std::string> Take() {
        auto lines = Read();
        Clear();
        return lines;
    }

private:
    std::string Path() const { return theLog->FilePath(Clock::Current().LocalNow()); }
    FakeClock m_clock;
};

}  // namespace jpegtest
