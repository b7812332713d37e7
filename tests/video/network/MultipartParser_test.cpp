/*
 * Drives CMultipartParser directly with byte strings built here: kHead is a status line and
 * multipart header, Part wraps a body in a boundary line, Content-Type and Content-Length lines,
 * and Jpeg makes a body starting FF D8 and ending FF D9. Parse feeds a stream in blocks of a
 * chosen size, collects every frame handed to the handler and keeps the last result, stopping at
 * the first result that is not Ok. Running the same stream at block sizes 1, 7 and 20479 shows
 * that where the receives split the bytes does not change the outcome. The tests cover the
 * part-size limit, the 1024-byte header count, Content-Length spellings, JPEG markers, status
 * lines, Reset and a handler that stops the parse.
 */
#include "video/network/MultipartParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Result = CMultipartParser::Result;

// A frame-like part: FF D8, filler, FF D9.
std::string Jpeg(std::size_t length, char fill = 'x') {
    // length must be at least 2; at 2 or 3 the end marker overwrites part of the start marker.
    std::string s(length, fill);
    s[0] = '\xFF';
    s[1] = '\xD8';
    s[length - 2] = '\xFF';
    s[length - 1] = '\xD9';
    return s;
}

// A non-empty lengthLine replaces the computed Content-Length line, so a test can give a wrong,
// huge or oddly spelled one.
std::string Part(const std::string& body, const std::string& lengthLine = "") {
    return "--myboundary\r\nContent-Type: image/jpeg\r\n" +
           (lengthLine.empty() ? "Content-Length: " + std::to_string(body.size()) : lengthLine) + "\r\n\r\n" + body +
           "\r\n";
}

// Its boundary name matches the "--myboundary" lines Part writes.
const std::string kHead = "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=myboundary\r\n\r\n";

struct Outcome {
    // The result of the last Feed call, which is the first one that was not Ok.
    Result result = Result::Ok;
    std::vector<std::string> frames;
};

// Feeds the stream in blocks of the given size, as receives would hand it over.
Outcome Parse(const std::string& stream, std::size_t block, CMultipartParser& parser) {
    Outcome out;
    for (std::size_t i = 0; i < stream.size(); i += block) {
        // The last block is shorter when the stream size is not a multiple of block.
        const std::size_t n = std::min(block, stream.size() - i);
        // Each block in a buffer of its own size, so that reading beyond it is seen.
        std::vector<std::uint8_t> copy(stream.begin() + static_cast<std::ptrdiff_t>(i),
                                       stream.begin() + static_cast<std::ptrdiff_t>(i + n));
        // The handler returns true so that parsing goes on after each frame.
        out.result = parser.Feed(copy.data(), copy.size(), [&](const std::uint8_t* f, std::size_t len) {
            out.frames.emplace_back(reinterpret_cast<const char*>(f), len);
            return true;
        });
        if (out.result != Result::Ok) break;
    }
    return out;
}

// The default block is used by most tests; the block-size tests also use it as their largest size.
Outcome Parse(const std::string& stream, std::size_t block = 20479) {
    CMultipartParser parser;
    return Parse(stream, block, parser);
}

}  // namespace

TEST(MultipartParser, GivesTheSameFramesWhateverTheBlockSize) {
    // The bodies run from the smallest frame up to kMaxPart.
    const std::vector<std::string> bodies = {Jpeg(4), Jpeg(700, 'a'), Jpeg(30000, 'b'), Jpeg(CMultipartParser::kMaxPart, 'c')};
    std::string stream = kHead;
    for (const auto& b : bodies) stream += Part(b);
    // Six parts give five frames, since this one has no JPEG markers.
    stream += Part("not a picture");  // dropped
    stream += Part(Jpeg(9, 'z'));
    for (std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{20479}}) {
        SCOPED_TRACE(block);
        Outcome out = Parse(stream, block);
        EXPECT_EQ(out.result, Result::Ok);
        ASSERT_EQ(out.frames.size(), 5u);
        for (std::size_t i = 0; i < bodies.size(); ++i) EXPECT_EQ(out.frames[i], bodies[i]);
        EXPECT_EQ(out.frames[4], Jpeg(9, 'z'));
    }
}

