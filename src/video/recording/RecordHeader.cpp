/*
 * Writes the .mjp part headers byte by byte into the caller's buffer through a small cursor, and
 * builds recording file names and paths. The file header and the frame header end in the same
 * time-word block and optional option block, with different text around them. Nothing checks the
 * buffer's end, so the caller's buffer must hold the longest header.
 */
#include "video/recording/RecordHeader.h"

#include "platform/StringFormat.h"
#include "platform/TextCodec.h"

#include <cstring>

namespace {

// A write cursor over the caller's buffer; Length is the number of bytes written since the start.
class Writer {
public:
    explicit Writer(std::uint8_t* out) : m_start(out), m_at(out) {}
    void Text(const char* text) { Bytes(text, std::strlen(text)); }
    void Bytes(const void* data, std::size_t n) {
        std::memcpy(m_at, data, n);
        m_at += n;
    }
    // Most significant byte first: the time word 3599 (0x0E0F) goes out as 00 00 0E 0F.
    void Word(std::uint32_t v) {
        const std::uint8_t b[4] = {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                                   static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
        Bytes(b, 4);
    }
    std::size_t Length() const { return static_cast<std::size_t>(m_at - m_start); }

private:
    std::uint8_t* m_start;
    std::uint8_t* m_at;
};

}  // namespace

std::size_t RecordHeader::Build(std::uint8_t* out, bool newFile, std::string_view cameraName, const LocalTime& hour,
                                std::uint32_t timeWord, std::uint32_t option, Block block) {
    Writer w(out);
    if (newFile) {
        // The name's field is always exactly kNameBytes long: the cut name, then one blank for
        // each missing byte.
        const std::size_t nameLength = TextCodec::SafeCutLength(cameraName, kNameBytes);
        w.Bytes(cameraName.data(), nameLength);
        for (std::size_t i = nameLength; i < kNameBytes; ++i) w.Text(" ");
        const std::uint8_t version[4] = {0, 0, 1, 1};
        w.Bytes(version, 4);
        w.Text(StrFormat("%04d%02d%02d%02d0000", hour.year, hour.month, hour.day, hour.hour).c_str());
        // The year is not zero-padded here as it is in the start stamp, and the date is not
        // carried over, so hour 23 ends in "24".
        w.Text(StrFormat("%d%02d%02d%02d0000", hour.year, hour.month, hour.day, hour.hour + 1).c_str());
        w.Text("--mytimestamp\r");
        w.Word(timeWord);
        w.Word(timeWord);
        if (block == Block::WithOption) {
            w.Text("--option\r");
            w.Word(option);
        }
        w.Text("--myboundary");
        return w.Length();
    }
    // The leading "\n" closes the previous frame's picture part before this frame's boundary.
    w.Text("\n--myboundary\nContent-type: image/jpeg\n\n--mytimestamp\r");
    w.Word(timeWord);
    w.Word(timeWord);
    if (block == Block::WithOption) {
        w.Text("--option\r");
        w.Word(option);
    }
    // The header ends with two "\r" after the content type, so the picture bytes follow straight
    // on.
    w.Text("--myboundary\rContent-type: image/jpeg\r\r");
    return w.Length();
}

std::string RecordHeader::FileName(std::string_view cameraName, const LocalTime& t) {
    // Hour 5 gives "_05"; the date and hour come from t, whatever its minutes.
    return std::string(cameraName) + StrFormat("_%04d%02d%02d_%02d.mjp", t.year, t.month, t.day, t.hour);
}

std::string RecordHeader::FilePath(std::string_view directory, std::string_view cameraName, const LocalTime& t) {
    // The joined CP932 path is converted as one string, directory and name together.
    return TextCodec::ToFsName(std::string(directory) + "/" + FileName(cameraName, t));
}
