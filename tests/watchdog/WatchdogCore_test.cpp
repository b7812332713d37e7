/*
 * Tests CWatchdogCore, which starts the station, counts alive datagrams over a check window, and
 * stops and restarts the station when it falls silent, has ended or cannot be started. The core is
 * driven with explicit times. OnTimer is the check tick one second apart, Step advances the
 * current phase (starting, stopping, pauses), and Begin and Exit open and close the run. Scripted
 * station, listener and report classes record calls and answer from fields the tests set, so
 * phases and timing are checked without real processes, except in the last test, which uses the
 * real CUdp. Log and box text is converted from CP932, so it can be compared with the UTF-8
 * literals.
 */
#include "watchdog/WatchdogCore.h"

#include "platform/AliveDatagram.h"
#include "platform/TextCodec.h"
#include "platform/UdpSocket.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>
#include <deque>

using namespace std::chrono_literals;

namespace {

// The main program as a script: what each question about it answers.
class FakeStation final : public IStation {
public:
    // Every attempt is counted, and a failed start changes nothing else; readyAtOnce decides
    // whether the new child is ready right away.
    bool Start() override {
        ++starts;
        if (!startWorks) return false;
        childRunning = true;
        childReady = readyAtOnce;
        return true;
    }
    bool ChildRunning() override { return childRunning; }
    // Ready only while running, so ending the child also ends its readiness.
    bool ChildReady() override { return childRunning && childReady; }
    bool OtherRunning() override { return otherRunning; }
    bool TakeTarget() override {
        // Picks the station's own child first (1), then a copy started by other means (2), and
        // otherwise nothing (0).
        target = childRunning ? 1 : otherRunning ? 2 : 0;
        return target != 0;
    }
    bool SignalTarget(int sig) override {
        signals.push_back(sig);
        // Signals are recorded in order; SIGTERM ends the target unless ignoresSigterm is set, and
        // SIGKILL always ends it.
        if ((sig == SIGTERM && !ignoresSigterm) || sig == SIGKILL) EndTarget();
        return true;
    }
    // With no target taken, the target counts as ended.
    bool TargetEnded() override { return target == 0 || (target == 1 ? !childRunning : !otherRunning); }
    void DropTarget() override { target = 0; }

    void EndTarget() {
        if (target == 1) childRunning = false;
        if (target == 2) otherRunning = false;
    }

    bool startWorks = true;
    bool readyAtOnce = true;
    bool childRunning = false;
    bool childReady = false;
    bool otherRunning = false;
    bool ignoresSigterm = false;
    int target = 0;  // 1 child, 2 the other copy
    int starts = 0;
    std::vector<int> signals;
};

class FakeListener final : public IAliveListener {
public:
    void Start() override {
        ++starts;
        listening = bindWorks;
        // Each failed start queues one Bind failure, so the core sees a failure at every retry.
        if (!bindWorks) failures.push_back(Failure::Bind);
    }
    bool Listening() const override { return listening; }
    int Count() const override { return count; }
    void ResetCount() override { count = 0; }
    // Failures are handed out oldest first, each only once.
    Failure TakeFailure() override {
        if (failures.empty()) return Failure::None;
        const Failure f = failures.front();
        failures.pop_front();
        return f;
    }
    void Stop() override {
        ++stops;
        listening = false;
    }
    // The fixed port appears in the bind error text that the tests expect.
    std::uint16_t Port() const override { return 9001; }

    bool bindWorks = true;
    bool listening = false;
    int count = 0;
    int starts = 0;
    int stops = 0;
    std::deque<Failure> failures;
};

class FakeReports final : public IWatchdogReports {
public:
    // 0 means the log opened and 1 that it failed.
    int StartLog() override { return logWorks ? 0 : 1; }
    void Log(const std::string& text) override { lines.push_back(TextCodec::Cp932ToUtf8(text)); }
    void Box(const std::string& text) override { boxes.push_back(TextCodec::Cp932ToUtf8(text)); }

