#pragma once
// Blocking IPv4 TCP sockets with receive and send time-outs. Sends never raise
// SIGPIPE. A socket attached to a SocketWaker can be woken from another thread:
// a blocked connect, send or receive then returns at once.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

class SocketWaker;

// IPv4 address in network byte order: the first byte is the first number of the dotted text.
using IPv4Address = std::array<std::uint8_t, 4>;

// Parses dotted text ("192.168.0.10"); false when it is no IPv4 address.
bool ParseIPv4(const char* text, IPv4Address& out);
// Dotted text of an address.
std::string IPv4Text(const IPv4Address& address);

// One end of a TCP connection.
struct IPv4Endpoint {
    IPv4Address address{};
    std::uint16_t port = 0;
};

class Socket {
public:
    Socket() = default;
    ~Socket() { Close(); }
    Socket(Socket&& other) noexcept;
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // Creates a TCP socket, attached to waker when one is given. Returns false with
    // LastError() set when creation fails or the waker has already been woken.
    bool Create(SocketWaker* waker = nullptr);
    // SO_RCVTIMEO then SO_SNDTIMEO. The send time-out also bounds Connect().
    bool SetTimeouts(std::chrono::milliseconds receive, std::chrono::milliseconds send);
    // Fails with ETIMEDOUT after the send time-out, with ECANCELED when woken.
    bool Connect(const IPv4Address& address, std::uint16_t port);
    // One send call (MSG_NOSIGNAL); the count sent, or -1.
    ssize_t Send(const void* data, std::size_t length);
    // One receive call; the count received, 0 when the peer closed or the socket was woken, or -1.
    ssize_t Recv(void* buffer, std::size_t length);
    // Detaches from the waker, then closes.
    void Close();

    // Takes over a connected descriptor (an accepted one), attached to waker when one is
    // given; false (and the descriptor closed) when the waker has already been woken.
    bool Adopt(int fd, SocketWaker* waker = nullptr);
    // Connects without waiting: 0 when connected at once, EINPROGRESS while it goes on
    // (writable when done; ConnectError() then tells), else the error. The socket stays
    // non-blocking.
    int BeginConnect(const IPv4Address& address, std::uint16_t port);
    // The pending error of a connect begun by BeginConnect (0: connected).
    int ConnectError();
    // One send or receive that never waits; -1 with LastError() EAGAIN when it would.
    ssize_t SendNow(const void* data, std::size_t length);
    ssize_t RecvNow(void* buffer, std::size_t length);
    // Sends small writes at once (no Nagle delay): for line protocols, whose replies
    // each go out in one send.
    bool SetNoDelay();
    bool LocalEndpoint(IPv4Endpoint& out) const;
    bool PeerEndpoint(IPv4Endpoint& out) const;

    bool Valid() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    // errno of the last failed call on this socket (0 after a receive that returned 0).
    int LastError() const { return m_lastError; }

private:
    ssize_t SendWith(const void* data, std::size_t length, int flags);
    ssize_t RecvWith(void* buffer, std::size_t length, int flags);

    int m_fd = -1;
    int m_lastError = 0;
    int m_connectTimeoutMs = -1;  // -1: none
    SocketWaker* m_waker = nullptr;
};

// A listening IPv4 TCP socket whose accepts never wait.
class ListenSocket {
public:
    ListenSocket() = default;
    ~ListenSocket() { Close(); }
    ListenSocket(const ListenSocket&) = delete;
    ListenSocket& operator=(const ListenSocket&) = delete;

    // Binds address:port (port 0: any free one) and listens; attached to waker when one
    // is given. False with LastError() set when that fails.
    bool Listen(const IPv4Address& address, std::uint16_t port, int backlog, SocketWaker* waker = nullptr);
    // The pending connection, or false (LastError() EAGAIN when there is none).
    bool Accept(Socket& out, IPv4Endpoint& peer, SocketWaker* waker = nullptr);
    void Close();

    bool Valid() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    std::uint16_t Port() const { return m_port; }
    int LastError() const { return m_lastError; }

private:
    int m_fd = -1;
    std::uint16_t m_port = 0;
    int m_lastError = 0;
    SocketWaker* m_waker = nullptr;
};
