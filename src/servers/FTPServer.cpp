#include "servers/FTPServer.h"

#include "app/LogFile.h"
#include "app/Settings.h"
#include "cameras/AnalogCamera.h"
#include "platform/StopDeadline.h"
#include "platform/StringFormat.h"
#include "servers/FTPConnectThread.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <poll.h>
#include <string>
#include <system_error>

Global<CFTPServer> theFtpServer("theFtpServer");

namespace {

void Log(const std::string& text) {
    if (theLog.Exists()) theLog->Write(text);
}

// "address:port" from KAVORN_FTP_LISTEN, for runs that must not take port 21.
void ApplyListenEnvironment(FtpServerOptions& options) {
    const char* text = std::getenv("KAVORN_FTP_LISTEN");
    if (!text) return;
    const std::string value = text;
    const std::size_t colon = value.rfind(':');
    IPv4Address address;
    if (colon == std::string::npos || !ParseIPv4(value.substr(0, colon).c_str(), address)) return;
    char* end = nullptr;
    const unsigned long port = std::strtoul(value.c_str() + colon + 1, &end, 10);
    if (end == value.c_str() + colon + 1 || *end != '\0' || port > 65535) return;
    options.address = address;
    options.port = static_cast<std::uint16_t>(port);
}

}  // namespace

CFTPServer::CFTPServer() : m_peerLog(Log) { ApplyListenEnvironment(m_options); }

CFTPServer::~CFTPServer() {
    Stop();
    // Sessions that did not end within a stop's wait have had their wait: those that have
    // ended since are joined, the others are cut off from this server and left to run
    // out on their own (the program is ending).
    std::list<std::unique_ptr<CFTPConnectThread>> left;
    {
        std::lock_guard lock(m_threadsLock);
        left.swap(m_threads);
    }
    for (std::unique_ptr<CFTPConnectThread>& session : left) {
        session->Host().Cut();
        if (session->Abandon()) session.release();  // it deletes itself at its end
    }
}

int CFTPServer::Start() {
    if (IsActive()) return 0;
    // Sessions of an earlier run keep that run's link (and its woken waker).
    m_link = std::make_shared<FtpHostLink>(*this, m_options);
    if (!m_listener.Listen(m_options.address, m_options.port, 5, &m_link->Waker())) {
        Log(StrFormat("FTP Server failed to listen on port %d", m_options.port));
        return 0;
    }
    m_running.store(1, std::memory_order_release);
    try {
        m_acceptThread = std::thread([this] { AcceptLoop(); });
    } catch (const std::system_error&) {
        m_running.store(0, std::memory_order_release);
        m_listener.Close();
        Log(StrFormat("FTP Server failed to listen on port %d", m_options.port));
        return 0;
    }
    AddTraceLine(StrFormat("FTP Server started on port %d", m_listener.Port()));
    return 1;
}

void CFTPServer::Stop() {
    if (!m_running.exchange(0, std::memory_order_acq_rel)) return;
    m_link->Waker().Wake();
    if (m_acceptThread.joinable()) m_acceptThread.join();
    m_listener.Close();
    // Every session has the stop's wait from the wake to end, within the program's stop
    // no longer than its deadline; one that is held up outside its sockets (a disk that
    // does not answer) stays listed and is joined once it has ended, so the stop itself
    // never waits longer.
    const auto deadline = StopDeadline::Within(m_options.stopWait);
    std::list<std::unique_ptr<CFTPConnectThread>> sessions;
    {
        std::lock_guard lock(m_threadsLock);
        sessions.swap(m_threads);
    }
    for (auto it = sessions.begin(); it != sessions.end();) {
        if ((*it)->WaitDone(deadline)) {
            it = sessions.erase(it);  // joins its thread
        } else {
            Log("CFTPServer: a session did not end within the stop's wait");
            ++it;
        }
    }
    if (!sessions.empty()) {
        std::lock_guard lock(m_threadsLock);
        m_threads.splice(m_threads.end(), sessions);
    }
    m_peerLog.FlushAll();
    m_clients.Clear();
    Changed();
}

bool CFTPServer::SessionsStillRunning() {
    std::lock_guard lock(m_threadsLock);
    return std::any_of(m_threads.begin(), m_threads.end(), [](const auto& session) { return !session->Done(); });
}

void CFTPServer::SetCtlBar(IFtpServerView* bar) {
    {
        std::lock_guard lock(m_barLock);
        m_bar = bar;
    }
    if (bar) m_users.SerializeFile(false);
}

void CFTPServer::Changed() {
    std::lock_guard lock(m_barLock);
    if (m_bar) m_bar->ServerChanged();
}

