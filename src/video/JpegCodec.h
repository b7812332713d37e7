#pragma once
// libjpeg-turbo behind a small interface: decoding JPEG data from memory into
// blue-green-red (3 bytes) or BGRX (4 bytes) rows, and encoding such rows into JPEG
// bytes in memory. Library messages go to the application log as "JpegLib: %s"; a
// broken picture ends only its own decode or encode. The library's error exit unwinds
// with longjmp inside JpegCodec.cpp alone, and no C++ exception crosses the library.
//
// Any number of threads may decode and encode at once; each call has its own library
// object.

#include <cstddef>
#include <cstdint>
#include <vector>

struct jpeg_decompress_struct;

// Memory source for a decompressor: hands out the caller's data in place, at most 4096
// bytes at a time, and never writes it. Empty data raises the library's empty-input
// error; reading past the end gives the premature-end warning and an end-of-image
// marker of the source's own. The data must outlive the decompression.
void jpeg_memory_src(jpeg_decompress_struct* cinfo, const unsigned char* data, std::size_t size);

namespace JpegCodec {

// Declared picture sizes above this, in either direction, are refused before anything is
// allocated for the picture.
constexpr int kMaxDimension = 8192;

enum class PixelFormat {
    Bgr24,   // blue, green, red
    Bgrx32,  // blue, green, red, 0xFF (QImage::Format_RGB32 on little-endian machines)
};

struct DecodeOptions {
    PixelFormat format = PixelFormat::Bgr24;
    // When both are above 0, the picture is decoded at the smallest of 1/8, 1/4, 1/2
    // and full size that is still at least this large in both directions.
    int coverWidth = 0;
    int coverHeight = 0;
    bool bottomUp = false;   // the buffer's first row is the picture's bottom row
    bool rotate180 = false;  // turned by 180 degrees (upside down and mirrored)
};

struct DecodeInfo {
    int imageWidth = 0;   // the picture's declared size
    int imageHeight = 0;
    int width = 0;        // the size decoded (smaller when scaled)
    int height = 0;
    int scaleDenom = 1;   // 1, 2, 4 or 8
};

// Where the decoded rows go.
class DecodeSink {
public:
    virtual ~DecodeSink() = default;
    // Called once, when the output size is known: returns a buffer of info.height rows
    // of stride bytes (at least width x bytes per pixel each), or nullptr when none can
    // be had. Must not throw.
    virtual std::uint8_t* Allocate(const DecodeInfo& info, std::size_t& stride) noexcept = 0;
};

// Decodes size bytes of JPEG data. Greyscale, RGB, YCbCr, CMYK and YCCK pictures all
// come out in the requested pixel format. false on failure, after the log line of the
// failure ("JpegLib: ...", "CDiv: Jpeg Header Error", "CDiv: Jpeg start decompress
// error", "CDiv: Jpeg CreateDIBSection error", "CDiv: Jpeg read scanlines error").
bool Decode(const std::uint8_t* data, std::size_t size, const DecodeOptions& options, DecodeSink& sink,
            DecodeInfo* info = nullptr);

// Rows to encode: the picture's top row at firstRow, each next row rowStep bytes on
// (negative for bottom-up buffers).
struct EncodeSource {
    const std::uint8_t* firstRow = nullptr;
    std::ptrdiff_t rowStep = 0;
    int width = 0;
    int height = 0;
    PixelFormat format = PixelFormat::Bgr24;
};

// The quality the encoder uses for a JPEGQUA value: outside 0..100 it is 100.
int EffectiveQuality(int quality);

// Encodes with the given quality (EffectiveQuality applies) and baseline tables into
// out, which is replaced. false on failure, with out empty and the library's message
// logged.
bool Encode(const EncodeSource& source, int quality, std::vector<std::uint8_t>& out);

}  // namespace JpegCodec
