/*
 * Drives the network camera bar in the running main window against fake cameras on the loopback
 * address. Each test stores cameras through the network camera store, opens the window with
 * Frame(), presses bar buttons and then checks three things: the list rows, the screen tiles and
 * captions, and the files written back. Dialogs are answered with OnModalDialog before the button
 * that opens them is pressed. Message boxes are collected in m_modals, so the tests can check
 * their text and icon instead of waiting on a user.
 */
#include "video/bars/widgets/CameraCtlBar.h"

#include "app/Config.h"
#include "app/Settings.h"
#include "app/StartupState.h"
#include "app/widgets/QtText.h"
#include "cameras/CameraPreSet.h"
#include "cameras/CgiList.h"
#include "cameras/DeleteCamera.h"
#include "cameras/NetworkCamera.h"
#include "platform/TextCodec.h"
#include "support/CameraStores.h"
#include "support/FakeCamera.h"
#include "support/TestEnvironment.h"
#include "support/widgets/CameraWindowTest.h"
#include "ui/DravelinView.h"
#include "ui/MainFrame.h"
#include "video/bars/CameraCtlBarCore.h"
#include "video/bars/widgets/CameraDlg.h"
#include "video/bars/widgets/IpAddressEdit.h"
#include "video/network/CamSlotTable.h"
#include "video/screens/ScreenSelection.h"
#include "video/screens/ScreenState.h"
#include "video/screens/TileLook.h"
#include "video/screens/widgets/CameraView.h"
#include "video/screens/widgets/PicStatic.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Fixture helpers only; window start-up and tear-down come from CameraWindowTest.
class CameraCtlBarTest : public CameraWindowTest {
protected:
    // Both accessors reach into the live window, so they are valid only after Frame() has built
    // it.
    static CCameraCtlBar& Bar() { return *theCameraCtlBar; }
    static QLabel* Caption(int screen) { return GetMainFrame()->View()->CameraView()->NameLabel(screen); }

    // Sets the camera list and then creates the global store, so the list must be given before
    // Frame() reads it.
    static void Store(const std::vector<CNCamera>& cameras) {
        theNetworkCamera->SetData(cameras);
        theNetworkCamera.Create();
    }
    static CNCamera Camera(const std::string& name, std::uint16_t port, int screen = 0) {
        CNCamera c;
        c.name = name;
        c.address = "127.0.0.1";
        c.port = port;
        c.displayRate = 5;
        c.recordRate = 1;
        c.screen = screen;
        c.status = 0x10;
        // The counter is static, so numbers keep climbing across every test in the run (1, 2, 3,
        // …) and no two cameras share one.
        static int number = 0;
        c.number = ++number;
        return c;
    }

};

}  // namespace

// The start's log box names the program folder that could not be made, and why.
TEST_F(CameraCtlBarTest, AProgramFolderThatCannotBeMadeIsNamedInTheLogBox) {
    // A plain file named "file" sits where a folder is needed, so a home below it cannot be made
    // and the system reports "Not a directory".
    const std::string root = testenv::MakeTempDir("blocked");
    testenv::WriteFile(root + "/file", "no folder");
    const std::string home = testenv::Home();
    ::setenv("KAVORN_HOME", (root + "/file/home").c_str(), 1);
    // The variable is put back right after the window starts, so the blocked home affects only
    // this start and no later test.
    Frame();
    ::setenv("KAVORN_HOME", home.c_str(), 1);
    ASSERT_EQ(m_modals.Boxes().size(), 1u);
    EXPECT_EQ(m_modals.Boxes()[0].text, QU8("Log File Open Error。") + " [" + QStr(root) + "/file/home] Not a directory");
    EXPECT_EQ(m_modals.Boxes()[0].icon, QMessageBox::Critical);
}

