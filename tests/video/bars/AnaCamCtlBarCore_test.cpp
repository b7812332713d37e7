// The analog camera bar's core with a view of the test's own, over a table of fake
// devices whose sources are GStreamer test patterns: detection, connect and disconnect
// with real pipelines, edit, delete and the automatic connection.

#include "video/bars/AnaCamCtlBarCore.h"

#include "app/LogFile.h"
#include "app/Settings.h"
#include "app/StartupState.h"
#include "app/UserNotices.h"
#include "cameras/AnalogCamera.h"
#include "cameras/AnalogDlgData.h"
#include "cameras/DeleteCamera.h"
#include "cameras/NetworkCamera.h"
#include "platform/TextCodec.h"
#include "support/CameraStores.h"
#include "support/FakeCamera.h"
#include "support/TestEnvironment.h"
#include "video/bars/AnaCamCtlBarView.h"
#include "video/bars/CameraCtlBarCore.h"
#include "video/capture/TestPatternCapture.h"
#include "video/network/CamSlotTable.h"
#include "video/network/ScreenCaption.h"
#include "video/screens/ScreenState.h"
#include "video/screens/TileLook.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <thread>

using namespace std::chrono_literals;

namespace {

using Node = TestPatternCapture::Node;

class FakeAnalogView : public IAnaCamCtlBarView {
public:
    void ShowMessage(const std::string& text, NoticeIcon icon) override { boxes.push_back({TextCodec::Cp932ToUtf8(text), icon}); }
    bool AskOkCancel(const std::string& text) override {
        questions.push_back(TextCodec::Cp932ToUtf8(text));
        return answer;
    }
    bool RunAnalogDlg(AnalogDlgData& fields) override {
        offered.push_back(fields);
        return dialog && dialog(fields);
    }
    int SelectedRow() const override { return selected; }
    void SelectRow(int row) override { selected = row; }
    void RowInserted(int) override { ++rowsInserted; }
    void RowRemoved(int row) override {
        if (selected == row) selected = -1;
    }
    void RowChanged(int) override {}
    void RowsReset() override {}
    void SetCommandsEnabled(bool enabled) override { commandsEnabled = enabled; }
    void ScheduleStep(int ms) override { scheduled = ms; }
    void ShowWaitDialog(const std::string& text) override { waitText = TextCodec::Cp932ToUtf8(text); }
    void CloseWaitDialog() override { waitText.clear(); }
    bool HasMainWindow() const override { return true; }
    void ShowCameraView() override { ++cameraViewShown; }
    void SetSelectedLiveScreen(int screen) override { selectedLiveScreen = screen; }
    void ClickScreen(int screen) override { clicked.push_back(screen); }
    void SetReaderTimer(int slot, int periodMs) override { timers[slot] = periodMs; }

    std::vector<std::string> Texts() {
        std::vector<std::string> t;
        for (const auto& b : boxes) t.push_back(b.first);
        boxes.clear();
        return t;
    }

