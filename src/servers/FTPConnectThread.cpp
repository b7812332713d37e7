/*
 * Serves one FTP client on its own thread. Run greets or refuses the client. Serve then loops over
 * poll on the server waker, the admission-end descriptor, the control socket and up to two data
 * connections, passing bytes and events to a CFTPControlSocket, which calls back here to open data
 * sockets. The loop ends on a wake, a lost place, a closed or failed control connection, the login
 * deadline or the idle time-out. Run then releases the admission, closes the socket and calls
 * Finish. The object ends in one of two ways: its owner waits for it and joins it, or Abandon
 * detaches the thread and Finish deletes the object. m_endLock makes these two outcomes exclusive.
 */
#include "servers/FTPConnectThread.h"

#include "platform/SocketWaker.h"
#include "platform/StringFormat.h"
#include "servers/FTPControlSocket.h"
#include "servers/FTPDataSocket.h"
#include "servers/FTPDataSocketA.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr const char* kTooManyUsers = "421 Too many users are connected, please try again later.";

}  // namespace

// Both m_accepted and m_lastActivity start at acceptance, so the login deadline and the idle
// time-out count from the connection.
CFTPConnectThread::CFTPConnectThread(std::shared_ptr<FtpHostLink> host, Socket control, const IPv4Endpoint& peer,
                                     std::shared_ptr<FtpPeerLimits::Waiting> waiting, bool placeGiven)
    : m_host(std::move(host)),
      m_control(std::move(control)),
      m_peer(peer),
      m_accepted(Clock::Current().SteadyNow()),
      m_lastActivity(m_accepted),
      m_waiting(std::move(waiting)),
      m_placeGiven(placeGiven) {}

CFTPConnectThread::~CFTPConnectThread() {
    // After Abandon the thread is detached and not joinable, so when Finish deletes the object on
    // that same thread, the destructor does not join itself.
    if (m_thread.joinable()) m_thread.join();
}

// Run uses this, so the object must stay alive until Done, or until it is abandoned.
void CFTPConnectThread::Start() { m_thread = std::thread([this] { Run(); }); }

