// Fuzz target for the SNTP packets: arbitrary datagrams as requests to the server's
// check and reply, and as replies to the client's check. The server answers only
// whole client requests, whatever it answers must pass the client's check with the
// stamp of the request, and the client takes no reply without its stamps (seconds 0
// is no time), with a receive time after its transmit time or of a version outside 1 to 4.
// The receive stamp, read against a station's clock and a build date that the data's
// reference stamp gives, lies within 68 years of the later of them and turns back into
// the same stamp.

#include "servers/SntpPacket.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace SntpPacket;

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "sntp: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // As a request.
    const RequestCheck check = CheckRequest(data, size);
    if (check == RequestCheck::Answer && size < kSize) Fail("answered a short datagram");
    if (check == RequestCheck::Answer && (data[0] & 0x07) != 3) Fail("answered a non-client request");
    std::uint8_t padded[kSize] = {};
    std::memcpy(padded, data, std::min(size, kSize));
    const Stamp requestTransmit = ReadStamp(padded + kTransmitStamp);
    const Stamp arrival{0xE5000000, 0x10000000}, now{0xE5000000, 0x20000000};
    const Bytes reply = BuildReply(data, size, arrival, now);
    if (reply[0] != 0x24 || !(ReadStamp(reply.data() + kOriginateStamp) == requestTransmit))
        Fail("reply does not echo the request");
    if (CheckReply(reply.data(), reply.size(), requestTransmit) != ReplyCheck::Ok) Fail("own reply refused");

    // As a reply to a request whose stamp the data's last 8 bytes give.
    Stamp sent{};
    if (size >= 8) sent = ReadStamp(data + size - 8);
    const ReplyCheck replyCheck = CheckReply(data, size, sent);
    (void)ReplyCheckText(replyCheck);
    if (replyCheck == ReplyCheck::Ok) {
        const Stamp received = ReadStamp(data + kReceiveStamp), transmitted = ReadStamp(data + kTransmitStamp);
        if (received.seconds == 0 || transmitted.seconds == 0) Fail("accepted a stamp without seconds");
        if (IsLater(received, transmitted)) Fail("accepted a receive time after the transmit time");
        const int version = (data[0] >> 3) & 0x07;
        if (version < 1 || version > 4) Fail("accepted a version outside 1 to 4");
        // A station's clock and a build date from 1900 to 2172 (the wall clock's
        // nanoseconds reach 2262): the reference stamp's seconds and fraction give them.
        const Stamp reference = ReadStamp(data + kReferenceStamp);
        const std::int64_t station = std::int64_t{reference.seconds} * 2 - kSeconds1900To1970;
        const std::int64_t build = std::int64_t{reference.fraction} * 2 - kSeconds1900To1970;
        const std::int64_t near = std::max(station, build);
        const std::int64_t seconds = ToUnixSeconds(received.seconds, station, build);
        if (seconds - near >= (std::int64_t{1} << 31) || near - seconds > (std::int64_t{1} << 31))
            Fail("stamp read in an era not nearest the clock or the build date");
        if (!(FromWall(WallTime(std::chrono::seconds(seconds))).seconds == received.seconds))
            Fail("era rule does not turn back");
        const int ms = FractionToMillis(received.fraction);
        if (ms < 0 || ms > 999) Fail("milliseconds out of range");
    }
    return 0;
}