    std::vector<std::pair<std::string, NoticeIcon>> boxes;
    std::vector<std::string> questions;
    bool answer = true;
    std::function<bool(AnalogDlgData&)> dialog;
    std::vector<AnalogDlgData> offered;
    int selected = -1;
    int rowsInserted = 0;
    bool commandsEnabled = true;
    int scheduled = -1;
    std::string waitText;
    int cameraViewShown = 0;
    int selectedLiveScreen = -1;
    std::vector<int> clicked;
    std::map<int, int> timers;
};

class AnaCamCtlBarCoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        testenv::FreshCameraStores();
        g_CamSlot.Create();
        for (ScreenState& s : g_ViewSlot) s.Reset();
        g_CamSlot->ResetAll();
        g_Settings.Clear();
        m_root = testenv::MakeTempDir("rec");
        g_Settings.HOMED = m_root;
        g_Settings.ARECMODE = 1;
        g_Settings.AFRAMERATE = 10;
        g_Settings.MFS = 3;
        g_Settings.MBEFORESEC = 2;
        g_Settings.MAFTERSEC = 4;
        g_Settings.SENS = 15;
        g_Settings.VIEW = 4;
        g_Settings.JPEGQUA = 80;
        PublishSettings();
        g_bInitDlgShowing = 0;
        m_backend = std::make_shared<TestPatternCapture>(std::vector<Node>{});
        CaptureDevices::Install(m_backend);
        theCameraCtlBarCore.Create();
        theCameraCtlBarCore->OnInitDialog();
        theAnaCamCtlBarCore.Create();
        Core().Attach(&m_view);
        Core().OnInitDialog();
    }
    void TearDown() override {
        theAnaCamCtlBarCore.Destroy();
        CCaptureVideo::EndStarts();
        DefaultUserNotices().TakeCalls();  // ends of starts that were dropped
        CAnalogFrameWriter::EndRetired(10s);
        theCameraCtlBarCore.Destroy();
        CaptureDevices::Install(nullptr);
        g_CamSlot.Destroy();
        for (ScreenState& s : g_ViewSlot) s.Reset();
    }

    static CAnaCamCtlBarCore& Core() { return *theAnaCamCtlBarCore; }

    std::vector<std::pair<std::string, int>> Registered() const {
        std::vector<std::pair<std::string, int>> r;
        for (const CCamera& c : Core().Cameras()) r.emplace_back(c.name + "|" + c.device, c.input);
        return r;
    }
    int RowOf(const std::string& name) const {
        for (int i = 0; i < Core().RowCount(); ++i)
            if (Core().Cameras()[static_cast<std::size_t>(i)].name == name) return i;
        return -1;
    }
    void Select(const std::string& name) { m_view.selected = RowOf(name); }

    // Detect with the given devices; the boxes it showed.
    std::vector<std::string> Detect(std::vector<Node> nodes) {
        m_backend->SetNodes(std::move(nodes));
        Core().OnDetect();
        return m_view.Texts();
    }

    static std::vector<CCamera> Stored() {
        CAnalogCamera store;
        store.SerializeFile(false);
        std::vector<CCamera> out;
        store.GetData(out);
        return out;
    }

    static LiveTileLook Look(int screen) {
        const ScreenState& s = g_ViewSlot[static_cast<std::size_t>(screen)];
        LiveTileInput in;
        in.free = s.freeMark.load() == ScreenState::kFree;
        in.imageWidth = s.ImageSize().width;
        in.imageHeight = s.ImageSize().height;
        if (!in.free) in.connectError = (*g_CamSlot)[s.slotIndex.load()].connectError.load() == 1;
        return LookOfLiveTile(in);
    }

    // Runs what the start threads posted until no reader's device is still opening.
    static bool FinishStarts() {
        return testenv::WaitFor(
            [] {
                for (auto& call : DefaultUserNotices().TakeCalls()) call();
                for (int i = 0; i < CAnaCamCtlBarCore::kSlots; ++i)
                    if (const CCaptureVideo* r = Core().Reader(i); r && r->Starting()) return false;
                return true;
            },
            10s);
    }

    // True once the backend has made its opened-th source, whose device then opens.
    bool OpeningSoon(std::size_t opened) const {
        return testenv::WaitFor([&] { return m_backend->OpenedSources().size() >= opened; }, 10s);
    }

    // Runs the scheduled steps of the automatic connection.
    int RunWait() {
        int steps = 0;
        while (m_view.scheduled >= 0 && steps < 100) {
            m_view.scheduled = -1;
            Core().Step();
            ++steps;
        }
        return steps;
    }

    const std::string kNew = "新しいキャプチャデバイスを検出しました。";
    const std::string kNothingNew = "新しいキャプチャデバイスは検出されませんでした。";
    std::string m_root;
    std::shared_ptr<TestPatternCapture> m_backend;
    FakeAnalogView m_view;
};

}  // namespace

