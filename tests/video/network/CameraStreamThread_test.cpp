#include "video/network/CameraThreads.h"
#include "video/network/CamSlotTable.h"

#include "platform/StringFormat.h"
#include "platform/TextCodec.h"
#include "support/FakeCamera.h"
#include "support/TestEnvironment.h"
#include "video/StreamTestSupport.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const HttpTimeouts kQuick{10s, 20ms};  // pauses short, socket time-outs as in the program

std::string Node(std::uint16_t port) { return StrFormat("[node=127.0.0.1:%d]", port); }

template <class F>
std::chrono::milliseconds Elapsed(F&& f) {
    auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

struct StreamRun {
    CCamSlotTable table;
    std::shared_ptr<StreamCounts> counts = std::make_shared<StreamCounts>();
    TestScreens screens;
    int slot = -1;

    int Start(SlotFill fill, HttpTimeouts timeouts = kQuick) {
        if (fill.screen != kNoScreen) screens.Claim(fill.screen, table.FindFree());
        slot = table.StartNetwork(fill, std::make_unique<CountingSink>(counts, &screens), timeouts);
        return slot;
    }
};

}  // namespace

TEST(CameraStreamThread, ReceivesRealFramesAndStopsAtOnce) {
    const int receiveErrorsBefore = CountLogLines("CHttp: HttpRecv error");  // other tests' in this process
    FakeCamera camera({"--user", "admin", "--password", "secret"});
    StreamRun run;
    SlotFill fill = CameraFill("cam1", camera.Port(), 3);
    fill.user = "admin";
    fill.config.password = "secret";
    ASSERT_EQ(run.Start(fill), 0);
    ASSERT_TRUE(testenv::WaitFor([&] { return run.counts->frames >= 8; }));
    CAMSLOT& slot = run.table[0];
    EXPECT_EQ(slot.State(), kSlotConnected);
    EXPECT_EQ(slot.connectError, 0);
    EXPECT_EQ(run.counts->undecodable, 0);
    EXPECT_GE(run.counts->distinctFrames.size(), 2u);
    EXPECT_GT(run.screens.screens[3].frames, 0);
    EXPECT_EQ(camera.Requests().at(0),
              "GET /nphMotionJpeg?Resolution=320x240&amp;Quality=Motion HTTP/1.0\r\nUSER-AGENT: DRAVELIN\r\n"
              "HOST: 127.0.0.1\r\nCache-Control: no-cache\r\nAuthorization: Basic YWRtaW46c2VjcmV0\r\n\r\n");

    bool freed = false;
    auto took = Elapsed([&] { freed = run.table.Disconnect(0, 20s); });
    EXPECT_TRUE(freed);
    EXPECT_LT(took, 2s);  // not the 10-second receive time-out
    EXPECT_EQ(slot.State(), kSlotFree);
    EXPECT_EQ(slot.Name(), "");
    EXPECT_EQ(slot.User(), "");
    EXPECT_EQ(run.counts->ended, 1);
    EXPECT_EQ(run.counts->stateWhenDestroyed, kSlotStopRequested);  // the slot is freed after the sink goes
    EXPECT_EQ(run.screens.screens[3].free, 255);
    EXPECT_EQ(run.table.StreamThreads(), 0);
    EXPECT_EQ(CountLogLines("CHttp: HttpRecv error"), receiveErrorsBefore);  // our own stop is no receive error
}

TEST(CameraStreamThread, GivesTheSameFramesWhenTheCameraSendsOneByteAtATime) {
    std::set<std::string> frames[2];
    const char* chunks[] = {"0", "1"};
    for (int i = 0; i < 2; ++i) {
        FakeCamera camera({"--chunk", chunks[i], "--frames", "3", "--width", "64", "--height", "48", "--fps", "0"});
        StreamRun run;
        run.Start(CameraFill("cam", camera.Port()));
        ASSERT_TRUE(testenv::WaitFor([&] {
            std::lock_guard lock(run.counts->mutex);
            return run.counts->distinctFrames.size() >= 3;
        }));
        run.table.Disconnect(0, 5s);
        frames[i] = run.counts->distinctFrames;
        EXPECT_EQ(run.counts->undecodable, 0);
    }
    EXPECT_EQ(frames[0], frames[1]);
}

