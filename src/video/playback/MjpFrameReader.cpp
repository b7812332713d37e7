#include "video/playback/MjpFrameReader.h"

#include "app/UserNotices.h"
#include "platform/StringFormat.h"
#include "platform/TextCodec.h"
#include "video/picture/JpegStructure.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <unistd.h>

namespace {

// Bytes of a picture read at once.
constexpr std::size_t kPiece = 16 * 1024;
// A step back first reads forward from a frame start this far back, then four times as
// far each time the frames found there are too few to be sure of, up to kLastReach;
// all the reads of one step stay within kStepBudget bytes.
constexpr std::int64_t kFirstReach = 64 * 1024;
constexpr std::int64_t kLastReach = 4 * 1024 * 1024;
constexpr std::int64_t kStepBudget = 64 * 1024 * 1024;

// The start of every frame header: the bytes that end the picture in front of it.
constexpr std::string_view kFrameHeaderStart = "\n--myboundary\n";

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
    void Add(std::uint8_t b, std::uint8_t previous, int& option, std::uint32_t& seconds) {
        if (b == '-' && previous == '-' && m_length > 0) {
            Evaluate(m_length - 1, option, seconds);  // its last byte is the new line's first '-'
            m_bytes[0] = '-';
            m_length = 1;
        }
        m_bytes[m_length % kSize] = b;
        ++m_length;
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
};

// Whether a picture that ends at offset by its structure really ends there: the file
// ends, or a frame header begins. A read that fails here is left to the next read.
bool FrameEndsAt(int file, std::int64_t offset) {
    std::uint8_t next[kFrameHeaderStart.size()];
    const ssize_t n = ReadAt(file, offset, next, sizeof next);
    return n <= 0 || std::memcmp(next, kFrameHeaderStart.data(), static_cast<std::size_t>(n)) == 0;
}

// Where the first frame header begins in buffer[from, to), or to when it does not.
std::size_t FrameHeaderIn(const std::vector<std::uint8_t>& buffer, std::size_t from, std::size_t to) {
    if (to < from + kFrameHeaderStart.size()) return to;
    const void* at = ::memmem(buffer.data() + from, to - from, kFrameHeaderStart.data(), kFrameHeaderStart.size());
    return at ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(at) - buffer.data()) : to;
}

enum class Found { Frame, None, TooLong, Failed };

struct FrameSpan {
    std::int64_t start = 0;  // of the picture's FF D8
    std::size_t length = 0;
    std::int64_t End() const { return start + static_cast<std::int64_t>(length); }
};

