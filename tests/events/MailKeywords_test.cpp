// Keyword expansion of event texts.

#include "events/MailKeywords.h"
#include "platform/TextCodec.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

// Keyword values in field order %IP, %DSC, %CAM, shared by the expansion and length tests.
const KEYWORDINFO kGate{"192.0.2.1", "Gate", "VB-C10"};

}  // namespace

TEST(MailKeywords, ReplacesKeywordsAndKeepsOtherPercentSigns) {
    // The fixed clock makes %DATE and %TIME predictable, zero-padded as 2024/05/07 and 09:05:03.
    FakeClock clock(LocalTime::Make(2024, 5, 7, 9, 5, 3));
    const struct {
        const char* text;
        const char* expanded;
    } cases[] = {
        {"%DSC: %X%", "Gate: %X%"},
        {"%DSCX", "GateX"},
        {"%IP %CAM", "192.0.2.1 VB-C10"},
        {"%DATE %TIME", "2024/05/07 09:05:03"},
        {"%%DSC", "%Gate"},
        {"%dsc %D", "%dsc %D"},  // case-sensitive
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ExpandMailText(kGate, c.text), c.expanded) << c.text;
}

TEST(MailKeywords, ValuesAreNotExpandedAgain) {
    // Each value is itself a keyword; the swapped output shows a value is copied as it stands and
    // not scanned again.
    const KEYWORDINFO info{"%DSC", "%IP", "%CAM"};
    EXPECT_EQ(ExpandMailText(info, "%IP|%DSC|%CAM"), "%DSC|%IP|%CAM");
}

TEST(MailKeywords, StopsBeforeAReplacementThatWouldFillTheBuffer) {
    // 64 replacements of 36 bytes would need 2304 bytes. 28 of them take 1008, and a 29th would
    // make 1044, past the 1023 allowed, so output stops there.
    const KEYWORDINFO info{"", std::string(36, 'n'), ""};
    std::string text;
    for (int i = 0; i < 64; ++i) text += "%DSC";
    const std::string out = ExpandMailText(info, text, 1024);
    EXPECT_EQ(out, std::string(28 * 36, 'n'));

    // Exactly filling 1023 bytes is allowed.
    const KEYWORDINFO exact{"", std::string(1023, 'x'), ""};
    EXPECT_EQ(ExpandMailText(exact, "%DSC", 1024).size(), 1023u);
    // "a" plus 1023 bytes would be 1024, so the replacement is dropped whole, leaving only "a".
    EXPECT_EQ(ExpandMailText(exact, "a%DSC", 1024), "a");
}

TEST(MailKeywords, NeverCutsADoubleByteCharacter) {
    // 1022 single bytes, then ア (two bytes): only one byte is left, so the text stops.
    const std::string text = std::string(1022, 'a') + Mb("ア") + "b";
    const std::string out = ExpandMailText(kGate, text, 1024);
    EXPECT_EQ(out, std::string(1022, 'a'));
    // The second byte of each of these two characters is 0x5C; both must pass through whole, ahead
    // of the keyword.
    EXPECT_EQ(ExpandMailText(kGate, Mb("ソ表%DSC")), Mb("ソ表") + "Gate");
}
