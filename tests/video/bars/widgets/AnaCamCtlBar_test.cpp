// The analog camera bar in the running main window, with GStreamer test patterns behind
// the capture source: detection, the moving picture in its tile, continuous and motion
// recording with the real event-action executor, the schedule, a home folder that
// cannot be written, a device that is gone, and the analog camera dialog.

#include "video/bars/widgets/AnaCamCtlBar.h"

#include "app/Settings.h"
#include "app/widgets/QtText.h"
#include "app/widgets/QtUserNotices.h"
#include "cameras/AnalogCamera.h"
#include "events/EventActData.h"
#include "events/EventAction.h"
#include "platform/TextCodec.h"
#include "support/EventDoubles.h"
#include "support/FakeCamera.h"
#include "support/MjpReader.h"
#include "support/TestEnvironment.h"
#include "support/widgets/CameraWindowTest.h"
#include "ui/CtlBar.h"
#include "ui/DravelinView.h"
#include "ui/MainFrame.h"
#include "video/EventRecorder.h"
#include "video/JpegFixtures.h"
#include "video/bars/AnaCamCtlBarCore.h"
#include "video/bars/widgets/AnalogDlg.h"
#include "video/capture/TestPatternCapture.h"
#include "video/network/ScreenCaption.h"
#include "video/picture/ClockStrip.h"
#include "video/screens/Div.h"
#include "video/screens/TileLook.h"
#include "video/screens/widgets/CameraView.h"
#include "video/screens/widgets/PicStatic.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QScrollBar>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

class AnaCamCtlBarTest : public CameraWindowTest {
protected:
    void SetUp() override {
        CameraWindowTest::SetUp();
        g_Settings.HOMED = std::filesystem::path(m_home).parent_path().string();  // the camera's folder is below it
        g_Settings.VIEW = 4;
        g_Settings.JPEGQUA = 80;
        PublishSettings();
        m_backend = std::make_shared<TestPatternCapture>(std::vector<TestPatternCapture::Node>{
            TestPatternCapture::Device("/dev/video0", "USB Camera", "ball"),
            TestPatternCapture::MetadataNode("/dev/video1", "USB Camera")});
        CaptureDevices::Install(m_backend);
        // The end of a start comes back as a posted call, as in the program.
        CQtUserNotices::Install();
    }
    void TearDown() override {
        CameraWindowTest::TearDown();
        CCaptureVideo::EndStarts();
        CQtUserNotices::Uninstall();
        CaptureDevices::Install(nullptr);
        if (theEventAction.Exists()) {
            theEventAction->Stop();
            theEventAction.Destroy();
        }
    }

    static CAnaCamCtlBar& Bar() { return *theAnaCamCtlBar; }
    static CPicStatic* Tile(int screen) { return GetMainFrame()->View()->CameraView()->Picture(screen); }

    CCamera Camera(int recordMode, int rate = 5) const {
        CCamera c;
        c.name = "Cam";
        c.device = "USB Camera";
        c.number = 1;
        c.input = 1;
        c.recordMode = recordMode;
        c.displayRate = 10;
        c.recordRate = rate;
        c.sensitivity = 15;
        c.reserved1 = 1;
        c.reserved2 = 0x10;
        c.homeDir = m_home;
        return c;
    }
    // Starts the main window with the camera registered, shows the analog page and
    // connects the camera from it.
    void ConnectFromTheBar(const CCamera& camera) {
        theAnalogCamera->SetData({camera});
        theAnalogCamera.Create();
        Frame();
        GetMainFrame()->View()->CtlBar()->SelectTab(1);
        ASSERT_EQ(Bar().SelectedRow(), 0);
        Bar().PressButton(CAnaCamCtlBar::kConnect);
        ASSERT_EQ(CAnaCamCtlBarCore::FindSlot(camera.name), 0);
        ASSERT_TRUE(QTest::qWaitFor([] { return !theAnaCamCtlBarCore->Reader(0)->Starting(); }, 10000)) << "still opening";
    }
    void DisconnectFromTheBar() {
        Bar().PressButton(CAnaCamCtlBar::kDisconnect);
        ASSERT_EQ((*g_CamSlot)[0].State(), kSlotFree);
    }
    std::size_t FramesSoFar() const { return mjp::ParseFolder(m_home).frames.size(); }

    std::shared_ptr<TestPatternCapture> m_backend;
    std::string m_home = testenv::MakeTempDir("home");
};

}  // namespace

