#pragma once
// Finding the frames of a recording file (.mjp), which holds no frame lengths: a frame
// is its part lines (time and option words) and the picture after them. Every frame but
// the first begins at a frame start: a whole frame header (its fixed texts, with the
// words at their places) with the picture's FF D8 right behind it. A picture runs up to
// the next frame start, whatever its segments hold (an embedded thumbnail, the boundary
// text, a segment length that lies), so reading, seeking and stepping all find the same
// frames from any place, and a step back reads only the frames it passes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class MjpFrameReader {
public:
    static constexpr std::uint32_t kNoSeconds = 0xFFFFFFFFu;  // no "--mytimestamp" line seen yet
    static constexpr std::size_t kBlock = 4096;

    // Reads into buffer, whose size is the longest picture taken, the frame whose picture
    // is the first to start at or after the file position: the first frame of the file
    // (its picture at the first FF D8) when none starts before the position, else the
    // frame of the first frame start that ends at or after it. Part lines before the
    // picture update option (bit 0: turned) and seconds (within the hour); both keep
    // their values when the frame has none. The picture runs up to the next frame start;
    // the end of the file ends a last picture that ends in FF D9 or whose structure
    // ended (video/picture/JpegStructure.h), and no other. Returns the frame's end offset
    // and leaves the file position there; 0 (and length 0) when there is no frame; -1
    // after a message box for a picture longer than the buffer or a failed read.
    static std::int64_t ReadFrame(int file, const std::string& path, std::vector<std::uint8_t>& buffer,
                                  std::int64_t& frameStart, std::size_t& length, int& option, std::uint32_t& seconds);

    // Where reading must start to show the frame before the one that ends at
    // bytePosition (the frame on screen): the frame start before that frame's own, found
    // by searching backwards, at most a frame as long as buffer each; 0 for the first
    // frame, and where the frame before is longer than that (playing cannot show it).
    // 0 when bytePosition is 0; a failed read gives bytePosition. The file position is
    // not used.
    static std::int64_t SeekPrevFrame(int file, std::int64_t bytePosition, std::vector<std::uint8_t>& buffer);
    // From the file position P: where reading must start to show the frame after the
    // one ending at P, the frame ReadFrame finds from P (fileSize when there is none, or
    // when bytePosition is at or past fileSize). A failed read gives P. The file
    // position is left at P.
    static std::int64_t SeekNextFrame(int file, std::int64_t bytePosition, std::int64_t fileSize);
};
