/*
 * Encodes and checks 48-byte SNTP packets. Big-endian helpers move 32-bit words, and FromWall and
 * ToUnixSeconds convert between wall time and stamps counted from 1900. The server side checks a
 * request and builds its reply from it; the client side builds a request, then checks a reply and
 * the time it offers. Stamp comparisons and the choice of era rely on 32-bit wraparound, so they
 * still hold across the 2036 rollover.
 */
#include "servers/SntpPacket.h"

#include <algorithm>
#include <cstring>

namespace SntpPacket {

namespace {

// Byte 0 is the most significant: the bytes 00 00 01 02 read as 258.
std::uint32_t ReadU32(const std::uint8_t* at) {
    return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) | (std::uint32_t{at[2]} << 8) | at[3];
}

void WriteU32(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 24);
    at[1] = static_cast<std::uint8_t>(value >> 16);
    at[2] = static_cast<std::uint8_t>(value >> 8);
    at[3] = static_cast<std::uint8_t>(value);
}

constexpr int kVersionShift = 3;
constexpr std::uint8_t kModeMask = 0x07;
constexpr std::uint8_t kModeClient = 3, kModeServer = 4;

}  // namespace

Stamp FromWall(std::chrono::system_clock::time_point when) {
    // floor rounds a time before 1970 down rather than toward zero.
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(when.time_since_epoch()).count();
    std::int64_t seconds = ms / 1000;
    std::int64_t millis = ms % 1000;
    // The remainder can be negative: -1500 ms gives seconds -1 and millis -500, which become
    // seconds -2 and millis 500.
    if (millis < 0) {
        millis += 1000;
        seconds -= 1;
    }
    Stamp stamp;
    // Casting through uint64 to uint32 keeps the low 32 bits, and that is the era wrap.
    stamp.seconds = static_cast<std::uint32_t>(static_cast<std::uint64_t>(seconds + kSeconds1900To1970));
    // For 500 ms: 500 × 2^32 / 1000 = 0x80000000.
    stamp.fraction = static_cast<std::uint32_t>((static_cast<std::uint64_t>(millis) << 32) / 1000);
    return stamp;
}

std::int64_t ToUnixSeconds(std::uint32_t seconds, std::int64_t station, std::int64_t buildDate) {
    const std::int64_t near1900 = std::max(station, buildDate) + kSeconds1900To1970;
    // The wrapped difference is cast to int32, so the offset lies in [-2^31, 2^31). Take near1900
    // = 2^32 + 5 and seconds 0xFFFFFFFD: the difference is 0xFFFFFFF8, which reads as -8, so the
    // result is 8 s before the reference, in the earlier era.
    const auto offset = static_cast<std::int32_t>(seconds - static_cast<std::uint32_t>(near1900));
    return near1900 + offset - kSeconds1900To1970;
}

bool IsLater(Stamp a, Stamp b) {
    // Seconds 2 against 0xFFFFFFFF give a difference of 3, so a stamp just past an era's end
    // counts as later.
    const auto difference = static_cast<std::int32_t>(a.seconds - b.seconds);
    return difference != 0 ? difference > 0 : a.fraction > b.fraction;
}

int FractionToMillis(std::uint32_t fraction) {
    // Adding 2^31 before the shift rounds to nearest. 0xFFFFFFFF rounds up to 1000, which the min
    // clamps to 999.
    const auto nearest = static_cast<int>((std::uint64_t{fraction} * 1000 + (std::uint64_t{1} << 31)) >> 32);
    return std::min(nearest, 999);
}

Stamp ReadStamp(const std::uint8_t* at) { return Stamp{ReadU32(at), ReadU32(at + 4)}; }

void WriteStamp(std::uint8_t* at, Stamp stamp) {
    WriteU32(at, stamp.seconds);
    WriteU32(at + 4, stamp.fraction);
}

RequestCheck CheckRequest(const std::uint8_t* packet, std::size_t length) {
    if (length < kSize) return RequestCheck::Short;
    const std::uint8_t first = packet[0];
    const int version = (first >> kVersionShift) & 0x07;
    if (version < 1 || version > 4) return RequestCheck::BadVersion;
    if ((first & kModeMask) != kModeClient) return RequestCheck::BadMode;
    return RequestCheck::Answer;
}

