#pragma once
// The work shared by both kinds of data connection once connected: sending a listing
// or a file in blocks as the socket takes them, and taking an upload in blocks into a
// spool until the client closes, then recording it as one whole frame. The final reply
// goes out after the data socket is closed.

#include "platform/Clock.h"
#include "platform/Socket.h"
#include "servers/FtpDataConnection.h"
#include "servers/User.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

class CFTPControlSocket;
class UploadSpool;

class FtpDataTransfer : public IFtpDataConnection {
public:
    static constexpr std::size_t kBlock = 4096;

    ~FtpDataTransfer() override;

    bool Connected() const override { return m_connected; }
    bool ConnectFailed() const override { return false; }
    bool Busy() const override { return m_work != Work::None; }
    void SendListing(std::string text) override;
    void RetrieveFile(const std::string& fsPath) override;
    void StoreFile(const std::string& accountName) override;
    int PollFd() const override;
    short PollEvents() const override;
    void OnPollEvents(short revents) override;

protected:
    // logName begins the log lines of this kind of connection.
    FtpDataTransfer(CFTPControlSocket& owner, const char* logName);

    // The upload as received: nullptr to record the picture (length may be shortened),
    // else the refusal's reply.
    virtual const char* CheckUpload(std::span<const std::uint8_t> upload, std::size_t& length) = 0;
    // A block of n bytes is about to be taken; false to drop it (the upload is refused).
    virtual bool TakeBlock(std::size_t received, std::size_t n) = 0;

    // The data socket is connected: the transfer may begin.
    void SetConnected(Socket socket);
    void Log(const std::string& text) const;

    CFTPControlSocket& m_owner;
    const char* m_logName;
    Socket m_socket;
    bool m_connected = false;

private:
    enum class Work { None, Listing, Retrieve, Store };

    void SendStep();
    void ReceiveStep();
    void FinishUpload();
    // Closes the socket (and the file) and ends the transfer with the reply.
    void End(const std::string& reply);

    Work m_work = Work::None;
    std::string m_text;       // listing
    int m_file = -1;          // file sent
    long long m_position = 0;
    long long m_length = 0;
    CUser m_account;          // the account an upload is recorded for
    LocalTime m_begun;
    std::unique_ptr<UploadSpool> m_spool;
    bool m_dropped = false;   // a block of the upload was dropped
};
