#pragma once
// The FTP server theFtpServer: the FTP accounts, a listening socket on port 21 with an
// accept thread of its own, and one session thread per client (CFTPConnectThread). It
// keeps the FTP bar's client rows and status line, which the bar reads when it is told
// that they changed.
//
// Start, Stop and SetCtlBar are called on the user-interface thread; the rest on any.
// Stop wakes every session at once and joins each that ends within its wait (5 s from
// the wake, and never past the program's stop deadline); one held up outside its
// sockets is joined later, and only its end is left.
// Sessions reach the server through a link of their run (FtpHostLink), which the
// server cuts when it goes; a session still held up then is left to end on its own.

#include "app/FoldedLog.h"
#include "platform/Global.h"
#include "platform/Socket.h"
#include "servers/FTPUserManager.h"
#include "servers/FtpClientList.h"
#include "servers/FtpHostLink.h"
#include "servers/FtpServerOptions.h"

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CFTPConnectThread;

// The FTP bar as the server sees it.
class IFtpServerView {
public:
    virtual ~IFtpServerView() = default;
    // The client rows or the status line changed; called on any thread.
    virtual void ServerChanged() = 0;
};

class CFTPServer {
public:
    static constexpr const char* kWelcome = "Welcome to Sightwarden FTP Server";
    static constexpr const char* kGoodbye = "Bye";
    // The reply to a connection refused for its address before it is served.
    static constexpr const char* kTooManyFromAddress =
        "421 Too many connections from your address, please try again later.";

    // The options are the defaults, unless KAVORN_FTP_LISTEN names "address:port".
    CFTPServer();
    ~CFTPServer();
    CFTPServer(const CFTPServer&) = delete;
    CFTPServer& operator=(const CFTPServer&) = delete;

    // Non-zero when the server listens now; 0 when it runs already or cannot listen.
    int Start();
    // Closes the listening socket and ends every session; the client rows go. Returns
    // within the stop's wait even when a session is held up.
    void Stop();
    // After a stop: whether a session that it could not end still runs, which may reach
    // whatever a session reaches (the log, the camera table, the clock) until it ends.
    bool SessionsStillRunning();
    int IsActive() const { return m_running.load(std::memory_order_acquire); }
    // The bar that shows the server (nullptr: none); a bar also loads users.dat.
    void SetCtlBar(IFtpServerView* bar);

    // While stopped only.
    void SetOptions(const FtpServerOptions& options) { m_options = options; }
    // The port listened on (0 while stopped).
    std::uint16_t Port() const { return m_listener.Port(); }

    CFTPUserManager& Users() { return m_users; }
    int Connections() const { return m_connections.load(std::memory_order_acquire); }
    bool IsMaxUsers() const { return Connections() > m_options.maxUsers; }
    std::vector<FtpClientRow> Clients() const { return m_clients.Rows(); }
    std::string StatusText() const;
    std::string GetWelcomeMessage() const { return kWelcome; }

    // A session's last step (through its link).
    void SessionEnded() { m_connections.fetch_sub(1, std::memory_order_acq_rel); }

    // What the sessions reach through their links (FtpHostLink).
    int GetUser(std::string_view name, CUser& out) { return m_users.GetUser(name, out); }
    bool GetAnalogCamera(std::string_view name, CCamera& out);
    std::string CameraLoginUser();
    void AddTraceLine(const std::string& text);
    void AddClient(const std::string& user, const std::string& address, int port);
    void RemoveClient(const std::string& user);
    // A line that a peer can make repeat, folded (IFtpSessionHost::PeerLog).
    void PeerLog(const std::string& text, const std::string& overflow);
    const FtpServerOptions& Options() const { return m_options; }

private:
    void AcceptLoop();
    void Accept();
    void ReapEnded();
    void Changed();

    CFTPUserManager m_users;
    FtpServerOptions m_options;
    // The run's options and waker, shared with its sessions: made by each start. Before
    // the listener, whose socket the waker holds.
    std::shared_ptr<FtpHostLink> m_link;
    ListenSocket m_listener;
    std::thread m_acceptThread;
    std::mutex m_threadsLock;
    std::list<std::unique_ptr<CFTPConnectThread>> m_threads;
    std::atomic<int> m_running{0};
    std::atomic<int> m_connections{0};
    FtpClientList m_clients;
    // Lines a peer can make repeat (every line of a session, refused and ended
    // connections), folded by text and address.
    FoldedLog m_peerLog;
    mutable std::mutex m_statusLock;
    std::string m_status;
    std::mutex m_barLock;
    IFtpServerView* m_bar = nullptr;
};

extern Global<CFTPServer> theFtpServer;
