/*
 * Checks CArchive's byte format: the bytes from a storing archive, read back by a loading archive
 * over those bytes, give the same strings and 32-bit integers. Strings carry a length prefix in
 * one of three sizes, and CP932 bytes pass through unchanged. A string tagged as wide is read as
 * little-endian UTF-16 and turned into CP932, with '?' for what has no form. A length that reaches
 * past the data, or an integer short of its four bytes, throws ArchiveError.
 */
#include "platform/Archive.h"
#include "platform/TextCodec.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds raw bytes from ints, so bytes above 0x7F and zero bytes can be written inline.
std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

// Stores one string and returns the archive's bytes.
std::string Stored(std::string_view text) {
    CArchive ar = CArchive::Storing();
    ar.WriteString(text);
    return ar.Bytes();
}

}  // namespace

// One byte holds lengths up to 254. From 255 up to 65533 the prefix is 0xFF and a 16-bit
// little-endian length. From 65534 it is 0xFF, 0xFFFF and a 32-bit length, so 70000 = 0x00011170
// gives FF FF FF 70 11 01 00.
TEST(Archive, StringLengthFormsAtTheirBoundaries) {
    struct Case {
        std::size_t length;
        std::string prefix;
    } cases[] = {
        {0, Bytes({0x00})},
        {1, Bytes({0x01})},
        {254, Bytes({0xFE})},
        {255, Bytes({0xFF, 0xFF, 0x00})},
        {256, Bytes({0xFF, 0x00, 0x01})},
        {65533, Bytes({0xFF, 0xFD, 0xFF})},
        {65534, Bytes({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00})},
        {70000, Bytes({0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string text(c.length, 'x');
        // The repeating a to z pattern makes a read that starts or ends a byte off fail the
        // comparison.
        for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
        const std::string bytes = Stored(text);
        // One byte per character follows the prefix, with no terminator.
        ASSERT_EQ(bytes.size(), c.prefix.size() + c.length);
        EXPECT_EQ(bytes.substr(0, c.prefix.size()), c.prefix);
        CArchive in = CArchive::Loading(bytes);
        EXPECT_EQ(in.ReadString(), text);
        EXPECT_TRUE(in.AtEnd());
    }
}

TEST(Archive, IntegersAreLittleEndianTwosComplement) {
    CArchive ar = CArchive::Storing();
    int values[] = {0, 1, -1, 0x12345678, INT32_MIN, INT32_MAX};
    // Transfer writes on a storing archive, and the same call reads on a loading one.
    for (int v : values) ar.Transfer(v);
    // Only the first four values are checked byte by byte; 0x12345678 shows the low byte first.
    EXPECT_EQ(ar.Bytes().substr(0, 16), Bytes({0, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12}));
    CArchive in = CArchive::Loading(ar.Bytes());
    for (int v : values) {
        // Starting each read from 7 makes a read that leaves the variable untouched fail for every
        // value, zero included.
        int read = 7;
        in.Transfer(read);
        EXPECT_EQ(read, v);
    }
    EXPECT_TRUE(in.AtEnd());
}

TEST(Archive, Cp932BytesPassThroughUnchanged) {
    // ソ (83 5C) and 表 (95 5C) end in the byte of a backslash; 0x80 and 0xA0 are no characters.
    const std::string text = Mb("ソ表カメラ\\") + Bytes({0x80, 0xA0, 0x00, 0x41});
    const std::string bytes = Stored(text);
    CArchive in = CArchive::Loading(bytes);
    EXPECT_EQ(in.ReadString(), text);
}

TEST(Archive, WideStringsAreReadAsCp932) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string expected;
    };
    std::string longUnits;  // 300 times U+30AB カ
    for (int i = 0; i < 300; ++i) longUnits += Bytes({0xAB, 0x30});
    std::string longExpected;
    for (int i = 0; i < 300; ++i) longExpected += Mb("カ");
    // A wide string starts with FF FE FF, then a length in characters in the same forms as above.
    // 300 is 0x012C, which gives FF 2C 01, or FF FF FF 2C 01 00 00 in the 32-bit form.
    const Case cases[] = {
        {"short", Bytes({0xFF, 0xFE, 0xFF, 0x03, 0xAB, 0x30, 0xE1, 0x30, 0xE9, 0x30}), Mb("カメラ")},
        {"ascii", Bytes({0xFF, 0xFE, 0xFF, 0x02, 'A', 0, 'b', 0}), "Ab"},
        {"empty", Bytes({0xFF, 0xFE, 0xFF, 0x00}), ""},
        {"16-bit length", Bytes({0xFF, 0xFE, 0xFF, 0xFF, 0x2C, 0x01}) + longUnits, longExpected},
        {"32-bit length", Bytes({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x2C, 0x01, 0x00, 0x00}) + longUnits, longExpected},
        // U+00E9 and a surrogate pair (U+1F600) have no CP932 form; a lone surrogate is broken.
        {"unmappable", Bytes({0xFF, 0xFE, 0xFF, 0x04, 0xE9, 0x00, 0x3D, 0xD8, 0x00, 0xDE, 'z', 0}), "??z"},
        {"lone surrogate", Bytes({0xFF, 0xFE, 0xFF, 0x02, 0x00, 0xD8, 'q', 0}), "?q"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = c.bytes + Bytes({0x05, 0, 0, 0});
        CArchive in = CArchive::Loading(bytes);
        EXPECT_EQ(in.ReadString(), c.expected);
        EXPECT_EQ(in.ReadInt(), 5);  // the next field starts right after the string
        EXPECT_TRUE(in.AtEnd());
    }
}

// Each case claims more than it holds or has a broken wide tag, and ReadString must throw on each
// rather than return part of a string.
TEST(Archive, LengthsBeyondTheDataAreRefused) {
    const std::string cases[] = {
        Bytes({}),                                                      // nothing at all
        Bytes({0x05, 'a', 'b'}),                                        // 5 claimed, 2 there
        Bytes({0xFF, 0x00}),                                            // 16-bit length cut
        Bytes({0xFF, 0x00, 0x01}) + std::string(255, 'x'),              // 256 claimed, 255 there
        Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}) + "abc",      // 4 GiB claimed
        Bytes({0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80}),              // 2 GiB claimed
        Bytes({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),  // 4 G wide characters
        Bytes({0xFF, 0xFE, 0xFF, 0x02, 'a', 0, 'b'}),                   // odd wide bytes
        Bytes({0xFF, 0xFE, 0xFF, 0xFF, 0xFE, 0xFF, 0x01, 'a', 0}),      // wide tag twice
    };
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        CArchive in = CArchive::Loading(bytes);
        EXPECT_THROW(in.ReadString(), ArchiveError);
    }
    const std::string three = Bytes({1, 2, 3});
    CArchive cut = CArchive::Loading(three);
    // An integer needs four bytes, so three bytes are refused as well.
    EXPECT_THROW(cut.ReadInt(), ArchiveError);
}
