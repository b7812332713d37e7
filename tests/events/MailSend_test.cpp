// What the mail client refuses before it connects, and the Date header.

#include "app/LogFile.h"
#include "app/Settings.h"
#include "app/UserNotices.h"
#include "events/MailSend.h"
#include "platform/TextCodec.h"
#include "support/EventDoubles.h"
#include "support/LoopbackListener.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <thread>

namespace {

// An SMTP server of the test's own on a loopback port, for replies no real server gives:
// it greets, answers each command by its verb (a reply of the script, else "250 ok"),
// reads the data only after it answered DATA with 354, and records every line it read.
// A line read as a command that is not one gets "250 ok" too, as from a lenient server.
class ScriptedSmtpPeer {
public:
    // "RCPT#2" is the second RCPT TO, "RCPT" every one.
    explicit ScriptedSmtpPeer(std::map<std::string, std::string> script) : m_script(std::move(script)) {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_listener, 1);
        socklen_t length = sizeof a;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &length);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~ScriptedSmtpPeer() {
        ::shutdown(m_listener, SHUT_RDWR);
        if (m_thread.joinable()) m_thread.join();
        ::close(m_listener);
    }
    std::uint16_t Port() const { return m_port; }
    // What it read, once the client has gone.
    std::vector<std::string> Lines() {
        if (m_thread.joinable()) m_thread.join();
        return m_lines;
    }
    bool Read(const std::string& prefix) {
        for (const std::string& line : Lines())
            if (line.rfind(prefix, 0) == 0) return true;
        return false;
    }

private:
    void Serve() {
        pollfd p{m_listener, POLLIN, 0};
        if (::poll(&p, 1, 10000) != 1) return;
        const int fd = ::accept(m_listener, nullptr, nullptr);
        if (fd < 0) return;
        Send(fd, "220 peer.test ESMTP");
        std::map<std::string, int> seen;
        bool inData = false;
        std::string buffer;
        char chunk[4096];
        for (ssize_t n; (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;) {
            buffer.append(chunk, static_cast<std::size_t>(n));
            for (std::size_t eol; (eol = buffer.find("\r\n")) != std::string::npos;) {
                const std::string line = buffer.substr(0, eol);
                buffer.erase(0, eol + 2);
                m_lines.push_back(line);
                if (inData) {
                    if (line == ".") {
                        inData = false;
                        Send(fd, "250 queued");
                    }
                    continue;
                }
                const std::string verb = line.substr(0, 4);
                const std::string nth = verb + "#" + std::to_string(++seen[verb]);
                const auto scripted = m_script.count(nth) ? m_script.find(nth) : m_script.find(verb);
                std::string reply = scripted != m_script.end() ? scripted->second : "250 ok";
                if (verb == "DATA" && scripted == m_script.end()) reply = "354 go ahead";
                if (verb == "QUIT") reply = "221 bye";
                Send(fd, reply);
                if (verb == "DATA" && reply.rfind("354", 0) == 0) inData = true;
                if (verb == "QUIT") {
                    ::close(fd);
                    return;
                }
            }
        }
        ::close(fd);
    }
    static void Send(int fd, const std::string& reply) {
        const std::string line = reply + "\r\n";
        ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
    }

    std::map<std::string, std::string> m_script;
    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::thread m_thread;
    std::vector<std::string> m_lines;
};

void UseMailSettings(const std::function<void(SettingsState&)>& change) {
    g_Settings.Clear();
    g_Settings.SMTPSVR = "127.0.0.1";
    g_Settings.POPSVR = "127.0.0.1";
    g_Settings.MAILFROM = "station@example.test";
    g_Settings.MAILTO1 = "ops@example.test";
    g_Settings.SUBJECT = "event";
    change(g_Settings);
    PublishSettings();
}

}  // namespace

TEST(MailSend, RefusesLineBreaksInCommandsAndHeaders) {
    const struct {
        const char* key;
        std::function<void(SettingsState&)> change;
    } cases[] = {
        {"MAILFROM", [](SettingsState& s) { s.MAILFROM = "a@b\r\nRCPT TO:<x@y>"; }},
        {"MAILTO2", [](SettingsState& s) { s.MAILTO2 = "c@d\n"; }},
        {"SUBJECT", [](SettingsState& s) { s.SUBJECT = "hi\r\nBcc: x@y"; }},
        {"PSW", [](SettingsState& s) { s.POPEBL = 1; s.PSW = std::string("pw\0x", 4); }},
    };
    QueuedUserNotices notices;
    InstallUserNotices(&notices);
    LoopbackListener server;
    for (const auto& c : cases) {
        UseMailSettings(c.change);
        MailClientOptions options;
        options.smtpPort = options.popPort = server.Port();
        CMailSend job(options);
        EXPECT_EQ(job.MailSendMain(1, "body", "", ""), 1) << c.key;
        EXPECT_EQ(server.Pending(), 0) << c.key;
        EXPECT_EQ(CountEventLog(std::string("MailSendMain: ") + Mb("メール設定に改行文字が含まれています。") + " [" +
                                c.key + "]"),
                  1);
        const std::vector<MessageNotice> boxes = notices.TakeMessages();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find(c.key), std::string::npos);
    }
    EXPECT_EQ(EventLogText().find("pw"), std::string::npos);
    InstallUserNotices(nullptr);
}