// A two-input card and a USB camera: the card's inputs as name1 and name2, the camera as
// name1; a second Detect finds nothing new. The records carry the option dialog's
// defaults and a recording folder of their own below HOMED/temp.
TEST_F(AnaCamCtlBarCoreTest, DetectRegistersEveryNewInputOnce) {
    const int before = CountLogLines("CCameraCtlBar: ANodeAdd [USB Camera1 / 1]");
    EXPECT_EQ(Detect({TestPatternCapture::Device("/dev/video0", "Capture Card", "ball", 2),
                      TestPatternCapture::Device("/dev/video2", "USB Camera", "ball"),
                      TestPatternCapture::MetadataNode("/dev/video3", "USB Camera")}),
              std::vector<std::string>{kNew});
    EXPECT_EQ(Registered(), (std::vector<std::pair<std::string, int>>{
                                {"Capture Card1|Capture Card", 1}, {"Capture Card2|Capture Card", 2}, {"USB Camera1|USB Camera", 1}}));
    const CCamera& c = Core().Cameras()[2];
    EXPECT_EQ(c.recordMode, 1);
    EXPECT_EQ(c.displayRate, 10);
    EXPECT_EQ(c.recordRate, 3);
    EXPECT_EQ(c.preSeconds, 2);
    EXPECT_EQ(c.postSeconds, 4);
    EXPECT_EQ(c.sensitivity, 15);
    EXPECT_EQ(c.reserved1, 1);
    EXPECT_EQ(c.reserved2, 0x10);
    EXPECT_EQ(c.screen, 0);
    EXPECT_EQ(c.resolution, 0);
    EXPECT_EQ(c.homeDir, m_root + "/temp/USB Camera1");
    EXPECT_TRUE(std::filesystem::is_directory(c.homeDir));
    EXPECT_EQ(Core().Cameras()[0].number, 1);
    EXPECT_EQ(c.number, 3);
    EXPECT_EQ(Core().CellText(2, 4), "AUTO");
    EXPECT_EQ(Core().CellText(2, 10), "");
    EXPECT_EQ(Stored().size(), 3u);
    EXPECT_EQ(CountLogLines("CCameraCtlBar: ANodeAdd [USB Camera1 / 1]"), before + 1);

    EXPECT_EQ(Detect({TestPatternCapture::Device("/dev/video0", "Capture Card", "ball", 2),
                      TestPatternCapture::Device("/dev/video2", "USB Camera", "ball")}),
              std::vector<std::string>{kNothingNew});
    EXPECT_EQ(Core().RowCount(), 3);
}

// Two identical USB cameras are told apart by their order (name1, name2); a card listed
// after a USB camera is still found; a name that a network camera has is not taken.
TEST_F(AnaCamCtlBarCoreTest, DetectNamesIdenticalCamerasAndLooksAtEveryDevice) {
    CNCamera network;
    network.name = "usb camera2";  // names compare without regard to case
    network.number = 1;
    theNetworkCamera->SetData({network});
    theCameraCtlBarCore->OnInitDialog();

    EXPECT_EQ(Detect({TestPatternCapture::Device("/dev/video0", "USB Camera", "ball"),
                      TestPatternCapture::MetadataNode("/dev/video1", "USB Camera"),
                      TestPatternCapture::Device("/dev/video2", "USB Camera", "smpte"),
                      TestPatternCapture::Device("/dev/video4", "Card", "ball", 1)}),
              std::vector<std::string>{kNew});
    EXPECT_EQ(Registered(), (std::vector<std::pair<std::string, int>>{
                                {"Card1|Card", 1}, {"USB Camera1|USB Camera", 1}, {"USB Camera2_2|USB Camera", 2}}));
    EXPECT_EQ(Core().Cameras()[0].number, 2);  // the network camera has number 1
    EXPECT_EQ(Detect({}), std::vector<std::string>{kNothingNew});
}

// A device name of Japanese characters keeps only its trail bytes that fall in the rule's
// ranges; a root folder too long for the recording files ends the detection.
TEST_F(AnaCamCtlBarCoreTest, DetectOfJapaneseNamesAndATooLongRoot) {
    Detect({TestPatternCapture::Device("/dev/video0", "カメラ", "ball"), TestPatternCapture::Device("/dev/video2", "画像", "ball")});
    EXPECT_EQ(Registered(), (std::vector<std::pair<std::string, int>>{{"J1|" + Mb("カメラ"), 1}, {"1|" + Mb("画像"), 1}}));

    g_Settings.HOMED = m_root + "/" + std::string(480, 'd');
    const auto texts = Detect({TestPatternCapture::Device("/dev/video4", "Other", "ball")});
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind("ルートのホームディレクトリパスが長すげるため", 0), 0u) << texts[0];
    EXPECT_NE(texts[0].find("（Other1_200x0102_03.mjp）"), std::string::npos);
    EXPECT_EQ(Core().RowCount(), 2);
}

