#pragma once
// Finding the frames of a recording file (.mjp), which holds no frame lengths: a frame
// is its part lines (time and option words) and the picture after them. A picture is
// taken whole by its structure (video/picture/JpegStructure.h), so whatever its
// segments hold (an embedded thumbnail, the file's own boundary text) does not end
// it; the boundary text that begins the next frame header ends only a picture whose
// structure is damaged. Steps back read forward again from an earlier frame start,
// so that they land where reading frame by frame would.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class MjpFrameReader {
public:
    static constexpr std::uint32_t kNoSeconds = 0xFFFFFFFFu;  // no "--mytimestamp" line seen yet
    static constexpr std::size_t kBlock = 4096;
    static constexpr std::int64_t kHeaderReach = 128;  // covers a frame's whole part header

    // Reads the next frame from the file position into buffer, whose size is the
    // longest picture taken. Part lines before the picture update option (bit 0: turned)
    // and seconds (within the hour); both keep their values when the frame has none.
    // The picture ends where its structure ends, when a frame header or the end of
    // the file follows; a picture with bytes after its end runs to the next frame
    // header, and a damaged one ends where the next frame header begins (the end of
    // the file ends a last picture that ends in FF D9 or whose structure ended).
    // Returns the frame's end offset and leaves the file position there; 0 (and
    // length 0) at the end of the file; -1 after a message box for a picture longer
    // than the buffer or a failed read.
    static std::int64_t ReadFrame(int file, const std::string& path, std::vector<std::uint8_t>& buffer,
                                  std::int64_t& frameStart, std::size_t& length, int& option, std::uint32_t& seconds);

    // Where reading must start to show the frame before the one that ends at
    // bytePosition (the frame on screen): the frames are read forward from a frame start
    // far enough back; the first frame's place when there is none before. 0 when
    // bytePosition is 0; a failed read gives bytePosition. buffer is used as the
    // reader's (its contents are lost); the file position is not used.
    static std::int64_t SeekPrevFrame(int file, std::int64_t bytePosition, std::vector<std::uint8_t>& buffer);
    // From the file position P: where reading must start to show the frame after the
    // one ending at P (fileSize when there is none, or when bytePosition is at or past
    // fileSize). A failed read gives P. The file position is left at P.
    static std::int64_t SeekNextFrame(int file, std::int64_t bytePosition, std::int64_t fileSize);
};
