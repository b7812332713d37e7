#include "platform/UdpSocket.h"

#include "platform/SocketWaker.h"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in ToSockaddr(const IPv4Address& address, std::uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    std::memcpy(&sa.sin_addr.s_addr, address.data(), 4);
    return sa;
}

}  // namespace

bool UdpSocket::Create() {
    Close();
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    m_lastError = m_fd < 0 ? errno : 0;
    return m_fd >= 0;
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
    if (m_fd < 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
    return ntohs(sa.sin_port);
}

ssize_t UdpSocket::SendTo(const void* data, std::size_t length, const IPv4Address& address, std::uint16_t port) {
    const sockaddr_in sa = ToSockaddr(address, port);
    ssize_t n;
    do {
        n = ::sendto(m_fd, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    } while (n < 0 && errno == EINTR);
    if (n < 0) m_lastError = errno;
    return n;
}

UdpSocket::Wait UdpSocket::WaitReadable(std::chrono::milliseconds timeout, const SocketWaker* waker) {
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {waker ? waker->WaitFd() : -1, POLLIN, 0}};
    const nfds_t count = waker && waker->WaitFd() >= 0 ? 2 : 1;
    for (;;) {
        const int r = ::poll(fds, count, static_cast<int>(timeout.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            m_lastError = errno;
            return Wait::Failed;
        }
        if (count == 2 && (fds[1].revents & POLLIN)) return Wait::Woken;
        if (r == 0) return Wait::TimedOut;
        if (fds[0].revents & POLLIN) return Wait::Readable;
        m_lastError = EIO;
        return Wait::Failed;
    }
}

ssize_t UdpSocket::RecvFrom(void* buffer, std::size_t length, IPv4Address* from, std::uint16_t* fromPort) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    ssize_t n;
    do {
        n = ::recvfrom(m_fd, buffer, length, MSG_TRUNC, reinterpret_cast<sockaddr*>(&sa), &len);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        m_lastError = errno;
        return -1;
    }
    if (from) std::memcpy(from->data(), &sa.sin_addr.s_addr, 4);
    if (fromPort) *fromPort = ntohs(sa.sin_port);
    return n;
}

void UdpSocket::Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}