    bool logWorks = true;
    std::vector<std::string> lines;
    std::vector<std::string> boxes;
};

// Compared after CP932 conversion, so these literals must match the core's text exactly.
const std::string kStarted = "Kavorn.exeを起動しました";
const std::string kQuit = "Kavorn終了メッセージ送信";
const std::string kForced = "Kavornが終了メッセージで終了しないため強制終了";
const std::string kRestart = "Kavornからの通知停止により、再起動を実施";
const std::string kEnded = "Kavornが終了していたため、再起動を実施";
const std::string kStartFailed = "Kavorn.exe の起動に失敗しました。";

// One watchdog with its fakes, for the tables of cases.
struct Rig {
    FakeStation station;
    FakeListener listener;
    FakeReports reports;
    // Declared after the three parts it refers to, so they are built before the core.
    CWatchdogCore core{station, listener, reports};
    CWatchdogCore::Time now{};
};

class WatchdogCoreTest : public ::testing::Test {
protected:
    // Runs the steps of the current phase for the given time, in 50 ms steps.
    void Run(std::chrono::milliseconds span) {
        const auto end = m_now + span;
        while (m_now < end) {
            m_now += 50ms;
            m_core.Step(m_now);
        }
    }
    // Ticks of the check timer, one second apart; datagrams per tick while alive.
    void Ticks(int n, int datagramsPerTick = 0) {
        for (int i = 0; i < n; ++i) {
            // Datagrams are added before each tick, as if the listener had heard them during that
            // second.
            m_listener.count += datagramsPerTick;
            m_now += 1s;
            m_core.OnTimer(m_now);
            Run(0ms);
        }
    }
    void Begin() {
        m_core.Begin(m_now);
        // 100 ms of steps let the start finish and return the core to Idle.
        Run(100ms);
    }

    FakeStation m_station;
    FakeListener m_listener;
    FakeReports m_reports;
    CWatchdogCore m_core{m_station, m_listener, m_reports};
    CWatchdogCore::Time m_now{};
};

}  // namespace

TEST_F(WatchdogCoreTest, StartsTheProgramAndLeavesItWhileItSpeaks) {
    Begin();
    EXPECT_EQ(m_station.starts, 1);
    EXPECT_EQ(m_listener.starts, 1);
    EXPECT_EQ(m_reports.lines, std::vector<std::string>{kStarted});
    EXPECT_EQ(m_core.CurrentPhase(), CWatchdogCore::Phase::Idle);
    // 59 ticks stay short of the check; the 60th tick is the check, and there both the tick count
    // and the listener count go back to 0.
    Ticks(59, 1);
    EXPECT_EQ(m_core.Ticks(), 59);
    Ticks(1, 1);
    EXPECT_EQ(m_core.Ticks(), 0) << "both counters start afresh at the check";
    EXPECT_EQ(m_listener.count, 0);
    // Five more checks with one datagram per tick cause no restart, no signal and no box.
    Ticks(300, 1);
    EXPECT_EQ(m_station.starts, 1);
    EXPECT_TRUE(m_station.signals.empty());
    EXPECT_TRUE(m_reports.boxes.empty());
}

TEST_F(WatchdogCoreTest, SilenceStopsRestartsWithTheLinesInOrder) {
    struct Case {
        const char* name;
        bool ignoresSigterm;
        std::vector<int> signals;
        std::vector<std::string> lines;
    } cases[] = {
        {"ends on SIGTERM", false, {SIGTERM}, {kStarted, kQuit, kRestart, kStarted}},
        {"hung", true, {SIGTERM, SIGKILL}, {kStarted, kQuit, kForced, kRestart, kStarted}},
    };
    for (const Case& c : cases) {
        Rig rig;
        auto& [station, listener, reports, core, now] = rig;
        station.ignoresSigterm = c.ignoresSigterm;
        core.Begin(now);
        core.Step(now);
        // 60 silent ticks reach a check with a count of 0, which starts the stop.
        for (int i = 0; i < 60; ++i) core.OnTimer(now += 1s);  // nothing heard
        EXPECT_EQ(core.CurrentPhase(), CWatchdogCore::Phase::Stopping) << c.name;
        // The stop takes up to 5 s, the pause 3 s; ticks meanwhile are not counted.
        CWatchdogCore::Time restartedAt{};
        // At most 400 steps of 50 ms, that is 20 s; OnTimer runs every step, so the check must not
        // count ticks while the core is busy.
        for (int i = 0; i < 400 && core.Busy(); ++i) {
            now += 50ms;
            core.OnTimer(now);
            core.Step(now);
            if (station.starts == 2 && restartedAt == CWatchdogCore::Time{}) restartedAt = now;
        }
        EXPECT_FALSE(core.Busy()) << c.name;
        EXPECT_EQ(station.signals, c.signals) << c.name;
        EXPECT_EQ(reports.lines, c.lines) << c.name;
        EXPECT_EQ(station.starts, 2) << c.name;
        EXPECT_EQ(core.Ticks(), 0) << c.name;
        const auto stopTook = c.ignoresSigterm ? 5s : 0s;
        // For example, a station that ends on SIGTERM is started again between 63 s and 63.2 s; a
        // hung one waits 5 s more before SIGKILL, so between 68 s and 68.2 s.
        EXPECT_GE(restartedAt - CWatchdogCore::Time{} - 60s, stopTook + 3s) << c.name;
        EXPECT_LT(restartedAt - CWatchdogCore::Time{} - 60s, stopTook + 3s + 200ms) << c.name;
    }
}

