#include "servers/SntpClient.h"

#include "app/Settings.h"
#include "app/UserNotices.h"
#include "platform/StringFormat.h"
#include "platform/TextCodec.h"
#include "support/FakeCamera.h"
#include "support/SntpPeers.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>

using namespace std::chrono_literals;

namespace {

class SntpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved = g_Settings.SNTPSERVERADR;
        UseServer("127.0.0.1");
        DefaultUserNotices().TakeMessages();
    }
    void TearDown() override {
        UseServer(m_saved);
        DefaultUserNotices().TakeMessages();
    }
    static void UseServer(const std::string& name) {
        g_Settings.SNTPSERVERADR = name;
        PublishSettings();
    }
    static std::vector<std::string> Boxes() {
        std::vector<std::string> texts;
        for (const MessageNotice& m : DefaultUserNotices().TakeMessages()) texts.push_back(m.text);
        return texts;
    }

    // Every test sets the clock of this object, never the machine's.
    FakeClock m_clock;
    std::string m_saved;
};

}  // namespace

TEST_F(SntpClientTest, SetsTheClockFromChronyd) {
    sntppeers::ChronyServer chrony;
    ASSERT_TRUE(chrony.Ready()) << chrony.Output();
    const int success = CountLogLines("CSntpClient: SetLocalTime success");

    CSntpClient client(0, sntppeers::QuickClient(chrony.Port()));
    EXPECT_EQ(client.Run(), 0);
    ASSERT_EQ(m_clock.SetWallTimeCalls(), 1);
    // chronyd serves this machine's time.
    const auto set = m_clock.LastSetWallTime();
    EXPECT_LT(std::chrono::abs(set - std::chrono::system_clock::now()), 1s);
    EXPECT_EQ(CountLogLines("CSntpClient: SetLocalTime success"), success + 1);
    EXPECT_TRUE(Boxes().empty()) << "the scheduled run shows nothing";
}

