#include "video/playback/MjpPlayer.h"

#include "app/Settings.h"
#include "app/UserNotices.h"
#include "platform/Clock.h"
#include "platform/StringFormat.h"
#include "platform/TextCodec.h"
#include "video/playback/PlayControl.h"
#include "video/playback/PlayOwner.h"
#include "video/screens/Div.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr int kDefaultPictureKb = 640;

void ErrorBox(std::string text) { UserNotices().PostMessageBox(std::move(text), NoticeIcon::Error); }

void FileOpenError(const std::string& path) { ErrorBox(StrFormat("File Open Error \n  path = %s", path.c_str())); }

std::uint32_t BigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

ssize_t ReadSome(int file, std::uint8_t* data, std::size_t size) {
    ssize_t n;
    do n = ::read(file, data, size);
    while (n < 0 && errno == EINTR);
    return n;
}

// Reads up to size bytes at offset; the count read, -1 on failure.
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

// Finds the end of a JPEG fed byte by byte after its FF D8. Marker segments before the
// scan data are stepped over by their lengths (an APP1 segment may hold a whole
// thumbnail JPEG); in the scan data FF D9 ends it, and a marker between the scans of a
// progressive picture is stepped over again. Bytes that break the marker syntax make
// it fall back to ending at the next FF D9. The reader checks what it says against the
// frame headers, since segment lengths can lie.
class JpegEnd {
public:
    // true when b is the last byte of the picture.
    bool Feed(std::uint8_t b) {
        const std::uint8_t previous = m_previous;
        m_previous = b;
        switch (m_state) {
            case State::Marker:
                if (b == 0xFF) m_state = State::Code;
                else m_state = State::Plain;
                return false;
            case State::Code: return Code(b);
            case State::Length1:
                m_remaining = std::size_t{b} << 8;
                m_state = State::Length2;
                return false;
            case State::Length2:
                m_remaining |= b;
                if (m_remaining < 2) {
                    m_state = State::Plain;
                    return false;
                }
                m_remaining -= 2;
                if (m_remaining == 0) m_state = m_scan ? State::Scan : State::Marker;
                else m_state = State::Skip;
                return false;
            case State::Skip:
                if (--m_remaining == 0) m_state = m_scan ? State::Scan : State::Marker;
                return false;
            case State::Scan:
                if (b == 0xFF) m_state = State::ScanMarker;
                return false;
            case State::ScanMarker:
                if (b == 0x00 || (b >= 0xD0 && b <= 0xD7)) m_state = State::Scan;
                else if (b != 0xFF) return Code(b);
                return false;
            case State::Plain: return previous == 0xFF && b == 0xD9;
        }
        return false;
    }

private:
    enum class State { Marker, Code, Length1, Length2, Skip, Scan, ScanMarker, Plain };

    bool Code(std::uint8_t b) {
        if (b == 0xD9) return true;
        if (b == 0xFF) m_state = State::Code;  // fill byte
        else if (b == 0x01 || (b >= 0xD0 && b <= 0xD7)) m_state = State::Marker;
        else if (b == 0x00 || b == 0xD8) m_state = State::Plain;
        else {
            m_scan = b == 0xDA;
            m_state = State::Length1;
        }
        return false;
    }

    State m_state = State::Marker;
    std::size_t m_remaining = 0;
    bool m_scan = false;
    std::uint8_t m_previous = 0xD8;
};

// The start of every frame header: the bytes that end the picture in front of it.
constexpr std::string_view kFrameHeaderStart = "\n--myboundary\n";

bool EndsWithFrameHeaderStart(const std::vector<std::uint8_t>& buffer, std::size_t copied) {
    return copied >= kFrameHeaderStart.size() + 2 &&
           std::memcmp(buffer.data() + copied - kFrameHeaderStart.size(), kFrameHeaderStart.data(),
                       kFrameHeaderStart.size()) == 0;
}

