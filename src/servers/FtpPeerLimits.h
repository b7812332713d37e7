#pragma once
// What one client address may hold of the FTP server: at most so many connections that
// have not logged in, and no new connection while it guesses passwords (the failed
// logins of all its connections, so many within a minute, refuse it until a minute
// passes without a failure from it). Other addresses are never affected. Any thread.

#include "platform/Clock.h"

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

class FtpPeerLimits {
public:
    static constexpr std::chrono::minutes kFailureWindow{1};

    enum class Admission { Admitted, TooManyNotLoggedIn, TooManyFailures };

    FtpPeerLimits(int maxNotLoggedIn, int maxFailures);

    // A new connection from address (dotted). Admitted: it counts as not logged in
    // until Release.
    Admission Admit(const std::string& address, Clock::SteadyPoint now);
    // An admitted connection has logged in, or ended without.
    void Release(const std::string& address);
    // A failed login from address.
    void LoginFailed(const std::string& address, Clock::SteadyPoint now);

private:
    struct Peer {
        int notLoggedIn = 0;
        std::deque<Clock::SteadyPoint> failures;  // of the last minute, the latest at most maxFailures
        bool refused = false;                     // until a minute after the last failure
    };

    // Drops the failures older than a minute and ends a refusal whose minute is over.
    static void Age(Peer& peer, Clock::SteadyPoint now);
    // Forgets the addresses that hold nothing any more.
    void Prune(Clock::SteadyPoint now);

    const int m_maxNotLoggedIn;
    const std::size_t m_maxFailures;
    std::mutex m_mutex;
    std::unordered_map<std::string, Peer> m_peers;
};
