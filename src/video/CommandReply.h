#pragma once
// A camera command whose answer matters: the request is sent as CHttp::SendCommand
// sends it, and the status line of the reply tells whether the camera carried it out.
// Nothing is shown to the operator here; the caller reports the outcome.

#include "video/Http.h"

enum class CommandReply {
    Done,      // the reply's status line is "HTTP/1.x 2xx"
    Refused,   // another status, or a reply without a status line
    NoAnswer,  // no connection, or no reply before the connection ended
};

CommandReply SendCommandForReply(CHttp& http, const CameraRequest& request);

// The outcome of a reply's first bytes (up to its first line end).
CommandReply ReplyOfStatusLine(std::string_view reply);
