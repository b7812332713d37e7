// The mail dialog's test mail on its worker: one at a time, the result posted to the
// user-interface thread, a mail that waits on its server woken when it goes, and the
// fold of its lines.

#include "app/Settings.h"
#include "app/UserNotices.h"
#include "events/TestMail.h"
#include "platform/TextCodec.h"
#include "support/EventDoubles.h"
#include "support/LoopbackListener.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class TestMailTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_Settings.Clear();
        g_Settings.SMTPSVR = "127.0.0.1";
        g_Settings.MAILFROM = "station@example.test";
        g_Settings.MAILTO1 = "ops@example.test";
        PublishSettings();
        DefaultUserNotices().TakeCalls();
        DefaultUserNotices().TakeMessages();
    }
    void TearDown() override {
        g_Settings.Clear();
        PublishSettings();
    }

    static MailClientOptions Options(std::uint16_t smtpPort) {
        MailClientOptions o;
        o.smtpPort = smtpPort;
        o.timeout = std::chrono::seconds(30);
        return o;
    }
};

}  // namespace

TEST_F(TestMailTest, OneRunsAtATimeAndGoingAwayWakesItAndPostsItsResult) {
    LoopbackListener silent;  // takes the connection and never greets
    int result = -1;
    const auto begin = std::chrono::steady_clock::now();
    {
        CTestMail mail(Options(silent.Port()));
        ASSERT_TRUE(mail.Start([&result](int r) { result = r; }));
        EXPECT_TRUE(mail.Running());
        EXPECT_FALSE(mail.Start([](int) { ADD_FAILURE() << "a second test mail ran"; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_TRUE(mail.Running());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(10)) << "not woken";
    std::vector<std::function<void()>> calls = DefaultUserNotices().TakeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(result, -1) << "the result is given on the user-interface thread, not on the worker";
    calls[0]();
    EXPECT_EQ(result, 1);
}

TEST_F(TestMailTest, AFailedTestMailShowsTheClientsMessageAndTheNextOneMayStart) {
    std::uint16_t closedPort = 0;
    {
        LoopbackListener gone;
        closedPort = gone.Port();
    }
    CTestMail mail(Options(closedPort));
    ASSERT_TRUE(mail.Start([](int) {}));
    ASSERT_TRUE(testenv::WaitFor([&] { return !mail.Running(); }));
    ASSERT_TRUE(testenv::WaitFor([] { return !DefaultUserNotices().TakeCalls().empty(); }));
    const std::vector<MessageNotice> boxes = DefaultUserNotices().TakeMessages();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, Mb("SMTPサーバーに接続できませんでした。\nSMTPサーバーアドレス、または、DNSサーバーの設定を確認してください"));
    EXPECT_TRUE(mail.Start([](int) {}));
}

TEST(TestMailOptions, TestsGiveTheServersPortsThroughTheEnvironment) {
    ::unsetenv("KAVORN_TEST_SMTP_PORT");
    ::unsetenv("KAVORN_TEST_POP_PORT");
    EXPECT_EQ(CTestMail::OptionsFromEnvironment().smtpPort, 25);
    EXPECT_EQ(CTestMail::OptionsFromEnvironment().popPort, 110);
    ::setenv("KAVORN_TEST_SMTP_PORT", "2525", 1);
    ::setenv("KAVORN_TEST_POP_PORT", "70000", 1);  // no port: the server's
    EXPECT_EQ(CTestMail::OptionsFromEnvironment().smtpPort, 2525);
    EXPECT_EQ(CTestMail::OptionsFromEnvironment().popPort, 110);
    ::unsetenv("KAVORN_TEST_SMTP_PORT");
    ::unsetenv("KAVORN_TEST_POP_PORT");
}

// The test mail's lines go through the fold it keeps while it lives: against a server
// that stays away, one line, and the count of the others when it goes.
TEST_F(TestMailTest, ItsLinesAreFoldedWhileItLives) {
    std::uint16_t closedPort = 0;
    {
        LoopbackListener gone;
        closedPort = gone.Port();
    }
    const std::string line = Mb("ConnectClient: SMTPサーバーに接続できませんでした。");
    const int before = CountEventLog(line);
    {
        CTestMail mail(Options(closedPort));
        for (int i = 0; i < 50; ++i) {
            ASSERT_TRUE(mail.Start([](int) {}));
            ASSERT_TRUE(testenv::WaitFor([&] { return !mail.Running(); }));
        }
        EXPECT_EQ(CountEventLog(line), before + 1);
    }
    EXPECT_EQ(CountEventLog(line), before + 2);
    EXPECT_EQ(EventLogText().rfind(line + " (49 more in the last hour)"), EventLogText().rfind(line));
    DefaultUserNotices().TakeCalls();
    DefaultUserNotices().TakeMessages();
}