// Connect takes a free slot and a screen and runs the reader: the moving pattern shows
// in the tile; Disconnect gives both back at once.
TEST_F(AnaCamCtlBarCoreTest, ConnectShowsThePictureAndDisconnectFreesSlotAndScreen) {
    Detect({TestPatternCapture::Device("/dev/video0", "USB Camera", "ball")});
    g_ViewSlot[0].SetPictureArea(320, 240);  // as its tile makes it
    Select("USB Camera1");
    Core().OnConnect();
    const int slot = CAnaCamCtlBarCore::FindSlot("USB Camera1");
    ASSERT_EQ(slot, 0);
    const CAMSLOT& s = (*g_CamSlot)[slot];
    EXPECT_EQ(s.analog.load(), 1);
    EXPECT_EQ(s.config.device, "USB Camera");
    EXPECT_EQ(s.config.input, 1);
    EXPECT_EQ(s.screen.load(), 0);
    EXPECT_EQ(s.connectError.load(), 0);
    ASSERT_TRUE(FinishStarts());
    EXPECT_EQ(Core().CellText(0, 0), Mb("録画中"));
    EXPECT_EQ(Core().RowImage(0), CAnaCamCtlBarCore::kRowRecording);
    EXPECT_EQ(m_view.timers[slot], 333);  // record rate 3
    EXPECT_EQ(LiveScreenCaption(0), "USB Camera1");
    EXPECT_EQ(m_backend->OpenedSources().back().input, -1);  // a USB camera runs on set B
    ASSERT_TRUE(testenv::WaitFor([] { return g_ViewSlot[0].Picture() != nullptr; }, 10s));
    EXPECT_EQ(Look(0).fill, TileFill::Picture);

    Core().OnConnect();
    EXPECT_EQ(m_view.Texts(), std::vector<std::string>{"選択されたカメラは接続中、または、すでに接続されています。"});

    Core().OnDisconnect();
    EXPECT_EQ(s.State(), kSlotFree);
    EXPECT_EQ(s.Name(), "");
    EXPECT_EQ(g_ViewSlot[0].freeMark.load(), ScreenState::kFree);
    EXPECT_EQ(g_ViewSlot[0].Picture(), nullptr);
    EXPECT_EQ(m_view.timers[slot], 0);
    EXPECT_EQ(Core().CellText(0, 0), "");
    EXPECT_EQ(Core().Reader(slot), nullptr);
    Core().OnDisconnect();
    EXPECT_EQ(m_view.Texts(), std::vector<std::string>{"選択されたカメラは接続されていません。"});
}

// A name of 40 bytes from an older acamera.dat: its slot holds the first 36, and connect,
// disconnect, a second connect, a click on its row and delete all find that slot.
TEST_F(AnaCamCtlBarCoreTest, ANameLongerThanASlotHoldsIsFoundByItsCutName) {
    const std::string name = Mb("倉庫") + std::string(35, 'x') + "9";  // 40 bytes
    CCamera c;
    c.name = name;
    c.device = "USB Camera";
    c.number = 1;
    c.input = 1;
    c.recordMode = 0;
    c.homeDir = m_root;
    CAnalogCamera file;
    file.SetData({c});
    Core().OnInitDialog();
    m_backend->SetNodes({TestPatternCapture::Device("/dev/video0", "USB Camera", "smpte")});
    Select(name);
    Core().OnConnect();
    const int slot = CAnaCamCtlBarCore::FindSlot(name);
    ASSERT_EQ(slot, 0);
    EXPECT_EQ((*g_CamSlot)[slot].Name(), name.substr(0, 36));
    EXPECT_EQ(CCameraCtlBarCore::FindSlot(name), slot);
    Core().OnConnect();
    EXPECT_EQ(m_view.Texts(), std::vector<std::string>{"選択されたカメラは接続中、または、すでに接続されています。"});
    EXPECT_EQ(g_ViewSlot[1].freeMark.load(), ScreenState::kFree) << "no second screen";
    Core().OnClickList();
    EXPECT_EQ(m_view.clicked, std::vector<int>{0});

    Core().OnDisconnect();
    EXPECT_TRUE(m_view.Texts().empty());
    EXPECT_EQ((*g_CamSlot)[slot].State(), kSlotFree);
    EXPECT_EQ(Core().Reader(slot), nullptr);
    EXPECT_EQ(Core().CellText(0, 0), "");

    Core().OnConnect();
    ASSERT_EQ(CAnaCamCtlBarCore::FindSlot(name), slot);
    Core().OnDelete();
    EXPECT_EQ(Core().RowCount(), 0);
    EXPECT_EQ((*g_CamSlot)[slot].State(), kSlotFree);
    EXPECT_EQ(Core().Reader(slot), nullptr) << "its reader stopped with it";
    EXPECT_EQ(g_ViewSlot[0].freeMark.load(), ScreenState::kFree);
}

