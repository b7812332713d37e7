#pragma once
// A reader of recording files for the tests, written from the file format: the first
// frame behind a 94-byte file header (81 without the option block), every further
// frame behind a 114-byte frame header (101 without it). Each picture runs from FF D8
// to the FF D9 that ends the file or is followed by the next frame header.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace mjp {

struct Frame {
    std::uint32_t time = 0;    // the first copy of the time word
    std::uint32_t time2 = 0;   // the second copy
    std::optional<std::uint32_t> option;
    std::string jpeg;
};

struct File {
    std::string name;   // 15 bytes
    std::string start;  // 14-byte stamps
    std::string end;
    std::vector<Frame> frames;
    std::string error;  // empty when the whole file parsed
};

inline std::uint32_t Word(const std::string& s, std::size_t at) {
    return (std::uint32_t(std::uint8_t(s[at])) << 24) | (std::uint32_t(std::uint8_t(s[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(s[at + 2])) << 8) | std::uint32_t(std::uint8_t(s[at + 3]));
}

inline File Parse(const std::string& data, bool withOption = true) {
    File f;
    std::size_t at = 0;
    auto expect = [&](const char* text, std::size_t n) {
        if (data.compare(at, n, text, n) != 0) {
            f.error = "expected \"" + std::string(text, n) + "\" at " + std::to_string(at);
            return false;
        }
        at += n;
        return true;
    };
    const std::string frameStart = std::string("\n--myboundary\nContent-type: image/jpeg\n\n--mytimestamp\r");
    if (data.size() < (withOption ? 94u : 81u)) {
        f.error = "short file";
        return f;
    }
    f.name = data.substr(0, 15);
    at = 15;
    if (!expect("\x00\x00\x01\x01", 4)) return f;
    f.start = data.substr(at, 14);
    f.end = data.substr(at + 14, 14);
    at += 28;
    bool first = true;
    for (;;) {
        Frame fr;
        if (first) {
            if (!expect("--mytimestamp\r", 14)) return f;
        }
        fr.time = Word(data, at);
        fr.time2 = Word(data, at + 4);
        at += 8;
        if (withOption) {
            if (!expect("--option\r", 9)) return f;
            fr.option = Word(data, at);
            at += 4;
        }
        if (first) {
            if (!expect("--myboundary", 12)) return f;
        } else {
            if (!expect("--myboundary\rContent-type: image/jpeg\r\r", 39)) return f;
        }
        if (data.compare(at, 2, "\xFF\xD8", 2) != 0) {
            f.error = "no picture start at " + std::to_string(at);
            return f;
        }
        std::size_t end = std::string::npos;
        for (std::size_t i = at + 2; i + 1 < data.size(); ++i) {
            if (std::uint8_t(data[i]) != 0xFF || std::uint8_t(data[i + 1]) != 0xD9) continue;
            if (i + 2 == data.size() || data.compare(i + 2, frameStart.size(), frameStart) == 0) {
                end = i + 2;
                break;
            }
        }
        if (end == std::string::npos) {
            f.error = "picture without end at " + std::to_string(at);
            return f;
        }
        fr.jpeg = data.substr(at, end - at);
        f.frames.push_back(std::move(fr));
        at = end;
        first = false;
        if (at == data.size()) return f;
        at += frameStart.size();
    }
}

// The recording files of a folder, in name order (which is time order).
inline std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".mjp") files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// All frames of all recording files of a folder, in file order; error names the first
// file that did not parse whole.
inline File ParseFolder(const std::string& dir) {
    File all;
    for (const std::string& path : FilesIn(dir)) {
        std::ifstream in(path, std::ios::binary);
        const File file = Parse(std::string(std::istreambuf_iterator<char>(in), {}));
        if (!file.error.empty() && all.error.empty()) all.error = path + ": " + file.error;
        all.frames.insert(all.frames.end(), file.frames.begin(), file.frames.end());
    }
    return all;
}

}  // namespace mjp
