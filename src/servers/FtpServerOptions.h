#pragma once
// What the FTP server is started with. The station uses the defaults (port 21 on all
// addresses, 20 clients, 5 minutes, a login within 30 s, 5 connections without login
// from one address, 10 failed logins a minute of one name from one address); tests give
// a loopback address, a free port and shorter steps.

#include "platform/Socket.h"

#include <chrono>
#include <cstddef>
#include <cstdint>

struct FtpServerOptions {
    IPv4Address address{0, 0, 0, 0};
    std::uint16_t port = 21;  // 0: any free port (Port() tells which)
    int maxUsers = 20;        // a client beyond this many is refused
    std::chrono::seconds idleTimeout{300};
    // How often a session looks at its idle time and its waits.
    std::chrono::milliseconds tick{1000};
    std::chrono::milliseconds dataConnectTimeout{10000};  // accept (PASV) or connect (PORT)
    std::chrono::milliseconds busyDataTimeout{15000};     // a PORT transfer waiting for the one before
    std::chrono::milliseconds replyTimeout{30000};        // a reply that the client does not take
    std::chrono::milliseconds stopWait{5000};             // Stop gives each session this long to end
    std::chrono::milliseconds loginFailDelay{1000};       // before the reply to a failed login
    int maxLoginFailures = 3;                              // then the connection is closed
    std::chrono::milliseconds loginDeadline{30000};       // a connection not logged in by then is closed
    int maxNotLoggedInPerAddress = 5;  // one address's connections without a login; more are refused
    int maxFailuresPerName = 10;       // failed logins of a name from an address within a minute that refuse it there
    // When the server is full, the connection without a login that has waited longest gives
    // its place to a newcomer once it has waited this long (a camera logs in well within it),
    // unless the newcomer's address holds one that has waited this long itself.
    std::chrono::milliseconds takeoverWait{2000};
    std::size_t maxLine = 8192;          // a longer command line ends the session
    std::size_t maxPendingLines = 256;   // more are left unread until these are done
};
