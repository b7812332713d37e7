// Fuzz target for the structural check of a JPEG picture: arbitrary bytes, fed whole
// and in pieces (byte 0 picks their size, the rest is the picture). The verdict must
// not depend on the pieces; a whole picture runs from FF D8 to FF D9 within the
// bytes, and every shorter part of it is still open.

#include "video/picture/JpegStructure.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "jpeg structure: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t piece = 1 + data[0] % 32;
    const std::uint8_t* picture = data + 1;
    const std::size_t length = size - 1;

    JpegStructure whole;
    const JpegStructure::Verdict verdict = whole.Feed(picture, length);
    JpegStructure pieces;
    for (std::size_t at = 0; at < length; at += piece) pieces.Feed(picture + at, std::min(piece, length - at));
    if (pieces.Current() != verdict || pieces.End() != whole.End()) Fail("the pieces changed the verdict");

    const std::size_t end = JpegStructure::PictureLength(picture, length);
    if (end != whole.End()) Fail("PictureLength differs from Feed");
    if (JpegStructure::IsWholePicture(picture, length) != (end > 0 && end == length)) Fail("IsWholePicture");
    if (verdict == JpegStructure::Verdict::Whole) {
        if (end < 4 || end > length) Fail("an end outside the bytes");
        if (picture[0] != 0xFF || picture[1] != 0xD8 || picture[end - 2] != 0xFF || picture[end - 1] != 0xD9)
            Fail("a whole picture not from FF D8 to FF D9");
        if (!JpegStructure::IsWholePicture(picture, end)) Fail("the picture alone is not whole");
        JpegStructure shorter;
        if (shorter.Feed(picture, end - 1) != JpegStructure::Verdict::Open) Fail("a shorter part is not open");
    } else if (end != 0) {
        Fail("an end without a whole picture");
    }
    return 0;
}
