/*
 * Tests the read-only camera settings list that the main frame opens from its camera-settings
 * command. SetUp installs the dialog as the command's target, and WithDialog runs a step on the
 * opened dialog and then clicks OK. The tests check the 18 column headings, the window flags, and
 * how the list and OK button follow the dialog size. They also check the rows: network cameras
 * come first, then the analog cameras of the installed analog list. Each row turns model, mode,
 * schedule and screen numbers into text, and the dialog changes no data.
 */
#include "video/bars/widgets/CameraSetListDlg.h"

#include "app/widgets/FrameTargets.h"
#include "app/widgets/QtText.h"
#include "cameras/BarLists.h"
#include "cameras/Camera.h"
#include "cameras/NetworkCamera.h"
#include "support/widgets/CameraWindowTest.h"
#include "ui/CommandIds.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// CameraWindowTest provides the frame, the network camera store and m_modals; this fixture adds
// the list dialog as the frame's command target.
class CameraSetListDlgTest : public CameraWindowTest {
protected:
    void SetUp() override {
        CameraWindowTest::SetUp();
        CCameraSetListDlg::InstallTarget();
    }
    void TearDown() override {
        CCameraSetListDlg::RemoveTarget();
        // A test may install a pointer to its local camera vector, so TearDown resets it to null
        // before that vector goes away.
        BarLists::InstallAnalog(nullptr);
        CameraWindowTest::TearDown();
    }

    // Runs step on the dialog that the main frame's camera-settings-list command opens.
    void WithDialog(const std::function<void(CCameraSetListDlg&)>& step) {
        bool ran = false;
        OnModalDialog<CCameraSetListDlg>([&ran, step](CCameraSetListDlg& d) {
            step(d);
            ran = true;
            // Clicking OK ends the modal loop, so the command call below returns.
            d.OkButton()->click();
        });
        Frame().OnCommand(Cmd::ID_INFO_CAMERA_SETTINGS);
        EXPECT_TRUE(ran);
    }

    // Reads every cell of one row; a null item in any column would crash here.
    static QStringList RowTexts(const QTableWidget* list, int row) {
        QStringList cells;
        for (int c = 0; c < list->columnCount(); ++c) cells << list->item(row, c)->text();
        return cells;
    }

    static void ExpectLaidOut(CCameraSetListDlg& d) {
        const int w = d.width(), h = d.height();
        // The list is inset 4 px on each side and leaves a 40 px strip at the bottom; the 80x24 OK
        // button sits 4 px from the right and 6 px from the bottom. At 700x300 that gives a list
        // of (4,4,692,260) and a button at (616,270).
        EXPECT_EQ(d.List()->geometry(), QRect(4, 4, w - 8, h - 40));
        EXPECT_EQ(d.OkButton()->geometry(), QRect(w - 84, h - 30, 80, 24));
    }
};

}  // namespace

