#pragma once
// Listening TCP sockets on a free loopback port. LoopbackListener never answers: connections
// wait in its backlog until Pending() accepts and closes them.

#include <cstdint>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A TCP socket listening on a free loopback port; port receives the port. flags are
// added to the socket's type (SOCK_NONBLOCK).
inline int ListenOnLoopback(std::uint16_t& port, int flags = 0, int backlog = 4) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | flags, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, backlog);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

class LoopbackListener {
public:
    LoopbackListener() : m_fd(ListenOnLoopback(m_port, SOCK_NONBLOCK)) {}
    ~LoopbackListener() { ::close(m_fd); }
    std::uint16_t Port() const { return m_port; }
    int Pending() const {
        int n = 0;
        for (int fd; (fd = ::accept(m_fd, nullptr, nullptr)) >= 0; ++n) ::close(fd);
        return n;
    }

private:
    std::uint16_t m_port = 0;
    int m_fd = -1;
};
