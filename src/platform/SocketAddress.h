#pragma once
// IPv4 addresses to and from the sockets interface's form (inside the platform layer).

#include "platform/Socket.h"

#include <cstring>
#include <netinet/in.h>

inline sockaddr_in ToSockaddr(const IPv4Address& address, std::uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    std::memcpy(&sa.sin_addr.s_addr, address.data(), 4);
    return sa;
}

inline IPv4Endpoint FromSockaddr(const sockaddr_in& sa) {
    IPv4Endpoint e;
    std::memcpy(e.address.data(), &sa.sin_addr.s_addr, 4);
    e.port = ntohs(sa.sin_port);
    return e;
}