TEST_F(CameraSetListDlgTest, NoCamerasGiveAnEmptyListThatIsStillLaidOut) {
    WithDialog([](CCameraSetListDlg& d) {
        EXPECT_EQ(d.windowTitle(), QU8("カメラ設定一覧"));
        EXPECT_EQ(d.List()->rowCount(), 0);
        ASSERT_EQ(d.List()->columnCount(), 18);
        QStringList headings;
        for (int c = 0; c < 18; ++c) headings << d.List()->horizontalHeaderItem(c)->text();
        EXPECT_EQ(headings, QStringList({QU8("カメラ"), QU8("名称"), QU8("機種/デバイス"), QU8("IPアドレス"), QU8("ポート"),
                                         QU8("ユーザ名"), QU8("パスワード"), QU8("解像度"), QU8("表示FPS"), QU8("録画FPS"),
                                         QU8("録画モード"), QU8("保存開始時間"), QU8("保存終了時間"), QU8("感度"),
                                         QU8("録画日時"), QU8("ホームディレクトリ"), QU8("ミラーディレクトリ"),
                                         QU8("表示画面")}));
        EXPECT_EQ(d.List()->columnWidth(2), 180);
        EXPECT_EQ(d.List()->columnWidth(15), 200);
        // Kept above other windows, with maximize allowed and minimize left out.
        EXPECT_TRUE(d.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_TRUE(d.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        // Minimising a modal window would take the main window with it.
        EXPECT_FALSE(d.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        ExpectLaidOut(d);
        // Resizing must reapply the same margins, not keep the first layout.
        d.resize(700, 300);
        ExpectLaidOut(d);
    });
}

TEST_F(CameraSetListDlgTest, NetworkRowsComeFirstThenTheAnalogRowsOfTheAnalogBar) {
    CNCamera gate;
    gate.name = "Gate";
    gate.address = "192.168.0.5";
    gate.number = 1;
    gate.port = 80;
    gate.user = "admin";
    gate.password = "secret";
    gate.model = 2;
    gate.displayRate = 5;
    gate.recordRate = 1;
    gate.recordMode = 1;
    gate.screen = 0;
    CNCamera orphan = gate;
    orphan.name = "Orphan";
    orphan.number = 2;
    // Model 99 and record mode 7 lie beyond their tables, so both cells come out empty instead of
    // failing.
    orphan.model = 99;  // beyond the model table
    orphan.recordMode = 7;
    theNetworkCamera->SetData({gate, orphan});
    theNetworkCamera.Create();
    Frame();

    CCamera usb;
    usb.name = "USB1";
    usb.device = "UVC Camera";
    usb.input = 0;
    usb.resolution = 2;
    usb.displayRate = 10;
    usb.screen = 5;
    usb.schedule.enabled = 1;
    usb.schedule.count = 1;
    // Mask 0x3E sets bits 1 to 5, Monday to Friday, so the schedule cell reads 月火水木金:08:00-17:30.
    usb.schedule.weekdays[0] = 0x3E;
    usb.schedule.flags[0] = 3;
    usb.schedule.startHour[0] = 8;
    usb.schedule.endHour[0] = 17;
    usb.schedule.endMinute[0] = 30;
    const std::vector<CCamera> analog{usb};
    BarLists::InstallAnalog(&analog);

    WithDialog([](CCameraSetListDlg& d) {
        ASSERT_EQ(d.List()->rowCount(), 3);
        // Network rows show "-" for resolution and a masked password; screen 0 shows as AUTO.
        EXPECT_EQ(RowTexts(d.List(), 0),
                  QStringList({QU8("ネットワーク"), "Gate", "AXIS 212 (320*240)", "192.168.0.5", "80", "admin",
                               "*******", "-", "5", "1", QU8("常時録画"), "0", "0", "0", "", "", "", "AUTO"}));
        const QStringList orphanRow = RowTexts(d.List(), 1);
        EXPECT_EQ(orphanRow[1], QStringLiteral("Orphan"));
        EXPECT_EQ(orphanRow[2], QString());
        EXPECT_EQ(orphanRow[10], QString());
        // Analog rows show the device and input as "UVC Camera / 0", and "-" for the network-only
        // columns; resolution 2 appears as 160*120.
        EXPECT_EQ(RowTexts(d.List(), 2),
                  QStringList({QU8("アナログ/USB"), "USB1", "UVC Camera / 0", "-", "-", "-", "-", "160*120", "10", "0",
                               QU8("録画なし"), "0", "0", "0", QU8("月火水木金:08:00-17:30"), "", "", "5"}));
        for (int row = 0; row < 3; ++row) EXPECT_FALSE(d.List()->item(row, 0)->icon().isNull()) << row;
        // The two kinds of camera have different row icons.
        EXPECT_NE(d.List()->item(0, 0)->icon().pixmap(24).toImage(), d.List()->item(2, 0)->icon().pixmap(24).toImage());
        EXPECT_EQ(d.List()->editTriggers(), QAbstractItemView::NoEditTriggers);
        ExpectLaidOut(d);
    });
    // Nothing was changed.
    EXPECT_EQ(theCameraCtlBarCore->Cameras()[0].password, "secret");
    // The list only shows data: the password keeps its value and no message box was raised.
    EXPECT_TRUE(m_modals.Boxes().empty());
}
