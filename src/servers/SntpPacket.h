#pragma once
// The 48-byte SNTP packet: timestamps (seconds since 1900 and a 32-bit fraction,
// big-endian), the server's request check and reply, the client's request, its checks
// of a reply and of the time a reply offers.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace SntpPacket {

constexpr std::size_t kSize = 48;
constexpr std::int64_t kSeconds1900To1970 = 2208988800;

using Bytes = std::array<std::uint8_t, kSize>;

// Byte offsets of the fields.
constexpr std::size_t kStratum = 1, kPrecision = 3, kReferenceId = 12, kReferenceStamp = 16, kOriginateStamp = 24,
                      kReceiveStamp = 32, kTransmitStamp = 40;

struct Stamp {
    std::uint32_t seconds = 0;
    std::uint32_t fraction = 0;
    bool operator==(const Stamp&) const = default;
    // No time: seconds 0, whatever the fraction (a fraction alone is no time of day).
    bool IsZero() const { return seconds == 0; }
};

// A wall time as a stamp: seconds since 1900, modulo 2^32 (so in 2036 they start
// again at 0), and trunc(milliseconds x 2^32 / 1000) of the milliseconds within the second.
Stamp FromWall(std::chrono::system_clock::time_point when);
// Seconds since 1970 of a stamp's seconds, read in the era (of 2^32 seconds from 1900)
// that puts them nearest to the later of the station's clock and the build date (both
// seconds since 1970): less than 2^31 seconds, about 68 years, from it, as RFC 5905
// reads a stamp against the local clock. The build date holds for a clock that lost its
// time: one back at 1970 still reads a right server's times after 2038-01-19.
std::int64_t ToUnixSeconds(std::uint32_t seconds, std::int64_t station, std::int64_t buildDate);
// Whether a is later than b: by the difference of their seconds modulo 2^32 (so for any
// two stamps less than 68 years apart, across an era's end too), then by the fractions.
bool IsLater(Stamp a, Stamp b);
// The milliseconds nearest to a fraction, at most 999.
int FractionToMillis(std::uint32_t fraction);

Stamp ReadStamp(const std::uint8_t* at);
void WriteStamp(std::uint8_t* at, Stamp stamp);

// What the server does with a datagram.
enum class RequestCheck { Answer, Short, BadVersion, BadMode };
// At least 48 bytes (RFC 4330: a shorter datagram gets no answer, so that the server
// never sends more than it was sent); the version (bits 3-5 of byte 0) must be 1 to 4
// and the mode (bits 0-2) 3, client.
RequestCheck CheckRequest(const std::uint8_t* packet, std::size_t length);

// What the server's reply says of its clock: a local clock, not synchronised to
// another server, read to the millisecond.
constexpr std::uint8_t kServerStratum = 10;
constexpr std::int8_t kServerPrecision = -10;
constexpr std::array<std::uint8_t, 4> kServerReferenceId = {127, 127, 1, 1};

// The reply to a request: its first 48 bytes (zero where it is shorter) with byte 0
// 0x24 (no leap warning, version 4, server), the request's transmit stamp as the
// originate stamp, the arrival time as receive stamp and now as transmit stamp; the
// stratum, precision, reference id and reference stamp (the arrival time) of the
// station's own clock. The other fields are the request's.
Bytes BuildReply(const std::uint8_t* request, std::size_t length, Stamp arrival, Stamp now);

// A client request: byte 0 0x23 (no leap warning, version 4, client), zeros, and the
// given transmit stamp.
Bytes BuildRequest(Stamp transmit);

// What the client makes of a reply, checked in this order.
enum class ReplyCheck {
    Ok,
    Short,            // fewer than 48 bytes
    BadVersion,       // version is not 1 to 4
    NotServer,        // mode is not 4
    Unsynchronised,   // leap indicator 3: the server's clock is not set
    KissOfDeath,      // stratum 0: the server refuses to serve
    BadStratum,       // stratum above 15
    WrongOriginate,   // not the reply to the request sent
    ZeroTransmit,     // no transmit time
    ZeroReceive,      // no receive time, the one the clock is set from
    ReceiveAfterTransmit,  // the request received after the reply was sent: stamps that contradict
};
ReplyCheck CheckReply(const std::uint8_t* reply, std::size_t length, Stamp sentTransmit);
// Short English text of a check's result, for the log.
const char* ReplyCheckText(ReplyCheck check);

// What the client makes of the time a reply offers (its receive stamp, read by
// ToUnixSeconds), checked in this order.
enum class TimeCheck {
    Ok,
    BeforeBuild,  // earlier than the program's build date: no server can be right
    TooFar,       // a scheduled run would step the clock by more than kMaxScheduledStep
};
// A scheduled run steps the clock by at most this, unless the station's clock is before
// the build date (it was never set, or lost its time).
constexpr std::chrono::seconds kMaxScheduledStep{1000};
using WallTime = std::chrono::system_clock::time_point;
TimeCheck CheckTime(WallTime offered, WallTime station, WallTime buildDate, bool scheduled);

}  // namespace SntpPacket
