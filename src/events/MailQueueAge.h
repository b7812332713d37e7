#pragma once
// How long a queued mail may wait for its server: one not sent within kMailGiveUp (5
// days, the give-up time of mail servers) is dropped. maildata.dat keeps no time of its
// own: a mail with a picture was queued at the local time its picture's name carries,
// so its age goes on over a restart; for one without a picture the file tells nothing,
// and it is counted from when this run loaded it.

#include "events/MailData.h"

#include <chrono>
#include <ctime>
#include <optional>
#include <string_view>

inline constexpr std::chrono::hours kMailGiveUp{5 * 24};

// The local time in a mail picture's name ("<camera>_YYYYMMDDhhmmss.jpg") as epoch
// seconds; none when the name carries no such time.
std::optional<std::time_t> MailPictureTime(std::string_view pictureName);

// How long the mail has waited at now, as far as its record tells (0 when it tells
// nothing or names a later time), at most kMailGiveUp.
std::chrono::seconds QueuedAge(const CMailData& mail, std::time_t now);
