/*
 * Reads the time a mail was queued from its picture's file name and turns it into that mail's age.
 * MailPictureTime takes the 14 digits before ".jpg" as local time. QueuedAge clamps the result
 * into the range 0 to kMailGiveUp.
 */
#include "events/MailQueueAge.h"

#include "platform/Clock.h"

#include <algorithm>

std::optional<std::time_t> MailPictureTime(std::string_view name) {
    constexpr std::string_view kExtension = ".jpg";
    constexpr std::size_t kDigits = 14;
    // The shortest name that can match is "_" plus 14 digits plus ".jpg", which is 19 characters.
    // The camera part may be empty.
    if (!name.ends_with(kExtension) || name.size() < kExtension.size() + kDigits + 1) return std::nullopt;
    const std::string_view stamp = name.substr(name.size() - kExtension.size() - kDigits, kDigits);
    if (name[name.size() - kExtension.size() - kDigits - 1] != '_') return std::nullopt;
    int fields[6] = {};
    const std::size_t widths[6] = {4, 2, 2, 2, 2, 2};
    std::size_t at = 0;
    for (int f = 0; f < 6; ++f) {
        for (std::size_t i = 0; i < widths[f]; ++i, ++at) {
            if (stamp[at] < '0' || stamp[at] > '9') return std::nullopt;
            // The digits are read in fixed widths 4, 2, 2, 2, 2 and 2. Any non-digit rejects the
            // whole name.
            fields[f] = fields[f] * 10 + (stamp[at] - '0');
        }
    }
    const auto [year, month, day, hour, minute, second] = fields;
    // A second of 60 passes this check.
    if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    return LocalTime::Make(year, month, day, hour, minute, second).epoch;
}

std::chrono::seconds QueuedAge(const CMailData& mail, std::time_t now) {
    const std::optional<std::time_t> queued = MailPictureTime(mail.pictureName);
    if (!queued || *queued >= now) return std::chrono::seconds(0);
    // A picture stamped seven days before now gives five days, because the age is capped at
    // kMailGiveUp.
    return std::min<std::chrono::seconds>(std::chrono::seconds(now - *queued), kMailGiveUp);
}
