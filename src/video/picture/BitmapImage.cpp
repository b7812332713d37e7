/*
 * Writes and checks the 54-byte headers of 24-bit bitmap images and keeps their bytes in pooled
 * buffers shared by reference count. Allocate writes the headers, and Create and
 * CreateForOverwrite decide what the pixels hold. Inspect validates headers made elsewhere, and
 * the non-const Data copies shared bytes before it hands out a writable pointer.
 */
#include "video/picture/BitmapImage.h"

#include "video/picture/PixelPool.h"

#include <cstring>
#include <new>

namespace {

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

// size bytes from the pool, given back to it when the last owner goes.
std::shared_ptr<std::uint8_t> PooledBytes(std::size_t size) {
    // The pool hands out 32-bit words, so the size is rounded up: 57 bytes take 15 words.
    const std::size_t words = (size + sizeof(std::uint32_t) - 1) / sizeof(std::uint32_t);
    PixelPool::Buffer buffer = PixelPool::Acquire(words);
    const PixelPool::Release release = buffer.get_deleter();
    auto* bytes = reinterpret_cast<std::uint8_t*>(buffer.get());
    // The shared pointer's deleter gives the words back to the pool once the last copy goes.
    std::shared_ptr<std::uint8_t> shared(bytes, [release](std::uint8_t* p) {
        release(reinterpret_cast<std::uint32_t*>(p));
    });
    buffer.release();  // owned by shared now
    return shared;
}

}  // namespace

bool BitmapImage::Inspect(const std::uint8_t* data, std::size_t size, Layout& layout) {
    if (!data || size < kHeaderSize || data[0] != 'B' || data[1] != 'M') return false;
    const std::uint8_t* info = data + 14;
    const auto width = static_cast<std::int32_t>(Get32(info + 4));
    const auto height = static_cast<std::int32_t>(Get32(info + 8));
    // Information header fields: width at 4, height at 8, bit count at 14 and compression at 16. A
    // negative height, meaning top-down rows, is refused.
    if (Get32(info) != 40 || width <= 0 || height <= 0 || Get16(info + 14) != 24 || Get32(info + 16) != 0) return false;
    // Computed in 64 bits: width 320 gives stride 960, so height 240 needs 230400 pixel bytes and
    // a size of at least 230454.
    const std::uint64_t pixels = static_cast<std::uint64_t>(Stride(width)) * static_cast<std::uint64_t>(height);
    if (pixels > size - kHeaderSize) return false;
    layout.width = width;
    layout.height = height;
    layout.stride = Stride(width);
    return true;
}

BitmapImage BitmapImage::Allocate(int width, int height) {
    BitmapImage image;
    if (width <= 0 || height <= 0) return image;
    const std::uint64_t fileSize = static_cast<std::uint64_t>(Stride(width)) * static_cast<std::uint64_t>(height) + kHeaderSize;
    if (fileSize > kMaxFileSize) return image;
    try {
        image.m_bytes = PooledBytes(static_cast<std::size_t>(fileSize));
    } catch (const std::bad_alloc&) {
        return image;
    }
    image.m_size = static_cast<std::size_t>(fileSize);
    image.m_width = width;
    image.m_height = height;
    std::uint8_t* p = image.m_bytes.get();
    // Zeroing leaves the compression, image size, resolution and palette fields at 0.
    std::memset(p, 0, kHeaderSize);
    p[0] = 'B';
    p[1] = 'M';
    Put32(p + 2, static_cast<std::uint32_t>(fileSize));
    Put32(p + 10, kHeaderSize);
    std::uint8_t* info = p + 14;
    Put32(info, 40);
    Put32(info + 4, static_cast<std::uint32_t>(width));
    Put32(info + 8, static_cast<std::uint32_t>(height));
    Put16(info + 12, 1);
    Put16(info + 14, 24);
    return image;
}

BitmapImage BitmapImage::Create(int width, int height) {
    BitmapImage image = Allocate(width, height);
    if (image) std::memset(image.m_bytes.get() + kHeaderSize, 0, image.m_size - kHeaderSize);
    return image;
}

BitmapImage BitmapImage::CreateForOverwrite(int width, int height) {
    BitmapImage image = Allocate(width, height);
    const std::size_t used = static_cast<std::size_t>(width) * 3, stride = Stride(width);
    // Width 5 uses 15 bytes of a 16-byte stride, so one fill byte per row is cleared; width 4
    // fills its 12-byte stride and nothing is cleared.
    if (image && used < stride)
        for (int r = 0; r < height; ++r) std::memset(image.m_bytes.get() + kHeaderSize + r * stride + used, 0, stride - used);
    return image;
}

std::uint8_t* BitmapImage::Data() {
    // Copy on write: while another object shares the bytes, a fresh pooled buffer takes a full
    // copy first.
    if (m_bytes && m_bytes.use_count() > 1) {
        std::shared_ptr<std::uint8_t> own = PooledBytes(m_size);
        std::memcpy(own.get(), m_bytes.get(), m_size);
        m_bytes = std::move(own);
    }
    return m_bytes.get();
}
