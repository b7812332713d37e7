/*
 * Tests CSntpSever over loopback UDP. Each test starts a server and sends it hand-built datagrams,
 * either through a Probe socket or through real NTP clients. It then checks the replies and the
 * log lines that CountLogLines finds. The log is shared by all tests, so each test takes counts
 * first and compares differences. Start must succeed before LocalPort or Ask is used. Stop ends
 * the server thread and writes any pending repeat counts.
 */
#include "servers/SntpSever.h"

#include "app/UserNotices.h"
#include "platform/UdpSocket.h"
#include "servers/SntpPacket.h"
#include "support/FakeCamera.h"
#include "support/SntpPeers.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

const IPv4Address kLoopback = {127, 0, 0, 1};

// Port 0 lets the server take any free port, which LocalPort reports after Start.
SntpListenAddress Loopback(std::uint16_t port = 0) { return SntpListenAddress{kLoopback, port}; }

// A client socket of the test: sends one datagram, waits for one reply.
struct Probe {
    UdpSocket socket;
    Probe() { socket.Open(); }

    // A timeout or a failed read yields nullopt, so EXPECT_FALSE on the result means no reply came
    // within wait. The 1024-byte buffer is trimmed to the received length, so a 48-byte answer has
    // size 48.
    std::optional<std::vector<std::uint8_t>> Ask(std::uint16_t port, const std::vector<std::uint8_t>& request,
                                                 std::chrono::milliseconds wait = 2s) {
        socket.SendTo(request.data(), request.size(), kLoopback, port);
        if (socket.WaitReadable(wait, nullptr) != UdpSocket::Wait::Readable) return std::nullopt;
        std::vector<std::uint8_t> reply(1024);
        IPv4Address from{};
        std::uint16_t fromPort = 0;
        const ssize_t n = socket.ReceiveFrom(reply.data(), reply.size(), from, fromPort);
        if (n < 0) return std::nullopt;
        reply.resize(static_cast<std::size_t>(n));
        return reply;
    }
};

// All 48 bytes are zero except the first (leap, version and mode bits) and the transmit stamp,
// which the server echoes as the originate stamp. Examples: 0x1B is version 3 mode 3, 0x23 is
// version 4 mode 3, 0x24 is version 4 mode 4, and 0x3B is version 7 mode 3.
std::vector<std::uint8_t> Request(std::uint8_t first, SntpPacket::Stamp transmit = {0xC0FFEE00, 0x12345678}) {
    std::vector<std::uint8_t> r(48, 0);
    r[0] = first;
    SntpPacket::WriteStamp(r.data() + SntpPacket::kTransmitStamp, transmit);
    return r;
}

class SntpSeverTest : public ::testing::Test {
protected:
    // Draining the notices on both sides means a test reading DefaultUserNotices sees only its own
    // messages.
    void SetUp() override { DefaultUserNotices().TakeMessages(); }
    void TearDown() override { DefaultUserNotices().TakeMessages(); }
};

}  // namespace

TEST_F(SntpSeverTest, RealClientsAcceptTheStationsTime) {
    CSntpSever server(Loopback());
    ASSERT_EQ(server.Start(), 0);
    ASSERT_NE(server.LocalPort(), 0);

    const sntppeers::PeerResult dig = sntppeers::QueryWithNtpdig(server.LocalPort());
    ASSERT_TRUE(dig.offset.has_value()) << dig.output;
    EXPECT_LT(std::fabs(*dig.offset), 0.1) << dig.output;
    EXPECT_NE(dig.output.find("\"stratum\":10"), std::string::npos) << dig.output;

    const sntppeers::PeerResult chrony = sntppeers::QueryWithChronyd(server.LocalPort());
    ASSERT_TRUE(chrony.offset.has_value()) << chrony.output;
    EXPECT_LT(std::fabs(*chrony.offset), 0.1) << chrony.output;

    EXPECT_EQ(server.Stop(), 0);
    EXPECT_GE(CountLogLines("SntpSever: sntp response send"), 2);
}