// A card's input runs on set A with that input selected; the fixed screen is taken.
TEST_F(AnaCamCtlBarCoreTest, ACardInputRunsOnSetAOnItsFixedScreen) {
    Detect({TestPatternCapture::Device("/dev/video0", "Card", "ball", 2)});
    m_view.dialog = [](AnalogDlgData& d) {
        d.screen = 3;
        return true;
    };
    Select("Card2");
    Core().OnEdit();
    Core().OnConnect();
    ASSERT_TRUE(FinishStarts());
    const int slot = CAnaCamCtlBarCore::FindSlot("Card2");
    ASSERT_GE(slot, 0);
    EXPECT_EQ((*g_CamSlot)[slot].screen.load(), 2);
    ASSERT_NE(Core().Reader(slot), nullptr);
    EXPECT_EQ(Core().Reader(slot)->SetInUse(), CCaptureVideo::GraphSet::Card);
    EXPECT_EQ(m_backend->OpenedSources().back().input, 1);
    EXPECT_EQ(m_view.cameraViewShown, 0);
}

// Both ways of opening failing (the device is gone): the slot counts as connected, the
// tile shows the connection error, and disconnect is clean.
TEST_F(AnaCamCtlBarCoreTest, ADeviceThatIsGoneShowsTheConnectionError) {
    Detect({TestPatternCapture::Device("/dev/video0", "USB Camera", "ball")});
    m_backend->SetNodes({});
    g_Settings.g_nCurrentView = 1;  // the playback view is shown
    Select("USB Camera1");
    Core().OnConnect();
    ASSERT_TRUE(FinishStarts());
    g_Settings.g_nCurrentView = 0;
    const int slot = CAnaCamCtlBarCore::FindSlot("USB Camera1");
    ASSERT_EQ(slot, 0);
    EXPECT_EQ((*g_CamSlot)[slot].connectError.load(), 1);
    EXPECT_EQ(Look(0).text, TileText::ConnectError);
    EXPECT_EQ(m_view.cameraViewShown, 1);  // set A failed
    EXPECT_FALSE(Core().Reader(slot)->Running());
    EXPECT_TRUE(m_view.Texts().empty());

    Core().OnDisconnect();
    EXPECT_EQ((*g_CamSlot)[slot].State(), kSlotFree);
    EXPECT_EQ(Look(0).fill, TileFill::DarkGrey);
    EXPECT_TRUE(m_view.Texts().empty());
}

