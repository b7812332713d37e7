/*
 * Active data connection: Connect starts a non-blocking connect. An immediate success hands the
 * socket to the base at once, while EINPROGRESS leaves it to be polled for writability, after
 * which OnPollEvents checks the connect's error.
 */
#include "servers/FTPDataSocketA.h"

#include <cerrno>
#include <poll.h>

CFTPDataSocketA::CFTPDataSocketA(CFTPControlSocket& owner) : FtpDataTransfer(owner, "CFTPDataSocketA") {}

IFtpConnection::ConnectStart CFTPDataSocketA::Connect(const IPv4Endpoint& to, SocketWaker* waker) {
    if (!m_connecting.Create(waker)) return IFtpConnection::ConnectStart::SocketFailed;
    const int result = m_connecting.BeginConnect(to.address, to.port);
    if (result == 0) {
        SetConnected(std::move(m_connecting));
    } else if (result != EINPROGRESS) {
        m_connecting.Close();
        return IFtpConnection::ConnectStart::ConnectFailed;
    }
    return IFtpConnection::ConnectStart::Started;
}

int CFTPDataSocketA::PollFd() const {
    if (m_connected) return FtpDataTransfer::PollFd();
    // After a failed connect has closed the socket, -1 keeps it out of the poll, since poll
    // ignores negative descriptors.
    return m_connecting.Valid() ? m_connecting.Fd() : -1;
}

short CFTPDataSocketA::PollEvents() const { return m_connected ? FtpDataTransfer::PollEvents() : POLLOUT; }

void CFTPDataSocketA::OnPollEvents(short revents) {
    if (m_connected) {
        FtpDataTransfer::OnPollEvents(revents);
        return;
    }
    if (!m_connecting.Valid()) return;
    // A failure is only recorded here; the owner sees it through ConnectFailed.
    if (m_connecting.ConnectError() != 0) {
        m_connecting.Close();
        m_connectFailed = true;
        return;
    }
    SetConnected(std::move(m_connecting));
}