TEST_F(CameraCtlBarTest, AddThroughTheCameraDialogShowsTheRowAndStoresTheCamera) {
    // The global frame rate 7 shows up as the dialog's default display rate and later as the row's
    // FPS cell.
    g_Settings.FRAMERATE = 7;
    Frame();
    EXPECT_EQ(Bar().List()->topLevelItemCount(), 0);
    QStringList headers;
    for (int c = 0; c < 9; ++c) headers << Bar().List()->headerItem()->text(c);
    EXPECT_EQ(headers, QStringList({QU8("ステータス"), QU8("名称"), QU8("IP アドレス"), QU8("ポート"), QU8("表示画面"),
                                    QStringLiteral("FPS"), QU8("ユーザ名"), QU8("パスワード"), QStringLiteral("ST")}));

    OnModalDialog<CCameraDlg>([](CCameraDlg& d) {
        EXPECT_EQ(d.PortEdit()->text(), QStringLiteral("80"));
        EXPECT_EQ(d.DisplayRateEdit()->text(), QStringLiteral("7"));
        EXPECT_EQ(d.HomeEdit()->text(), QStr(testenv::Home() + "/temp"));
        d.NameEdit()->setText(QU8("玄関"));
        d.AddressEdit()->setText(QStringLiteral("192.168.1.20"));
        d.UserEdit()->setText(QStringLiteral("admin"));
        d.PasswordEdit()->setText(QStringLiteral("secret"));
        // Model index 2 and screen index 3 are stored as given, as the read-back below checks.
        d.ModelBox()->setCurrentIndex(2);
        d.ScreenBox()->setCurrentIndex(3);
        d.OnOK();
    });
    Bar().PressButton(CCameraCtlBar::kAdd);
    EXPECT_TRUE(m_modals.Boxes().empty()) << m_modals.Texts().join(QLatin1Char(';')).toStdString();
    ASSERT_EQ(Bar().List()->topLevelItemCount(), 1);
    QTreeWidgetItem* row = Bar().List()->topLevelItem(0);
    QStringList cells;
    for (int c = 0; c < 9; ++c) cells << row->text(c);
    // The password cell holds seven asterisks for a six-letter password, and the screen cell shows
    // the chosen index 3.
    EXPECT_EQ(cells, QStringList({QString(), QU8("玄関"), QStringLiteral("192.168.1.20"), QStringLiteral("80"),
                                  QStringLiteral("3"), QStringLiteral("7"), QStringLiteral("admin"),
                                  QStringLiteral("*******"), QString()}));
    EXPECT_EQ(row->foreground(1).color(), QColor(Qt::white));

    // A second store object reads the file back, so these checks cover what reached the disk and
    // not the bar's own list.
    CNetworkCamera stored;
    stored.SerializeFile(false);
    std::vector<CNCamera> cameras;
    stored.GetData(cameras);
    ASSERT_EQ(cameras.size(), 1u);
    EXPECT_EQ(cameras[0].name, Mb("玄関"));
    EXPECT_EQ(cameras[0].password, "secret");
    EXPECT_EQ(cameras[0].model, 2);
    EXPECT_EQ(cameras[0].screen, 3);
    EXPECT_EQ(cameras[0].status, 0x10);
    EXPECT_EQ(cameras[0].notify, 1);
    // The password is not in the file as it was typed.
    EXPECT_EQ(testenv::ReadFile(theNetworkCamera->Path()).find("secret"), std::string::npos);

    // A poll mark paints the row red.
    theCameraCtlBarCore->SetPollMark(cameras[0].number, 0x12);
    // After the poll mark the ST column reads "x" and the name turns from white to red.
    EXPECT_EQ(row->text(8), QStringLiteral("x"));
    EXPECT_EQ(row->foreground(1).color(), QColor(255, 0, 0));
}