// Detect registers the USB camera once (its metadata node is none); Connect shows the
// moving ball in the first tile, which the tile paints; Disconnect gives the tile back.
TEST_F(AnaCamCtlBarTest, DetectAndConnectShowTheMovingPatternInItsTile) {
    Frame();
    GetMainFrame()->View()->CtlBar()->SelectTab(1);
    QStringList headers;
    for (int c = 0; c < 11; ++c) headers << Bar().List()->headerItem()->text(c);
    EXPECT_EQ(headers, QStringList({QU8("ステータス"), QU8("名称"), QU8("デバイス"), QStringLiteral("Input"), QU8("表示画面"),
                                    QU8("動体検知"), QU8("フレームレート"), QU8("前保存"), QU8("後保存"), QU8("感度"),
                                    QStringLiteral("ST")}));
    Bar().PressButton(CAnaCamCtlBar::kDetect);
    EXPECT_EQ(m_modals.Texts(), QStringList({QU8("新しいキャプチャデバイスを検出しました。")}));
    EXPECT_EQ(m_modals.Boxes()[0].icon, QMessageBox::Information);
    ASSERT_EQ(Bar().List()->topLevelItemCount(), 1);
    EXPECT_EQ(Bar().List()->topLevelItem(0)->text(1), QStringLiteral("USB Camera1"));
    EXPECT_EQ(Bar().List()->topLevelItem(0)->text(3), QStringLiteral("1"));

    Bar().SelectRow(0);
    Bar().PressButton(CAnaCamCtlBar::kConnect);
    EXPECT_EQ(Bar().List()->topLevelItem(0)->text(0), QU8("接続中"));  // record mode 0
    ASSERT_TRUE(QTest::qWaitFor([] { return g_ViewSlot[0].Picture() != nullptr; }, 10000)) << "no picture";
    ASSERT_TRUE(QTest::qWaitFor([] { return !g_ViewSlot[0].TakeRepaint(); }, 2000));
    const QImage first = Tile(0)->grab().toImage();
    QImage later;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (later = Tile(0)->grab().toImage()) != first; }, 5000)) << "the ball moves";
    const ScreenSize shown = g_ViewSlot[0].ImageSize();
    EXPECT_EQ(shown.width, 640);
    EXPECT_EQ(shown.height, 480);
    EXPECT_EQ(LookOfLiveTile({g_ViewSlot[0].freeMark.load() == ScreenState::kFree, (*g_CamSlot)[0].connectError.load() == 1,
                              shown.width, shown.height, 0, g_ViewSlot[0].liveState.load()})
                  .fill,
              TileFill::Picture);
    EXPECT_EQ(LiveScreenCaption(0), "USB Camera1");

    DisconnectFromTheBar();
    EXPECT_EQ(g_ViewSlot[0].freeMark.load(), ScreenState::kFree);
    EXPECT_EQ(Bar().List()->topLevelItem(0)->text(0), QString());
    EXPECT_EQ(m_modals.Boxes().size(), 1u);
}

// Continuous recording at 5 frames a second: the frames decode (djpeg) at 640 x 480 and
// carry the white date and time strip in their ten bottom rows.
TEST_F(AnaCamCtlBarTest, ContinuousRecordingWritesFramesWithTheStrip) {
    g_Settings.INTIME = 1;
    PublishSettings();
    ConnectFromTheBar(Camera(1));
    EXPECT_EQ(Bar().List()->topLevelItem(0)->text(0), QU8("録画中"));
    EXPECT_EQ(Bar().ReaderTimerPeriod(0), 200);
    ASSERT_TRUE(QTest::qWaitFor([this] { return FramesSoFar() >= 5; }, 20000));
    DisconnectFromTheBar();
    EXPECT_EQ(Bar().ReaderTimerPeriod(0), 0);

    const mjp::File f = mjp::ParseFolder(m_home);
    ASSERT_EQ(f.error, "");
    EXPECT_EQ(mjp::Parse(testenv::ReadFile(mjp::FilesIn(m_home)[0])).name, "Cam            ");
    ASSERT_GE(f.frames.size(), 5u);
    const std::string& jpeg = f.frames.back().jpeg;
    const jpegtest::Image picture = jpegtest::Djpeg(jpegtest::Bytes(jpeg.begin(), jpeg.end()));
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 480);
    int dark = 0, white = 0;
    for (int y = 480 - ClockStrip::kRows; y < 480; ++y)
        for (int x = 0; x < 200; ++x) {
            const jpegtest::Rgb p = picture.At(x, y);
            (p.r > 200 && p.g > 200 && p.b > 200 ? white : dark)++;
        }
    EXPECT_GT(white, 1200);
    EXPECT_GT(dark, 100);  // the glyphs of the time
    for (std::size_t i = 1; i < f.frames.size(); ++i) EXPECT_GE(f.frames[i].time, f.frames[i - 1].time);
    EXPECT_TRUE(m_modals.Boxes().empty()) << m_modals.Texts().join(QLatin1Char(';')).toStdString();
}