// Whether a picture that ends at offset by its segments really ends there: the file
// ends, or a frame header begins. A read that fails here is left to the next read.
bool FrameEndsAt(int file, std::int64_t offset) {
    std::uint8_t next[kFrameHeaderStart.size()];
    const ssize_t n = ReadAt(file, offset, next, sizeof next);
    return n <= 0 || std::memcmp(next, kFrameHeaderStart.data(), static_cast<std::size_t>(n)) == 0;
}

// Whether the FF D8 at offset follows a part header: the file header ends in
// "--myboundary", a frame header in "Content-type: image/jpeg\r\r". Picture start bytes
// elsewhere (an embedded thumbnail) start no frame. -1 when the read failed.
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

// The last FF D8 pair that lies wholly in [low, high), searched backwards block by
// block; frameStartsOnly skips those that start no frame. -1 when there is none, -2
// when a read failed.
std::int64_t LastPictureStart(int file, std::int64_t low, std::int64_t high, bool frameStartsOnly) {
    std::uint8_t block[CMjpPlayer::kBlock + 1];
    std::int64_t end = high;
    while (end > low) {
        const std::int64_t start = std::max<std::int64_t>(low, end - static_cast<std::int64_t>(CMjpPlayer::kBlock));
        // One byte more, so that a pair across the block's end is seen.
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(end + 1, high) - start);
        const ssize_t n = ReadAt(file, start, block, want);
        if (n < 0) return -2;
        for (std::int64_t i = n - 2; i >= 0; --i) {
            if (block[i] != 0xFF || block[i + 1] != 0xD8) continue;
            const std::int64_t at = start + i;
            if (!frameStartsOnly) return at;
            const int verdict = IsFrameStart(file, at);
            if (verdict < 0) return -2;
            if (verdict == 1) return at;
        }
        end = start;
    }
    return -1;
}

}  // namespace

