/*
 * Tests the shortcut filter, installed after the base fixture builds its state and removed before
 * that state is torn down, by sending real key clicks to the window and checking what the keys
 * changed. Function keys pick one camera alone on one screen, F12 returns to the earlier layout,
 * Shift presses a screen, and F11 toggles full screen. Shift and Ctrl with arrows or Space make
 * camera-control requests, which a FakeCamera records. Results are read from g_Settings,
 * g_nSelectedLiveScreen, the checked layout commands, the camera's request log and the caught
 * message boxes. TearDown leaves full screen and turns the keys back on so each test starts in the
 * normal window.
 */
#include "ui/ShortcutFilter.h"

#include "app/Settings.h"
#include "app/widgets/QtText.h"
#include "cameras/NetworkCamera.h"
#include "support/FakeCamera.h"
#include "support/widgets/CameraWindowTest.h"
#include "ui/CommandIds.h"
#include "video/bars/widgets/CameraCtlBar.h"
#include "video/bars/widgets/CgiDlg.h"
#include "video/bars/widgets/CgiFieldsPanel.h"
#include "video/screens/ScreenSelection.h"

#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

class ShortcutFilterTest : public CameraWindowTest {
protected:
    void SetUp() override {
        CameraWindowTest::SetUp();
        CShortcutFilter::Install();
    }
    void TearDown() override {
        CShortcutFilter::Remove();
        // Full screen is left through the same command the key uses, so the bars it hid come back
        // before the window is destroyed.
        if (m_frame && g_Settings.g_bFullScreen) m_frame->OnCommand(Cmd::ID_VIEW_FULLSCREEN);
        g_Settings.g_bFullScreen = 0;
        g_bKeysOff = 0;
        CameraWindowTest::TearDown();
    }

    // A key pressed as the window system delivers it: to the window, then to its
    // focused widget.
    static void Key(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Clicks go to the native window handle, not the widget, so they pass through the
        // application's event filters as real input would; a window never shown has no handle and
        // stops the test.
        QWindow* handle = window->window()->windowHandle();
        ASSERT_NE(handle, nullptr);
        QTest::keyClick(handle, key, modifiers);
        // Lets posted work caused by the key run before the caller checks its effects.
        QCoreApplication::processEvents();
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { Key(&Frame(), key, modifiers); }

    static int View() { return g_Settings.VIEW; }
    static int Camera() { return g_Settings.g_nSelectedCamera; }


    // The camera-control requests the camera received: all but its stream requests.
    static int CommandRequests(const FakeCamera& camera) {
        const std::vector<std::string> all = camera.Requests();
        return static_cast<int>(std::count_if(all.begin(), all.end(), [](const std::string& r) {
            // Stream requests are told apart only by "mjpg" or "getstream" in the request text.
            return r.find("mjpg") == std::string::npos && r.find("getstream") == std::string::npos;
        }));
    }

    // The requests with path that the camera received.
    static int Requests(const FakeCamera& camera, const std::string& path) {
        const std::vector<std::string> all = camera.Requests();
        return static_cast<int>(std::count_if(all.begin(), all.end(), [&path](const std::string& r) {
            // rfind at position 0 is a prefix test; the space and "HTTP/1.0" after the path keep
            // "move=up" from also counting longer paths that start the same way.
            return r.rfind("GET /" + path + " HTTP/1.0\r\n", 0) == 0;
        }));
    }
};

}  // namespace

