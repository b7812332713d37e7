/*
 * Tests CCameraCtlBarCore through FakeBarView, which records the boxes, questions, rows, enable
 * states and timer requests the core gives, and answers the camera dialog as each test sets.
 * Cameras are FakeCamera servers on the loopback address, which keep the requests they receive.
 * Each test starts from fresh camera stores, reset slots and screens and fixed settings, then
 * creates the core and attaches the view. The window's timer is replaced by RunWait, which calls
 * Step once for each delay the core schedules. HoldingSink keeps a receive thread inside its end,
 * so a disconnect can be made to wait or to run out of rounds.
 */
#include "video/bars/CameraCtlBarCore.h"

#include "app/Settings.h"
#include "app/StartupState.h"
#include "cameras/CameraDlgData.h"
#include "cameras/CameraPreSet.h"
#include "cameras/CgiList.h"
#include "cameras/DeleteCamera.h"
#include "cameras/NetworkCamera.h"
#include "platform/StringFormat.h"
#include "platform/TextCodec.h"
#include "support/CameraStores.h"
#include "support/FakeCamera.h"
#include "support/TestEnvironment.h"
#include "video/bars/CameraCtlBarView.h"
#include "video/network/CamSlotTable.h"
#include "video/network/CameraStreamSink.h"
#include "video/network/ScreenCaption.h"
#include "video/network/StreamSink.h"
#include "video/screens/ScreenState.h"
#include "video/screens/TileLook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <thread>

using namespace std::chrono_literals;

namespace {

// The bar's window as the core sees it: it records what the core shows and answers
// boxes and the camera dialog as the test says.
class FakeBarView : public ICameraCtlBarView {
public:
    struct Box {
        std::string text;  // UTF-8
        NoticeIcon icon;
    };

    // The core passes CP932 text, which is stored as UTF-8 so that the tests can compare it with
    // UTF-8 literals.
    void ShowMessage(const std::string& text, NoticeIcon icon) override {
        boxes.push_back({TextCodec::Cp932ToUtf8(text), icon});
    }
    // Records the question, lets whileAsking call back into the core before the answer is
    // returned, then returns answer. The timer tick that arrives during the delete question is
    // played this way.
    bool AskOkCancel(const std::string& text) override {
        questions.push_back(TextCodec::Cp932ToUtf8(text));
        if (whileAsking) whileAsking();  // what the event loop runs while the question is open
        return answer;
    }
    // Keeps a copy of the fields as the core offered them, before dialog changes them. With no
    // dialog set, the call returns false as a cancelled dialog does.
    bool RunCameraDlg(CameraDlgData& fields) override {
        offered.push_back(fields);
        return dialog && dialog(fields);
    }
    int SelectedRow() const override { return selected; }
    void SelectRow(int row) override { selected = row; }
    // Rows are placeholders that only track the count and position of the core's rows. Removing
    // the selected row clears the selection to -1.
    void RowInserted(int row) override { rows.insert(rows.begin() + row, ""); }
    void RowRemoved(int row) override {
        rows.erase(rows.begin() + row);
        if (selected == row) selected = -1;
    }
    void RowChanged(int) override { ++rowChanges; }
    // Reads the count through the global theCameraCtlBarCore, so the core must exist whenever it
    // resets the rows.
    void RowsReset() override { rows.assign(static_cast<std::size_t>(theCameraCtlBarCore->RowCount()), ""); }
    void SetControlButtonsEnabled(bool enabled) override { controlEnabled = enabled; }
    bool ControlButtonsEnabled() const override { return controlEnabled; }
    void SetCommandsEnabled(bool enabled) override { commandsEnabled = enabled; }
    // Only the latest delay is kept. RunWait treats -1 as nothing pending.
    void ScheduleStep(int ms) override { scheduled = ms; }
    void ShowWaitDialog(const std::string& text) override { waitText = TextCodec::Cp932ToUtf8(text); }
    void CloseWaitDialog() override { waitText.clear(); }
    bool HasMainWindow() const override { return true; }
    void ShowCameraView() override { ++cameraViewShown; }
    void SetSelectedLiveScreen(int screen) override { selectedLiveScreen = screen; }
    void ClickScreen(int screen) override { clicked.push_back(screen); }
    void StartSntpServer() override { ++sntpStarts; }

    // Box texts in the order they were shown, for comparison with expected lists.
    std::vector<std::string> Texts() const {
        std::vector<std::string> t;
        for (const Box& b : boxes) t.push_back(b.text);
        return t;
    }

