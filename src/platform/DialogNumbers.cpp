/*
 * Parses numbers typed into dialogs without strtol or the locale: spaces and tabs are trimmed, and
 * the limit is checked after every digit, so the 64-bit accumulator never wraps.
 */
#include "platform/DialogNumbers.h"

#include <cstdint>
#include <limits>

namespace {

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The digits as a number; nullopt when s is empty, holds another byte or passes limit.
std::optional<std::uint64_t> Digits(std::string_view s, std::uint64_t limit) {
    if (s.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Every limit used fits in 32 bits, so a value that passed the check can take one more
        // digit without overflowing 64 bits.
        if (value > limit) return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<int> ParseDialogInt(std::string_view text) {
    std::string_view s = TrimBlanks(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // A negative number may go one further: "-2147483648" reaches 2147483648, which fits in int
    // once negated.
    const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<int>::max()) + (negative ? 1 : 0);
    const std::optional<std::uint64_t> value = Digits(s, limit);
    if (!value) return std::nullopt;
    const auto signedValue = static_cast<std::int64_t>(*value);
    // The negation happens in 64 bits, where 2147483648 can be represented.
    return static_cast<int>(negative ? -signedValue : signedValue);
}

unsigned ReadDialogUnsigned(std::string_view text) {
    return static_cast<unsigned>(Digits(TrimBlanks(text), std::numeric_limits<std::uint32_t>::max()).value_or(0));
}

std::optional<int> ReadDialogUnsignedIn(std::string_view text, int min, int max) {
    const unsigned value = ReadDialogUnsigned(text);
    // The casts hold because 0 <= min <= max; a field that reads as 0 passes only when min is 0.
    if (value < static_cast<unsigned>(min) || value > static_cast<unsigned>(max)) return std::nullopt;
    return static_cast<int>(value);
}
