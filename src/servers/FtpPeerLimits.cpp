/*
 * Counts, behind one mutex, the connections of each address that have not logged in and the recent
 * failed logins of each login name from each address. Admit counts a connection and queues its
 * Waiting; Release or EndOneFor take it off again, and EndOneFor wakes the ended connection's end
 * descriptor only after the lock is dropped. LoginFailed records failure times per key, with
 * MakeRoom keeping the name bounds, and NameRefused ages an address before reading its refusal.
 * Admit and LoginFailed also call Prune, which forgets addresses that hold nothing.
 */
#include "servers/FtpPeerLimits.h"

#include "platform/TextCodec.h"

#include <algorithm>

// Non-camera keys sort before camera keys (false < true), then names compare without case, so
// "Cam" and "cam" share one entry.
bool FtpPeerLimits::NoCase::operator()(const Key& a, const Key& b) const {
    if (a.camera != b.camera) return a.camera < b.camera;
    return TextCodec::CompareNoCase(a.name, b.name) < 0;
}

// Names that agree in their kept first bytes count as one name.
FtpPeerLimits::Key FtpPeerLimits::KeyOf(const FtpLoginName& name) {
    return {name.camera, TextCodec::Truncate(name.name, kNameBytes)};
}

// A maxFailuresPerName below 1 is raised to 1, so with 0 a single failure already refuses the
// name.
FtpPeerLimits::FtpPeerLimits(int maxNotLoggedIn, int maxFailuresPerName, std::chrono::milliseconds takeoverWait)
    : m_maxNotLoggedIn(maxNotLoggedIn),
      m_maxFailures(static_cast<std::size_t>(std::max(maxFailuresPerName, 1))),
      m_takeoverWait(takeoverWait) {}

void FtpPeerLimits::Age(Peer& peer, Clock::SteadyPoint now) {
    for (auto it = peer.names.begin(); it != peer.names.end();) {
        Name& name = it->second;
        // This runs before the pops below: a refused name keeps its latest failure until this line
        // clears the refusal, so back() is valid here.
        if (name.refused && now - name.failures.back() >= kFailureWindow) name.refused = false;
        while (!name.failures.empty() && now - name.failures.front() >= kFailureWindow) name.failures.pop_front();
        // A name with neither failures nor a refusal is forgotten, and the total m_names follows.
        if (name.failures.empty() && !name.refused) {
            it = peer.names.erase(it);
            --m_names;
        } else {
            ++it;
        }
    }
}

void FtpPeerLimits::Prune(Clock::SteadyPoint now) {
    // With prunes 0.2 s and 0.9 s after the last one, neither runs; the first call 1 s or more
    // after it does.
    if (m_pruned && now - *m_pruned < std::chrono::seconds(1)) return;
    m_pruned = now;
    for (auto it = m_peers.begin(); it != m_peers.end();) {
        Peer& peer = it->second;
        Age(peer, now);
        // An address is kept while it has any connection without a login or any kept name.
        if (peer.notLoggedIn == 0 && peer.names.empty())
            it = m_peers.erase(it);
        else
            ++it;
    }
}

FtpPeerLimits::Admission FtpPeerLimits::Admit(const std::string& address, Clock::SteadyPoint now,
                                              std::shared_ptr<Waiting>& waiting) {
    std::lock_guard lock(m_mutex);
    Prune(now);
    // operator[] creates the address's entry the first time it is seen.
    Peer& peer = m_peers[address];
    // With maxNotLoggedIn 5, a sixth connection from one address is refused and nothing is
    // counted.
    if (peer.notLoggedIn >= m_maxNotLoggedIn) return Admission::TooManyNotLoggedIn;
    ++peer.notLoggedIn;
    waiting = std::make_shared<Waiting>(address, now);
    // The list is in the order of arrival; EndOneFor still chooses by m_since.
    m_waiting.push_back(waiting);
    return Admission::Admitted;
}

bool FtpPeerLimits::Release(const Waiting& waiting) {
    std::lock_guard lock(m_mutex);
    // Matched by identity, so only the admitted object itself is found; a miss means EndOneFor has
    // already taken it.
    const auto it = std::find_if(m_waiting.begin(), m_waiting.end(), [&](const auto& w) { return w.get() == &waiting; });
    if (it == m_waiting.end()) return false;
    m_waiting.erase(it);
    const auto peer = m_peers.find(waiting.m_address);
    // The count is only lowered while it is above zero, so it never goes negative.
    if (peer != m_peers.end() && peer->second.notLoggedIn > 0) --peer->second.notLoggedIn;
    return true;
}