    std::vector<Box> boxes;
    std::vector<std::string> questions;
    // Run inside AskOkCancel before it returns; empty by default.
    std::function<void()> whileAsking;
    // Used as the answer to every question; true means OK.
    bool answer = true;
    std::function<bool(CameraDlgData&)> dialog;
    std::vector<CameraDlgData> offered;
    // -1 means no row is selected.
    int selected = -1;
    std::vector<std::string> rows;
    int rowChanges = 0;
    bool controlEnabled = false;
    // Starts true; the core turns it off while a disconnect or automatic connection waits.
    bool commandsEnabled = true;
    // -1 means no step is scheduled.
    int scheduled = -1;
    std::string waitText;
    int cameraViewShown = 0;
    int selectedLiveScreen = -1;
    std::vector<int> clicked;
    int sntpStarts = 0;
};

// A sink that holds the receive thread in its end until the test lets it go, so that
// a disconnect does not succeed in time.
struct Hold {
    std::mutex mutex;
    std::condition_variable changed;
    // Set once and never cleared, so a Release that comes before the wait still lets the thread
    // through.
    bool released = false;
    void Release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};

class HoldingSink : public CameraStreamSink {
public:
    explicit HoldingSink(std::shared_ptr<Hold> hold) : m_hold(std::move(hold)) {}
    // Blocks the receive thread until the test calls Release, then ends as the plain sink does.
    // Until then the slot stays in its stopping state, which is what the core's disconnect rounds
    // poll.
    void OnEnd(CAMSLOT& slot) override {
        std::unique_lock lock(m_hold->mutex);
        // The predicate makes the wait return only once released, even on a spurious wakeup.
        m_hold->changed.wait(lock, [this] { return m_hold->released; });
        // The hold's mutex is let go before the base OnEnd, so the base end runs without it.
        lock.unlock();
        CameraStreamSink::OnEnd(slot);
    }

private:
    std::shared_ptr<Hold> m_hold;
};

// The record a deleted network camera is expected to leave: kind 0, its number and name, and the
// loopback address every camera here has.
CDelCamera Deleted(int number, const std::string& name) {
    CDelCamera d;
    d.kind = 0;
    d.number = number;
    d.name = name;
    d.address = "127.0.0.1";
    return d;
}

using testenv::WaitFor;

class CameraCtlBarCoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        testenv::FreshCameraStores();
        g_CamSlot.Create();
        for (ScreenState& s : g_ViewSlot) s.Reset();
        g_CamSlot->ResetAll();
        g_Settings.Clear();
        // These values come back as the defaults the Add dialog is offered: FRAMERATE 5 as display
        // rate, RDFPS 2 as record rate, RECMODE 1, N_MBSEC 3 and N_MASEC 4 as pre and post
        // seconds, and N_MSENSPER 30 as sensitivity.
        g_Settings.FRAMERATE = 5;
        g_Settings.RDFPS = 2;
        g_Settings.RECMODE = 1;
        g_Settings.N_MBSEC = 3;
        g_Settings.N_MASEC = 4;
        g_Settings.N_MSENSPER = 30;
        g_Settings.VIEW = 4;  // the first four screens are on view
        PublishSettings();
        // 0 lets OnTimer act; AutoConnectPutsTheCamerasOnTheScreensOfTheRuleOneSecondApart shows a
        // tick doing nothing while it is 1.
        g_bInitDlgShowing = 0;
        theCameraCtlBarCore.Create();
        // The first value is the receive time-out that the disconnect test shows is not waited
        // out. Its bound of one second is far below these 10 seconds.
        Core().SetHttpTimeouts({10s, 20ms});
        Core().Attach(&m_view);
    }

    void TearDown() override {
        // The core is destroyed first, then the slot table and the camera stores. Screens are
        // reset again so that no marks reach the next test.
        theCameraCtlBarCore.Destroy();
        g_CamSlot.Destroy();
        theDeleteCamera.Destroy();
        theCameraPreSet.Destroy();
        theCgiList.Destroy();
        theNetworkCamera.Destroy();
        for (ScreenState& s : g_ViewSlot) s.Reset();
    }

    static CCameraCtlBarCore& Core() { return *theCameraCtlBarCore; }

    // Registers a camera through Add, the dialog filled by fill.
    void Add(const std::string& name, std::uint16_t port, int model = 0, int screen = 0,
             const std::string& user = "", const std::string& password = "") {
        // Captured by value because the dialog stays set after this call. A later OnAdd or OnEdit
        // without a new dialog fills in the same values again. The address is always loopback.
        m_view.dialog = [=](CameraDlgData& d) {
            d.name = name;
            d.address = "127.0.0.1";
            d.port = port;
            d.model = model;
            d.screen = screen;
            d.user = user;
            d.password = password;
            return true;
        };
        Core().OnAdd();
    }

    // Exact, case-sensitive match on the core's list; -1 when no camera has the name.
    int RowOf(const std::string& name) const {
        for (int i = 0; i < Core().RowCount(); ++i)
            if (Core().Cameras()[static_cast<std::size_t>(i)].name == name) return i;
        return -1;
    }
    // A name not in the list selects -1, as no selection.
    void Select(const std::string& name) { m_view.selected = RowOf(name); }

    // Runs the scheduled steps of a wait, sleeping for each as the window's timer would.
    int RunWait(bool sleep = true, int most = 1000) {
        int steps = 0;
        // Stops when nothing new is scheduled, or after most steps so that a core that keeps
        // rescheduling cannot hang the test. The step count is returned because one test compares
        // it with kDisconnectRounds.
        while (m_view.scheduled >= 0 && steps < most) {
            const int ms = m_view.scheduled;
            // Cleared before Step, so that a delay Step schedules again is seen as a new one.
            m_view.scheduled = -1;
            // With sleep false, the rounds run back to back, which lets a test exhaust the
            // disconnect rounds quickly.
            if (sleep) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            Core().Step();
            ++steps;
        }
        return steps;
    }

    // Rebuilds a tile's look as the screen would draw it: from the free mark and image size, plus
    // the connect error of the slot the screen points at.
    static LiveTileLook Look(int screen) {
        const ScreenState& s = g_ViewSlot[static_cast<std::size_t>(screen)];
        LiveTileInput in;
        in.free = s.freeMark.load() == ScreenState::kFree;
        in.imageWidth = s.ImageSize().width;
        in.imageHeight = s.ImageSize().height;
        const int slot = s.slotIndex.load();
        // Only a screen in use is looked up in the slot table.
        if (!in.free) in.connectError = (*g_CamSlot)[slot].connectError.load() == 1;
        return LookOfLiveTile(in);
    }

    // Reads the camera records back through a new store, so the tests check what reached the file
    // rather than the core's own list.
    static std::vector<CNCamera> StoredCameras() {
        CNetworkCamera store;
        store.SerializeFile(false);
        std::vector<CNCamera> out;
        store.GetData(out);
        return out;
    }

    FakeBarView m_view;
};

}  // namespace

TEST_F(CameraCtlBarCoreTest, StartsWithTheStoredListsAndShowsRowsAsTheListDoes) {
    std::vector<CNCamera> stored(2);
    stored[0].name = "Gate";
    stored[0].address = "10.0.0.5";
    stored[0].number = 3;
    stored[0].port = 8080;
    stored[0].displayRate = 5;
    stored[0].user = "admin";
    stored[0].password = "secret";
    stored[0].status = 0x10;
    stored[1].name = "Yard";
    stored[1].screen = 7;
    stored[1].status = 0x12;
    // The records go in through the current store; the new store below must bring them back, as at
    // start-up.
    theNetworkCamera->SetData(stored);
    theNetworkCamera.Create();  // a fresh store, as at start-up

    Core().OnInitDialog();
    EXPECT_EQ(Core().RowCount(), 2);
    EXPECT_EQ(m_view.rows.size(), 2u);
    // After start-up the first row is selected.
    EXPECT_EQ(m_view.selected, 0);
    EXPECT_EQ(Core().Models().size(), 25u);  // the built-in models without cgi.dat

    std::vector<std::string> cells;
    for (int c = 0; c < 9; ++c) cells.push_back(Core().CellText(0, c));
    // Column 0 is empty while the camera is not connected, and screen 0 reads AUTO. The password
    // shows as seven stars for the six characters of secret, so the mask does not follow the
    // length.
    EXPECT_EQ(cells, (std::vector<std::string>{"", "Gate", "10.0.0.5", "8080", "AUTO", "5", "admin", "*******", ""}));
    // A fixed screen shows as its number.
    EXPECT_EQ(Core().CellText(1, 4), "7");
    // Status 0x10 leaves a row unmarked, while 0x12 marks it and puts an x in column 8.
    EXPECT_FALSE(Core().RowMarked(0));
    EXPECT_TRUE(Core().RowMarked(1));
    EXPECT_EQ(Core().CellText(1, 8), "x");

    // Static, so it reads the lists without a core call: the cameras, the models and one record
    // counter per camera.
    const auto snapshot = CCameraCtlBarCore::TakeSnapshot();
    ASSERT_EQ(snapshot->cameras.size(), 2u);
    EXPECT_EQ(snapshot->cameras[1].name, "Yard");
    EXPECT_EQ(snapshot->models.size(), 25u);
    EXPECT_EQ(snapshot->recordCounters.size(), 2u);
}

