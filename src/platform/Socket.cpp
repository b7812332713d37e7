/*
 * Wraps IPv4 TCP descriptors for blocking use with time-outs, and for non-blocking use. Each
 * Socket and ListenSocket owns its descriptor and may register it with a SocketWaker. Close and
 * the destructor detach it before closing, and moves hand over descriptor and waker so only one
 * object closes it. Connect turns on non-blocking mode only for its wait, polling the socket
 * together with the waker's descriptor. BeginConnect and ConnectError leave the socket
 * non-blocking for an outside event loop.
 */
#include "platform/Socket.h"

#include "platform/SocketAddress.h"
#include "platform/SocketWaker.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <utility>

bool ParseIPv4(const char* text, IPv4Address& out) {
    in_addr a{};
    if (text == nullptr || ::inet_pton(AF_INET, text, &a) != 1) return false;
    std::memcpy(out.data(), &a.s_addr, 4);
    return true;
}

std::string IPv4Text(const IPv4Address& a) {
    return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." + std::to_string(a[3]);
}

// The moved-from socket is left with -1 and no waker, so its destructor neither closes nor
// detaches anything.
Socket::Socket(Socket&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)),
      m_lastError(other.m_lastError),
      m_connectTimeoutMs(other.m_connectTimeoutMs),
      m_waker(std::exchange(other.m_waker, nullptr)) {}

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        // This socket's own descriptor is detached and closed before the other's is taken over.
        Close();
        m_fd = std::exchange(other.m_fd, -1);
        m_lastError = other.m_lastError;
        m_connectTimeoutMs = other.m_connectTimeoutMs;
        m_waker = std::exchange(other.m_waker, nullptr);
    }
    return *this;
}

bool Socket::Create(SocketWaker* waker) {
    Close();
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        m_lastError = errno;
        return false;
    }
    return Adopt(fd, waker);
}

namespace {
timeval ToTimeval(std::chrono::milliseconds ms) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(ms.count() / 1000);
    // 1500 ms becomes 1 s and 500000 µs.
    tv.tv_usec = static_cast<suseconds_t>((ms.count() % 1000) * 1000);
    return tv;
}
}  // namespace

bool Socket::SetTimeouts(std::chrono::milliseconds receive, std::chrono::milliseconds send) {
    timeval r = ToTimeval(receive), s = ToTimeval(send);
    if (::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &r, sizeof r) != 0 ||
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &s, sizeof s) != 0) {
        m_lastError = errno;
        return false;
    }
    // The send time-out is kept to bound Connect's poll; 0 makes that poll wait without limit,
    // just as 0 means no time-out for SO_SNDTIMEO.
    m_connectTimeoutMs = static_cast<int>(send.count());
    return true;
}

bool Socket::Connect(const IPv4Address& address, std::uint16_t port) {
    const sockaddr_in sa = ToSockaddr(address, port);
    // Non-blocking, so that the wait can also watch the waker.
    const int flags = ::fcntl(m_fd, F_GETFL);
    ::fcntl(m_fd, F_SETFL, flags | O_NONBLOCK);
    // error stays 0 when connect succeeds at once; otherwise it ends up holding the outcome of the
    // wait.
    int error = 0;
    if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            // Without a waker, the second entry's descriptor is -1, which poll ignores.
            pollfd fds[2] = {{m_fd, POLLOUT, 0}, {m_waker ? m_waker->WaitFd() : -1, POLLIN, 0}};
            const int timeout = m_connectTimeoutMs > 0 ? m_connectTimeoutMs : -1;
            int n;
            do {
                n = ::poll(fds, 2, timeout);
            } while (n < 0 && errno == EINTR);
            // No event within the time-out counts as ETIMEDOUT. A wake is checked before the
            // socket's result, so a woken connect reports ECANCELED even if it has also finished.
            if (n == 0) {
                error = ETIMEDOUT;
            } else if (n < 0) {
                error = errno;
            } else if (fds[1].revents & POLLIN) {
                error = ECANCELED;
            } else {
                // The socket became writable, and SO_ERROR holds the connect result: 0 on success.
                socklen_t len = sizeof error;
                if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
            }
        }
    }
    ::fcntl(m_fd, F_SETFL, flags);
    // The descriptor flags were restored to their earlier value just above on every path, so Send
    // and Recv block again as before.
    if (error != 0) {
        m_lastError = error;
        return false;
    }
    return true;
}