// Done is polled every 5 ms, so a deadline is met within about that much.
bool CFTPConnectThread::WaitDone(std::chrono::steady_clock::time_point deadline) const {
    while (!Done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Abandon and Finish both decide under m_endLock. Either the thread has already finished, which
// returns false so the caller keeps ownership and joins it, or the flag is set before Finish reads
// it and Finish frees the object. After a true return the caller must not touch the object again.
bool CFTPConnectThread::Abandon() {
    std::lock_guard lock(m_endLock);
    if (m_done.load(std::memory_order_relaxed)) return false;
    m_abandoned = true;
    m_thread.detach();
    return true;
}

void CFTPConnectThread::Finish() {
    bool abandoned = false;
    {
        std::lock_guard lock(m_endLock);
        // The store is a release, so a thread that reads m_done with acquire also sees everything
        // this thread did before it.
        m_done.store(true, std::memory_order_release);
        abandoned = m_abandoned;
    }
    // Finish is the last call in Run, because nothing may touch a member after the delete.
    if (abandoned) delete this;  // nothing else holds it now
}

// Partial sends are looped over. A result of 0 counts as failure, so a dead connection does not
// spin.
bool CFTPConnectThread::Send(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = m_control.Send(bytes.data(), bytes.size());
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void CFTPConnectThread::NoteActivity() { m_lastActivity = Clock::Current().SteadyNow(); }

// Calling this again is harmless, because m_admitted is false after the first call. Without
// m_waiting there is nothing to give back to the host; otherwise the host's Release result is
// returned.
bool CFTPConnectThread::ReleaseAdmission() {
    if (!m_admitted) return true;
    m_admitted = false;
    return !m_waiting || m_host->Peers().Release(*m_waiting);
}

std::unique_ptr<IFtpDataConnection> CFTPConnectThread::ListenPassive(CFTPControlSocket& owner, std::uint16_t& port,
                                                                     int& error) {
    auto data = std::make_unique<CFTPDataSocket>(owner, m_peer.address);
    // The listener uses the control connection's local address, taken in Run, and the server
    // waker, so a server stop ends its waits.
    if (!data->Listen(m_local.address, &m_host->Waker(), error)) return nullptr;
    port = data->Port();
    return data;
}

std::unique_ptr<IFtpDataConnection> CFTPConnectThread::ConnectActive(CFTPControlSocket& owner, const IPv4Endpoint& to,
                                                                     ConnectStart& result) {
    auto data = std::make_unique<CFTPDataSocketA>(owner);
    // The object is returned even when the connect did not start, and result tells the caller what
    // happened.
    result = data->Connect(to, &m_host->Waker());
    return data;
}

void CFTPConnectThread::Run() {
    m_threadId = static_cast<unsigned>(::gettid());
    m_control.LocalEndpoint(m_local);
    const FtpServerOptions& options = m_host->Options();
    m_control.SetTimeouts(options.replyTimeout, options.replyTimeout);
    m_control.SetNoDelay();  // a reply right behind another is not held back
    const std::string peer = IPv4Text(m_peer.address);
    m_host->AddTraceLine(StrFormat("[%u] Client connected from %s.", m_threadId, peer.c_str()));
    {
        // control lives only in this block, so it is destroyed before the admission is released
        // and the socket is closed.
        CFTPControlSocket control(*m_host, *this);
        // When the server is full, a connection that came in without a place given is refused,
        // while one that was given a place is still served.
        if (!m_placeGiven && m_host->IsMaxUsers()) {
            m_host->PeerLog(StrFormat("CFTPConnectThread: connection from %s refused (too many users)", peer.c_str()),
                            "CFTPConnectThread: connection from other addresses refused (too many users)");
            control.SendResponse(kTooManyUsers);
        } else if (control.SendResponse("220 " + m_host->GetWelcomeMessage()))
            Serve(control);
    }
    ReleaseAdmission();  // before the client can see the end
    m_control.Close();
    m_host->AddTraceLine(StrFormat("[%u] Client disconnected from %s.", m_threadId, peer.c_str()));
    m_host->SessionEnded();
    // Finish goes last because it may delete this.
    Finish();
}

void CFTPConnectThread::Serve(CFTPControlSocket& control) {
    const FtpServerOptions& options = m_host->Options();
    char block[4096];
    while (!m_closed && !control.Closed()) {
        pollfd fds[5] = {};
        IFtpDataConnection* data[5] = {};
        nfds_t n = 0;
        // The entries come in a fixed order: 0 is the waker, 1 is the end descriptor, 2 is
        // control, and the data connections follow. The checks below rely on these indices.
        fds[n++] = {m_host->Waker().WaitFd(), POLLIN, 0};
        fds[n++] = {m_waiting ? m_waiting->EndFd() : -1, POLLIN, 0};
        const nfds_t controlIndex = n;
        // With maxPendingLines or more lines queued, the control socket is polled for no events,
        // so reading pauses until the queue drains.
        fds[n++] = {m_control.Fd(), static_cast<short>(control.PendingLines() < options.maxPendingLines ? POLLIN : 0), 0};
        // At most two data entries are added, and one without a descriptor is skipped. data[i] is
        // the connection behind entry i.
        for (IFtpDataConnection* d : {control.PassiveData(), control.ActiveData()}) {
            if (!d || d->PollFd() < 0) continue;
            data[n] = d;
            fds[n++] = {d->PollFd(), d->PollEvents(), 0};
        }
        // Waits and the idle time are measured on the station's clock; poll only paces.
        auto wait = options.tick;
        const Clock::SteadyPoint deadline = control.NextDeadline();
        if (deadline != Clock::SteadyPoint::max()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::Current().SteadyNow());
            // The wait is shortened to the next deadline plus 1 ms, kept between 0 and tick. For
            // example, with a 100 ms tick, a deadline 30 ms away gives 31 ms, and a passed
            // deadline gives 0 ms. The extra millisecond ensures the deadline has passed when Tick
            // runs.
            wait = std::clamp(left + std::chrono::milliseconds(1), std::chrono::milliseconds(0), options.tick);
        }
        // An interrupted poll still goes through the rest of the loop body, so Tick and the time
        // checks run.
        if (::poll(fds, n, static_cast<int>(wait.count())) < 0 && errno != EINTR) break;
        if (fds[0].revents) break;  // the server stops
        if (fds[1].revents) {
            // Its place went to a newcomer before it logged in (a login since was refused).
            control.SendResponse(kTooManyUsers);
            break;
        }

        for (nfds_t i = controlIndex + 1; i < n; ++i)
            if (fds[i].revents) control.OnDataEvents(data[i], fds[i].revents);
        if (fds[controlIndex].revents) {
            // A read that finds nothing, signalled by EAGAIN or EWOULDBLOCK, is not an error, and
            // the loop polls again.
            const ssize_t got = m_control.RecvNow(block, sizeof block);
            if (got == 0) break;  // the client closed the control connection
            if (got < 0 && m_control.LastError() != EAGAIN && m_control.LastError() != EWOULDBLOCK) {
                m_host->PeerLogFrom(StrFormat("CFTPControlSocket: OnReceive error = %d", m_control.LastError()),
                                    IPv4Text(m_peer.address));
                break;
            }
            // Only the whole lines in it count as activity (the control connection tells).
            if (got > 0) control.OnReceive(std::string_view(block, static_cast<std::size_t>(got)));
        }
        // Tick runs on every pass, including passes where poll only timed out.
        control.Tick();
        const Clock::SteadyPoint now = Clock::Current().SteadyNow();
        // This is measured from acceptance, not from the last activity, so a client that keeps
        // sending without logging in is still cut off.
        if (!control.HasLoggedIn() && now - m_accepted > options.loginDeadline) {
            const std::string peer = IPv4Text(m_peer.address);
            const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(options.loginDeadline).count();
            m_host->PeerLog(StrFormat("CFTPConnectThread: no login within %lld s from %s, disconnected", seconds, peer.c_str()),
                            StrFormat("CFTPConnectThread: no login within %lld s from other addresses, disconnected", seconds));
            control.SendResponse("421 Login timed out, closing control connection.");
            break;
        }
        // The idle check also applies after login, and a 426 reply is sent before the connection
        // ends.
        if (now - m_lastActivity > options.idleTimeout) {
            control.SendResponse("426 Connection timed out, aborting transfer");
            break;
        }
    }
}
