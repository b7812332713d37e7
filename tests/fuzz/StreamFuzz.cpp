// Fuzz target for a network camera's reply: arbitrary bytes as what the camera sends,
// parsed by the multipart parser as the receive loop does (src/video/network), in one
// block, in small blocks and one byte at a time. Every way of cutting the reply into
// blocks must give the same frames and the same end (a refused status, an oversize
// part, too many header bytes); every frame runs from FF D8 to FF D9 within the frame
// limit. The parser is also used as the loop uses it across reconnections: after the
// reply of one connection (the input's first part, whatever its end) and a reset, the
// next reply (the rest) is parsed as by a new parser.

#include "video/network/MultipartParser.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "stream: %s\n", what);
    std::abort();
}

struct Outcome {
    CMultipartParser::Result result = CMultipartParser::Result::Ok;
    std::vector<std::string> frames;
    std::string status;
    bool operator==(const Outcome&) const = default;
};

Outcome Parse(CMultipartParser& parser, const std::uint8_t* data, std::size_t size, std::size_t block) {
    Outcome out;
    for (std::size_t at = 0; at < size; at += block) {
        const std::size_t n = size - at < block ? size - at : block;
        // Each block in a buffer of its own size, so that a read beyond it is seen.
        const std::vector<std::uint8_t> copy(data + at, data + at + n);
        out.result = parser.Feed(copy.data(), copy.size(), [&](const std::uint8_t* frame, std::size_t length) {
            if (length < 4 || length > CMultipartParser::kMaxPart) Fail("frame length outside the limits");
            if (frame[0] != 0xFF || frame[1] != 0xD8 || frame[length - 2] != 0xFF || frame[length - 1] != 0xD9)
                Fail("frame without SOI and EOI");
            out.frames.emplace_back(reinterpret_cast<const char*>(frame), length);
            return true;
        });
        if (out.result != CMultipartParser::Result::Ok) break;
    }
    if (out.result == CMultipartParser::Result::StatusRefused) out.status = parser.StatusText();
    if (out.status.size() > CMultipartParser::kStatusLength) Fail("status text too long");
    return out;
}

Outcome ParseFresh(const std::uint8_t* data, std::size_t size, std::size_t block) {
    CMultipartParser parser;
    return Parse(parser, data, size, block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The receive loop's block, small blocks, and one byte at a time.
    const Outcome whole = ParseFresh(data, size, 20479);
    if (!(ParseFresh(data, size, 1 + size % 97) == whole)) Fail("small blocks gave other frames");
    if (size <= 4096 && !(ParseFresh(data, size, 1) == whole)) Fail("single bytes gave other frames");

    // Two connections on one parser: the first reply cut where the first byte says.
    const std::size_t cut = size == 0 ? 0 : (static_cast<std::size_t>(data[0]) * size) / 256;
    CMultipartParser reused;
    Parse(reused, data, cut, 20479);
    reused.Reset();
    if (!(Parse(reused, data + cut, size - cut, 20479) == ParseFresh(data + cut, size - cut, 20479)))
        Fail("a reset parser differs from a new one");
    return 0;
}
