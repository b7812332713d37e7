/*
 * Exercises the camera slot table: it hands out the lowest free of its kSlots slots, finds cameras
 * by exact name, and copies a connect's settings into a slot, cutting texts to their limits.
 * Stopping is a two-step protocol. RequestStop marks the slot and returns a generation, FinishStop
 * or Disconnect complete it, and StopAll ends every worker at once or up to a deadline. HeldSink
 * stands in for a worker that will not give up its slot until the test sets a shared flag.
 * FakeCamera peers give real sockets to connect to. The last test runs connects, renames and
 * disconnects from several threads while two others read the slots.
 */
#include "video/network/CamSlotTable.h"

#include "app/UserNotices.h"
#include "cameras/Cgi.h"
#include "cameras/NCamera.h"
#include "platform/TextCodec.h"
#include "support/FakeCamera.h"
#include "support/TestEnvironment.h"
#include "video/StreamTestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <random>

using namespace std::chrono_literals;

namespace {

// Passed to StartNetwork by the tests that connect to a FakeCamera and then stop the worker again.
const HttpTimeouts kQuick{10s, 20ms};

// The smallest fill TakeAnalog is given here: analog flag 1, a name for FindSlot to match, and a
// device string. Nothing in it needs a network peer.
SlotFill AnalogFill(const std::string& name) {
    SlotFill f;
    f.analog = 1;
    f.name = name;
    f.config.device = "video0";
    return f;
}

// A sink whose end waits until the test lets it go: a worker that does not let go of its slot.
class HeldSink : public StreamSink {
public:
    // The flag is shared: the table owns the sink once it is moved into StartNetwork, but the test
    // keeps its own handle so it can set the flag later.
    explicit HeldSink(std::shared_ptr<std::atomic<bool>> release) : m_release(std::move(release)) {}
    // Polls every 1 ms until the test sets the flag. Until then Disconnect and StopAll see this
    // slot stay in kSlotStopRequested with its name kept, as the stop tests check.
    void OnEnd(CAMSLOT&) override {
        while (!*m_release) std::this_thread::sleep_for(1ms);
    }

private:
    std::shared_ptr<std::atomic<bool>> m_release;
};

// Installs the queue for one scope and uninstalls it with nullptr on exit. It is declared after
// the queue, so it is destroyed first and nothing can post to a queue that is already gone.
struct InstalledNotices {
    explicit InstalledNotices(IUserNotices& n) { InstallUserNotices(&n); }
    ~InstalledNotices() { InstallUserNotices(nullptr); }
};

}  // namespace

// Every take returns the loop index, so slots go out lowest first. MarkConnected moves each one
// out of the connecting state before the next take.
TEST(CamSlotTable, TakesTheLowestFreeSlotAndRefusesThe65th) {
    CCamSlotTable table;
    for (int i = 0; i < CCamSlotTable::kSlots; ++i) {
        ASSERT_EQ(table.TakeAnalog(AnalogFill("a" + std::to_string(i))), i);
        table.MarkConnected(i);
    }
    // With every slot in use, each way in is refused with -1: search, analog take, and network
    // start with or without a requested index.
    EXPECT_EQ(table.FindFree(), -1);
    EXPECT_EQ(table.TakeAnalog(AnalogFill("extra")), -1);
    EXPECT_EQ(table.StartNetwork(CameraFill("net", 1), nullptr), -1);
    // Slot 5 is in use, and index 64 is past the last of the 64 slots.
    EXPECT_EQ(table.StartNetwork(CameraFill("net", 1), nullptr, {}, 5), -1);   // a slot asked for by index must be free
    EXPECT_EQ(table.StartNetwork(CameraFill("net", 1), nullptr, {}, 64), -1);  // and in the table
    // Freeing slot 17 clears its name and makes it the lowest free slot again. A new take gets it
    // back in kSlotConnecting, because MarkConnected has not been called for it yet.
    table.FreeAnalog(17);
    EXPECT_EQ(table[17].Name(), "");
    EXPECT_EQ(table.FindFree(), 17);
    EXPECT_EQ(table.TakeAnalog(AnalogFill("again")), 17);
    EXPECT_EQ(table[17].State(), kSlotConnecting);
    EXPECT_EQ(table[17].analog, 1);
}