// Motion mode: the change (with sensitivity 0 the first comparison is one) raises event
// 2, whose event-log line the real executor writes, and the ring and the post-event
// frames are recorded.
TEST_F(AnaCamCtlBarTest, MotionRaisesTheEventAndRecordsAroundIt) {
    EventDoubles doubles;
    theEventActData.Create();
    std::vector<CEventData> events = CEventActData::BuiltinEvents();
    events[2].enabled = 1;
    theEventActData->SetData(events);
    theEventAction.Create();
    CCamera c = Camera(2, 10);
    c.sensitivity = 0;
    c.preSeconds = 1;
    c.postSeconds = 1;
    ConnectFromTheBar(c);
    const std::string line = Mb("カメラ(Cam)で動体検知しました。");
    ASSERT_TRUE(QTest::qWaitFor([&] { return CountEventLog(line) >= 1; }, 20000)) << EventLogText();
    ASSERT_TRUE(QTest::qWaitFor([this] { return FramesSoFar() >= 12; }, 20000));
    DisconnectFromTheBar();
    const mjp::File f = mjp::ParseFolder(m_home);
    EXPECT_EQ(f.error, "");
    EXPECT_GE(f.frames.size(), 12u);  // the ring's frames and those of the second after
}

// Motion mode on real frames: while the scene is still nothing is written or raised, also
// once the detector is ready. When it moves for a moment, event 2 comes once and the ring
// (the 50 still frames of the second before and the first moving one) is written, then
// the frames of the post-event second, and nothing after them. 160 x 120 at 50
// frames a second, so that the detector's 128 comparisons take about 3 s.
TEST_F(AnaCamCtlBarTest, AStillSceneThatMovesIsRecordedAroundTheChange) {
    EventRecorder recorder;
    TestPatternCapture::Node fast = TestPatternCapture::Device("/dev/video0", "USB Camera", "smpte");
    fast.fps = 50;
    m_backend->SetNodes({fast});
    g_Settings.INTIME = 0;
    PublishSettings();
    CCamera c = Camera(2, 50);
    c.resolution = 2;
    c.sensitivity = 10;
    c.preSeconds = 1;
    c.postSeconds = 1;
    ConnectFromTheBar(c);
    const CCaptureVideo* reader = theAnaCamCtlBarCore->Reader(0);
    ASSERT_NE(reader, nullptr);
    const CAnalogRecorder& watch = *reader->Recorder();
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.OverlayText() != "initialize..." && !watch.OverlayText().empty(); }, 60000))
        << watch.OverlayText();
    QTest::qWait(300);
    EXPECT_EQ(watch.OverlayText(), "0%");
    EXPECT_TRUE(recorder.Kinds().empty());
    EXPECT_TRUE(mjp::FilesIn(m_home).empty());

    m_backend->SetPattern("/dev/video0", "snow");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.Kinds().empty(); }, 10000));
    m_backend->SetPattern("/dev/video0", "smpte");
    EXPECT_EQ(recorder.Kinds(), std::vector<int>{kEventMotion});
    EXPECT_EQ(recorder.Events()[0].cameraText, "USB Camera_1");
    EXPECT_GT(watch.PostCountdown(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.PostCountdown() == 0; }, 60000));
    QTest::qWait(500);  // still again: compared, and no motion
    DisconnectFromTheBar();
    EXPECT_EQ(recorder.Kinds(), std::vector<int>{kEventMotion});

    const mjp::File f = mjp::ParseFolder(m_home);
    ASSERT_EQ(f.error, "");
    ASSERT_EQ(f.frames.size(), 101u);  // 50 before the motion, the moving one, 50 after it
    std::vector<BitmapImage> pictures;
    for (const mjp::Frame& frame : f.frames) {
        pictures.push_back(CDiv::JpegToBmp(reinterpret_cast<const std::uint8_t*>(frame.jpeg.data()), frame.jpeg.size()));
        ASSERT_TRUE(pictures.back());
        ASSERT_EQ(pictures.back().Width(), 160);
        ASSERT_EQ(pictures.back().Height(), 120);
    }
    // The mean difference of two pictures per byte.
    const auto distance = [&](std::size_t a, std::size_t b) {
        const BitmapImage &x = pictures[a], &y = pictures[b];
        long sum = 0;
        for (int r = 0; r < 120; ++r)
            for (int i = 0; i < 160 * 3; ++i) sum += std::abs(int(x.Row(r)[i]) - int(y.Row(r)[i]));
        return sum / (120 * 160 * 3);
    };
    // The still pattern has a small patch that changes (about 5 here); snow changes all over.
    for (std::size_t i = 1; i < 50; ++i) EXPECT_LE(distance(0, i), 10) << "ring frame " << i << " is still";
    EXPECT_GE(distance(49, 50), 30) << "the ring ends with the moving frame";
    EXPECT_LE(f.frames[50].time - f.frames[0].time, 2u);
}

