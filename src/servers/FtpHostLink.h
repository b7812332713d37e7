#pragma once
// What a session holds of its server: the server's calls while the server is there,
// and the options, the waker and the per-address limits of the run that accepted it,
// which last as long as the sessions of that run. The server cuts the link before it goes, so that a session left
// running at the program's end reaches nothing of it. Any thread.

#include "platform/SocketWaker.h"
#include "servers/FtpPeerLimits.h"
#include "servers/FtpServerOptions.h"
#include "servers/FtpSessionHost.h"

#include <shared_mutex>

class CFTPServer;

class FtpHostLink : public IFtpSessionHost {
public:
    FtpHostLink(CFTPServer& server, const FtpServerOptions& options);
    FtpHostLink(const FtpHostLink&) = delete;
    FtpHostLink& operator=(const FtpHostLink&) = delete;

    // Later calls reach nothing (they give nothing); returns once no call is in the server.
    void Cut();
    SocketWaker& Waker() { return m_waker; }
    // The run's connections without a login and failed logins, by address (and name).
    FtpPeerLimits& Peers() { return m_peers; }

    bool IsMaxUsers();
    std::string GetWelcomeMessage();
    // A session's last step.
    void SessionEnded();

    // IFtpSessionHost
    int GetUser(std::string_view name, CUser& out) override;
    bool GetAnalogCamera(std::string_view name, CCamera& out) override;
    std::string CameraLoginUser() override;
    std::string GoodbyeMessage() override;
    void AddTraceLine(const std::string& text) override;
    void AddClient(const std::string& user, const std::string& address, int port) override;
    void RemoveClient(const std::string& user) override;
    void LoginFailed(const std::string& text, const std::string& address, const FtpLoginName& name) override;
    bool LoginRefused(const std::string& address, const FtpLoginName& name) override;
    void PeerLog(const std::string& text, const std::string& overflow) override;
    const FtpServerOptions& Options() const override { return m_options; }

private:
    // Runs f(server) while the server is there.
    template <class F>
    void With(F f);

    std::shared_mutex m_lock;
    CFTPServer* m_server;
    const FtpServerOptions m_options;
    SocketWaker m_waker;
    FtpPeerLimits m_peers;
};
