#include "platform/TextCodec.h"

#include <gtest/gtest.h>

TEST(TextCodec, ConvertsBothWaysIncludingWaveDash) {
    // "～" (U+FF5E) is the CP932 wave dash that SHIFT_JIS refuses.
    const std::string text = "カメラ～①ｶﾒﾗ\\abc";
    auto cp932 = TextCodec::Utf8ToCp932(text);
    ASSERT_TRUE(cp932.has_value());
    EXPECT_EQ(*cp932, std::string("\x83\x4A\x83\x81\x83\x89\x81\x60\x87\x40\xB6\xD2\xD7\\abc"));
    EXPECT_EQ(TextCodec::Cp932ToUtf8(*cp932), text);
}

TEST(TextCodec, RefusesTextCp932CannotHold) {
    EXPECT_FALSE(TextCodec::Utf8ToCp932("emoji \xF0\x9F\x98\x80").has_value());
    EXPECT_FALSE(TextCodec::Utf8ToCp932("\xFF\xFE broken utf-8").has_value());
}

TEST(TextCodec, LossyConversionReplacesEachCharacterCp932CannotHold) {
    // An emoji (4 bytes), a stray continuation byte and a lead byte cut short, each one '?'.
    EXPECT_EQ(TextCodec::Utf8ToCp932Lossy("cam \xF0\x9F\x98\x80 \x80x \xE3\x82"), "cam ? ?x ?");
    EXPECT_EQ(TextCodec::Utf8ToCp932Lossy("カメラ"), "\x83\x4A\x83\x81\x83\x89");
}

TEST(TextCodec, BadCp932BytesBecomeReplacementCharacters) {
    // A lone lead byte at the end and an unused lead/trail pair.
    EXPECT_EQ(TextCodec::Cp932ToUtf8("a\x82"), "a\xEF\xBF\xBD");
    EXPECT_EQ(TextCodec::Cp932ToUtf8(std::string("x\x85\x40y")), "x\xEF\xBF\xBDy");
}

TEST(TextCodec, TruncateNeverSplitsADoubleByteCharacter) {
    const std::string s = Mb("aカメラ");  // 1 + 3 x 2 bytes
    struct Case {
        size_t max;
        size_t expected;
    } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 3}, {6, 5}, {7, 7}, {100, 7}};
    for (const auto& c : cases) {
        EXPECT_EQ(TextCodec::SafeCutLength(s, c.max), c.expected) << "max " << c.max;
        EXPECT_EQ(TextCodec::Truncate(s, c.max).size(), c.expected);
    }
}

TEST(TextCodec, CompareNoCaseFoldsAsciiOnlyAndComparesPairsWhole) {
    EXPECT_EQ(TextCodec::CompareNoCase("Camera1", "cAMERA1"), 0);
    // ア (83 41) against ヂ (83 61): the trail bytes differ only by ASCII case.
    EXPECT_NE(TextCodec::CompareNoCase("\x83\x41", "\x83\x61"), 0);
    // Full-width letters do not fold.
    EXPECT_NE(TextCodec::CompareNoCase(Mb("Ａ"), Mb("ａ")), 0);
    EXPECT_LT(TextCodec::CompareNoCase("abc", "abd"), 0);
    EXPECT_GT(TextCodec::CompareNoCase("abcd", "ABC"), 0);
    EXPECT_TRUE(TextCodec::EqualsNoCase(Mb("表示Cam"), Mb("表示cam")));
}

TEST(TextCodec, FindCharStepsOverTrailBytes) {
    // 表 is 95 5C: its trail byte is a backslash.
    const std::string s = Mb("表") + "\\x/" + Mb("表");
    EXPECT_EQ(TextCodec::FindChar(s, '\\'), 2u);
    EXPECT_EQ(TextCodec::FindChar(s, '/'), 4u);
    EXPECT_EQ(TextCodec::FindLastChar(s, '\\'), 2u);
    EXPECT_EQ(TextCodec::FindChar(Mb("表"), '\\'), std::string::npos);
}

TEST(TextCodec, FileSystemNamesAreUtf8) {
    EXPECT_EQ(TextCodec::ToFsName(Mb("録画/カメラ")), "録画/カメラ");
    EXPECT_EQ(TextCodec::FromFsName("録画"), Mb("録画"));
    EXPECT_EQ(TextCodec::FromFsName("/home/user/kavorn"), "/home/user/kavorn");
}

// Every name read from the file system comes back as the same bytes, also through the
// text of a window (CP932 to UTF-8 and back), whatever CP932 can hold of it.
TEST(TextCodec, FileSystemNamesRoundTripThroughText) {
    const char* const names[] = {
        "/home/user/caf\xC3\xA9/kavorn",    // no CP932 character: read as katakana before
        "/srv/\xE9\x8C\xB2\xE7\x94\xBB/\xF0\x9F\x98\x80",  // 録画 and a character beyond
        "price\xC2\xA5",                      // U+00A5, which CP932 would take for a backslash
        "dash\xE2\x80\x94",                  // U+2014, which comes back from CP932 as U+2015
        "latin1-caf\xE9",                     // no UTF-8 at all
        "cut\xE3\x81",                       // a character cut short at the end
        "lone\x80\xBF\xFF",                  // bytes that begin nothing
        "pua\xEE\x80\x80\xEE\x81\xBF",          // the user-defined characters the escapes use
        "pua-other\xEE\x83\x80",              // a user-defined character outside them
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string text = TextCodec::FromFsName(name);
        EXPECT_EQ(TextCodec::ToFsName(text), name);
        auto shown = TextCodec::Utf8ToCp932(TextCodec::Cp932ToUtf8(text));
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(TextCodec::ToFsName(*shown), name);
    }
    // What CP932 holds stays readable text around the carried bytes.
    const std::string text = TextCodec::FromFsName("/home/caf\xC3\xA9/" + std::string("録画"));
    EXPECT_TRUE(text.starts_with("/home/caf"));
    EXPECT_TRUE(text.ends_with("/" + Mb("録画")));
}
