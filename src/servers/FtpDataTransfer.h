#pragma once
// The work shared by both kinds of data connection once connected: sending a listing
// or a file in blocks as the socket takes them, and taking an upload in blocks until the
// client closes, then recording it as one frame when it is one structurally whole JPEG
// picture (servers/FtpUploadPicture.h) that stays, with the frame header, below 102400
// bytes. An upload cut off midway is no whole picture and is not recorded. The final
// reply goes out after the data socket is closed.

#include "platform/Clock.h"
#include "platform/Socket.h"
#include "servers/FtpDataConnection.h"
#include "servers/User.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CFTPControlSocket;

class FtpDataTransfer : public IFtpDataConnection {
public:
    static constexpr std::size_t kBlock = 4096;
    static constexpr std::size_t kCapacity = 102400;  // frame header and picture stay below it
    static constexpr std::size_t kHeaderRoom = 101;   // the frame header's bytes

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

    // Whether an upload past the limit is still read to its end (and then refused), or
    // ended at once.
    virtual bool ReadsPastTheLimit() const = 0;

    // The data socket is connected: the transfer may begin.
    void SetConnected(Socket socket);
    // A line of this connection, which its client can make repeat: folded with the
    // peer's address, through the session's host.
    void Log(const std::string& text) const;

    CFTPControlSocket& m_owner;
    const char* m_logName;
    Socket m_socket;
    bool m_connected = false;

private:
    enum class Work { None, Listing, Retrieve, Store };

    void SendStep();
    void ReceiveStep();
    // nullptr when the upload is a picture to record (length: its bytes), else the
    // refusal's reply.
    const char* CheckUpload(std::size_t& length) const;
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
    std::vector<std::uint8_t> m_upload;
    bool m_tooLarge = false;  // the upload passed the limit
};