// Reads the frame whose picture is the first one at or after offset from (an FF D8
// pair wholly behind from): its part lines update option and seconds, its picture
// lands in buffer. read counts the bytes read; error is errno after a failed read.
// None: the file ends first (or ends the picture without a way to tell its end);
// TooLong: the picture (from frame.start) is longer than the buffer.
Found FindFrame(int file, std::int64_t from, std::vector<std::uint8_t>& buffer, FrameSpan& frame, int& option,
                std::uint32_t& seconds, std::int64_t& read, int& error) {
    PartLine line;
    std::uint8_t previous = 0;
    std::uint8_t block[MjpFrameReader::kBlock];
    std::size_t copied = 0;
    for (std::int64_t offset = from; copied == 0;) {
        const ssize_t n = ReadAt(file, offset, block, sizeof block);
        if (n < 0) {
            error = errno;
            return Found::Failed;
        }
        read += n;
        if (n == 0) return Found::None;
        for (ssize_t i = 0; i < n; ++i) {
            const std::uint8_t b = block[i];
            if (previous == 0xFF && b == 0xD8 && buffer.size() >= 2) {
                frame.start = offset + i - 1;
                buffer[0] = 0xFF;
                buffer[1] = 0xD8;
                const auto rest = std::min(static_cast<std::size_t>(n - i - 1), buffer.size() - 2);
                std::memcpy(buffer.data() + 2, block + i + 1, rest);
                copied = 2 + rest;
                break;
            }
            line.Add(b, previous, option, seconds);
            previous = b;
        }
        offset += n;
    }

    // The structure's end counts where a frame header or the end of the file follows;
    // else the picture runs to the next frame header, from where its structure ended
    // (bytes after the picture) or from its start (a damaged picture).
    JpegStructure structure;
    std::size_t fed = 0;
    bool byHeader = false;       // the frame header ends the picture
    bool structureEnded = false;
    std::size_t searchFrom = 0;  // where the frame header may begin
    for (;;) {
        if (!byHeader) {
            const JpegStructure::Verdict verdict = structure.Feed(buffer.data() + fed, copied - fed);
            fed = copied;
            if (verdict == JpegStructure::Verdict::Whole) {
                if (FrameEndsAt(file, frame.start + static_cast<std::int64_t>(structure.End()))) {
                    frame.length = structure.End();
                    return Found::Frame;
                }
                byHeader = structureEnded = true;
                searchFrom = structure.End();
            } else if (verdict == JpegStructure::Verdict::Broken) {
                byHeader = true;
                searchFrom = 2;
            }
        }
        if (byHeader) {
            frame.length = FrameHeaderIn(buffer, searchFrom, copied);
            if (frame.length < copied) return Found::Frame;
            // A header may begin in the bytes that end the buffer so far.
            if (copied >= searchFrom + kFrameHeaderStart.size()) searchFrom = copied - kFrameHeaderStart.size() + 1;
        }
        const bool full = copied == buffer.size();
        ssize_t n = 0;
        if (!full) {
            n = ReadAt(file, frame.start + static_cast<std::int64_t>(copied), buffer.data() + copied,
                       std::min(kPiece, buffer.size() - copied));
            if (n < 0) {
                error = errno;
                return Found::Failed;
            }
            read += n;
            copied += static_cast<std::size_t>(n);
        }
        if (full || n == 0) {
            // Nothing more to take: the segment lengths of a picture still open lied,
            // when a frame header begins inside it.
            if (!byHeader) {
                frame.length = FrameHeaderIn(buffer, 2, copied);
                if (frame.length < copied) return Found::Frame;
            }
            if (full) return Found::TooLong;
            frame.length = copied;
            const bool endBytes = copied >= 4 && buffer[copied - 2] == 0xFF && buffer[copied - 1] == 0xD9;
            return structureEnded || endBytes ? Found::Frame : Found::None;
        }
    }
}

void ErrorBox(std::string text) { UserNotices().PostMessageBox(std::move(text), NoticeIcon::Error); }

// Whether the FF D8 at offset follows a part header: the file header ends in
// "--myboundary", a frame header in "Content-type: image/jpeg\r\r". -1 when the read
// failed.
int IsFrameStart(int file, std::int64_t offset) {
    static constexpr std::string_view kFileEnd = "--myboundary";
    static constexpr std::string_view kFrameEnd = "Content-type: image/jpeg\r\r";
    std::uint8_t before[kFrameEnd.size()];
    const std::int64_t from = std::max<std::int64_t>(0, offset - static_cast<std::int64_t>(kFrameEnd.size()));
    const auto want = static_cast<std::size_t>(offset - from);
    const ssize_t n = ReadAt(file, from, before, want);
    if (n < 0) return -1;
    const std::string_view text(reinterpret_cast<const char*>(before), static_cast<std::size_t>(n));
    return text.ends_with(kFileEnd) || text.ends_with(kFrameEnd) ? 1 : 0;
}

// The last (or, forward, the first) FF D8 pair that lies wholly in [low, high),
// searched block by block; frameStartsOnly skips those that follow no part header. -1
// when there is none, -2 when a read failed.
std::int64_t PictureStart(int file, std::int64_t low, std::int64_t high, bool frameStartsOnly, bool forward) {
    std::uint8_t block[MjpFrameReader::kBlock + 1];
    const auto step = static_cast<std::int64_t>(MjpFrameReader::kBlock);
    for (std::int64_t done = 0; done < high - low; done += step) {
        const std::int64_t start = forward ? low + done : std::max(low, high - done - step);
        const std::int64_t end = forward ? std::min(high, start + step) : high - done;
        // One byte more, so that a pair across the block's end is seen.
        const auto want = static_cast<std::size_t>(std::min(end + 1, high) - start);
        const ssize_t n = ReadAt(file, start, block, want);
        if (n < 0) return -2;
        for (ssize_t k = 0; k + 1 < n; ++k) {
            const ssize_t i = forward ? k : n - 2 - k;
            if (block[i] != 0xFF || block[i + 1] != 0xD8) continue;
            const std::int64_t at = start + i;
            if (!frameStartsOnly) return at;
            const int verdict = IsFrameStart(file, at);
            if (verdict < 0) return -2;
            if (verdict == 1) return at;
        }
    }
    return -1;
}