TEST_F(CameraCtlBarCoreTest, AddStoresANewCameraWithTheValuesOfANewRecord) {
    Core().OnInitDialog();
    Add("Gate", 8080, 2, 3, "admin", "secret");
    ASSERT_EQ(m_view.offered.size(), 1u);
    const CameraDlgData& offered = m_view.offered[0];
    // The dialog is offered port 80 and the settings' defaults, not the values Add later fills in.
    EXPECT_EQ(offered.port, 80);
    EXPECT_EQ(offered.displayRate, 5);
    EXPECT_EQ(offered.recordRate, 2);
    EXPECT_EQ(offered.recordMode, 1);
    EXPECT_EQ(offered.preSeconds, 3);
    EXPECT_EQ(offered.postSeconds, 4);
    EXPECT_EQ(offered.sensitivity, 30);
    // The home directory is the home's temp folder, and it exists by the time the dialog is
    // offered.
    EXPECT_EQ(offered.homeDir, testenv::Home() + "/temp");
    EXPECT_TRUE(std::filesystem::is_directory(testenv::Home() + "/temp"));
    EXPECT_EQ(offered.model, 0);
    EXPECT_EQ(offered.screen, 0);
    EXPECT_EQ(offered.name, "");

    const std::vector<CNCamera> stored = StoredCameras();
    ASSERT_EQ(stored.size(), 1u);
    const CNCamera& c = stored[0];
    EXPECT_EQ(c.name, "Gate");
    // The first camera gets number 1, and the next one number 2.
    EXPECT_EQ(c.number, 1);
    EXPECT_EQ(c.port, 8080);
    EXPECT_EQ(c.model, 2);
    EXPECT_EQ(c.screen, 3);
    EXPECT_EQ(c.password, "secret");
    // The values a new record carries besides the dialog's fields.
    EXPECT_EQ(c.status, 0x10);
    EXPECT_EQ(c.notify, 1);
    EXPECT_EQ(c.reserved1, 0);
    EXPECT_EQ(c.reserved2, 1);
    EXPECT_EQ(c.reserved3, 1);
    EXPECT_EQ(c.reserved4 + c.reserved5 + c.reserved6, 0);
    EXPECT_EQ(m_view.rows.size(), 1u);
    // One log line per add, naming the camera and its address.
    EXPECT_EQ(CountLogLines("CCameraCtlBar: NNodeAdd [Gate / 127.0.0.1]"), 1);

    // The next camera takes the next number; a name in use, in any letter case, is refused.
    Add("Yard", 80);
    EXPECT_EQ(Core().Cameras().back().number, 2);
    Add("gATE", 80);
    EXPECT_EQ(Core().RowCount(), 2);
    // Only the refusal box appears, with the error icon, and no row is added.
    EXPECT_EQ(m_view.Texts(), std::vector<std::string>{"設定された名称はすでに存在します。"});
    EXPECT_EQ(m_view.boxes.back().icon, NoticeIcon::Error);

    // A cancelled dialog adds nothing.
    m_view.dialog = nullptr;
    Core().OnAdd();
    EXPECT_EQ(Core().RowCount(), 2);
}

// With 64 cameras stored, Add refuses before any dialog is offered. Unlike the name refusal, this
// box uses the information icon.
TEST_F(CameraCtlBarCoreTest, TheSixtyFifthCameraIsRefused) {
    std::vector<CNCamera> stored(64);
    for (int i = 0; i < 64; ++i) {
        stored[static_cast<std::size_t>(i)].name = StrFormat("cam%d", i);
        stored[static_cast<std::size_t>(i)].number = i + 1;
    }
    theNetworkCamera->SetData(stored);
    theNetworkCamera.Create();
    Core().OnInitDialog();
    Add("one more", 80);
    EXPECT_TRUE(m_view.offered.empty());
    ASSERT_EQ(m_view.boxes.size(), 1u);
    EXPECT_EQ(m_view.boxes[0].icon, NoticeIcon::Information);
    EXPECT_EQ(Core().RowCount(), 64);
}

TEST_F(CameraCtlBarCoreTest, CommandsWithoutASelectedRowSaySo) {
    Core().OnInitDialog();
    Add("Gate", 80);
    m_view.selected = -1;
    Core().OnEdit();
    Core().OnDelete();
    Core().OnConnect();
    Core().OnDisconnect();
    Core().CameraControl(CCameraCtlBarCore::kUp, 100);
    // Edit and delete each have their own text; connect, disconnect and camera control share one.
    EXPECT_EQ(m_view.Texts(), (std::vector<std::string>{"編集するカメラを選択してください。", "削除するカメラを選択してください。",
                                                        "カメラを選択してください。", "カメラを選択してください。",
                                                        "カメラを選択してください。"}));
    m_view.boxes.clear();
    Select("Gate");
    Core().OnDisconnect();
    Core().CameraControl(CCameraCtlBarCore::kHome, 0);
    // With a row selected but not connected, disconnect and camera control both refuse, and no
    // question is asked.
    EXPECT_EQ(m_view.Texts(), (std::vector<std::string>{"選択されたカメラは接続されていません。", "選択されたカメラは接続されていません。"}));
    EXPECT_TRUE(m_view.questions.empty());
}

TEST_F(CameraCtlBarCoreTest, AddConnectSeeItLiveDisconnectAtOnceAndDelete) {
    FakeCamera camera;
    Core().OnInitDialog();
    Add("Gate", camera.Port());
    Select("Gate");
    Core().OnConnect();

    // Slot 0 and the lowest free screen, marked before the thread runs.
    const int slot = CCameraCtlBarCore::FindSlot("Gate");
    ASSERT_EQ(slot, 0);
    // The slot records screen 0 and the screen points back at slot 0, so each side finds the
    // other.
    EXPECT_EQ((*g_CamSlot)[0].screen.load(), 0);
    EXPECT_EQ(g_ViewSlot[0].freeMark.load(), ScreenState::kInUse);
    EXPECT_EQ(g_ViewSlot[0].slotIndex.load(), 0);
    // The caption is set at connect time, before any frame arrives.
    EXPECT_EQ(LiveScreenCaption(0), "Gate");
    EXPECT_EQ(Core().CellText(0, 0), Mb("録画中"));  // record mode 1 from N_RECMODE
    EXPECT_EQ(Core().RowImage(0), CCameraCtlBarCore::kRowRecording);
    // Connect also brings the camera view forward.
    EXPECT_EQ(m_view.cameraViewShown, 1);

    // Connected, and with a picture area too small to draw into, still "接続中...".
    ASSERT_TRUE(camera.WaitRequests(1));
    // rfind at position 0 is a starts-with check: the stream request must begin with exactly this
    // line.
    EXPECT_EQ(camera.Requests()[0].rfind("GET /nphMotionJpeg?Resolution=320x240&amp;Quality=Motion HTTP/1.0\r\n", 0), 0u);
    ASSERT_TRUE(WaitFor([] { return (*g_CamSlot)[0].State() == kSlotConnected; }));
    // The slot is connected, but the screen has no picture area yet, so the tile still shows the
    // connecting text.
    EXPECT_EQ(Look(0).text, TileText::Connecting);
    // Once the tile has room the frames show: the tile is live.
    g_ViewSlot[0].SetPictureArea(320, 240);
    ASSERT_TRUE(WaitFor([] { return Look(0).fill == TileFill::Picture; }));
    EXPECT_EQ(Look(0).text, TileText::None);
    // Called directly here; in ControlButtonsFollowTheSelectedCamerasLiveSlot OnTimer updates the
    // buttons too. They turn on only for a selected camera whose slot is connected.
    Core().UpdateControlButtons();
    EXPECT_TRUE(m_view.controlEnabled);

    // Disconnect: the wait ends within a second, not after the 10-second receive time-out.
    const auto begin = std::chrono::steady_clock::now();
    Core().OnDisconnect();
    // Each scheduled round is slept out as the window's timer would, so the elapsed time covers
    // the whole wait.
    RunWait();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 1s);
    EXPECT_TRUE(m_view.commandsEnabled);
    EXPECT_TRUE(m_view.boxes.empty());
    // Disconnect clears every trace: a free slot with no name, a free screen that draws dark grey
    // with no caption, an empty state cell, disabled control buttons and no threads left.
    EXPECT_EQ((*g_CamSlot)[0].State(), kSlotFree);
    EXPECT_EQ((*g_CamSlot)[0].Name(), "");
    EXPECT_EQ(g_ViewSlot[0].freeMark.load(), ScreenState::kFree);
    EXPECT_EQ(Look(0).fill, TileFill::DarkGrey);
    EXPECT_EQ(LiveScreenCaption(0), "");
    EXPECT_EQ(Core().CellText(0, 0), "");
    EXPECT_FALSE(m_view.controlEnabled);
    EXPECT_EQ(g_CamSlot->StreamThreads(), 0);

    // Delete: it lands in delcamera.dat.
    Core().OnDelete();
    // Delete asks exactly one question; answer is true, so it goes ahead.
    EXPECT_EQ(m_view.questions, std::vector<std::string>{"選択されているカメラを削除します。よろしいですか？"});
    EXPECT_EQ(Core().RowCount(), 0);
    EXPECT_TRUE(m_view.rows.empty());
    EXPECT_TRUE(StoredCameras().empty());
    CDeleteCamera deleted;
    deleted.SerializeFile(false);
    std::vector<CDelCamera> records;
    deleted.GetData(records);
    ASSERT_EQ(records.size(), 1u);
    // The deleted-camera file keeps the camera's number and name.
    EXPECT_EQ(records[0], Deleted(1, "Gate"));
    EXPECT_EQ(CountLogLines("CCameraCtlBar: NNodeDel [Gate / 127.0.0.1]"), 1);
}