ssize_t Socket::SendWith(const void* data, std::size_t length, int flags) {
    for (;;) {
        // MSG_NOSIGNAL turns a send to a closed peer into an EPIPE error instead of a SIGPIPE
        // signal.
        ssize_t n = ::send(m_fd, data, length, flags | MSG_NOSIGNAL);
        if (n >= 0) return n;
        // Interrupted calls are retried; an expired send time-out comes back as -1 with EAGAIN or
        // EWOULDBLOCK.
        if (errno == EINTR) continue;
        m_lastError = errno;
        return -1;
    }
}

ssize_t Socket::RecvWith(void* buffer, std::size_t length, int flags) {
    for (;;) {
        ssize_t n = ::recv(m_fd, buffer, length, flags);
        if (n >= 0) {
            // End of stream clears LastError so that an earlier error is not taken as its cause; a
            // waker's shutdown also reads as 0 here.
            if (n == 0) m_lastError = 0;
            return n;
        }
        if (errno == EINTR) continue;
        m_lastError = errno;
        return -1;
    }
}

ssize_t Socket::Send(const void* data, std::size_t length) { return SendWith(data, length, 0); }
ssize_t Socket::Recv(void* buffer, std::size_t length) { return RecvWith(buffer, length, 0); }
ssize_t Socket::SendNow(const void* data, std::size_t length) { return SendWith(data, length, MSG_DONTWAIT); }
ssize_t Socket::RecvNow(void* buffer, std::size_t length) { return RecvWith(buffer, length, MSG_DONTWAIT); }


void Socket::Close() {
    if (m_fd < 0) return;
    // Detaching before closing means the waker never shuts down this number after it may have been
    // reused for another descriptor.
    if (m_waker) m_waker->Detach(m_fd);
    ::close(m_fd);
    m_fd = -1;
    m_waker = nullptr;
}

bool Socket::Adopt(int fd, SocketWaker* waker) {
    Close();
    // Attach fails once the waker has been woken; the descriptor is then closed here so the caller
    // is not left holding it.
    if (waker && !waker->Attach(fd)) {
        ::close(fd);
        m_lastError = ECANCELED;
        return false;
    }
    m_fd = fd;
    m_waker = waker;
    m_lastError = 0;
    return true;
}

int Socket::BeginConnect(const IPv4Address& address, std::uint16_t port) {
    const sockaddr_in sa = ToSockaddr(address, port);
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0) return 0;
    m_lastError = errno;
    return m_lastError;
}

int Socket::ConnectError() {
    int error = 0;
    socklen_t len = sizeof error;
    if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
    // Only a real error overwrites LastError; 0 means the connection is up.
    if (error != 0) m_lastError = error;
    return error;
}

bool Socket::SetNoDelay() {
    const int one = 1;
    if (::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) == 0) return true;
    m_lastError = errno;
    return false;
}

bool Socket::LocalEndpoint(IPv4Endpoint& out) const {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    // A name that is not IPv4, or a failing call, gives false and leaves out untouched.
    if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0 || sa.sin_family != AF_INET) return false;
    out = FromSockaddr(sa);
    return true;
}

bool Socket::PeerEndpoint(IPv4Endpoint& out) const {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (::getpeername(m_fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0 || sa.sin_family != AF_INET) return false;
    out = FromSockaddr(sa);
    return true;
}

bool ListenSocket::Listen(const IPv4Address& address, std::uint16_t port, int backlog, SocketWaker* waker) {
    Close();
    // SOCK_NONBLOCK makes Accept return EAGAIN at once when nothing is pending.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        m_lastError = errno;
        return false;
    }
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa = ToSockaddr(address, port);
    socklen_t len = sizeof sa;
    // getsockname refills sa, so m_port holds the port the kernel chose when port 0 was asked for.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        m_lastError = errno;
        ::close(fd);
        return false;
    }
    if (waker && !waker->Attach(fd)) {
        m_lastError = ECANCELED;
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_port = ntohs(sa.sin_port);
    m_waker = waker;
    m_lastError = 0;
    return true;
}

bool ListenSocket::Accept(Socket& out, IPv4Endpoint& peer, SocketWaker* waker) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    int fd;
    do {
        // accept4 is given no SOCK_NONBLOCK, so the connection socket blocks even though the
        // listener does not; EINTR is retried.
        fd = ::accept4(m_fd, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        m_lastError = errno;
        return false;
    }
    peer = FromSockaddr(sa);
    // Adopt closes out's previous descriptor first and, on failure, closes the accepted one
    // itself, so nothing is left open.
    if (!out.Adopt(fd, waker)) {
        m_lastError = ECANCELED;
        return false;
    }
    return true;
}

void ListenSocket::Close() {
    if (m_fd < 0) return;
    if (m_waker) m_waker->Detach(m_fd);
    ::close(m_fd);
    m_fd = -1;
    // The port is reset so a closed listener reports 0.
    m_port = 0;
    m_waker = nullptr;
}
