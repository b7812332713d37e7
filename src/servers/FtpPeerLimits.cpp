#include "servers/FtpPeerLimits.h"

#include "platform/TextCodec.h"

#include <algorithm>

bool FtpPeerLimits::NoCase::operator()(const std::string& a, const std::string& b) const {
    return TextCodec::CompareNoCase(a, b) < 0;
}

FtpPeerLimits::FtpPeerLimits(int maxNotLoggedIn, int maxFailuresPerName, std::chrono::milliseconds takeoverWait)
    : m_maxNotLoggedIn(maxNotLoggedIn),
      m_maxFailures(static_cast<std::size_t>(std::max(maxFailuresPerName, 1))),
      m_takeoverWait(takeoverWait) {}

void FtpPeerLimits::Age(Peer& peer, Clock::SteadyPoint now) {
    if (peer.refused && now - peer.lastFailure >= kFailureWindow) peer.refused = false;
    for (auto it = peer.names.begin(); it != peer.names.end();) {
        Name& name = it->second;
        if (name.refused && now - name.failures.back() >= kFailureWindow) name.refused = false;
        while (!name.failures.empty() && now - name.failures.front() >= kFailureWindow) name.failures.pop_front();
        if (name.failures.empty() && !name.refused) {
            it = peer.names.erase(it);
            --m_names;
        } else {
            ++it;
        }
    }
}

void FtpPeerLimits::Prune(Clock::SteadyPoint now) {
    if (m_pruned && now - *m_pruned < std::chrono::seconds(1)) return;
    m_pruned = now;
    for (auto it = m_peers.begin(); it != m_peers.end();) {
        Peer& peer = it->second;
        Age(peer, now);
        if (peer.notLoggedIn == 0 && peer.names.empty() && !peer.refused)
            it = m_peers.erase(it);
        else
            ++it;
    }
}

FtpPeerLimits::Admission FtpPeerLimits::Admit(const std::string& address, Clock::SteadyPoint now,
                                              std::shared_ptr<Waiting>& waiting) {
    std::lock_guard lock(m_mutex);
    Prune(now);
    Peer& peer = m_peers[address];
    Age(peer, now);
    if (peer.refused) return Admission::TooManyFailures;
    if (peer.notLoggedIn >= m_maxNotLoggedIn) return Admission::TooManyNotLoggedIn;
    ++peer.notLoggedIn;
    waiting = std::make_shared<Waiting>(address, now);
    m_waiting.push_back(waiting);
    return Admission::Admitted;
}

bool FtpPeerLimits::Release(const Waiting& waiting) {
    std::lock_guard lock(m_mutex);
    const auto it = std::find_if(m_waiting.begin(), m_waiting.end(), [&](const auto& w) { return w.get() == &waiting; });
    if (it == m_waiting.end()) return false;
    m_waiting.erase(it);
    const auto peer = m_peers.find(waiting.m_address);
    if (peer != m_peers.end() && peer->second.notLoggedIn > 0) --peer->second.notLoggedIn;
    return true;
}

std::optional<std::string> FtpPeerLimits::EndOneFor(const Waiting& newcomer, Clock::SteadyPoint now) {
    std::shared_ptr<Waiting> ended;
    {
        std::lock_guard lock(m_mutex);
        const auto held = [&](const std::string& address) {
            const auto peer = m_peers.find(address);
            return peer == m_peers.end() ? 0 : peer->second.notLoggedIn;
        };
        // The one that has waited longest, of the addresses that hold the most.
        int most = 0;
        auto chosen = m_waiting.end();
        for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it) {
            if (it->get() == &newcomer) continue;
            const int n = held((*it)->m_address);
            if (n > most || (n == most && (*it)->m_since < (*chosen)->m_since)) {
                most = n;
                chosen = it;
            }
        }
        if (chosen == m_waiting.end()) return std::nullopt;
        if (most <= held(newcomer.m_address) && now - (*chosen)->m_since < m_takeoverWait) return std::nullopt;
        ended = *chosen;
        m_waiting.erase(chosen);
        const auto peer = m_peers.find(ended->m_address);
        if (peer != m_peers.end() && peer->second.notLoggedIn > 0) --peer->second.notLoggedIn;
    }
    ended->m_end.Wake();
    return ended->m_address;
}

void FtpPeerLimits::LoginFailed(const std::string& address, std::string_view name, Clock::SteadyPoint now) {
    std::lock_guard lock(m_mutex);
    Prune(now);
    Peer& peer = m_peers[address];
    Age(peer, now);
    peer.lastFailure = now;
    const std::string key = TextCodec::Truncate(name, kNameBytes);
    auto it = peer.names.find(key);
    if (it == peer.names.end()) {
        if (peer.names.size() >= kMaxNamesPerAddress || m_names >= kMaxNames) {
            // More names than are kept apart: the address as a whole.
            peer.refused = true;
            return;
        }
        it = peer.names.emplace(key, Name{}).first;
        ++m_names;
    }
    Name& failed = it->second;
    failed.failures.push_back(now);
    if (failed.failures.size() >= m_maxFailures) failed.refused = true;
    while (failed.failures.size() > m_maxFailures) failed.failures.pop_front();
}

bool FtpPeerLimits::NameRefused(const std::string& address, std::string_view name, Clock::SteadyPoint now) {
    std::lock_guard lock(m_mutex);
    const auto peer = m_peers.find(address);
    if (peer == m_peers.end()) return false;
    Age(peer->second, now);
    const auto it = peer->second.names.find(TextCodec::Truncate(name, kNameBytes));
    return it != peer->second.names.end() && it->second.refused;
}