TEST_F(SntpSeverTest, AnswersClientRequestsAndIgnoresOtherVersionsAndModes) {
    FakeClock clock(LocalTime::Make(2026, 5, 1, 9, 30, 0));
    CSntpSever server(Loopback());
    ASSERT_EQ(server.Start(), 0);
    Probe probe;
    const int received = CountLogLines("SntpSever: sntp packet recv");
    const int sent = CountLogLines("SntpSever: sntp response send");

    // Mode 4 and version 7 get nothing; the version 3 request after them is answered.
    EXPECT_FALSE(probe.Ask(server.LocalPort(), Request(0x24), 300ms));
    EXPECT_FALSE(probe.Ask(server.LocalPort(), Request(0x3B), 300ms));
    const auto reply = probe.Ask(server.LocalPort(), Request(0x1B));
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->size(), 48u);
    // 0x24 is version 4 mode 4 (server) with no leap warning, though the request was version 3;
    // byte 1 is stratum 10.
    EXPECT_EQ((*reply)[0], 0x24);
    EXPECT_EQ((*reply)[1], 10);
    EXPECT_EQ(SntpPacket::ReadStamp(reply->data() + SntpPacket::kOriginateStamp), (SntpPacket::Stamp{0xC0FFEE00, 0x12345678}));
    // Receive and transmit are the station's clock (here the test's), in UTC.
    const SntpPacket::Stamp expected = SntpPacket::FromWall(clock.WallNow());
    EXPECT_EQ(SntpPacket::ReadStamp(reply->data() + SntpPacket::kReceiveStamp), expected);
    EXPECT_EQ(SntpPacket::ReadStamp(reply->data() + SntpPacket::kTransmitStamp), expected);
    EXPECT_EQ(SntpPacket::ToUnixSeconds(expected.seconds, 0, 0), LocalTime::Make(2026, 5, 1, 9, 30, 0).epoch);

    EXPECT_EQ(CountLogLines("SntpSever: sntp packet recv"), received + 1) << "the other two are counted";
    // The line follows the send.
    EXPECT_TRUE(testenv::WaitFor([&] { return CountLogLines("SntpSever: sntp response send") == sent + 1; }));
    // These are counted without a baseline, so the check is only that at least one line exists.
    EXPECT_GE(CountLogLines("SntpSever: sntp mode error"), 1);
    EXPECT_GE(CountLogLines("SntpSever: sntp version error"), 1);
    server.Stop();
}

TEST_F(SntpSeverTest, ShortDatagramsGetNoAnswerAndTheLinesOfRequestsAreFolded) {
    FakeClock clock(LocalTime::Make(2026, 5, 1, 9, 30, 0));
    CSntpSever server(Loopback());
    ASSERT_EQ(server.Start(), 0);
    const std::uint16_t port = server.LocalPort();
    const std::string received = "SntpSever: sntp packet recv", tooShort = "SntpSever: sntp packet too short",
                      sent = "SntpSever: sntp response send";
    const int receivedBefore = CountLogLines(received), shortBefore = CountLogLines(tooShort),
              sentBefore = CountLogLines(sent);

    // Answering these would send 48 bytes for each byte of a spoofed sender.
    Probe probe;
    const std::uint8_t oneByte[1] = {0x1B};
    for (int i = 0; i < 100; ++i) probe.socket.SendTo(oneByte, sizeof oneByte, kLoopback, port);
    std::vector<std::uint8_t> almost = Request(0x23);
    almost.resize(47);
    // 47 bytes is one short of the 48-byte header, so it is refused like the one-byte datagrams.
    EXPECT_FALSE(probe.Ask(port, almost, 300ms));
    // Datagrams are read in turn: once these are answered, the short ones have been read.
    ASSERT_TRUE(probe.Ask(port, Request(0x23)));
    ASSERT_TRUE(probe.Ask(port, Request(0x23)));
    // No datagram arrives within 100 ms after the two answers, so none of the 101 short ones drew
    // a reply.
    EXPECT_FALSE(probe.socket.WaitReadable(100ms, nullptr) == UdpSocket::Wait::Readable) << "a short one was answered";
    EXPECT_TRUE(testenv::WaitFor([&] { return CountLogLines(sent) == sentBefore + 1; }));
    EXPECT_EQ(CountLogLines(received), receivedBefore + 1);
    EXPECT_EQ(CountLogLines(tooShort), shortBefore + 1);

    // A minute on, each line's repeats are counted in one line.
    clock.Advance(61s);
    // Worked numbers: 100 one-byte, one 47-byte and two requests make 103 received, one logged and
    // 102 more. 101 are too short, so 100 more. 2 answers, so 1 more.
    EXPECT_TRUE(testenv::WaitFor([&] { return CountLogLines(received + " (102 more in the last minute)") == 1; }, 5s));
    EXPECT_TRUE(testenv::WaitFor([&] { return CountLogLines(tooShort + " (100 more in the last minute)") == 1; }, 5s));
    EXPECT_TRUE(testenv::WaitFor([&] { return CountLogLines(sent + " (1 more in the last minute)") == 1; }, 5s));

    // After a minute without repeats the next request is logged whole again.
    clock.Advance(61s);
    ASSERT_TRUE(probe.Ask(port, Request(0x23)));
    // Sent and received are now each +3: the first whole line, the summary line (which begins with
    // the same text), and the new whole line. Too-short gets only its summary, so +2.
    EXPECT_TRUE(testenv::WaitFor([&] { return CountLogLines(sent) == sentBefore + 3; }));
    EXPECT_EQ(CountLogLines(received), receivedBefore + 3);
    EXPECT_EQ(CountLogLines(tooShort), shortBefore + 2);
    // A stop writes the counts so far.
    ASSERT_TRUE(probe.Ask(port, Request(0x23)));
    server.Stop();
    // The request just before Stop repeats the whole line logged at the start of the new minute,
    // so Stop writes it as a count of 1.
    EXPECT_EQ(CountLogLines(received + " (1 more in the last minute)"), 1);
    EXPECT_EQ(CountLogLines(tooShort), shortBefore + 2);
}

