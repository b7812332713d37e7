#pragma once
// A mail server of the test's own on a loopback port, for replies no real server gives.
// It greets, answers each command line by its verb (the script's reply, else the
// default one; DATA "354 go ahead", QUIT "221 bye" and the end of the connection),
// reads the data only after it answered DATA with 354, answers the data's end as the
// script says, and records every line it read. With a greeting "+OK ..." and the
// default "+OK" it is a POP3 server. It serves the given number of connections, one
// after the other, or one connection for each script of a list, in its order.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct MailPeerScript {
    // "RCPT#2" is the second RCPT TO of a connection, "RCPT" every one.
    std::map<std::string, std::string> replies = {};
    std::string greeting = "220 peer.test ESMTP";  // empty: the connection closes at once
    std::string otherwise = "250 ok";
    bool resetAfterGoAhead = false;  // the connection is reset right after the 354
    // The end of the data: its reply after the delay (none when empty), then the
    // dialogue goes on, or the connection is closed or reset.
    enum class After { Dialogue, Close, Reset };
    std::chrono::milliseconds dotDelay{0};
    std::string dotReply = "250 queued";
    After afterDot = After::Dialogue;
};

class ScriptedMailPeer {
public:
    using Script = MailPeerScript;

    explicit ScriptedMailPeer(Script script = {}, int connections = 1);
    explicit ScriptedMailPeer(std::vector<Script> scripts);
    ~ScriptedMailPeer();
    ScriptedMailPeer(const ScriptedMailPeer&) = delete;
    ScriptedMailPeer& operator=(const ScriptedMailPeer&) = delete;

    std::uint16_t Port() const { return m_port; }
    // What it read, once its connections are over.
    std::vector<std::string> Lines();
    bool Read(const std::string& prefix);
    // Ends of the data read so far.
    int Messages() const;

private:
    void Serve();
    void Session(int fd, const Script& script);

    std::vector<Script> m_scripts;  // one a connection
    int m_listener = -1;
    std::uint16_t m_port = 0;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
    int m_messages = 0;
    std::thread m_thread;
};
