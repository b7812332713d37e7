/*
 * Reads and writes a little-endian byte stream of 32-bit integers and length-prefixed strings.
 * Each Transfer call serves both directions, so the same code stores and loads fields in the same
 * order. Storing appends to m_out. Loading reads through a string_view, so the caller's bytes must
 * outlive the archive. A short read, an overlong string or a call in the wrong direction throws
 * ArchiveError.
 */
#include "platform/Archive.h"

#include "platform/TextCodec.h"

#include <limits>

namespace {

constexpr std::uint8_t kLongLength = 0xFF;
constexpr std::uint16_t kWideTag = 0xFFFE;
constexpr std::uint16_t kLength32 = 0xFFFF;

}  // namespace

CArchive CArchive::Storing() { return CArchive(true); }

CArchive CArchive::Loading(std::string_view bytes) {
    CArchive ar(false);
    ar.m_in = bytes;
    return ar;
}

void CArchive::Transfer(int& value) {
    if (m_storing)
        WriteInt(value);
    else
        value = ReadInt();
}

void CArchive::Transfer(std::string& value) {
    if (m_storing)
        WriteString(value);
    else
        value = ReadString();
}

const unsigned char* CArchive::Take(std::size_t count) {
    if (m_storing) throw ArchiveError("archive: read from a storing archive");
    // m_pos never passes m_in.size(), so the subtraction cannot wrap. A failed check leaves m_pos
    // unmoved.
    if (count > m_in.size() - m_pos) throw ArchiveError("archive: unexpected end of data");
    const auto* p = reinterpret_cast<const unsigned char*>(m_in.data()) + m_pos;
    m_pos += count;
    return p;
}

std::uint8_t CArchive::ReadU8() { return *Take(1); }

// Little-endian: bytes 2C 01 give 0x012C = 300.
std::uint16_t CArchive::ReadU16() {
    const unsigned char* p = Take(2);
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t CArchive::ReadU32() {
    const unsigned char* p = Take(4);
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void CArchive::WriteU8(std::uint8_t v) {
    if (!m_storing) throw ArchiveError("archive: write to a loading archive");
    m_out.push_back(static_cast<char>(v));
}

void CArchive::WriteU16(std::uint16_t v) {
    WriteU8(static_cast<std::uint8_t>(v & 0xFF));
    WriteU8(static_cast<std::uint8_t>(v >> 8));
}

void CArchive::WriteU32(std::uint32_t v) {
    WriteU16(static_cast<std::uint16_t>(v & 0xFFFF));
    WriteU16(static_cast<std::uint16_t>(v >> 16));
}

void CArchive::WriteInt(std::int32_t value) { WriteU32(static_cast<std::uint32_t>(value)); }

std::int32_t CArchive::ReadInt() { return static_cast<std::int32_t>(ReadU32()); }

// Lengths below 255 take one byte. Up to 65533 they take FF plus a U16, so 300 becomes FF 2C 01.
// Longer lengths take FF FF FF plus a U32. 65534 and 65535 take the long form because, as a U16,
// they would read back as the wide tag or the 32-bit marker.
void CArchive::WriteString(std::string_view value) {
    const std::size_t n = value.size();
    if (n < kLongLength) {
        WriteU8(static_cast<std::uint8_t>(n));
    } else if (n < kWideTag) {
        WriteU8(kLongLength);
        WriteU16(static_cast<std::uint16_t>(n));
    } else {
        if (n > std::numeric_limits<std::uint32_t>::max()) throw ArchiveError("archive: string too long");
        WriteU8(kLongLength);
        WriteU16(kLength32);
        WriteU32(static_cast<std::uint32_t>(n));
    }
    m_out.append(value);
}

// After FF FE FF the string is wide: its length counts UTF-16LE units, given as one byte or as FF
// plus a U16. The 2 × length bytes are then converted through TextCodec. Either form switches to a
// U32 length when the U16 is FFFF.
std::string CArchive::ReadString() {
    bool wide = false;
    std::uint64_t length = ReadU8();
    if (length == kLongLength) {
        length = ReadU16();
        if (length == kWideTag) {
            wide = true;
            length = ReadU8();
            if (length == kLongLength) {
                length = ReadU16();
                if (length == kWideTag) throw ArchiveError("archive: wide tag repeated");
            }
        }
        if (length == kLength32) length = ReadU32();
    }
    if (!wide) {
        const unsigned char* p = Take(static_cast<std::size_t>(length));
        return std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(length));
    }
    // Checked against the remaining bytes before doubling, so a huge length is reported as end of
    // data rather than being doubled or cast past size_t.
    if (length > (m_in.size() - m_pos) / 2) throw ArchiveError("archive: unexpected end of data");
    const unsigned char* p = Take(static_cast<std::size_t>(length * 2));
    return TextCodec::Utf16LeToCp932(std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(length * 2)));
}