// Outside the camera's schedule nothing is grabbed or written; the tile shows idle.
TEST_F(AnaCamCtlBarTest, OutsideTheScheduleNothingIsRecorded) {
    CCamera c = Camera(1, 10);
    const int today = Clock::Current().LocalNow().weekday;
    c.schedule.enabled = 1;
    c.schedule.count = 1;
    c.schedule.flags[0] = 1;  // a weekday rule: every day but today
    c.schedule.weekdays[0] = 0x7F & ~(1 << today);
    ConnectFromTheBar(c);
    ASSERT_TRUE(QTest::qWaitFor([] { return g_ViewSlot[0].Picture() != nullptr; }, 10000));
    QTest::qWait(1000);
    EXPECT_EQ(Bar().ReaderTimerPeriod(0), 100);
    EXPECT_TRUE(mjp::FilesIn(m_home).empty());
    EXPECT_EQ(g_ViewSlot[0].liveState.load(), 0);
    DisconnectFromTheBar();
}

// A home folder that cannot be written: one log line and event 4 while it stays so,
// event 3 with the first frame written after it can be.
TEST_F(AnaCamCtlBarTest, AnUnwritableHomeGivesOneLineAndEventFourThenThree) {
    EventRecorder recorder;
    const std::string blocked = testenv::MakeTempDir("blocked") + "/home";
    testenv::WriteFile(blocked, "a file where the folder should be");
    const std::string text = "CCaptureVideo: motion detect save file open error (home)";
    const int before = CountLogLines(text);
    CCamera c = Camera(1, 10);
    c.homeDir = blocked;
    ConnectFromTheBar(c);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.Kinds().empty(); }, 20000));
    QTest::qWait(500);
    EXPECT_EQ(recorder.Kinds(), std::vector<int>{kEventRecordingError});
    EXPECT_EQ(CountLogLines(text), before + 1);
    EXPECT_EQ(recorder.Events()[0].cameraType, 1);
    EXPECT_EQ(recorder.Events()[0].cameraText, "USB Camera_1");

    std::filesystem::remove(blocked);
    std::filesystem::create_directory(blocked);
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.Kinds().size() >= 2; }, 20000));
    EXPECT_EQ(recorder.Kinds(), (std::vector<int>{kEventRecordingError, kEventRecordingRestored}));
    EXPECT_EQ(CountLogLines(text), before + 1);
    DisconnectFromTheBar();
    EXPECT_FALSE(mjp::FilesIn(blocked).empty());
}

// A camera whose device is gone: both ways of opening fail, the tile shows the
// connection error, and Disconnect is clean.
TEST_F(AnaCamCtlBarTest, ADeviceThatIsGoneShowsTheConnectionErrorInItsTile) {
    CCamera c = Camera(1);
    c.device = "Unplugged";
    ConnectFromTheBar(c);
    const ScreenSize none = g_ViewSlot[0].ImageSize();
    EXPECT_EQ(LookOfLiveTile({false, (*g_CamSlot)[0].connectError.load() == 1, none.width, none.height, 1, 0}).text,
              TileText::ConnectError);
    EXPECT_EQ(Bar().List()->topLevelItem(0)->text(0), QU8("録画中"));
    DisconnectFromTheBar();
    EXPECT_EQ(g_ViewSlot[0].freeMark.load(), ScreenState::kFree);
    EXPECT_TRUE(m_modals.Boxes().empty()) << m_modals.Texts().join(QLatin1Char(';')).toStdString();
}