// Edit: a rename moves the live slot's name at once, a change of letter case alone is
// allowed, a name in use is refused; the status column follows the new record mode
// while the reader keeps what it was connected with.
TEST_F(AnaCamCtlBarCoreTest, EditRenamesTheLiveCameraAndRefusesANameInUse) {
    Detect({TestPatternCapture::Device("/dev/video0", "USB Camera", "ball"), TestPatternCapture::Device("/dev/video2", "Other", "ball")});
    Select("USB Camera1");
    Core().OnConnect();
    ASSERT_TRUE(FinishStarts());
    const int slot = CAnaCamCtlBarCore::FindSlot("USB Camera1");
    ASSERT_GE(slot, 0);

    m_view.dialog = [](AnalogDlgData& d) {
        EXPECT_EQ(d.deviceName, "USB Camera");
        EXPECT_EQ(d.deviceNumber, 1);
        d.name = "Other1";
        return true;
    };
    Core().OnEdit();
    EXPECT_EQ(m_view.Texts(), std::vector<std::string>{"設定された名称はすでに存在します。"});
    EXPECT_EQ(Core().Cameras()[RowOf("USB Camera1")].name, "USB Camera1");

    m_view.dialog = [](AnalogDlgData& d) {
        d.name = "usb camera1";
        d.recordMode = 0;
        return true;
    };
    Core().OnEdit();
    EXPECT_TRUE(m_view.Texts().empty());
    EXPECT_EQ((*g_CamSlot)[slot].Name(), "usb camera1");
    EXPECT_EQ(LiveScreenCaption(0), "usb camera1");
    EXPECT_EQ(Core().CellText(RowOf("usb camera1"), 0), Mb("接続中"));
    EXPECT_EQ(Core().Reader(slot)->TimerPeriod(), 333);  // still recording as connected
    EXPECT_EQ(Stored()[static_cast<std::size_t>(RowOf("usb camera1"))].name, "usb camera1");
    Core().OnDisconnect();
    EXPECT_EQ((*g_CamSlot)[slot].State(), kSlotFree);
}

// Delete asks, disconnects a connected camera first, and keeps the deleted camera in
// delcamera.dat beside the network ones; the record counters stay with their cameras.
TEST_F(AnaCamCtlBarCoreTest, DeleteDisconnectsAndKeepsTheDeletedCamera) {
    Detect({TestPatternCapture::Device("/dev/video0", "A", "ball"), TestPatternCapture::Device("/dev/video2", "B", "ball")});
    Select("B1");
    Core().OnConnect();
    const int slot = CAnaCamCtlBarCore::FindSlot("B1");
    ASSERT_GE(slot, 0);
    const auto counter = Core().RecordCounter(RowOf("B1"));
    EXPECT_EQ((*g_CamSlot)[slot].config.recordCounter, counter);

    m_view.answer = false;
    Select("A1");
    Core().OnDelete();
    EXPECT_EQ(Core().RowCount(), 2);
    m_view.answer = true;
    Core().OnDelete();
    EXPECT_EQ(m_view.questions.back(), "選択されているカメラを削除します。よろしいですか？");
    ASSERT_EQ(Core().RowCount(), 1);
    EXPECT_EQ(Core().RecordCounter(RowOf("B1")), counter);  // the row moved, its counter with it

    Select("B1");
    Core().OnDelete();
    EXPECT_EQ(Core().RowCount(), 0);
    EXPECT_EQ((*g_CamSlot)[slot].State(), kSlotFree);
    EXPECT_EQ(g_ViewSlot[0].freeMark.load(), ScreenState::kFree);
    EXPECT_TRUE(Stored().empty());
    CDeleteCamera store;
    store.SerializeFile(false);
    std::vector<CDelCamera> deleted;
    store.GetData(deleted);
    ASSERT_EQ(deleted.size(), 2u);
    EXPECT_EQ(deleted[0].kind, 1);
    EXPECT_EQ(deleted[0].name, "A1");
    EXPECT_EQ(deleted[1].name, "B1");
    EXPECT_EQ(deleted[1].address, "");
    EXPECT_EQ(theCameraCtlBarCore->DeletedCameras().size(), 2u);

    m_view.selected = -1;
    Core().OnDelete();
    Core().OnEdit();
    Core().OnConnect();
    EXPECT_EQ(m_view.Texts(), (std::vector<std::string>{"削除するカメラを選択してください。", "編集するカメラを選択してください。",
                                                         "カメラを選択してください。"}));
}

