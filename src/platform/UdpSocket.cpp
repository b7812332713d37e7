/*
 * Wraps one IPv4 datagram descriptor in m_fd, and m_lastError keeps the errno of the last failed
 * call. Calls go in this order: Open, then optionally Bind and SetReceiveTimeout, then SendTo, or
 * WaitReadable followed by ReceiveFrom. Because ReceiveFrom never blocks, all waiting happens in
 * WaitReadable, where the waker's descriptor can end it early. Close runs from Open and from the
 * destructor.
 */
#include "platform/UdpSocket.h"

#include "platform/SocketAddress.h"
#include "platform/SocketWaker.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

bool UdpSocket::Open() {
    // Opening an already open socket closes the old descriptor first, so it is not leaked.
    Close();
    // SOCK_CLOEXEC keeps the descriptor out of any program that a thread execs.
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        m_lastError = errno;
        return false;
    }
    // m_lastError is cleared only here; other successful calls leave an older error in place.
    m_lastError = 0;
    return true;
}

bool UdpSocket::Bind(const IPv4Address& address, std::uint16_t port) {
    const sockaddr_in sa = ToSockaddr(address, port);
    if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        m_lastError = errno;
        return false;
    }
    return true;
}

std::uint16_t UdpSocket::LocalPort() const {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    // A closed socket, a failed call, or a socket that was never bound or sent from all report
    // port 0.
    if (m_fd < 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
    return ntohs(sa.sin_port);
}

bool UdpSocket::SetReceiveTimeout(std::chrono::milliseconds timeout) {
    timeval tv{};
    // For example, 2500 ms gives tv_sec 2 and tv_usec 500000.
    tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    if (::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) {
        m_lastError = errno;
        return false;
    }
    return true;
}

ssize_t UdpSocket::SendTo(const void* data, std::size_t length, const IPv4Address& address, std::uint16_t port) {
    const sockaddr_in sa = ToSockaddr(address, port);
    for (;;) {
        // MSG_NOSIGNAL keeps a failed send from raising SIGPIPE. EINTR retries the send, and any
        // other error ends it with -1.
        ssize_t n = ::sendto(m_fd, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        m_lastError = errno;
        return -1;
    }
}

UdpSocket::Wait UdpSocket::WaitReadable(std::chrono::milliseconds timeout, const SocketWaker* waker) {
    // The end is fixed once, so a retry after EINTR waits only for the time that is left, not for
    // the full time-out again.
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Without a waker, the second entry has descriptor -1, which poll ignores and never
        // reports.
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {waker ? waker->WaitFd() : -1, POLLIN, 0}};
        // Rounding up keeps a remainder of, for example, 0.4 ms from becoming a 0 ms poll that
        // returns early. A time that has already passed is clamped to 0, which polls once without
        // waiting.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        const int n = ::poll(fds, 2, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        if (n < 0) {
            if (errno == EINTR) continue;
            m_lastError = errno;
            return Wait::Failed;
        }
        // A wake takes precedence over a datagram that is ready in the same poll, so a stopping
        // caller does not go on reading.
        if (fds[1].revents & POLLIN) return Wait::Woken;
        if (n == 0) return Wait::Timeout;
        // POLLNVAL means m_fd is not an open descriptor, as after Close. Other events such as
        // POLLERR return Readable, so ReceiveFrom surfaces the pending error.
        if (fds[0].revents & POLLNVAL) {
            m_lastError = EBADF;
            return Wait::Failed;
        }
        return Wait::Readable;
    }
}

ssize_t UdpSocket::ReceiveFrom(void* buffer, std::size_t length, IPv4Address& from, std::uint16_t& fromPort) {
    for (;;) {
        sockaddr_in sa{};
        socklen_t len = sizeof sa;
        // MSG_DONTWAIT makes this read non-blocking whatever SO_RCVTIMEO is. With nothing queued
        // it fails, and EAGAIN is stored in m_lastError.
        ssize_t n = ::recvfrom(m_fd, buffer, length, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sa), &len);
        if (n >= 0) {
            // The four address bytes are copied as they lie in s_addr, in network order. Only the
            // port is converted to host order.
            std::memcpy(from.data(), &sa.sin_addr.s_addr, 4);
            fromPort = ntohs(sa.sin_port);
            return n;
        }
        if (errno == EINTR) continue;
        m_lastError = errno;
        return -1;
    }
}

void UdpSocket::Close() {
    // Close does nothing when the socket is already closed, so calling it twice is harmless.
    if (m_fd < 0) return;
    ::close(m_fd);
    m_fd = -1;
}
