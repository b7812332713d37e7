// Fuzz target for the recording reader: a recording file (.mjp) from the input, read
// frame by frame, sought into and stepped over. Reading always ends and frames never
// overlap and lie in the file; a seek anywhere shows the frame read from the start
// whose picture is the next to start there, and every step back and forward lands on
// the frame next to the one it starts from, whatever the file holds. A recording made
// of whole pictures with the writers' headers is read back picture by picture, unless
// a picture holds a frame start (a whole frame header with FF D8 behind it).

#include "app/UserNotices.h"
#include "platform/Clock.h"
#include "video/picture/JpegStructure.h"
#include "video/playback/MjpFrameReader.h"
#include "video/recording/RecordHeader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void Fail(const char* what, long long a = 0, long long b = 0) {
    std::fprintf(stderr, "mjp reader: %s (%lld, %lld)\n", what, a, b);
    std::abort();
}

std::vector<std::uint8_t>& Buffer() {
    static std::vector<std::uint8_t> buffer(640 * 1024);
    return buffer;
}

struct Frame {
    std::int64_t start = 0, end = 0;
    bool operator==(const Frame&) const = default;
};

// The frame reading finds from position; start -1 when there is none (end 0 at the end
// of the file, -1 after an error).
Frame ReadFrom(int fd, std::int64_t position) {
    ::lseek(fd, static_cast<off_t>(position), SEEK_SET);
    Frame f;
    std::size_t length = 0;
    int option = 0;
    std::uint32_t seconds = MjpFrameReader::kNoSeconds;
    f.end = MjpFrameReader::ReadFrame(fd, "fuzz_20260309_07.mjp", Buffer(), f.start, length, option, seconds);
    if (f.end <= 0) f.start = -1;
    else if (f.end != f.start + static_cast<std::int64_t>(length)) Fail("end and length differ", f.end, f.start);
    return f;
}

// The frames read from the start of the file; ended: reading ended at the end of the
// file (not at a picture too long for the buffer).
std::vector<Frame> ReadAll(int fd, std::int64_t size, bool& ended) {
    std::vector<Frame> frames;
    std::int64_t position = 0;
    for (;;) {
        const Frame f = ReadFrom(fd, position);
        ended = f.end == 0;
        if (f.start < 0) break;
        if (f.start < position || f.end > size || f.end <= f.start) Fail("a frame out of place", f.start, f.end);
        if (frames.size() > static_cast<std::size_t>(size)) Fail("reading does not end");
        frames.push_back(f);
        position = f.end;
    }
    return frames;
}

// Whether a frame start begins at p: a frame header of either block as the writers make
// it, whatever its words, and FF D8 behind it.
bool FrameStartAt(const std::uint8_t* p, std::size_t n) {
    struct Shape {
        std::uint8_t header[RecordHeader::kBufferSize];
        std::size_t size;
        bool option;
    };
    static const std::vector<Shape> shapes = [] {
        std::vector<Shape> out;
        for (const auto block : {RecordHeader::Block::WithOption, RecordHeader::Block::WithoutOption}) {
            Shape s{};
            s.size = RecordHeader::Build(s.header, false, "fuzz", LocalTime::Make(2026, 3, 9, 7, 0, 0), 0, 0, block);
            s.option = block == RecordHeader::Block::WithOption;
            out.push_back(s);
        }
        return out;
    }();
    if (n == 0 || p[0] != '\n') return false;
    for (const Shape& s : shapes) {
        if (n < s.size + 2 || p[s.size] != 0xFF || p[s.size + 1] != 0xD8) continue;
        bool same = true;
        for (std::size_t i = 0; i < s.size && same; ++i) {
            const bool word = (i >= 54 && i < 62) || (s.option && i >= 71 && i < 75);
            same = word || p[i] == s.header[i];
        }
        if (same) return true;
    }
    return false;
}

// A whole picture of about 100 KB: comments, one short scan.
std::vector<std::uint8_t> LargePicture() {
    std::vector<std::uint8_t> p{0xFF, 0xD8};
    for (int i = 0; i < 2; ++i) {
        p.insert(p.end(), {0xFF, 0xFE, 0xFF, 0xFF});
        p.insert(p.end(), 0xFFFF - 2, 'x');
    }
    p.insert(p.end(), {0xFF, 0xDA, 0x00, 0x02, 0x12, 0x34, 0xFF, 0xD9});
    return p;
}

}  // namespace

