#pragma once
// What one client address may hold of the FTP server, and who gives way when it is full.
//
// An address holds at most so many connections that have not logged in. When the
// server is full, a newcomer takes the place of the connection that has waited longest
// without a login, from the address that holds the most of them; an address that holds
// no more of them than the newcomer's gives up only one that has waited the takeover
// time. A connection that has logged in is never among them, and the newcomer never
// ends itself.
//
// Failed logins count per address and user name (compared without regard to case): so
// many of one name within a minute refuse that name from that address until a minute
// passes without a failure of it; the address's other names are not affected. At most
// kMaxNamesPerAddress names are kept for an address (kMaxNames in all, each by its first
// kNameBytes bytes and its latest failures); an address that fails with a name beyond
// them has its new connections refused until a minute passes without a failure from it.
// Any thread.

#include "platform/Clock.h"
#include "platform/SocketWaker.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class FtpPeerLimits {
public:
    static constexpr std::chrono::minutes kFailureWindow{1};
    static constexpr std::size_t kMaxNamesPerAddress = 64;
    static constexpr std::size_t kMaxNames = 4096;
    static constexpr std::size_t kNameBytes = 64;

    enum class Admission { Admitted, TooManyNotLoggedIn, TooManyFailures };

    // An admitted connection, from its admission until it logs in or ends.
    class Waiting {
    public:
        Waiting(std::string address, Clock::SteadyPoint since) : m_address(std::move(address)), m_since(since) {}
        const std::string& Address() const { return m_address; }
        // Readable once the connection is to end, its place given to a newcomer.
        int EndFd() const { return m_end.WaitFd(); }

    private:
        friend class FtpPeerLimits;
        const std::string m_address;
        const Clock::SteadyPoint m_since;
        SocketWaker m_end;
    };

    FtpPeerLimits(int maxNotLoggedIn, int maxFailuresPerName, std::chrono::milliseconds takeoverWait);

    // A new connection from address (dotted). Admitted: waiting receives it, and it counts
    // as not logged in until Release.
    Admission Admit(const std::string& address, Clock::SteadyPoint now, std::shared_ptr<Waiting>& waiting);
    // The connection has logged in, or ends. False when it had been ended for a newcomer
    // before: it must then end without a login.
    bool Release(const Waiting& waiting);
    // The server is full and newcomer has been admitted: ends the connection that gives
    // way (see above) and gives its address, or nothing when none gives way.
    std::optional<std::string> EndOneFor(const Waiting& newcomer, Clock::SteadyPoint now);

    // A failed login of name from address.
    void LoginFailed(const std::string& address, std::string_view name, Clock::SteadyPoint now);
    // Whether logins of name from address are refused for now.
    bool NameRefused(const std::string& address, std::string_view name, Clock::SteadyPoint now);

private:
    struct NoCase {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    struct Name {
        std::deque<Clock::SteadyPoint> failures;  // of the last minute, the latest at most maxFailures
        bool refused = false;                     // until a minute after the last failure
    };
    struct Peer {
        int notLoggedIn = 0;
        std::map<std::string, Name, NoCase> names;
        Clock::SteadyPoint lastFailure{};
        bool refused = false;  // failed with a name beyond those kept, until a minute after the last failure
    };

    // Drops the failures older than a minute and ends the refusals whose minute is over.
    void Age(Peer& peer, Clock::SteadyPoint now);
    // Forgets the addresses that hold nothing any more (at most once a second).
    void Prune(Clock::SteadyPoint now);

    const int m_maxNotLoggedIn;
    const std::size_t m_maxFailures;
    const std::chrono::milliseconds m_takeoverWait;
    std::mutex m_mutex;
    std::unordered_map<std::string, Peer> m_peers;
    std::size_t m_names = 0;  // kept in all
    std::vector<std::shared_ptr<Waiting>> m_waiting;  // in the order they came
    std::optional<Clock::SteadyPoint> m_pruned;
};
