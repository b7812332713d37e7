#pragma once
// An IPv4 datagram socket on loopback or any address: send to a literal address,
// bind without address reuse (a taken port is refused), and receive with the
// sender's address. Sends never raise SIGPIPE.

#include "platform/Socket.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

class SocketWaker;

inline constexpr IPv4Address kLoopback{127, 0, 0, 1};

class UdpSocket {
public:
    UdpSocket() = default;
    ~UdpSocket() { Close(); }
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // False with LastError() set when the socket cannot be created.
    bool Create();
    // Binds to address:port (port 0: any free one); no SO_REUSEADDR.
    bool Bind(const IPv4Address& address, std::uint16_t port);
    // The bound local port, or 0.
    std::uint16_t LocalPort() const;

    // One datagram; the count sent or -1.
    ssize_t SendTo(const void* data, std::size_t length, const IPv4Address& address, std::uint16_t port);

    enum class Wait { Readable, TimedOut, Woken, Failed };
    // Waits until a datagram can be read, the time-out passes or the waker is woken.
    Wait WaitReadable(std::chrono::milliseconds timeout, const SocketWaker* waker);
    // One datagram (cut to length); its full length, or -1.
    ssize_t RecvFrom(void* buffer, std::size_t length, IPv4Address* from, std::uint16_t* fromPort);

    void Close();
    bool Valid() const { return m_fd >= 0; }
    int LastError() const { return m_lastError; }

private:
    int m_fd = -1;
    int m_lastError = 0;
};