TEST_F(CameraCtlBarCoreTest, DeletingAConnectedCameraDisconnectsItFirst) {
    FakeCamera camera;
    auto hold = std::make_shared<Hold>();
    // Every stream from here on is held in its end, so Yard cannot let go until Release.
    Core().SetSinkFactory([hold] { return std::make_unique<HoldingSink>(hold); });
    Core().OnInitDialog();
    Add("Gate", camera.Port());
    Add("Yard", camera.Port());
    Select("Yard");
    Core().OnConnect();
    ASSERT_TRUE(WaitFor([] { return (*g_CamSlot)[0].State() == kSlotConnected; }));

    m_view.answer = false;  // Cancel keeps it
    Core().OnDelete();
    EXPECT_EQ(Core().RowCount(), 2);
    EXPECT_EQ((*g_CamSlot)[0].State(), kSlotConnected);

    m_view.answer = true;
    Core().OnDelete();
    // Deleting a connected camera first starts a disconnect wait, with the commands turned off.
    EXPECT_FALSE(m_view.commandsEnabled);
    EXPECT_EQ(m_view.scheduled, CCameraCtlBarCore::kDisconnectRoundMs);
    EXPECT_EQ(Core().RowCount(), 2);  // not before the camera has let go
    Core().OnAdd();                   // the bar's commands wait meanwhile
    Core().OnConnect();
    // While the core waits, OnAdd offers no dialog and OnConnect shows no box: offered still holds
    // only the two Adds.
    EXPECT_EQ(m_view.offered.size(), 2u);
    EXPECT_TRUE(m_view.boxes.empty());
    hold->Release();
    // Once released, the rounds end and the delete goes ahead, removing Yard's row and freeing its
    // slot and screen.
    RunWait();
    EXPECT_TRUE(m_view.commandsEnabled);
    EXPECT_EQ(Core().RowCount(), 1);
    EXPECT_EQ(Core().Cameras()[0].name, "Gate");
    EXPECT_EQ((*g_CamSlot)[0].State(), kSlotFree);
    EXPECT_EQ(g_ViewSlot[0].freeMark.load(), ScreenState::kFree);
    // The deleted record carries Yard's number 2, not its row.
    EXPECT_EQ(Core().DeletedCameras(), std::vector<CDelCamera>{Deleted(2, "Yard")});
    EXPECT_TRUE(m_view.boxes.empty());
}

TEST_F(CameraCtlBarCoreTest, AWrongPasswordShowsTheTilesConnectionError) {
    // This camera accepts only the user admin with the password secret.
    FakeCamera camera({"--user", "admin", "--password", "secret"});
    Core().OnInitDialog();
    Add("Gate", camera.Port(), 0, 0, "admin", "wrong");
    Select("Gate");
    // The picture area is set first, so that the tile can show the connection error rather than
    // the connecting text.
    g_ViewSlot[0].SetPictureArea(320, 240);
    Core().OnConnect();
    ASSERT_TRUE(camera.WaitRequests(1));
    // The stream request carries a Basic Authorization header built from the camera's user and
    // password.
    EXPECT_NE(camera.Requests()[0].find("Authorization: Basic YWRtaW46d3Jvbmc=\r\n"), std::string::npos);
    ASSERT_TRUE(WaitFor([] { return Look(0).text == TileText::ConnectError; }));
    // A connect error draws the tile dark blue.
    EXPECT_EQ(Look(0).fill, TileFill::DarkBlue);
    // It goes on trying, and still lets go at once.
    ASSERT_TRUE(camera.WaitRequests(2));
    // Even though the requests keep failing, the disconnect still completes in one RunWait.
    Core().OnDisconnect();
    RunWait();
    EXPECT_EQ((*g_CamSlot)[0].State(), kSlotFree);
}