TEST(CameraStreamThread, StopsAtOnceWhileTheCameraSendsNothing) {
    FakeCamera camera({"--behaviour", "silent"});
    StreamRun run;
    run.Start(CameraFill("quiet", camera.Port()));
    ASSERT_TRUE(testenv::WaitFor([&] { return run.counts->connected >= 1; }));
    std::this_thread::sleep_for(50ms);  // inside its receive
    bool freed = false;
    auto took = Elapsed([&] { freed = run.table.Disconnect(0, 20s); });
    EXPECT_TRUE(freed);
    EXPECT_LT(took, 2s);
}

TEST(CameraStreamThread, ReconnectsAfterAnOversizePart) {
    const int sizeErrorsBefore = CountLogLines("CHttp: MotionJpeg data size error");
    FakeCamera camera({"--script", "oversize"});
    StreamRun run;
    run.Start(CameraFill("big", camera.Port()));
    ASSERT_TRUE(testenv::WaitFor([&] { return run.counts->frames >= 3; }));
    EXPECT_TRUE(camera.WaitConnections(2));  // its count reaches us through its output, which may lag
    EXPECT_EQ(CountLogLines("CHttp: MotionJpeg data size error"), sizeErrorsBefore + 1);
    EXPECT_EQ(run.table[0].connectError, 0);
    EXPECT_EQ(run.counts->receiveFailed, 0);
    run.table.Disconnect(0, 5s);
}

// A camera whose every picture is too large is retried after the pause, as after other
// failures, and its size error is one line however often it comes.
TEST(CameraStreamThread, ACameraWhosePicturesAreAlwaysTooLargeIsRetriedAfterThePauseWithOneLine) {
    const int sizeErrorsBefore = CountLogLines("CHttp: MotionJpeg data size error");
    FakeCamera camera({"--behaviour", "oversize"});
    StreamRun run;
    const auto took = Elapsed([&] {
        run.Start(CameraFill("big", camera.Port()), HttpTimeouts{10s, 150ms});
        ASSERT_TRUE(camera.WaitConnections(5));
    });
    EXPECT_GE(took, 4 * 150ms);  // four pauses between five connections
    EXPECT_EQ(CountLogLines("CHttp: MotionJpeg data size error"), sizeErrorsBefore + 1);
    EXPECT_EQ(run.counts->frames, 0);
    EXPECT_TRUE(run.table.Disconnect(0, 5s));
    // The stop tells how often it came; both lines name the camera.
    const std::string line = "CHttp: MotionJpeg data size error " + CHttp::NodeText({127, 0, 0, 1}, camera.Port());
    EXPECT_EQ(CountLogLines(line), 2);
    EXPECT_EQ(CountLogLines(line + " ("), 1);
}

// A reply the parser cannot read (1024 header bytes without a boundary or a part) is one
// bad reply like any other: the camera is asked again after the pause, its line is
// folded, and once it sends a stream again its frames come.
TEST(CameraStreamThread, AnUnreadableReplyIsRetriedAfterThePauseAndTheFramesComeOnceTheCameraRecovers) {
    const std::string line = Mb("CHttp: Header size error HTTP Headerサイズが不正です。");
    const char* behaviours[] = {
        "header-flood",  // endless header lines
        "proxy-page",    // an HTML page that is no stream
        "no-length",     // parts without Content-Length
        "burst",         // a burst of garbage, no status line
    };
    for (const char* bad : behaviours) {
        SCOPED_TRACE(bad);
        FakeCamera camera({"--script", std::string(bad) + "," + bad + "," + bad});
        const std::string count = line + " " + CHttp::NodeText({127, 0, 0, 1}, camera.Port()) + " (2 more in the last minute)";
        const int lines = CountLogLines(line), counts = CountLogLines(count);
        StreamRun run;
        run.Start(CameraFill("flood", camera.Port(), 0));
        ASSERT_TRUE(testenv::WaitFor([&] { return run.counts->frames >= 1; }));
        // The camera's own count reaches this process through its output, which may lag the frame.
        EXPECT_TRUE(camera.WaitConnections(4));
        EXPECT_EQ(camera.Connections(), 4);
        EXPECT_EQ(run.counts->receiveFailed, 3);
        EXPECT_EQ(CountLogLines(line), lines + 1) << "the repeats are folded";
        EXPECT_EQ(run.table[0].State(), kSlotConnected);
        EXPECT_EQ(run.table[0].connectError, 0);  // cleared by the connection that stands
        EXPECT_EQ(run.table.FindSlot("flood"), 0);
        EXPECT_TRUE(run.table.Disconnect(0, 5s));
        EXPECT_EQ(CountLogLines(count), counts + 1);
    }
}