// Byte 0: bit 0 the rest is pictures, each behind its length (two bytes, big-endian),
// recorded with the writers' headers (bit 1: those of uploads, without the option
// block; bit 2: behind a first picture of about 100 KB); else the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t flags = data[0];
    std::vector<std::uint8_t> file;
    std::vector<Frame> written;
    bool allWhole = true;
    if (flags & 1) {
        std::vector<std::vector<std::uint8_t>> pictures;
        if (flags & 4) pictures.push_back(LargePicture());
        for (std::size_t at = 1; at + 2 <= size;) {
            const std::size_t length = std::min<std::size_t>((std::size_t{data[at]} << 8) | data[at + 1], size - at - 2);
            pictures.emplace_back(data + at + 2, data + at + 2 + length);
            at += 2 + length;
        }
        const LocalTime hour = LocalTime::Make(2026, 3, 9, 7, 0, 0);
        const auto block = flags & 2 ? RecordHeader::Block::WithoutOption : RecordHeader::Block::WithOption;
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            std::uint8_t header[RecordHeader::kBufferSize];
            const std::size_t n = RecordHeader::Build(header, i == 0, "fuzz", hour, static_cast<std::uint32_t>(i), 0, block);
            file.insert(file.end(), header, header + n);
            const std::int64_t start = static_cast<std::int64_t>(file.size());
            file.insert(file.end(), pictures[i].begin(), pictures[i].end());
            written.push_back({start, static_cast<std::int64_t>(file.size())});
            allWhole = allWhole && JpegStructure::IsWholePicture(pictures[i].data(), pictures[i].size());
        }
        for (const Frame& w : written)
            for (std::int64_t at = w.start + 1; at < w.end && allWhole; ++at)
                allWhole = !FrameStartAt(file.data() + at, file.size() - static_cast<std::size_t>(at));
    } else {
        file.assign(data + 1, data + size);
        allWhole = false;
    }

    const int fd = ::memfd_create("mjp", 0);
    if (fd < 0) return 0;
    if (::write(fd, file.data(), file.size()) != static_cast<ssize_t>(file.size())) Fail("memfd write");
    const auto fileSize = static_cast<std::int64_t>(file.size());

    bool ended = false;
    const std::vector<Frame> frames = ReadAll(fd, fileSize, ended);
    if (allWhole && frames != written) Fail("a picture not read whole", static_cast<long long>(frames.size()));
    const std::size_t n = frames.size();
    // Seeks: around every frame's picture start and part header, and spread over the file.
    std::vector<std::int64_t> seeks;
    for (const Frame& f : frames)
        for (std::int64_t d : {-116, -115, -114, -102, -101, -100, -2, -1, 0, 1, 2}) seeks.push_back(f.start + d);
    for (int i = 0; i <= 32; ++i) seeks.push_back(fileSize * i / 32);
    for (const std::int64_t at : seeks) {
        if (at < 0 || at > fileSize) continue;
        std::size_t next = 0;
        while (next < n && frames[next].start < at) ++next;
        if (next == n && !ended) continue;  // behind a picture too long to read
        const Frame f = ReadFrom(fd, at);
        if (next == n ? f.start >= 0 : !(f == frames[next])) Fail("a seek missed the next frame", at, f.start);
    }
    // Steps from up to 24 frames spread over the file.
    const std::size_t stride = n / 24 + 1;
    for (std::size_t k = 0; k < n; k += stride) {
        const std::int64_t end = frames[k].end;
        const std::int64_t back = MjpFrameReader::SeekPrevFrame(fd, end, Buffer());
        if (back < 0 || back > end) Fail("a step back out of place", back, end);
        if (!(ReadFrom(fd, back) == frames[k > 0 ? k - 1 : 0])) Fail("a step back missed its frame", back, end);
        ::lseek(fd, static_cast<off_t>(end), SEEK_SET);
        const std::int64_t next = MjpFrameReader::SeekNextFrame(fd, end, fileSize);
        if (next < end || next > fileSize) Fail("a step forward out of place", next, end);
        const Frame after = next < fileSize ? ReadFrom(fd, next) : Frame{-1, 0};
        if (k + 1 < n ? !(after == frames[k + 1]) : (ended && after.start >= 0))
            Fail("a step forward missed its frame", after.start, end);
    }
    ::close(fd);
    DefaultUserNotices().TakeMessages();
    return 0;
}
