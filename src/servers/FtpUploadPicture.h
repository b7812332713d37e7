#pragma once
// What an FTP upload must be to be recorded: one structurally whole JPEG picture from
// its first byte (video/picture/JpegStructure.h). The picture up to its FF D9 is
// recorded; bytes behind it (a CR LF, padding) are no part of it and are dropped. A
// picture cut off anywhere, right behind an embedded thumbnail too, never reaches its
// end and is refused.

#include <cstddef>
#include <cstdint>

namespace FtpUploadPicture {

// The length of the picture to record, 0 when the upload is none.
std::size_t Length(const std::uint8_t* data, std::size_t size);

}  // namespace FtpUploadPicture
