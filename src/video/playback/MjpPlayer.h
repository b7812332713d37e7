#pragma once
// Playback of one recording file (.mjp) in one playback screen. A player runs on a
// thread of its own per playing screen: it reads the file frame by frame from the
// screen's byte position, draws each picture into the screen, waits by the playback
// speed PSPEED and obeys the requests the playback bar writes into the screen's play
// state (video/playback/PlayControl.h). No index: frames are found by their picture start
// bytes, their time and rotation by the part lines in front of them.
//
// Errors are shown as message boxes posted through UserNotices, without an owner.

#include "video/screens/ScreenState.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class IPlayOwner;

class CMjpPlayer {
public:
    static constexpr std::uint32_t kNoSeconds = 0xFFFFFFFFu;  // no "--mytimestamp" line seen yet
    static constexpr std::int64_t kNoTime = 4294967295;        // a frame without a time
    static constexpr std::size_t kBlock = 4096;
    static constexpr std::int64_t kHeaderReach = 128;  // covers a frame's whole part header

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

    // Reads the next frame from the file position into buffer, whose size is the
    // longest picture taken. Part lines before the picture update option (bit 0: turned)
    // and seconds (within the hour); both keep their values when the frame has none.
    // A JPEG is taken whole: segments before its scan data are stepped over by their
    // lengths, so an embedded thumbnail does not end it; an end the segments give counts
    // only where a frame header or the end of the file follows, and whatever the segment
    // lengths say, the picture ends where the next frame header begins (the end of the
    // file ends a last picture that ends in FF D9). Returns the frame's end offset
    // and leaves the file position there; 0 (and length 0) at the end of the file; -1
    // after a message box for a picture longer than the buffer or a failed read.
    static std::int64_t ReadFrame(int file, const std::string& path, std::vector<std::uint8_t>& buffer,
                                  std::int64_t& frameStart, std::size_t& length, int& option, std::uint32_t& seconds);

    // From the file position P: where reading must start to show the frame before the
    // one ending at P (0 when bytePosition is 0 or there is none), or the frame after it
    // (fileSize when there is none, or when bytePosition is at or past fileSize). A
    // failed read gives P. The file position is left at P.
    static std::int64_t SeekPrevFrame(int file, std::int64_t bytePosition);
    static std::int64_t SeekNextFrame(int file, std::int64_t bytePosition, std::int64_t fileSize);

    // Carries out a request taken from the screen's play state (8 seek, 9 one frame
    // back, 10 one frame forward, wrapping to the start after the last; anything else
    // keeps the position) and sets the file position to the screen's byte position.
    static void ApplySeek(int file, ScreenState& screen, int request);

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
