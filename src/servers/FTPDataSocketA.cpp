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
    return m_connecting.Valid() ? m_connecting.Fd() : -1;
}

short CFTPDataSocketA::PollEvents() const { return m_connected ? FtpDataTransfer::PollEvents() : POLLOUT; }

void CFTPDataSocketA::OnPollEvents(short revents) {
    if (m_connected) {
        FtpDataTransfer::OnPollEvents(revents);
        return;
    }
    if (!m_connecting.Valid()) return;
    if (m_connecting.ConnectError() != 0) {
        m_connecting.Close();
        m_connectFailed = true;
        return;
    }
    SetConnected(std::move(m_connecting));
}

bool CFTPDataSocketA::TakeBlock(std::size_t received, std::size_t n) {
    if (kHeaderRoom + received + n < kCapacity) return true;
    Log("Jpeg data size error");
    m_tooLarge = true;
    return false;
}

const char* CFTPDataSocketA::CheckUpload(std::span<const std::uint8_t> upload, std::size_t& length) {
    if (m_tooLarge) return "552 Picture too large, nothing recorded.";
    length = upload.size();
    const auto at = [&](std::size_t fromEnd) { return upload[upload.size() - fromEnd]; };
    if (length >= 4 && at(4) == 0xFF && at(3) == 0xD9 && at(2) == 0x0D && at(1) == 0x0A) length -= 2;
    const bool whole = length >= 4 && upload[0] == 0xFF && upload[1] == 0xD8 && upload[length - 2] == 0xFF &&
                       upload[length - 1] == 0xD9;
    return whole ? nullptr : "550 Not a JPEG picture, nothing recorded.";
}
