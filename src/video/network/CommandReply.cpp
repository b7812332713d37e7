/*
 * Sends one camera request and classifies the reply by its status line. The head is read until its
 * first newline or kReplyBlock bytes, the rest is drained, and the socket is closed before
 * parsing.
 */
#include "video/network/CommandReply.h"

#include <algorithm>
#include <cstdint>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// For example, "HTTP/1.1 204 No Content" gives Done; "HTTP/1.0 404" gives Refused; "HTTP/1.0 2000"
// has a digit at index 12 and is Refused; an empty reply is NoAnswer.
CommandReply ReplyOfStatusLine(std::string_view reply) {
    if (reply.empty()) return CommandReply::NoAnswer;
    // "HTTP/1.0 200 OK": the code follows the first blank.
    if (!reply.starts_with("HTTP/1.") || reply.size() < 12 || reply[8] != ' ') return CommandReply::Refused;
    const std::string_view code = reply.substr(9, 3);
    if (!IsDigit(code[0]) || !IsDigit(code[1]) || !IsDigit(code[2])) return CommandReply::Refused;
    if (reply.size() > 12 && reply[12] != ' ' && reply[12] != '\r' && reply[12] != '\n') return CommandReply::Refused;
    return code[0] == '2' ? CommandReply::Done : CommandReply::Refused;
}

std::string StatusLineText(std::string_view reply) {
    // With no line end, find_first_of gives npos, so the minimum keeps at most kStatusLineShown
    // bytes.
    std::string line(reply.substr(0, std::min(reply.find_first_of("\r\n"), kStatusLineShown)));
    for (char& c : line)
        if (c < 0x20 || c > 0x7E) c = '?';
    return line;
}

CommandReply SendCommandForReply(CHttp& http, const CameraRequest& r, std::string* statusLine) {
    Socket s = http.OpenRequest(r.address, r.port, r.user, r.password, r.path);
    if (!s.Valid()) return CommandReply::NoAnswer;
    std::string head;
    std::uint8_t block[CHttp::kReplyBlock];
    bool more = true;  // the last receive filled its block: the reply may go on
    // Stops at a newline, at a full block, or when a receive ends.
    while (head.find('\n') == std::string::npos && head.size() < CHttp::kReplyBlock) {
        const std::size_t want = CHttp::kReplyBlock - head.size();
        const ssize_t n = s.Recv(block, want);
        if (n <= 0) {
            more = false;
            break;
        }
        head.append(reinterpret_cast<const char*>(block), static_cast<std::size_t>(n));
        more = static_cast<std::size_t>(n) == want;
    }
    // The rest of the reply is read and dropped, as the plain command does.
    if (more && !head.empty()) {
        // Drains whole blocks until a short or failed read.
        while (s.Recv(block, sizeof block) == static_cast<ssize_t>(sizeof block)) {
        }
    }
    CHttp::CloseSocket(s);
    if (statusLine) *statusLine = StatusLineText(head);
    return ReplyOfStatusLine(head);
}