TEST_F(CameraCtlBarCoreTest, CameraControlSendsExactlyTheModelsPath) {
    FakeCamera camera;
    Core().OnInitDialog();
    // The numbers are indexes into the model list.
    Add("Axis", camera.Port(), 2);        // AXIS 212 (320*240)
    Add("Toshiba", camera.Port(), 11);    // Toshiba IK-WB21 (admin): paths with their own "/"
    Add("Axis2100", camera.Port(), 4);    // AXIS 2100: no command paths
    for (const char* name : {"Axis", "Toshiba", "Axis2100"}) {
        Select(name);
        Core().OnConnect();
    }
    ASSERT_TRUE(WaitFor([] {
        for (int i = 0; i < 3; ++i)
            if ((*g_CamSlot)[i].State() != kSlotConnected) return false;
        return true;
    }));
    // For the AXIS 212 in these cases, a step of 100 sends a move. A step of 5 sends a relative
    // pan of 5, and zoom in sends rzoom=+1000. Toshiba's paths bring their own slash, and the AXIS
    // 2100, which has no command paths, still sends a request for /.
    struct Case {
        const char* camera;
        int command, step;
        const char* path;
    } cases[] = {
        {"Axis", CCameraCtlBarCore::kUp, 100, "/axis-cgi/com/ptz.cgi?move=up"},
        {"Axis", CCameraCtlBarCore::kLeft, 100, "/axis-cgi/com/ptz.cgi?move=left"},
        {"Axis", CCameraCtlBarCore::kRight, 5, "/axis-cgi/com/ptz.cgi?rpan=5"},
        {"Axis", CCameraCtlBarCore::kZoomIn, 0, "/axis-cgi/com/ptz.cgi?rzoom=+1000"},
        {"Axis", CCameraCtlBarCore::kHome, 0, "/axis-cgi/com/ptz.cgi?gotoserverpresetname=home&camera=1"},
        {"Toshiba", CCameraCtlBarCore::kDown, 100, "/api/wbpantiltapi.cgi?cont_2=8&id=20050910011600"},
        {"Toshiba", CCameraCtlBarCore::kZoomOut, 0, "/api/wbsetzoom.cgi?type=Set&Zoom=Wide"},
        {"Axis2100", CCameraCtlBarCore::kHome, 0, "/"},
    };
    // Other connections (the streams, reconnecting) come and go meanwhile: each press
    // gives exactly one request of its path.
    const auto command = [](const char* path) {
        // The exact request a press must produce: these headers, in this order, closed by an empty
        // line.
        return StrFormat("GET %s HTTP/1.0\r\nUSER-AGENT: DRAVELIN\r\nHOST: 127.0.0.1\r\nCache-Control: no-cache\r\n\r\n", path);
    };
    const auto sent = [&camera](std::size_t from, const std::string& request) {
        const std::vector<std::string> all = camera.Requests();
        // Counts only requests that came after from. The min keeps the start inside the list even
        // if from is past its end.
        return std::count(all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end(), request);
    };
    for (const Case& c : cases) {
        const std::size_t before = camera.Requests().size();
        Select(c.camera);
        Core().CameraControl(c.command, c.step);
        // Exactly one request per press; a second request of the same path would fail the count.
        EXPECT_TRUE(WaitFor([&] { return sent(before, command(c.path)) == 1; })) << c.camera << " " << c.path;
    }
    EXPECT_TRUE(m_view.boxes.empty());

    // A model index that names no model: nothing is sent.
    theCameraCtlBarCore->Models().resize(3);
    const std::size_t before = camera.Requests().size();
    Select("Toshiba");
    Core().CameraControl(CCameraCtlBarCore::kUp, 100);
    EXPECT_EQ(m_view.Texts(), std::vector<std::string>{"選択されたカメラの機種が登録されていません。"});
    // A fixed pause, because the absence of a request cannot be waited for.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(sent(before, command("/api/wbpantiltapi.cgi?cont_2=4&id=20050910011600")), 0);
}

TEST_F(CameraCtlBarCoreTest, ACameraWhoseModelIsGoneTakesNoSlot) {
    Core().OnInitDialog();
    // Model 30 is beyond the 25 built-in models.
    Add("Gate", 80, 30);
    Select("Gate");
    Core().OnConnect();
    EXPECT_EQ(m_view.Texts(), std::vector<std::string>{"選択されたカメラの機種が登録されていません。"});
    // The refusal comes before any slot is taken, no thread starts and screen 0 stays free.
    EXPECT_EQ(g_CamSlot->FindFree(), 0);
    EXPECT_EQ(g_CamSlot->StreamThreads(), 0);
    EXPECT_EQ(g_ViewSlot[0].freeMark.load(), ScreenState::kFree);
}

TEST_F(CameraCtlBarCoreTest, ConnectTakesTheFixedScreenWhenFreeAndRefusesASecondConnect) {
    FakeCamera camera;
    Core().OnInitDialog();
    // Both cameras are fixed on screen 5.
    Add("Fixed", camera.Port(), 0, 5);
    Add("Other", camera.Port(), 0, 5);
    Select("Fixed");
    Core().OnConnect();
    // Fixed screen 5 is screen index 4.
    EXPECT_EQ((*g_CamSlot)[CCameraCtlBarCore::FindSlot("Fixed")].screen.load(), 4);
    Core().OnConnect();
    EXPECT_EQ(m_view.Texts(), std::vector<std::string>{"選択されたカメラは接続中、または、すでに接続されています。"});
    // The same fixed screen, now taken: the lowest free one.
    Select("Other");
    Core().OnConnect();
    // Other's fixed screen is already taken, so it gets the lowest free screen.
    EXPECT_EQ((*g_CamSlot)[CCameraCtlBarCore::FindSlot("Other")].screen.load(), 0);
}

// A receive thread that frees a lower slot while a connect runs does not move the new
// camera away from the slot its screen was given.
TEST_F(CameraCtlBarCoreTest, AConnectRunsOnTheSlotItsScreenWasGiven) {
    FakeCamera camera;
    Core().OnInitDialog();
    Add("First", camera.Port());
    Add("Second", camera.Port());
    Select("First");
    Core().OnConnect();
    ASSERT_EQ(CCameraCtlBarCore::FindSlot("First"), 0);

    // Between the choice of the slot and the start of the thread, slot 0 frees.
    Core().SetSinkFactory([] {
        // The sink factory runs after the core has chosen slot 1 for Second. Freeing slot 0 at
        // that point checks that the connect keeps slot 1 rather than looking for a free slot
        // again.
        EXPECT_TRUE(g_CamSlot->Disconnect(0, 5s));
        return std::make_unique<CameraStreamSink>();
    });
    Select("Second");
    Core().OnConnect();
    // The slot, the screen's back link and the caption all stay on slot 1, even though slot 0 is
    // free by now.
    EXPECT_EQ(CCameraCtlBarCore::FindSlot("Second"), 1);
    EXPECT_EQ((*g_CamSlot)[1].screen.load(), 1);
    EXPECT_EQ(g_ViewSlot[1].slotIndex.load(), 1);
    EXPECT_EQ(LiveScreenCaption(1), "Second");
    EXPECT_TRUE(g_CamSlot->IsFree(0));
}

TEST_F(CameraCtlBarCoreTest, AllSlotsBusyRefusesAndAllScreensBusyConnectsWithoutAScreen) {
    FakeCamera camera;
    Core().OnInitDialog();
    Add("Gate", camera.Port());
    Select("Gate");

    // 64 slots taken (analog cameras hold theirs without a thread).
    std::vector<int> held;
    for (int i = 0; i < 64; ++i) {
        SlotFill fill;
        fill.analog = 1;
        fill.name = StrFormat("analog%d", i);
        // Each TakeAnalog takes the next free slot, so 64 calls fill the table.
        held.push_back(g_CamSlot->TakeAnalog(fill));
    }
    Core().OnConnect();
    EXPECT_EQ(m_view.Texts(), std::vector<std::string>{"カメラ選択数が最大です。"});
    // The refusal leaves the screen it would have used free.
    EXPECT_EQ(g_ViewSlot[0].freeMark.load(), ScreenState::kFree);
    for (int i : held) g_CamSlot->FreeAnalog(i);

    // With every screen marked in use, connect still takes a slot and streams, only with no
    // screen.
    for (ScreenState& s : g_ViewSlot) s.freeMark = ScreenState::kInUse;
    Core().OnConnect();
    const int slot = CCameraCtlBarCore::FindSlot("Gate");
    ASSERT_GE(slot, 0);
    EXPECT_EQ((*g_CamSlot)[slot].screen.load(), kNoScreen);
    ASSERT_TRUE(camera.WaitRequests(1));
    Core().OnDisconnect();
    RunWait();
    // A screenless stream disconnects as any other does.
    EXPECT_EQ((*g_CamSlot)[slot].State(), kSlotFree);
}

