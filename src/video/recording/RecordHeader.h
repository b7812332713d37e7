#pragma once
// The part headers of a recording file (.mjp), shared by every writer: the network
// camera writer, the analog frame processing and the FTP uploads.
//
// The first frame of a file carries the file header: the camera name in 15 bytes, the
// bytes 00 00 01 01, the hour's start and end stamps, "--mytimestamp\r" with the time
// word twice, "--option\r" with the option word, "--myboundary". Every further frame
// carries the frame header. FTP uploads leave the option block out. Time and option
// words are 32-bit big-endian.

#include "platform/Clock.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class RecordHeader {
public:
    static constexpr std::size_t kBufferSize = 256;
    static constexpr std::size_t kNameBytes = 15;
    static constexpr std::size_t kFileHeaderSize = 94;
    static constexpr std::size_t kFrameHeaderSize = 114;
    static constexpr std::size_t kFileHeaderSizeNoOption = 81;   // FTP uploads
    static constexpr std::size_t kFrameHeaderSizeNoOption = 101;
    // Option word bit 0: the frame is shown upside down.
    static constexpr std::uint32_t kOptionFlip = 1;

    enum class Block { WithOption, WithoutOption };

    // Seconds within the hour, minute x 60 + second (0..3599).
    static std::uint32_t TimeWord(const LocalTime& t) { return static_cast<std::uint32_t>(t.minute * 60 + t.second); }

    // Writes the file header (newFile) or the frame header into out, which holds at least
    // kBufferSize bytes, and returns its length. hour gives the file header's stamps: the
    // start "%Y%m%d%H0000" and the end with hour + 1 and the same date (23 h gives 24).
    // The name is cut to 15 bytes on a character boundary and padded with blanks.
    static std::size_t Build(std::uint8_t* out, bool newFile, std::string_view cameraName, const LocalTime& hour,
                             std::uint32_t timeWord, std::uint32_t option, Block block = Block::WithOption);

    // "<name>_YYYYMMDD_HH.mjp" for the hour of t.
    static std::string FileName(std::string_view cameraName, const LocalTime& t);
    // "directory/<name>_YYYYMMDD_HH.mjp" as a file-system path.
    static std::string FilePath(std::string_view directory, std::string_view cameraName, const LocalTime& t);
};
