#include "station/Poling.h"

#include "app/LogFile.h"
#include "app/Settings.h"
#include "app/UserNotices.h"
#include "cameras/AnalogCamera.h"
#include "cameras/Cgi.h"
#include "cameras/NCamera.h"
#include "cameras/NetworkCamera.h"
#include "platform/AliveDatagram.h"
#include "platform/ProgramDir.h"
#include "platform/StringFormat.h"
#include "platform/UdpSocket.h"
#include "support/CameraStores.h"
#include "support/FakeCamera.h"
#include "support/SntpPeers.h"
#include "support/TestEnvironment.h"
#include "video/EventRecorder.h"
#include "video/bars/AnaCamCtlBarCore.h"
#include "video/bars/CameraCtlBarCore.h"
#include "video/network/CamSlotTable.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using namespace std::chrono_literals;
using testenv::WaitFor;

namespace {

CNCamera Camera(int number, const std::string& name, int port, int status = 0x10) {
    CNCamera c;
    c.number = number;
    c.name = name;
    c.address = "127.0.0.1";
    c.port = port;
    c.status = status;
    c.notify = 1;
    c.eventAction = 1;
    c.model = 0;
    return c;
}

std::vector<CNCamera> StoredCameras() {
    CNetworkCamera store;
    store.SerializeFile(false);
    std::vector<CNCamera> out;
    store.GetData(out);
    return out;
}

const CNCamera* Stored(const std::vector<CNCamera>& cameras, int number) {
    for (const CNCamera& c : cameras)
        if (c.number == number) return &c;
    return nullptr;
}

// The bytes the calling thread has written so far (the kernel's accounting per thread).
long long ThreadBytesWritten() {
    std::ifstream io("/proc/thread-self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "wchar:") return value;
    return -1;
}

// Counts the files renamed onto a name in a folder, as each save of a data file ends.
class SaveCounter {
public:
    SaveCounter(const std::string& path)
        : m_name(std::filesystem::path(path).filename()), m_fd(inotify_init1(IN_NONBLOCK)) {
        inotify_add_watch(m_fd, std::filesystem::path(path).parent_path().c_str(), IN_MOVED_TO);
    }
    ~SaveCounter() { ::close(m_fd); }
    int Count() {
        alignas(inotify_event) char buffer[8192];
        for (ssize_t n; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (char* p = buffer; p < buffer + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                if (e->len > 0 && m_name == e->name) ++m_count;
                p += sizeof(inotify_event) + e->len;
            }
        }
        return m_count;
    }

private:
    std::string m_name;
    int m_fd;
    int m_count = 0;
};

class PolingTest : public ::testing::Test {
protected:
    void SetUp() override {
        testenv::FreshCameraStores();
        g_CamSlot.Create();
        g_CamSlot->ResetAll();
        g_Settings.Clear();
        g_Settings.POLING = 1;
        g_Settings.POLINGTIME = 300;
        g_Settings.WDOGTIME = 60;
        g_Settings.RETRY = 0;
        g_Settings.TIMEOUT = 200;
        PublishSettings();
        DefaultUserNotices().TakeCalls();
        theCameraCtlBarCore.Create();
        thePoling.Create();
        // The alive datagrams go to a socket of the test, never to the real port.
        ASSERT_TRUE(m_aliveSink.Open());
        ASSERT_TRUE(m_aliveSink.Bind(AliveDatagram::kAddress, 0));
        thePoling->SetAlivePort(m_aliveSink.LocalPort());
    }

    void TearDown() override {
        thePoling.Destroy();
        DefaultUserNotices().TakeCalls();
        theCameraCtlBarCore.Destroy();
        g_CamSlot.Destroy();
        testenv::DropCameraStores();
    }

    // The cameras as ncamera.dat gives them to the bar at its start.
    static void Register(const std::vector<CNCamera>& cameras) {
        CNetworkCamera file;
        file.SetData(cameras);
        theCameraCtlBarCore->OnInitDialog();
    }

    static void StartService() {
        thePoling->SetCtlBar(theCameraCtlBarCore.Get(), g_Settings.RETRY, g_Settings.TIMEOUT);
        ASSERT_EQ(thePoling->Start(), 0);
    }

    static void Ticks(int n) {
        for (int i = 0; i < n; ++i) thePoling->OnTimer(1);
    }

    // Waits for the pass to end and runs what it posted, as the event loop would; then
    // for the save of its marks.
    static void FinishPass() {
        ASSERT_TRUE(WaitFor([] { return !thePoling->PollRunning(); }, 30s));
        for (auto& call : DefaultUserNotices().TakeCalls()) call();
        theNetworkCamera->FinishSaves();
    }

    // One pass now: the countdown set to 1 and one tick.
    static void Pass() {
        thePoling->SetPollCountdown(1);
        Ticks(1);
        FinishPass();
    }

    EventRecorder m_events;
    UdpSocket m_aliveSink;
};

// A prober that answers from a table by camera number and counts the requests.
struct ScriptedProber {
    std::mutex mutex;
    std::map<int, bool> answers;  // number -> answers
    std::map<int, int> asked;

    CPoling::Prober Get() {
        return [this](const CPoling::PollTarget& t, int, int, SocketWaker&) {
            std::lock_guard lock(mutex);
            ++asked[t.number];
            return answers[t.number] ? 0 : 1;
        };
    }
};

}  // namespace

TEST_F(PolingTest, DownOnceUpOnceAcrossPasses) {
    Register({Camera(1, "A", 80), Camera(2, "B", 81)});
    ScriptedProber prober;
    thePoling->SetProber(prober.Get());
    StartService();
    const std::string down = "NodePoling: Servicedown [127.0.0.1]";
    const std::string up = "NodePoling: Serviceup [127.0.0.1]";
    const int downBefore = CountLogLines(down), upBefore = CountLogLines(up);

    struct Step {
        bool aAnswers;
        int downLines, upLines;  // totals so far
        std::vector<int> kinds;  // events of this pass
        int aStatus;
    } steps[] = {
        {false, 1, 0, {1}, 0x12},  // A stops answering: one line, event 1
        {false, 1, 0, {}, 0x12},   // still down: nothing more
        {true, 1, 1, {0}, 0x10},   // back: one line, event 0
        {true, 1, 1, {}, 0x10},    // still up: nothing
    };
    prober.answers[2] = true;
    for (const Step& s : steps) {
        prober.answers[1] = s.aAnswers;
        m_events.Clear();
        Pass();
        EXPECT_EQ(CountLogLines(down) - downBefore, s.downLines);
        EXPECT_EQ(CountLogLines(up) - upBefore, s.upLines);
        EXPECT_EQ(m_events.Kinds(), s.kinds);
        const std::vector<CNCamera> stored = StoredCameras();
        ASSERT_NE(Stored(stored, 1), nullptr);
        EXPECT_EQ(Stored(stored, 1)->status, s.aStatus) << "the mark is saved";
        EXPECT_EQ(Stored(stored, 2)->status, 0x10);
    }
    EXPECT_EQ(prober.asked[1], 4);
    EXPECT_EQ(prober.asked[2], 4);

    // The event carries the camera's particulars.
    prober.answers[1] = false;
    m_events.Clear();
    Pass();
    const std::vector<RecordedEvent> events = m_events.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "A");
    EXPECT_EQ(events[0].address, "127.0.0.1");
    EXPECT_EQ(events[0].notifyFlag, 1);
    EXPECT_EQ(events[0].cameraType, 0);
    EXPECT_EQ(events[0].cameraText, CCgi::BuiltinModels()[0].name);
    EXPECT_EQ(Stored(StoredCameras(), 1)->notify & 0xA00, 0x800) << "service-down flag";
}