TEST(MultipartParser, AcceptsAPartOfTheLimitAndRefusesOneByteMore) {
    // 102400 bytes is accepted; the loop below shows 102401 is refused.
    EXPECT_EQ(Parse(kHead + Part(Jpeg(102400))).frames.size(), 1u);
    for (std::size_t block : {std::size_t{1}, std::size_t{20479}}) {
        // The part after the oversize one is never reached, so only the first frame is given.
        Outcome out = Parse(kHead + Part(Jpeg(5)) + Part(Jpeg(102401)) + Part(Jpeg(5)), block);
        EXPECT_EQ(out.result, Result::SizeError);
        EXPECT_EQ(out.frames.size(), 1u);  // frames before it were given
    }
}

TEST(MultipartParser, ReadsATwentyDigitLengthAsTooLarge) {
    // Twenty nines exceed the 64-bit range and must count as too large, not wrap around.
    Outcome out = Parse(kHead + Part(Jpeg(10), "Content-Length: 99999999999999999999"));
    EXPECT_EQ(out.result, Result::SizeError);
    // One more than UINT64_MAX saturates at UINT64_MAX.
    EXPECT_EQ(CMultipartParser::ParseLength(reinterpret_cast<const std::uint8_t*>("18446744073709551616"), 20, 0),
              UINT64_MAX);
}

TEST(MultipartParser, EndsAfter1024HeaderBytesWithoutBoundaryOrBody) {
    // Line feeds are not counted; every other byte is, zero bytes included.
    const std::string line(63, 'h');  // 63 counted bytes and a line feed
    std::string justBelow;
    // Sixteen lines of 63 counted bytes and an uncounted line feed make 1008.
    for (int i = 0; i < 16; ++i) justBelow += line + "\n";  // 1008
    // 14 bytes and the counted zero byte reach 1023, one below the limit; the extra "h" below
    // makes 1024 and the error.
    justBelow += std::string(14, 'h') + std::string(1, '\0');  // 1023
    for (std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{20479}}) {
        SCOPED_TRACE(block);
        EXPECT_EQ(Parse(justBelow, block).result, Result::Ok);
        EXPECT_EQ(Parse(justBelow + "h", block).result, Result::HeaderError);
    }
}

TEST(MultipartParser, BoundaryLinesAndBodyStartsRestartTheHeaderCount) {
    // The carriage return is counted and the line feed is not, so each filler adds 1001 and two
    // together would pass 1024.
    const std::string filler = std::string(1000, 'h') + "\r\n";  // 1001 counted bytes
    // A boundary line after 1001 bytes starts the count again.
    EXPECT_EQ(Parse(filler + "--myboundary\r\n" + filler).result, Result::Ok);
    // One letter short, this line is no boundary, so the count runs on through both fillers.
    EXPECT_EQ(Parse(filler + "--myboundar\r\n" + filler).result, Result::HeaderError);
    // So does the start of a body.
    EXPECT_EQ(Parse(filler + "Content-Length: 4\r\n\r\n" + Jpeg(4) + filler).frames.size(), 1u);
}

