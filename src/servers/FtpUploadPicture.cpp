/*
 * Delegates to JpegStructure::PictureLength, so its parse decides the rule.
 */
#include "servers/FtpUploadPicture.h"

#include "video/picture/JpegStructure.h"

std::size_t FtpUploadPicture::Length(const std::uint8_t* data, std::size_t size) {
    return JpegStructure::PictureLength(data, size);
}
