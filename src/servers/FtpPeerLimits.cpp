#include "servers/FtpPeerLimits.h"

#include <algorithm>

FtpPeerLimits::FtpPeerLimits(int maxNotLoggedIn, int maxFailures)
    : m_maxNotLoggedIn(maxNotLoggedIn), m_maxFailures(static_cast<std::size_t>(std::max(maxFailures, 1))) {}

void FtpPeerLimits::Age(Peer& peer, Clock::SteadyPoint now) {
    if (peer.refused && !peer.failures.empty() && now - peer.failures.back() >= kFailureWindow) peer.refused = false;
    while (!peer.failures.empty() && now - peer.failures.front() >= kFailureWindow) peer.failures.pop_front();
}

void FtpPeerLimits::Prune(Clock::SteadyPoint now) {
    for (auto it = m_peers.begin(); it != m_peers.end();) {
        Peer& peer = it->second;
        Age(peer, now);
        if (peer.notLoggedIn == 0 && peer.failures.empty() && !peer.refused)
            it = m_peers.erase(it);
        else
            ++it;
    }
}

FtpPeerLimits::Admission FtpPeerLimits::Admit(const std::string& address, Clock::SteadyPoint now) {
    std::lock_guard lock(m_mutex);
    Prune(now);
    Peer& peer = m_peers[address];
    if (peer.refused) return Admission::TooManyFailures;
    if (peer.notLoggedIn >= m_maxNotLoggedIn) return Admission::TooManyNotLoggedIn;
    ++peer.notLoggedIn;
    return Admission::Admitted;
}

void FtpPeerLimits::Release(const std::string& address) {
    std::lock_guard lock(m_mutex);
    const auto it = m_peers.find(address);
    if (it != m_peers.end() && it->second.notLoggedIn > 0) --it->second.notLoggedIn;
}

void FtpPeerLimits::LoginFailed(const std::string& address, Clock::SteadyPoint now) {
    std::lock_guard lock(m_mutex);
    Prune(now);
    Peer& peer = m_peers[address];
    peer.failures.push_back(now);
    if (peer.failures.size() >= m_maxFailures) peer.refused = true;
    while (peer.failures.size() > m_maxFailures) peer.failures.pop_front();
}