// A station found gone at a check (it crashed, or the operator closed it) is logged as
// ended before it is started again; one that never came up is not.
TEST_F(WatchdogCoreTest, ProgramFoundEndedIsLoggedAsEndedAndStartedAgain) {
    Begin();
    // The station is gone without any signal, so the next check logs it as ended.
    m_station.childRunning = false;
    Ticks(60);
    Run(200ms);
    EXPECT_EQ(m_reports.lines, (std::vector<std::string>{kStarted, kEnded, kStarted}));
    EXPECT_TRUE(m_station.signals.empty());
    EXPECT_EQ(m_station.starts, 2);

    // From here starts fail, so the child never comes up again: the second check logs it as ended
    // once, and each later check logs only the failed start.
    m_station.startWorks = false;
    m_station.childRunning = false;
    Ticks(60);
    Run(200ms);
    Ticks(60);
    Run(200ms);
    EXPECT_EQ(m_reports.lines, (std::vector<std::string>{kStarted, kEnded, kStarted, kEnded, kStartFailed, kStartFailed}));
}

TEST_F(WatchdogCoreTest, CopyStartedByOtherMeansIsWatchedThroughItsLock) {
    m_station.otherRunning = true;  // running before the watchdog
    m_station.readyAtOnce = false;
    m_core.Begin(m_now);
    // The own copy ends at once, but another copy runs, so neither a start line nor a failure is
    // reported.
    m_station.childRunning = false;  // its own copy ends at once on the taken lock
    Run(100ms);
    EXPECT_TRUE(m_reports.lines.empty());
    EXPECT_TRUE(m_reports.boxes.empty()) << "no start failure: a station runs";
    Ticks(120, 1);
    EXPECT_TRUE(m_station.signals.empty());

    m_station.readyAtOnce = true;
    // Readiness is turned on so the restart succeeds; then 60 silent ticks trigger the stop.
    Ticks(60);  // it hangs
    Run(10s);
    EXPECT_EQ(m_station.signals, std::vector<int>{SIGTERM});
    EXPECT_FALSE(m_station.otherRunning);
    // No start line comes first, because the own copy never came up.
    EXPECT_EQ(m_reports.lines, (std::vector<std::string>{kQuit, kRestart, kStarted}));
}

TEST_F(WatchdogCoreTest, ListenerThatCannotBindNeverKillsTheProgram) {
    m_listener.bindWorks = false;
    Begin();
    // One tick after Begin lets the core take the queued bind failure.
    Ticks(1);
    const std::string bind = "Bind Error。 UDP 待ち受けポート番号(9001)がすでに使用されています。";
    EXPECT_EQ(m_reports.lines, (std::vector<std::string>{kStarted, bind}));
    ASSERT_EQ(m_reports.boxes.size(), 1u);
    EXPECT_EQ(m_reports.boxes[0], "Bind Error。\nUDP 待ち受けポート番号(9001)がすでに使用されています。");
    for (int check = 0; check < 4; ++check) {
        // The first check needs 59 ticks because one has already passed.
        Ticks(check == 0 ? 59 : 60);
        Run(6s);  // the listener is tried again and the pause passes
    }
    // One start at Begin plus one at each of the four checks.
    EXPECT_EQ(m_listener.starts, 5) << "tried again at every check";
    EXPECT_TRUE(m_station.signals.empty());
    EXPECT_EQ(m_station.starts, 1);
    // Bind failures are queued at every retry, but the line and box are written only for the first
    // one.
    EXPECT_EQ(m_reports.lines.size(), 2u) << "told once";
    EXPECT_EQ(m_reports.boxes.size(), 1u);

    // The port is free again: the next check listens, and silence counts once more.
    m_listener.bindWorks = true;
    Ticks(60);
    Run(6s);
    EXPECT_TRUE(m_listener.listening);
    // The check starts the listener and waits out the pause; nothing arrives in that time, so the
    // station is stopped.
    EXPECT_EQ(m_station.signals, std::vector<int>{SIGTERM}) << "nothing was heard in the pause";
}