TEST_F(CameraCtlBarCoreTest, RenamingAConnectedCameraOnlyInLetterCaseKeepsItConnectableDisconnectableAndDeletable) {
    FakeCamera camera;
    Core().OnInitDialog();
    Add("Gate", camera.Port());
    Select("Gate");
    Core().OnConnect();
    ASSERT_TRUE(WaitFor([] { return (*g_CamSlot)[0].State() == kSlotConnected; }));

    // Only the name changes; the dialog keeps the rest of the offered fields.
    m_view.dialog = [](CameraDlgData& d) {
        d.name = "GATE";
        return true;
    };
    Core().OnEdit();
    // A name that differs only in letter case from the camera's own is not refused as a name in
    // use.
    EXPECT_TRUE(m_view.boxes.empty());
    EXPECT_EQ(Core().Cameras()[0].name, "GATE");
    // The edit adds 2 to notify, on top of the 1 a new record carries.
    EXPECT_EQ(Core().Cameras()[0].notify, 1 | 2);
    EXPECT_EQ(StoredCameras()[0].name, "GATE");
    EXPECT_EQ((*g_CamSlot)[0].Name(), "GATE");
    EXPECT_EQ(LiveScreenCaption(0), "GATE");
    // The log line gives the old name and address, then the new ones.
    EXPECT_EQ(CountLogLines("CCameraCtlBar: NNodeEdit [Gate / 127.0.0.1]->[GATE / 127.0.0.1]"), 1);
    EXPECT_EQ(Core().CellText(0, 0), Mb("録画中"));

    Core().UpdateControlButtons();
    EXPECT_TRUE(m_view.controlEnabled);
    Core().OnConnect();  // still known as connected
    EXPECT_EQ(m_view.Texts(), std::vector<std::string>{"選択されたカメラは接続中、または、すでに接続されています。"});
    m_view.boxes.clear();
    Core().OnDisconnect();
    RunWait();
    EXPECT_TRUE(m_view.boxes.empty());
    EXPECT_EQ((*g_CamSlot)[0].State(), kSlotFree);
    Core().OnConnect();
    ASSERT_TRUE(WaitFor([] { return (*g_CamSlot)[0].State() == kSlotConnected; }));
    EXPECT_EQ((*g_CamSlot)[0].Name(), "GATE");
    Core().OnDelete();
    RunWait();
    EXPECT_EQ(Core().RowCount(), 0);
    EXPECT_EQ((*g_CamSlot)[0].State(), kSlotFree);
    EXPECT_TRUE(m_view.boxes.empty());
}

// A name of 40 bytes from an older ncamera.dat: the slot and the caption hold its first
// 36, and every lookup of the bar finds them by that cut: connect refuses a second time,
// the buttons, the clicks, camera control, disconnect and delete.
TEST_F(CameraCtlBarCoreTest, ANameLongerThanASlotHoldsIsFoundByItsCutName) {
    FakeCamera camera;
    // Mb's bytes plus 36 ASCII bytes make 40 bytes, 4 more than a slot holds.
    const std::string name = Mb("倉庫") + std::string(35, 'x') + "9";  // 40 bytes
    CNCamera record;
    record.name = name;
    record.address = "127.0.0.1";
    record.number = 1;
    record.port = camera.Port();
    record.model = 2;  // AXIS 212
    record.displayRate = 5;
    // Written straight to the store, so the 40-byte name reaches the core without passing through
    // Add.
    CNetworkCamera file;
    file.SetData({record});
    Core().OnInitDialog();
    Select(name);
    Core().OnConnect();
    ASSERT_TRUE(WaitFor([] { return (*g_CamSlot)[0].State() == kSlotConnected; }));
    // The slot keeps the first 36 bytes, and so does the caption.
    EXPECT_EQ((*g_CamSlot)[0].Name(), name.substr(0, 36));
    EXPECT_EQ(LiveScreenCaption(0), name.substr(0, 36));
    // FindSlot is given the full name and still finds the cut slot.
    EXPECT_EQ(CCameraCtlBarCore::FindSlot(name), 0);
    Core().OnConnect();
    EXPECT_EQ(m_view.Texts(), std::vector<std::string>{"選択されたカメラは接続中、または、すでに接続されています。"});
    m_view.boxes.clear();

    Core().UpdateControlButtons();
    EXPECT_TRUE(m_view.controlEnabled);
    m_view.selected = -1;
    // A click on the camera's screen selects its row.
    Core().OnScreenClicked(0);
    EXPECT_EQ(m_view.selected, 0);
    // A click in the list clicks the selected camera's screen, which is screen 0 here.
    Core().OnClickList();
    EXPECT_EQ(m_view.clicked, std::vector<int>{0});
    Core().CameraControl(CCameraCtlBarCore::kUp, 100);
    EXPECT_TRUE(WaitFor([&] {
        const std::vector<std::string> r = camera.Requests();
        return std::any_of(r.begin(), r.end(), [](const std::string& q) { return q.rfind("GET /axis-cgi/com/ptz.cgi?move=up ", 0) == 0; });
    }));

    Core().OnDisconnect();
    RunWait();
    // If a box did appear, its first text is printed with the failure.
    EXPECT_TRUE(m_view.boxes.empty()) << m_view.Texts()[0];
    EXPECT_EQ((*g_CamSlot)[0].State(), kSlotFree);
    Core().OnConnect();
    ASSERT_TRUE(WaitFor([] { return (*g_CamSlot)[0].State() == kSlotConnected; }));
    Core().OnDelete();
    RunWait();
    EXPECT_EQ(Core().RowCount(), 0);
    EXPECT_EQ((*g_CamSlot)[0].State(), kSlotFree);
    EXPECT_EQ(g_CamSlot->StreamThreads(), 0);
    EXPECT_TRUE(m_view.boxes.empty());
}

TEST_F(CameraCtlBarCoreTest, RenamingAConnectedCameraMovesSlotAndCaptionAndRefusesANameInUse) {
    FakeCamera camera;
    Core().OnInitDialog();
    Add("Gate", camera.Port());
    Add("Yard", camera.Port());
    Select("Gate");
    Core().OnConnect();

    // yard matches Yard in any letter case, so the whole edit is refused, the port with it.
    m_view.dialog = [](CameraDlgData& d) {
        d.name = "yard";
        d.port = 81;
        return true;
    };
    Core().OnEdit();
    EXPECT_EQ(m_view.Texts(), std::vector<std::string>{"設定された名称はすでに存在します。"});
    EXPECT_EQ(Core().Cameras()[0].name, "Gate");
    EXPECT_EQ(Core().Cameras()[0].port, camera.Port());
    // The slot keeps the old name as well.
    EXPECT_EQ((*g_CamSlot)[0].Name(), "Gate");

    m_view.dialog = [](CameraDlgData& d) {
        d.name = "Front";
        return true;
    };
    Core().OnEdit();
    // A rename moves the slot name and the caption to the new name, and the old name no longer
    // finds a slot.
    EXPECT_EQ((*g_CamSlot)[0].Name(), "Front");
    EXPECT_EQ(LiveScreenCaption(0), "Front");
    EXPECT_EQ(CCameraCtlBarCore::FindSlot("Gate"), -1);
    Core().OnDisconnect();
    RunWait();
    EXPECT_EQ((*g_CamSlot)[0].State(), kSlotFree);
    // The one box is the earlier refusal; the disconnect adds none.
    EXPECT_EQ(m_view.boxes.size(), 1u);
}

