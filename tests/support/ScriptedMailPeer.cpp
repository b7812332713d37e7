/*
 * Serves scripted mail dialogues on a loopback port from one thread. Serve accepts one connection
 * per script, in order, and Session runs each one: it greets, reads CRLF lines, records them under
 * m_mutex, and replies by verb or ends the data. Lines() joins the thread, so it returns only
 * after every connection is over. Messages() can be read at any time.
 */
#include "support/ScriptedMailPeer.h"

#include "support/LoopbackListener.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

void SendLine(int fd, const std::string& reply) {
    // MSG_NOSIGNAL keeps a client that has already closed from raising SIGPIPE in the test
    // process; the result of send is ignored.
    const std::string line = reply + "\r\n";
    ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
}

// Closes with a reset (RST) instead of the orderly end.
void Reset(int fd) {
    // Lingering on with a zero time-out makes close send a reset and drop unsent data.
    const linger hard{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(fd);
}

}  // namespace

// Copies the script once per connection; with 0 connections, Serve returns at once.
ScriptedMailPeer::ScriptedMailPeer(Script script, int connections)
    : ScriptedMailPeer(std::vector<Script>(static_cast<std::size_t>(connections), script)) {}

ScriptedMailPeer::ScriptedMailPeer(std::vector<Script> scripts) : m_scripts(std::move(scripts)) {
    m_listener = ListenOnLoopback(m_port);
    m_thread = std::thread([this] { Serve(); });
}

ScriptedMailPeer::~ScriptedMailPeer() {
    ::shutdown(m_listener, SHUT_RDWR);
    // The listener is closed only after the join, so Serve never polls a closed descriptor.
    if (m_thread.joinable()) m_thread.join();
    ::close(m_listener);
}

std::vector<std::string> ScriptedMailPeer::Lines() {
    // Blocks until Serve has finished; a second call finds the thread joined and returns the same
    // lines.
    if (m_thread.joinable()) m_thread.join();
    return m_lines;
}

bool ScriptedMailPeer::Read(const std::string& prefix) {
    for (const std::string& line : Lines())
        if (line.rfind(prefix, 0) == 0) return true;
    return false;
}

int ScriptedMailPeer::Messages() const {
    std::lock_guard lock(m_mutex);
    return m_messages;
}

void ScriptedMailPeer::Serve() {
    for (const Script& script : m_scripts) {
        pollfd p{m_listener, POLLIN, 0};
        // Each connection must arrive within 10 s; a time-out or an error ends Serve, and the
        // remaining scripts go unserved.
        if (::poll(&p, 1, 10000) != 1) return;
        const int fd = ::accept(m_listener, nullptr, nullptr);
        if (fd < 0) return;
        Session(fd, script);
    }
}

void ScriptedMailPeer::Session(int fd, const Script& script) {
    if (script.greeting.empty()) {
        ::close(fd);
        return;
    }
    SendLine(fd, script.greeting);
    std::map<std::string, int> seen;
    bool inData = false;
    std::string buffer;
    char chunk[4096];
    // The loop ends when the client closes or on an error; buffer keeps a partial line between
    // reads.
    for (ssize_t n; (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;) {
        buffer.append(chunk, static_cast<std::size_t>(n));
        for (std::size_t eol; (eol = buffer.find("\r\n")) != std::string::npos;) {
            const std::string line = buffer.substr(0, eol);
            buffer.erase(0, eol + 2);
            {
                std::lock_guard lock(m_mutex);
                // Every line is recorded, including data lines and the final ".".
                m_lines.push_back(line);
            }
            if (inData) {
                // Data lines get no reply; only a line that is exactly "." ends the data.
                if (line != ".") continue;
                inData = false;
                {
                    std::lock_guard lock(m_mutex);
                    ++m_messages;
                }
                // A client that gives up (or goes) while the reply waits ends the connection.
                pollfd p{fd, POLLIN, 0};
                // poll returns 0 only if the client sent nothing and did not hang up during the
                // delay. For example, with a 2000 ms delay, a client that closes after 1 s gets a
                // close and no reply.
                if (script.dotDelay.count() > 0 && ::poll(&p, 1, static_cast<int>(script.dotDelay.count())) != 0) {
                    ::close(fd);
                    return;
                }
                if (!script.dotReply.empty()) SendLine(fd, script.dotReply);
                if (script.afterDot == Script::After::Close) {
                    ::close(fd);
                    return;
                }
                if (script.afterDot == Script::After::Reset) {
                    Reset(fd);
                    return;
                }
                continue;
            }
            // The verb is the first four characters, case as sent, so "MAIL FROM:<a>" gives
            // "MAIL"; a shorter line is used whole.
            const std::string verb = line.substr(0, 4);
            const std::string nth = verb + "#" + std::to_string(++seen[verb]);
            // Counts are per verb and per connection, so the third RCPT looks up "RCPT#3" first
            // and then "RCPT".
            const auto scripted = script.replies.count(nth) ? script.replies.find(nth) : script.replies.find(verb);
            std::string reply = scripted != script.replies.end() ? scripted->second : script.otherwise;
            // The DATA and QUIT defaults apply only when neither key is scripted; every other
            // unscripted verb gets otherwise.
            if (scripted == script.replies.end() && verb == "DATA") reply = "354 go ahead";
            if (scripted == script.replies.end() && verb == "QUIT") reply = "221 bye";
            SendLine(fd, reply);
            // Data mode starts only on a reply beginning with 354, so a scripted DATA "554 no"
            // keeps the dialogue in command mode.
            if (verb == "DATA" && reply.rfind("354", 0) == 0) {
                if (script.resetAfterGoAhead) {
                    Reset(fd);
                    return;
                }
                inData = true;
            }
            // QUIT ends the connection after its reply, whatever that reply is.
            if (verb == "QUIT") {
                ::close(fd);
                return;
            }
        }
    }
    ::close(fd);
}