int CMjpPlayer::OpenFile(const std::string& path) {
    const std::string fsPath = TextCodec::ToFsName(path);
    int file;
    do file = ::open(fsPath.c_str(), O_RDONLY | O_CLOEXEC);
    while (file < 0 && errno == EINTR);
    struct stat info {};
    if (file >= 0 && (::fstat(file, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(file);
        file = -1;
    }
    if (file < 0) FileOpenError(path);
    return file;
}

std::int64_t CMjpPlayer::GetFileSize(const std::string& path) {
    struct stat info {};
    if (::stat(TextCodec::ToFsName(path).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        FileOpenError(path);
        return -1;
    }
    return static_cast<std::int64_t>(info.st_size);
}

std::int64_t CMjpPlayer::ReadFrame(int file, const std::string& path, std::vector<std::uint8_t>& buffer,
                                   std::int64_t& frameStart, std::size_t& length, int& option, std::uint32_t& seconds) {
    length = 0;
    std::int64_t blockStart = ::lseek(file, 0, SEEK_CUR);
    PartLine line;
    JpegEnd end;
    bool inPicture = false;
    std::size_t copied = 0;
    std::uint8_t previous = 0;
    std::uint8_t block[kBlock];
    for (;;) {
        std::memset(block, 0, sizeof block);
        const ssize_t n = blockStart < 0 ? -1 : ReadSome(file, block, sizeof block);
        if (n < 0) {
            const int error = errno;
            ErrorBox(StrFormat("ReadFile Unexpected Error \n  path = %s \n  err code = %d", path.c_str(), error));
            return -1;
        }
        if (n == 0) {
            // The last frame of the file, whose segments did not show its end.
            if (inPicture && copied >= 4 && buffer[copied - 2] == 0xFF && buffer[copied - 1] == 0xD9) {
                length = copied;
                return frameStart + static_cast<std::int64_t>(length);
            }
            length = 0;
            return 0;
        }
        for (ssize_t i = 0; i < n; ++i) {
            const std::uint8_t b = block[i];
            if (!inPicture) {
                if (previous == 0xFF && b == 0xD8 && buffer.size() >= 2) {
                    inPicture = true;
                    frameStart = blockStart + i - 1;
                    buffer[0] = 0xFF;
                    buffer[1] = 0xD8;
                    copied = 2;
                } else {
                    line.Add(b, previous, option, seconds);
                }
                previous = b;
                continue;
            }
            buffer[copied++] = b;
            // The picture ends where its segments say, when a frame header or the end
            // of the file follows; else, however its segments look, where the next
            // frame header begins.
            std::size_t ends = 0;
            if (end.Feed(b) && FrameEndsAt(file, frameStart + static_cast<std::int64_t>(copied))) ends = copied;
            else if (b == '\n' && EndsWithFrameHeaderStart(buffer, copied)) ends = copied - kFrameHeaderStart.size();
            if (ends > 0) {
                length = ends;
                const std::int64_t frameEnd = frameStart + static_cast<std::int64_t>(length);
                ::lseek(file, static_cast<off_t>(frameEnd), SEEK_SET);
                return frameEnd;
            }
            if (copied == buffer.size()) {
                ErrorBox(Mb("画像データ取得のためのメモリが不足しています。\n設定値を確認してください。"));
                return -1;
            }
        }
        blockStart += n;
    }
}

std::int64_t CMjpPlayer::SeekPrevFrame(int file, std::int64_t bytePosition) {
    const std::int64_t p = ::lseek(file, 0, SEEK_CUR);
    if (bytePosition == 0 || p <= 0) return 0;
    const std::int64_t start = LastPictureStart(file, 0, p, true);
    if (start == -2) return p;
    if (start < 0) return 0;
    std::int64_t result = start < kHeaderReach + 1 ? 0 : start - kHeaderReach;
    // Not back as far as the picture before it, however short that is: from just behind
    // that picture's start bytes the next read finds this frame, and the next step back
    // finds that picture. Its start bytes may also begin one byte before the reach.
    const std::int64_t before = LastPictureStart(file, result > 0 ? result - 1 : 0, start, false);
    if (before == -2) return p;
    if (before >= 0) result = before + 2;
    return result;
}

std::int64_t CMjpPlayer::SeekNextFrame(int file, std::int64_t bytePosition, std::int64_t fileSize) {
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

void CMjpPlayer::ApplySeek(int file, ScreenState& screen, int request) {
    std::atomic<std::int64_t>& position = screen.bytePosition;
    switch (request) {
        case PlayControl::kSeek:
        case PlayControl::kSeekPaused: position = screen.seekPosition.load(); break;
        case PlayControl::kStepBack:
            ::lseek(file, static_cast<off_t>(position.load()), SEEK_SET);
            position = SeekPrevFrame(file, position);
            ::lseek(file, static_cast<off_t>(position.load()), SEEK_SET);
            // Twice: from the end of the frame on screen to its start, then to the one before.
            position = SeekPrevFrame(file, position);
            break;
        case PlayControl::kStepForward: {
            ::lseek(file, static_cast<off_t>(position.load()), SEEK_SET);
            const std::int64_t size = screen.fileSize;
            const std::int64_t next = SeekNextFrame(file, position, size);
            position = next >= size ? 0 : next;
            break;
        }
        default: break;
    }
    ::lseek(file, static_cast<off_t>(position.load()), SEEK_SET);
}

std::int64_t CMjpPlayer::FrameTime(const std::string& path, std::uint32_t seconds) {
    static constexpr std::string_view kPattern = "YYYYMMDD_HH.mjp";
    if (seconds >= 3600 || path.size() < kPattern.size()) return kNoTime;
    const std::string_view name = std::string_view(path).substr(path.size() - kPattern.size());
    for (std::size_t i = 0; i < kPattern.size(); ++i) {
        const bool digit = name[i] >= '0' && name[i] <= '9';
        if ((kPattern[i] == 'Y' || kPattern[i] == 'M' || kPattern[i] == 'D' || kPattern[i] == 'H') ? !digit
                                                                                                    : name[i] != kPattern[i])
            return kNoTime;
    }
    const auto number = [&](std::size_t at, std::size_t count) {
        int v = 0;
        for (std::size_t i = at; i < at + count; ++i) v = v * 10 + (name[i] - '0');
        return v;
    };
    const LocalTime t = LocalTime::Make(number(0, 4), number(4, 2), number(6, 2), number(9, 2),
                                        static_cast<int>(seconds / 60), static_cast<int>(seconds % 60));
    return static_cast<std::int64_t>(t.epoch);
}

int CMjpPlayer::SpeedWaitRounds(int speed) {
    if (speed == 11) return 0;
    if (speed == 0) speed = 1;
    return std::max(0, (1000 / speed) / 100);
}

void CMjpPlayer::End(ScreenState& screen, int file) {
    if (file >= 0) ::close(file);
    screen.bytePosition = 0;
    screen.playState.store(PlayControl::kIdle, std::memory_order_release);
    screen.RequestRepaint();
    if (m_owner) m_owner->OnPlayEnded(screen.Index());
}

int CMjpPlayer::PlayLoop(ScreenState& screen) {
    const std::string path = screen.FilePath();
    const int file = OpenFile(path);
    if (file < 0) {
        End(screen, -1);
        return 1;
    }
    std::vector<std::uint8_t> buffer;
    try {
        const int kilobytes = SettingsSnapshot()->PJPGSIZE;
        buffer.assign(static_cast<std::size_t>(kilobytes > 0 ? kilobytes : kDefaultPictureKb) * 1024, 0);
    } catch (const std::bad_alloc&) {
        ErrorBox(Mb("GlobalAlloc error メモリが確保できませんでした。"));
        End(screen, file);
        return 0;
    }

    // A stop written before the thread got going is kept.
    PlayControl::Change(screen, PlayControl::kStarting, PlayControl::kPlaying);
    ApplySeek(file, screen, PlayControl::kPlaying);
    int option = 0;
    std::uint32_t seconds = kNoSeconds;

    for (unsigned turn = 1;; ++turn) {
        const int state = screen.playState.load(std::memory_order_acquire);
        if (state == PlayControl::kPaused || state == PlayControl::kHeld) {
            std::this_thread::sleep_for(100ms);
            continue;
        }
        if (state == PlayControl::kStop || state == PlayControl::kStarting) break;
        int request = 0;
        if (state != PlayControl::kPlaying) {
            request = state;
            ApplySeek(file, screen, request);
            PlayControl::Change(screen, request, PlayControl::kPlaying);
        }

        std::int64_t frameStart = 0;
        std::size_t length = 0;
        const std::int64_t frameEnd = ReadFrame(file, path, buffer, frameStart, length, option, seconds);
        if (frameEnd < 0 || (frameEnd == 0 && length == 0)) break;

        const std::int64_t time = FrameTime(path, seconds);
        CDiv::DrawJpeg(buffer.data(), length, screen, nullptr, 0, 0, 0, 0, 0, option & 1,
                       static_cast<std::uint32_t>(time & 0xFFFFFFFF));
        screen.bytePosition = frameEnd;
        // A file still being recorded grows: the bar's total and range follow it.
        struct stat info {};
        if (::fstat(file, &info) == 0) screen.fileSize = static_cast<std::int64_t>(info.st_size);
        if (request == PlayControl::kStepBack || request == PlayControl::kStepForward || request == PlayControl::kSeekPaused)
            PlayControl::Change(screen, PlayControl::kPlaying, PlayControl::kPaused);
        if (m_owner) m_owner->OnPlayPosition(screen.Index());

        const int rounds = SpeedWaitRounds(SettingsSnapshot()->PSPEED);
        for (int r = 0; r < rounds && screen.playState.load(std::memory_order_acquire) == PlayControl::kPlaying; ++r)
            std::this_thread::sleep_for(100ms);
        if (turn % 2 == 0) std::this_thread::sleep_for(1ms);
    }
    End(screen, file);
    return 0;
}

int PlayThreadProc(ScreenState& screen, IPlayOwner* owner) {
    CMjpPlayer player(owner);
    player.PlayLoop(screen);
    return 0;
}
