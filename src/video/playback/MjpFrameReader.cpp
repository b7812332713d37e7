#include "video/playback/MjpFrameReader.h"

#include "app/UserNotices.h"
#include "platform/StringFormat.h"
#include "platform/TextCodec.h"
#include "video/picture/JpegStructure.h"
#include "video/recording/RecordHeader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string_view>
#include <unistd.h>

namespace {

// Bytes of a picture read at once.
constexpr std::size_t kPiece = 16 * 1024;
// Bytes read at once by a step back, which searches backwards for frame starts.
constexpr std::size_t kBackBlock = 64 * 1024;

// The fixed shape of a frame header: its texts with the words between them (the time
// word twice, the option word in the recorder's block), then the picture's FF D8.
constexpr std::string_view kHeaderHead = "\n--myboundary\nContent-type: image/jpeg\n\n--mytimestamp\r";
constexpr std::size_t kTimeWords = 8;
constexpr std::string_view kOptionLine = "--option\r";
constexpr std::size_t kOptionWord = 4;
constexpr std::string_view kHeaderTail = "--myboundary\rContent-type: image/jpeg\r\r";
constexpr std::string_view kPictureStart = "\xFF\xD8";
constexpr std::size_t kHeaderWithOption = kHeaderHead.size() + kTimeWords + kOptionLine.size() + kOptionWord + kHeaderTail.size();
constexpr std::size_t kHeaderWithoutOption = kHeaderHead.size() + kTimeWords + kHeaderTail.size();
static_assert(kHeaderWithOption == RecordHeader::kFrameHeaderSize);
static_assert(kHeaderWithoutOption == RecordHeader::kFrameHeaderSizeNoOption);
// The bytes that tell a frame start.
constexpr std::size_t kStartShape = kHeaderWithOption + kPictureStart.size();

std::uint32_t BigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Reads up to size bytes at offset; the count read, -1 on failure (errno tells why).
ssize_t ReadAt(int file, std::int64_t offset, std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(file, data + done, size - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

// The part line being collected before a picture, 256 bytes that wrap.
class PartLine {
public:
    // One byte before the picture; a "--" ends the line so far and starts a new one.
    void Add(std::uint8_t b, int& option, std::uint32_t& seconds) {
        if (b == '-' && m_previous == '-' && m_length > 0) {
            Evaluate(m_length - 1, option, seconds);  // its last byte is the new line's first '-'
            m_bytes[0] = '-';
            m_length = 1;
        }
        m_bytes[m_length % kSize] = b;
        ++m_length;
        m_previous = b;
    }

private:
    static constexpr std::size_t kSize = 256;

    bool Is(std::size_t length, std::string_view name, std::size_t wordAt) const {
        return length <= kSize && length >= wordAt + 4 && std::memcmp(m_bytes, name.data(), name.size()) == 0;
    }
    void Evaluate(std::size_t length, int& option, std::uint32_t& seconds) const {
        if (Is(length, "--option", 9)) option = static_cast<int>(BigEndian32(m_bytes + 9) & 1);
        if (Is(length, "--mytimestamp", 14)) seconds = BigEndian32(m_bytes + 14);
    }

    std::uint8_t m_bytes[kSize] = {};
    std::size_t m_length = 0;
    std::uint8_t m_previous = 0;
};

// Whether n bytes at p can be a frame start: No, Yes, or More when they end before it
// is told.
enum class Shape { No, Yes, More };

Shape Same(const std::uint8_t* p, std::size_t n, std::size_t& at, std::string_view text) {
    const std::size_t have = at < n ? std::min(n - at, text.size()) : 0;
    const bool same = have == 0 || std::memcmp(p + at, text.data(), have) == 0;
    at += text.size();
    return !same ? Shape::No : have < text.size() ? Shape::More : Shape::Yes;
}

Shape BlockShape(const std::uint8_t* p, std::size_t n, bool withOption) {
    std::size_t at = 0;
    Shape s = Same(p, n, at, kHeaderHead);
    if (s != Shape::Yes) return s;
    at += kTimeWords;
    if (withOption) {
        if ((s = Same(p, n, at, kOptionLine)) != Shape::Yes) return s;
        at += kOptionWord;
    }
    if ((s = Same(p, n, at, kHeaderTail)) != Shape::Yes) return s;
    return Same(p, n, at, kPictureStart);
}

// A frame start: a whole frame header of either block with its picture's FF D8 right
// behind it. header is the header's length on Yes.
Shape FrameStartShape(const std::uint8_t* p, std::size_t n, std::size_t& header) {
    const Shape with = BlockShape(p, n, true);
    const Shape without = BlockShape(p, n, false);
    if (with == Shape::Yes) header = kHeaderWithOption;
    if (without == Shape::Yes) header = kHeaderWithoutOption;
    if (with == Shape::Yes || without == Shape::Yes) return Shape::Yes;
    return with == Shape::More || without == Shape::More ? Shape::More : Shape::No;
}

struct StartFound {
    std::size_t at;      // where the search stopped: the frame start, or the first place not told
    Shape shape;         // Yes: a frame start at at; More: bytes behind n needed from at on; No: none
    std::size_t header;  // its header's length
};

// The first frame start at an offset in [from, to) of data, of which n bytes are there;
// final: no more bytes follow them.
StartFound FirstStartIn(const std::uint8_t* data, std::size_t n, std::size_t from, std::size_t to, bool final) {
    for (std::size_t i = from; i < to;) {
        const void* nl = std::memchr(data + i, kHeaderHead[0], to - i);
        if (!nl) break;
        i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nl) - data);
        std::size_t header = 0;
        const Shape s = FrameStartShape(data + i, n - i, header);
        if (s == Shape::Yes || (s == Shape::More && !final)) return {i, s, header};
        ++i;
    }
    return {to, Shape::No, 0};
}

constexpr std::int64_t kNone = -1;
constexpr std::int64_t kFailed = -2;
constexpr std::int64_t kEndless = std::numeric_limits<std::int64_t>::max();

// The first frame start at an offset in [from, to) of the file; kNone, or kFailed
// when a read failed. header is its header's length.
std::int64_t NextFrameStart(int file, std::int64_t from, std::int64_t to, std::size_t& header, std::int64_t& read) {
    std::uint8_t block[MjpFrameReader::kBlock + kStartShape];
    for (std::int64_t offset = from; offset < to; offset += MjpFrameReader::kBlock) {
        const ssize_t n = ReadAt(file, offset, block, sizeof block);
        if (n < 0) return kFailed;
        read += n;
        const auto size = static_cast<std::size_t>(n);
        const auto limit = static_cast<std::size_t>(std::min<std::int64_t>(to - offset, MjpFrameReader::kBlock));
        const StartFound found = FirstStartIn(block, size, 0, std::min(limit, size), true);
        if (found.shape == Shape::Yes) {
            header = found.header;
            return offset + static_cast<std::int64_t>(found.at);
        }
        if (size < sizeof block) break;
    }
    return kNone;
}

// The last frame start at an offset in [low, high) of the file, searched backwards in
// scratch; kNone, or kFailed when a read failed.
std::int64_t LastFrameStart(int file, std::int64_t low, std::int64_t high, std::vector<std::uint8_t>& scratch) {
    const std::size_t step = scratch.size() - kStartShape;
    for (std::int64_t end = high; end > low;) {
        const std::int64_t start = std::max(low, end - static_cast<std::int64_t>(step));
        const auto span = static_cast<std::size_t>(end - start);
        const ssize_t n = ReadAt(file, start, scratch.data(), span + kStartShape);
        if (n < 0) return kFailed;
        const auto size = static_cast<std::size_t>(n);
        std::int64_t last = kNone;
        for (std::size_t from = 0;;) {
            const StartFound found = FirstStartIn(scratch.data(), size, from, std::min(span, size), true);
            if (found.shape != Shape::Yes) break;
            last = start + static_cast<std::int64_t>(found.at);
            from = found.at + 1;
        }
        if (last != kNone) return last;
        end = start;
    }
    return kNone;
}

// The first FF D8 pair that begins at an offset in [from, to) of the file; kNone, or
// kFailed when a read failed.
std::int64_t FirstPictureStart(int file, std::int64_t from, std::int64_t to, std::int64_t& read) {
    std::uint8_t block[MjpFrameReader::kBlock + 1];
    for (std::int64_t offset = from; offset < to; offset += MjpFrameReader::kBlock) {
        const ssize_t n = ReadAt(file, offset, block, sizeof block);
        if (n < 0) return kFailed;
        read += n;
        const std::int64_t limit = std::min({to - offset, static_cast<std::int64_t>(n) - 1, static_cast<std::int64_t>(MjpFrameReader::kBlock)});
        for (std::int64_t i = 0; i < limit; ++i)
            if (block[i] == 0xFF && block[i + 1] == 0xD8) return offset + i;
        if (n < static_cast<ssize_t>(sizeof block)) break;
    }
    return kNone;
}

// Where a frame begins: its part lines from begin, its picture's FF D8 at picture.
struct FrameBegin {
    std::int64_t begin = 0;
    std::int64_t picture = 0;
};

// The frame that reading from offset from shows: the one whose picture is the first
// to start at or after from. The first frame of a file begins at 0, its picture at the
// first FF D8 (unless a frame start comes first); every other frame begins at a frame
// start. kNone when there is none, kFailed when a read failed.
std::int64_t FrameFrom(int file, std::int64_t from, FrameBegin& frame, std::int64_t& read) {
    std::size_t header = 0;
    const std::int64_t before = from > 0 ? FirstPictureStart(file, 0, from, read) : kNone;
    if (before == kFailed) return kFailed;
    if (before == kNone) {
        const std::int64_t first = FirstPictureStart(file, 0, kEndless, read);
        if (first < 0) return first;
        const std::int64_t start = NextFrameStart(file, 0, first, header, read);
        if (start == kFailed) return kFailed;
        frame = start == kNone ? FrameBegin{0, first} : FrameBegin{start, start + static_cast<std::int64_t>(header)};
        return frame.begin;
    }
    // A frame start whose picture starts at or after from begins at most a header before it.
    for (std::int64_t at = std::max<std::int64_t>(0, from - static_cast<std::int64_t>(kHeaderWithOption));;) {
        const std::int64_t start = NextFrameStart(file, at, kEndless, header, read);
        if (start < 0) return start;
        if (start + static_cast<std::int64_t>(header) >= from) {
            frame = {start, start + static_cast<std::int64_t>(header)};
            return frame.begin;
        }
        at = start + 1;
    }
}

enum class Found { Frame, None, TooLong, Failed };

struct FrameSpan {
    std::int64_t start = 0;  // of the picture's FF D8
    std::size_t length = 0;
    std::int64_t End() const { return start + static_cast<std::int64_t>(length); }
};

// Reads the frame that reading from offset from shows (FrameFrom): its part lines
// update option and seconds, its picture lands in buffer. The picture runs up to the
// next frame start, whatever it holds; the last one of the file up to the file's end,
// when it ends in FF D9 or its structure ended (else it is still being written). read
// counts the bytes read; error is errno after a failed read. None: no frame;
// TooLong: the picture (from frame.start) is longer than the buffer.
Found FindFrame(int file, std::int64_t from, std::vector<std::uint8_t>& buffer, FrameSpan& frame, int& option,
                std::uint32_t& seconds, std::int64_t& read, int& error) {
    const auto failed = [&] {
        error = errno;
        return Found::Failed;
    };
    FrameBegin begin;
    const std::int64_t at = FrameFrom(file, from, begin, read);
    if (at == kFailed) return failed();
    if (at == kNone || buffer.size() < 2) return Found::None;
    PartLine line;
    std::uint8_t block[MjpFrameReader::kBlock];
    for (std::int64_t offset = begin.begin; offset < begin.picture;) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(begin.picture - offset, sizeof block));
        const ssize_t n = ReadAt(file, offset, block, want);
        if (n < 0) return failed();
        read += n;
        if (n == 0) return Found::None;
        for (ssize_t i = 0; i < n; ++i) line.Add(block[i], option, seconds);
        offset += n;
    }
    frame.start = begin.picture;

    std::size_t copied = 0;
    std::size_t searched = 2;  // the picture's own FF D8 begins no frame header
    for (;;) {
        const std::size_t want = std::min(kPiece, buffer.size() - copied);
        const ssize_t n = ReadAt(file, frame.start + static_cast<std::int64_t>(copied), buffer.data() + copied, want);
        if (n < 0) return failed();
        read += n;
        copied += static_cast<std::size_t>(n);
        const bool ended = static_cast<std::size_t>(n) < want;
        const StartFound found = FirstStartIn(buffer.data(), copied, searched, copied, ended);
        if (found.shape == Shape::Yes) {
            frame.length = found.at;
            return Found::Frame;
        }
        searched = found.at;
        if (ended) break;
        if (copied < buffer.size()) continue;
        // The buffer is full: a frame start may still begin up to its end, told by the
        // bytes behind it.
        std::size_t header = 0;
        const std::int64_t start = NextFrameStart(file, frame.start + static_cast<std::int64_t>(searched),
                                                  frame.start + static_cast<std::int64_t>(copied) + 1, header, read);
        if (start == kFailed) return failed();
        if (start != kNone) {
            frame.length = static_cast<std::size_t>(start - frame.start);
            return Found::Frame;
        }
        std::uint8_t next = 0;
        const ssize_t more = ReadAt(file, frame.start + static_cast<std::int64_t>(copied), &next, 1);
        if (more < 0) return failed();
        if (more > 0) return Found::TooLong;
        break;
    }
    // The end of the file ends the last picture.
    frame.length = copied;
    const bool endBytes = copied >= 4 && buffer[copied - 2] == 0xFF && buffer[copied - 1] == 0xD9;
    return endBytes || JpegStructure::PictureLength(buffer.data(), copied) > 0 ? Found::Frame : Found::None;
}