// The automatic connection waits for the network bar's pass and runs once: the cameras
// fixed to screens 2 and 1 go there, the AUTO ones to the next free screens in list
// order, skipping a screen a network camera has as its fixed screen; one second apart.
TEST_F(AnaCamCtlBarCoreTest, TheAutomaticConnectionFollowsTheNetworkPass) {
    CNCamera network;
    network.name = "Net";
    network.number = 9;
    network.screen = 4;
    theNetworkCamera->SetData({network});
    theCameraCtlBarCore->OnInitDialog();
    Detect({TestPatternCapture::Device("/dev/video0", "A", "smpte"), TestPatternCapture::Device("/dev/video2", "B", "smpte"),
            TestPatternCapture::Device("/dev/video4", "C", "smpte"), TestPatternCapture::Device("/dev/video6", "D", "smpte")});
    const std::pair<const char*, int> fixed[] = {{"A1", 0}, {"B1", 2}, {"C1", 1}, {"D1", 0}};
    for (const auto& [name, screen] : fixed) {
        m_view.dialog = [screen = screen](AnalogDlgData& d) {
            d.screen = screen;
            d.recordMode = 0;
            return true;
        };
        Select(name);
        Core().OnEdit();
    }
    g_Settings.AUTOCONNECT = 1;
    Core().OnTimer();
    EXPECT_FALSE(Core().Busy()) << "not before the network pass";
    g_Settings.g_bNetAutoConnectDone = 1;
    Core().OnTimer();
    ASSERT_TRUE(Core().Busy());
    EXPECT_EQ(m_view.waitText, "アナログカメラ自動接続中です。しばらくお待ちください。");
    EXPECT_FALSE(m_view.commandsEnabled);
    EXPECT_EQ(m_view.scheduled, CAnaCamCtlBarCore::kAutoConnectPauseMs);
    RunWait();
    EXPECT_FALSE(Core().Busy());
    EXPECT_EQ(m_view.waitText, "");
    EXPECT_TRUE(m_view.commandsEnabled);
    EXPECT_EQ(LiveScreenCaption(0), "C1");
    EXPECT_EQ(LiveScreenCaption(1), "B1");
    EXPECT_EQ(LiveScreenCaption(2), "A1");
    EXPECT_EQ(LiveScreenCaption(3), "");  // the network camera's fixed screen
    EXPECT_EQ(LiveScreenCaption(4), "D1");
    EXPECT_EQ(m_view.selectedLiveScreen, 4);
    Core().OnTimer();
    EXPECT_FALSE(Core().Busy()) << "once";
}

// Without AUTOCONNECT nothing is connected and the timer goes on without effect; while
// the start-up picture shows the timer does nothing at all.
TEST_F(AnaCamCtlBarCoreTest, NoAutomaticConnectionWithoutTheSetting) {
    Detect({TestPatternCapture::Device("/dev/video0", "A", "smpte")});
    g_Settings.g_bNetAutoConnectDone = 1;
    g_Settings.AUTOCONNECT = 1;
    g_bInitDlgShowing = 1;
    Core().OnTimer();
    EXPECT_FALSE(Core().Busy());
    g_bInitDlgShowing = 0;
    g_Settings.AUTOCONNECT = 0;
    for (int i = 0; i < 3; ++i) Core().OnTimer();
    EXPECT_FALSE(Core().Busy());
    EXPECT_EQ(CAnaCamCtlBarCore::FindSlot("A1"), -1);
}

// A pass with no camera to connect leaves the selected live screen that the network
// camera bar's pass chose.
TEST_F(AnaCamCtlBarCoreTest, AnEmptyPassKeepsTheSelectedScreen) {
    g_Settings.g_bNetAutoConnectDone = 1;
    g_Settings.AUTOCONNECT = 1;
    Core().OnTimer();
    RunWait();
    EXPECT_FALSE(Core().Busy());
    EXPECT_EQ(m_view.selectedLiveScreen, -1);
    EXPECT_EQ(m_view.waitText, "");
}

// A click on a row selects the live screen that shows the camera.
TEST_F(AnaCamCtlBarCoreTest, AClickOnARowClicksItsScreen) {
    Detect({TestPatternCapture::Device("/dev/video0", "A", "smpte"), TestPatternCapture::Device("/dev/video2", "B", "smpte")});
    Select("A1");
    Core().OnConnect();
    Select("B1");
    Core().OnConnect();
    Core().OnClickList();
    EXPECT_EQ(m_view.clicked, std::vector<int>{1});
}