TEST_F(ShortcutFilterTest, FunctionKeysSelectCamerasAndF12GoesBackOnce) {
    CMainFrame& f = Frame();
    f.OnCommand(Cmd::ID_VIEW_9);

    Key(Qt::Key_F3);  // camera 3 alone on one screen
    EXPECT_EQ(View(), 1);
    EXPECT_EQ(Camera(), 3);
    EXPECT_TRUE(f.IsCommandChecked(Cmd::ID_VIEW_1));
    // F12 returns to layout 9 with camera 1 selected.
    Key(Qt::Key_F12);  // once: a second run would go back to the one-screen layout
    EXPECT_EQ(View(), 9);
    EXPECT_EQ(Camera(), 1);
    EXPECT_TRUE(f.IsCommandChecked(Cmd::ID_VIEW_9));

    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int camera;
    };
    // Plain F1 to F9 pick cameras 1 to 9; Ctrl+F1 picks 10, Ctrl+F5 14 and Ctrl+F7 16, but Ctrl+F9
    // still picks 9. Alt+F2 picks 2, and Ctrl+Alt+F8 picks 8.
    const Case cases[] = {
        {Qt::Key_F1, Qt::NoModifier, 1},         {Qt::Key_F9, Qt::NoModifier, 9},
        {Qt::Key_F1, Qt::ControlModifier, 10},   {Qt::Key_F5, Qt::ControlModifier, 14},
        {Qt::Key_F7, Qt::ControlModifier, 16},   {Qt::Key_F9, Qt::ControlModifier, 9},
        {Qt::Key_F2, Qt::AltModifier, 2},        {Qt::Key_F8, Qt::ControlModifier | Qt::AltModifier, 8},
    };
    for (const Case& c : cases) {
        Key(c.key, c.modifiers);
        EXPECT_EQ(View(), 1) << c.camera;
        EXPECT_EQ(Camera(), c.camera);
        Key(Qt::Key_F12);
        EXPECT_EQ(View(), 9) << c.camera;
    }

    // Shift presses the screen: it becomes the selected one, the layout stays.
    Key(Qt::Key_F2, Qt::ShiftModifier);
    // The selected screen counts from zero: Shift+F2 selects screen 1, and Ctrl+Shift+F9 selects
    // screen 8, so Ctrl changes nothing here.
    EXPECT_EQ(g_nSelectedLiveScreen.load(), 1);
    Key(Qt::Key_F9, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(g_nSelectedLiveScreen.load(), 8);
    EXPECT_EQ(View(), 9);

    // F12 in the 10-screen layout re-applies it.
    f.OnCommand(Cmd::ID_VIEW_10);
    // After F4 and then F12 the layout is 10 again; a second F12, and then F10, leave it at 10,
    // and no message box appears.
    Key(Qt::Key_F4);
    Key(Qt::Key_F12);
    EXPECT_EQ(View(), 10);
    Key(Qt::Key_F12);
    EXPECT_EQ(View(), 10);
    Key(Qt::Key_F10);
    EXPECT_EQ(View(), 10);
    EXPECT_TRUE(m_modals.Boxes().empty());
}