std::optional<std::string> FtpPeerLimits::EndOneFor(const Waiting& newcomer, Clock::SteadyPoint now) {
    std::shared_ptr<Waiting> ended;
    {
        std::lock_guard lock(m_mutex);
        // With takeoverWait 2000 ms, a connection admitted at t=0 can be ended from t=2 s on.
        const auto waited = [&](const Waiting& w) { return now - w.m_since >= m_takeoverWait; };
        auto chosen = m_waiting.end();
        for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it) {
            if (it->get() == &newcomer) continue;
            // Its address already holds a place it does not use for a login.
            if ((*it)->m_address == newcomer.m_address && waited(**it)) return std::nullopt;
            if (chosen == m_waiting.end() || (*it)->m_since < (*chosen)->m_since) chosen = it;
        }
        // Only the earliest one is tested: every other one came later and has waited less.
        if (chosen == m_waiting.end() || !waited(**chosen)) return std::nullopt;
        ended = *chosen;
        m_waiting.erase(chosen);
        const auto peer = m_peers.find(ended->m_address);
        if (peer != m_peers.end() && peer->second.notLoggedIn > 0) --peer->second.notLoggedIn;
    }
    // The shared_ptr keeps the Waiting alive for Wake even if its owner has let go of it.
    ended->m_end.Wake();
    return ended->m_address;
}

// Needs a non-empty map, and every kept name must hold at least one failure, which LoginFailed and
// Age keep.
FtpPeerLimits::Names::iterator FtpPeerLimits::Oldest(Peer& peer) {
    return std::min_element(peer.names.begin(), peer.names.end(), [](const auto& a, const auto& b) {
        return a.second.failures.back() < b.second.failures.back();
    });
}

void FtpPeerLimits::MakeRoom(Peer& peer) {
    Peer* giver = nullptr;
    // The address's own cap is checked first; the global cap only when that one is not reached.
    if (peer.names.size() >= kMaxNamesPerAddress) {
        giver = &peer;
    } else if (m_names >= kMaxNames) {
        // Of the addresses that keep the most names, the one whose oldest is oldest.
        for (auto& [address, p] : m_peers) {
            if (p.names.empty()) continue;
            if (!giver || p.names.size() > giver->names.size() ||
                (p.names.size() == giver->names.size() &&
                 Oldest(p)->second.failures.back() < Oldest(*giver)->second.failures.back()))
                giver = &p;
        }
    }
    // Nothing is forgotten when neither cap has been reached.
    if (!giver || giver->names.empty()) return;
    giver->names.erase(Oldest(*giver));
    --m_names;
}

void FtpPeerLimits::LoginFailed(const std::string& address, const FtpLoginName& name, Clock::SteadyPoint now) {
    std::lock_guard lock(m_mutex);
    Prune(now);
    Peer& peer = m_peers[address];
    Age(peer, now);
    Key key = KeyOf(name);
    auto it = peer.names.find(key);
    if (it == peer.names.end()) {
        // Room is made before the insert, so a full address with 64 names still has 64 afterwards.
        MakeRoom(peer);
        it = peer.names.emplace(std::move(key), Name{}).first;
        ++m_names;
    }
    Name& failed = it->second;
    failed.failures.push_back(now);
    // With 10 allowed, the tenth failure in the window refuses the name, and only the latest 10
    // times are kept.
    if (failed.failures.size() >= m_maxFailures) failed.refused = true;
    while (failed.failures.size() > m_maxFailures) failed.failures.pop_front();
}

bool FtpPeerLimits::NameRefused(const std::string& address, const FtpLoginName& name, Clock::SteadyPoint now) {
    std::lock_guard lock(m_mutex);
    const auto peer = m_peers.find(address);
    // An address that is not known is never refused, and no entry is created for it.
    if (peer == m_peers.end()) return false;
    // Aging here lets an expired refusal read false without waiting for Prune.
    Age(peer->second, now);
    const auto it = peer->second.names.find(KeyOf(name));
    return it != peer->second.names.end() && it->second.refused;
}
