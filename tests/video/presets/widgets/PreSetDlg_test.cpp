// The preset dialog in the running main window: the frame's preset command, the areas
// drawn with the mouse and painted over the snapshot, and, once the camera is connected
// again, motion inside a zone moving the camera to the zone's preset with the alarm,
// while motion outside every zone moves nothing.

#include "app/Settings.h"
#include "app/widgets/QtText.h"
#include "cameras/CameraPreSet.h"
#include "cameras/NetworkCamera.h"
#include "platform/TextCodec.h"
#include "support/EventDoubles.h"
#include "support/FakeCamera.h"
#include "support/MjpReader.h"
#include "support/TestEnvironment.h"
#include "support/widgets/CameraWindowTest.h"
#include "ui/CommandIds.h"
#include "video/bars/widgets/CameraCtlBar.h"
#include "video/motion/Action.h"
#include "video/presets/widgets/PreSetDlg.h"
#include "video/presets/widgets/SelStatic.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct Zone {
    int x1, y1, x2, y2;
};

class PreSetDlgTest : public CameraWindowTest {
protected:
    void SetUp() override {
        CameraWindowTest::SetUp();
        CPreSetDlg::InstallTarget();
        theAction.Create();
    }
    void TearDown() override {
        CameraWindowTest::TearDown();
        CPreSetDlg::RemoveTarget();
        theAction->Stop();
        theAction.Destroy();
    }

    CNCamera Camera(std::uint16_t port) const {
        CNCamera c;
        c.name = "Gate";
        c.address = "127.0.0.1";
        c.number = 1;
        c.port = port;
        c.status = 0x10;
        c.displayRate = 5;
        c.recordRate = 10;
        c.recordMode = 2;
        c.sensitivity = 1;
        c.homeDir = m_home;
        return c;
    }

    // The main window with the camera registered (not connected) and its row selected.
    void StartWithCamera(const CNCamera& camera) {
        theNetworkCamera->SetData({camera});
        theNetworkCamera.Create();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
        ASSERT_EQ(theCameraCtlBar->SelectedRow(), 0);
    }

