#include "servers/SntpClient.h"

#include "app/BuildDate.h"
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
        // The real peers serve this machine's time: the station's clock is at it too, so
        // their answers are small steps.
        m_clock.SetWall(std::chrono::system_clock::now());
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

// Well-formed replies whose time cannot be right: the time is read in the era nearest
// the later of the station's clock and the build date, refused before the build date, and refused by the schedule when
// it is more than 1000 s from a clock that is not before the build date. A refusal is
// one line naming the time and ends the run as no answer; the clock is never asked.
TEST_F(SntpClientTest, OfferedTimesAreReadNearTheClockAndRefusedWhenTheyCannotBeRight) {
    using std::chrono::system_clock;
    const auto at = [](std::int64_t unixSeconds) { return system_clock::time_point(std::chrono::seconds(unixSeconds)); };
    EXPECT_EQ(SntpClientOptions{}.buildDate, BuildDate());
    EXPECT_GE(BuildDate(), at(1797465600)) << "not before the day the rule was written: the build gave no date";
    EXPECT_LE(BuildDate(), system_clock::now());

    constexpr std::int64_t kBuild = 1796083200;    // 2026-12-01
    constexpr std::int64_t kStation = 1797508800;  // 2026-12-17 12:00:00 UTC
    constexpr std::int64_t kNtp = 2208988800;      // 1970 in seconds since 1900
    constexpr std::int64_t kLost = 946684800;      // 2000-01-01: a clock that lost its time
    const std::string before = " refused (before the build date 2026-12-01)";
    struct Case {
        const char* what;
        std::int64_t seconds;  // of the reply's receive and transmit stamps
        std::int64_t clock;    // the station's, seconds since 1970
        int test;              // 0 the schedule, 1 the dialog's test
        std::int64_t set;      // the time asked of the clock; 0 none
        std::string refusal;   // the line's text after the prefix
    };
    const Case cases[] = {
        {"seconds 1 is 2036-02-07", 1, kStation, 0, 0,
         "offered time 2036-02-07 06:28:17 UTC refused (288469697 s from the station's clock, more than 1000 s)"},
        {"2036-02-07 from the test, which may step far", 1, kStation, 1, 2085978497, ""},
        {"2036-08", 15183104, kStation, 0, 0,
         "offered time 2036-08-01 00:00:00 UTC refused (303652800 s from the station's clock, more than 1000 s)"},
        {"2104's seconds are 1967", 2142610304, kStation, 0, 0, "offered time 1967-11-24 17:31:44 UTC" + before},
        {"2104's seconds from the test", 2142610304, kStation, 1, 0, "offered time 1967-11-24 17:31:44 UTC" + before},
        {"1970-01-01", kNtp, kStation, 0, 0, "offered time 1970-01-01 00:00:00 UTC" + before},
        {"1970-01-01 from the test", kNtp, kStation, 1, 0, "offered time 1970-01-01 00:00:00 UTC" + before},
        {"a day before the build date, from the test", kBuild - 86400 + kNtp, kStation, 1, 0,
         "offered time 2026-11-30 00:00:00 UTC" + before},
        {"a lost clock and a time before the build date", kLost + 60 + kNtp, kLost, 0, 0,
         "offered time 2000-01-01 00:01:00 UTC" + before},
        {"1001 s on", kStation + 1001 + kNtp, kStation, 0, 0,
         "offered time 2026-12-17 12:16:41 UTC refused (1001 s from the station's clock, more than 1000 s)"},
        {"1001 s back", kStation - 1001 + kNtp, kStation, 0, 0,
         "offered time 2026-12-17 11:43:19 UTC refused (-1001 s from the station's clock, more than 1000 s)"},
        {"1001 s on from the test", kStation + 1001 + kNtp, kStation, 1, kStation + 1001, ""},
        {"1000 s back", kStation - 1000 + kNtp, kStation, 0, kStation - 1000, ""},
        {"a lost clock takes a time far on", kStation + kNtp, kLost, 0, kStation, ""},
        {"seconds 16 of era 1 near a clock just before it", 16, 2085978480, 0, 2085978512, ""},
        // A clock back at 1970 reads near the build date, not as 1901 to 1904.
        {"a clock back at 1970 takes 2040", 123010304, 0, 0, 2208988800, ""},
        {"a clock back at 1970 takes 2038-01-19 03:14:08 from the test", 61505152, 0, 1, 2147483648, ""},
    };
    m_clock.FailSetWallTime(EPERM);  // the clock stays where the case put it, and the log in its month
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_clock.SetWall(at(c.clock));
        sntppeers::FakeSntpServer fake("good", {"--receive-seconds", std::to_string(c.seconds)});
        ASSERT_NE(fake.Port(), 0);
        SntpClientOptions options = sntppeers::QuickClient(fake.Port());
        options.buildDate = at(kBuild);
        const std::string prefix = c.test ? "CSntpClient(test): " : "CSntpClient: ";
        const int calls = m_clock.SetWallTimeCalls(), tries = CountLogLines("SetLocalTime");
        const int errors = CountLogLines(prefix + "SetLocalTime error");
        const int refusals = c.refusal.empty() ? 0 : CountLogLines(prefix + c.refusal);
        const int offers = CountLogLines(prefix + "offered time ");
        CSntpClient client(c.test, options);
        EXPECT_EQ(client.Run(), c.set ? 0 : 1);
        if (c.set) {
            EXPECT_EQ(m_clock.SetWallTimeCalls(), calls + 1);
            EXPECT_EQ(m_clock.LastSetWallTime(), at(c.set));
            EXPECT_EQ(CountLogLines(prefix + "SetLocalTime error"), errors + 1);
            EXPECT_EQ(CountLogLines(prefix + "offered time "), offers);
            EXPECT_EQ(Boxes().size(), c.test ? 1u : 0u);
        } else {
            EXPECT_EQ(m_clock.SetWallTimeCalls(), calls);
            EXPECT_EQ(CountLogLines("SetLocalTime"), tries) << "no try to set the clock";
            EXPECT_EQ(CountLogLines(prefix + c.refusal), refusals + 1) << ApplicationLogText();
            EXPECT_EQ(CountLogLines(prefix + "offered time "), offers + 1) << "one line";
            ASSERT_TRUE(testenv::WaitFor([&] { return fake.Requests() >= 1; }, std::chrono::seconds(5)));
            EXPECT_EQ(fake.Requests(), 1) << "the server's answer is not asked again";
            EXPECT_EQ(Boxes(), c.test ? std::vector<std::string>{Mb("SNTPサーバーからの応答がありません")}
                                      : std::vector<std::string>{});
        }
    }
}

