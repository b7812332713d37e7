#pragma once
// One FTP client: a thread of its own that greets the client (or refuses it when too
// many are connected), runs its control connection and data connections in one poll
// loop, and ends it after the idle time-out (only whole command lines, replies and
// data count as activity), when it has not logged in within the login deadline, on
// QUIT, when the client closes, when its place is given to a newcomer before its login,
// or when the run's waker is woken. The server's connection count includes the session
// from its accept until the thread's last step; its address's count of connections
// without a login, from its accept until its first login, its end or its place going to
// a newcomer. The session reaches its server only through the link of the run that
// accepted it.

#include "platform/Clock.h"
#include "platform/Socket.h"
#include "servers/FtpConnection.h"
#include "servers/FtpHostLink.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class CFTPConnectThread : public IFtpConnection {
public:
    // control: accepted with the link's waker, and admitted by the link's Peers() as
    // waiting. placeGiven: a connection without a login gave its place to this one, so it
    // is served though the server is full until that one has ended.
    CFTPConnectThread(std::shared_ptr<FtpHostLink> host, Socket control, const IPv4Endpoint& peer,
                      std::shared_ptr<FtpPeerLimits::Waiting> waiting, bool placeGiven = false);
    // Joins the thread.
    ~CFTPConnectThread() override;
    CFTPConnectThread(const CFTPConnectThread&) = delete;
    CFTPConnectThread& operator=(const CFTPConnectThread&) = delete;

    // Starts the thread; raises std::system_error when it cannot.
    void Start();
    bool Done() const { return m_done.load(std::memory_order_acquire); }
    // Whether the thread has ended by the deadline.
    bool WaitDone(std::chrono::steady_clock::time_point deadline) const;
    FtpHostLink& Host() { return *m_host; }
    // Lets a thread that has not ended run on without this object's owner: the object is
    // left to it and goes with its last step (only once the link is cut). False when the
    // thread has ended: the owner deletes the object as usual.
    bool Abandon();

    // IFtpConnection, on the session's thread.
    bool Send(std::string_view bytes) override;
    void Close() override { m_closed = true; }
    unsigned ThreadId() const override { return m_threadId; }
    IPv4Endpoint Peer() const override { return m_peer; }
    IPv4Endpoint Local() const override { return m_local; }
    void NoteActivity() override;
    bool LoggedIn() override { return ReleaseAdmission(); }
    std::unique_ptr<IFtpDataConnection> ListenPassive(CFTPControlSocket& owner, std::uint16_t& port, int& error) override;
    std::unique_ptr<IFtpDataConnection> ConnectActive(CFTPControlSocket& owner, const IPv4Endpoint& to,
                                                      ConnectStart& result) override;

private:
    void Run();
    void Serve(CFTPControlSocket& control);
    // The connection no longer counts as one without a login for its address; false when
    // its place had gone to a newcomer before.
    bool ReleaseAdmission();

    void Finish();

    const std::shared_ptr<FtpHostLink> m_host;  // first: its waker outlives the sockets
    Socket m_control;
    IPv4Endpoint m_peer;
    IPv4Endpoint m_local;
    unsigned m_threadId = 0;
    bool m_closed = false;
    const Clock::SteadyPoint m_accepted;
    Clock::SteadyPoint m_lastActivity;
    const std::shared_ptr<FtpPeerLimits::Waiting> m_waiting;
    const bool m_placeGiven;
    bool m_admitted = true;  // counts as a connection without a login of its address
    std::mutex m_endLock;  // orders the last step and Abandon
    std::atomic<bool> m_done{false};
    bool m_abandoned = false;
    std::thread m_thread;
};
