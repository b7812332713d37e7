#pragma once
// What an FTP session needs of its server: the accounts, the analog cameras of the
// camera login, the status line and the client list of the FTP bar, the failed logins
// and the log of what a peer can make repeat, through which every log line of a session
// goes. Called on the session's thread.

#include "servers/FtpLoginName.h"
#include "servers/FtpServerOptions.h"

#include <string>
#include <string_view>

class CCamera;
class CUser;

class IFtpSessionHost {
public:
    virtual ~IFtpSessionHost() = default;

    // The account of that name (ignoring case) into out: its index, or -1.
    virtual int GetUser(std::string_view name, CUser& out) = 0;
    // The analog camera of that name (ignoring case) into out.
    virtual bool GetAnalogCamera(std::string_view name, CCamera& out) = 0;
    // The user name of the camera login; empty when there is none.
    virtual std::string CameraLoginUser() = 0;
    virtual std::string GoodbyeMessage() = 0;
    // Replaces the FTP bar's status line while the server runs.
    virtual void AddTraceLine(const std::string& text) = 0;
    // The FTP bar's client rows while the server runs.
    virtual void AddClient(const std::string& user, const std::string& address, int port) = 0;
    virtual void RemoveClient(const std::string& user) = 0;
    // A failed login of name from address (dotted): counted for the two, and its log line
    // folded with the others, with the address.
    virtual void LoginFailed(const std::string& text, const std::string& address, const FtpLoginName& name) = 0;
    // Whether logins of name from address are refused for now (too many failed).
    virtual bool LoginRefused(const std::string& address, const FtpLoginName& name) = 0;
    // A log line that a peer can make repeat, folded with the others; overflow stands
    // for it once too many texts are folded.
    virtual void PeerLog(const std::string& text, const std::string& overflow) = 0;
    // The same for a line that names no address: it is written with the peer's.
    void PeerLogFrom(const std::string& text, const std::string& address) {
        PeerLog(text + " (" + address + ")", text + " (other addresses)");
    }
    virtual const FtpServerOptions& Options() const = 0;
};