// Where reading must start to read the frame whose picture starts at start with its
// part lines: 128 bytes in front, but never back as far as a picture before it,
// however short that is (from just behind that picture's start bytes the next read
// finds this frame). -2 when a read failed.
std::int64_t ReadingStartFor(int file, std::int64_t start) {
    std::int64_t result = start < MjpFrameReader::kHeaderReach + 1 ? 0 : start - MjpFrameReader::kHeaderReach;
    // The start bytes of the picture before may also begin one byte before the reach.
    const std::int64_t before = PictureStart(file, result > 0 ? result - 1 : 0, start, false, false);
    if (before == -2) return -2;
    if (before >= 0) result = before + 2;
    return result;
}

// One step back by the picture start bytes that follow part headers, without reading
// frames: from the end P of a frame to where reading finds the last frame start before
// P. For pictures too damaged to read forward.
std::int64_t BackByStartBytes(int file, std::int64_t p) {
    if (p <= 0) return 0;
    const std::int64_t start = PictureStart(file, 0, p, true, false);
    if (start == -2) return p;
    if (start < 0) return 0;
    const std::int64_t result = ReadingStartFor(file, start);
    return result == -2 ? p : result;
}

// The frames read forward from low (from its first frame start; low 0: from the start
// of the file, as playback does) up to the one that ends at or after p. 1, or 0 when
// the budget ran out, -1 when a read failed.
int FramesUpTo(int file, std::int64_t low, std::int64_t p, std::vector<std::uint8_t>& buffer,
               std::vector<FrameSpan>& frames, std::int64_t& budget) {
    std::int64_t at = low == 0 ? 0 : PictureStart(file, low, p, true, true);
    if (at == -2) return -1;
    if (at == -1) return 1;
    while (at < p) {
        FrameSpan frame;
        int option = 0, error = 0;
        std::uint32_t seconds = 0;
        std::int64_t read = 0;
        const Found found = FindFrame(file, at, buffer, frame, option, seconds, read, error);
        budget -= read;
        if (found == Found::Failed) return -1;
        if (budget < 0) return 0;
        if (found == Found::None || frame.start >= p) break;
        if (found == Found::TooLong) {
            // Playback stops at such a picture; its bytes hold no frame to land on.
            at = frame.start + static_cast<std::int64_t>(buffer.size());
            continue;
        }
        frames.push_back(frame);
        at = frame.End();
    }
    return 1;
}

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
    std::int64_t budget = kStepBudget;
    for (std::int64_t reach = kFirstReach;; reach *= 4) {
        const std::int64_t low = std::max<std::int64_t>(0, p - reach);
        std::vector<FrameSpan> frames;
        const int done = FramesUpTo(file, low, p, buffer, frames, budget);
        if (done < 0) return p;
        if (done == 0) break;
        // Read from the start of the file, the frames are those of playback; from a
        // frame start further on, the first frames may begin inside a picture (at an
        // embedded picture's start bytes), and a few frames that end at p must lie
        // behind them.
        const bool sure = low == 0 || (frames.size() >= 4 && frames.back().End() == p);
        if (!sure && reach < kLastReach) continue;
        const std::size_t n = frames.size();
        if (n >= 3) return frames[n - 3].End();
        if (low == 0 && n >= 1) return 0;
        if (n == 2) {
            const std::int64_t result = ReadingStartFor(file, frames[0].start);
            return result == -2 ? p : result;
        }
        break;
    }
    // No frames to read forward from: the frame starts the start bytes show.
    return BackByStartBytes(file, BackByStartBytes(file, p));
}

std::int64_t MjpFrameReader::SeekNextFrame(int file, std::int64_t bytePosition, std::int64_t fileSize) {
    const std::int64_t p = ::lseek(file, 0, SEEK_CUR);
    if (bytePosition >= fileSize) return fileSize;
    if (p < 0) return 0;
    std::uint8_t block[kBlock];
    std::int64_t offset = p;
    int previous = -1;
    for (;;) {
        const ssize_t n = ReadAt(file, offset, block, sizeof block);
        if (n < 0) return p;
        if (n == 0) return fileSize;
        for (ssize_t i = 0; i < n; ++i) {
            if (previous == 0xFF && block[i] == 0xD8) {
                const std::int64_t start = offset + i - 1;
                const std::int64_t result = start < kHeaderReach + 1 ? 0 : start - kHeaderReach;
                // Never back into the frame on screen, however short it is.
                return std::max(result, p);
            }
            previous = block[i];
        }
        offset += n;
    }
}