// A thousand of each kind of datagram, read within a minute: each of its lines once,
// and one count of the rest when the server stops.
TEST_F(SntpSeverTest, AThousandOfEachKindOfRequestMakeAtMostTwoLinesOfEachText) {
    FakeClock clock(LocalTime::Make(2026, 5, 1, 9, 30, 0));  // the minute does not end meanwhile
    const std::string received = "SntpSever: sntp packet recv", sent = "SntpSever: sntp response send";
    std::vector<std::uint8_t> almost = Request(0x23);
    almost.resize(47);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> datagram;
        std::string text;  // the kind's own line besides the received one
    };
    const Case cases[] = {
        {"a request", Request(0x23), sent},
        {"one byte", {0x1B}, "SntpSever: sntp packet too short"},
        {"47 bytes", almost, "SntpSever: sntp packet too short"},
        {"version 7", Request(0x3B), "SntpSever: sntp version error"},
        {"mode 4", Request(0x24), "SntpSever: sntp mode error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh server, so its repeat counts start empty and its Stop writes them
        // out.
        CSntpSever server(Loopback());
        ASSERT_EQ(server.Start(), 0);
        const std::uint16_t port = server.LocalPort();
        // Baselines are taken per case because the one-byte and 47-byte cases share the too-short
        // text and its summary line.
        const int receivedBefore = CountLogLines(received), textBefore = CountLogLines(c.text);
        const int countBefore = CountLogLines(c.text + " (999 more in the last minute)");
        Probe flood, marker;
        // In batches that the socket keeps whole; the marker's answer says the batch was read.
        for (int batch = 0; batch < 20; ++batch) {
            // 20 batches of 50 give 1000 datagrams of the kind, plus 20 marker requests.
            for (int i = 0; i < 50; ++i) flood.socket.SendTo(c.datagram.data(), c.datagram.size(), kLoopback, port);
            ASSERT_TRUE(marker.Ask(port, Request(0x23)));
        }
        server.Stop();
        EXPECT_LE(CountLogLines(received), receivedBefore + 2);
        EXPECT_LE(CountLogLines(c.text), textBefore + 2);
        // In the request case the markers' 20 answers join the 1000, so the summary would count
        // 1019 rather than 999. Only the upper bound is checked there.
        if (c.text != sent) {
            EXPECT_EQ(CountLogLines(c.text), textBefore + 2);
            // 1000 datagrams of one kind give one whole line, plus one line at Stop counting the
            // other 999.
            EXPECT_EQ(CountLogLines(c.text + " (999 more in the last minute)"), countBefore + 1) << "all were read";
        }
    }
}