TEST_F(CameraCtlBarCoreTest, ADisconnectThatRunsOutOfRoundsSaysSoAndASecondOneRequestsNothingMore) {
    FakeCamera camera;
    auto hold = std::make_shared<Hold>();
    Core().SetSinkFactory([hold] { return std::make_unique<HoldingSink>(hold); });
    Core().OnInitDialog();
    Add("Gate", camera.Port());
    Select("Gate");
    Core().OnConnect();
    ASSERT_TRUE(WaitFor([] { return (*g_CamSlot)[0].State() == kSlotConnected; }));

    Core().OnDisconnect();
    // Disconnect schedules its first round and turns the commands off while it waits.
    EXPECT_EQ(m_view.scheduled, CCameraCtlBarCore::kDisconnectRoundMs);
    EXPECT_FALSE(m_view.commandsEnabled);
    EXPECT_TRUE(Core().Busy());
    // Without sleeping, the rounds still run out, because the thread is held. The step count
    // equals kDisconnectRounds.
    const int steps = RunWait(false);
    EXPECT_EQ(steps, CCameraCtlBarCore::kDisconnectRounds);
    EXPECT_EQ(m_view.Texts(), std::vector<std::string>{"カメラの切断に失敗しました。"});
    EXPECT_TRUE(m_view.commandsEnabled);
    // The slot stays stopping and keeps its name, while the row's state cell is already cleared.
    EXPECT_EQ((*g_CamSlot)[0].State(), kSlotStopRequested);
    EXPECT_EQ((*g_CamSlot)[0].Name(), "Gate");  // the name stays
    EXPECT_EQ(Core().CellText(0, 0), "");

    m_view.boxes.clear();
    // The slot is already asked to stop, so a second disconnect schedules nothing and shows no
    // box.
    Core().OnDisconnect();
    EXPECT_EQ(m_view.scheduled, -1);
    EXPECT_TRUE(m_view.boxes.empty());
    EXPECT_TRUE(m_view.commandsEnabled);

    hold->Release();
    // Once released, the thread itself frees the slot and its screen.
    ASSERT_TRUE(WaitFor([] { return (*g_CamSlot)[0].State() == kSlotFree; }));
    EXPECT_EQ(g_ViewSlot[0].freeMark.load(), ScreenState::kFree);
}

TEST_F(CameraCtlBarCoreTest, AutoConnectPutsTheCamerasOnTheScreensOfTheRuleOneSecondApart) {
    FakeCamera camera;
    Core().OnInitDialog();
    Add("A", camera.Port(), 0, 0);
    // A and C are automatic and B is fixed on screen 1, so the plan is B on 0, A on 1 and C on 2.
    Add("B", camera.Port(), 0, 1);
    Add("C", camera.Port(), 0, 0);
    g_Settings.AUTOCONNECT = 1;
    // With SNTPS set, the SNTP server starts once the automatic connection ends.
    g_Settings.SNTPS = 1;

    g_bInitDlgShowing = 1;
    Core().OnTimer();  // nothing while the start-up picture shows
    EXPECT_EQ(g_CamSlot->StreamThreads(), 0);
    g_bInitDlgShowing = 0;

    // The first tick opens the wait, turns the commands off, connects the first step at once and
    // schedules the pause before the next.
    Core().OnTimer();
    EXPECT_EQ(m_view.waitText, "ネットワークカメラ自動接続中です。しばらくお待ちください。");
    EXPECT_FALSE(m_view.commandsEnabled);
    EXPECT_TRUE(Core().AutoConnecting());
    EXPECT_EQ(LiveScreenCaption(0), "B");  // the first at once
    EXPECT_EQ(m_view.scheduled, CCameraCtlBarCore::kAutoConnectPauseMs);
    EXPECT_EQ(m_view.sntpStarts, 0);

    // Playing the timer by hand: each Step connects one camera and selects its row.
    m_view.scheduled = -1;
    Core().Step();
    EXPECT_EQ(LiveScreenCaption(1), "A");
    EXPECT_EQ(m_view.selected, RowOf("A"));
    RunWait(false);
    EXPECT_EQ(LiveScreenCaption(2), "C");
    // The last camera's screen is the selected live screen.
    EXPECT_EQ(m_view.selectedLiveScreen, 2);
    EXPECT_EQ(m_view.waitText, "");
    EXPECT_TRUE(m_view.commandsEnabled);
    EXPECT_FALSE(Core().AutoConnecting());
    // At the end the wait closes, the commands return, the done flag is set and SNTP starts once.
    EXPECT_EQ(g_Settings.g_bNetAutoConnectDone.load(), 1);
    EXPECT_EQ(m_view.sntpStarts, 1);
    EXPECT_TRUE(m_view.boxes.empty());
    ASSERT_TRUE(camera.WaitRequests(3));

    // Once only.
    Core().OnTimer();
    EXPECT_EQ(m_view.scheduled, -1);
    EXPECT_EQ(g_CamSlot->StreamThreads(), 3);
}

TEST_F(CameraCtlBarCoreTest, TheFirstTickAndADisconnectNeverLoseEachOthersWait) {
    FakeCamera camera;
    auto hold = std::make_shared<Hold>();
    Core().SetSinkFactory([hold] { return std::make_unique<HoldingSink>(hold); });
    Core().OnInitDialog();
    Add("A", camera.Port(), 0, 1);  // on its own screen, so that the automatic connection takes only B
    Add("B", camera.Port());
    Select("A");
    Core().OnConnect();
    ASSERT_TRUE(WaitFor([] { return (*g_CamSlot)[0].State() == kSlotConnected; }));
    g_Settings.AUTOCONNECT = 1;

    // A tick while a disconnect waits: the automatic connection comes after it.
    Core().OnDisconnect();
    ASSERT_TRUE(Core().Busy());
    // While the disconnect waits, the tick does not start the automatic connection, so the wait
    // text stays empty.
    Core().OnTimer();
    EXPECT_EQ(m_view.waitText, "");
    hold->Release();
    RunWait();
    EXPECT_EQ((*g_CamSlot)[0].State(), kSlotFree);
    // The disconnect ends in full; the automatic connection starts only at the tick during the
    // delete question below.
    EXPECT_EQ(Core().CellText(RowOf("A"), 0), "");

    // Connected again, and the first tick comes while the delete question is open:
    // the automatic connection runs to its end and the delete waits for the next press.
    Select("A");
    Core().OnConnect();
    ASSERT_TRUE(WaitFor([] { return (*g_CamSlot)[0].State() == kSlotConnected; }));
    // The tick comes while the delete question is open, and the answer is OK.
    m_view.whileAsking = [] { Core().OnTimer(); };
    Core().OnDelete();
    m_view.whileAsking = nullptr;
    // The tick started the automatic connection, so the delete was dropped: both rows stay after
    // the wait.
    EXPECT_EQ(m_view.waitText, "ネットワークカメラ自動接続中です。しばらくお待ちください。");
    RunWait(false);
    EXPECT_EQ(m_view.waitText, "");
    EXPECT_EQ(g_Settings.g_bNetAutoConnectDone.load(), 1);
    // A's fixed screen 1 (index 0) is in use by A, so B takes index 1.
    EXPECT_EQ(LiveScreenCaption(1), "B");
    EXPECT_EQ(Core().RowCount(), 2);
    EXPECT_TRUE(m_view.commandsEnabled);

    Select("A");
    // A new press now deletes A, after its disconnect wait.
    Core().OnDelete();
    RunWait();
    EXPECT_EQ(Core().RowCount(), 1);
    EXPECT_EQ((*g_CamSlot)[0].State(), kSlotFree);
    EXPECT_TRUE(m_view.boxes.empty());
}

