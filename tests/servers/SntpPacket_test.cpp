/*
 * Checks the SNTP packet helpers in isolation, with no sockets: converting wall times to 64-bit
 * stamps and back, building client requests and server replies, and refusing bad requests, bad
 * replies and implausible offered times. Each test walks a table of cases under SCOPED_TRACE, so a
 * failure names its case. ValidReply gives the reply tests one known-good packet that each case
 * then spoils in a single field. Stamps here are 32 bits of seconds since 1900 and 32 bits of
 * binary fraction, so seconds wrap every 2^32 s and must be placed in an era by a reference time.
 */
#include "servers/SntpPacket.h"

#include <gtest/gtest.h>

#include <vector>

using namespace SntpPacket;
using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::system_clock;

namespace {

// Whole Unix seconds plus milliseconds; negative seconds reach times before 1970.
system_clock::time_point Unix(std::int64_t s, int ms = 0) { return system_clock::time_point(seconds(s) + milliseconds(ms)); }

// A 48-byte reply that CheckReply accepts for a request whose transmit stamp was sent: every
// refusal case below changes one thing in it.
Bytes ValidReply(Stamp sent) {
    Bytes r{};
    // Leap indicator 0, version 4, mode 4 (server).
    r[0] = 0x24;
    r[kStratum] = 2;
    WriteStamp(r.data() + kOriginateStamp, sent);
    // Receive is one fraction unit before transmit, so the cases can move receive just past, onto,
    // or a whole second past transmit.
    WriteStamp(r.data() + kReceiveStamp, {0xE0000000, 0});
    WriteStamp(r.data() + kTransmitStamp, {0xE0000000, 1});
    return r;
}

}  // namespace

TEST(SntpPacketTest, WallTimesBecomeStamps) {
    struct Case {
        const char* what;
        std::int64_t unixSeconds;
        int ms;
        Stamp stamp;
    };
    // 0x83AA7E80 is 2208988800, the seconds from 1900 to 1970. Fractions are truncated, not
    // rounded: 999 ms is 0.999 × 2^32 = 4290672328.7, stored as 4290672328. Era 1 starts at Unix
    // 2085978496 = 2^32 − 2208988800, where seconds wrap to 0.
    const std::vector<Case> cases = {
        {"1970", 0, 0, {0x83AA7E80, 0}},
        {"500 ms", 0, 500, {0x83AA7E80, 0x80000000}},
        {"999 ms", 0, 999, {0x83AA7E80, 4290672328u}},
        {"2036, last second of era 0", 2085978495, 0, {0xFFFFFFFF, 0}},
        {"2036, first second of era 1", 2085978496, 0, {0, 0}},
        {"2036, era 1", 2085978497, 250, {1, 0x40000000}},
        {"2026", 1773000000, 1, {1773000000u + 2208988800u, 4294967}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FromWall(Unix(c.unixSeconds, c.ms)), c.stamp);
        // The fraction read back must give the same milliseconds, so conversion both ways
        // truncates.
        EXPECT_EQ(FractionToMillis(c.stamp.fraction), c.ms);
    }
    // The largest fraction is still 999, not 1000: the milliseconds never carry into the seconds.
    EXPECT_EQ(FractionToMillis(0xFFFFFFFF), 999);
    // A stamp is big-endian on the wire.
    std::uint8_t bytes[8] = {};
    WriteStamp(bytes, {0x01020304, 0xA0B0C0D0});
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 8), (std::vector<std::uint8_t>{1, 2, 3, 4, 0xA0, 0xB0, 0xC0, 0xD0}));
    EXPECT_EQ(ReadStamp(bytes), (Stamp{0x01020304, 0xA0B0C0D0}));
}