// Matching is case-sensitive and returns the lowest matching index. Slot 1 is found while still
// connecting, ahead of the connected slot 2.
TEST(CamSlotTable, FindsAConnectedCameraByItsExactName) {
    CCamSlotTable table;
    table.TakeAnalog(AnalogFill("Cam"));
    table.TakeAnalog(AnalogFill("cam"));
    table.TakeAnalog(AnalogFill("cam"));
    table.MarkConnected(2);
    EXPECT_EQ(table.FindSlot("cam"), 1);  // lowest index, connecting counts
    EXPECT_EQ(table.FindSlot("Cam"), 0);
    EXPECT_EQ(table.FindSlot("CAM"), -1);
    table.FreeAnalog(1);
    EXPECT_EQ(table.FindSlot("cam"), 2);
    // The converted multibyte name is longer than 36 bytes. SetName cuts it to at most 36, and
    // FindSlot then finds the slot by the cut name it holds.
    table[2].SetName(Mb("カメラ名前が三十六バイトを超える長い名前です"));
    EXPECT_LE(table[2].Name().size(), 36u);
    EXPECT_EQ(table.FindSlot(table[2].Name()), 2);
}

// ResetAll leaves every screen at kNoScreen. Fill cuts name, user and password to 36 characters
// and the home directory to 512. It resets the recording error and recorded-seconds counter, while
// the shown-seconds counter and the connect error keep their old values.
TEST(CamSlotTable, FillCopiesTheConnectAndCutsTextsToTheirLimits) {
    CCamSlotTable table;
    table.ResetAll();
    EXPECT_EQ(table[5].screen, kNoScreen);
    SlotFill f = CameraFill(std::string(40, 'n'), 8080, 7);
    f.user = std::string(40, 'u');
    f.config.password = std::string(40, 'p');
    f.config.homeDir = std::string(600, 'h');
    f.config.recordMode = 2;
    f.config.schedule.enabled = 1;
    f.config.schedule.count = 3;
    f.config.recordCounter = std::make_shared<std::atomic<int>>(0);
    table[0].recordingError = 1;
    table[0].secondsSinceRecorded = 9;
    table[0].secondsSinceShown = 4;
    table[0].connectError = 1;
    table[0].Fill(f);
    const CAMSLOT& s = table[0];
    EXPECT_EQ(s.Name(), std::string(36, 'n'));
    EXPECT_EQ(s.User(), std::string(36, 'u'));
    EXPECT_EQ(s.config.password, std::string(36, 'p'));
    EXPECT_EQ(s.config.homeDir.size(), 512u);
    EXPECT_EQ(s.config.port, 8080);
    EXPECT_EQ(s.screen, 7);
    EXPECT_EQ(s.config.recordMode, 2);
    EXPECT_EQ(s.config.schedule, f.config.schedule);
    EXPECT_EQ(s.recordingError, 0);
    EXPECT_EQ(s.secondsSinceRecorded, 0);
    EXPECT_EQ(s.secondsSinceShown, 4);  // kept until the receive loop sets it
    EXPECT_EQ(s.connectError, 1);
    // The record counter is the record's own, not a copy.
    s.config.recordCounter->fetch_add(2);
    // The slot holds the same counter object as the fill, so an increment through the slot shows
    // in the fill.
    EXPECT_EQ(*f.config.recordCounter, 2);
}

