#pragma once
// What one client address may hold of the FTP server, and who gives way when it is full.
//
// An address holds at most so many connections that have not logged in. When the
// server is full, a newcomer takes the place of the connection that has waited longest
// without a login, whatever its address, once that one has waited the takeover time
// (a camera logs in well within it); a younger one never gives way. A newcomer whose
// address holds such a connection that has waited that long takes no place, so that
// addresses that want more places than there are do not end one another's for ever. A
// connection that has logged in is never among them, and the newcomer never ends itself.
//
// Failed logins count per address and login name (compared without regard to case; the
// camera login by the camera it names): so many of one name within a minute refuse that
// name from that address until a minute passes without a failure of it. Nothing else
// is refused for them: neither the address's other names nor its connections. At most
// kMaxNamesPerAddress names are kept for an address and kMaxNames in all, each by its
// first kNameBytes bytes and its latest failures; a name beyond them takes the place of
// the oldest kept (the one whose latest failure is oldest), of its own address when that
// is full, else of the address that keeps the most names. Any thread.

#include "platform/Clock.h"
#include "platform/SocketWaker.h"
#include "servers/FtpLoginName.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class FtpPeerLimits {
public:
    static constexpr std::chrono::minutes kFailureWindow{1};
    static constexpr std::size_t kMaxNamesPerAddress = 64;
    static constexpr std::size_t kMaxNames = 4096;
    static constexpr std::size_t kNameBytes = 64;

    enum class Admission { Admitted, TooManyNotLoggedIn };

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
    void LoginFailed(const std::string& address, const FtpLoginName& name, Clock::SteadyPoint now);
    // Whether logins of name from address are refused for now.
    bool NameRefused(const std::string& address, const FtpLoginName& name, Clock::SteadyPoint now);

private:
    struct Key {
        bool camera;
        std::string name;  // its first kNameBytes bytes
    };
    struct NoCase {
        bool operator()(const Key& a, const Key& b) const;
    };
    struct Name {
        std::deque<Clock::SteadyPoint> failures;  // of the last minute, the latest at most maxFailures
        bool refused = false;                     // until a minute after the last failure
    };
    using Names = std::map<Key, Name, NoCase>;
    struct Peer {
        int notLoggedIn = 0;
        Names names;
    };

    // Drops the failures older than a minute and ends the refusals whose minute is over.
    void Age(Peer& peer, Clock::SteadyPoint now);
    // Forgets the addresses that hold nothing any more (at most once a second).
    void Prune(Clock::SteadyPoint now);
    // Makes room for a new name of peer: forgets the oldest name of the address that
    // gives one up, when a bound is reached.
    void MakeRoom(Peer& peer);
    static Key KeyOf(const FtpLoginName& name);
    // The name of peer (which keeps one) whose latest failure is oldest.
    static Names::iterator Oldest(Peer& peer);

    const int m_maxNotLoggedIn;
    const std::size_t m_maxFailures;
    const std::chrono::milliseconds m_takeoverWait;
    std::mutex m_mutex;
    std::unordered_map<std::string, Peer> m_peers;
    std::size_t m_names = 0;  // kept in all
    std::vector<std::shared_ptr<Waiting>> m_waiting;  // in the order they came
    std::optional<Clock::SteadyPoint> m_pruned;
};