// The era comes from a reference time, the later of the clock and the build date, and the stamp is
// read as the time within 2^31 s of it. For 2142610304, era 0 gives Unix −66378496, 1863887296 s
// before 2026, which is inside 2^31; era 1 would be 2431079... s on, outside, so 1967 wins.
TEST(SntpPacketTest, StampSecondsAreReadInTheEraNearestTheLaterOfTheStationsClockAndTheBuildDate) {
    constexpr std::int64_t k2026 = 1797508800;   // 2026-12-17 12:00:00 UTC, the station's clock
    constexpr std::int64_t kBuild = 1796083200;  // 2026-12-01, the build date
    constexpr std::int64_t kEra1 = 2085978496;   // 2036-02-07 06:28:16 UTC, seconds 0 of era 1
    constexpr std::int64_t k2038 = 0x80000000;   // 2038-01-19 03:14:08 UTC, 2^31 s after 1970
    struct Case {
        const char* what;
        std::uint32_t seconds;
        std::int64_t station, build;
        // The expected result, which may be negative (before 1970) or past 2^32 (2106).
        std::int64_t unixSeconds;
    };
    const Case cases[] = {
        {"2026 near 2026", 4006497600u, k2026, kBuild, k2026},
        {"seconds 1 near 2026: ten years on, not 1900", 1, k2026, kBuild, kEra1 + 1},
        {"2036-08-01 near 2026", 15183104, k2026, kBuild, 2101161600},
        // 2104-01-01 of era 1 is 77 years from 2026; the same seconds of era 0 are 59.
        {"2104-01-01's seconds near 2026 are 1967", 2142610304, k2026, kBuild, -66378496},
        {"2104-01-01's seconds near 2100", 2142610304, 4102444800, kBuild, 4228588800},
        {"1970-01-01 near 2026", 2208988800u, k2026, kBuild, 0},
        {"1970-01-01's seconds near 2090 are 2106", 2208988800u, 3786825600, kBuild, std::int64_t{1} << 32},
        {"the last second of era 0 near its end", 0xFFFFFFFF, kEra1, kBuild, kEra1 - 1},
        {"the first second of era 1 near it", 0, kEra1 - 1, kBuild, kEra1},
        // A clock that lost its time reads near the build date: seconds that near 1970
        // would be 1901 to 1904 are 2038 to 2040.
        {"2026 near a clock back at 1970", 4006497600u, 0, kBuild, k2026},
        {"2038-01-19 03:14:08 near a clock back at 1970", 61505152, 0, kBuild, k2038},
        {"2040-01-01 near a clock back at 1970", 123010304, 0, kBuild, 2208988800},
        {"1968 near a clock back at 1970", 0x80000000, 0, kBuild, -61505152},
        // Within 2^31 s of the clock, 68 years: the stamp 2^31 s on reads as 2^31 s back.
        {"68 years back, at the edge", static_cast<std::uint32_t>(4006497600u - 0x80000000u), k2026, kBuild,
         k2026 - 0x80000000},
        {"68 years on, just inside", static_cast<std::uint32_t>(4006497600u + 0x7FFFFFFFu), k2026, kBuild,
         k2026 + 0x7FFFFFFF},
        {"68 years from the build date, just inside", static_cast<std::uint32_t>(4006497600u + 0x7FFFFFFFu), 0, k2026,
         k2026 + 0x7FFFFFFF},
    };
    // A clock back at 1970 (station 0) is earlier than the build date, so the build date becomes
    // the reference; the last case makes the build date the reference with the same result as the
    // station case above it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ToUnixSeconds(c.seconds, c.station, c.build), c.unixSeconds);
        // The server writes its clock's stamps so: what one station sends, another reads.
        EXPECT_EQ(FromWall(Unix(c.unixSeconds)).seconds, c.seconds) << "the stamp it was read from";
    }
}

