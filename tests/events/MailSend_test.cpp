// What the mail client refuses before it connects, the Date header, the replies it takes,
// the end of the data and the fold of its lines.

#include "app/LogFile.h"
#include "app/Settings.h"
#include "app/UserNotices.h"
#include "events/MailSend.h"
#include "platform/SocketWaker.h"
#include "platform/TextCodec.h"
#include "support/EventDoubles.h"
#include "support/LoopbackListener.h"
#include "support/ScriptedMailPeer.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <optional>
#include <vector>

namespace {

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
        ScriptedMailPeer peer({.replies = c.script});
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

// The reply to the end of the data has a deadline of its own, which neither the time-out
// of the other replies nor the whole send's limit cuts, and a 250 to it means the mail
// is sent, whatever becomes of QUIT and the connection after it. A stop ends the wait
// at once.
TEST(MailSend, TheEndOfTheDataHasADeadlineOfItsOwnAndA250MeansSent) {
    using namespace std::chrono_literals;
    using After = ScriptedMailPeer::Script::After;
    const struct {
        const char* what;
        std::chrono::milliseconds delay;  // of the reply to the end of the data
        const char* reply;
        After after;
        std::chrono::milliseconds dataReply;  // the client's deadline for it
        std::chrono::milliseconds wake;       // a stop after this; 0: none
        int result;
        const char* shown;  // the box of a failed test mail
    } cases[] = {
        {"a reply later than the other replies' time-out and the send's limit", 1500ms, "250 queued",
         After::Dialogue, 10s, 0ms, 0, nullptr},
        {"250, then the connection is reset", 0ms, "250 queued", After::Reset, 10s, 0ms, 0, nullptr},
        {"250, then the connection closes", 0ms, "250 queued", After::Close, 10s, 0ms, 0, nullptr},
        {"a reply later than its own deadline", 3000ms, "250 queued", After::Dialogue, 500ms, 0ms, 1,
         "SMTPサーバー通信中に受信エラーが発生しました。"},
        {"a refusal", 0ms, "554 5.7.1 content refused", After::Dialogue, 10s, 0ms, 1, "エラーコード：554"},
        {"the connection closes before the reply", 0ms, "", After::Close, 10s, 0ms, 1,
         "SMTPサーバー通信中に受信エラーが発生しました。"},
        {"a stop while it waits", 30s, "250 queued", After::Dialogue, 60s, 300ms, 1,
         "SMTPサーバー通信中に受信エラーが発生しました。"},
    };
    QueuedUserNotices notices;
    InstallUserNotices(&notices);
    UseMailSettings([](SettingsState&) {});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedMailPeer peer({.dotDelay = c.delay, .dotReply = c.reply, .afterDot = c.after});
        SocketWaker waker;
        MailClientOptions options;
        options.smtpPort = peer.Port();
        options.timeout = 500ms;
        options.sessionLimit = 1000ms;
        options.dataReplyTimeout = c.dataReply;
        options.waker = &waker;
        std::future<void> stop;
        if (c.wake.count() > 0)
            stop = std::async(std::launch::async, [&] {
                std::this_thread::sleep_for(c.wake);
                waker.Wake();
            });
        const auto begin = std::chrono::steady_clock::now();
        CMailSend job(options);
        EXPECT_EQ(job.MailSendMain(1, "body", "", ""), c.result);
        const auto took = std::chrono::steady_clock::now() - begin;
        if (stop.valid()) stop.get();
        std::chrono::milliseconds bound = std::min(c.delay, c.dataReply);
        if (c.wake.count() > 0) bound = std::min(bound, c.wake);
        EXPECT_LT(took, bound + 2s) << "the wait did not end at its deadline or the stop";
        EXPECT_EQ(peer.Messages(), 1);
        const std::vector<MessageNotice> boxes = notices.TakeMessages();
        if (!c.shown) {
            EXPECT_TRUE(boxes.empty()) << boxes[0].text;
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text.rfind(Mb(c.shown), 0), 0u) << boxes[0].text;
    }
    InstallUserNotices(nullptr);
}

