/*
 * Turns a camera's multipart reply into JPEG frames block by block, keeping every partial line,
 * status and part in members so that any of them may span several Feed calls. Outside a part,
 * bytes pass the status check until it is decided and gather into lines that EndOfLine reads for
 * the boundary, the length and the body start. Inside a part they are copied up to the announced
 * length and then tested for JPEG markers.
 */
#include "video/network/MultipartParser.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr char kBoundary[] = "--myboundary";
constexpr char kStatusPrefix[] = "HTTP/1.0";
constexpr char kStatusOk[] = "HTTP/1.0 200";
constexpr std::size_t kLengthAt = 15;  // the number starts at the line's 16th character

bool StartsWith(const std::uint8_t* line, std::size_t length, const char* prefix, std::size_t prefixLength) {
    return length >= prefixLength && std::memcmp(line, prefix, prefixLength) == 0;
}

bool IsLengthLine(const std::uint8_t* line, std::size_t length) {
    return StartsWith(line, length, "Content-Length:", 15) || StartsWith(line, length, "Content-length:", 15) ||
           StartsWith(line, length, "content-Length:", 15) || StartsWith(line, length, "content-length", 14);
}

}  // namespace

CMultipartParser::CMultipartParser() : m_line(kLineBuffer), m_part(kMaxPart) {}

void CMultipartParser::Reset() {
    m_lineLength = 0;
    m_partLength = 0;
    m_remaining = 0;
    m_headerBytes = 0;
    m_inBody = false;
    m_skipNext = false;
    m_statusLength = 0;
    m_statusDecided = false;
}

std::uint64_t CMultipartParser::ParseLength(const std::uint8_t* line, std::size_t lineLength, std::size_t from) {
    std::size_t i = from;
    while (i < lineLength && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::uint64_t value = 0;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    for (; i < lineLength && line[i] >= '0' && line[i] <= '9'; ++i) {
        unsigned digit = line[i] - '0';
        // Saturates instead of wrapping: once value * 10 + digit would pass the 64-bit maximum,
        // the result stays at the maximum, so an over-long number still fails the kMaxPart test.
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    }
    return value;
}

// Collects the reply's first bytes; false when they make a refused status line: an
// HTTP/1.0 line must read "HTTP/1.0 200", any other HTTP/1.x line needs a 2xx code.
bool CMultipartParser::TakeStatusByte(std::uint8_t b) {
    m_status[m_statusLength++] = b;
    const std::size_t prefixLength = sizeof kStatusPrefix - 1;
    const std::size_t familyLength = prefixLength - 1;  // "HTTP/1."
    // Compares only the bytes seen so far with "HTTP/1.", so a reply starting with, say, "<" is
    // decided at its first byte.
    if (std::memcmp(m_status, kStatusPrefix, std::min(m_statusLength, familyLength)) != 0) {
        m_statusDecided = true;  // no HTTP/1.x status line: taken as it comes
        return true;
    }
    if (m_statusLength < kStatusLength) return true;
    m_statusDecided = true;
    if (std::memcmp(m_status, kStatusPrefix, prefixLength) == 0) return std::memcmp(m_status, kStatusOk, kStatusLength) == 0;
    // Byte 8 follows "HTTP/1.x": "HTTP/1.1 204" passes and "HTTP/1.1 404" is refused, while an
    // HTTP/1.0 reply needs exactly 200.
    return m_status[8] == ' ' && m_status[9] == '2';
}

std::string CMultipartParser::StatusText() const {
    return std::string(reinterpret_cast<const char*>(m_status), m_statusLength);
}

CMultipartParser::Result CMultipartParser::EndOfLine() {
    const std::uint8_t* line = m_line.data();
    const std::size_t length = m_lineLength;
    m_lineLength = 0;
    if (StartsWith(line, length, kBoundary, sizeof kBoundary - 1)) m_headerBytes = 0;
    if (IsLengthLine(line, length)) m_remaining = ParseLength(line, length, kLengthAt);
    if (length > 0 && line[0] == '\r' && m_remaining != 0) {
        m_inBody = true;
        m_headerBytes = 0;
        m_partLength = 0;
        if (m_remaining > kMaxPart) return Result::SizeError;
    }
    return Result::Ok;
}

CMultipartParser::Result CMultipartParser::Feed(const std::uint8_t* data, std::size_t length,
                                                const FrameHandler& onFrame) {
    std::size_t i = 0;
    while (i < length) {
        if (m_inBody) {
            // Copies what the block holds of the part, at most the remaining count. A 30000-byte
            // part whose body starts a 20479-byte block therefore completes in the next Feed call.
            // The kMaxPart check at body start keeps the copy inside m_part.
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(m_remaining, length - i));
            std::memcpy(m_part.data() + m_partLength, data + i, n);
            m_partLength += n;
            m_remaining -= n;
            i += n;
            if (m_remaining != 0) continue;
            m_inBody = false;
            m_skipNext = true;  // normally the CR of the line end behind the part
            const std::uint8_t* p = m_part.data();
            const std::size_t len = m_partLength;
            m_partLength = 0;
            // The handler gets a pointer into m_part, which the next part overwrites.
            const bool frame = len >= 2 && p[0] == 0xFF && p[1] == 0xD8 && p[len - 2] == 0xFF && p[len - 1] == 0xD9;
            if (!frame) ++m_droppedParts;
            if (frame && !onFrame(p, len)) return Result::Stopped;
            continue;
        }
        const std::uint8_t b = data[i++];
        if (m_skipNext) {
            m_skipNext = false;
            continue;
        }
        if (!m_statusDecided && !TakeStatusByte(b)) return Result::StatusRefused;
        if (b == '\n') {
            Result r = EndOfLine();
            if (r != Result::Ok) return r;
            continue;
        }
        // Bytes past the line buffer and NUL bytes are not kept, but they still count toward
        // kHeaderLimit, as does every byte other than LF.
        if (b != 0 && m_lineLength < m_line.size()) m_line[m_lineLength++] = b;
        if (++m_headerBytes >= kHeaderLimit) return Result::HeaderError;
    }
    return Result::Ok;
}
