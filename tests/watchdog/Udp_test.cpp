/*
 * Tests CUdp, which counts alive datagrams on a loopback port in a background thread, using real
 * sockets. The count rises only for a payload exactly equal to the expected text, sent from
 * AliveDatagram::kAddress. A bind failure is handed out once through TakeFailure and retried on
 * the next Start. Start while listening adds no thread, and Stop returns quickly.
 */
#include "watchdog/Udp.h"

#include "platform/AliveDatagram.h"
#include "platform/UdpSocket.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::chrono_literals;
using testenv::WaitFor;

namespace {

// A free loopback port: bound, read and let go.
std::uint16_t FreePort() {
    // Binding to port 0 lets the system pick the port; the socket closes when it goes out of
    // scope, so the port is free for the listener.
    UdpSocket s;
    EXPECT_TRUE(s.Open() && s.Bind(AliveDatagram::kAddress, 0));
    return s.LocalPort();
}

void SendFrom(const IPv4Address& from, std::uint16_t port, const std::string& payload) {
    UdpSocket s;
    ASSERT_TRUE(s.Open());
    // Binding the sender sets the datagram's source address, which the listener checks.
    ASSERT_TRUE(s.Bind(from, 0));
    ASSERT_EQ(s.SendTo(payload.data(), payload.size(), AliveDatagram::kAddress, port), static_cast<ssize_t>(payload.size()));
}

}  // namespace

TEST(Udp, CountsOnlyTheExactDatagramFromLoopback) {
    CUdp listener(FreePort());
    listener.Start();
    ASSERT_TRUE(WaitFor([&] { return listener.Listening(); }));
    struct Case {
        IPv4Address from;
        std::string payload;
        int counted;
    } cases[] = {
        {AliveDatagram::kAddress, "Notify - Kavorn", 1},
        {AliveDatagram::kAddress, std::string("Notify - Kavorn\0", 16), 0},
        {AliveDatagram::kAddress, "Notify - Kavor", 0},
        {AliveDatagram::kAddress, "notify - kavorn", 0},
        {AliveDatagram::kAddress, "", 0},
        {AliveDatagram::kAddress, std::string(600, 'x'), 0},
        {{127, 0, 0, 2}, "Notify - Kavorn", 0},  // another loopback sender
    };
    int expected = 0;
    for (const Case& c : cases) {
        SendFrom(c.from, listener.Port(), c.payload);
        // The listener reads datagrams in turn from one socket, so once the marker is counted, the
        // case's datagram before it has been read.
        SendFrom(AliveDatagram::kAddress, listener.Port(), "Notify - Kavorn");  // a marker after each case
        // For example, the first case gives 1 plus the marker, so 2 are expected; the second case
        // adds 0 plus 1, making 3.
        expected += c.counted + 1;
        EXPECT_TRUE(WaitFor([&] { return listener.Count() >= expected; }, 2s)) << c.payload;
        // The short pause and the exact check catch any count that arrives late.
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(listener.Count(), expected) << c.payload;
    }
    listener.ResetCount();
    EXPECT_EQ(listener.Count(), 0);
    EXPECT_EQ(listener.TakeFailure(), IAliveListener::Failure::None);
}

TEST(Udp, TakenPortIsToldOnceAndTriedAgain) {
    UdpSocket other;  // another program on the port
    ASSERT_TRUE(other.Open() && other.Bind(AliveDatagram::kAddress, 0));
    CUdp listener(other.LocalPort());
    listener.Start();
    // The port is already bound by another socket, so the listener reports Failure::Bind and is
    // not listening.
    ASSERT_TRUE(WaitFor([&] { return listener.TakeFailure() == IAliveListener::Failure::Bind; }));
    EXPECT_FALSE(listener.Listening());
    EXPECT_EQ(listener.TakeFailure(), IAliveListener::Failure::None) << "told once";
    EXPECT_EQ(listener.LastError(), EADDRINUSE);

    other.Close();
    // After the other socket lets go, a new Start binds and counts again.
    listener.Start();
    ASSERT_TRUE(WaitFor([&] { return listener.Listening(); }));
    SendFrom(AliveDatagram::kAddress, listener.Port(), "Notify - Kavorn");
    EXPECT_TRUE(WaitFor([&] { return listener.Count() == 1; }));
}

TEST(Udp, StopEndsTheListenerAtOnce) {
    CUdp listener(FreePort());
    listener.Start();
    ASSERT_TRUE(WaitFor([&] { return listener.Listening(); }));
    listener.Start();  // one thread at a time: nothing new
    const auto begin = std::chrono::steady_clock::now();
    listener.Stop();
    // Stop must end the thread within 500 ms even while it is waiting for datagrams.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 500ms);
    EXPECT_FALSE(listener.Listening());
    // A new start after a stop listens again.
    listener.Start();
    EXPECT_TRUE(WaitFor([&] { return listener.Listening(); }));
}
