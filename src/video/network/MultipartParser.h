#pragma once
// The incremental parser of a camera's multipart reply, shared by the Motion-JPEG
// receive loop and the single-picture request. It is fed the received blocks as
// they come and gives the same frames however the stream was cut into blocks.
//
// Outside a part it collects header lines: "--myboundary" restarts the count of
// header bytes; a Content-Length line (four spellings) sets the length of the next
// part; a line that begins with CR starts the part when a length is pending. A part
// that runs from FF D8 to FF D9 is a frame; any other part is dropped. The status
// line is tested only when the reply begins with "HTTP/1.0".

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CMultipartParser {
public:
    static constexpr std::size_t kMaxPart = 102400;   // longest part taken
    static constexpr int kHeaderLimit = 1024;          // header bytes without boundary or body start
    static constexpr std::size_t kLineBuffer = 1024;
    static constexpr std::size_t kStatusLength = 12;   // "HTTP/1.0 200"

    enum class Result {
        Ok,             // block taken, waiting for more
        Stopped,        // the frame handler asked to stop; the rest of the block is not parsed
        StatusRefused,  // a status line that is no success
        SizeError,      // a part announced above kMaxPart
        HeaderError,    // kHeaderLimit header bytes without a boundary line or a body start
    };

    // Gets each frame (valid during the call); returns false to stop parsing.
    using FrameHandler = std::function<bool(const std::uint8_t* frame, std::size_t length)>;

    CMultipartParser();

    // Forgets everything: the next byte is the first of a new reply.
    void Reset();

    // Parses one block and calls onFrame for each frame completed in it, in order.
    // Stops at the first error; after an error only Reset() makes sense.
    Result Feed(const std::uint8_t* data, std::size_t length, const FrameHandler& onFrame);

    // The first 12 bytes of a refused reply (for the log line).
    std::string StatusText() const;

    // Parts dropped because they were no frame (a Content-Length that cuts a picture
    // short or runs past its end, a part that is no picture at all), since construction.
    std::uint64_t DroppedParts() const { return m_droppedParts; }

    // Decimal number in line after position from, blanks skipped, saturating (for a
    // number too long for 64 bits the result is above every limit).
    static std::uint64_t ParseLength(const std::uint8_t* line, std::size_t lineLength, std::size_t from);

private:
    bool TakeStatusByte(std::uint8_t b);
    Result EndOfLine();

    std::vector<std::uint8_t> m_line;
    std::vector<std::uint8_t> m_part;
    std::size_t m_lineLength = 0;
    std::size_t m_partLength = 0;
    std::uint64_t m_remaining = 0;
    int m_headerBytes = 0;
    bool m_inBody = false;
    bool m_skipNext = false;
    std::uint64_t m_droppedParts = 0;

    std::uint8_t m_status[kStatusLength] = {};
    std::size_t m_statusLength = 0;
    bool m_statusDecided = false;
};