TEST_F(ShortcutFilterTest, WithPagingOnTheFunctionKeysSelectNoCameraAndSayNothing) {
    // With paging on, the function keys neither pick a camera nor change the layout, and they
    // raise no box; Shift+F3 still selects screen 2.
    g_Settings.SCROLLVIEW = 1;
    CMainFrame& f = Frame();
    f.OnCommand(Cmd::ID_VIEW_4);
    for (Qt::Key key : {Qt::Key_F1, Qt::Key_F5, Qt::Key_F9}) {
        Key(key);
        Key(key, Qt::ControlModifier);
    }
    EXPECT_EQ(View(), 4);
    EXPECT_EQ(Camera(), 1);
    EXPECT_TRUE(m_modals.Boxes().empty());
    Key(Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(g_nSelectedLiveScreen.load(), 2);
}

TEST_F(ShortcutFilterTest, F11EntersAndLeavesFullScreenOncePerPressAndNothingActsWhileTheKeysAreOff) {
    CMainFrame& f = Frame();
    Key(Qt::Key_F11);
    EXPECT_EQ(g_Settings.g_bFullScreen, 1);
    EXPECT_FALSE(f.menuBar()->isVisible());
    EXPECT_FALSE(f.MainToolBar()->isVisible());
    EXPECT_FALSE(f.statusBar()->isVisible());
    Key(Qt::Key_F11, Qt::ShiftModifier | Qt::ControlModifier);  // whatever the modifiers
    EXPECT_EQ(g_Settings.g_bFullScreen, 0);
    EXPECT_TRUE(f.menuBar()->isVisible());
    EXPECT_TRUE(f.MainToolBar()->isVisible());
    EXPECT_TRUE(f.CameraSelectBar()->isVisible());

    // While the keys are off, neither F11 nor F3 does anything.
    g_bKeysOff = 1;
    Key(Qt::Key_F11);
    Key(Qt::Key_F3);
    EXPECT_EQ(g_Settings.g_bFullScreen, 0);
    EXPECT_NE(View(), 1);
}

TEST_F(ShortcutFilterTest, ShiftAndCtrlArrowsAndShiftSpaceSendTheModelsPathsOnceEach) {
    FakeCamera camera;
    // Both cameras share one FakeCamera port, so every request from either lands in one log.
    StoreNetworkCameras({NetworkCamera("Gate", camera.Port(), 2, 1), NetworkCamera("Yard", camera.Port(), 11, 2)});
    Frame();
    CCameraCtlBar& bar = *theCameraCtlBar;
    // Row 1 is connected before row 0, so Yard gets the first screen and Gate the second.
    for (int row : {1, 0}) {
        bar.SelectRow(row);
        bar.PressButton(CCameraCtlBar::kConnect);
    }
    ASSERT_TRUE(camera.WaitRequests(2));
    ASSERT_TRUE(QTest::qWaitFor([&bar] { return bar.Button(CCameraCtlBar::kHome)->isEnabled(); }, 5000));
    ASSERT_EQ(bar.SelectedRow(), 0);
    // The list must have focus for the plain arrows below to move its row.
    ASSERT_EQ(bar.window()->focusWidget(), static_cast<QWidget*>(bar.List()));

    // Gate is an AXIS 212.
    Key(Qt::Key_Up, Qt::ShiftModifier);
    Key(Qt::Key_Left, Qt::ShiftModifier);
    Key(Qt::Key_Right, Qt::ShiftModifier);
    Key(Qt::Key_Space, Qt::ShiftModifier);
    Key(Qt::Key_Up, Qt::ShiftModifier | Qt::ControlModifier);  // up, then zoom in
    Key(Qt::Key_Down, Qt::ControlModifier);
    // Keys without a camera control.
    Key(Qt::Key_Up);
    Key(Qt::Key_Left, Qt::ControlModifier);
    Key(Qt::Key_Right, Qt::ControlModifier);
    // Shift+Down twice moves the selected camera twice: a camera command is no move
    // in the list, which keeps its row. Keys that are none still move it.
    Key(Qt::Key_Down, Qt::ShiftModifier);
    Key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(bar.SelectedRow(), 0);
    Key(Qt::Key_Down);
    EXPECT_EQ(bar.SelectedRow(), 1);
    Key(Qt::Key_Up);
    EXPECT_EQ(bar.SelectedRow(), 0);
    // Shift+F1 presses Yard's screen (the first: Yard was connected first), which selects
    // Yard, a Toshiba IK-WB21, in the list; both zooms go to Yard.
    Key(Qt::Key_F1, Qt::ShiftModifier);
    ASSERT_EQ(bar.SelectedRow(), 1);
    Key(Qt::Key_Down, Qt::ControlModifier);
    Key(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(bar.SelectedRow(), 1);

    // Expected totals: up is Shift+Up plus Ctrl+Shift+Up, down is the two Shift+Down presses, and
    // the zooms are Gate's Ctrl+Shift+Up and Ctrl+Down, then Yard's two. That gives
    // 2+2+1+1+1+1+1+1+1 = 11 control requests, and none is a Yard pan request.
    const std::pair<const char*, int> sent[] = {
        {"axis-cgi/com/ptz.cgi?move=up", 2},
        {"axis-cgi/com/ptz.cgi?move=down", 2},
        {"axis-cgi/com/ptz.cgi?move=left", 1},
        {"axis-cgi/com/ptz.cgi?move=right", 1},
        {"axis-cgi/com/ptz.cgi?gotoserverpresetname=home&camera=1", 1},
        {"axis-cgi/com/ptz.cgi?rzoom=+1000", 1},
        {"axis-cgi/com/ptz.cgi?rzoom=-1000", 1},
        {"api/wbsetzoom.cgi?type=Set&Zoom=Wide", 1},
        {"api/wbsetzoom.cgi?type=Set&Zoom=Tele", 1},
        {"api/wbpantiltapi.cgi?cont_2=8&id=20050910011600", 0},
    };
    auto allSent = [&] {
        for (const auto& [path, count] : sent)
            if (Requests(camera, path) < count) return false;
        return true;
    };
    ASSERT_TRUE(QTest::qWaitFor(allSent, 10000));
    // After the last expected request, waiting a while longer lets any extra request arrive, so
    // the exact counts below can catch it.
    QTest::qWait(300);  // and nothing more
    for (const auto& [path, count] : sent) EXPECT_EQ(Requests(camera, path), count) << path;
    // Stream requests are left out, so the total is exactly the 11 listed above.
    EXPECT_EQ(CommandRequests(camera), 11);
    EXPECT_TRUE(m_modals.Boxes().empty()) << m_modals.Texts().join(QLatin1Char(';')).toStdString();

    // Inside a modal dialog: the keys act, and the focused field still gets them.
    bar.SelectRow(0);
    bool ran = false;
    // The handler is registered before exec because exec blocks until the dialog closes.
    OnModalDialog<CCgiDlg>([this, &ran](CCgiDlg& d) {
        QLineEdit* edit = d.Fields()->Edit(CgiDlgData::kName);
        edit->setFocus();
        Key(&d, Qt::Key_A);
        // Shift+Space still types a space into the focused field and also sends Gate's home
        // request, which makes two home requests in all.
        Key(&d, Qt::Key_Space, Qt::ShiftModifier);
        Key(&d, Qt::Key_B);
        EXPECT_EQ(edit->text(), QStringLiteral("a b"));
        // F11 works while the modal dialog is open and leaves the dialog shown.
        Key(&d, Qt::Key_F11);
        EXPECT_EQ(g_Settings.g_bFullScreen, 1);
        Key(&d, Qt::Key_F11);
        EXPECT_EQ(g_Settings.g_bFullScreen, 0);
        EXPECT_TRUE(d.isVisible());
        ran = true;
        d.reject();
    });
    CCgiDlg dlg(&Frame());
    dlg.exec();
    EXPECT_TRUE(ran);
    const char* home = "axis-cgi/com/ptz.cgi?gotoserverpresetname=home&camera=1";
    EXPECT_TRUE(QTest::qWaitFor([&] { return Requests(camera, home) == 2; }, 10000));
    EXPECT_TRUE(m_modals.Boxes().empty()) << m_modals.Texts().join(QLatin1Char(';')).toStdString();
}

TEST_F(ShortcutFilterTest, ACameraControlKeyWithoutAConnectedCameraSaysSo) {
    // No FakeCamera listens for Gate, so it is never connected, and a camera key shows exactly one
    // message.
    StoreNetworkCameras({NetworkCamera("Gate", 80, 2, 1)});
    Frame();
    Key(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(m_modals.Texts(), QStringList{QU8("選択されたカメラは接続されていません。")});
}

TEST_F(ShortcutFilterTest, F12ReturnsFromACameraAloneToTheLayoutItCameFrom) {
    struct Case {
        const char* what;
        int layout;    // the layout command before the camera key; 0 for none
        int prevView;  // set after the camera key when not 0
        int view;      // VIEW after F12
        int checked;   // the checked layout command after F12
    };
    const Case cases[] = {
        {"from 4", Cmd::ID_VIEW_4, 0, 4, Cmd::ID_VIEW_4},
        {"from 6", Cmd::ID_VIEW_6, 0, 6, Cmd::ID_VIEW_6},
        {"from 13", Cmd::ID_VIEW_13, 0, 13, Cmd::ID_VIEW_13},
        {"from 16", Cmd::ID_VIEW_16, 0, 16, Cmd::ID_VIEW_16},
        // A two-screen layout comes back as the variant it was.
        {"from two screens, variant 2", Cmd::ID_VIEW_2A, 0, 2, Cmd::ID_VIEW_2A},
        {"from two screens, variant 3", Cmd::ID_VIEW_2B, 0, 2, Cmd::ID_VIEW_2B},
        {"a previous layout of 1", Cmd::ID_VIEW_9, 1, 1, Cmd::ID_VIEW_1},
        {"a previous layout that names none", Cmd::ID_VIEW_9, 3, 1, Cmd::ID_VIEW_1},
    };
    CMainFrame& f = Frame();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f.OnCommand(c.layout);
        Key(Qt::Key_F6);
        ASSERT_EQ(View(), 1);
        ASSERT_EQ(Camera(), 6);
        // Overwrites the previous layout that F6 recorded. A value of 1 leads back to layout 1,
        // and 3, which names no layout, also ends at layout 1.
        if (c.prevView) g_Settings.g_nPrevView = c.prevView;
        // Shift does not stop F12 from going back.
        Key(Qt::Key_F12, Qt::ShiftModifier);
        EXPECT_EQ(View(), c.view);
        EXPECT_EQ(Camera(), 1);
        // Exactly one layout command is checked after F12: the one in the case.
        for (int id : Cmd::kLayoutCommands) EXPECT_EQ(f.IsCommandChecked(id), id == c.checked) << id;
    }
}