TEST_F(CameraCtlBarTest, ConnectShowsTheCameraAndDisconnectLetsTheWindowRun) {
    FakeCamera camera;
    Store({Camera("Gate", camera.Port())});
    Frame();
    // Before a connection, Up, Home and Zoom Out are off; Home turns on only once the camera
    // answers.
    ASSERT_EQ(Bar().SelectedRow(), 0);  // the first row is selected at start
    for (int id : {CCameraCtlBar::kUp, CCameraCtlBar::kHome, CCameraCtlBar::kZoomOut})
        EXPECT_FALSE(Bar().Button(id)->isEnabled());

    Bar().PressButton(CCameraCtlBar::kConnect);
    EXPECT_TRUE(m_modals.Boxes().empty());
    EXPECT_EQ(Bar().List()->topLevelItem(0)->text(0), QU8("接続中"));
    EXPECT_TRUE(QTest::qWaitFor([] { return Caption(0)->text() == QStringLiteral("Gate"); }, 2000));
    // A width above zero means a decoded picture has reached the tile.
    ASSERT_TRUE(QTest::qWaitFor([] { return g_ViewSlot[0].ImageSize().width > 0; }, 5000));  // the picture shows
    ASSERT_TRUE(QTest::qWaitFor([] { return Bar().Button(CCameraCtlBar::kHome)->isEnabled(); }, 3000));

    // Disconnect: the event loop keeps running while the bar waits, with its commands off.
    QElapsedTimer took;
    took.start();
    // qWaitFor keeps the event loop running. The end of the disconnect is seen when the slot is
    // free and Add is enabled again.
    Bar().PressButton(CCameraCtlBar::kDisconnect);
    ASSERT_TRUE(QTest::qWaitFor([] { return (*g_CamSlot)[0].State() == kSlotFree && Bar().Button(CCameraCtlBar::kAdd)->isEnabled(); },
                                5000));
    // The press must return within a second, so the disconnect may not block the window while its
    // thread winds down.
    EXPECT_LT(took.elapsed(), 1000);
    EXPECT_TRUE(QTest::qWaitFor([] { return Caption(0)->text().isEmpty(); }, 2000));
    EXPECT_EQ(Bar().List()->topLevelItem(0)->text(0), QString());
    EXPECT_FALSE(Bar().Button(CCameraCtlBar::kHome)->isEnabled());
    EXPECT_TRUE(m_modals.Boxes().empty());
}

TEST_F(CameraCtlBarTest, AutoConnectAtStartUpPutsTheCamerasOnTheScreensOfTheRule) {
    FakeCamera camera;
    // B is stored with screen 1 and A and C with 0. The expectations below place B on tile 0 and A
    // and C on tiles 1 and 2 in list order.
    Store({Camera("A", camera.Port()), Camera("B", camera.Port(), 1), Camera("C", camera.Port())});
    g_Settings.AUTOCONNECT = 1;
    Frame();
    // The tick is called by hand. It opens the wait dialog and turns off the main frame and
    // Connect until auto connect ends.
    Bar().OnTimer();  // the first tick after the start-up picture
    ASSERT_NE(Bar().WaitDialog(), nullptr);
    EXPECT_TRUE(Bar().WaitDialog()->isVisible());
    EXPECT_FALSE(GetMainFrame()->isEnabled());
    EXPECT_FALSE(Bar().Button(CCameraCtlBar::kConnect)->isEnabled());

    ASSERT_TRUE(QTest::qWaitFor([] { return g_Settings.g_bNetAutoConnectDone.load() == 1; }, 8000));
    EXPECT_TRUE(QTest::qWaitFor([] { return !Caption(2)->text().isEmpty(); }, 2000));
    EXPECT_EQ(Caption(0)->text(), QStringLiteral("B"));
    EXPECT_EQ(Caption(1)->text(), QStringLiteral("A"));
    EXPECT_EQ(Caption(2)->text(), QStringLiteral("C"));
    // The selected live screen ends on tile 2, the last one filled.
    EXPECT_EQ(g_nSelectedLiveScreen.load(), 2);
    EXPECT_EQ(Bar().WaitDialog(), nullptr);
    EXPECT_TRUE(GetMainFrame()->isEnabled());
    EXPECT_TRUE(Bar().Button(CCameraCtlBar::kConnect)->isEnabled());
    EXPECT_TRUE(m_modals.Boxes().empty());
    // The fake camera must see three requests, as many as the cameras connected.
    EXPECT_TRUE(camera.WaitRequests(3));

    // A click on a screen selects its camera's row.
    GetMainFrame()->View()->CameraView()->Picture(1)->OnLButtonDown();
    // Tile 1 holds A, so clicking it selects A's row, which is row 0.
    EXPECT_EQ(Bar().SelectedRow(), 0);
    EXPECT_EQ(Bar().List()->topLevelItem(0)->text(1), QStringLiteral("A"));
}

