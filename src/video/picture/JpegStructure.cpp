/*
 * Scans JPEG bytes, which may come in several chunks, to find where the picture ends. A state
 * machine checks the start-of-image code, steps over marker segments by their length fields and,
 * after a scan header, searches the entropy data for the next marker, until an end-of-image code
 * follows a scan. m_state, m_remaining and m_offset carry over between Feed calls, so chunks must
 * be fed in order. PictureLength and IsWholePicture run one Feed over a whole buffer.
 */
#include "video/picture/JpegStructure.h"

#include <algorithm>
#include <cstring>

// Handles the byte after an FF; at is its offset counted over all chunks fed so far. With D9 at
// offset 99, m_end becomes 100, so the length includes the end code.
void JpegStructure::TakeCode(std::uint8_t code, std::size_t at) {
    if (code == 0xFF) {
        m_state = State::Code;  // a fill byte before the code
    } else if (code == 0xD9) {
        // The end of the picture, once it had a scan.
        if (!m_scanSeen) return Break();
        m_end = at + 1;
        m_verdict = Verdict::Whole;
    } else if (code == 0xD8) {
        // A second start-of-image code inside a picture ends the scan as broken.
        Break();
    } else if (code == 0x00) {
        m_state = State::Marker;  // FF 00 is no marker: skipped with the bytes before one
    } else if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) {
        m_state = State::Marker;  // TEM and restart markers stand alone
    } else {
        // Only a scan header (DA) leads into entropy data once its segment has been stepped over.
        m_scanHeader = code == 0xDA;
        m_state = State::LengthHigh;
    }
}

void JpegStructure::SkipPastFF(const std::uint8_t* data, std::size_t size, std::size_t& i, State next) {
    // When no FF is left, i jumps to the chunk's end and m_state stays as it is, so the search
    // goes on in the next chunk.
    const void* ff = std::memchr(data + i, 0xFF, size - i);
    if (!ff) {
        i = size;
        return;
    }
    i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(ff) - data) + 1;
    m_state = next;
}

JpegStructure::Verdict JpegStructure::Feed(const std::uint8_t* data, std::size_t size) {
    std::size_t i = 0;
    while (i < size && m_verdict == Verdict::Open) {
        const std::uint8_t b = data[i];
        switch (m_state) {
            case State::Start:
                if (b != 0xFF) Break();
                m_state = State::StartCode;
                ++i;
                break;
            case State::StartCode:
                if (b != 0xD8) Break();
                m_state = State::Marker;
                ++i;
                break;
            case State::Marker:
                // Bytes other than FF before a marker are skipped, as the decoder does.
                SkipPastFF(data, size, i, State::Code);
                break;
            case State::Code:
                TakeCode(b, m_offset + i);
                ++i;
                break;
            case State::LengthHigh:
                // The length is big-endian and counts its own two bytes: 00 10 leaves 14 segment
                // bytes, so any value below 2 is broken.
                m_remaining = std::size_t{b} << 8;
                m_state = State::LengthLow;
                ++i;
                break;
            case State::LengthLow:
                m_remaining |= b;
                ++i;
                if (m_remaining < 2) {
                    Break();
                    break;
                }
                m_remaining -= 2;
                m_state = State::Segment;
                [[fallthrough]];
            case State::Segment: {
                // A segment may span chunks; m_remaining carries the rest over to the next Feed.
                const std::size_t take = std::min(m_remaining, size - i);
                m_remaining -= take;
                i += take;
                if (m_remaining == 0) {
                    m_scanSeen = m_scanSeen || m_scanHeader;
                    m_state = m_scanHeader ? State::Entropy : State::Marker;
                    m_scanHeader = false;
                }
                break;
            }
            case State::Entropy: SkipPastFF(data, size, i, State::EntropyFF); break;
            case State::EntropyFF:
                // Stuffed zero, restart marker or fill byte: the scan goes on; any other
                // marker ends it.
                if (b == 0x00 || (b >= 0xD0 && b <= 0xD7)) m_state = State::Entropy;
                else if (b != 0xFF) TakeCode(b, m_offset + i);
                ++i;
                break;
        }
    }
    m_offset += size;
    return m_verdict;
}

std::size_t JpegStructure::PictureLength(const std::uint8_t* data, std::size_t size) {
    JpegStructure s;
    s.Feed(data, size);
    return s.End();
}

bool JpegStructure::IsWholePicture(const std::uint8_t* data, std::size_t size) {
    // Empty data is never whole, and any bytes after the end-of-image code make the lengths
    // differ.
    return size > 0 && PictureLength(data, size) == size;
}
