/*
 * Checks the two dialog number readers. ParseDialogInt takes a signed decimal int with blanks
 * around it and gives nullopt for anything else. ReadDialogUnsigned takes plain digits and gives 0
 * for a sign, junk or a value above 32 bits.
 */
#include "platform/DialogNumbers.h"

#include <gtest/gtest.h>

// -2147483647 - 1 is written this way because 2147483648 on its own does not fit an int.
TEST(DialogNumbers, TheIntegerExchangeTakesSignedNumbersWithBlanksOnly) {
    struct Case {
        const char* text;
        std::optional<int> value;
    } cases[] = {
        {"80", 80},          {"  80\t", 80},       {"-1", -1},          {"+7", 7},
        {"0", 0},            {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt}, {"", std::nullopt}, {"  ", std::nullopt}, {"-", std::nullopt},
        {"12a", std::nullopt}, {"1 2", std::nullopt}, {"0x10", std::nullopt}, {"1.5", std::nullopt},
        {"\xef\xbc\x91", std::nullopt},  // a full-width digit
    };
    for (const Case& c : cases) EXPECT_EQ(ParseDialogInt(c.text), c.value) << '"' << c.text << '"';
}

TEST(DialogNumbers, AnUnsignedReadTakesDigitsAndReadsEverythingElseAsZero) {
    struct Case {
        const char* text;
        unsigned value;
    } cases[] = {
        {"23", 23}, {" 59 ", 59}, {"", 0}, {"-1", 0}, {"+5", 0}, {"7x", 0}, {"abc", 0},
        {"4294967295", 4294967295u}, {"4294967296", 0}, {"0024", 24},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadDialogUnsigned(c.text), c.value) << '"' << c.text << '"';
}
