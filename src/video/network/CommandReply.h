#pragma once
// A camera command whose answer matters: the request is sent as CHttp::SendCommand
// sends it, and the status line of the reply tells whether the camera carried it out.
// Nothing is shown to the operator here; the caller reports the outcome.

#include "video/network/Http.h"

#include <cstddef>
#include <string>
#include <string_view>

enum class CommandReply {
    Done,      // the reply's status line is "HTTP/1.x 2xx"
    Refused,   // another status, or a reply without a status line
    NoAnswer,  // no connection, or no reply before the connection ended
};

// statusLine, when given, gets the reply's first line as StatusLineText gives it.
CommandReply SendCommandForReply(CHttp& http, const CameraRequest& request, std::string* statusLine = nullptr);

// The outcome of a reply's first bytes (up to its first line end).
CommandReply ReplyOfStatusLine(std::string_view reply);

// The first line of a reply, without its line end, fit to be shown: at most
// kStatusLineShown bytes, each byte other than printable ASCII as '?'.
inline constexpr std::size_t kStatusLineShown = 80;
std::string StatusLineText(std::string_view reply);
