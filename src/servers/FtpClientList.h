#pragma once
// The clients the FTP bar lists: one row per user name (compared ignoring case) with
// the address and port of its first connection and the number of its connections. A
// row goes when the last connection of its user ends. Any thread.

#include <mutex>
#include <string>
#include <vector>

struct FtpClientRow {
    std::string user;
    std::string address;
    int port = 0;
    int connections = 0;
    bool operator==(const FtpClientRow&) const = default;
};

class FtpClientList {
public:
    // An empty name is not listed.
    void Add(const std::string& user, const std::string& address, int port);
    void Remove(const std::string& user);
    void Clear();
    std::vector<FtpClientRow> Rows() const;

private:
    mutable std::mutex m_mutex;
    std::vector<FtpClientRow> m_rows;
};