// Two cameras at one address whose service goes down and up again, a pass every 10 s:
// A as the case says, B the other way round (it starts marked down). The lines of each are folded (the first of
// each state, then counts a minute), each names its camera after the address (B's
// name with a TAB, which the line shows as '?'), and the last line of each names the
// state it ended in, once the counts of the minutes after have been written.
TEST_F(PolingTest, TheLastLineOfACameraThatGoesDownAndUpNamesTheStateItEndedIn) {
    const std::string nameB = Mb("門") + "\t2";
    const std::string a = " [127.0.0.1] [camera=A]", b = " [127.0.0.1] [camera=" + Mb("門") + "?2]";
    struct Case {
        const char* what;
        std::string passes;  // A per pass: 'u' answers, 'd' does not
    };
    const Case cases[] = {
        {"down once", "d"},
        {"down and up", "du"},
        {"down, up, down within a minute", "dud"},
        {"ends up within a minute", "dudu"},
        {"ends down within a minute", "dudud"},
        {"ends down after the first minute", "dudududud"},
        {"ends up after the first minute", "dudududu"},
        {"three minutes of changes, ends down", "dudududududududududud"},
        {"three minutes of changes, ends up", "dudududududududududu"},
        {"down for a minute, then up", "ddddddddu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeClock clock;
        thePoling->SetMailPass([] {});
        Register({Camera(1, "A", 80), Camera(2, nameB, 81, 0x12)});  // B marked down
        ScriptedProber prober;
        thePoling->SetProber(prober.Get());
        StartService();
        const std::size_t start = ApplicationLogText().size();
        // The case, then three quiet minutes, whose passes write the counts that are left.
        const std::string passes = c.passes + std::string(18, c.passes.back());
        for (const char pass : passes) {
            prober.answers[1] = pass == 'u';
            prober.answers[2] = pass != 'u';
            Pass();
            clock.Advance(10s);
        }
        thePoling->Stop();  // nothing left to tell
        std::vector<std::string> linesA, linesB;
        std::istringstream in(ApplicationLogText().substr(start));
        for (std::string line; std::getline(in, line);) {
            if (line.find("NodePoling: ") == std::string::npos) continue;
            if (line.find(a) != std::string::npos) linesA.push_back(line);
            else if (line.find(b) != std::string::npos) linesB.push_back(line);
            else ADD_FAILURE() << "names no camera: " << line;
        }
        const bool upA = c.passes.back() == 'u';
        ASSERT_FALSE(linesA.empty());
        ASSERT_FALSE(linesB.empty());
        EXPECT_NE(linesA.back().find(upA ? "NodePoling: Serviceup" + a : "NodePoling: Servicedown" + a),
                  std::string::npos)
            << linesA.back();
        EXPECT_NE(linesB.back().find(upA ? "NodePoling: Servicedown" + b : "NodePoling: Serviceup" + b),
                  std::string::npos)
            << linesB.back();
        // Still folded: the first of each state, then at most one count of each a minute.
        const std::size_t minutes = (c.passes.size() * 10 + 59) / 60;
        EXPECT_LE(linesA.size(), 2 + 2 * minutes);
        EXPECT_LE(linesB.size(), 2 + 2 * minutes);
        TearDown();  // a fresh service and bar for the next case
        SetUp();
    }
}

// 64 cameras that stop answering in one pass: their marks are saved once, and not by
// the thread that applies the pass's results (the window's), which writes less than
// one ncamera.dat (its log lines).
TEST_F(PolingTest, APassThatFindsManyCamerasDownSavesOnceOffTheWindowsThread) {
    std::vector<CNCamera> cameras;
    for (int i = 1; i <= 64; ++i) cameras.push_back(Camera(i, StrFormat("Cam%d", i), 1000 + i));
    Register(cameras);
    ScriptedProber prober;  // nobody answers
    thePoling->SetProber(prober.Get());
    StartService();
    const std::string path = theNetworkCamera->Path();
    const long long fileSize = static_cast<long long>(testenv::ReadFile(path).size());
    SaveCounter saves(path);
    thePoling->SetPollCountdown(1);
    Ticks(1);
    ASSERT_TRUE(WaitFor([] { return !thePoling->PollRunning(); }, 30s));
    const long long before = ThreadBytesWritten();
    ASSERT_GE(before, 0);
    for (auto& call : DefaultUserNotices().TakeCalls()) call();
    EXPECT_LT(ThreadBytesWritten() - before, fileSize) << "ncamera.dat was written while the results were applied";
    theNetworkCamera->FinishSaves();
    EXPECT_EQ(saves.Count(), 1);
    EXPECT_EQ(m_events.Kinds(), std::vector<int>(64, kEventConnectionError));
    const std::vector<CNCamera> stored = StoredCameras();
    ASSERT_EQ(stored.size(), 64u);
    for (const CNCamera& c : stored) {
        EXPECT_EQ(c.status, 0x12) << c.name;
        EXPECT_EQ(c.notify & 0xA00, 0x800) << c.name;
    }
    for (int row = 0; row < 64; ++row) EXPECT_TRUE(theCameraCtlBarCore->RowMarked(row)) << row;

    Pass();  // still down: nothing to save
    EXPECT_EQ(saves.Count(), 1);
}

TEST_F(PolingTest, AnswerClearsBothServiceAndLinkMarks) {
    Register({Camera(1, "A", 80, 0x13)});
    ScriptedProber prober;
    prober.answers[1] = true;
    thePoling->SetProber(prober.Get());
    StartService();
    const int upBefore = CountLogLines("NodePoling: Serviceup [127.0.0.1]");
    const int linkBefore = CountLogLines("NodePoling: Linkup [127.0.0.1]");
    Pass();
    EXPECT_EQ(CountLogLines("NodePoling: Serviceup [127.0.0.1]") - upBefore, 1);
    EXPECT_EQ(CountLogLines("NodePoling: Linkup [127.0.0.1]") - linkBefore, 1);
    EXPECT_EQ(m_events.Kinds(), (std::vector<int>{0, 0}));
    const std::vector<CNCamera> stored = StoredCameras();
    const CNCamera* a = Stored(stored, 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->status, 0x10);
    EXPECT_EQ(a->notify & 0xF00, 0x300) << "link-up and service-up flags";
    EXPECT_FALSE(theCameraCtlBarCore->RowMarked(0));
}

TEST_F(PolingTest, CameraShowingFramesIsNotAsked) {
    g_Settings.POLINGTIME = 10;
    const std::string longName = std::string(39, 'c') + "9";  // a slot holds its first 36 bytes
    Register({Camera(1, "A", 80), Camera(2, "B", 81), Camera(3, longName, 82)});
    ScriptedProber prober;  // nobody answers
    thePoling->SetProber(prober.Get());
    StartService();
    // A slot with A's name showed a frame 3 s ago; the slot's state does not matter.
    CAMSLOT& slot = (*g_CamSlot)[5];
    slot.SetName("A");
    slot.secondsSinceShown = 3;
    CAMSLOT& cut = (*g_CamSlot)[6];
    cut.SetName(longName);
    cut.secondsSinceShown = 3;
    Pass();
    EXPECT_EQ(prober.asked[1], 0);
    EXPECT_EQ(prober.asked[2], 1);
    EXPECT_EQ(prober.asked[3], 0);
    EXPECT_EQ(Stored(StoredCameras(), 1)->status, 0x10) << "counts as answering";
    EXPECT_EQ(Stored(StoredCameras(), 2)->status, 0x12);

    // A frame older than the interval: asked again.
    slot.secondsSinceShown = 10;
    Pass();
    EXPECT_EQ(prober.asked[1], 1);
    // Another letter case is another name.
    slot.SetName("a");
    slot.secondsSinceShown = 0;
    Pass();
    EXPECT_EQ(prober.asked[1], 2);
}

TEST_F(PolingTest, ResultForADeletedOrEditedCameraIsDropped) {
    Register({Camera(1, "A", 80)});
    StartService();
    thePoling->ApplyPollResult(7, "127.0.0.1", 80, false);  // no such camera
    thePoling->ApplyPollResult(1, "10.0.0.9", 80, false);   // asked at its old address
    thePoling->ApplyPollResult(1, "127.0.0.1", 99, false);  // asked at its old port
    EXPECT_TRUE(m_events.Kinds().empty());
    EXPECT_EQ(Stored(StoredCameras(), 1)->status, 0x10);
    thePoling->ApplyPollResult(1, "127.0.0.1", 80, false);
    EXPECT_EQ(m_events.Kinds(), (std::vector<int>{1}));
}

TEST_F(PolingTest, CountdownStartsOnePassAtATime) {
    g_Settings.POLINGTIME = 3;
    Register({Camera(1, "A", 80)});
    std::mutex mutex;
    std::condition_variable changed;
    bool release = false;
    int passes = 0;
    thePoling->SetProber([&](const CPoling::PollTarget&, int, int, SocketWaker&) {
        std::unique_lock lock(mutex);
        ++passes;
        changed.wait(lock, [&] { return release; });
        return 0;
    });
    StartService();
    EXPECT_EQ(thePoling->PollCountdown(), 3);
    Ticks(2);
    EXPECT_FALSE(thePoling->PollRunning());
    EXPECT_EQ(thePoling->PollCountdown(), 1);
    Ticks(1);
    EXPECT_TRUE(thePoling->PollRunning());
    EXPECT_EQ(thePoling->PollCountdown(), 3);
    // While the pass runs, the countdown runs out and waits at 0.
    Ticks(5);
    EXPECT_EQ(thePoling->PollCountdown(), 0);
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    FinishPass();
    Ticks(1);  // the waiting start goes at the next tick
    FinishPass();
    std::lock_guard lock(mutex);
    EXPECT_EQ(passes, 2);
}

TEST_F(PolingTest, PollingOffKeepsTheCountdownButNotTheRest) {
    g_Settings.POLING = 0;
    g_Settings.POLINGTIME = 2;
    Register({Camera(1, "A", 80)});
    ScriptedProber prober;
    thePoling->SetProber(prober.Get());
    int mailPasses = 0;
    thePoling->SetMailPass([&] { ++mailPasses; });
    StartService();
    Ticks(61);
    EXPECT_EQ(thePoling->PollCountdown(), 2);
    EXPECT_FALSE(thePoling->PollRunning());
    EXPECT_EQ(prober.asked[1], 0);
    ASSERT_TRUE(WaitFor([&] { return !thePoling->MailBusy(); }));
    EXPECT_EQ(mailPasses, 1) << "the mail pass still runs";
    EXPECT_EQ((*g_CamSlot)[0].secondsSinceShown.load(), 61) << "the view watchdog still counts";
}

TEST_F(PolingTest, ViewWatchdogTripsOnceAndResetsOnce) {
    g_Settings.WDOGTIME = 1;
    StartService();
    CAMSLOT& slot = (*g_CamSlot)[2];
    slot.SetState(kSlotConnected);
    CAMSLOT& analog = (*g_CamSlot)[3];  // analog slots are not watched
    analog.SetState(kSlotConnected);
    analog.analog = 1;
    const std::string over = "Poling: DevView watchdog time over is detect [view=2]";
    const std::string up = "Poling: DevView watchdog time up";
    const int overBefore = CountLogLines(over), upBefore = CountLogLines(up);
    const int anyOverBefore = CountLogLines("watchdog time over");

    Ticks(60);
    EXPECT_EQ(CountLogLines(over) - overBefore, 0) << "60 s is not over 60 s";
    Ticks(1);
    EXPECT_EQ(CountLogLines(over) - overBefore, 1);
    Ticks(30);
    EXPECT_EQ(CountLogLines(over) - overBefore, 1) << "logged once";
    EXPECT_EQ(slot.secondsSinceRecorded.load(), 91);
    EXPECT_EQ(analog.secondsSinceRecorded.load(), 0);
    EXPECT_EQ(CountLogLines("watchdog time over") - anyOverBefore, 1);

    slot.secondsSinceRecorded = 0;  // recording again
    Ticks(1);
    EXPECT_EQ(CountLogLines(up) - upBefore, 1);
    Ticks(5);
    EXPECT_EQ(CountLogLines(up) - upBefore, 1);
    slot.SetState(kSlotFree);
    analog.SetState(kSlotFree);
}

TEST_F(PolingTest, MailPassOnThe61stTickOneAtATime) {
    std::mutex mutex;
    std::condition_variable changed;
    bool hold = false;
    int passes = 0;
    thePoling->SetMailPass([&] {
        std::unique_lock lock(mutex);
        ++passes;
        changed.notify_all();
        changed.wait(lock, [&] { return !hold; });
    });
    StartService();
    Ticks(60);
    EXPECT_FALSE(thePoling->MailBusy());
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(passes, 0);
        hold = true;
    }
    Ticks(1);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 5s, [&] { return passes == 1; }));
    }
    // The next is due 61 ticks later; a pass still running then makes it wait.
    Ticks(70);
    EXPECT_TRUE(thePoling->MailBusy());
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(passes, 1);
        hold = false;
    }
    changed.notify_all();
    ASSERT_TRUE(WaitFor([&] { return !thePoling->MailBusy(); }));
    Ticks(1);
    ASSERT_TRUE(WaitFor([&] { return !thePoling->MailBusy(); }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(passes, 2);
}

TEST_F(PolingTest, MailCountResetsAfter24HourChanges) {
    FakeClock clock(LocalTime::Make(2026, 5, 1, 22, 30, 0));
    StartService();
    g_Settings.g_EventMailCount = 7;
    for (int change = 1; change <= 24; ++change) {
        Ticks(10);  // ticks within the hour change nothing
        clock.Advance(1h);
        Ticks(1);
        if (change < 24) {
            EXPECT_EQ(g_Settings.g_EventMailCount.load(), 7) << change;
        }
    }
    EXPECT_EQ(g_Settings.g_EventMailCount.load(), 0);
    EXPECT_EQ(thePoling->HourChanges(), 0);
}

TEST_F(PolingTest, HourlyRecordingLogLinesWithTheirCounts) {
    FakeClock clock(LocalTime::Make(2026, 6, 10, 8, 59, 50));
    const std::string path = ProgramDir::FsJoin("log/rec202606.log");
    std::remove(path.c_str());
    g_Settings.RECLOG = 1;
    Register({Camera(1, "A", 80), Camera(2, Mb("玄関"), 81)});
    StartService();
    auto counters = CCameraCtlBarCore::TakeSnapshot()->recordCounters;
    ASSERT_EQ(counters.size(), 2u);
    counters[0]->store(12);
    counters[1]->store(0);
    Ticks(5);
    EXPECT_FALSE(testenv::FileExists(path)) << "nothing within the hour";
    clock.Advance(10s);
    Ticks(1);
    EXPECT_EQ(testenv::ReadFile(path), "\r\n2026/6/10 09:00:00 >>> \r\nA : 12\r\n" + Mb("玄関") + " : 0\r\n");
    EXPECT_EQ(counters[0]->load(), 0);

    // With RECLOG off the hour passes without lines and the counters stay.
    counters[0]->store(5);
    g_Settings.RECLOG = 0;
    clock.Advance(1h);
    Ticks(1);
    EXPECT_EQ(counters[0]->load(), 5);
    g_Settings.RECLOG = 1;
    clock.Advance(1h);
    Ticks(1);
    EXPECT_NE(testenv::ReadFile(path).find("2026/6/10 11:00:00 >>> \r\nA : 5\r\n"), std::string::npos);
}

// The analog cameras follow the network ones in the hour's block, each with its counter.
TEST_F(PolingTest, HourlyRecordingLogListsTheAnalogCamerasAfterTheNetworkOnes) {
    FakeClock clock(LocalTime::Make(2026, 6, 10, 8, 59, 50));
    const std::string path = ProgramDir::FsJoin("log/rec202606.log");
    std::remove(path.c_str());
    g_Settings.RECLOG = 1;
    Register({Camera(1, "A", 80)});
    CCamera usb, card;
    usb.name = "USB Camera";
    card.name = Mb("正門");
    CAnalogCamera file;
    file.SetData({usb, card});
    theAnaCamCtlBarCore.Create();
    theAnaCamCtlBarCore->OnInitDialog();
    StartService();
    CCameraCtlBarCore::TakeSnapshot()->recordCounters[0]->store(3);
    theAnaCamCtlBarCore->RecordCounter(0)->store(40);
    theAnaCamCtlBarCore->RecordCounter(1)->store(7);
    clock.Advance(10s);
    Ticks(1);
    EXPECT_EQ(testenv::ReadFile(path),
              "\r\n2026/6/10 09:00:00 >>> \r\nA : 3\r\nUSB Camera : 40\r\n" + Mb("正門") + " : 7\r\n");
    EXPECT_EQ(theAnaCamCtlBarCore->RecordCounter(0)->load(), 0);
    EXPECT_EQ(theAnaCamCtlBarCore->RecordCounter(1)->load(), 0);
    theAnaCamCtlBarCore.Destroy();
}

TEST_F(PolingTest, SntpClientOnTheFirstTickThenEverySntpWaitDays) {
    int starts = 0;
    thePoling->SetSntpStart([&] {
        ++starts;
        return 0;
    });
    g_Settings.SNTPWAIT = 1;
    StartService();
    Ticks(10);
    EXPECT_EQ(starts, 0) << "client off";
    g_Settings.SNTPC = 1;
    Ticks(1);
    EXPECT_EQ(starts, 1);
    Ticks(86399);
    EXPECT_EQ(starts, 1);
    Ticks(1);
    EXPECT_EQ(starts, 2) << "one day of running time later";
}

TEST_F(PolingTest, ScheduleRunsTheServicesOwnSntpClientAgainstChronyd) {
    sntppeers::ChronyServer chrony;
    ASSERT_TRUE(chrony.Ready()) << chrony.Output();
    FakeClock clock;  // the client sets this clock, never the machine's
    clock.SetWall(std::chrono::system_clock::now());  // chronyd's answer is a small step from it
    g_Settings.SNTPC = 1;
    g_Settings.SNTPWAIT = 1;
    g_Settings.SNTPSERVERADR = "127.0.0.1";
    PublishSettings();
    thePoling->SetSntpOptions(sntppeers::QuickClient(chrony.Port()));
    StartService();
    ASSERT_NE(thePoling->SntpClient(), nullptr);
    Ticks(1);
    ASSERT_TRUE(WaitFor([&] { return clock.SetWallTimeCalls() == 1; }));
    ASSERT_TRUE(WaitFor([] { return !thePoling->SntpClient()->InProgress(); }));
    Ticks(100);
    EXPECT_EQ(clock.SetWallTimeCalls(), 1) << "the next run is a day away";
    thePoling->Stop();
    EXPECT_FALSE(thePoling->SntpClient()->InProgress());
}

TEST_F(PolingTest, RealProbesOfAStreamingCameraA401AndAClosedPort) {
    FakeCamera streaming;
    FakeCamera locked({"--user", "admin", "--password", "secret"});
    FakeCamera closed({"--behaviour", "refuse"});
    CNCamera a = Camera(1, "A", streaming.Port());
    CNCamera b = Camera(2, "B", locked.Port());
    b.user = "admin";
    b.password = "wrong-password";
    CNCamera c = Camera(3, "C", closed.Port());
    Register({a, b, c});
    thePoling->SetHttpTimeouts({2s, 20ms});
    StartService();
    Pass();
    const std::vector<CNCamera> stored = StoredCameras();
    EXPECT_EQ(Stored(stored, 1)->status, 0x10) << "streaming answers";
    EXPECT_EQ(Stored(stored, 2)->status, 0x10) << "a 401 is an answer";
    EXPECT_EQ(Stored(stored, 3)->status, 0x12) << "nothing listens";
    EXPECT_EQ(m_events.Kinds(), (std::vector<int>{1}));
    ASSERT_TRUE(streaming.WaitRequests(1));
    const std::string path = CCgi::BuiltinModels()[0].streamPath;
    EXPECT_EQ(streaming.Requests()[0].rfind("GET " + std::string(path.starts_with('/') ? "" : "/") + path + " HTTP/1.0\r\n", 0), 0u)
        << streaming.Requests()[0];
    ASSERT_TRUE(locked.WaitRequests(1));
    EXPECT_EQ(ApplicationLogText().find("wrong-password"), std::string::npos) << "credentials never reach the log";
}

// A camera that refuses connections, polled every second with one retry: its connect
// error is logged once, then counted once a minute while it goes on, and the count so
// far is written when the service stops.
TEST_F(PolingTest, ACameraThatStaysDownLogsItsConnectErrorOnceAndThenACountAMinute) {
    FakeClock clock;
    FakeCamera closed({"--behaviour", "refuse"});
    Register({Camera(1, "A", closed.Port())});
    g_Settings.POLINGTIME = 1;
    g_Settings.RETRY = 1;  // two attempts a pass
    thePoling->SetHttpTimeouts({2s, 20ms});
    StartService();
    const std::string error = StrFormat("CHttp: Connect Error (connect) = %d [node=127.0.0.1:%d]", ECONNREFUSED, closed.Port());
    const auto lines = [&] { return CountLogLines(error); };
    const auto counts = [](int n) { return CountLogLines(StrFormat("(%d more in the last minute)", n)); };
    const int before = lines();
    for (int pass = 0; pass < 30; ++pass) {
        Pass();
        clock.Advance(1s);
    }
    EXPECT_EQ(lines() - before, 1);
    EXPECT_EQ(Stored(StoredCameras(), 1)->status, 0x12);
    clock.Advance(30s);  // the minute since the first line has ended
    Pass();
    EXPECT_EQ(lines() - before, 2);
    EXPECT_EQ(counts(59), 1) << "the 30 passes' other 59 attempts";
    Pass();
    thePoling->Stop();
    EXPECT_EQ(lines() - before, 3);
    EXPECT_EQ(counts(4), 1) << "the last two passes' attempts";
}

TEST_F(PolingTest, StopEndsALongPassAtOnce) {
    FakeCamera silent({"--behaviour", "silent"});
    Register({Camera(1, "A", silent.Port()), Camera(2, "B", silent.Port()), Camera(3, "C", silent.Port())});
    g_Settings.RETRY = 60;  // with 10 s time-outs, minutes per camera
    StartService();
    thePoling->SetPollCountdown(1);
    Ticks(1);
    ASSERT_TRUE(silent.WaitConnections(1));
    const auto begin = std::chrono::steady_clock::now();
    thePoling->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 2s);
    EXPECT_FALSE(thePoling->PollRunning());
    EXPECT_TRUE(DefaultUserNotices().TakeCalls().empty()) << "a woken probe reports nothing";
    Ticks(5);
    EXPECT_FALSE(thePoling->PollRunning()) << "nothing starts after the stop";
}