    // (QTest takes the point 0, 0 for the widget's centre.)
    static void Drag(QWidget* w, Zone z) {
        QTest::mousePress(w, Qt::LeftButton, {}, QPoint(z.x1, z.y1));
        QTest::mouseMove(w, QPoint((z.x1 + z.x2) / 2, (z.y1 + z.y2) / 2));
        QTest::mouseMove(w, QPoint(z.x2, z.y2));
        QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(z.x2, z.y2));
    }

    static QString RowState(const CPreSetDlg& dlg, int row) {
        const QTreeWidgetItem* item = dlg.List()->topLevelItem(row);
        return item ? item->text(0) + QLatin1Char(':') + item->text(1) : QString();
    }

    // Runs the frame's preset command: the zone drawn, its preset stored in the camera,
    // the alarm flag set and the dialog saved.
    void SetUpZoneInTheDialog(Zone zone) {
        bool stepped = false;
        auto steps = [&](CPreSetDlg& dlg) {
            stepped = true;
            EXPECT_EQ(g_Settings.g_bPresetDlgOpen.load(), 1);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.Core().Busy(); }, 10000)) << "no snapshot";
            EXPECT_TRUE(dlg.Button(CPreSetDlg::kSetPreset)->isEnabled());
            Drag(dlg.AreaPicture(), zone);
            ASSERT_EQ(dlg.List()->topLevelItemCount(), 1);
            EXPECT_EQ(RowState(dlg, 0), QU8("1:未設定"));
            m_modals.Answer(QMessageBox::Ok);   // store preset 1
            m_modals.Answer(QMessageBox::Yes);  // the camera's login is an administrator's
            dlg.PressButton(CPreSetDlg::kSetPreset);
            EXPECT_FALSE(dlg.Button(CPreSetDlg::kSave)->isEnabled());  // off during the wait
            ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.Core().Busy(); }, 10000));
            EXPECT_EQ(RowState(dlg, 0), QU8("1:設定済み"));
            dlg.RunTimeEdit()->setText(QStringLiteral("1"));
            dlg.SoundCheck()->setChecked(true);
            dlg.PressButton(CPreSetDlg::kSave);
        };
        OnModalDialog<CPreSetDlg>([&](CPreSetDlg& dlg) {
            steps(dlg);
            if (dlg.isVisible()) dlg.reject();  // a failed step must not leave the dialog open
        });
        Frame().OnCommand(Cmd::ID_PRESET);
        ASSERT_TRUE(stepped);
        EXPECT_EQ(g_Settings.g_bPresetDlgOpen.load(), 0);
        EXPECT_EQ(m_modals.Texts(), (QStringList{QU8("プリセット 1 を設定します。よろしいですか？"),
                                                 QU8("プリセット設定には管理者権限が必要です。現在、カメラへのアクセス権限は管理者権限ですか？"),
                                                 QU8("プリセットを設定しました。")}));
        CPreSet saved;
        ASSERT_EQ(theCameraPreSet->GetPreSet("Gate", saved), 1);
        EXPECT_EQ((std::vector<int>{saved.defined[0], saved.left[0], saved.top[0], saved.right[0], saved.bottom[0],
                                    saved.move[0], saved.preset[0], saved.runTime, saved.sound}),
                  (std::vector<int>{1, zone.x1, zone.y1, zone.x2, zone.y2, 1, 1, 1, 1}));
    }

    static int Moves(const FakeCamera& camera) {
        const std::vector<std::string> requests = camera.Requests();
        return static_cast<int>(std::count_if(requests.begin(), requests.end(), [](const std::string& r) {
            return r.starts_with("GET /Set?Func=PresetCnt&Kind=1 HTTP/1.0\r\n");
        }));
    }

    static int Alarms(const FakeSoundService& sound) {
        const auto requests = sound.Requests();
        return static_cast<int>(std::count_if(requests.begin(), requests.end(), [](const FakeSoundService::Request& r) {
            return r.path.ends_with("/sound.wav");
        }));
    }

    void Connect() {
        theCameraCtlBar->PressButton(CCameraCtlBar::kConnect);
        ASSERT_TRUE(QTest::qWaitFor([] { return g_ViewSlot[0].ImageSize().width > 0; }, 10000)) << "no picture";
    }

    std::string m_home = testenv::MakeTempDir("home");
};

}  // namespace

TEST_F(PreSetDlgTest, ThePresetCommandWithoutASelectedCameraSaysSoAndOpensNothing) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    ASSERT_EQ(theCameraCtlBar->SelectedRow(), -1);
    Frame().OnCommand(Cmd::ID_PRESET);
    ASSERT_EQ(m_modals.Texts(), QStringList{QU8("プリセットを設定するカメラを選択してください。")});
    EXPECT_EQ(m_modals.Boxes()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(g_Settings.g_bPresetDlgOpen.load(), 0);
}

