#include "platform/Socket.h"

#include "platform/SocketWaker.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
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

Socket::Socket(Socket&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)),
      m_lastError(other.m_lastError),
      m_connectTimeoutMs(other.m_connectTimeoutMs),
      m_waker(std::exchange(other.m_waker, nullptr)) {}

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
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

namespace {
timeval ToTimeval(std::chrono::milliseconds ms) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(ms.count() / 1000);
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
    m_connectTimeoutMs = static_cast<int>(send.count());
    return true;
}

bool Socket::Connect(const IPv4Address& address, std::uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    std::memcpy(&sa.sin_addr.s_addr, address.data(), 4);
    // Non-blocking, so that the wait can also watch the waker.
    const int flags = ::fcntl(m_fd, F_GETFL);
    ::fcntl(m_fd, F_SETFL, flags | O_NONBLOCK);
    int error = 0;
    if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            pollfd fds[2] = {{m_fd, POLLOUT, 0}, {m_waker ? m_waker->WaitFd() : -1, POLLIN, 0}};
            const int timeout = m_connectTimeoutMs > 0 ? m_connectTimeoutMs : -1;
            int n;
            do {
                n = ::poll(fds, 2, timeout);
            } while (n < 0 && errno == EINTR);
            if (n == 0) {
                error = ETIMEDOUT;
            } else if (n < 0) {
                error = errno;
            } else if (fds[1].revents & POLLIN) {
                error = ECANCELED;
            } else {
                socklen_t len = sizeof error;
                if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
            }
        }
    }
    ::fcntl(m_fd, F_SETFL, flags);
    if (error != 0) {
        m_lastError = error;
        return false;
    }
    return true;
}

ssize_t Socket::Send(const void* data, std::size_t length) {
    for (;;) {
        ssize_t n = ::send(m_fd, data, length, MSG_NOSIGNAL);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        m_lastError = errno;
        return -1;
    }
}

ssize_t Socket::Recv(void* buffer, std::size_t length) {
    for (;;) {
        ssize_t n = ::recv(m_fd, buffer, length, 0);
        if (n > 0) return n;
        if (n == 0) {
            m_lastError = 0;
            return 0;
        }
        if (errno == EINTR) continue;
        m_lastError = errno;
        return -1;
    }
}

void Socket::Close() {
    if (m_fd < 0) return;
    if (m_waker) m_waker->Detach(m_fd);
    ::close(m_fd);
    m_fd = -1;
    m_waker = nullptr;
}