// With a colon, four mixed-case spellings are accepted; without one, only all-lowercase
// "content-length" is. Spaces after the colon are skipped, while all capitals and a prefixed name
// are refused. A refused line leaves no length, so no frame is given.
TEST(MultipartParser, RecognisesTheFourSpellingsOfContentLength) {
    struct Case {
        const char* line;
        bool length;
    };
    const Case cases[] = {
        {"Content-Length: 6", true},  {"Content-length: 6", true},  {"content-Length: 6", true},
        {"content-length: 6", true},  {"content-length 6", true},   {"content-length:6", true},
        {"Content-Length:   6", true}, {"CONTENT-LENGTH: 6", false}, {"Content-Length 6", false},
        {"Content-length 6", false},  {"X-Content-Length: 6", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Outcome out = Parse(std::string(c.line) + "\r\n\r\n" + Jpeg(6) + "\r\n");
        EXPECT_EQ(out.frames.size(), c.length ? 1u : 0u);
    }
}

TEST(MultipartParser, ZeroBytesInHeadersAreCountedButNotKept) {
    // The explicit 22 keeps the embedded zero byte; it is counted but skipped, so the line still
    // reads as a length of 4.
    Outcome out = Parse(std::string("Content-\0Length: 4\r\n\r\n", 22) + Jpeg(4));
    EXPECT_EQ(out.frames.size(), 1u);
}

TEST(MultipartParser, ALengthLineReadsOnlyItsOwnBytes) {
    // A short line must not pick up digits from a longer line before it.
    Outcome out = Parse("Content-Length: 77777\r\nContent-Length:\r\n\r\n" + Jpeg(4) + "\r\n");
    EXPECT_EQ(out.result, Result::Ok);
    // The later line with no digits leaves no usable length, so the body is not given as a frame.
    EXPECT_TRUE(out.frames.empty());
}

TEST(MultipartParser, DropsPartsThatAreNoJpegFrame) {
    std::string notEnd = Jpeg(8);
    notEnd.back() = 'x';
    std::string notStart = Jpeg(8);
    notStart[1] = 'x';
    const std::string parts = Part(notEnd) + Part(notStart) + Part("\xFF") + Part("\xFF\xD8\xD9") + Part(Jpeg(4));
    // Only the last part has both markers: the others have a wrong end byte, a wrong start byte,
    // one byte in all, or D8 D9 as the end instead of FF D9.
    Outcome out = Parse(kHead + parts, 1);
    EXPECT_EQ(out.result, Result::Ok);
    ASSERT_EQ(out.frames.size(), 1u);
    EXPECT_EQ(out.frames[0], Jpeg(4));
}

// The cases show that under HTTP/1.0 200 passes but 204 is refused, while under HTTP/1.1 both 200
// and 206 pass. A first line that is not a status line, or a stream that opens with its boundary,
// is not refused.
TEST(MultipartParser, TestsOnlyHttp10StatusLines) {
    struct Case {
        std::string head;
        Result result;
    };
    const Case cases[] = {
        {"HTTP/1.0 200 OK\r\n\r\n", Result::Ok},
        {"HTTP/1.0 503 Service Unavailable\r\n\r\n", Result::StatusRefused},
        {"HTTP/1.0 401 Unauthorized\r\n\r\n", Result::StatusRefused},
        {"HTTP/1.0 204 No Content\r\n\r\n", Result::StatusRefused},
        {"HTTP/1.1 401 Unauthorized\r\n\r\n", Result::StatusRefused},
        {"HTTP/1.1 302 Found\r\n\r\n", Result::StatusRefused},
        {"HTTP/1.1 200 OK\r\n\r\n", Result::Ok},
        {"HTTP/1.1 206 Partial Content\r\n\r\n", Result::Ok},
        {"HTTPS is no status\r\n\r\n", Result::Ok},
        {"", Result::Ok},  // the stream begins with its boundary line
    };
    for (const Case& c : cases) {
        for (std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{20479}}) {
            SCOPED_TRACE(c.head + " / " + std::to_string(block));
            Outcome out = Parse(c.head + Part(Jpeg(4)), block);
            EXPECT_EQ(out.result, c.result);
            EXPECT_EQ(out.frames.size(), c.result == Result::Ok ? 1u : 0u);
        }
    }
    CMultipartParser parser;
    Parse("HTTP/1.0 503 Service Unavailable\r\n", 1, parser);
    // Fed a byte at a time, StatusText keeps only the version and the code.
    EXPECT_EQ(parser.StatusText(), "HTTP/1.0 503");
}

TEST(MultipartParser, ResetStartsANewReply) {
    CMultipartParser parser;
    // The first reply breaks off inside a part; the next connection starts clean.
    Outcome first = Parse(kHead + Part(Jpeg(100)).substr(0, 60), 20479, parser);
    EXPECT_EQ(first.result, Result::Ok);
    // Reset drops the part the first reply broke off in, so only the new frame is given.
    parser.Reset();
    Outcome second = Parse(kHead + Part(Jpeg(10)), 20479, parser);
    ASSERT_EQ(second.frames.size(), 1u);
    EXPECT_EQ(second.frames[0], Jpeg(10));
    // And the status line of the new reply is tested again.
    parser.Reset();
    EXPECT_EQ(Parse("HTTP/1.0 404 Not Found\r\n\r\n", 20479, parser).result, Result::StatusRefused);
}

TEST(MultipartParser, StopsWhenTheHandlerAsks) {
    CMultipartParser parser;
    const std::string stream = kHead + Part(Jpeg(4)) + Part(Jpeg(5)) + Part(Jpeg(102401));
    int frames = 0;
    auto r = parser.Feed(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size(),
                         [&](const std::uint8_t*, std::size_t) { return ++frames < 1; });
    EXPECT_EQ(r, Result::Stopped);
    EXPECT_EQ(frames, 1);
}