// The fill copies every record field, turns the dotted address into four octets, and maps the
// record's event action to the event flag. The stream path and model name come from the first
// built-in model.
TEST(NetworkSlotFill, CopiesTheRecordAndItsModel) {
    CNCamera cam;
    cam.name = Mb("玄関");
    cam.address = "192.168.1.20";
    cam.port = 8080;
    cam.user = "admin";
    cam.password = "pw";
    cam.displayRate = 5;
    cam.flip = 1;
    cam.recordMode = 2;
    cam.recordRate = 3;
    cam.preSeconds = 4;
    cam.postSeconds = 6;
    cam.sensitivity = 30;
    cam.eventAction = 1;
    cam.homeDir = "/rec/home";
    cam.mirrorDir = "/rec/mirror";
    cam.schedule.enabled = 1;
    cam.schedule.count = 1;
    cam.schedule.startHour[0] = 8;
    const CCgi model = CCgi::BuiltinModels().at(0);
    auto counter = std::make_shared<std::atomic<int>>(0);
    std::optional<SlotFill> f = NetworkSlotFill(cam, model, 4, counter);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->analog, 0);
    EXPECT_EQ(f->name, cam.name);
    EXPECT_EQ(f->user, "admin");
    EXPECT_EQ(f->screen, 4);
    EXPECT_EQ(f->config.address, (IPv4Address{192, 168, 1, 20}));
    EXPECT_EQ(f->config.port, 8080);
    EXPECT_EQ(f->config.password, "pw");
    EXPECT_EQ(f->config.displayRate, 5);
    EXPECT_EQ(f->config.flip, 1);
    EXPECT_EQ(f->config.recordMode, 2);
    EXPECT_EQ(f->config.recordRate, 3);
    EXPECT_EQ(f->config.preSeconds, 4);
    EXPECT_EQ(f->config.postSeconds, 6);
    EXPECT_EQ(f->config.sensitivity, 30);
    EXPECT_EQ(f->config.eventFlag, 1);
    EXPECT_EQ(f->config.homeDir, "/rec/home");
    EXPECT_EQ(f->config.mirrorDir, "/rec/mirror");
    EXPECT_EQ(f->config.schedule, cam.schedule);
    EXPECT_EQ(f->config.streamPath, "nphMotionJpeg?Resolution=320x240&amp;Quality=Motion");
    EXPECT_EQ(f->config.modelName, "Panasonic BB-HCM 381 [320*240]");
    EXPECT_EQ(f->config.recordCounter, counter);

    // An empty address, one with three parts, or a host name gives no fill, and so does a port of
    // 0, -1 or 65536.
    for (const char* bad : {"", "192.168.1", "camera.local"}) {
        cam.address = bad;
        EXPECT_FALSE(NetworkSlotFill(cam, model, 0, counter)) << bad;
    }
    cam.address = "10.0.0.1";
    for (int port : {0, -1, 65536}) {
        cam.port = port;
        EXPECT_FALSE(NetworkSlotFill(cam, model, 0, counter)) << port;
    }
}

// Slot 1 was never started, so a stop request there reports NotConnected. Indexes outside the
// table are reported free, and Disconnect returns true for them.
TEST(CamSlotTable, AStopIsRequestedOnceAndAStuckWorkerKeepsItsName) {
    FakeCamera camera;
    CCamSlotTable table;
    auto release = std::make_shared<std::atomic<bool>>(false);
    SlotFill f = CameraFill("stuck", camera.Port());
    f.user = "ftpuser";
    ASSERT_EQ(table.StartNetwork(f, std::make_unique<HeldSink>(release), kQuick), 0);
    EXPECT_EQ(table.RequestStop(1), CCamSlotTable::StopResult::NotConnected);
    for (int bad : {-1, 64, 255}) {
        EXPECT_EQ(table.RequestStop(bad), CCamSlotTable::StopResult::NotConnected);
        EXPECT_TRUE(table.IsFree(bad));
        EXPECT_TRUE(table.Disconnect(bad, 10ms));
    }
    // HeldSink keeps the worker in OnEnd past the 100 ms wait. The slot stays stop-requested and
    // keeps its name, but its user is already cleared.
    EXPECT_FALSE(table.Disconnect(0, 100ms));  // the worker does not let go in time
    EXPECT_EQ(table[0].State(), kSlotStopRequested);
    EXPECT_EQ(table[0].Name(), "stuck");        // the name stays
    EXPECT_EQ(table[0].User(), "");             // FTP uploads no longer find it
    EXPECT_EQ(table.FindSlot("stuck"), 0);
    std::uint64_t generation = 0;
    // A second request reports AlreadyRequested and returns the generation. FinishStop refuses
    // while the worker still runs.
    EXPECT_EQ(table.RequestStop(0, &generation), CCamSlotTable::StopResult::AlreadyRequested);
    EXPECT_FALSE(table.FinishStop(0, generation));
    *release = true;
    // Once released, the worker ends, the name is cleared and no stream thread is left.
    EXPECT_TRUE(table.Disconnect(0, 5s));
    EXPECT_EQ(table[0].Name(), "");
    EXPECT_EQ(table.StreamThreads(), 0);
}