TEST_F(WatchdogCoreTest, DatagramsInTheListenerPauseCount) {
    Begin();
    m_listener.listening = false;  // the listener thread ended
    Ticks(60);
    // The listener had stopped listening, so the check starts it again and waits in ListenerPause
    // instead of judging the silence.
    EXPECT_EQ(m_core.CurrentPhase(), CWatchdogCore::Phase::ListenerPause);
    EXPECT_EQ(m_listener.starts, 2);
    Run(2s);
    // Datagrams that arrive during the pause keep the station running, and the pause's end clears
    // the count.
    m_listener.count = 2;
    Run(3s);
    EXPECT_EQ(m_core.CurrentPhase(), CWatchdogCore::Phase::Idle);
    EXPECT_TRUE(m_station.signals.empty());
    EXPECT_EQ(m_listener.count, 0);
}

TEST_F(WatchdogCoreTest, StartFailuresAreLoggedAndTriedAgainAtEachCheck) {
    struct Case {
        const char* name;
        bool startWorks, endsAtOnce, neverReady;
    } cases[] = {
        {"cannot be created", false, false, false},
        {"ends at once", true, true, false},
        {"not up within 10 s", true, false, true},
    };
    for (const Case& c : cases) {
        Rig rig;
        auto& [station, listener, reports, core, now] = rig;
        station.startWorks = c.startWorks;
        // Neither a child that ends at once nor one that never gets ready is ready after Start.
        station.readyAtOnce = !c.neverReady && !c.endsAtOnce;
        core.Begin(now);
        if (c.endsAtOnce) station.childRunning = false;
        // 220 steps of 50 ms is 11 s, past the 10 s allowed for the child to become ready.
        for (int i = 0; i < 220; ++i) core.Step(now += 50ms);
        EXPECT_EQ(reports.lines, std::vector<std::string>{kStartFailed}) << c.name;
        EXPECT_EQ(reports.boxes, std::vector<std::string>{kStartFailed}) << c.name;
        EXPECT_FALSE(core.Busy()) << c.name;
        if (c.neverReady) {
            // A copy that never became ready is reported but not stopped.
            EXPECT_TRUE(station.childRunning) << "left running";
            continue;
        }
        // The next check tries again, giving a second start and a second failure line.
        for (int i = 0; i < 60; ++i) core.OnTimer(now += 1s);
        if (c.endsAtOnce) station.childRunning = false;
        for (int i = 0; i < 220; ++i) core.Step(now += 50ms);
        EXPECT_EQ(station.starts, 2) << c.name;
        EXPECT_EQ(reports.lines.size(), 2u) << c.name;
    }
}

TEST_F(WatchdogCoreTest, LogThatCannotBeOpenedIsToldInABox) {
    m_reports.logWorks = false;
    Begin();
    EXPECT_EQ(m_reports.boxes, std::vector<std::string>{"MasterLog File Open Error。"});
    // A log that cannot be opened is reported in a box, but the station still starts.
    EXPECT_EQ(m_station.starts, 1) << "it runs on";
}

TEST_F(WatchdogCoreTest, ExitEndsTheProgramThenTheListener) {
    struct Case {
        const char* name;
        bool running, ignoresSigterm;
        std::vector<int> signals;
        std::vector<std::string> lines;  // after the start line
    } cases[] = {
        {"running", true, false, {SIGTERM}, {kQuit}},
        {"hung", true, true, {SIGTERM, SIGKILL}, {kQuit, kForced}},
        {"not running", false, false, {}, {}},
    };
    for (const Case& c : cases) {
        Rig rig;
        auto& [station, listener, reports, core, now] = rig;
        station.ignoresSigterm = c.ignoresSigterm;
        core.Begin(now);
        core.Step(now);
        // Set after the first step, so the not-running case reaches Exit with no child to signal.
        station.childRunning = c.running;
        core.Exit(now);
        for (int i = 0; i < 300 && !core.Done(); ++i) core.Step(now += 50ms);
        EXPECT_TRUE(core.Done()) << c.name;
        EXPECT_EQ(station.signals, c.signals) << c.name;
        std::vector<std::string> lines(reports.lines.begin() + 1, reports.lines.end());
        EXPECT_EQ(lines, c.lines) << c.name;
        // The listener is stopped once, only after the station has been handled.
        EXPECT_EQ(listener.stops, 1) << c.name;
        EXPECT_EQ(station.starts, 1) << c.name << ": no restart";
        // A check tick after Done must not start anything.
        core.OnTimer(now += 1s);
        EXPECT_TRUE(core.Done());
    }
}

