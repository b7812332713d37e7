#pragma once
// The active-mode data connection (after PORT): it connects to the client. An upload
// is recorded only when it is one whole JPEG picture (FF D8 ... FF D9, a trailing CR LF
// dropped) and, with the frame header, stays below 102400 bytes.

#include "servers/FtpConnection.h"
#include "servers/FtpDataTransfer.h"

class CFTPDataSocketA : public FtpDataTransfer {
public:
    static constexpr std::size_t kCapacity = 102400;
    static constexpr std::size_t kHeaderRoom = 101;  // the frame header's bytes

    explicit CFTPDataSocketA(CFTPControlSocket& owner);

    // Begins the connect.
    IFtpConnection::ConnectStart Connect(const IPv4Endpoint& to, SocketWaker* waker);

    bool ConnectFailed() const override { return m_connectFailed; }
    int PollFd() const override;
    short PollEvents() const override;
    void OnPollEvents(short revents) override;

protected:
    const char* CheckUpload(std::span<const std::uint8_t> upload, std::size_t& length) override;
    bool TakeBlock(std::size_t received, std::size_t n) override;

private:
    Socket m_connecting;
    bool m_connectFailed = false;
    bool m_tooLarge = false;
};
