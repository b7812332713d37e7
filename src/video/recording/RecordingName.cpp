/*
 * Parses the dated names of recordings and monthly logs at fixed positions counted from the end of
 * the name, and refuses any name whose digits do not form a real date. It also gives the local
 * start of an hour, converting each distinct hour only once. Both parsers share the digit reader
 * and the year check.
 */
#include "video/recording/RecordingName.h"

#include "platform/Clock.h"

namespace {

// The number written by count decimal digits at text[at]; -1 when one is no digit.
int Digits(std::string_view text, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

bool IsYear(int year) { return year >= 1970 && year <= 9999; }

}  // namespace

int DaysInMonth(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

std::optional<RecordingName> ParseRecordingName(std::string_view name) {
    // "_YYYYMMDD_HH.mjp" is the last 16 characters.
    constexpr std::size_t kTail = 16;
    if (name.size() < kTail) return std::nullopt;
    const std::size_t at = name.size() - kTail;
    // For "cam1_20240305_14.mjp" (20 characters) at is 4: the underscores sit at 4 and 13, and the
    // camera is "cam1".
    if (name[at] != '_' || name[at + 9] != '_' || name.substr(name.size() - 4) != ".mjp") return std::nullopt;
    RecordingName r;
    r.camera = name.substr(0, at);
    r.year = Digits(name, at + 1, 4);
    r.month = Digits(name, at + 5, 2);
    r.day = Digits(name, at + 7, 2);
    r.hour = Digits(name, at + 10, 2);
    // A -1 from Digits fails here too: it is no year, a month of -1 makes DaysInMonth 0, and it is
    // below the day and hour bounds.
    if (!IsYear(r.year) || r.day < 1 || r.day > DaysInMonth(r.year, r.month) || r.hour < 0 || r.hour > 23)
        return std::nullopt;
    return r;
}

std::optional<MonthlyLogName> ParseMonthlyLogName(std::string_view name, std::string_view extension) {
    if (name.size() < extension.size() + 6 || name.substr(name.size() - extension.size()) != extension)
        return std::nullopt;
    const std::size_t at = name.size() - extension.size() - 6;
    MonthlyLogName n;
    n.year = Digits(name, at, 4);
    n.month = Digits(name, at + 4, 2);
    if (!IsYear(n.year) || n.month < 1 || n.month > 12) return std::nullopt;
    return n;
}

std::time_t LocalHourCache::Epoch(int year, int month, int day, int hour) {
    // 2024-03-05 14h packs to 2024030514, one key per hour; only a new key runs the conversion.
    const long long key = ((static_cast<long long>(year) * 100 + month) * 100 + day) * 100 + hour;
    auto [at, added] = m_epochs.try_emplace(key, 0);
    if (added) at->second = LocalTime::Make(year, month, day, hour, 0, 0).epoch;
    return at->second;
}
