#include "servers/SntpPacket.h"

#include <gtest/gtest.h>

#include <vector>

using namespace SntpPacket;
using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::system_clock;

namespace {

system_clock::time_point Unix(std::int64_t s, int ms = 0) { return system_clock::time_point(seconds(s) + milliseconds(ms)); }

Bytes ValidReply(Stamp sent) {
    Bytes r{};
    r[0] = 0x24;
    r[kStratum] = 2;
    WriteStamp(r.data() + kOriginateStamp, sent);
    WriteStamp(r.data() + kReceiveStamp, {0xE0000000, 0});
    WriteStamp(r.data() + kTransmitStamp, {0xE0000000, 1});
    return r;
}

}  // namespace

TEST(SntpPacketTest, WallTimesBecomeStampsAndStampSecondsFollowTheEraRule) {
    struct Case {
        const char* what;
        std::int64_t unixSeconds;
        int ms;
        Stamp stamp;
    };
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
        EXPECT_EQ(ToUnixSeconds(c.stamp.seconds), c.unixSeconds);
        EXPECT_EQ(FractionToMillis(c.stamp.fraction), c.ms);
    }
    // The high bit set counts from 1900: the earliest time is in 1968.
    EXPECT_EQ(ToUnixSeconds(0x80000000), -61505152);
    EXPECT_EQ(FractionToMillis(0xFFFFFFFF), 999);
    // A stamp is big-endian on the wire.
    std::uint8_t bytes[8] = {};
    WriteStamp(bytes, {0x01020304, 0xA0B0C0D0});
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 8), (std::vector<std::uint8_t>{1, 2, 3, 4, 0xA0, 0xB0, 0xC0, 0xD0}));
    EXPECT_EQ(ReadStamp(bytes), (Stamp{0x01020304, 0xA0B0C0D0}));
}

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
        std::uint8_t packet[68] = {c.first};
        EXPECT_EQ(CheckRequest(packet, c.length), c.expected);
    }
    EXPECT_EQ(CheckRequest(nullptr, 0), RequestCheck::Short);
}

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
    EXPECT_EQ(reply[0], 0x24);
    EXPECT_EQ(reply[kStratum], 10);
    EXPECT_EQ(reply[2], 6);  // poll
    EXPECT_EQ(static_cast<std::int8_t>(reply[kPrecision]), -10);
    EXPECT_EQ(std::vector<std::uint8_t>(reply.begin() + 4, reply.begin() + 12),
              std::vector<std::uint8_t>(rootFields, rootFields + 8));
    EXPECT_EQ(std::vector<std::uint8_t>(reply.begin() + kReferenceId, reply.begin() + kReferenceId + 4),
              (std::vector<std::uint8_t>{127, 127, 1, 1}));
    EXPECT_EQ(ReadStamp(reply.data() + kReferenceStamp), arrival);
    EXPECT_EQ(ReadStamp(reply.data() + kOriginateStamp), (Stamp{0xDEADBEEF, 0x01020304}));
    EXPECT_EQ(ReadStamp(reply.data() + kReceiveStamp), arrival);
    EXPECT_EQ(ReadStamp(reply.data() + kTransmitStamp), now);
    // A station's own client accepts it.
    EXPECT_EQ(CheckReply(reply.data(), reply.size(), {0xDEADBEEF, 0x01020304}), ReplyCheck::Ok);
}

TEST(SntpPacketTest, TheClientRequestIsVersionFourClientModeWithItsStamp) {
    const Bytes request = BuildRequest({0x11223344, 0x55667788});
    EXPECT_EQ(request[0], 0x23);
    EXPECT_EQ(ReadStamp(request.data() + kTransmitStamp), (Stamp{0x11223344, 0x55667788}));
    for (std::size_t i = 1; i < kTransmitStamp; ++i) EXPECT_EQ(request[i], 0) << i;
}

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
        // By the era rule seconds 0x80000000 are 1968 and seconds 0x7FFFFFFF are 2104.
        {"receive in 2036, transmit just after the era turns", [](Bytes& r) {
             WriteStamp(r.data() + kReceiveStamp, {0xFFFFFFFF, 0});
             WriteStamp(r.data() + kTransmitStamp, {1, 0});
         }, 48, ReplyCheck::Ok},
        {"receive just after the era turns, transmit in 2036", [](Bytes& r) {
             WriteStamp(r.data() + kReceiveStamp, {1, 0});
             WriteStamp(r.data() + kTransmitStamp, {0xFFFFFFFF, 0});
         }, 48, ReplyCheck::ReceiveAfterTransmit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> datagram(c.length, 0);
        Bytes reply = ValidReply(sent);
        c.spoil(reply);
        std::copy(reply.begin(), reply.begin() + std::min<std::size_t>(c.length, 48), datagram.begin());
        EXPECT_EQ(CheckReply(datagram.data(), datagram.size(), sent), c.expected);
        EXPECT_STRNE(ReplyCheckText(c.expected), "?");
    }
}