Bytes BuildReply(const std::uint8_t* request, std::size_t length, Stamp arrival, Stamp now) {
    Bytes reply{};
    if (length > 0) std::memcpy(reply.data(), request, std::min(length, kSize));
    // The transmit stamp is read from the copy, not from request, so a request shorter than 48
    // bytes is never read past its end and gives a zero stamp.
    const Stamp requestTransmit = ReadStamp(reply.data() + kTransmitStamp);
    reply[0] = 0x24;
    reply[kStratum] = kServerStratum;
    reply[kPrecision] = static_cast<std::uint8_t>(kServerPrecision);
    std::copy(kServerReferenceId.begin(), kServerReferenceId.end(), reply.begin() + kReferenceId);
    // The arrival time serves as both the reference stamp and the receive stamp.
    WriteStamp(reply.data() + kReferenceStamp, arrival);
    WriteStamp(reply.data() + kOriginateStamp, requestTransmit);
    WriteStamp(reply.data() + kReceiveStamp, arrival);
    WriteStamp(reply.data() + kTransmitStamp, now);
    return reply;
}

Bytes BuildRequest(Stamp transmit) {
    Bytes request{};
    request[0] = 0x23;
    WriteStamp(request.data() + kTransmitStamp, transmit);
    return request;
}

ReplyCheck CheckReply(const std::uint8_t* reply, std::size_t length, Stamp sentTransmit) {
    if (length < kSize) return ReplyCheck::Short;
    const int version = (reply[0] >> kVersionShift) & 0x07;
    if (version < 1 || version > 4) return ReplyCheck::BadVersion;
    if ((reply[0] & kModeMask) != kModeServer) return ReplyCheck::NotServer;
    if ((reply[0] >> 6) == 3) return ReplyCheck::Unsynchronised;
    if (reply[kStratum] == 0) return ReplyCheck::KissOfDeath;
    if (reply[kStratum] > 15) return ReplyCheck::BadStratum;
    // Both seconds and fraction must match the stamp sent.
    if (!(ReadStamp(reply + kOriginateStamp) == sentTransmit)) return ReplyCheck::WrongOriginate;
    const Stamp transmit = ReadStamp(reply + kTransmitStamp), receive = ReadStamp(reply + kReceiveStamp);
    if (transmit.IsZero()) return ReplyCheck::ZeroTransmit;
    if (receive.IsZero()) return ReplyCheck::ZeroReceive;
    // A receive stamp equal to the transmit stamp passes; only a strictly later one is refused.
    if (IsLater(receive, transmit)) return ReplyCheck::ReceiveAfterTransmit;
    return ReplyCheck::Ok;
}

const char* ReplyCheckText(ReplyCheck check) {
    switch (check) {
        case ReplyCheck::Ok: return "ok";
        case ReplyCheck::Short: return "too short";
        case ReplyCheck::BadVersion: return "version not 1 to 4";
        case ReplyCheck::NotServer: return "not a server reply";
        case ReplyCheck::Unsynchronised: return "server clock not synchronised";
        case ReplyCheck::KissOfDeath: return "stratum 0, kiss-of-death";
        case ReplyCheck::BadStratum: return "stratum above 15";
        case ReplyCheck::WrongOriginate: return "originate does not match the request";
        case ReplyCheck::ZeroTransmit: return "no transmit time";
        case ReplyCheck::ZeroReceive: return "no receive time";
        case ReplyCheck::ReceiveAfterTransmit: return "receive time after transmit time";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

TimeCheck CheckTime(WallTime offered, WallTime station, WallTime buildDate, bool scheduled) {
    // BeforeBuild is checked first, so it applies in test runs as well. For a scheduled run with
    // the station at 12:00:00 and an offer of 12:20:00, the step is 1200 s > 1000 s, so the result
    // is TooFar; when the station's clock is before the build date, the same offer is Ok.
    if (offered < buildDate) return TimeCheck::BeforeBuild;
    if (scheduled && station >= buildDate && std::chrono::abs(offered - station) > kMaxScheduledStep)
        return TimeCheck::TooFar;
    return TimeCheck::Ok;
}

}  // namespace SntpPacket