TEST(PolingAlive, DatagramsReadByAPythonListener) {
    const char* python = std::getenv("KAVORN_PYTHON");
    const std::string command = std::string(python && *python ? python : "python3") + " " + testenv::SourceDir() +
                                "/tools/udp_listener.py --count 4 --timeout 5";
    FILE* listener = ::popen(command.c_str(), "r");
    ASSERT_NE(listener, nullptr);
    char line[512];
    ASSERT_NE(std::fgets(line, sizeof line, listener), nullptr);
    int port = 0;
    ASSERT_EQ(std::sscanf(line, "PORT %d", &port), 1);

    CPoling poling;
    poling.SetAlivePort(static_cast<std::uint16_t>(port));
    const double started =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    poling.Start();
    std::vector<double> times;
    while (std::fgets(line, sizeof line, listener)) {
        double when = 0;
        char sender[64] = {}, hex[256] = {};
        int senderPort = 0;
        ASSERT_EQ(std::sscanf(line, "DATAGRAM %lf %63s %d %255s", &when, sender, &senderPort, hex), 4) << line;
        EXPECT_STREQ(sender, "127.0.0.1");
        EXPECT_STREQ(hex, "4e6f74696679202d204b61766f726e");  // "Notify - Kavorn", 15 bytes
        times.push_back(when);
    }
    ::pclose(listener);
    poling.Stop();
    ASSERT_EQ(times.size(), 4u);
    EXPECT_LT(times[0] - started, 0.1) << "the first at once";
    for (std::size_t i = 1; i < times.size(); ++i) {
        EXPECT_GT(times[i] - times[i - 1], 0.9);
        EXPECT_LT(times[i] - times[i - 1], 1.5);
    }
}