TEST_F(SntpSeverTest, StopDuringTheWaitEndsAtOnceAndAStartBindsAgain) {
    // A fixed free port, instead of 0, lets the test check that a restart binds the same port
    // again.
    CSntpSever server(Loopback(sntppeers::FreeUdpPort()));
    // Stop returns 1 when not running, and Start returns 1 when already running. Both return 0 on
    // success; Start returns -1 when binding fails.
    EXPECT_EQ(server.Stop(), 1) << "not running";
    ASSERT_EQ(server.Start(), 0);
    EXPECT_EQ(server.Start(), 1) << "running already";
    const std::uint16_t port = server.LocalPort();
    ASSERT_TRUE(testenv::WaitFor([&] { return server.ThreadAlive(); }));
    std::this_thread::sleep_for(50ms);  // inside its one-second wait

    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(server.Stop(), 0);
    // Stop returns in under 100 ms, far short of the one-second wait, so the wait is cut short
    // rather than run out.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 100ms);
    EXPECT_FALSE(server.ThreadAlive());
    EXPECT_FALSE(server.IsRunning());
    EXPECT_FALSE(Probe().Ask(port, Request(0x23), 200ms));

    ASSERT_EQ(server.Start(), 0);
    EXPECT_EQ(server.LocalPort(), port);
    EXPECT_TRUE(Probe().Ask(port, Request(0x23)));
    EXPECT_TRUE(DefaultUserNotices().TakeMessages().empty());
}

TEST_F(SntpSeverTest, APortInUseIsReportedAndTheServerDoesNotRun) {
    UdpSocket taken;
    // Binding to port 0 takes a free port, which the server is then given so its bind fails.
    ASSERT_TRUE(taken.Open() && taken.Bind(kLoopback, 0));
    CSntpSever server(Loopback(taken.LocalPort()));
    const int logged = CountLogLines("SntpSever: SNTP Server port bind error (port no = ");

    EXPECT_EQ(server.Start(), -1);
    EXPECT_FALSE(server.IsRunning());
    EXPECT_EQ(server.Stop(), 1);
    const std::string text = "SntpSever: SNTP Server port bind error (port no = " + std::to_string(taken.LocalPort()) + ")";
    EXPECT_EQ(CountLogLines(text), logged + 1);
    // A bind failure both logs the text and raises one error notice carrying the same text.
    const auto boxes = DefaultUserNotices().TakeMessages();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, text);
    EXPECT_EQ(boxes[0].icon, NoticeIcon::Error);

    // Once the port is free, the next start listens.
    taken.Close();
    // A failed Start leaves nothing behind that blocks a later Start from binding.
    EXPECT_EQ(server.Start(), 0);
    EXPECT_TRUE(Probe().Ask(server.LocalPort(), Request(0x23)));
}

namespace {
// A handler that does nothing replaces SIGUSR1's default action, which would end the process. The
// signal then only interrupts blocking calls.
void NoOp(int) {}
}  // namespace

TEST_F(SntpSeverTest, AnInterruptedWaitDoesNotEndTheServer) {
    struct sigaction action {}, previous{};
    action.sa_handler = NoOp;  // no SA_RESTART: a blocked poll returns EINTR
    sigaction(SIGUSR1, &action, &previous);
    CSntpSever server(Loopback());
    ASSERT_EQ(server.Start(), 0);
    ASSERT_TRUE(testenv::WaitFor([&] { return server.ThreadAlive(); }));
    std::this_thread::sleep_for(20ms);

    // Every other thread of this process, the server's among them, gets the signal.
    const pid_t self = static_cast<pid_t>(::syscall(SYS_gettid));
    int signalled = 0;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (dirent* e = ::readdir(tasks)) {
            const int tid = std::atoi(e->d_name);
            if (tid > 0 && tid != self && ::syscall(SYS_tgkill, ::getpid(), tid, SIGUSR1) == 0) ++signalled;
        }
        ::closedir(tasks);
    }
    EXPECT_GE(signalled, 1);
    std::this_thread::sleep_for(20ms);
    // The server thread survives its interrupted wait and still answers requests.
    EXPECT_TRUE(server.ThreadAlive());
    EXPECT_TRUE(Probe().Ask(server.LocalPort(), Request(0x23)));
    server.Stop();
    // The earlier SIGUSR1 disposition is restored so later tests are unaffected.
    sigaction(SIGUSR1, &previous, nullptr);
}