TEST(CameraStreamThread, ACameraThatOnlySendsUnreadableRepliesKeepsItsSlotAndADisconnectEndsItsPause) {
    const std::string line = Mb("CHttp: Header size error HTTP Headerサイズが不正です。");
    const int lines = CountLogLines(line);
    FakeCamera camera({"--behaviour", "header-flood"});
    {
        StreamRun run;
        run.Start(CameraFill("flood", camera.Port(), 0), HttpTimeouts{10s, 50ms});
        ASSERT_TRUE(camera.WaitConnections(4));
        EXPECT_TRUE(testenv::WaitFor([&] { return run.table[0].connectError == 1; })) << "the tile shows why nothing comes";
        EXPECT_GE(run.counts->receiveFailed, 2);
        EXPECT_EQ(run.counts->frames, 0);
        EXPECT_EQ(run.table[0].State(), kSlotConnected);
        EXPECT_EQ(run.screens.screens[0].free, 0);
        EXPECT_EQ(CountLogLines(line), lines + 1);
        EXPECT_TRUE(run.table.Disconnect(0, 5s));
        EXPECT_EQ(run.screens.screens[0].free, 255);
    }
    // With the program's one-second pause made long: a disconnect during it ends the thread at once.
    const int connections = camera.Connections();
    StreamRun run;
    run.Start(CameraFill("flood", camera.Port(), 0), HttpTimeouts{10s, 20s});
    ASSERT_TRUE(camera.WaitConnections(connections + 1));
    ASSERT_TRUE(testenv::WaitFor([&] { return CountLogLines(line) == lines + 3; }));  // the first of this run, folded anew
    bool freed = false;
    const auto took = Elapsed([&] { freed = run.table.Disconnect(0, 20s); });
    EXPECT_TRUE(freed);
    EXPECT_LT(took, 2s);
    EXPECT_EQ(run.counts->ended, 1);
}

TEST(CameraStreamThread, RetriesAnHttp10ErrorStatusWithTheConnectError) {
    FakeCamera camera({"--behaviour", "error", "--status", "HTTP/1.0 503 Service Unavailable"});
    StreamRun run;
    run.Start(CameraFill("busy", camera.Port()));
    ASSERT_TRUE(camera.WaitConnections(3));
    EXPECT_EQ(CountLogLines("CHttp: HttpRecv HTTP ProcResult Code = HTTP/1.0 503 " + Node(camera.Port())), 1);  // folded
    EXPECT_EQ(run.table[0].connectError, 1);  // the tile shows the connection error
    EXPECT_GE(run.counts->receiveFailed, 2);
    EXPECT_EQ(run.counts->frames, 0);
    EXPECT_TRUE(run.table.Disconnect(0, 5s));
}

// An HTTP/1.1 reply needs a 2xx code too: a camera that asks for a password shows
// its connection error instead of an empty tile.
TEST(CameraStreamThread, RefusesAnHttp11ErrorStatus) {
    FakeCamera camera({"--behaviour", "stream", "--status", "HTTP/1.1 401 Unauthorized"});
    StreamRun run;
    run.Start(CameraFill("eleven", camera.Port()));
    ASSERT_TRUE(camera.WaitConnections(2));
    EXPECT_TRUE(testenv::WaitFor([&] { return run.counts->receiveFailed >= 2; }));
    EXPECT_EQ(CountLogLines("CHttp: HttpRecv HTTP ProcResult Code = HTTP/1.1 401 " + Node(camera.Port())), 1);  // folded
    EXPECT_EQ(run.table[0].connectError, 1);
    EXPECT_EQ(run.counts->frames, 0);
    EXPECT_TRUE(run.table.Disconnect(0, 5s));
}

TEST(CameraStreamThread, TakesAnHttp11SuccessStatus) {
    FakeCamera camera({"--behaviour", "stream", "--status", "HTTP/1.1 200 OK"});
    StreamRun run;
    run.Start(CameraFill("eleven", camera.Port()));
    EXPECT_TRUE(testenv::WaitFor([&] { return run.counts->frames >= 2; }));
    EXPECT_EQ(run.table[0].connectError, 0);
    EXPECT_TRUE(run.table.Disconnect(0, 5s));
}

