#pragma once
// An IPv4 UDP socket: bind, send to and receive from addresses, and a wait for the
// next datagram that a SocketWaker ends at once.

#include "platform/Socket.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

class SocketWaker;

class UdpSocket {
public:
    UdpSocket() = default;
    ~UdpSocket() { Close(); }
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    bool Open();
    // Binds to the address and port (0.0.0.0: all local addresses; port 0: any free one).
    bool Bind(const IPv4Address& address, std::uint16_t port);
    // The bound port; 0 when not bound.
    std::uint16_t LocalPort() const;
    bool SetReceiveTimeout(std::chrono::milliseconds timeout);

    // One datagram; the count sent, or -1.
    ssize_t SendTo(const void* data, std::size_t length, const IPv4Address& address, std::uint16_t port);

    enum class Wait { Readable, Timeout, Woken, Failed };
    // Waits until a datagram (or a pending error) can be received, the time-out passes
    // or the waker wakes. EINTR does not end the wait.
    Wait WaitReadable(std::chrono::milliseconds timeout, const SocketWaker* waker);
    // One datagram without blocking, with its sender; the count received, or -1
    // (EAGAIN when nothing is there).
    ssize_t ReceiveFrom(void* buffer, std::size_t length, IPv4Address& from, std::uint16_t& fromPort);

    void Close();
    bool Valid() const { return m_fd >= 0; }
    // errno of the last failed call.
    int LastError() const { return m_lastError; }

private:
    int m_fd = -1;
    int m_lastError = 0;
};
