/*
 * Builds and checks 24-bit uncompressed BMP file images in memory. Create allocates a zeroed file
 * and fills in the file header and the 40-byte info header. Inspect checks that a buffer has that
 * form and holds enough pixel rows, then reports the width, the height and the row stride. Every
 * field is little-endian.
 */
#include "video/BitmapImage.h"

#include <new>

namespace {

// Little-endian: low byte first.
void Put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::uint8_t* p, std::uint32_t v) {
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

std::uint32_t Get16(const std::uint8_t* p) { return p[0] | (static_cast<std::uint32_t>(p[1]) << 8); }

std::uint32_t Get32(const std::uint8_t* p) { return Get16(p) | (Get16(p + 2) << 16); }

// Widths and heights whose file size still fits the header's 32-bit field.
constexpr std::uint64_t kMaxFileSize = 0xFFFFFFFFu;

}  // namespace

bool BitmapImage::Inspect(const std::uint8_t* data, std::size_t size, Layout& layout) {
    if (!data || size < kHeaderSize || data[0] != 'B' || data[1] != 'M') return false;
    // The info header follows the 14-byte file header.
    const std::uint8_t* info = data + 14;
    const auto width = static_cast<std::int32_t>(Get32(info + 4));
    const auto height = static_cast<std::int32_t>(Get32(info + 8));
    // The image must have a 40-byte info header, positive width and height, 24 bits per pixel and
    // no compression. A negative (top-down) height is refused.
    if (Get32(info) != 40 || width <= 0 || height <= 0 || Get16(info + 14) != 24 || Get32(info + 16) != 0) return false;
    // The product is taken in 64 bits so it cannot wrap. The pixels are read straight after
    // kHeaderSize, not at the header's data offset.
    const std::uint64_t pixels = static_cast<std::uint64_t>(Stride(width)) * static_cast<std::uint64_t>(height);
    if (pixels > size - kHeaderSize) return false;
    layout.width = width;
    layout.height = height;
    layout.stride = Stride(width);
    return true;
}

BitmapImage BitmapImage::Create(int width, int height) {
    BitmapImage image;
    // A zero or negative size gives an empty image.
    if (width <= 0 || height <= 0) return image;
    const std::uint64_t fileSize = static_cast<std::uint64_t>(Stride(width)) * static_cast<std::uint64_t>(height) + kHeaderSize;
    // The size is computed in 64 bits, so a file too large for the 32-bit size field is refused
    // rather than wrapped.
    if (fileSize > kMaxFileSize) return image;
    try {
        image.m_bytes.assign(static_cast<std::size_t>(fileSize), 0);
    } catch (const std::bad_alloc&) {
        return image;
    }
    image.m_width = width;
    image.m_height = height;
    std::uint8_t* p = image.m_bytes.data();
    p[0] = 'B';
    p[1] = 'M';
    // The fields not written here stay zero from assign: reserved, compression, image size,
    // resolution and colour counts.
    Put32(p + 2, static_cast<std::uint32_t>(fileSize));
    Put32(p + 10, kHeaderSize);
    std::uint8_t* info = p + 14;
    Put32(info, 40);
    Put32(info + 4, static_cast<std::uint32_t>(width));
    Put32(info + 8, static_cast<std::uint32_t>(height));
    // One colour plane.
    Put16(info + 12, 1);
    Put16(info + 14, 24);
    return image;
}