// The old worker frees slot 0 before FinishStop is called, and a new connect takes the slot.
// FinishStop with the old generation still returns true but leaves the new camera's name and
// lookup untouched.
TEST(CamSlotTable, ADisconnectWhoseSlotWasTakenAgainLeavesTheNewCamera) {
    FakeCamera camera;
    CCamSlotTable table;
    ASSERT_EQ(table.StartNetwork(CameraFill("old", camera.Port()), nullptr, kQuick), 0);
    std::uint64_t generation = 0;
    ASSERT_EQ(table.RequestStop(0, &generation), CCamSlotTable::StopResult::Requested);
    while (!table.IsFree(0)) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(table.StartNetwork(CameraFill("new", camera.Port()), nullptr, kQuick), 0);  // another connect came first
    EXPECT_TRUE(table.FinishStop(0, generation));
    EXPECT_EQ(table[0].Name(), "new");
    EXPECT_EQ(table.FindSlot("new"), 0);
    EXPECT_TRUE(table.Disconnect(0, 5s));
}

TEST(CamSlotTable, StopAllEndsEveryWorkerAtOnce) {
    FakeCamera silent({"--behaviour", "silent"});
    FakeCamera streaming;
    auto table = std::make_unique<CCamSlotTable>();
    auto counts = std::make_shared<StreamCounts>();
    for (int i = 0; i < 3; ++i) table->StartNetwork(CameraFill("s" + std::to_string(i), silent.Port()), std::make_unique<CountingSink>(counts));
    table->StartNetwork(CameraFill("live", streaming.Port()), std::make_unique<CountingSink>(counts));
    // Fields are address, port, user, password and path, as the command test sets them. This
    // control thread talks to the silent peer too, so StopAll must end it as well.
    CameraRequest request{{127, 0, 0, 1}, silent.Port(), "", "", "nphControlCamera?Direction=HomePosition"};
    ASSERT_TRUE(table->StartCameraControl(request));
    ASSERT_TRUE(silent.WaitConnections(4));
    ASSERT_TRUE(testenv::WaitFor([&] { return counts->frames >= 1; }));
    const auto start = std::chrono::steady_clock::now();
    table->StopAll();
    // All four peers that stay silent would keep their sockets open up to the 10 s timeouts.
    // StopAll ends them well inside that.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);  // the socket time-outs are 10 s
    for (int i = 0; i < CCamSlotTable::kSlots; ++i) EXPECT_TRUE(table->IsFree(i));
    EXPECT_EQ(counts->ended, 4);
    EXPECT_EQ(table->StreamThreads(), 0);
    // After StopAll the table refuses new control requests.
    EXPECT_FALSE(table->StartPresetControl(request));
    table.reset();  // nothing left to join
}