TEST_F(CameraCtlBarTest, ACameraAddedInTheDialogConnectsDisconnectsAtOnceAndIsDeletedIntoTheDeletedList) {
    FakeCamera camera;
    Frame();
    OnModalDialog<CCameraDlg>([&camera](CCameraDlg& d) {
        d.NameEdit()->setText(QStringLiteral("Gate"));
        d.AddressEdit()->setText(QStringLiteral("127.0.0.1"));
        d.PortEdit()->setText(QString::number(camera.Port()));
        d.OnOK();
    });
    Bar().PressButton(CCameraCtlBar::kAdd);
    ASSERT_EQ(Bar().List()->topLevelItemCount(), 1);
    // The number is taken now because the row is gone after the delete and the deleted record must
    // carry the same number.
    const int number = theCameraCtlBarCore->Cameras()[0].number;
    Bar().SelectRow(0);

    // The tile reads "接続中..." until the first picture, then shows the camera.
    Bar().PressButton(CCameraCtlBar::kConnect);
    const ScreenState& screen = g_ViewSlot[0];
    // The tile is claimed as soon as Connect is pressed, before any picture arrives.
    EXPECT_EQ(screen.freeMark.load(), ScreenState::kInUse);
    LiveTileInput before;
    before.free = false;
    before.imageWidth = screen.ImageSize().width;
    before.imageHeight = screen.ImageSize().height;
    before.connectError = (*g_CamSlot)[0].connectError.load() == 1;
    // With no image yet (width and height zero) and no connect error, the tile look gives the
    // Connecting text.
    EXPECT_EQ(LookOfLiveTile(before).text, TileText::Connecting);
    ASSERT_TRUE(camera.WaitRequests(1));
    ASSERT_TRUE(QTest::qWaitFor([&screen] { return screen.ImageSize().width > 0; }, 5000));
    EXPECT_EQ((*g_CamSlot)[0].State(), kSlotConnected);

    QElapsedTimer took;
    took.start();
    Bar().PressButton(CCameraCtlBar::kDisconnect);
    ASSERT_TRUE(QTest::qWaitFor([] { return (*g_CamSlot)[0].State() == kSlotFree && Bar().Button(CCameraCtlBar::kDelete)->isEnabled(); },
                                5000));
    EXPECT_LT(took.elapsed(), 1000);

    // The question is answered with OK: the camera goes into delcamera.dat.
    Bar().PressButton(CCameraCtlBar::kDelete);
    ASSERT_EQ(m_modals.Texts(), QStringList{QU8("選択されているカメラを削除します。よろしいですか？")});
    EXPECT_EQ(m_modals.Boxes()[0].icon, QMessageBox::Information);
    EXPECT_EQ(Bar().List()->topLevelItemCount(), 0);
    CDeleteCamera deleted;
    deleted.SerializeFile(false);
    std::vector<CDelCamera> records;
    deleted.GetData(records);
    ASSERT_EQ(records.size(), 1u);
    // The deleted record keeps kind 0 with the number, name and address of the removed camera; the
    // network store is then empty.
    EXPECT_EQ(records[0].kind, 0);
    EXPECT_EQ(records[0].number, number);
    EXPECT_EQ(records[0].name, "Gate");
    EXPECT_EQ(records[0].address, "127.0.0.1");
    CNetworkCamera stored;
    stored.SerializeFile(false);
    std::vector<CNCamera> cameras;
    stored.GetData(cameras);
    EXPECT_TRUE(cameras.empty());
}