std::string CFTPServer::StatusText() const {
    std::lock_guard lock(m_statusLock);
    return m_status;
}

void CFTPServer::AddTraceLine(const std::string& text) {
    if (!IsActive()) return;
    {
        std::lock_guard lock(m_statusLock);
        m_status = text;
    }
    Changed();
}

void CFTPServer::AddClient(const std::string& user, const std::string& address, int port) {
    if (!IsActive()) return;
    m_clients.Add(user, address, port);
    Changed();
}

void CFTPServer::RemoveClient(const std::string& user) {
    if (!IsActive()) return;
    m_clients.Remove(user);
    Changed();
}

void CFTPServer::PeerLog(const std::string& text, const std::string& overflow) {
    m_peerLog.Write(text, Clock::Current().SteadyNow(), overflow);
}

bool CFTPServer::GetAnalogCamera(std::string_view name, CCamera& out) {
    return theAnalogCamera.Exists() && theAnalogCamera->GetCamera(name, out) == 1;
}

std::string CFTPServer::CameraLoginUser() { return SettingsSnapshot()->FTPCAMUSER; }

void CFTPServer::AcceptLoop() {
    for (;;) {
        pollfd fds[2] = {{m_listener.Fd(), POLLIN, 0}, {m_link->Waker().WaitFd(), POLLIN, 0}};
        // Wakes each tick for the counts of failed logins whose minute is over.
        if (::poll(fds, 2, static_cast<int>(m_options.tick.count())) < 0 && errno != EINTR) break;
        if (fds[1].revents) break;
        if (fds[0].revents) Accept();
        m_peerLog.Flush(Clock::Current().SteadyNow());
    }
}

void CFTPServer::Accept() {
    Socket control;
    IPv4Endpoint peer;
    SocketWaker& waker = m_link->Waker();
    FtpPeerLimits& peers = m_link->Peers();
    while (m_listener.Accept(control, peer, &waker)) {
        ReapEnded();
        const std::string address = IPv4Text(peer.address);
        const Clock::SteadyPoint now = Clock::Current().SteadyNow();
        std::shared_ptr<FtpPeerLimits::Waiting> waiting;
        const FtpPeerLimits::Admission admission = peers.Admit(address, now, waiting);
        if (admission != FtpPeerLimits::Admission::Admitted) {
            // Refused here, without a session: a flood of them costs no thread. The reply
            // fits the new socket's buffer.
            const std::string reply = std::string(kTooManyFromAddress) + "\r\n";
            control.SendNow(reply.data(), reply.size());
            control.Close();
            PeerLog(StrFormat("CFTPServer: connection from %s refused (too many connections without login)", address.c_str()),
                    "CFTPServer: connection from other addresses refused (too many connections without login)");
            continue;
        }
        // Full: the newcomer takes the place of one that waits for its login, if one gives
        // way; that one ends with the reply of a full server.
        bool placeGiven = false;
        if (Connections() >= m_options.maxUsers) {
            if (const std::optional<std::string> ended = peers.EndOneFor(*waiting, now)) {
                placeGiven = true;
                PeerLog(StrFormat("CFTPServer: connection from %s without login ended for a new one", ended->c_str()),
                        "CFTPServer: connection from other addresses without login ended for a new one");
            }
        }
        // Counted from here to the session's last step, so the limit sees it at once.
        m_connections.fetch_add(1, std::memory_order_acq_rel);
        auto session = std::make_unique<CFTPConnectThread>(m_link, std::move(control), peer, waiting, placeGiven);
        try {
            session->Start();
        } catch (const std::system_error&) {
            session.reset();
            m_connections.fetch_sub(1, std::memory_order_acq_rel);
            peers.Release(*waiting);
            m_link->PeerLogFrom("CFTPListenSocket: Could not create thread", address);
            continue;
        }
        std::lock_guard lock(m_threadsLock);
        m_threads.push_back(std::move(session));
    }
    const int error = m_listener.LastError();
    // Out of descriptors and the like: a pause, so the pending connection does not spin the loop.
    if (error != EAGAIN && error != EWOULDBLOCK && error != ECANCELED && error != ECONNABORTED)
        waker.Sleep(std::chrono::milliseconds(100));
}

void CFTPServer::ReapEnded() {
    std::list<std::unique_ptr<CFTPConnectThread>> ended;
    {
        std::lock_guard lock(m_threadsLock);
        for (auto it = m_threads.begin(); it != m_threads.end();) {
            if ((*it)->Done()) {
                ended.push_back(std::move(*it));
                it = m_threads.erase(it);
            } else {
                ++it;
            }
        }
    }
}