// A device that takes its time to open: Connect returns at once with the slot connected
// and the tile saying "接続中..."; the reader runs, and its frame timer starts, once the
// start's end comes back to this thread.
TEST_F(AnaCamCtlBarCoreTest, ConnectReturnsWhileTheDeviceOpens) {
    Node slow = TestPatternCapture::Device("/dev/video0", "Slow", "ball");
    slow.openMs = 1500;
    Detect({slow});
    g_ViewSlot[0].SetPictureArea(320, 240);
    Select("Slow1");
    Core().OnConnect();
    const int slot = CAnaCamCtlBarCore::FindSlot("Slow1");
    ASSERT_EQ(slot, 0);
    const CCaptureVideo* reader = Core().Reader(slot);
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(reader->Starting());
    EXPECT_FALSE(reader->Running());
    EXPECT_EQ(m_view.timers.count(slot), 0u);
    EXPECT_EQ(Look(0).text, TileText::Connecting);
    EXPECT_EQ(Core().CellText(0, 0), Mb("録画中"));
    Core().OnConnect();  // the camera counts as connected meanwhile
    EXPECT_EQ(m_view.Texts(), std::vector<std::string>{"選択されたカメラは接続中、または、すでに接続されています。"});

    ASSERT_TRUE(FinishStarts());
    EXPECT_TRUE(reader->Running());
    EXPECT_EQ(reader->SetInUse(), CCaptureVideo::GraphSet::ByName);
    EXPECT_EQ(m_view.timers[slot], 333);
    ASSERT_TRUE(testenv::WaitFor([] { return g_ViewSlot[0].Picture() != nullptr; }, 10s));
    EXPECT_EQ(Look(0).fill, TileFill::Picture);
    EXPECT_EQ((*g_CamSlot)[slot].connectError.load(), 0);
}

// Disconnect while the device opens frees slot and screen at once and the next camera
// takes them; the start that ends later closes its pipeline, posts nothing and draws
// nothing there. The end of the station during a start waits for the device.
TEST_F(AnaCamCtlBarCoreTest, DisconnectAndTheEndWhileTheDeviceOpens) {
    Node slow = TestPatternCapture::Device("/dev/video0", "Slow", "ball");
    slow.openMs = 1000;
    Detect({slow, TestPatternCapture::Device("/dev/video2", "Fast", "smpte")});
    m_view.dialog = [](AnalogDlgData& d) {
        d.resolution = 2;  // 160 x 120, which the fast camera never shows
        return true;
    };
    Select("Slow1");
    Core().OnEdit();
    g_ViewSlot[0].SetPictureArea(320, 240);
    Core().OnConnect();
    ASSERT_EQ(CAnaCamCtlBarCore::FindSlot("Slow1"), 0);
    ASSERT_TRUE(Core().Reader(0)->Starting());
    ASSERT_TRUE(OpeningSoon(1));
    Core().OnDisconnect();
    EXPECT_EQ((*g_CamSlot)[0].State(), kSlotFree);
    EXPECT_EQ(g_ViewSlot[0].freeMark.load(), ScreenState::kFree);
    EXPECT_EQ(Core().Reader(0), nullptr);
    EXPECT_EQ(Core().CellText(RowOf("Slow1"), 0), "");

    Select("Fast1");
    Core().OnConnect();
    ASSERT_EQ(CAnaCamCtlBarCore::FindSlot("Fast1"), 0);
    ASSERT_TRUE(FinishStarts());
    ASSERT_TRUE(testenv::WaitFor([] { return g_ViewSlot[0].Picture() != nullptr; }, 10s));
    EXPECT_GE(CCaptureVideo::EndStarts(), 1);  // the slow device has opened, and is closed
    EXPECT_TRUE(DefaultUserNotices().TakeCalls().empty());
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(g_ViewSlot[0].ImageSize().width, 640);
    EXPECT_EQ(g_ViewSlot[0].slotIndex.load(), 0);
    EXPECT_EQ((*g_CamSlot)[0].connectError.load(), 0);
    EXPECT_EQ(LiveScreenCaption(0), "Fast1");

    Select("Slow1");
    Core().OnConnect();
    ASSERT_EQ(CAnaCamCtlBarCore::FindSlot("Slow1"), 1);
    ASSERT_TRUE(OpeningSoon(3));
    theAnaCamCtlBarCore.Destroy();  // the bar's end
    EXPECT_EQ(CCaptureVideo::EndStarts(), 1);
    EXPECT_EQ(CCaptureVideo::StartThreads(), 0);
    EXPECT_TRUE(DefaultUserNotices().TakeCalls().empty());
    EXPECT_EQ(g_ViewSlot[1].Picture(), nullptr);
}