// At the stop's deadline a worker that has not let go of its slot (a disk write that
// does not return) is left running with its slot and name, and named; the others are
// joined. It is joined once it has ended.
TEST(CamSlotTable, StopAllLeavesAWorkerThatHasNotEndedByTheDeadline) {
    FakeCamera camera;
    CCamSlotTable table;
    auto release = std::make_shared<std::atomic<bool>>(false);
    ASSERT_EQ(table.StartNetwork(CameraFill("stuck", camera.Port()), std::make_unique<HeldSink>(release), kQuick), 0);
    ASSERT_EQ(table.StartNetwork(CameraFill("live", camera.Port()), nullptr, kQuick), 1);
    ASSERT_TRUE(camera.WaitConnections(2));
    const auto start = std::chrono::steady_clock::now();
    // StopAll returns the names of workers still running at the deadline. It waits until the
    // deadline rather than returning as soon as the other worker is joined.
    EXPECT_EQ(table.StopAll(start + 300ms), std::vector<std::string>{"stuck"});
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
    EXPECT_EQ(table[0].State(), kSlotStopRequested);
    EXPECT_EQ(table[0].Name(), "stuck");
    EXPECT_TRUE(table.IsFree(1));
    EXPECT_EQ(table.StreamThreads(), 1);
    *release = true;
    // Called again after the release, StopAll joins the leftover worker and names none.
    EXPECT_EQ(table.StopAll(), std::vector<std::string>{});
    EXPECT_EQ(table.StreamThreads(), 0);
}

// Each command thread sends its own copy, so changing path and user after the first start does not
// change the first request. Both paths arrive, and they are sorted because the two threads may
// finish in either order.
TEST(CamSlotTable, CommandThreadsSendTheirOwnCopyOfTheRequest) {
    QueuedUserNotices notices;
    InstalledNotices installed(notices);
    FakeCamera camera({"--behaviour", "command"});
    FakeCamera down({"--behaviour", "refuse"});
    {
        CCamSlotTable table;
        CameraRequest request{{127, 0, 0, 1}, camera.Port(), "u", "p", "Set?Func=PresetCnt&Kind=3"};
        ASSERT_TRUE(table.StartPresetControl(request));
        request.path = "Set?Func=PresetCnt&Kind=0";  // the next move refills its own request
        request.user = "";
        ASSERT_TRUE(table.StartPresetControl(request));
        ASSERT_TRUE(camera.WaitRequests(2));
        std::vector<std::string> paths;
        for (const std::string& r : camera.Requests()) paths.push_back(r.substr(0, r.find(" HTTP/1.0")));
        std::sort(paths.begin(), paths.end());
        EXPECT_EQ(paths, (std::vector<std::string>{"GET /Set?Func=PresetCnt&Kind=0", "GET /Set?Func=PresetCnt&Kind=3"}));
        // The refusing peer makes the control thread post exactly one user message, which the loop
        // collects within 5 s.
        ASSERT_TRUE(table.StartCameraControl({{127, 0, 0, 1}, down.Port(), "", "", "axis-cgi/com/ptz.cgi?move=up"}));
        std::vector<MessageNotice> messages;
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (messages.empty() && std::chrono::steady_clock::now() < end) {
            messages = notices.TakeMessages();
            std::this_thread::sleep_for(2ms);
        }
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, Mb("接続に失敗しました。\nOpenRequest error"));
        table.StopAll();
    }
    // Checked after the table's scope ends: both preset commands left their log line.
    EXPECT_EQ(CountLogLines("CHttp: preset control execution"), 2);
}

