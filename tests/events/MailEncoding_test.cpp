// Base64 and the conversion of CP932 text to ISO-2022-JP.

#include "events/MailEncoding.h"
#include "platform/TextCodec.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <optional>
#include <string>
#include <vector>

namespace {

std::string B64(std::string_view s) { return EncodeBase64Str(s); }

// glibc's own conversion, as the independent reference.
std::optional<std::string> Iconv(const char* to, const char* from, std::string_view in) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out(in.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char* dst = out.data();
    std::size_t dstLeft = out.size();
    const bool ok = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1) &&
                    iconv(cd, nullptr, nullptr, &dst, &dstLeft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    if (!ok) return std::nullopt;
    out.resize(out.size() - dstLeft);
    return out;
}

}  // namespace

TEST(Base64, StandardAlphabetWithPadding) {
    EXPECT_EQ(B64(""), "");
    EXPECT_EQ(B64("f"), "Zg==");
    EXPECT_EQ(B64("fo"), "Zm8=");
    EXPECT_EQ(B64("foo"), "Zm9v");
    EXPECT_EQ(B64("foobar"), "Zm9vYmFy");
    EXPECT_EQ(B64(std::string("\xFF\xFE\xFD\x00\x3F", 5)), "//79AD8=");
    // Pictures of 1, 2 and 3 bytes: 4 characters each.
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(B64(std::string(n, '\xD8')).size(), 4u);
}

TEST(Base64, LinesOfAtMost76Characters) {
    std::vector<std::uint8_t> bytes(1000);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    const std::string lines = EncodeBase64Lines(bytes.data(), bytes.size());
    std::string joined;
    std::size_t start = 0;
    while (start < lines.size()) {
        const std::size_t end = lines.find("\r\n", start);
        ASSERT_NE(end, std::string::npos);
        EXPECT_LE(end - start, 76u);
        joined += lines.substr(start, end - start);
        start = end + 2;
    }
    EXPECT_EQ(joined, EncodeBase64(bytes.data(), bytes.size()));
    EXPECT_EQ(EncodeBase64Lines(bytes.data(), 0), "");
}

TEST(SjisToJis, MatchesTheSystemConversionForEveryJisCharacter) {
    int compared = 0;
    for (int lead = 0x81; lead <= 0xEF; ++lead) {
        if (lead >= 0xA0 && lead < 0xE0) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) continue;
            const std::string ch{static_cast<char>(lead), static_cast<char>(trail)};
            // Only characters of JIS X 0208 (which ISO-2022-JP holds) are compared.
            const std::optional<std::string> expected = Iconv("ISO-2022-JP", "SHIFT_JIS", ch);
            if (!expected) continue;
            ASSERT_EQ(SjisToJis(ch), *expected) << std::hex << lead << " " << trail;
            ++compared;
        }
    }
    EXPECT_GT(compared, 6800);
}

TEST(SjisToJis, AsciiStaysAndTextEndsInAsciiMode) {
    EXPECT_EQ(SjisToJis("plain text\r\n"), "plain text\r\n");
    EXPECT_EQ(SjisToJis(Mb("検知")), "\x1B$B8!CN\x1B(B");
    EXPECT_EQ(SjisToJis(Mb("a検知b")), "a\x1B$B8!CN\x1B(Bb");
    EXPECT_EQ(SjisToJis(""), "");
}

TEST(SjisToJis, HalfWidthKanaBecomeFullWidth) {
    const struct {
        const char* halfWidth;
        const char* fullWidth;
    } cases[] = {
        {"ｱｲｳ", "アイウ"}, {"ｶﾞｷﾞﾊﾟﾎﾟ", "ガギパポ"}, {"ｳﾞ", "ヴ"}, {"ｱﾞ", "ア゛"}, {"ﾜﾞ", "ワ゛"},
        {"｡｢｣､･ｰﾞﾟ", "。「」、・ー゛゜"}, {"ｶﾟ", "カ゜"},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> expected = Iconv("ISO-2022-JP", "UTF-8", c.fullWidth);
        ASSERT_TRUE(expected);
        EXPECT_EQ(SjisToJis(Mb(c.halfWidth)), *expected) << c.halfWidth;
    }
}

TEST(SjisToJis, BrokenBytesBecomeQuestionMarks) {
    // A lone lead byte at the end, a lead byte before a byte that is no trail byte,
    // bytes that start no character; the byte after a broken lead byte still counts.
    EXPECT_EQ(SjisToJis("a\x82"), "a?");
    EXPECT_EQ(SjisToJis("\x82 A"), "? A");
    EXPECT_EQ(SjisToJis(std::string("\x80\xA0\xFD\xFF", 4)), "????");
    EXPECT_EQ(SjisToJis(Mb("検") + "\x82"), "\x1B$B8!\x1B(B?");
    // A double-byte character JIS X 0208 lacks (a user-defined one, NEC's circled one)
    // becomes the geta mark; NEC's copy of one it has becomes that one.
    EXPECT_EQ(SjisToJis("\xF0\x40"), "\x1B$B\x22\x2E\x1B(B");
    EXPECT_EQ(SjisToJis("\x87\x40"), "\x1B$B\x22\x2E\x1B(B");
    EXPECT_EQ(SjisToJis("\x87\x90"), "\x1B$B\x22\x62\x1B(B");
    // Control bytes other than the line ends and the tab, an ESC above all.
    EXPECT_EQ(SjisToJis("a\x1B$B\x0E\x0F\x7F\t\r\n"), "a?$B???\t\r\n");
}