// CheckTime refuses any time before the build date in both modes. Only for a scheduled run, and
// only when the clock itself is not before the build date, an offer more than 1000 s from the
// clock is TooFar; the dialog's test may step any distance.
TEST(SntpPacketTest, OfferedTimesBeforeTheBuildDateOrTooFarForASchedulesStepAreRefused) {
    const auto build = Unix(1796083200);    // 2026-12-01
    const auto station = Unix(1797508800);  // 2026-12-17 12:00:00 UTC
    const auto lost = Unix(946684800);      // 2000-01-01: a clock before the build date
    struct Case {
        const char* what;
        system_clock::time_point offered, clock;
        TimeCheck scheduled, test;  // by the schedule, by the dialog's test
    };
    const Case cases[] = {
        {"the station's time", station, station, TimeCheck::Ok, TimeCheck::Ok},
        {"1000 s on", station + seconds(1000), station, TimeCheck::Ok, TimeCheck::Ok},
        {"1000 s back", station - seconds(1000), station, TimeCheck::Ok, TimeCheck::Ok},
        {"1000.001 s on", station + milliseconds(1000001), station, TimeCheck::TooFar, TimeCheck::Ok},
        {"1001 s back", station - seconds(1001), station, TimeCheck::TooFar, TimeCheck::Ok},
        {"2036-02-07", Unix(2085978497), station, TimeCheck::TooFar, TimeCheck::Ok},
        {"the build date itself", build, station, TimeCheck::TooFar, TimeCheck::Ok},
        {"a millisecond before the build date", build - milliseconds(1), station, TimeCheck::BeforeBuild,
         TimeCheck::BeforeBuild},
        {"1970", Unix(0), station, TimeCheck::BeforeBuild, TimeCheck::BeforeBuild},
        {"1967", Unix(-66378496), station, TimeCheck::BeforeBuild, TimeCheck::BeforeBuild},
        // A clock that lost its time takes any time from the build date on, however far.
        {"a lost clock, 2026", station, lost, TimeCheck::Ok, TimeCheck::Ok},
        {"a lost clock, the build date", build, lost, TimeCheck::Ok, TimeCheck::Ok},
        {"a lost clock, its own time", lost, lost, TimeCheck::BeforeBuild, TimeCheck::BeforeBuild},
        {"a clock a second before the build date", station, build - seconds(1), TimeCheck::Ok, TimeCheck::Ok},
        {"a clock at the build date", station, build, TimeCheck::TooFar, TimeCheck::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CheckTime(c.offered, c.clock, build, true), c.scheduled);
        EXPECT_EQ(CheckTime(c.offered, c.clock, build, false), c.test);
    }
}

// CheckRequest needs at least 48 bytes, client mode 3 and a version from 1 to 4; the leap
// indicator is ignored and a longer packet is answered.
TEST(SntpPacketTest, OnlyWholeClientRequestsOfVersionsOneToFourAreAnswered) {
    struct Case {
        std::uint8_t first;
        std::size_t length;
        RequestCheck expected;
    };
    const Case cases[] = {
        {0x1B, 48, RequestCheck::Answer},      // version 3, client
        {0x23, 48, RequestCheck::Answer},      // version 4, client
        {0xE3, 48, RequestCheck::Answer},      // version 4, client, leap indicator 3 (ntpdig)
        {0x0B, 48, RequestCheck::Answer},      // version 1, client
        {0x23, 68, RequestCheck::Answer},      // with a key and digest
        {0x24, 48, RequestCheck::BadMode},     // version 4, server
        {0x21, 48, RequestCheck::BadMode},     // version 4, symmetric active
        {0x3B, 48, RequestCheck::BadVersion},  // version 7
        {0x03, 48, RequestCheck::BadVersion},  // version 0
        {0x2B, 48, RequestCheck::BadVersion},  // version 5
        {0x23, 47, RequestCheck::Short},       // a reply would be larger than the request
        {0x1B, 1, RequestCheck::Short},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.first));
        SCOPED_TRACE(c.length);
        // The rest of the buffer is zero, and only c.length bytes of it are passed.
        std::uint8_t packet[68] = {c.first};
        EXPECT_EQ(CheckRequest(packet, c.length), c.expected);
    }
    // No bytes at all is Short; the call is made with a null pointer.
    EXPECT_EQ(CheckRequest(nullptr, 0), RequestCheck::Short);
}

