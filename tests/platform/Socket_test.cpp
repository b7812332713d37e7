/*
 * Checks that sockets report failures through LastError, that a SocketWaker cancels a blocked Recv
 * or Connect and outlives its socket without touching a reused descriptor, and that WorkerGroup
 * wakes and joins its tasks. Listener is a loopback listening descriptor that the tests accept
 * from by hand. Connected and Unconnected build sockets with time-outs set before any connect, so
 * the time-outs bound the connect too. FullListener fills a zero-backlog listener so that a later
 * connect blocks. Elapsed times a call to show whether it waited out a time-out or ended early.
 */
#include "platform/Socket.h"
#include "platform/SocketWaker.h"
#include "platform/WorkerGroup.h"
#include "support/LoopbackListener.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

const IPv4Address kLoopback{127, 0, 0, 1};

// A loopback listener that accepts nothing by itself.
struct Listener {
    int fd = -1;
    std::uint16_t port = 0;
    explicit Listener(int backlog = 8) { fd = ListenOnLoopback(port, 0, backlog); }
    // The accepted descriptor belongs to the caller, who must close it.
    int Accept() const { return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC); }
    ~Listener() { ::close(fd); }
};

// EXPECT rather than ASSERT, so a failed step is recorded but a socket is still returned.
Socket Connected(const Listener& l, SocketWaker* waker = nullptr, std::chrono::milliseconds timeout = 10s) {
    Socket s;
    EXPECT_TRUE(s.Create(waker));
    EXPECT_TRUE(s.SetTimeouts(timeout, timeout));
    EXPECT_TRUE(s.Connect(kLoopback, l.port));
    return s;
}

template <class F>
std::chrono::milliseconds Elapsed(F&& f) {
    auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

}  // namespace

TEST(ParseIPv4, TakesDottedTextInNetworkOrder) {
    IPv4Address a{};
    ASSERT_TRUE(ParseIPv4("192.168.0.10", a));
    EXPECT_EQ(a, (IPv4Address{192, 168, 0, 10}));
    // Rejected in turn: empty, three parts, an octet over 255, a trailing space, a name and IPv6
    // text.
    for (const char* bad : {"", "192.168.0", "256.1.1.1", "1.2.3.4 ", "host", "::1"}) EXPECT_FALSE(ParseIPv4(bad, a)) << bad;
    EXPECT_FALSE(ParseIPv4(nullptr, a));
}

TEST(Socket, ReceiveTimesOutWithAnError) {
    Listener l;
    // The connection is queued but never accepted and no byte is sent, so Recv can only end by the
    // 100 ms time-out.
    Socket s = Connected(l, nullptr, 100ms);
    char buf[16];
    EXPECT_EQ(s.Recv(buf, sizeof buf), -1);
    EXPECT_TRUE(s.LastError() == EAGAIN || s.LastError() == EWOULDBLOCK);
}

TEST(Socket, ConnectToAClosedPortFails) {
    Listener l;
    const std::uint16_t port = l.port;
    ::close(l.fd);
    // Swapping in an unbound socket keeps the destructor closing a live descriptor of its own, not
    // a stale number.
    l.fd = ::socket(AF_INET, SOCK_STREAM, 0);  // the port is free again, nobody listens
    Socket s;
    ASSERT_TRUE(s.Create());
    EXPECT_FALSE(s.Connect(kLoopback, port));
    // Nothing listens on the freed port, so the connect is refused outright rather than timing
    // out.
    EXPECT_EQ(s.LastError(), ECONNREFUSED);
}

TEST(Socket, SendToAClosedPeerGivesAnErrorAndNoSignal) {
    std::signal(SIGPIPE, SIG_DFL);  // a SIGPIPE would end this test program
    Listener l;
    Socket s = Connected(l);
    ::close(l.Accept());
    const char data[4096] = {};
    ssize_t n = 0;
    // The first sends may still fill the kernel buffer before the peer's reset arrives, so up to
    // 100 tries of 4096 bytes run until one fails.
    for (int i = 0; i < 100 && n >= 0; ++i) n = s.Send(data, sizeof data);
    EXPECT_EQ(n, -1);
    EXPECT_TRUE(s.LastError() == EPIPE || s.LastError() == ECONNRESET);
}

TEST(SocketWaker, WakesABlockedReceiveAtOnce) {
    Listener l;
    SocketWaker waker;
    Socket s = Connected(l, &waker);
    std::thread t([&] {
        std::this_thread::sleep_for(50ms);
        waker.Wake();
    });
    char buf[16];
    ssize_t n = 1;
    auto took = Elapsed([&] { n = s.Recv(buf, sizeof buf); });
    t.join();
    // A woken Recv reports 0, as at the end of the stream, not an error.
    EXPECT_EQ(n, 0);
    EXPECT_LT(took, 5s);  // the receive time-out is 10 s
}

// A listener whose full accept queue drops further connection requests, so that a
// connect to it waits.
struct FullListener {
    Listener listener{0};
    std::vector<Socket> fill;
    FullListener() {
        // Four connects fill the queue; their results are ignored, since the later ones may time
        // out after 50 ms.
        for (int i = 0; i < 4; ++i) {
            Socket s;
            s.Create();
            s.SetTimeouts(50ms, 50ms);
            s.Connect(kLoopback, listener.port);
            fill.push_back(std::move(s));
        }
    }
};

