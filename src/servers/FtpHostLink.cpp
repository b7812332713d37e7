/*
 * Forwards a session's calls to the CFTPServer through With. With holds a shared lock and does
 * nothing once Cut has cleared the pointer. Cut takes the exclusive lock, so it waits out every
 * call already in the server. After the cut, calls that return a value give their starting value:
 * -1, false or an empty string. The welcome and goodbye texts and the counting of failed logins do
 * not need the server.
 */
#include "servers/FtpHostLink.h"

#include "platform/Clock.h"
#include "servers/FTPServer.h"

#include <mutex>

FtpHostLink::FtpHostLink(CFTPServer& server, const FtpServerOptions& options)
    : m_server(&server),
      m_options(options),
      m_peers(options.maxNotLoggedInPerAddress, options.maxFailuresPerName, options.takeoverWait) {}

// The exclusive lock is granted only when no With holds the shared lock, so on return no call is
// inside the server.
void FtpHostLink::Cut() {
    std::unique_lock lock(m_lock);
    m_server = nullptr;
}

template <class F>
void FtpHostLink::With(F f) {
    std::shared_lock lock(m_lock);
    if (m_server) f(*m_server);
}

bool FtpHostLink::IsMaxUsers() {
    bool max = false;
    With([&](CFTPServer& s) { max = s.IsMaxUsers(); });
    return max;
}

std::string FtpHostLink::GetWelcomeMessage() { return CFTPServer::kWelcome; }

void FtpHostLink::SessionEnded() {
    With([](CFTPServer& s) { s.SessionEnded(); });
}

// Stays -1 when the link is cut, the same as for an unknown name.
int FtpHostLink::GetUser(std::string_view name, CUser& out) {
    int index = -1;
    With([&](CFTPServer& s) { index = s.GetUser(name, out); });
    return index;
}

bool FtpHostLink::GetAnalogCamera(std::string_view name, CCamera& out) {
    bool found = false;
    With([&](CFTPServer& s) { found = s.GetAnalogCamera(name, out); });
    return found;
}

std::string FtpHostLink::CameraLoginUser() {
    std::string user;
    With([&](CFTPServer& s) { user = s.CameraLoginUser(); });
    return user;
}

std::string FtpHostLink::GoodbyeMessage() { return CFTPServer::kGoodbye; }

void FtpHostLink::AddTraceLine(const std::string& text) {
    With([&](CFTPServer& s) { s.AddTraceLine(text); });
}

void FtpHostLink::AddClient(const std::string& user, const std::string& address, int port) {
    With([&](CFTPServer& s) { s.AddClient(user, address, port); });
}

void FtpHostLink::RemoveClient(const std::string& user) {
    With([&](CFTPServer& s) { s.RemoveClient(user); });
}

// The failure is counted in m_peers even after a cut, because the limits belong to the run and not
// to the server.
void FtpHostLink::LoginFailed(const std::string& text, const std::string& address, const FtpLoginName& name) {
    m_peers.LoginFailed(address, name, Clock::Current().SteadyNow());
    PeerLogFrom(text, address);
}

bool FtpHostLink::LoginRefused(const std::string& address, const FtpLoginName& name) {
    return m_peers.NameRefused(address, name, Clock::Current().SteadyNow());
}

void FtpHostLink::PeerLog(const std::string& text, const std::string& overflow) {
    With([&](CFTPServer& s) { s.PeerLog(text, overflow); });
}