// Edit through the analog camera dialog: the device fields are shown only, the third
// capture size has its entry, an empty name is refused, and a connected camera's tile
// caption follows a new name at once.
TEST_F(AnaCamCtlBarTest, EditThroughTheDialogRenamesTheConnectedCamera) {
    ConnectFromTheBar(Camera(0));
    OnModalDialog<CAnalogDlg>([](CAnalogDlg& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Anlog Camera"));
        EXPECT_FALSE(d.DeviceEdit()->isEnabled());
        EXPECT_FALSE(d.DeviceNumberEdit()->isEnabled());
        EXPECT_EQ(d.DeviceEdit()->text(), QStringLiteral("USB Camera"));
        EXPECT_EQ(d.DeviceNumberEdit()->text(), QStringLiteral("1"));
        ASSERT_EQ(d.ResolutionBox()->count(), 3);
        EXPECT_EQ(d.ResolutionBox()->itemText(2), QStringLiteral("160*120"));
        EXPECT_FALSE(d.Panel().PreEdit()->isEnabled());  // no recording: no motion fields
        d.NameEdit()->clear();
        d.OnOK();
        EXPECT_TRUE(d.isVisible());
        d.NameEdit()->setText(QU8("玄関"));
        d.ResolutionBox()->setCurrentIndex(2);
        d.OnOK();
    });
    Bar().PressButton(CAnaCamCtlBar::kEdit);
    EXPECT_EQ(m_modals.Texts(), QStringList({QU8("名称を入力してください。")}));
    EXPECT_EQ(Bar().List()->topLevelItem(0)->text(1), QU8("玄関"));
    EXPECT_EQ(LiveScreenCaption(0), Mb("玄関"));
    EXPECT_TRUE(QTest::qWaitFor([] { return GetMainFrame()->View()->CameraView()->NameLabel(0)->text() == QU8("玄関"); }, 2000));
    EXPECT_EQ(theAnaCamCtlBarCore->Cameras()[0].resolution, 2);
    DisconnectFromTheBar();
}

// A name longer than its column is elided there, and a click on the row of a connected
// camera (on its name, on its device) leaves the list where it was: the status column
// stays in sight.
TEST_F(AnaCamCtlBarTest, AClickOnARowWithALongNameKeepsTheStatusColumnInSight) {
    CCamera first = Camera(0);
    CCamera second = Camera(0);
    second.name = "Entrance camera at the north gate 12";  // 36 bytes, as long as a slot holds
    second.number = 2;
    theAnalogCamera->SetData({first, second});
    theAnalogCamera.Create();
    Frame();
    GetMainFrame()->View()->CtlBar()->SelectTab(1);
    QTreeWidget* list = Bar().List();
    QHeaderView* header = list->header();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(1)->text(1), QStringLiteral("Entrance camera at the north gate 12"));
    const QFontMetrics metrics(list->font());
    EXPECT_LT(header->sectionSize(1), metrics.horizontalAdvance(list->topLevelItem(1)->text(1)));
    EXPECT_EQ(list->textElideMode(), Qt::ElideRight);
    Bar().SelectRow(1);
    Bar().PressButton(CAnaCamCtlBar::kConnect);
    ASSERT_EQ(CAnaCamCtlBarCore::FindSlot(second.name), 0);
    ASSERT_TRUE(QTest::qWaitFor([] { return !theAnaCamCtlBarCore->Reader(0)->Starting(); }, 10000));
    Bar().SelectRow(0);
    EXPECT_EQ(list->horizontalScrollBar()->value(), 0);

    // Each click on the part of a cell in sight; the list would scroll to the whole cell
    // once the time of a double click has passed.
    for (int column : {1, 2}) {
        const QRect cell = list->visualRect(list->model()->index(1, column));
        ASSERT_LT(cell.left() + 5, list->viewport()->width()) << column;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(cell.left() + 5, cell.center().y()));
        QTest::qWait(QApplication::doubleClickInterval() + 300);
        EXPECT_EQ(Bar().SelectedRow(), 1) << column;
        EXPECT_EQ(list->horizontalScrollBar()->value(), 0) << column;
        EXPECT_EQ(header->sectionViewportPosition(0), 0) << column;
    }
}
