#pragma once
// A bare FTP client over loopback for the server tests: it sends exactly the bytes it
// is given and reads reply lines, so that splitting, refusals and time-outs can be
// seen as a client sees them.

#include "support/LoopbackListener.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace ftptest {

inline int ConnectTo(std::uint16_t port, const char* from = "127.0.0.1", const char* to = "127.0.0.1") {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    ::inet_pton(AF_INET, to, &sa.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads what arrives within the time; "" on nothing, and closed set when the peer closed.
inline std::string ReadSome(int fd, std::chrono::milliseconds wait, bool* closed = nullptr) {
    std::string out;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return out;
    char buf[65536];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) {
        if (closed) *closed = true;
        return out;
    }
    return std::string(buf, static_cast<std::size_t>(n));
}

// Everything until the peer closes (or the time is up).
inline std::string ReadAll(int fd, std::chrono::milliseconds wait = std::chrono::seconds(10)) {
    std::string out;
    const auto end = std::chrono::steady_clock::now() + wait;
    for (bool closed = false; !closed && std::chrono::steady_clock::now() < end;)
        out += ReadSome(fd, std::chrono::milliseconds(50), &closed);
    return out;
}

class RawFtpClient {
public:
    explicit RawFtpClient(std::uint16_t port, const char* from = "127.0.0.1") : m_fd(ConnectTo(port, from)) {}
    ~RawFtpClient() { Close(); }
    RawFtpClient(const RawFtpClient&) = delete;
    RawFtpClient& operator=(const RawFtpClient&) = delete;

    bool Connected() const { return m_fd >= 0; }
    void Close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }
    void SendRaw(const std::string& bytes) { ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // The next reply line without CR LF; "" when none came in time (closed tells why).
    std::string Reply(std::chrono::milliseconds wait = std::chrono::seconds(10)) {
        const auto end = std::chrono::steady_clock::now() + wait;
        for (;;) {
            const std::size_t eol = m_buffer.find("\r\n");
            if (eol != std::string::npos) {
                std::string line = m_buffer.substr(0, eol);
                m_buffer.erase(0, eol + 2);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || m_closed) return {};
            m_buffer += ReadSome(m_fd, left, &m_closed);
        }
    }
    std::string Command(const std::string& line) {
        SendRaw(line + "\r\n");
        return Reply();
    }
    bool PeerClosed(std::chrono::milliseconds wait = std::chrono::seconds(5)) {
        const auto end = std::chrono::steady_clock::now() + wait;
        while (!m_closed && std::chrono::steady_clock::now() < end) m_buffer += ReadSome(m_fd, std::chrono::milliseconds(20), &m_closed);
        return m_closed;
    }
    // USER and PASS; true when logged in.
    bool LogIn(const std::string& user, const std::string& password) {
        Command("USER " + user);
        return Command("PASS " + password).rfind("230", 0) == 0;
    }
    // PASV's port, 0 when it failed.
    std::uint16_t Pasv() {
        const std::string reply = Command("PASV");
        const std::size_t open = reply.find('(');
        if (reply.rfind("227", 0) != 0 || open == std::string::npos) return 0;
        int n[6] = {};
        if (std::sscanf(reply.c_str() + open, "(%d,%d,%d,%d,%d,%d)", &n[0], &n[1], &n[2], &n[3], &n[4], &n[5]) != 6) return 0;
        return static_cast<std::uint16_t>(n[4] * 256 + n[5]);
    }
    int Fd() const { return m_fd; }

private:
    int m_fd;
    std::string m_buffer;
    bool m_closed = false;
};

// A listener for PORT: the client's side of an active data connection.
struct PortListener {
    int fd = -1;
    std::uint16_t port = 0;
    PortListener() { fd = ListenOnLoopback(port); }
    ~PortListener() { ::close(fd); }
    std::string PortCommand() const {
        return "PORT 127,0,0,1," + std::to_string(port / 256) + "," + std::to_string(port % 256);
    }
    int Accept(std::chrono::milliseconds wait = std::chrono::seconds(10)) const {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return -1;
        return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    }
};

inline void SendAllAndClose(int fd, const std::string& bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

}  // namespace ftptest