TEST_F(CameraCtlBarCoreTest, WithoutAutoConnectTheFirstTickOnlyStartsTheSntpServer) {
    Core().OnInitDialog();
    Add("A", 80);
    g_Settings.AUTOCONNECT = 0;
    g_Settings.SNTPS = 1;
    // A tick with AUTOCONNECT off starts no stream and opens no wait; only SNTP starts.
    Core().OnTimer();
    EXPECT_EQ(g_CamSlot->StreamThreads(), 0);
    EXPECT_EQ(m_view.waitText, "");
    EXPECT_EQ(m_view.sntpStarts, 1);
    EXPECT_EQ(g_Settings.g_bNetAutoConnectDone.load(), 0);
    Core().OnTimer();
    // Later ticks do not start SNTP again.
    EXPECT_EQ(m_view.sntpStarts, 1);
}

TEST_F(CameraCtlBarCoreTest, ControlButtonsFollowTheSelectedCamerasLiveSlot) {
    FakeCamera camera;
    Core().OnInitDialog();
    Add("Gate", camera.Port());
    Add("Yard", camera.Port());
    SlotFill other;
    other.name = "hold";
    // The analog slot takes slot 0, so Yard connects on slot 1 and takes screen 0.
    const int below = g_CamSlot->TakeAnalog(other);
    Select("Yard");
    Core().OnConnect();
    const int slot = CCameraCtlBarCore::FindSlot("Yard");
    EXPECT_EQ(slot, 1);
    // A free slot below it that still carries the name, as a thread that ended by
    // itself leaves it: the live slot counts.
    g_CamSlot->FreeAnalog(below);
    (*g_CamSlot)[below].SetName("Yard");
    ASSERT_TRUE(WaitFor([slot] { return (*g_CamSlot)[slot].State() == kSlotConnected; }));
    // The buttons follow the connected slot 1, not the free slot 0 that carries the same name.
    Core().UpdateControlButtons();
    EXPECT_TRUE(m_view.controlEnabled);

    Select("Gate");
    // The tick updates the buttons for the selected Gate, which is not connected.
    Core().OnTimer();
    EXPECT_FALSE(m_view.controlEnabled);

    // A click on Yard's screen selects its row; a click in the list selects its screen.
    Core().OnScreenClicked(0);
    EXPECT_EQ(m_view.selected, RowOf("Yard"));
    EXPECT_TRUE(m_view.controlEnabled);
    Core().OnClickList();
    // A list click clicks the selected camera's screen.
    EXPECT_EQ(m_view.clicked, std::vector<int>{0});
}

TEST_F(CameraCtlBarCoreTest, PollMarksAreKeyedByCameraNumberAndSaved) {
    Core().OnInitDialog();
    Add("Gate", 80);
    Add("Yard", 80);
    const int yard = Core().Cameras()[1].number;

    // As the poll's results apply them, then the pass's one save.
    Core().SetPollMark(yard, 0x12);
    Core().SetPollFlags(yard, 0x800);
    // A number that names no camera is ignored.
    Core().SetPollMark(999, 0x12);  // a camera deleted meanwhile
    Core().SavePollMarks();
    // The save may finish later, so it is awaited before the file is read.
    theNetworkCamera->FinishSaves();
    EXPECT_TRUE(Core().RowMarked(1));
    EXPECT_FALSE(Core().RowMarked(0));
    EXPECT_EQ(StoredCameras()[1].status, 0x12);
    EXPECT_EQ(StoredCameras()[1].notify, 1 | 0x800);

    // Traced from the table: 0x100 and 0x400 replace each other, as do 0x200 and 0x800, and 0x1000
    // and 0x2000. Bit 1 survives those replacements. A flag of 0 turns 0x703 into 0, and 0x6 on
    // 0x1 gives 0x7.
    struct Case {
        int before, flag, after;
    } cases[] = {
        {0x400 | 1, 0x100, 0x100 | 1}, {0x100, 0x400, 0x400}, {0x800, 0x200, 0x200}, {0x200, 0x800, 0x800},
        {0x2000, 0x1000, 0x1000},      {0x1000, 0x2000, 0x2000}, {0x703, 0, 0},      {0x1, 0x6, 0x7},
    };
    for (const Case& c : cases) {
        Core().CameraByNumber(yard)->notify = c.before;
        Core().SetPollFlags(yard, c.flag);
        EXPECT_EQ(Core().CameraByNumber(yard)->notify, c.after) << std::hex << c.before << " " << c.flag;
    }
    // Status 0x10 unmarks the row and empties column 8.
    Core().SetPollMark(yard, 0x10);
    EXPECT_FALSE(Core().RowMarked(1));
    EXPECT_EQ(Core().CellText(1, 8), "");
}

TEST_F(CameraCtlBarCoreTest, ACommandToACameraThatDoesNotAnswerIsReportedFromItsThread) {
    // This camera refuses every connection.
    FakeCamera camera({"--behaviour", "refuse"});
    Core().OnInitDialog();
    Add("Gone", camera.Port(), 2);
    Select("Gone");
    Core().OnConnect();
    // The receive thread runs (and keeps trying) even though nothing answers.
    ASSERT_TRUE(WaitFor([] { return (*g_CamSlot)[0].State() == kSlotConnected; }));
    // Earlier notices are cleared, so only the command's report is collected.
    DefaultUserNotices().TakeMessages();
    Core().CameraControl(CCameraCtlBarCore::kHome, 0);
    EXPECT_TRUE(m_view.boxes.empty());  // the command's own thread reports it
    std::vector<MessageNotice> posted;
    // The report arrives from another thread, so notices are gathered until one comes.
    ASSERT_TRUE(WaitFor([&] {
        for (MessageNotice& m : DefaultUserNotices().TakeMessages()) posted.push_back(std::move(m));
        return !posted.empty();
    }));
    // The text names the failed request.
    EXPECT_EQ(posted[0].text, Mb("接続に失敗しました。\nOpenRequest error"));
    EXPECT_EQ(posted[0].icon, NoticeIcon::Error);
}