TEST_F(SntpClientTest, RepliesThatFailTheChecksNeverReachTheClock) {
    struct Case {
        const char* behaviour;
        int requests;  // a kiss-of-death stops the tries at once
        const char* logged;
    };
    const Case cases[] = {
        {"short", 3, "reply dropped (too short)"},
        {"mode3", 3, "reply dropped (not a server reply)"},
        {"wrong-originate", 3, "reply dropped (originate does not match the request)"},
        {"stratum0", 1, "reply dropped (stratum 0, kiss-of-death)"},
        {"stratum16", 3, "reply dropped (stratum above 15)"},
        {"leap3", 3, "reply dropped (server clock not synchronised)"},
        {"zero-transmit", 3, "reply dropped (no transmit time)"},
        {"zero-receive", 3, "reply dropped (no receive time)"},
        {"other-port", 3, "reply dropped (from another address)"},
        {"receive-one-bit", 3, "reply dropped (no receive time)"},
        {"version0", 3, "reply dropped (version not 1 to 4)"},
        {"receive-after-transmit", 3, "reply dropped (receive time after transmit time)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        sntppeers::FakeSntpServer fake(c.behaviour);
        ASSERT_NE(fake.Port(), 0);
        const std::string line = std::string("CSntpClient(test): ") + c.logged;
        const std::string count = line + StrFormat(" (%d more in the last minute)", c.requests - 1);
        const int lines = CountLogLines(line), counts = CountLogLines(count);
        const int setLocalTime = CountLogLines("SetLocalTime");
        CSntpClient client(1, sntppeers::QuickClient(fake.Port()));
        EXPECT_EQ(client.Run(), 1);
        EXPECT_EQ(m_clock.SetWallTimeCalls(), 0);
        EXPECT_EQ(CountLogLines("SetLocalTime"), setLocalTime);
        // The fake server's report of the last request may still be on its way to us.
        testenv::WaitFor([&] { return fake.Requests() >= c.requests; }, std::chrono::seconds(5));
        EXPECT_EQ(fake.Requests(), c.requests);
        // One line for the first, the others folded into one count at the end of the run.
        EXPECT_EQ(CountLogLines(line), lines + (c.requests > 1 ? 2 : 1));
        EXPECT_EQ(CountLogLines(count), counts + (c.requests > 1 ? 1 : 0));
        EXPECT_EQ(Boxes(), (std::vector<std::string>{Mb("SNTPサーバーからの応答がありません")}));
    }
}

// Datagrams from another port while the client waits are folded into one line and a
// count, and the server's answer after them still sets the clock.
TEST_F(SntpClientTest, AFloodOfStrayDatagramsIsFoldedAndTheAnswerStillComesThrough) {
    sntppeers::FakeSntpServer fake("flood");
    ASSERT_NE(fake.Port(), 0);
    const std::string line = "CSntpClient: reply dropped (from another address)";
    const int lines = CountLogLines(line), folded = CountLogLines(line + " (");
    SntpClientOptions options = sntppeers::QuickClient(fake.Port());
    options.receiveTimeout = 5000ms;  // the flood and the pause behind it fit into one wait
    m_clock.FailSetWallTime(EPERM);  // the log stays in this month's file
    CSntpClient client(0, options);
    EXPECT_EQ(client.Run(), 0);
    EXPECT_EQ(m_clock.SetWallTimeCalls(), 1) << "the answer was taken";
    // However many of the datagrams the socket kept: the first line, and one count when the run ends.
    EXPECT_EQ(CountLogLines(line), lines + 2);
    EXPECT_EQ(CountLogLines(line + " ("), folded + 1);
}

TEST_F(SntpClientTest, ASilentServerGetsThreeTriesAndTheTestSaysNoAnswer) {
    sntppeers::FakeSntpServer fake("silent");
    ASSERT_NE(fake.Port(), 0);
    const int sends = CountLogLines("CSntpClient: sendto [127.0.0.1]");
    const int noAnswer = CountLogLines(Mb("CSntpClient(test): SNTPサーバーからの応答がありません"));

    CSntpClient client(1, sntppeers::QuickClient(fake.Port()));
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(client.Run(), 1);
    EXPECT_GE(std::chrono::steady_clock::now() - begin, 3 * 250ms) << "each try waits for its time-out";
    testenv::WaitFor([&] { return fake.Requests() >= 3; }, std::chrono::seconds(5));
    EXPECT_EQ(fake.Requests(), 3);
    EXPECT_EQ(CountLogLines("CSntpClient: sendto [127.0.0.1]"), sends + 3);
    EXPECT_EQ(CountLogLines(Mb("CSntpClient(test): SNTPサーバーからの応答がありません")), noAnswer + 1);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{Mb("SNTPサーバーからの応答がありません")})) << "the log line's text";
    EXPECT_EQ(m_clock.SetWallTimeCalls(), 0);

    // The scheduled run logs each failed receive instead, and shows nothing.
    const int receiveErrors = CountLogLines("CSntpClient: recvfrom error [err code = 11]");
    CSntpClient scheduled(0, sntppeers::QuickClient(fake.Port()));
    EXPECT_EQ(scheduled.Run(), 1);
    EXPECT_EQ(CountLogLines("CSntpClient: recvfrom error [err code = 11]"), receiveErrors + 3);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(SntpClientTest, TheTestReportsHowTheClockSettingWent) {
    struct Case {
        int error;
        std::string box;
        const char* logged;
    };
    const std::string failed = Mb("システム時間の設定に失敗しました");
    const Case cases[] = {
        {0, Mb("時刻同期が正常終了しました"), "CSntpClient(test): SetLocalTime success"},
        {EPERM, failed + Mb("\nシステム時間の設定には管理者権限が必要です。管理者権限でKavornを実行しているか確認ください"),
         "CSntpClient(test): SetLocalTime error"},
        {EINVAL, failed, "CSntpClient(test): SetLocalTime error"},
    };
    sntppeers::FakeSntpServer fake("good");
    ASSERT_NE(fake.Port(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        m_clock.FailSetWallTime(c.error);
        const int logged = CountLogLines(c.logged);
        CSntpClient client(1, sntppeers::QuickClient(fake.Port()));
        EXPECT_EQ(client.Run(), 0);
        const auto boxes = DefaultUserNotices().TakeMessages();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.box);
        EXPECT_EQ(boxes[0].icon, c.error == 0 ? NoticeIcon::Information : NoticeIcon::Error);
        EXPECT_EQ(CountLogLines(c.logged), logged + 1);
    }
    EXPECT_EQ(m_clock.SetWallTimeCalls(), 3);
}

TEST_F(SntpClientTest, AReceiveStampAfter2036SetsTheClockInTheNextEra) {
    // Seconds 16 of era 1: 2036-02-07 06:28:32 UTC.
    sntppeers::FakeSntpServer fake("good", {"--receive-seconds", "16"});
    ASSERT_NE(fake.Port(), 0);
    CSntpClient client(0, sntppeers::QuickClient(fake.Port()));
    EXPECT_EQ(client.Run(), 0);
    ASSERT_EQ(m_clock.SetWallTimeCalls(), 1);
    EXPECT_EQ(std::chrono::system_clock::to_time_t(m_clock.LastSetWallTime()), 2085978512);
}