// Every line that a failing SMTP or POP3 server makes the client write, a thousand mails
// one after the other through one fold (as a pass's or a test mail's): the first line
// and, when the fold ends, one count. The test mail's messages give the most lines.
TEST(MailSend, AServerThatFailsEveryMailAddsOneLineAndACount) {
    constexpr int kMails = 1000;
    using Script = ScriptedMailPeer::Script;
    const Script pop{.greeting = "+OK pop.test", .otherwise = "+OK"};
    auto popWith = [&](std::map<std::string, std::string> replies) {
        Script s = pop;
        s.replies = std::move(replies);
        return s;
    };
    const struct {
        const char* what;
        bool popServer;
        std::optional<Script> script;  // none: nothing listens on the port
        std::vector<const char*> lines;
        bool counted;  // the first line always the same: its count of the other 999
    } cases[] = {
        {"no SMTP server", false, std::nullopt, {"ConnectClient: SMTPサーバーに接続できませんでした。"}, true},
        {"an SMTP server that closes at once", false, Script{.greeting = ""},
         {"MailSendMain: SMTPサーバー通信中に受信エラーが発生しました。"}, true},
        {"an SMTP server that refuses the recipient", false, Script{.replies = {{"RCPT", "550 5.1.1 no such mailbox"}}},
         {"エラーコード：550 5.1.1 no such mailbox"}, true},
        {"an SMTP server that resets the connection after its 354", false, Script{.resetAfterGoAhead = true},
         {"MailData_Send: SMTPサーバー通信中に送信エラーが発生しました。", "cmp_smtpdata: header & subject send error",
          "cmp_smtpdata: message header send error", "cmp_smtpdata: mail message send error",
          "cmp_smtpdata: eof data send error", "MailSendMain: SMTPサーバー通信中に受信エラーが発生しました。"},
         false},
        {"no POP3 server", true, std::nullopt, {"ConnectClient: POPサーバーに接続できませんでした。"}, true},
        {"a POP3 server that closes at once", true, Script{.greeting = ""},
         {"MailSendMain: POPサーバー通信中に受信エラーが発生しました。"}, true},
        {"a POP3 server that is not available", true, Script{.greeting = "-ERR busy"},
         {"cmp_popdata: POPサーバーのサービスが利用可能ではありません。"}, true},
        {"a POP3 server that refuses the user", true, popWith({{"USER", "-ERR no"}}),
         {"cmp_popdata: ユーザIDの認証に失敗しました。"}, true},
        {"a POP3 server that refuses the password", true, popWith({{"PASS", "-ERR no"}}),
         {"cmp_popdata: パスワードの認証に失敗しました。"}, true},
    };
    QueuedUserNotices notices;
    InstallUserNotices(&notices);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<ScriptedMailPeer> peer;
        if (c.script) peer.emplace(*c.script, kMails);
        std::uint16_t port = peer ? peer->Port() : 0;
        if (!peer) {
            LoopbackListener gone;
            port = gone.Port();
        }
        UseMailSettings([&](SettingsState& s) {
            s.POPEBL = c.popServer ? 1 : 0;
            s.USERID = "user";
            s.PSW = "secret";
        });
        std::vector<int> before;
        for (const char* line : c.lines) before.push_back(CountEventLog(Mb(line)));
        {
            MailLog fold;
            MailClientOptions options;
            options.smtpPort = options.popPort = port;
            options.timeout = std::chrono::seconds(5);
            options.log = &fold;
            for (int i = 0; i < kMails; ++i) {
                ASSERT_EQ(CMailSend(options).MailSendMain(1, "body", "", ""), 1);
                notices.TakeMessages();
            }
            fold.FlushAll();
        }
        int seen = 0;
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            const int added = CountEventLog(Mb(c.lines[i])) - before[i];
            EXPECT_LE(added, 2) << c.lines[i];
            seen += added;
        }
        EXPECT_GT(seen, 0);
        if (!c.counted) continue;
        // The count's line: the first line (up to its line end) and the count.
        const std::string log = EventLogText();
        const std::size_t at = log.rfind(Mb(c.lines[0]));
        ASSERT_NE(at, std::string::npos);
        EXPECT_TRUE(log.substr(at, log.find('\r', at) - at).ends_with(" (999 more in the last hour)"));
    }
    InstallUserNotices(nullptr);
}

