#pragma once
// The marker structure of one JPEG picture, walked in a single pass without decoding:
// from its FF D8, every marker segment's length must lie within the bytes; after each
// SOS the entropy-coded data (stuffed FF 00, restart markers FF D0-D7, fill bytes FF)
// runs to the next marker; marker segments may stand between scans (a progressive
// picture has several); and the FF D9 after the last scan ends the picture. Bytes
// before a marker other than FF, and FF 00 there, are skipped as the decoder skips
// them (with a warning). A segment
// may hold anything, an embedded thumbnail with its own FF D8 ... FF D9 too, so
// only the segment lengths say where the picture goes on.
//
// Bytes may come in any pieces; the verdict is the same as for the whole at once.

#include <cstddef>
#include <cstdint>

class JpegStructure {
public:
    enum class Verdict {
        Open,    // whole so far, the end not yet reached
        Whole,   // the picture ended: End() bytes from its FF D8
        Broken,  // no picture: a byte broke the structure
    };

    // Takes the next bytes of the picture (the first ones begin with its FF D8).
    // Bytes after the verdict became Whole or Broken are not looked at.
    Verdict Feed(const std::uint8_t* data, std::size_t size);
    Verdict Current() const { return m_verdict; }
    // The picture's length up to and with its FF D9, once Whole; else 0.
    std::size_t End() const { return m_verdict == Verdict::Whole ? m_end : 0; }

    // The length of the picture that data begins with, or 0 when the bytes hold no
    // whole picture from their start.
    static std::size_t PictureLength(const std::uint8_t* data, std::size_t size);
    // Whether the bytes are one whole picture, its FF D9 their last two bytes.
    static bool IsWholePicture(const std::uint8_t* data, std::size_t size);

private:
    enum class State {
        Start,         // FF D8 expected
        StartCode,
        Marker,        // FF of the next marker expected (other bytes skipped)
        Code,          // the marker's code (FF are fill bytes)
        LengthHigh,
        LengthLow,
        Segment,       // m_remaining bytes of a segment's body left
        Entropy,       // scan data
        EntropyFF,     // an FF in scan data
    };

    // The code byte of a marker, at offset at of the picture.
    void TakeCode(std::uint8_t code, std::size_t at);
    void Break() { m_verdict = Verdict::Broken; }
    // Moves i just past the next FF of the piece and the state to next; to the piece's
    // end, the state kept, when it holds none.
    void SkipPastFF(const std::uint8_t* data, std::size_t size, std::size_t& i, State next);

    State m_state = State::Start;
    Verdict m_verdict = Verdict::Open;
    std::size_t m_offset = 0;     // bytes taken before the current piece
    std::size_t m_remaining = 0;  // of the current segment
    std::size_t m_end = 0;
    bool m_scanHeader = false;    // the segment being read is an SOS
    bool m_scanSeen = false;
};
