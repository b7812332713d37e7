#pragma once
// The mail client: one mail per job, to the SMTP server of the MAIL settings,
// optionally after a POP3 login (POP before SMTP). The message is built here: the
// Date header with the machine's offset, ISO-2022-JP text, an optional JPEG
// attachment in a MIME multipart body, dot-stuffed. Failures go to the event log;
// message boxes are shown (posted to the user-interface thread) only for the test
// mail. The POP3 password is sent to the POP3 server and nowhere else.

#include "platform/Socket.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/FoldedLog.h"

class SocketWaker;

// The fold of the mail lines into the event log: a mail pass comes about once a minute,
// so their repeats are counted an hour at a time.
class MailLog : public FoldedLog {
public:
    static constexpr std::chrono::minutes kPeriod{60};
    MailLog();
};

struct MailClientOptions {
    std::uint16_t smtpPort = 25;
    std::uint16_t popPort = 110;
    // Each connect and send call; each whole reply, counted from the command it answers
    // (the greeting from the connect), however slowly its bytes come.
    std::chrono::milliseconds timeout{10000};
    // The whole send, the POP3 login and the SMTP dialogue with the data.
    std::chrono::milliseconds sessionLimit{120000};
    // The reply to the end of the data, which a server that checks the mail may take
    // long to give (RFC 5321 4.5.3.2.6); the session's limit does not cut it.
    std::chrono::milliseconds dataReplyTimeout{600000};
    SocketWaker* waker = nullptr;  // wakes a blocked session from another thread
    FoldedLog* log = nullptr;      // folds the event-log lines; none: each is written
};

class CMailSend {
public:
    // Dialogue states; 7 and 8 end a session. 4 waits for the answer to the last
    // RCPT TO, kDataSent for the answer to DATA, the only one a 354 may answer.
    static constexpr int kSent = 7;
    static constexpr int kFailed = 8;
    static constexpr int kDataSent = 9;

    enum class Server { Smtp, Pop };

    // A 5xx reply that refused one recipient, or the mail's data (recipient empty): the
    // server's last reply line, cut to kLoggedReply bytes.
    struct Refusal {
        std::string recipient;
        std::string reply;
        bool operator==(const Refusal&) const = default;
    };
    static constexpr std::size_t kLoggedReply = 200;

    explicit CMailSend(MailClientOptions options = {});
    virtual ~CMailSend() = default;

    // Sends one mail: 0 when the server took it (a 250 reply after the data, whatever
    // becomes of QUIT and the connection then), 1 otherwise. With showMessages 1 (the test mail) failures are shown in message
    // boxes and the text is the fixed test text instead of the body. A picture path
    // and name attach that JPEG file.
    // An event mail (showMessages 0) goes to the recipients the server takes: one that
    // it refuses for good (5xx) is left out, and the data goes when at least one got
    // 250. Any other reply to a recipient (a 4xx) fails the mail before its data, so it
    // can go to all of them later. The test mail fails at the first refused recipient.
    int MailSendMain(int showMessages, const std::string& body, const std::string& picturePath,
                     const std::string& pictureName);

    // Connects the job's socket to host (name or dotted address) on port: 0 or 1.
    int ConnectClient(Server server, std::uint16_t port, const std::string& host, int showMessages);
    // Sends every byte (at most 100 send calls): 0, or -1 after its log line.
    int MailData_Send(std::string_view data, int showMessages);

    // Handle one whole reply (all its lines), send the next command, move the state.
    void cmp_popdata(const std::string& reply, int showMessages);
    void cmp_smtpdata(const std::string& reply, int showMessages);

    int State() const { return m_state; }
    // After MailSendMain: the recipients refused for good, then a 5xx to the end of the data.
    const std::vector<Refusal>& Refusals() const { return m_refusals; }
    // After a failed MailSendMain: the server refused the mail for good (a 5xx to the end
    // of its data, or to every recipient), so sending it again would fail the same way.
    bool RefusedForGood() const { return m_refusedForGood; }

private:
    using TimePoint = std::chrono::steady_clock::time_point;

    // Sets the socket's time-outs to what is left until end, within the whole send's
    // limit until the data is out; false when nothing is left.
    bool LimitWaits(TimePoint end);
    void Log(const std::string& text);
    int SendCommand(Server server, const std::string& command, int showMessages);
    int SendAll(Server server, std::string_view data, int showMessages);
    int RunSession(Server server, int showMessages);
    bool SendMessage(int showMessages);
    void Fail(int showMessages, const char* logLine, const char* boxText = nullptr);
    // The reply to a RCPT TO: false when it ends the session.
    bool TakeRecipientReply(const std::string& reply, int showMessages);

    MailClientOptions m_options;
    std::string m_body;
    std::string m_picturePath;
    std::string m_pictureName;
    int m_state = 0;
    int m_recipient = 0;
    std::string m_asked;      // the recipient whose RCPT TO awaits its reply
    int m_accepted = 0;       // recipients answered 250
    std::vector<Refusal> m_refusals;
    bool m_refusedForGood = false;
    Socket m_socket;
    bool m_atLineStart = true;  // of the data, for dot-stuffing
    bool m_dataOut = false;     // the end of the data has been sent
    TimePoint m_sessionEnd{};   // the whole send's limit
    TimePoint m_replyEnd{};     // the deadline of the reply awaited
};

// The message box (test mail only) and the event-log line of a reply that does not
// fit: "エラーコード：" + the reply + the text of its code; folded by log when given.
void ShowSmtpError(const std::string& reply, FoldedLog* log = nullptr);

// Date header value of a moment: "Tue, 07 May 2024 09:05:03 +0900", with the offset
// of the machine's time zone at that moment.
std::string MailDate(std::time_t when);

// CR, LF or NUL anywhere: the text cannot go into a command or a header.
bool HasLineBreak(std::string_view text);
