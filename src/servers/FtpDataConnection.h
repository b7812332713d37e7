#pragma once
// A data connection as its control connection sees it: it gets connected (the client
// connects to it after PASV, or it connects to the client after PORT), then carries
// one listing, file or upload. It sends the transfer's final reply itself and then asks
// the control connection to destroy it. The session's poll loop drives it.

#include <string>

class IFtpDataConnection {
public:
    virtual ~IFtpDataConnection() = default;

    virtual bool Connected() const = 0;
    // The connect to the client was refused (PORT).
    virtual bool ConnectFailed() const = 0;
    // A transfer runs on it.
    virtual bool Busy() const = 0;

    virtual void SendListing(std::string text) = 0;
    virtual void RetrieveFile(const std::string& fsPath) = 0;
    // Records the upload for the account of that name, read again from the store.
    virtual void StoreFile(const std::string& accountName) = 0;

    // Its descriptor (-1: none) and the events it waits for.
    virtual int PollFd() const = 0;
    virtual short PollEvents() const = 0;
    virtual void OnPollEvents(short revents) = 0;
};