Socket Unconnected(SocketWaker& waker) {
    Socket s;
    EXPECT_TRUE(s.Create(&waker));
    EXPECT_TRUE(s.SetTimeouts(10s, 10s));
    return s;
}

TEST(SocketWaker, WakesABlockedConnect) {
    FullListener full;
    SocketWaker waker;
    Socket s = Unconnected(waker);
    std::thread t([&] {
        std::this_thread::sleep_for(100ms);
        waker.Wake();
    });
    bool connected = true;
    auto took = Elapsed([&] { connected = s.Connect(kLoopback, full.listener.port); });
    t.join();
    EXPECT_FALSE(connected);
    EXPECT_EQ(s.LastError(), ECANCELED);
    // 90 ms rather than 100 leaves slack for timer granularity.
    EXPECT_GE(took, 90ms);  // it was blocked until the wake
    EXPECT_LT(took, 5s);
}

TEST(SocketWaker, AWakeBeforeTheConnectBeginsEndsIt) {
    FullListener full;
    SocketWaker waker;
    Socket s = Unconnected(waker);
    waker.Wake();
    bool connected = true;
    auto took = Elapsed([&] { connected = s.Connect(kLoopback, full.listener.port); });
    EXPECT_FALSE(connected);
    EXPECT_EQ(s.LastError(), ECANCELED);
    EXPECT_LT(took, 5s);
}

TEST(Socket, ConnectTimesOutAfterTheSendTimeout) {
    FullListener full;
    Socket s;
    ASSERT_TRUE(s.Create());
    // The receive time-out is 10 s and the send time-out 100 ms, so ETIMEDOUT here shows that the
    // send time-out bounds Connect.
    ASSERT_TRUE(s.SetTimeouts(10s, 100ms));
    EXPECT_FALSE(s.Connect(kLoopback, full.listener.port));
    EXPECT_EQ(s.LastError(), ETIMEDOUT);
}

TEST(SocketWaker, AWakeBeforeTheSocketExistsIsNotLost) {
    SocketWaker waker;
    waker.Wake();
    Socket s;
    EXPECT_FALSE(s.Create(&waker));
    EXPECT_FALSE(s.Valid());
    // Sleep returns false when woken and true once its time has passed, as the 1 ms call after
    // Reset shows.
    EXPECT_FALSE(waker.Sleep(10s));  // returns at once
    waker.Reset();
    EXPECT_TRUE(s.Create(&waker));
    EXPECT_TRUE(waker.Sleep(1ms));
}

TEST(SocketWaker, AClosedSocketIsNoLongerShutDown) {
    // After Close the descriptor number may belong to someone else: a wake must not touch it.
    Listener l;
    SocketWaker waker;
    int number;
    {
        Socket s = Connected(l, &waker);
        number = s.Fd();
    }
    Socket other = Connected(l);  // likely reuses the number
    // A closed descriptor number is handed out again to the next socket, which is what makes this
    // check meaningful.
    ASSERT_EQ(other.Fd(), number);
    const int peer = l.Accept();
    // Accepted in connect order: peer belongs to the closed socket, peer2 to other.
    const int peer2 = l.Accept();
    waker.Wake();
    ASSERT_EQ(::send(peer2, "x", 1, 0), 1);
    char c = 0;
    EXPECT_EQ(other.Recv(&c, 1), 1);
    EXPECT_EQ(c, 'x');
    ::close(peer);
    ::close(peer2);
}

TEST(WorkerGroup, StopAllWakesAndJoinsRunningTasks) {
    Listener l;
    WorkerGroup group;
    std::atomic<int> finished{0};
    std::atomic<int> connected{0};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(group.Start([&](SocketWaker& waker) {
            Socket s;
            if (s.Create(&waker) && s.SetTimeouts(10s, 10s) && s.Connect(kLoopback, l.port)) {
                ++connected;
                char buf[8];
                s.Recv(buf, sizeof buf);
            }
            ++finished;
        }));
    }
    while (connected < 3) std::this_thread::sleep_for(1ms);
    auto took = Elapsed([&] { group.StopAll(); });
    EXPECT_EQ(finished, 3);
    EXPECT_EQ(group.Count(), 0);
    EXPECT_LT(took, 5s);
    // After StopAll the group takes no new task.
    EXPECT_FALSE(group.Start([](SocketWaker&) {}));
}

TEST(WorkerGroup, FinishedThreadsAreJoinedWhenTheNextStarts) {
    WorkerGroup group;
    std::atomic<int> runs{0};
    for (int i = 0; i < 20; ++i) {
        group.Start([&](SocketWaker&) { ++runs; });
        while (runs <= i) std::this_thread::sleep_for(1ms);
    }
    // Gives the twentieth thread time to finish, so the next Start can join it.
    std::this_thread::sleep_for(10ms);
    group.Start([&](SocketWaker&) { ++runs; });
    // Finished threads are joined on Start, so at most the last finished one and the new one
    // remain.
    EXPECT_LE(group.Count(), 2);
    group.StopAll();
    EXPECT_EQ(runs, 21);
}