TEST_F(SntpClientTest, AnInvalidServerNameIsReportedWithoutAQuery) {
    UseServer("");
    const int logged = CountLogLines("CSntpClient(test): gethostbyname error");
    CSntpClient client(1, sntppeers::QuickClient(sntppeers::FreeUdpPort()));
    EXPECT_EQ(client.Run(), 1);
    EXPECT_EQ(CountLogLines("CSntpClient(test): gethostbyname error"), logged + 1);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{Mb("サーバー名が不正です")}));
    EXPECT_EQ(m_clock.SetWallTimeCalls(), 0);
}

TEST_F(SntpClientTest, NamesAreLookedUpOnTheRunsThreadWhichAStopWaitsFor) {
    sntppeers::FakeSntpServer fake("good");
    ASSERT_NE(fake.Port(), 0);
    UseServer("localhost");
    CSntpClient resolved(0, sntppeers::QuickClient(fake.Port()));
    EXPECT_EQ(resolved.Run(), 0) << "the system's resolver";
    EXPECT_EQ(m_clock.SetWallTimeCalls(), 1);
    ASSERT_TRUE(testenv::WaitFor([&] { return fake.Requests() >= 1; }));  // the fake's report comes after its answer

    // A lookup that takes its time: the stop comes while it runs, and returns once it
    // has ended, with nothing logged and nothing asked.
    std::atomic<bool> looking{false}, ended{false};
    SntpClientOptions slow = sntppeers::QuickClient(fake.Port());
    slow.lookup = [&](const std::string& name, IPv4Address& address) {
        EXPECT_EQ(name, "ntp.example.test");
        looking = true;
        std::this_thread::sleep_for(300ms);
        address = {127, 0, 0, 1};
        ended = true;
        return true;
    };
    UseServer("ntp.example.test");
    const int requests = fake.Requests();
    const int failed = CountLogLines("gethostbyname error");
    CSntpClient client(0, slow);
    ASSERT_EQ(client.StartThread(), 0);
    ASSERT_TRUE(testenv::WaitFor([&] { return looking.load(); }));
    client.Stop();
    EXPECT_TRUE(ended) << "the lookup outlived the stop";
    EXPECT_FALSE(client.InProgress());
    EXPECT_EQ(CountLogLines("gethostbyname error"), failed);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(fake.Requests(), requests);
    EXPECT_EQ(m_clock.SetWallTimeCalls(), 1);
}

TEST_F(SntpClientTest, TheScheduleHookRunsOnAThreadThatAStopEndsAtOnce) {
    sntppeers::FakeSntpServer fake("silent");
    ASSERT_NE(fake.Port(), 0);
    SntpClientOptions slow = sntppeers::QuickClient(fake.Port());
    slow.receiveTimeout = 5000ms;
    CSntpClient client(0, slow);

    UseServer("");
    const int none = CountLogLines("CSntpClient: none sntpserver name");
    EXPECT_EQ(client.StartThread(), 1);
    EXPECT_EQ(CountLogLines("CSntpClient: none sntpserver name"), none + 1);
    EXPECT_FALSE(client.InProgress());

    UseServer("127.0.0.1");
    const int started = CountLogLines("CSntpClient: SntpClientThread start");
    EXPECT_EQ(client.StartThread(), 0);
    EXPECT_EQ(CountLogLines("CSntpClient: SntpClientThread start"), started + 1);
    ASSERT_TRUE(testenv::WaitFor([&] { return fake.Requests() == 1; }));
    EXPECT_TRUE(client.InProgress());
    EXPECT_EQ(client.StartThread(), 0) << "a run in progress goes on alone";
    EXPECT_EQ(CountLogLines("CSntpClient: SntpClientThread start"), started + 1);

    const auto begin = std::chrono::steady_clock::now();
    client.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 100ms);
    EXPECT_FALSE(client.InProgress());
    EXPECT_EQ(fake.Requests(), 1);

    // The object's next scheduled run starts again.
    EXPECT_EQ(client.StartThread(), 0);
    EXPECT_TRUE(testenv::WaitFor([&] { return fake.Requests() == 2; }));
    client.Stop();
    EXPECT_EQ(m_clock.SetWallTimeCalls(), 0);
}