TEST_F(PreSetDlgTest, TheAreaPictureCombinesEachAreaWithItsColourOverTheSnapshot) {
    FakeCamera camera({"--snapshot-form", "multipart"});
    StartWithCamera(Camera(camera.Port()));
    CPreSetDlg dlg(0, &Frame());
    ASSERT_TRUE(dlg.OnInitDialog());
    dlg.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.Core().Busy(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.PreviewPicture()->pixmap().isNull(); }, 10000)) << "no preview";
    Drag(dlg.AreaPicture(), {10, 10, 100, 100});     // area 1
    Drag(dlg.AreaPicture(), {200, 100, 300, 200});  // area 2, the current one
    ASSERT_EQ(dlg.List()->topLevelItemCount(), 2);
    EXPECT_EQ(dlg.List()->currentItem()->text(0), QStringLiteral("2"));

    const auto snapshot = dlg.Core().AreaSnapshot();
    ASSERT_NE(snapshot, nullptr);
    const QImage picture(snapshot->pixels.data(), snapshot->width, snapshot->height, snapshot->stride, QImage::Format_RGB32);
    const QImage shown = dlg.AreaPicture()->Render();
    auto under = [&](int x, int y) { return QColor(picture.pixel(x, y)); };
    auto at = [&](int x, int y) { return QColor(shown.pixel(x, y)); };
    // The other area: green alone is kept.
    EXPECT_EQ(at(60, 80), QColor(0, under(60, 80).green(), 0));
    // The current area: blue ANDed with 204.
    EXPECT_EQ(at(280, 180), QColor(0, 0, under(280, 180).blue() & 204));
    // Outside both: the snapshot itself.
    EXPECT_EQ(at(150, 50), under(150, 50));
    EXPECT_EQ(at(310, 230), under(310, 230));
    // The area's number in white, from 4 pixels in (the area itself has no red or blue).
    bool white = false;
    for (int y = 14; y < 34 && !white; ++y)
        for (int x = 14; x < 30 && !white; ++x) white = at(x, y).red() > 200 && at(x, y).blue() > 200;
    EXPECT_TRUE(white);
    EXPECT_EQ(at(12, 12), QColor(0, under(12, 12).green(), 0));  // above and left of the text

    // The preview shown owns its pixels: the preview thread frees each picture for the
    // next one while the label still shows it.
    for (int i = 0; i < 3; ++i) {
        const qint64 shownKey = dlg.PreviewPicture()->pixmap().cacheKey();
        ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.PreviewPicture()->pixmap().cacheKey() != shownKey; }, 5000));
        const auto current = dlg.Core().Preview();
        const QImage shownPreview = dlg.PreviewPicture()->pixmap().toImage();
        const uchar* bits = shownPreview.constBits();
        EXPECT_FALSE(bits >= current->pixels.data() && bits < current->pixels.data() + current->pixels.size());
    }
    const QImage preview = dlg.PreviewPicture()->grab().toImage();  // painted as the window paints it
    ASSERT_EQ(preview.size(), QSize(320, 240));
    EXPECT_EQ(QColor(preview.pixel(150, 50)), under(150, 50));  // every snapshot is the camera's first picture

    dlg.PressButton(CPreSetDlg::kCancel);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FALSE(dlg.Core().PreviewRunning());
    CPreSet nothing;
    EXPECT_EQ(theCameraPreSet->GetPreSet("Gate", nothing), 0);  // cancelled: nothing saved
}

TEST_F(PreSetDlgTest, MotionInsideAZoneDrawnInTheDialogMovesTheCameraToItsPresetAndSoundsTheAlarm) {
    EventDoubles doubles;
    FakeCamera camera({"--fps", "50", "--still", "170"});
    StartWithCamera(Camera(camera.Port()));
    SetUpZoneInTheDialog({1, 1, 120, 100});  // where the camera's scene moves
    ASSERT_EQ(Moves(camera), 0);

    Connect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Moves(camera) >= 1; }, 30000)) << "no preset move";
    ASSERT_TRUE(QTest::qWaitFor([&] { return Alarms(*doubles.sound) >= 1; }, 5000)) << "no alarm";
    // After the run time the camera is sent home.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto r = camera.Requests();
            return std::any_of(r.begin(), r.end(), [](const std::string& s) { return s.starts_with("GET /Set?Func=PresetCnt&Kind=0 "); });
        },
        5000));
}

TEST_F(PreSetDlgTest, MotionOutsideEveryZoneMovesNothing) {
    EventDoubles doubles;
    FakeCamera camera({"--fps", "50", "--still", "170"});
    StartWithCamera(Camera(camera.Port()));
    SetUpZoneInTheDialog({200, 150, 310, 230});  // the scene is still there

    Connect();
    // Motion is seen (and recorded around it), but no zone saw it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !mjp::ParseFolder(m_home).frames.empty(); }, 30000)) << "no motion";
    QTest::qWait(1500);
    EXPECT_EQ(Moves(camera), 0);
    EXPECT_EQ(Alarms(*doubles.sound), 0);
}
