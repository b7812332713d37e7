#pragma once
// What an FTP upload must be to be recorded: one structurally whole JPEG picture
// (video/picture/JpegStructure.h) whose FF D9 ends the upload; a CR LF after it, which
// some clients add, is dropped. A picture cut off anywhere, right behind an embedded
// thumbnail too, bytes after its end and a second picture behind it are refused.

#include <cstddef>
#include <cstdint>

namespace FtpUploadPicture {

// The length of the picture to record, 0 when the upload is none.
std::size_t Length(const std::uint8_t* data, std::size_t size);

}  // namespace FtpUploadPicture
