#pragma once
// libjpeg-turbo behind a small interface: decoding JPEG data from memory into
// blue-green-red (3 bytes) or BGRX (4 bytes) rows, and encoding such rows into JPEG
// bytes in memory. Library messages go to the application log as "JpegLib: %s"; a
// broken picture ends only its own decode or encode. On a thread with a log route
// (app/ThreadLog.h) its lines go there instead: the library's messages folded as one
// kind ("JpegLib: messages"), the module's own lines by their text, each naming the
// route's peer. The library's error exit unwinds
// with longjmp inside JpegCodec.cpp alone, and no C++ exception crosses the library.
//
// Any number of threads may decode and encode at once; each thread keeps one library
// object for decodes and one for encodes, reset after each call.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct jpeg_decompress_struct;

// Memory source for a decompressor: hands out the caller's data in place, at most 4096
// bytes at a time, and never writes it. Empty data raises the library's empty-input
// error; reading past the end gives the premature-end warning and an end-of-image
// marker of the source's own. The data must outlive the decompression.
void jpeg_memory_src(jpeg_decompress_struct* cinfo, const unsigned char* data, std::size_t size);

namespace JpegCodec {

// What one decode may cost, so that a camera (or anyone answering as one) cannot stall
// or swamp a thread with one crafted frame. Pictures declared larger than kMaxDimension
// in either direction or than kMaxPixels in all are refused before anything is
// allocated for them (3840 x 2160 still passes), which also bounds the library's
// whole-picture buffers of progressive pictures; a picture in more than kMaxScans
// scans is refused when the next scan begins (ordinary progressive pictures have
// about 10).
constexpr int kMaxDimension = 8192;
constexpr long long kMaxPixels = 8LL * 1024 * 1024;
constexpr int kMaxScans = 100;

// Why a decode was refused; None when it decoded or failed for another reason.
enum class Refusal {
    None,
    TooLarge,      // beyond kMaxDimension or kMaxPixels
    TooManyScans,  // beyond kMaxScans
};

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

// The scale denominator (1, 2, 4 or 8) of the smallest scaled decode of a picture of
// width x height that still covers coverWidth x coverHeight: its sides are
// ceil(side / d). 1 when the cover is 0 x 0 or larger than the picture.
int CoverScale(int width, int height, int coverWidth, int coverHeight);

struct DecodeInfo {
    int imageWidth = 0;   // the picture's declared size
    int imageHeight = 0;
    int width = 0;        // the size decoded (smaller when scaled)
    int height = 0;
    int scaleDenom = 1;   // 1, 2, 4 or 8
    Refusal refusal = Refusal::None;
};

// Where the decoded rows go.
class DecodeSink {
public:
    virtual ~DecodeSink() = default;
    // Called once, when the output size is known: returns a buffer of info.height rows
    // of stride bytes (at least width x bytes per pixel each), or nullptr when none can
    // be had. Must not throw.
    virtual std::uint8_t* Allocate(const DecodeInfo& info, std::size_t& stride) noexcept = 0;
    // Each row once it is in the buffer, in the order decoded (the picture's top row
    // first), as written there.
    virtual void RowDecoded(const std::uint8_t* /*row*/) noexcept {}
};

// Decodes size bytes of JPEG data. Greyscale, RGB, YCbCr, CMYK and YCCK pictures all
// come out in the requested pixel format. false on failure, after the log line of the
// failure ("JpegLib: ...", "CDiv: Jpeg Header Error", "CDiv: Jpeg start decompress
// error", "CDiv: Jpeg CreateDIBSection error", "CDiv: Jpeg read scanlines error"); a
// refusal (info->refusal) writes no line, so that the caller can say it once.
bool Decode(const std::uint8_t* data, std::size_t size, const DecodeOptions& options, DecodeSink& sink,
            DecodeInfo* info = nullptr);

// The refusal of the calling thread's latest Decode (None when it was not refused).
Refusal LastRefusal();

// The text of a refusal for log lines: "more than 100 scans" and the like.
const char* RefusalText(Refusal refusal);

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

// An encode fed one row at a time, the picture's top row first, for rows made elsewhere
// and taken while they are fresh (a decode's): the same bytes as Encode of the whole
// picture with the same quality. Dropping it unfinished drops the picture.
class RowEncoder {
public:
    RowEncoder() noexcept;
    ~RowEncoder();
    RowEncoder(const RowEncoder&) = delete;
    RowEncoder& operator=(const RowEncoder&) = delete;

    // Begins a picture of width x height into out (emptied); false on failure.
    bool Start(int width, int height, PixelFormat format, int quality, std::vector<std::uint8_t>& out) noexcept;
    // The next row (width pixels); false once the encode failed or all rows are in.
    bool AddRow(const std::uint8_t* row) noexcept;
    // true when every row came and out holds the picture; out is empty otherwise.
    bool Finish() noexcept;

private:
    struct State;
    void Drop() noexcept;
    std::unique_ptr<State> m_state;
};

}  // namespace JpegCodec