void ErrorBox(std::string text) { UserNotices().PostMessageBox(std::move(text), NoticeIcon::Error); }

}  // namespace

std::int64_t MjpFrameReader::ReadFrame(int file, const std::string& path, std::vector<std::uint8_t>& buffer,
                                       std::int64_t& frameStart, std::size_t& length, int& option,
                                       std::uint32_t& seconds) {
    length = 0;
    const std::int64_t from = ::lseek(file, 0, SEEK_CUR);
    FrameSpan frame;
    std::int64_t read = 0;
    int error = errno;
    const Found found = from < 0 ? Found::Failed : FindFrame(file, from, buffer, frame, option, seconds, read, error);
    switch (found) {
        case Found::Frame:
            frameStart = frame.start;
            length = frame.length;
            ::lseek(file, static_cast<off_t>(frame.End()), SEEK_SET);
            return frame.End();
        case Found::None: return 0;
        case Found::TooLong:
            ErrorBox(Mb("画像データ取得のためのメモリが不足しています。\n設定値を確認してください。"));
            return -1;
        case Found::Failed: break;
    }
    ErrorBox(StrFormat("ReadFile Unexpected Error \n  path = %s \n  err code = %d", path.c_str(), error));
    return -1;
}

std::int64_t MjpFrameReader::SeekPrevFrame(int file, std::int64_t bytePosition, std::vector<std::uint8_t>& buffer) {
    const std::int64_t p = bytePosition;
    if (p <= 0) return 0;
    // A frame that playing shows is at most a header and a buffer long, so the frame
    // starts of the one on screen and of the one before lie within that reach each.
    const auto reach = static_cast<std::int64_t>(buffer.size() + kStartShape);
    std::vector<std::uint8_t> scratch(kBackBlock + kStartShape);
    const std::int64_t shown = LastFrameStart(file, std::max<std::int64_t>(0, p - reach), p, scratch);
    if (shown == kFailed) return p;
    if (shown == kNone) return 0;  // the first frame is on screen
    const std::int64_t before = LastFrameStart(file, std::max<std::int64_t>(0, shown - reach), shown, scratch);
    if (before == kFailed) return p;
    // Beyond the reach lies only the first frame, or one too long to be shown.
    return before == kNone ? 0 : before;
}

std::int64_t MjpFrameReader::SeekNextFrame(int file, std::int64_t bytePosition, std::int64_t fileSize) {
    const std::int64_t p = ::lseek(file, 0, SEEK_CUR);
    if (bytePosition >= fileSize) return fileSize;
    if (p < 0) return 0;
    FrameBegin frame;
    std::int64_t read = 0;
    const std::int64_t begin = FrameFrom(file, p, frame, read);
    if (begin == kFailed) return p;
    return begin == kNone ? fileSize : begin;
}