TEST(MailSend, NoSenderOrNoRecipientSendsNothing) {
    LoopbackListener server;
    MailClientOptions options;
    options.smtpPort = server.Port();
    UseMailSettings([](SettingsState& s) { s.MAILFROM.clear(); });
    EXPECT_EQ(CMailSend(options).MailSendMain(0, "body", "", ""), 1);
    UseMailSettings([](SettingsState& s) { s.MAILTO1.clear(); });
    EXPECT_EQ(CMailSend(options).MailSendMain(0, "body", "", ""), 1);
    EXPECT_EQ(server.Pending(), 0);
}

TEST(MailSend, DateHeaderCarriesTheMachinesOffset) {
    const std::time_t when = LocalTime::Make(2024, 5, 7, 9, 5, 3).epoch;  // in the tests' zone, JST
    EXPECT_EQ(MailDate(when), "Tue, 07 May 2024 09:05:03 +0900");
    ::setenv("TZ", "<-0330>3:30", 1);
    ::tzset();
    EXPECT_EQ(MailDate(when), "Mon, 06 May 2024 20:35:03 -0330");
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    EXPECT_EQ(MailDate(when), "Tue, 07 May 2024 00:05:03 +0000");
    ::setenv("TZ", "JST-9", 1);
    ::tzset();
}

// Each reply is taken as the answer to the command it follows: a 354 is the go-ahead for
// the data only after DATA, and any other reply that does not fit fails the mail with
// the server's reply in the event log, before any of the message goes out.
TEST(MailSend, EveryReplyMustFitTheCommandItAnswers) {
    const struct {
        const char* what;
        std::map<std::string, std::string> script;
        bool twoRecipients;
        const char* shown;  // nullptr: the mail is sent
        const char* notSent;  // a command the client must not have sent after it
    } cases[] = {
        {"a well-behaved server", {}, true, nullptr, nullptr},
        {"354 to HELO", {{"HELO", "354 go ahead"}}, false, "354 go ahead", "RSET"},
        {"354 to RSET", {{"RSET", "354 go ahead"}}, false, "354 go ahead", "MAIL"},
        {"354 to MAIL FROM", {{"MAIL", "354 go ahead"}}, false, "354 go ahead", "RCPT"},
        {"354 to the only RCPT TO", {{"RCPT", "354 go ahead"}}, false, "354 go ahead", "DATA"},
        {"354 to the first of two", {{"RCPT#1", "354 go ahead"}}, true, "354 go ahead", "RCPT TO:<guard"},
        {"354 to the last of two", {{"RCPT#2", "354 go ahead"}}, true, "354 go ahead", "DATA"},
        {"250 to DATA", {{"DATA", "250 ok"}}, false, "250 ok", "Date:"},
        {"550 to DATA", {{"DATA", "550 no"}}, false, "550 no", "Date:"},
    };
    QueuedUserNotices notices;
    InstallUserNotices(&notices);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UseMailSettings([&](SettingsState& s) {
            if (c.twoRecipients) s.MAILTO3 = "guard@example.test";
        });
        ScriptedSmtpPeer peer(c.script);
        MailClientOptions options;
        options.smtpPort = peer.Port();
        options.timeout = std::chrono::seconds(5);
        const std::string logged = c.shown ? Mb("エラーコード：") + c.shown : std::string();
        const int before = c.shown ? CountEventLog(logged) : 0;
        CMailSend job(options);
        EXPECT_EQ(job.MailSendMain(1, "body", "", ""), c.shown ? 1 : 0);
        const std::vector<MessageNotice> boxes = notices.TakeMessages();
        if (!c.shown) {
            EXPECT_TRUE(peer.Read("Date: "));
            EXPECT_TRUE(peer.Read("QUIT"));
            EXPECT_TRUE(boxes.empty());
            continue;
        }
        EXPECT_EQ(CountEventLog(logged), before + 1);
        EXPECT_EQ(boxes.size(), 1u);
        if (!boxes.empty()) {
            EXPECT_EQ(boxes[0].text.rfind(logged + "\n", 0), 0u) << boxes[0].text;
        }
        EXPECT_FALSE(peer.Read(c.notSent));
        EXPECT_FALSE(peer.Read("Subject:")) << "the message went out";
    }
    InstallUserNotices(nullptr);
}
