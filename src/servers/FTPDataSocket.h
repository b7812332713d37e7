#pragma once
// The passive-mode data connection (after PASV): it listens on the address where the
// client reached the station and takes one connection, from the client's own address
// only. An upload that passes the frame limit is ended there.

#include "servers/FtpDataTransfer.h"

class CFTPDataSocket : public FtpDataTransfer {
public:
    // client: the control connection's peer address, the only one accepted.
    CFTPDataSocket(CFTPControlSocket& owner, const IPv4Address& client);

    // Listens on address (port 0: a free one); false when no socket can be made, with
    // error its errno.
    bool Listen(const IPv4Address& address, SocketWaker* waker, int& error);
    std::uint16_t Port() const { return m_listener.Port(); }

    int PollFd() const override;
    short PollEvents() const override;
    void OnPollEvents(short revents) override;

protected:
    bool ReadsPastTheLimit() const override { return false; }

private:
    void OnAccept();

    IPv4Address m_client;
    ListenSocket m_listener;
};