TEST_F(WatchdogCoreTest, ExitDuringARestartStopsWithoutStartingAgain) {
    Begin();
    m_station.ignoresSigterm = true;
    Ticks(60);
    // One second after the check, the hung station has had SIGTERM and the core is still waiting.
    Run(1s);
    ASSERT_EQ(m_core.CurrentPhase(), CWatchdogCore::Phase::Stopping);
    m_core.Exit(m_now);
    // 6 s covers the 5 s wait before SIGKILL; the core then ends without a restart line or a new
    // start.
    Run(6s);
    EXPECT_TRUE(m_core.Done());
    EXPECT_EQ(m_station.starts, 1);
    EXPECT_EQ(m_station.signals, (std::vector<int>{SIGTERM, SIGKILL}));
    EXPECT_EQ(m_reports.lines, (std::vector<std::string>{kStarted, kQuit, kForced}));
}

// A thousand datagrams of each kind at the real listener, through a check each: only
// the station's are counted, and no kind writes a line or shows a box.
TEST(WatchdogDatagrams, AThousandOfEachKindWriteNoLine) {
    std::uint16_t port = 0;
    {
        UdpSocket probe;  // a free loopback port: bound, read and let go
        ASSERT_TRUE(probe.Open() && probe.Bind(AliveDatagram::kAddress, 0));
        port = probe.LocalPort();
    }
    FakeStation station;
    // The real listener on the probed port, so the real datagram filter decides what counts.
    CUdp listener(port);
    FakeReports reports;
    CWatchdogCore core(station, listener, reports);
    CWatchdogCore::Time now{};
    core.Begin(now);
    core.Step(now);
    ASSERT_TRUE(testenv::WaitFor([&] { return listener.Listening(); }));
    const std::string alive(AliveDatagram::kText);
    struct Case {
        const char* what;
        IPv4Address from;
        std::string payload;
        bool counted;
    };
    const Case cases[] = {
        {"the station's", AliveDatagram::kAddress, alive, true},
        {"with a NUL", AliveDatagram::kAddress, alive + std::string(1, '\0'), false},
        {"one byte short", AliveDatagram::kAddress, alive.substr(0, alive.size() - 1), false},
        {"empty", AliveDatagram::kAddress, "", false},
        {"larger than the buffer", AliveDatagram::kAddress, std::string(CUdp::kBuffer + 100, 'x'), false},
        {"from another loopback address", {127, 0, 0, 2}, alive, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UdpSocket sender, marker;
        ASSERT_TRUE(sender.Open() && sender.Bind(c.from, 0));
        ASSERT_TRUE(marker.Open() && marker.Bind(AliveDatagram::kAddress, 0));
        int expected = 0;
        // In batches that the socket keeps whole; the station's datagram after each says
        // the batch was read.
        for (int batch = 0; batch < 20; ++batch) {
            // Batches of 50 are small enough for the socket to keep every datagram, and the marker
            // after each batch shows the batch was read.
            for (int i = 0; i < 50; ++i) sender.SendTo(c.payload.data(), c.payload.size(), AliveDatagram::kAddress, port);
            marker.SendTo(alive.data(), alive.size(), AliveDatagram::kAddress, port);
            // For example, the station's own datagrams add 51 per batch, 1020 in all; every other
            // kind adds only the marker, 20 in all.
            expected += (c.counted ? 50 : 0) + 1;
            ASSERT_TRUE(testenv::WaitFor([&] { return listener.Count() >= expected; })) << listener.Count();
        }
        EXPECT_EQ(listener.Count(), expected);
        // A full check window with a non-zero count keeps the station and takes the count back to
        // 0.
        for (int i = 0; i < CWatchdogCore::kCheckTicks; ++i) core.OnTimer(now += 1s);
        core.Step(now);
        EXPECT_FALSE(core.Busy());
        EXPECT_EQ(listener.Count(), 0) << "the check took them";
        EXPECT_EQ(reports.lines, std::vector<std::string>{kStarted});
        EXPECT_TRUE(reports.boxes.empty());
    }
    EXPECT_EQ(station.starts, 1);
    EXPECT_TRUE(station.signals.empty());
    // Ends the listener thread before the objects it uses go out of scope.
    listener.Stop();
}