// Several threads connect and disconnect cameras against real peers while a poll-like
// thread and an upload-like thread read the slots: no data race, no slot or screen lost.
TEST(CamSlotTableStress, ConnectsAndDisconnectsFromSeveralThreads) {
    // The five peers stream normally, stream in 7-byte chunks, stay silent, refuse, or close. Each
    // controller moves through them round by round.
    std::vector<std::unique_ptr<FakeCamera>> cameras;
    cameras.push_back(std::make_unique<FakeCamera>(std::vector<std::string>{"--fps", "100", "--width", "64", "--height", "48"}));
    cameras.push_back(std::make_unique<FakeCamera>(std::vector<std::string>{"--fps", "100", "--chunk", "7", "--width", "64", "--height", "48"}));
    cameras.push_back(std::make_unique<FakeCamera>(std::vector<std::string>{"--behaviour", "silent"}));
    cameras.push_back(std::make_unique<FakeCamera>(std::vector<std::string>{"--behaviour", "refuse"}));
    cameras.push_back(std::make_unique<FakeCamera>(std::vector<std::string>{"--behaviour", "close"}));

    CCamSlotTable table;
    table.ResetAll();
    TestScreens screens;
    auto counts = std::make_shared<StreamCounts>();
    auto recorded = std::make_shared<std::atomic<int>>(0);
    std::atomic<bool> done{false};
    std::atomic<int> cycles{0};

    // Does what a poll and an upload check do at the same time: bumps the slot counters, compares
    // names and users, and empties the shared record counter.
    std::thread poll([&] {
        while (!done) {
            for (int i = 0; i < CCamSlotTable::kSlots; ++i) {
                CAMSLOT& s = table[i];
                s.secondsSinceShown.fetch_add(1, std::memory_order_relaxed);
                if (s.State() == kSlotConnected && s.analog == 0) s.secondsSinceRecorded.fetch_add(1, std::memory_order_relaxed);
                (void)s.NameIs("camera-0");
                (void)s.UserIs("ftp");
            }
            recorded->exchange(0);
            std::this_thread::sleep_for(1ms);
        }
    });

    constexpr int kControllers = 4;
    constexpr int kRounds = 12;
    std::vector<std::thread> controllers;
    for (int c = 0; c < kControllers; ++c) {
        controllers.emplace_back([&, c] {
            std::mt19937 random(static_cast<unsigned>(c));
            for (int round = 0; round < kRounds; ++round) {
                const FakeCamera& cam = *cameras[static_cast<std::size_t>((c + round) % cameras.size())];
                // A screen per controller means a failed Claim can only mean the previous round
                // did not let its screen go.
                const int screen = c;  // each controller has its own screen
                SlotFill f = CameraFill("camera-" + std::to_string(c), cam.Port(), screen);
                f.user = "ftp";
                f.config.recordCounter = recorded;
                if (screens.Claim(screen, 0) < 0) ADD_FAILURE() << "screen " << screen << " still in use";
                const int slot = table.StartNetwork(f, std::make_unique<CountingSink>(counts, &screens, false), kQuick);
                if (slot < 0) {
                    ADD_FAILURE() << "no free slot";
                    continue;
                }
                screens.screens[static_cast<std::size_t>(screen)].slot = slot;
                std::this_thread::sleep_for(std::chrono::milliseconds(random() % 40));
                // Every third round renames the slot mid-stream, and the lookup by the name now
                // held must still find it.
                if (round % 3 == 0) table[slot].SetName("renamed-" + std::to_string(c));
                if (table.FindSlot(table[slot].Name()) != slot) ADD_FAILURE() << "slot " << slot << " not found by its name";
                if (!table.Disconnect(slot, 5s)) ADD_FAILURE() << "slot " << slot << " not freed";
                // The screen was let go before the slot was freed.
                if (screens.screens[static_cast<std::size_t>(screen)].free.load(std::memory_order_acquire) != 255)
                    ADD_FAILURE() << "screen " << screen << " held after its slot was freed";
                ++cycles;
            }
        });
    }
    // Controllers are joined before done is set, so the reading thread runs through every connect
    // and disconnect.
    for (auto& t : controllers) t.join();
    done = true;
    poll.join();

    EXPECT_EQ(cycles, kControllers * kRounds);
    EXPECT_GT(counts->frames, 0);
    // Every one of the 48 connects ended its sink exactly once, and no screen, slot or stream
    // thread is left behind.
    EXPECT_EQ(counts->ended, kControllers * kRounds);
    EXPECT_EQ(screens.InUse(), 0);
    for (int i = 0; i < CCamSlotTable::kSlots; ++i) EXPECT_TRUE(table.IsFree(i)) << i;
    EXPECT_EQ(table.StreamThreads(), 0);
}
