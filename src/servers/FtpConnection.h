#pragma once
// What the control connection asks of the session that runs it: the control socket,
// the session's identity and the data sockets.

#include "platform/Socket.h"

#include <cstdint>
#include <memory>
#include <string_view>

class CFTPControlSocket;
class IFtpDataConnection;

class IFtpConnection {
public:
    virtual ~IFtpConnection() = default;

    // Sends the bytes in one send; false when that failed.
    virtual bool Send(std::string_view bytes) = 0;
    // Closes the control connection; the session then ends.
    virtual void Close() = 0;
    // The session thread's id, for the status lines.
    virtual unsigned ThreadId() const = 0;
    virtual IPv4Endpoint Peer() const = 0;
    // Where the client reached the station.
    virtual IPv4Endpoint Local() const = 0;
    // A whole command line came, or a reply or data went: the idle time starts again.
    virtual void NoteActivity() = 0;
    // A login has succeeded (before its reply goes out). False when the connection is to
    // end without it: its place went to a newcomer while it had not logged in.
    virtual bool LoggedIn() = 0;

    // A passive data connection listening on the control connection's local address;
    // port receives its port. nullptr when no socket can be made, with error its errno.
    virtual std::unique_ptr<IFtpDataConnection> ListenPassive(CFTPControlSocket& owner, std::uint16_t& port,
                                                              int& error) = 0;

    enum class ConnectStart { Started, SocketFailed, ConnectFailed };
    // An active data connection that connects to the client.
    virtual std::unique_ptr<IFtpDataConnection> ConnectActive(CFTPControlSocket& owner, const IPv4Endpoint& to,
                                                              ConnectStart& result) = 0;
};
