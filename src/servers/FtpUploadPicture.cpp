#include "servers/FtpUploadPicture.h"

#include "video/picture/JpegStructure.h"

std::size_t FtpUploadPicture::Length(const std::uint8_t* data, std::size_t size) {
    if (size >= 4 && data[size - 4] == 0xFF && data[size - 3] == 0xD9 && data[size - 2] == 0x0D && data[size - 1] == 0x0A)
        size -= 2;
    return JpegStructure::IsWholePicture(data, size) ? size : 0;
}