// Fixed fields (first byte, stratum, precision, reference id) come from the station, not the
// request; poll and the eight root bytes are copied from it; the request's transmit stamp becomes
// the reply's originate.
TEST(SntpPacketTest, TheReplyEchoesTheRequestAndCarriesTheStationsClock) {
    Bytes request{};
    request[0] = 0x1B;
    request[1] = 0;  // a client's stratum 0 must not come back: clients read it as a kiss-of-death
    request[2] = 6;
    request[3] = 0x20;  // chronyd asks with precision 32, which it would not accept back
    const std::uint8_t rootFields[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::copy(rootFields, rootFields + 8, request.begin() + 4);
    WriteStamp(request.data() + kReferenceId, {0x41424344, 0});
    WriteStamp(request.data() + kOriginateStamp, {11, 12});
    WriteStamp(request.data() + kReceiveStamp, {13, 14});
    WriteStamp(request.data() + kTransmitStamp, {0xDEADBEEF, 0x01020304});
    const Stamp arrival{0xE1000000, 0x80000000}, now{0xE1000000, 0x80100000};

    const Bytes reply = BuildReply(request.data(), request.size(), arrival, now);
    // Leap 0, version 4, server mode, even though the request was version 3.
    EXPECT_EQ(reply[0], 0x24);
    EXPECT_EQ(reply[kStratum], 10);
    EXPECT_EQ(reply[2], 6);  // poll
    EXPECT_EQ(static_cast<std::int8_t>(reply[kPrecision]), -10);
    EXPECT_EQ(std::vector<std::uint8_t>(reply.begin() + 4, reply.begin() + 12),
              std::vector<std::uint8_t>(rootFields, rootFields + 8));
    EXPECT_EQ(std::vector<std::uint8_t>(reply.begin() + kReferenceId, reply.begin() + kReferenceId + 4),
              (std::vector<std::uint8_t>{127, 127, 1, 1}));
    // Reference and receive stamps are both the arrival time; transmit is the time of sending.
    EXPECT_EQ(ReadStamp(reply.data() + kReferenceStamp), arrival);
    EXPECT_EQ(ReadStamp(reply.data() + kOriginateStamp), (Stamp{0xDEADBEEF, 0x01020304}));
    EXPECT_EQ(ReadStamp(reply.data() + kReceiveStamp), arrival);
    EXPECT_EQ(ReadStamp(reply.data() + kTransmitStamp), now);
    // A station's own client accepts it.
    EXPECT_EQ(CheckReply(reply.data(), reply.size(), {0xDEADBEEF, 0x01020304}), ReplyCheck::Ok);
}

// 0x23 is leap 0, version 4, client mode; everything before the transmit stamp is zero, so no
// originate or receive time leaks out.
TEST(SntpPacketTest, TheClientRequestIsVersionFourClientModeWithItsStamp) {
    const Bytes request = BuildRequest({0x11223344, 0x55667788});
    EXPECT_EQ(request[0], 0x23);
    EXPECT_EQ(ReadStamp(request.data() + kTransmitStamp), (Stamp{0x11223344, 0x55667788}));
    for (std::size_t i = 1; i < kTransmitStamp; ++i) EXPECT_EQ(request[i], 0) << i;
}

// CheckReply's refusals, one per spoiled field. The originate must equal the request's stamp bit
// for bit, and a stamp whose seconds are 0 counts as empty whatever its fraction.
TEST(SntpPacketTest, RepliesThatMustNotSetTheClockAreRefused) {
    const Stamp sent{0x0A0B0C0D, 0x01020304};
    struct Case {
        const char* what;
        void (*spoil)(Bytes&);
        std::size_t length;
        ReplyCheck expected;
    };
    const Case cases[] = {
        {"valid", [](Bytes&) {}, 48, ReplyCheck::Ok},
        {"longer, with a key and digest", [](Bytes&) {}, 68, ReplyCheck::Ok},
        {"47 bytes", [](Bytes&) {}, 47, ReplyCheck::Short},
        {"mode 3", [](Bytes& r) { r[0] = 0x23; }, 48, ReplyCheck::NotServer},
        {"mode 5", [](Bytes& r) { r[0] = 0x25; }, 48, ReplyCheck::NotServer},
        {"leap indicator 3", [](Bytes& r) { r[0] = 0xE4; }, 48, ReplyCheck::Unsynchronised},
        {"leap indicator 1 is fine", [](Bytes& r) { r[0] = 0x64; }, 48, ReplyCheck::Ok},
        {"stratum 0", [](Bytes& r) { r[kStratum] = 0; }, 48, ReplyCheck::KissOfDeath},
        {"stratum 16", [](Bytes& r) { r[kStratum] = 16; }, 48, ReplyCheck::BadStratum},
        {"stratum 15 is fine", [](Bytes& r) { r[kStratum] = 15; }, 48, ReplyCheck::Ok},
        {"wrong originate", [](Bytes& r) { r[kOriginateStamp + 7] ^= 1; }, 48, ReplyCheck::WrongOriginate},
        {"zero transmit", [](Bytes& r) { WriteStamp(r.data() + kTransmitStamp, {}); }, 48, ReplyCheck::ZeroTransmit},
        {"zero receive", [](Bytes& r) { WriteStamp(r.data() + kReceiveStamp, {}); }, 48, ReplyCheck::ZeroReceive},
        // Seconds 0 is no time, whatever the fraction: read as 2036-02-07 06:28:16 it would set the clock ahead.
        {"receive one bit from zero", [](Bytes& r) { WriteStamp(r.data() + kReceiveStamp, {0, 1}); }, 48,
         ReplyCheck::ZeroReceive},
        {"transmit one bit from zero", [](Bytes& r) { WriteStamp(r.data() + kTransmitStamp, {0, 1}); }, 48,
         ReplyCheck::ZeroTransmit},
        {"receive seconds 1 is a time", [](Bytes& r) {
             WriteStamp(r.data() + kReceiveStamp, {1, 0});
             WriteStamp(r.data() + kTransmitStamp, {2, 0});
         }, 48, ReplyCheck::Ok},
        {"version 0", [](Bytes& r) { r[0] = 0x04; }, 48, ReplyCheck::BadVersion},
        {"version 5", [](Bytes& r) { r[0] = 0x2C; }, 48, ReplyCheck::BadVersion},
        {"version 1 is fine", [](Bytes& r) { r[0] = 0x0C; }, 48, ReplyCheck::Ok},
        {"version 3 is fine", [](Bytes& r) { r[0] = 0x1C; }, 48, ReplyCheck::Ok},
        {"receive a fraction after transmit",
         [](Bytes& r) { WriteStamp(r.data() + kReceiveStamp, {0xE0000000, 2}); }, 48, ReplyCheck::ReceiveAfterTransmit},
        {"receive a second after transmit",
         [](Bytes& r) { WriteStamp(r.data() + kReceiveStamp, {0xE0000001, 0}); }, 48, ReplyCheck::ReceiveAfterTransmit},
        {"receive equal to transmit is fine",
         [](Bytes& r) { WriteStamp(r.data() + kReceiveStamp, {0xE0000000, 1}); }, 48, ReplyCheck::Ok},
        // Stamps are compared by the difference of their seconds, across an era's end too.
        {"receive in 2036, transmit just after the era turns", [](Bytes& r) {
             WriteStamp(r.data() + kReceiveStamp, {0xFFFFFFFF, 0});
             WriteStamp(r.data() + kTransmitStamp, {1, 0});
         }, 48, ReplyCheck::Ok},
        {"receive just after the era turns, transmit in 2036", [](Bytes& r) {
             WriteStamp(r.data() + kReceiveStamp, {1, 0});
             WriteStamp(r.data() + kTransmitStamp, {0xFFFFFFFF, 0});
         }, 48, ReplyCheck::ReceiveAfterTransmit},
        {"receive a second before transmit, across the middle of an era", [](Bytes& r) {
             WriteStamp(r.data() + kReceiveStamp, {0x7FFFFFFF, 0});
             WriteStamp(r.data() + kTransmitStamp, {0x80000000, 0});
         }, 48, ReplyCheck::Ok},
        {"receive a second after transmit, across the middle of an era", [](Bytes& r) {
             WriteStamp(r.data() + kReceiveStamp, {0x80000000, 0});
             WriteStamp(r.data() + kTransmitStamp, {0x7FFFFFFF, 0});
         }, 48, ReplyCheck::ReceiveAfterTransmit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Zero padding stands in for the key and digest of a 68-byte reply; a shorter length cuts
        // the packet instead.
        std::vector<std::uint8_t> datagram(c.length, 0);
        Bytes reply = ValidReply(sent);
        c.spoil(reply);
        std::copy(reply.begin(), reply.begin() + std::min<std::size_t>(c.length, 48), datagram.begin());
        EXPECT_EQ(CheckReply(datagram.data(), datagram.size(), sent), c.expected);
        // Each expected result must have a text of its own, not the "?" that the log line would
        // otherwise carry.
        EXPECT_STRNE(ReplyCheckText(c.expected), "?");
    }
}
