#pragma once
// The byte layout of the data files: 32-bit little-endian integers and length-prefixed
// CP932 strings. A storing archive appends to its own buffer; a loading archive reads
// from bytes in memory and refuses every length that runs past their end.
//
// String length prefix: below 255 one byte; 255 to 65533 the byte FF and a 16-bit
// length; longer FF, FFFF and a 32-bit length. FF FFFE tags a UTF-16LE string whose
// length follows in the same form; it is read (and turned into CP932), never written.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

// Raised when bytes run out inside a field, a length cannot hold, or a record cannot
// be written; the stores catch it.
class ArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CArchive {
public:
    static CArchive Storing();
    // The bytes must outlive the archive.
    static CArchive Loading(std::string_view bytes);
    static CArchive Loading(std::string&&) = delete;

    bool IsStoring() const { return m_storing; }
    bool IsLoading() const { return !m_storing; }

    // The file version that records are read with or written at.
    void SetVersion(int major, int minor) {
        m_major = major;
        m_minor = minor;
    }
    int Major() const { return m_major; }
    int Minor() const { return m_minor; }

    // One field, written or read as the archive's direction says.
    void Transfer(int& value);
    void Transfer(std::string& value);

    void WriteInt(std::int32_t value);
    void WriteString(std::string_view value);
    std::int32_t ReadInt();
    std::string ReadString();

    // Loading: no byte is left.
    bool AtEnd() const { return m_pos >= m_in.size(); }
    std::size_t Position() const { return m_storing ? m_out.size() : m_pos; }
    // Storing: everything written so far.
    const std::string& Bytes() const { return m_out; }

private:
    explicit CArchive(bool storing) : m_storing(storing) {}

    const unsigned char* Take(std::size_t count);
    std::uint8_t ReadU8();
    std::uint16_t ReadU16();
    std::uint32_t ReadU32();
    void WriteU8(std::uint8_t v);
    void WriteU16(std::uint16_t v);
    void WriteU32(std::uint32_t v);

    bool m_storing;
    std::string m_out;
    std::string_view m_in;
    std::size_t m_pos = 0;
    int m_major = 0;
    int m_minor = 0;
};
