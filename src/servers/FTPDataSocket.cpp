/*
 * Passive data connection: until a peer from the client's address is accepted, the listening
 * socket is what gets polled for readability, and after that polling and events pass to the
 * FtpDataTransfer base. Peers from other addresses are closed and logged through the host's folded
 * peer log.
 */
#include "servers/FTPDataSocket.h"

#include "platform/StringFormat.h"
#include "servers/FTPControlSocket.h"
#include "servers/FtpSessionHost.h"

#include <poll.h>

CFTPDataSocket::CFTPDataSocket(CFTPControlSocket& owner, const IPv4Address& client)
    : FtpDataTransfer(owner, "CFTPDataSocket"), m_client(client) {}

bool CFTPDataSocket::Listen(const IPv4Address& address, SocketWaker* waker, int& error) {
    // Backlog 5; the address's port 0 lets the system choose, which Port reports.
    if (m_listener.Listen(address, 0, 5, waker)) return true;
    error = m_listener.LastError();
    return false;
}

int CFTPDataSocket::PollFd() const { return m_connected ? FtpDataTransfer::PollFd() : m_listener.Fd(); }

short CFTPDataSocket::PollEvents() const { return m_connected ? FtpDataTransfer::PollEvents() : POLLIN; }

void CFTPDataSocket::OnPollEvents(short revents) {
    if (m_connected)
        FtpDataTransfer::OnPollEvents(revents);
    else
        OnAccept();
}

void CFTPDataSocket::OnAccept() {
    Socket accepted;
    IPv4Endpoint peer;
    // Drains every queued connection this round: a stranger is closed and the loop goes on, while
    // the first peer from the client's address ends it.
    while (m_listener.Accept(accepted, peer)) {
        if (peer.address != m_client) {
            // Someone else than the client: refused, and the wait for the client goes on.
            m_owner.Host().PeerLog(StrFormat("%s: data connection from %s refused", m_logName, IPv4Text(peer.address).c_str()),
                                   StrFormat("%s: data connection from other addresses refused", m_logName));
            accepted.Close();
            continue;
        }
        // Closing the listener keeps a second connection from being taken.
        m_listener.Close();
        SetConnected(std::move(accepted));
        return;
    }
}