// A thousand copies of each reply the client drops, at each of its tries: the first
// line of the kind, and one count when the run ends.
TEST_F(SntpClientTest, AThousandOfEachDroppedReplyMakeAtMostTwoLinesOfIt) {
    struct Case {
        const char* behaviour;
        const char* logged;
        std::vector<std::string> more;
    };
    const Case cases[] = {
        {"short", "reply dropped (too short)", {}},
        {"mode3", "reply dropped (not a server reply)", {}},
        {"version0", "reply dropped (version not 1 to 4)", {}},
        {"leap3", "reply dropped (server clock not synchronised)", {}},
        {"stratum0", "reply dropped (stratum 0, kiss-of-death)", {}},
        {"stratum16", "reply dropped (stratum above 15)", {}},
        {"wrong-originate", "reply dropped (originate does not match the request)", {}},
        {"zero-transmit", "reply dropped (no transmit time)", {}},
        {"zero-receive", "reply dropped (no receive time)", {}},
        {"receive-one-bit", "reply dropped (no receive time)", {}},
        {"receive-after-transmit", "reply dropped (receive time after transmit time)", {}},
        {"other-port", "reply dropped (from another address)", {}},
        {"good", "offered time 1970-01-01 00:00:00 UTC refused (before the build date ", {"--receive-seconds", "2208988800"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        std::vector<std::string> more = {"--copies", "1000"};
        more.insert(more.end(), c.more.begin(), c.more.end());
        sntppeers::FakeSntpServer fake(c.behaviour, more);
        ASSERT_NE(fake.Port(), 0);
        const std::string line = std::string("CSntpClient: ") + c.logged;
        const int lines = CountLogLines(line);
        CSntpClient client(0, sntppeers::QuickClient(fake.Port()));
        EXPECT_EQ(client.Run(), 1);
        EXPECT_EQ(m_clock.SetWallTimeCalls(), 0);
        EXPECT_GE(CountLogLines(line), lines + 1);
        EXPECT_LE(CountLogLines(line), lines + 2);
    }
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
