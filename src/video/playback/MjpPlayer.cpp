/*
 * Plays one screen's recording file on the calling thread. PlayLoop opens the file and sizes a
 * picture buffer from PJPGSIZE. It then loops: it reads a frame with MjpFrameReader::ReadFrame,
 * draws it with CDiv::DrawJpeg and publishes bytePosition and fileSize in the shared ScreenState.
 * At the top of each turn it reads playState: paused or held sleeps, stop ends, and any other
 * request runs through ApplySeek and is swapped back to playing by compare-and-swap. A one-frame
 * request pauses the player again after its frame. End closes the file, makes the screen idle and
 * tells the owner, whose calls all come from this thread.
 */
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

// Picture buffer size in kilobytes used when the PJPGSIZE setting is zero or negative, so 640
// gives a buffer of 655360 bytes.
constexpr int kDefaultPictureKb = 640;

void ErrorBox(std::string text) { UserNotices().PostMessageBox(std::move(text), NoticeIcon::Error); }

void FileOpenError(const std::string& path) { ErrorBox(StrFormat("File Open Error \n  path = %s", path.c_str())); }

}  // namespace

int CMjpPlayer::OpenFile(const std::string& path) {
    // The CP932 path is turned into the file system's name form before opening; messages still
    // show the original path.
    const std::string fsPath = TextCodec::ToFsName(path);
    int file;
    // open is retried only when a signal interrupts it (EINTR), so a stray signal does not become
    // a file error.
    do file = ::open(fsPath.c_str(), O_RDONLY | O_CLOEXEC);
    while (file < 0 && errno == EINTR);
    struct stat info {};
    // A descriptor on anything but a regular file, such as a folder, is closed and treated like a
    // failed open, so the caller gets -1 and one message box either way.
    if (file >= 0 && (::fstat(file, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(file);
        file = -1;
    }
    if (file < 0) FileOpenError(path);
    return file;
}

std::int64_t CMjpPlayer::GetFileSize(const std::string& path) {
    struct stat info {};
    // Same regular-file rule as OpenFile, checked through the path with stat and without opening
    // the file.
    if (::stat(TextCodec::ToFsName(path).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        FileOpenError(path);
        return -1;
    }
    return static_cast<std::int64_t>(info.st_size);
}

// The file position is left at the screen's bytePosition because ReadFrame reads from the file
// position. With kPlaying, as at the start of PlayLoop, no case matches and only the file is
// positioned. A step back searches backwards and reads frames into buffer, so it needs the
// player's own buffer.
void CMjpPlayer::ApplySeek(int file, ScreenState& screen, int request, std::vector<std::uint8_t>& buffer) {
    std::atomic<std::int64_t>& position = screen.bytePosition;
    switch (request) {
        case PlayControl::kSeek:
        case PlayControl::kSeekPaused: position = screen.seekPosition.load(); break;
        // SeekPrevFrame ignores the file position and works from the byte position alone.
        case PlayControl::kStepBack: position = MjpFrameReader::SeekPrevFrame(file, position, buffer); break;
        case PlayControl::kStepForward: {
            ::lseek(file, static_cast<off_t>(position.load()), SEEK_SET);
            const std::int64_t size = screen.fileSize;
            const std::int64_t next = MjpFrameReader::SeekNextFrame(file, position, size);
            // For example, with a file size of 1000 and no later frame, next is 1000 and the
            // position wraps to 0, so the next read shows the first frame.
            position = next >= size ? 0 : next;
            break;
        }
        default: break;
    }
    ::lseek(file, static_cast<off_t>(position.load()), SEEK_SET);
}

// The hour comes from the name's last 15 characters and the minute and second from seconds; for
// example, seconds 754 gives minute 12 and second 34.
std::int64_t CMjpPlayer::FrameTime(const std::string& path, std::uint32_t seconds) {
    static constexpr std::string_view kPattern = "YYYYMMDD_HH.mjp";
    // kNoSeconds (0xFFFFFFFF) is at least 3600, so a frame with no time line seen yet gets kNoTime
    // here.
    if (seconds >= 3600 || path.size() < kPattern.size()) return kNoTime;
    const std::string_view name = std::string_view(path).substr(path.size() - kPattern.size());
    for (std::size_t i = 0; i < kPattern.size(); ++i) {
        const bool digit = name[i] >= '0' && name[i] <= '9';
        // Places marked Y, M, D or H need a digit, and every other place must match the pattern
        // exactly, case included, so a name ending ".MJP" gives kNoTime.
        if ((kPattern[i] == 'Y' || kPattern[i] == 'M' || kPattern[i] == 'D' || kPattern[i] == 'H') ? !digit
                                                                                                    : name[i] != kPattern[i])
            return kNoTime;
    }
    // Decimal value of count digits starting at position at; number(9, 2) reads the hour after the
    // underscore at position 8.
    const auto number = [&](std::size_t at, std::size_t count) {
        int v = 0;
        for (std::size_t i = at; i < at + count; ++i) v = v * 10 + (name[i] - '0');
        return v;
    };
    // Year, month, day and hour come from places 0-3, 4-5, 6-7 and 9-10 of the name.
    const LocalTime t = LocalTime::Make(number(0, 4), number(4, 2), number(6, 2), number(9, 2),
                                        static_cast<int>(seconds / 60), static_cast<int>(seconds % 60));
    return static_cast<std::int64_t>(t.epoch);
}

// Integer arithmetic: speed 1 gives 1000/100 = 10 rounds (1 s), 3 gives 333/100 = 3, 5 gives 2,
// and 10 gives 1. A negative speed comes out as 0 through max.
int CMjpPlayer::SpeedWaitRounds(int speed) {
    // 11 is the slider's "Max": no waiting at all.
    if (speed == 11) return 0;
    // 0 is treated as 1 so the division below cannot divide by zero.
    if (speed == 0) speed = 1;
    return std::max(0, (1000 / speed) / 100);
}

// The idle store comes before the owner's call, so the bar's queued OnPlayEnded sees the screen
// idle and can reap its thread. After that store the bar may already choose this screen for a new
// playback.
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
        // End with -1 closes nothing but still makes the screen idle and tells the owner.
        End(screen, -1);
        return 1;
    }
    std::vector<std::uint8_t> buffer;
    try {
        // The setting is read once per playback; a change made while playing takes effect at the
        // next start.
        const int kilobytes = SettingsSnapshot()->PJPGSIZE;
        buffer.assign(static_cast<std::size_t>(kilobytes > 0 ? kilobytes : kDefaultPictureKb) * 1024, 0);
    } catch (const std::bad_alloc&) {
        // A failed allocation returns 0, unlike a failed open, which returns 1.
        ErrorBox(Mb("GlobalAlloc error メモリが確保できませんでした。"));
        End(screen, file);
        return 0;
    }

    // A stop written before the thread got going is kept.
    PlayControl::Change(screen, PlayControl::kStarting, PlayControl::kPlaying);
    // kPlaying is no request, so this only moves the file to bytePosition, which the bar set
    // before starting.
    ApplySeek(file, screen, PlayControl::kPlaying, buffer);
    // option and seconds carry over from frame to frame, because ReadFrame keeps them when a frame
    // has no part lines of its own.
    int option = 0;
    std::uint32_t seconds = kNoSeconds;

    // turn only paces the short yield at the bottom of the loop.
    for (unsigned turn = 1;; ++turn) {
        const int state = screen.playState.load(std::memory_order_acquire);
        // Paused and held are polled every 100 ms without reading frames, so the slider drag
        // (held) is not disturbed by new positions.
        if (state == PlayControl::kPaused || state == PlayControl::kHeld) {
            std::this_thread::sleep_for(100ms);
            continue;
        }
        // Both end the loop, and End then makes the screen idle.
        if (state == PlayControl::kStop || state == PlayControl::kStarting) break;
        int request = 0;
        // Any other state is a pending request. The swap back to playing succeeds only if the
        // state is still that request, so a newer request written meanwhile is kept for the next
        // turn.
        if (state != PlayControl::kPlaying) {
            request = state;
            ApplySeek(file, screen, request, buffer);
            PlayControl::Change(screen, request, PlayControl::kPlaying);
        }

        std::int64_t frameStart = 0;
        std::size_t length = 0;
        const std::int64_t frameEnd = MjpFrameReader::ReadFrame(file, path, buffer, frameStart, length, option, seconds);
        // -1 follows a message box or a failed read; 0 with length 0 means no frame is left, the
        // end of the file.
        if (frameEnd < 0 || (frameEnd == 0 && length == 0)) break;

        const std::int64_t time = FrameTime(path, seconds);
        // Bit 0 of option is the turned flag. The time is cut to its low 32 bits, which keeps
        // kNoTime 4294967295 as 0xFFFFFFFF.
        CDiv::DrawJpeg(buffer.data(), length, screen, nullptr, 0, 0, 0, 0, 0, option & 1,
                       static_cast<std::uint32_t>(time & 0xFFFFFFFF));
        // The end of the drawn frame is what ApplySeek, the steps and the slider start from.
        screen.bytePosition = frameEnd;
        // A file still being recorded grows: the bar's total and range follow it.
        struct stat info {};
        if (::fstat(file, &info) == 0) screen.fileSize = static_cast<std::int64_t>(info.st_size);
        // After a step or a paused seek the player pauses itself, but only from playing, so a stop
        // written during the draw is not replaced.
        if (request == PlayControl::kStepBack || request == PlayControl::kStepForward || request == PlayControl::kSeekPaused)
            PlayControl::Change(screen, PlayControl::kPlaying, PlayControl::kPaused);
        if (m_owner) m_owner->OnPlayPosition(screen.Index());

        // The speed is read again for every frame, so a slider change applies at once.
        const int rounds = SpeedWaitRounds(SettingsSnapshot()->PSPEED);
        // The wait stops early as soon as the state leaves playing, so a pause, stop or seek is
        // taken within 100 ms.
        for (int r = 0; r < rounds && screen.playState.load(std::memory_order_acquire) == PlayControl::kPlaying; ++r)
            std::this_thread::sleep_for(100ms);
        // At Max speed no wait rounds run, and this 1 ms sleep on every second turn is the only
        // pause.
        if (turn % 2 == 0) std::this_thread::sleep_for(1ms);
    }
    // Reached on stop, end of file, read error or oversized picture.
    End(screen, file);
    return 0;
}

// The player lives on this thread's stack, and PlayLoop's result is not passed on.
int PlayThreadProc(ScreenState& screen, IPlayOwner* owner) {
    CMjpPlayer player(owner);
    player.PlayLoop(screen);
    return 0;
}