// An event mail goes to the recipients the server takes: one refused for good (5xx) is
// left out and kept as a refusal with the server's last reply line, cut; a 5xx to every
// recipient or to the end of the data refuses the mail for good; any other reply fails it
// for now, before its data when it answers a recipient or the sender. The test mail fails
// at the first refused recipient.
TEST(MailSend, AnEventMailGoesToTheRecipientsTheServerTakes) {
    const std::string ops = "ops@example.test", guard = "guard@example.test", desk = "desk@example.test";
    const std::string unknown = "550 5.1.1 no such user";
    const std::string longReply = "550 " + std::string(1000, 'x');
    using Refusals = std::vector<CMailSend::Refusal>;
    const struct {
        const char* what;
        std::map<std::string, std::string> replies;
        std::string dotReply;
        int showMessages;
        int result;
        bool forGood;
        bool dataSent;
        Refusals refusals;
    } cases[] = {
        {"one of three refused", {{"RCPT#2", unknown}}, "250 queued", 0, 0, false, true, {{guard, unknown}}},
        {"the first and the last refused, one in two lines",
         {{"RCPT#1", "550-5.1.1 first line\r\n550 5.1.1 last line"}, {"RCPT#3", "553 5.1.3 bad address"}},
         "250 queued", 0, 0, false, true, {{ops, "550 5.1.1 last line"}, {desk, "553 5.1.3 bad address"}}},
        {"a long reply", {{"RCPT#3", longReply}}, "250 queued", 0, 0, false, true,
         {{desk, longReply.substr(0, CMailSend::kLoggedReply)}}},
        {"every recipient refused", {{"RCPT", unknown}}, "250 queued", 0, 1, true, false,
         {{ops, unknown}, {guard, unknown}, {desk, unknown}}},
        {"a recipient put off", {{"RCPT#2", "450 4.2.1 try later"}}, "250 queued", 0, 1, false, false, {}},
        {"one refused, the next put off", {{"RCPT#1", unknown}, {"RCPT#2", "451 4.3.0 later"}}, "250 queued", 0, 1,
         false, false, {{ops, unknown}}},
        {"354 to a recipient", {{"RCPT#1", "354 go ahead"}}, "250 queued", 0, 1, false, false, {}},
        {"the sender refused", {{"MAIL", "550 5.7.1 sender refused"}}, "250 queued", 0, 1, false, false, {}},
        {"the data refused", {}, "554 5.7.1 content refused", 0, 1, true, true, {{"", "554 5.7.1 content refused"}}},
        {"the data put off", {}, "451 4.3.0 later", 0, 1, false, true, {}},
        {"a recipient, then the data refused", {{"RCPT#2", unknown}}, "554 5.7.1 content refused", 0, 1, true, true,
         {{guard, unknown}, {"", "554 5.7.1 content refused"}}},
        {"the test mail with one refused", {{"RCPT#2", unknown}}, "250 queued", 1, 1, false, false, {}},
    };
    QueuedUserNotices notices;
    InstallUserNotices(&notices);
    UseMailSettings([&](SettingsState& s) {
        s.MAILTO2 = guard;
        s.MAILTO3 = desk;
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedMailPeer peer({.replies = c.replies, .dotReply = c.dotReply});
        MailClientOptions options;
        options.smtpPort = peer.Port();
        options.timeout = std::chrono::seconds(5);
        CMailSend job(options);
        EXPECT_EQ(job.MailSendMain(c.showMessages, "body", "", ""), c.result);
        EXPECT_EQ(job.RefusedForGood(), c.forGood);
        EXPECT_EQ(job.Refusals(), c.refusals);
        EXPECT_EQ(peer.Read("DATA"), c.dataSent);
        EXPECT_EQ(notices.TakeMessages().size(), c.showMessages ? 1u : 0u);
    }
    InstallUserNotices(nullptr);
}
