#pragma once
// The in-memory form of a decoded frame, a bitmap file image: the 14-byte "BM" file
// header, the 40-byte information header and 24-bit pixels in blue-green-red order from
// offset 54, bottom row first, each row filled up to a multiple of 4 bytes. The motion
// detector, the recording writers and the event actions pass frames around in this form.
//
// Copies share their bytes until one of them is written to (the non-const accessors
// make a copy's bytes its own first), so handing a frame on costs nothing. The bytes
// come from recycled buffers (PixelPool). One object is used by one thread at a time;
// copies of it may live on other threads.

#include <cstddef>
#include <cstdint>
#include <memory>

class BitmapImage {
public:
    static constexpr std::size_t kHeaderSize = 54;

    // Bytes of one stored row of a 24-bit picture width pixels wide.
    static constexpr std::size_t Stride(int width) { return (static_cast<std::size_t>(width) * 24 + 31) / 32 * 4; }

    // The picture described by the headers of a bitmap file image of size bytes.
    struct Layout {
        int width = 0;
        int height = 0;
        std::size_t stride = 0;
    };
    // Checks what the encoder relies on: "BM", the 40-byte information header, width and
    // height above 0 (rows bottom-up), 24 bits, no compression, and all rows inside the
    // size bytes. false when any of it fails.
    static bool Inspect(const std::uint8_t* data, std::size_t size, Layout& layout);

    BitmapImage() = default;  // none

    // A picture of width x height with both headers written and all pixels 0; none when
    // the size is not positive or the memory cannot be had.
    static BitmapImage Create(int width, int height);
    // The same for a caller that writes every pixel of every row itself: the pixels
    // are left as the recycled buffer holds them (only the fill bytes at the row ends
    // are 0).
    static BitmapImage CreateForOverwrite(int width, int height);

    bool Empty() const { return !m_bytes; }
    explicit operator bool() const { return !Empty(); }

    const std::uint8_t* Data() const { return m_bytes.get(); }
    std::uint8_t* Data();
    // The file size of the headers: stride x height + 54 (0 for none).
    std::size_t FileSize() const { return m_size; }

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    std::size_t RowStride() const { return Stride(m_width); }
    // Stored row r (0 = the picture's bottom row).
    std::uint8_t* Row(int r) { return Data() + kHeaderSize + static_cast<std::size_t>(r) * RowStride(); }
    const std::uint8_t* Row(int r) const { return Data() + kHeaderSize + static_cast<std::size_t>(r) * RowStride(); }

private:
    static BitmapImage Allocate(int width, int height);

    std::shared_ptr<std::uint8_t> m_bytes;
    std::size_t m_size = 0;
    int m_width = 0;
    int m_height = 0;
};
