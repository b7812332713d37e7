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
