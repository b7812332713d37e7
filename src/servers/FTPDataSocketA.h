#pragma once
// The active-mode data connection (after PORT): it connects to the client. An upload
// that passes the frame limit is read to its end and then refused.

#include "servers/FtpConnection.h"
#include "servers/FtpDataTransfer.h"

class CFTPDataSocketA : public FtpDataTransfer {
public:
    explicit CFTPDataSocketA(CFTPControlSocket& owner);

    // Begins the connect.
    IFtpConnection::ConnectStart Connect(const IPv4Endpoint& to, SocketWaker* waker);

    bool ConnectFailed() const override { return m_connectFailed; }
    int PollFd() const override;
    short PollEvents() const override;
    void OnPollEvents(short revents) override;

protected:
    bool ReadsPastTheLimit() const override { return true; }

private:
    Socket m_connecting;
    bool m_connectFailed = false;
};
