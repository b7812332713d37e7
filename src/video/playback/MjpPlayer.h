#pragma once
// Playback of one recording file (.mjp) in one playback screen. A player runs on a
// thread of its own per playing screen: it reads the file frame by frame from the
// screen's byte position, draws each picture into the screen, waits by the playback
// speed PSPEED and obeys the requests the playback bar writes into the screen's play
// state (video/playback/PlayControl.h). No index: MjpFrameReader finds the frames by
// their frame headers, their time and rotation by the part lines in them.
//
// Errors are shown as message boxes posted through UserNotices, without an owner.

#include "video/playback/MjpFrameReader.h"
#include "video/screens/ScreenState.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class IPlayOwner;

class CMjpPlayer {
public:
    static constexpr std::uint32_t kNoSeconds = MjpFrameReader::kNoSeconds;
    static constexpr std::int64_t kNoTime = 4294967295;  // a frame without a time

    explicit CMjpPlayer(IPlayOwner* owner) : m_owner(owner) {}

    // Plays the screen's file from its byte position until the end of the file, a stop
    // request, a read error or an oversized picture; the screen is idle afterwards.
    // 0, or 1 when the file could not be opened.
    int PlayLoop(ScreenState& screen);

    // The file for reading (others may go on writing it), existing regular files only;
    // -1 after the message box "File Open Error \n  path = %s". path is CP932.
    static int OpenFile(const std::string& path);
    // Its size in bytes, or -1 after the same message box.
    static std::int64_t GetFileSize(const std::string& path);

    // Carries out a request taken from the screen's play state (8 seek, 9 one frame
    // back, 10 one frame forward, wrapping to the start after the last; anything else
    // keeps the position) and sets the file position to the screen's byte position.
    // buffer is the player's picture buffer, which a step back reads frames into.
    static void ApplySeek(int file, ScreenState& screen, int request, std::vector<std::uint8_t>& buffer);

    // Seconds since 1970 of a frame: the hour from the file name's last 15 characters
    // "YYYYMMDD_HH.mjp" and the seconds within it; kNoTime for seconds of 3600 or more
    // and for a name that carries no hour.
    static std::int64_t FrameTime(const std::string& path, std::uint32_t seconds);

    // Rounds of 100 ms waited after a frame at a playback speed; 0 at 11 ("Max").
    static int SpeedWaitRounds(int speed);

private:
    void End(ScreenState& screen, int file);

    IPlayOwner* m_owner;
};

// The playback thread of one screen: a player that reports to owner plays the screen.
int PlayThreadProc(ScreenState& screen, IPlayOwner* owner);