TEST(CameraStreamThread, MarksTheConnectErrorWhileTheCameraCannotBeReachedAndLogsItOnce) {
    FakeCamera camera({"--behaviour", "refuse"});
    StreamRun run;
    run.Start(CameraFill("down", camera.Port()));
    ASSERT_TRUE(testenv::WaitFor([&] { return run.counts->connectFailed >= 5; }));
    EXPECT_EQ(run.table[0].connectError, 1);
    EXPECT_EQ(run.table[0].State(), kSlotConnected);
    const std::string line = "CHttp: Connect Error (connect) = 111 " + Node(camera.Port());
    EXPECT_EQ(CountLogLines(line), 1);
    EXPECT_TRUE(run.table.Disconnect(0, 5s));
    EXPECT_EQ(CountLogLines(line + " ("), 1);
}

// Once the camera sends pictures again, the folded line is told with its count when
// its minute is over, while the stream goes on.
TEST(CameraStreamThread, ACameraThatComesBackTellsItsFoldedErrors) {
    FakeClock clock;
    FakeCamera camera({"--script", "hang-up,hang-up,hang-up"});
    StreamRun run;
    run.Start(CameraFill("back", camera.Port()));
    ASSERT_TRUE(testenv::WaitFor([&] { return run.counts->frames >= 1; }));
    const std::string line = "CHttp: HttpRecv error = 0 " + Node(camera.Port());
    EXPECT_EQ(CountLogLines(line), 1);
    clock.Advance(61s);
    EXPECT_TRUE(testenv::WaitFor([&] { return CountLogLines(line + " (2 more in the last minute)") == 1; }));
    EXPECT_EQ(CountLogLines(line), 2);  // the first, then its count
    EXPECT_TRUE(run.table.Disconnect(0, 5s));
    EXPECT_EQ(CountLogLines(line), 2);
}

TEST(CameraStreamThread, AClosedConnectionIsAReceiveErrorAndIsReconnected) {
    FakeCamera camera({"--script", "hang-up,hang-up"});
    StreamRun run;
    run.Start(CameraFill("flaky", camera.Port()));
    ASSERT_TRUE(testenv::WaitFor([&] { return run.counts->frames >= 1; }));
    const std::string line = "CHttp: HttpRecv error = 0 " + Node(camera.Port());
    EXPECT_EQ(CountLogLines(line), 1);
    EXPECT_EQ(run.counts->receiveFailed, 2);
    EXPECT_EQ(run.table[0].connectError, 0);  // cleared by the connection that stands
    EXPECT_EQ(run.counts->framesWithConnectError, 0) << "cleared before its first frame is shown";
    EXPECT_TRUE(run.table.Disconnect(0, 5s));
    EXPECT_EQ(CountLogLines(line + " (1 more in the last minute)"), 1);  // the stop tells the count
}

// A camera that sends one whole part and half of the next, then closes, on every
// connection: its frames come each time, and its receive error is one line and then a
// count a minute however often it reconnects.
TEST(CameraStreamThread, ACameraThatDropsAfterEveryFrameLogsItsFirstLineThenACountAMinute) {
    FakeClock clock;
    FakeCamera camera({"--behaviour", "flap"});
    StreamRun run;
    run.Start(CameraFill("flap", camera.Port()));
    ASSERT_TRUE(camera.WaitConnections(6));
    ASSERT_TRUE(testenv::WaitFor([&] { return run.counts->frames >= 5; }));
    const std::string line = "CHttp: HttpRecv error = 0 " + Node(camera.Port());
    EXPECT_EQ(CountLogLines(line), 1);
    clock.Advance(61s);
    const int connections = camera.Connections();
    ASSERT_TRUE(camera.WaitConnections(connections + 2));
    EXPECT_TRUE(testenv::WaitFor([&] { return CountLogLines(line + " (") == 1; })) << "the minute's count";
    EXPECT_EQ(CountLogLines(line), 2);
    EXPECT_EQ(run.counts->undecodable, 0);
    EXPECT_TRUE(run.table.Disconnect(0, 5s));
    EXPECT_LE(CountLogLines(line), 3);  // at most the count since the last one
}

TEST(CameraStreamThread, HonoursAStopRequestedBeforeItRuns) {
    FakeCamera camera;
    CAMSLOT slot;
    slot.Fill(CameraFill("early", camera.Port()));
    slot.SetState(kSlotStopRequested);
    auto counts = std::make_shared<StreamCounts>();
    CameraStreamThread(slot, std::make_unique<CountingSink>(counts), kQuick);
    EXPECT_EQ(slot.State(), kSlotFree);
    EXPECT_EQ(counts->started, 0);
    EXPECT_EQ(counts->ended, 1);
    EXPECT_TRUE(counts->destroyed);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(camera.Connections(), 0);
}
