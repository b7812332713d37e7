/*
 * Tests the main window's commands, layouts, bars, status and title through the frame's public
 * accessors and the global settings. Each test starts without a settings file, with empty
 * g_FrameTargets hooks and freshly loaded settings. The hooks stand in for dialogs, the monitor
 * and the FTP server and count their calls. Frame() builds the window lazily and Shown() also
 * shows it and waits until it is exposed, for the tests that need real geometry. ModalCatcher
 * records every message box and answers it, so commands that open boxes return at once.
 */
#include "ui/MainFrame.h"

#include "app/Config.h"
#include "app/Settings.h"
#include "app/UserNotices.h"
#include "app/widgets/FrameTargets.h"
#include "app/widgets/QtText.h"
#include "events/EventActData.h"
#include "support/TestEnvironment.h"
#include "support/widgets/ModalCatcher.h"
#include "ui/CommandIds.h"
#include "ui/CtlBar.h"
#include "ui/DravelinView.h"
#include "video/JpegFixtures.h"
#include "video/playback/widgets/PlayView.h"
#include "video/screens/Div.h"
#include "video/screens/FrameReports.h"
#include "video/screens/ScreenState.h"
#include "video/screens/widgets/CameraView.h"
#include "video/screens/widgets/PicStatic.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <thread>

namespace {

class MainFrameTest : public ::testing::Test {
protected:
    // remove_all, not remove, because one test turns the settings path into a folder.
    void SetUp() override {
        std::filesystem::remove_all(CConfig::SettingsPath());
        g_FrameTargets = {};
        CConfig().Load();
    }
    // The frame goes first, while the hooks it calls on destruction still exist. Then the hooks
    // and the settings file are cleared for the next test.
    void TearDown() override {
        m_frame.reset();
        g_FrameTargets = {};
        std::filesystem::remove_all(CConfig::SettingsPath());
    }

    // Built but not shown: enough for command state and texts, not for geometry.
    CMainFrame& Frame() {
        if (!m_frame) m_frame = std::make_unique<CMainFrame>();
        return *m_frame;
    }
    // EXPECT, not ASSERT, because the function has to return a reference.
    CMainFrame& Shown() {
        Frame().show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
        return *m_frame;
    }
    CDravelinView& View() { return *Frame().View(); }
    CCameraView& Grid() { return *View().CameraView(); }
    static std::string Ini() { return testenv::ReadFile(CConfig::SettingsPath()); }
    // Matches the text only when CR LF follows it, so "VIEW=9" does not match a line "VIEW=90".
    static bool IniHas(const std::string& line) { return Ini().find(line + "\r\n") != std::string::npos; }

    // Declared before m_frame, so it is destroyed after the frame and still answers boxes while
    // the frame is torn down.
    ModalCatcher m_modals;
    std::unique_ptr<CMainFrame> m_frame;
};

}  // namespace

TEST_F(MainFrameTest, CreatedWithTitleSizeBarsAndTheLoadedLayoutChecked) {
    // Set before the frame is built: the check below shows that building the frame clears it.
    g_bKeysOff = 1;
    CMainFrame& f = Frame();
    EXPECT_EQ(f.windowTitle(), QU8("Vesk Kavorn v2.08"));
    EXPECT_EQ(f.size(), QSize(1084, 778));
    EXPECT_EQ(g_bKeysOff, 0);
    EXPECT_EQ(g_Settings.g_nSelectedCamera, 1);
    EXPECT_EQ(f.SelectedLiveScreen(), 0);
    EXPECT_EQ(f.SelectedPlayScreen(), 0);

    // The default layout is the 4-screen one; only its button is checked.
    for (int id : Cmd::kLayoutCommands) EXPECT_EQ(f.IsCommandChecked(id), id == Cmd::ID_VIEW_4) << id;
    EXPECT_TRUE(f.ButtonAction(Cmd::ID_VIEW_4)->isChecked());
    EXPECT_TRUE(f.IsCommandChecked(Cmd::ID_VIEW_CTLBAR));
    EXPECT_TRUE(f.MenuAction(Cmd::ID_VIEW_TOOLBARS)->isChecked());

    EXPECT_TRUE(f.MainToolBar()->isVisibleTo(&f));
    EXPECT_TRUE(f.CameraSelectBar()->isVisibleTo(&f));
    EXPECT_FALSE(f.MapIconBar()->isVisibleTo(&f));
    EXPECT_EQ(f.ButtonAction(Cmd::ID_FTP_SWITCH)->text(), QU8("FTP OFF"));
    EXPECT_EQ(f.ButtonAction(Cmd::ID_SNTP_SWITCH)->text(), QU8("SNTPOFF"));

    // The control bar is a global that the frame sets while it is being built.
    ASSERT_NE(theCtlBar, nullptr);
    QStringList pages;
    for (int i = 0; i < theCtlBar->PageTab()->count(); ++i) pages << theCtlBar->PageTab()->tabText(i);
    EXPECT_EQ(pages, QStringList({QU8("ネットワーク"), QU8("アナログ&&USB"), QU8("録画再生"), QU8("FTP"), QU8("Map")}));
    QStringList views;
    for (int i = 0; i < View().TabStrip()->count(); ++i) views << View().TabStrip()->tabText(i);
    EXPECT_EQ(views, QStringList({QU8("カメラビュー"), QU8("再生ビュー"), QU8("マップビュー")}));
    EXPECT_EQ(g_Settings.g_nCtlBarTab, 0);
    EXPECT_TRUE(theCtlBar->Page(0)->isVisibleTo(theCtlBar));
    EXPECT_FALSE(theCtlBar->Page(1)->isVisibleTo(theCtlBar));
    // The left bar loaded the event settings: the built-in ones, as there is no evdata.dat.
    CEventData connectionError;
    // Event 1 is found among the built-in events and is enabled.
    EXPECT_EQ(theEventActData->FindEvent(1, connectionError), 1);
    EXPECT_EQ(connectionError.enabled, 1);
}

TEST_F(MainFrameTest, MenusCarryTheirTexts) {
    QStringList menus, items;
    for (QAction* menu : Frame().menuBar()->actions()) {
        menus << menu->text();
        for (QAction* item : menu->menu()->actions())
            if (!item->isSeparator()) items << item->text();
    }
    EXPECT_EQ(menus, QStringList({QU8("ファイル(&F)"), QU8("表示(&V)"), QU8("設定(&S)"), QU8("登録(&E)"), QU8("情報(&I)"),
                                  QU8("ヘルプ(&H)")}));
    EXPECT_EQ(items, QStringList({QU8("設定を保存\tCtrl+S"), QU8("選択画面の画像をJPG保存(&J)"), QU8("終了(&X)"),
                                  QU8("画面表示　1/1"), QU8("画面表示　1/4"), QU8("画面表示　1/6"), QU8("画面表示　1/9"),
                                  QU8("画面表示　1/10"), QU8("画面表示　1/13"), QU8("画面表示　1/16"),
                                  QU8("全画面表示\tF11"), QU8("イベント表示画面"), QU8("コントロールバー"), QU8("ツールバー"),
                                  QU8("ポーリング設定(&P)"), QU8("オプション設定(&O)"), QU8("イベント設定(&E)"),
                                  QU8("時刻同期(&T)"), QU8("カメラ登録（&C）"), QU8("FTPユーザ(&F)"),
                                  QU8("カメラ設定一覧（&S）"), QU8("録画データ一覧（&R）"), QU8("ヘルプ(&H)"),
                                  QU8("バージョン情報(&A)...")}));
    QStringList buttons;
    for (QAction* a : Frame().MainToolBar()->actions())
        if (!a->isSeparator()) buttons << a->text();
    EXPECT_EQ(buttons, QStringList({QU8("設定保存"), QU8("JPEG保存"), QU8("1画面"), QU8("4画面"), QU8("9画面"),
                                    QU8("16画面"), QU8("6画面"), QU8("10画面"), QU8("13画面"), QU8("全画面"),
                                    QU8("コントロール"), QU8("イベントリスト"), QU8("FTP OFF"), QU8("SNTPOFF")}));
    // 16 camera select buttons and 14 map icon buttons.
    EXPECT_EQ(Frame().CameraSelectBar()->actions().size(), 16);
    EXPECT_EQ(Frame().MapIconBar()->actions().size(), 14);
}

// Each command here lacks its target: it is disabled wherever it appears, and OnCommand does
// nothing. Nothing saves, switches FTP or opens a box.
TEST_F(MainFrameTest, CommandsWithoutTheirObjectsAreDisabledAndDoNothing) {
    CMainFrame& f = Frame();
    const int missing[] = {Cmd::ID_FILE_SAVE_JPEG,   Cmd::ID_SET_OPTION,
                           Cmd::ID_SET_EVENT,        Cmd::ID_SET_SNTP,             Cmd::ID_ENTRY_CAMERA_MODELS,
                           Cmd::ID_INFO_CAMERA_SETTINGS, Cmd::ID_INFO_RECORDINGS,
                           Cmd::ID_VIEW_EVENTWND,    Cmd::ID_SNTP_SWITCH};
    for (int id : missing) {
        EXPECT_FALSE(f.IsCommandEnabled(id)) << id;
        // A command may have only a menu entry or only a button; a null action is skipped.
        for (QAction* a : {f.MenuAction(id), f.ButtonAction(id)}) {
            if (a) {
                EXPECT_FALSE(a->isEnabled()) << id;
            }
        }
        f.OnCommand(id);
    }
    EXPECT_EQ(g_Settings.RECFTP, 0);
    EXPECT_FALSE(testenv::FileExists(CConfig::SettingsPath()));
    EXPECT_TRUE(m_modals.Boxes().empty());
    for (int id : {Cmd::ID_FILE_SAVE_SETTINGS, Cmd::ID_VIEW_FULLSCREEN, Cmd::ID_VIEW_CTLBAR, Cmd::ID_VIEW_TOOLBARS,
                   Cmd::ID_HELP_FILE, Cmd::ID_APP_ABOUT, Cmd::ID_APP_EXIT, Cmd::ID_VIEW_16})
        EXPECT_TRUE(f.MenuAction(id)->isEnabled()) << id;
    // The map view, made with the frame, takes the map-icon commands.
    for (int id : {Cmd::ID_MAP_ICON_FIRST, Cmd::ID_MAP_ICON_LAST}) EXPECT_TRUE(f.ButtonAction(id)->isEnabled()) << id;
}

TEST_F(MainFrameTest, DialogTargetsEnableTheirCommandsUnlessManaged) {
    QWidget* parentSeen = nullptr;
    int runs = 0;
    CMainFrame& f = Frame();  // its network camera bar sets the polling dialog's entry
    // The hooks are set after the frame is built, so UpdateCommandUI has to recompute the enabled
    // state. The comma operator records the parent and counts the run.
    g_FrameTargets.polingDlg = [&](QWidget* parent) { parentSeen = parent, ++runs; };
    g_FrameTargets.eventListDlg = [&](QWidget*) { ++runs; };
    f.UpdateCommandUI();
    EXPECT_TRUE(f.MenuAction(Cmd::ID_SET_POLING)->isEnabled());
    f.MenuAction(Cmd::ID_SET_POLING)->trigger();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(parentSeen, &f);

    // MANAGE switches off the polling settings, not the event settings.
    g_Settings.MANAGE = 1;
    f.UpdateCommandUI();
    EXPECT_FALSE(f.MenuAction(Cmd::ID_SET_POLING)->isEnabled());
    EXPECT_TRUE(f.MenuAction(Cmd::ID_SET_EVENT)->isEnabled());
    f.OnCommand(Cmd::ID_SET_POLING);
    f.OnCommand(Cmd::ID_SET_EVENT);
    EXPECT_EQ(runs, 2);
}

namespace {
// One row: the layout before (VIEW and the previous view), the command, and the expected VIEW,
// previous view, selected camera and checked layout command.
struct LayoutStep {
    const char* name;
    int startView, startPrev;
    int command;
    int view, prev, selectedCamera, checked;
};
}  // namespace

TEST_F(MainFrameTest, LayoutCommandsRememberThePreviousLayout) {
    // E.g. "1 from 9": VIEW 9 with previous 4 becomes VIEW 1 with previous 9, and camera 3, preset
    // before each row, stays. "Camera 5 alone" selects camera 5 in the one-screen layout. The last
    // row leaves everything as set, so ID_VIEW_4 stays checked from the first step.
    const LayoutStep steps[] = {
        {"9 from 4", 4, 0, Cmd::ID_VIEW_9, 9, 4, 1, Cmd::ID_VIEW_9},
        {"1 from 9 keeps the camera", 9, 4, Cmd::ID_VIEW_1, 1, 9, 3, Cmd::ID_VIEW_1},
        {"1 from 1 keeps the previous", 1, 16, Cmd::ID_VIEW_1, 1, 16, 3, Cmd::ID_VIEW_1},
        {"10 stays its own previous", 4, 0, Cmd::ID_VIEW_10, 10, 10, 1, Cmd::ID_VIEW_10},
        {"13 stays its own previous", 6, 0, Cmd::ID_VIEW_13, 13, 13, 1, Cmd::ID_VIEW_13},
        {"camera 5 alone", 9, 0, Cmd::kCameraSelect[4], 1, 9, 5, Cmd::ID_VIEW_1},
        {"camera 16 alone", 16, 0, Cmd::kCameraSelect[15], 1, 16, 16, Cmd::ID_VIEW_1},
        {"back to 9", 1, 9, Cmd::ID_VIEW_PREV, 9, 1, 1, Cmd::ID_VIEW_9},
        {"back from 10 stays in 10", 10, 10, Cmd::ID_VIEW_PREV, 10, 10, 1, Cmd::ID_VIEW_10},
        {"back to a two-screen layout does nothing", 1, 2, Cmd::ID_VIEW_PREV, 1, 2, 1, Cmd::ID_VIEW_4},
    };
    CMainFrame& f = Frame();
    for (const LayoutStep& s : steps) {
        SCOPED_TRACE(s.name);
        // Gives each row a known checked button. The settings are then written directly, without
        // running commands.
        f.OnCommand(Cmd::ID_VIEW_4);  // a known checked button
        g_Settings.VIEW = s.startView;
        g_Settings.g_nPrevView = s.startPrev;
        g_Settings.g_nSelectedCamera = 3;
        g_Settings.g_nScrollPage = 2;
        f.OnCommand(s.command);
        EXPECT_EQ(g_Settings.VIEW, s.view);
        EXPECT_EQ(g_Settings.g_nPrevView, s.prev);
        EXPECT_EQ(g_Settings.g_nSelectedCamera, s.selectedCamera);
        for (int id : Cmd::kLayoutCommands) EXPECT_EQ(f.IsCommandChecked(id), id == s.checked) << id;
        // The scroll page is reset to 0 by every row except the one that changes nothing, which
        // keeps 2.
        EXPECT_EQ(g_Settings.g_nScrollPage, s.prev == 2 ? 2 : 0);
    }
}

// The 2A layout sets VIEWSUB to 2 and saves the old 7 as the previous sub-view. 2B sets VIEWSUB to
// 3, and other layouts leave VIEWSUB as it is.
TEST_F(MainFrameTest, TwoScreenLayoutsSetViewSub) {
    CMainFrame& f = Frame();
    g_Settings.VIEWSUB = 7;
    f.OnCommand(Cmd::ID_VIEW_2A);
    EXPECT_EQ(g_Settings.VIEW, 2);
    EXPECT_EQ(g_Settings.VIEWSUB, 2);
    EXPECT_EQ(g_Settings.g_nPrevViewSub, 7);
    f.OnCommand(Cmd::ID_VIEW_2B);
    EXPECT_EQ(g_Settings.VIEWSUB, 3);
    EXPECT_TRUE(f.IsCommandChecked(Cmd::ID_VIEW_2B));
    f.OnCommand(Cmd::ID_VIEW_16);
    EXPECT_EQ(g_Settings.VIEWSUB, 3);
}

// VIEW 3 matches no layout command, so no button is checked. A new frame is needed for the second
// check because the check state is read when the frame is built.
TEST_F(MainFrameTest, AnUnknownLoadedLayoutChecksNoButton) {
    g_Settings.VIEW = 3;
    CMainFrame& f = Frame();
    for (int id : Cmd::kLayoutCommands) EXPECT_FALSE(f.IsCommandChecked(id)) << id;
    m_frame.reset();
    g_Settings.VIEW = 2;
    g_Settings.VIEWSUB = 2;
    EXPECT_TRUE(Frame().IsCommandChecked(Cmd::ID_VIEW_2A));
}

// With paging on, a camera button only shows the information box: the layout stays at 4 and camera
// 1 stays selected.
TEST_F(MainFrameTest, CameraSelectWithPagingOnShowsTheMessageOnly) {
    CMainFrame& f = Frame();
    g_Settings.SCROLLVIEW = 1;
    f.ButtonAction(Cmd::kCameraSelect[2])->trigger();
    EXPECT_EQ(g_Settings.VIEW, 4);
    EXPECT_EQ(g_Settings.g_nSelectedCamera, 1);
    ASSERT_EQ(m_modals.Boxes().size(), 1u);
    EXPECT_EQ(m_modals.Boxes()[0].text, QU8("スクロール機能を無効設定としてください。\nスクロール機能が有効の場合は特定画面の"
                                            "ズームアップ機能は動作しません。"));
    EXPECT_EQ(m_modals.Boxes()[0].icon, QMessageBox::Information);
    EXPECT_EQ(m_modals.Boxes()[0].title, QU8("Vesk Kavorn v2.08"));
}

TEST_F(MainFrameTest, ALayoutCommandReLaysTheGrid) {
    CMainFrame& f = Shown();
    f.OnCommand(Cmd::ID_VIEW_16);
    const QSize grid = Grid().size();
    // The expected boxes come from the same pane and tile calculations, fed with the grid's actual
    // size.
    PaneRects rects = CalcPaneRects({16, 1, 0, 0, grid.width(), grid.height()});
    for (int i = 0; i < kLiveScreenCount; ++i) {
        const TileBoxes b = PlaceTile(rects[i], false);
        EXPECT_EQ(Grid().Frame(i)->geometry(), QRect(b.frame.x, b.frame.y, b.frame.width, b.frame.height)) << i;
    }
    EXPECT_EQ(f.LayoutChanged(), 0);  // the grid took the change
}

TEST_F(MainFrameTest, CtrlSSavesTheSettingsAndSaysSo) {
    CMainFrame& f = Shown();
    f.OnCommand(Cmd::ID_VIEW_9);
    // Removing the file first means the checks below prove that Ctrl+S wrote it. The window has to
    // be active to receive the shortcut.
    std::filesystem::remove_all(CConfig::SettingsPath());
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    QTest::keyClick(&f, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(IniHas("VIEW=9"));
    EXPECT_TRUE(IniHas("CTLVIEW=1"));
    ASSERT_EQ(m_modals.Boxes().size(), 1u);
    EXPECT_EQ(m_modals.Boxes()[0].text, QU8("設定を保存しました。"));
    EXPECT_EQ(m_modals.Boxes()[0].icon, QMessageBox::Information);
}

// Each Ctrl+S that fails answers with its box, naming the file and why; nothing else is
// posted about it.
TEST_F(MainFrameTest, AFailedSaveIsReportedAsAFailure) {
    int mapSaves = 0;
    CMainFrame& f = Frame();
    g_FrameTargets.saveMapData = [&] { ++mapSaves; };
    // A folder in place of the file makes the write fail. The notices are drained first so that
    // only what the saves post is checked.
    std::filesystem::create_directories(CConfig::SettingsPath());  // the file cannot be written
    DefaultUserNotices().TakeMessages();
    f.OnCommand(Cmd::ID_FILE_SAVE_SETTINGS);
    f.OnCommand(Cmd::ID_FILE_SAVE_SETTINGS);
    // The map data is still saved on each attempt, even though the settings file fails.
    EXPECT_EQ(mapSaves, 2);
    const QString text = QU8("設定の保存に失敗しました。") + " [" + QStr(CConfig::SettingsPath()) + "] Is a directory";
    ASSERT_EQ(m_modals.Boxes().size(), 2u);
    for (const ModalCatcher::Box& box : m_modals.Boxes()) {
        EXPECT_EQ(box.text, text);
        EXPECT_EQ(box.icon, QMessageBox::Critical);
    }
    EXPECT_TRUE(DefaultUserNotices().TakeMessages().empty());
}

TEST_F(MainFrameTest, FullScreenOnAndOff) {
    CMainFrame& f = Shown();
    View().SelectView(1);
    // Turns the toolbars off first, to show later that leaving full screen brings the camera bar
    // back anyway.
    f.OnCommand(Cmd::ID_VIEW_TOOLBARS);
    EXPECT_FALSE(f.CameraSelectBar()->isVisible());
    EXPECT_EQ(g_Settings.g_bToolBarShown, 0);

    f.OnCommand(Cmd::ID_VIEW_FULLSCREEN);
    // A short wait lets the window state changes take effect.
    QTest::qWait(50);
    EXPECT_EQ(g_Settings.g_bFullScreen, 1);
    EXPECT_EQ(g_Settings.g_nCurrentView, 0);  // switched to the camera view first
    EXPECT_FALSE(f.menuBar()->isVisible());
    EXPECT_FALSE(f.MainToolBar()->isVisible());
    EXPECT_FALSE(f.CameraSelectBar()->isVisible());
    EXPECT_FALSE(f.statusBar()->isVisible());
    EXPECT_TRUE(f.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(f.isMaximized());
    // The grid takes the view's whole client area; captions and lamps are gone.
    EXPECT_EQ(theCtlBar->width(), 0);
    // The grid keeps a 2-pixel strip on the right even in full screen.
    EXPECT_EQ(Grid().geometry(), QRect(0, 0, View().width() - 2, View().height()));
    EXPECT_EQ(Grid().NameLabel(0)->size(), QSize(0, 0));
    EXPECT_EQ(Grid().StatusBox(0)->size(), QSize(0, 0));
    EXPECT_EQ(Grid().Picture(0)->geometry(), Grid().Frame(0)->geometry());

    f.OnCommand(Cmd::ID_VIEW_FULLSCREEN);
    QTest::qWait(50);
    EXPECT_EQ(g_Settings.g_bFullScreen, 0);
    EXPECT_TRUE(f.menuBar()->isVisible());
    EXPECT_TRUE(f.MainToolBar()->isVisible());
    EXPECT_TRUE(f.CameraSelectBar()->isVisible());  // even though the toolbars were off
    EXPECT_TRUE(f.statusBar()->isVisible());
    EXPECT_FALSE(f.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(f.isMaximized());
    EXPECT_EQ(theCtlBar->width(), 244);
    EXPECT_EQ(Grid().StatusBox(0)->size(), QSize(40, 24));
}

TEST_F(MainFrameTest, ControlBarSwitchGivesTheRoomToTheViews) {
    Shown();
    // The bar is 244 wide, and the grid starts 2 pixels to its right and 20 below the top, under
    // the tab strip.
    EXPECT_EQ(theCtlBar->geometry(), QRect(0, 0, 244, View().height()));
    EXPECT_EQ(Grid().geometry(), QRect(246, 20, View().width() - 248, View().height() - 20));
    EXPECT_EQ(View().TabStrip()->x(), 244);

    Frame().OnCommand(Cmd::ID_VIEW_CTLBAR);
    EXPECT_EQ(g_Settings.CTLVIEW, 0);
    EXPECT_EQ(theCtlBar->width(), 0);
    EXPECT_EQ(View().TabStrip()->x(), 0);
    EXPECT_EQ(Grid().geometry(), QRect(0, 20, View().width() - 2, View().height() - 20));
    EXPECT_FALSE(Frame().MenuAction(Cmd::ID_VIEW_CTLBAR)->isChecked());

    // The stored width of 100 is not used: the bar comes back at 244.
    g_Settings.g_nCtlBarWidth = 100;
    Frame().OnCommand(Cmd::ID_VIEW_CTLBAR);
    EXPECT_EQ(g_Settings.CTLVIEW, 1);
    EXPECT_EQ(theCtlBar->width(), 244);
    EXPECT_TRUE(Frame().ButtonAction(Cmd::ID_VIEW_CTLBAR)->isChecked());
}

// Views and bar pages follow each other: view 1 goes with page 2 and view 2 with page 4. Back on
// view 0, the bar leaves the map page for page 0 but keeps page 1.
TEST_F(MainFrameTest, ViewsAndBarPagesFollowEachOther) {
    CMainFrame& f = Shown();
    View().TabStrip()->setCurrentIndex(1);
    EXPECT_EQ(g_Settings.g_nCurrentView, 1);
    EXPECT_EQ(g_Settings.g_nCtlBarTab, 2);
    EXPECT_TRUE(View().PlayView()->isVisible());
    EXPECT_FALSE(Grid().isVisible());

    theCtlBar->PageTab()->setCurrentIndex(3);  // the FTP page leaves the view alone
    EXPECT_EQ(g_Settings.g_nCtlBarTab, 3);
    EXPECT_EQ(g_Settings.g_nCurrentView, 1);
    EXPECT_TRUE(theCtlBar->Page(3)->isVisible());
    EXPECT_FALSE(theCtlBar->Page(2)->isVisible());

    View().SelectView(2);
    EXPECT_EQ(g_Settings.g_nCtlBarTab, 4);
    EXPECT_TRUE(f.MapIconBar()->isVisible());
    EXPECT_FALSE(f.CameraSelectBar()->isVisible());

    View().SelectView(0);  // from the map page back to the network page
    EXPECT_EQ(g_Settings.g_nCtlBarTab, 0);
    EXPECT_TRUE(f.CameraSelectBar()->isVisible());
    EXPECT_FALSE(f.MapIconBar()->isVisible());
    EXPECT_EQ(View().TabStrip()->currentIndex(), 0);
    EXPECT_TRUE(Grid().isVisible());

    theCtlBar->SelectTab(1);
    View().SelectView(0);  // the analog page stays
    EXPECT_EQ(g_Settings.g_nCtlBarTab, 1);
}

TEST_F(MainFrameTest, StatusBarParts) {
    CMainFrame& f = Shown();
    const QSize area = Grid().Picture(0)->contentsRect().size();
    EXPECT_GT(area.width(), 0);
    EXPECT_EQ(f.StatusPart(0)->text(),
              QU8(" ビューサイズ %1 * %2 : フレームレート 0 / sec").arg(area.width()).arg(area.height()));
    EXPECT_EQ(f.StatusPart(1)->text(), QU8(" ポーリングタイマー: 00:00:00"));
    EXPECT_EQ(f.StatusPart(2)->text(), QU8("録画ディレクトリ:") + QStr(CConfig::GetAppDir()));
    // The first part takes what the other parts leave: the frame's width minus 750.
    EXPECT_EQ(f.StatusPart(0)->width(), f.width() - 750);
    EXPECT_EQ(f.StatusPart(1)->width(), 300);

    // 3725 seconds are 1 hour, 2 minutes and 5 seconds, hence "01:02:05".
    FrameReports::SetPollingTime(3725, 9);
    EXPECT_EQ(f.StatusPart(1)->text(), QU8(" ポーリングタイマー: 01:02:05"));
    g_Settings.POLING = 0;
    FrameReports::RefreshStatus();
    EXPECT_EQ(f.StatusPart(1)->text(), QU8(" ポーリングタイマー: 停止"));

    // A negative rate drops the frame-rate text and leaves only the view size.
    FrameReports::SetFrameRate(-1);
    EXPECT_EQ(f.StatusPart(0)->text(), QU8(" ビューサイズ %1 * %2").arg(area.width()).arg(area.height()));

    // A receive thread reports; the text changes on the user-interface thread.
    std::thread([] { FrameReports::SetFrameRate(12); }).join();
    EXPECT_EQ(f.FrameRate(), 12);
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.StatusPart(0)->text().endsWith(QU8(" : フレームレート 12 / sec")));

    // Going from 4 screens to 1: the first screen's picture area grows.
    f.OnCommand(Cmd::ID_VIEW_1);
    const QSize one = Grid().Picture(0)->contentsRect().size();
    EXPECT_GT(one.width(), area.width());
    EXPECT_TRUE(f.StatusPart(0)->text().startsWith(QU8(" ビューサイズ %1 * %2 ").arg(one.width()).arg(one.height())));
}

// The view size is that of the first screen shown: the selected camera's alone (camera
// button 3, as F3), and the first screen of the page that paging shows.
TEST_F(MainFrameTest, TheViewSizeIsThatOfTheScreenShown) {
    CMainFrame& f = Shown();
    const auto sizeText = [](QSize s) { return QU8(" ビューサイズ %1 * %2").arg(s.width()).arg(s.height()); };
    f.ButtonAction(Cmd::kCameraSelect[2])->trigger();
    ASSERT_EQ(g_Settings.VIEW, 1);
    const QSize alone = Grid().Picture(2)->contentsRect().size();
    EXPECT_GT(alone.width(), 300);
    EXPECT_GT(alone.height(), 200);
    EXPECT_TRUE(f.StatusPart(0)->text().startsWith(sizeText(alone))) << f.StatusPart(0)->text().toStdString();

    f.OnCommand(Cmd::ID_VIEW_4);
    const QSize quarter = Grid().Picture(0)->contentsRect().size();
    EXPECT_LT(quarter.width(), alone.width());
    EXPECT_TRUE(f.StatusPart(0)->text().startsWith(sizeText(quarter)));

    // Paging on, the second page (screens 5 to 8) shown.
    g_Settings.SCROLLVIEW = 1;
    g_Settings.g_nScrollPage = 1;
    Grid().ApplyLayout(0);
    FrameReports::RefreshStatus();
    EXPECT_EQ(Grid().Picture(0)->size(), QSize(0, 0));
    EXPECT_EQ(Grid().Picture(4)->contentsRect().size(), quarter);
    EXPECT_TRUE(f.StatusPart(0)->text().startsWith(sizeText(quarter)));
    g_Settings.SCROLLVIEW = 0;
    g_Settings.g_nScrollPage = 0;
}

TEST_F(MainFrameTest, TitleShowsCpuAndDiskFromTheMonitor) {
    double cpu = 0;
    int starts = 0, stops = 0;
    // The monitor is a plain QObject owned by the frame, so its destruction counts as the stop
    // when the frame goes.
    g_FrameTargets.createMonitor = [&](QObject* parent) {
        ++starts;
        auto* monitor = new QObject(parent);
        QObject::connect(monitor, &QObject::destroyed, [&] { ++stops; });
        return monitor;
    };
    g_FrameTargets.cpuLoad = [&] { return cpu; };
    g_FrameTargets.diskUse = [] { return 63; };
    CMainFrame& f = Frame();
    EXPECT_EQ(starts, 1);
    // 42.7 shows as 42. Values above 100, negative values and NaN show the unknown text. DCPURATE
    // and DHDDRATE choose which parts appear.
    struct Case {
        double cpu;
        int dcpu, dhdd;
        const char* title;
    } cases[] = {
        {42.7, 1, 1, "Vesk Kavorn v2.08 / CPU: 42% / HDD: 63%"},
        {0.0, 1, 0, "Vesk Kavorn v2.08 / CPU: 0%"},
        {100.0, 1, 0, "Vesk Kavorn v2.08 / CPU: 100%"},
        {100.5, 1, 0, "Vesk Kavorn v2.08 / CPU: 不明%"},
        {-1.0, 1, 0, "Vesk Kavorn v2.08 / CPU: 不明%"},
        {std::nan(""), 1, 0, "Vesk Kavorn v2.08 / CPU: 不明%"},
        {50.0, 0, 1, "Vesk Kavorn v2.08 / HDD: 63%"},
        {50.0, 0, 0, "Vesk Kavorn v2.08"},
    };
    int ticks = f.TickCount();
    for (const Case& c : cases) {
        cpu = c.cpu;
        g_Settings.DCPURATE = c.dcpu;
        g_Settings.DHDDRATE = c.dhdd;
        f.OnTitleTick();
        EXPECT_EQ(f.windowTitle(), QU8(c.title));
        // Each OnTitleTick advances the tick count by one.
        EXPECT_EQ(f.TickCount(), ++ticks);
    }
    m_frame.reset();
    EXPECT_EQ(stops, 1);
}

TEST_F(MainFrameTest, ScreenSizedWindowIsRecordedInTheSettings) {
    // The offscreen screen is 800 x 600: the 1084 x 778 window reaches it.
    CMainFrame& f = Shown();
    EXPECT_EQ(g_Settings.SCSIZE, 1);
    EXPECT_TRUE(IniHas("SCSIZE=1"));

    // Shrinking within the first six seconds saves nothing.
    std::filesystem::remove_all(CConfig::SettingsPath());
    f.resize(600, 400);
    QTest::qWait(20);
    EXPECT_EQ(g_Settings.SCSIZE, 1);
    EXPECT_FALSE(testenv::FileExists(CConfig::SettingsPath()));

    // After six ticks, a resize below the screen size records SCSIZE 0 and saves it.
    for (int i = 0; i < 6; ++i) f.OnTitleTick();
    f.resize(500, 400);
    QTest::qWait(20);
    EXPECT_EQ(g_Settings.SCSIZE, 0);
    EXPECT_TRUE(IniHas("SCSIZE=0"));
}

TEST_F(MainFrameTest, ServerSwitchesShowWhatRuns) {
    bool listening = false;
    int stops = 0;
    CMainFrame& f = Frame();  // its FTP bar sets the real targets; these stand in for them
    g_FrameTargets.startFtpServer = [&] { return listening; };
    g_FrameTargets.stopFtpServer = [&] { ++stops; };
    f.UpdateCommandUI();
    QAction* ftp = f.ButtonAction(Cmd::ID_FTP_SWITCH);
    EXPECT_TRUE(ftp->isEnabled());
    EXPECT_FALSE(f.ButtonAction(Cmd::ID_SNTP_SWITCH)->isEnabled());

    // The start hook returns false, so the switch stays off, but RECFTP=0 is still written.
    ftp->trigger();  // the server does not listen
    EXPECT_EQ(g_Settings.RECFTP, 0);
    EXPECT_EQ(ftp->text(), QU8("FTP OFF"));
    EXPECT_TRUE(IniHas("RECFTP=0"));

    listening = true;
    ftp->trigger();
    EXPECT_EQ(g_Settings.RECFTP, 1);
    EXPECT_EQ(ftp->text(), QU8("FTP ON"));
    EXPECT_TRUE(ftp->isChecked());
    EXPECT_TRUE(IniHas("RECFTP=1"));
    EXPECT_TRUE(IniHas("N_RECFTP=1"));

    // The third press stops the running server through the stop hook and turns the switch off.
    ftp->trigger();
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(g_Settings.RECFTP, 0);
    EXPECT_EQ(ftp->text(), QU8("FTP OFF"));
    EXPECT_FALSE(ftp->isChecked());
}

TEST_F(MainFrameTest, OptionDialogThenTitleAndFtpServer) {
    bool running = true;
    int stops = 0;
    g_FrameTargets.optionDlg = [](QWidget*) {
        g_Settings.DCPURATE = 0;
        g_Settings.RECMODE = 1;
    };
    g_FrameTargets.cpuLoad = [] { return 10.0; };
    CMainFrame& f = Frame();
    g_FrameTargets.ftpServerRunning = [&] { return running; };
    g_FrameTargets.stopFtpServer = [&] { ++stops, running = false; };
    // The running server is stopped once after the option dialog, while RECFTP keeps its 1. The
    // dialog hook turns the CPU display off, so the title loses its CPU part at once.
    g_Settings.RECFTP = 1;
    f.OnTitleTick();
    EXPECT_NE(f.windowTitle(), QU8("Vesk Kavorn v2.08"));
    f.OnCommand(Cmd::ID_SET_OPTION);
    EXPECT_EQ(f.windowTitle(), QU8("Vesk Kavorn v2.08"));
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(g_Settings.RECFTP, 1);  // the switch stays as it was
}

TEST_F(MainFrameTest, EventWindowIsRaisedWhenOpen) {
    int created = 0;
    // WA_DeleteOnClose makes closing delete the window, which the frame's pointer then reports as
    // null.
    g_FrameTargets.createEventWnd = [&]() -> QWidget* {
        ++created;
        auto* w = new QWidget;
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    };
    CMainFrame& f = Frame();
    f.OnCommand(Cmd::ID_VIEW_EVENTWND);
    ASSERT_NE(f.EventWnd(), nullptr);
    QWidget* first = f.EventWnd();
    EXPECT_TRUE(first->isVisible());
    f.OnCommand(Cmd::ID_VIEW_EVENTWND);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(f.EventWnd(), first);
    // A hidden window is still open: it is shown again, not made anew.
    first->hide();
    f.OnCommand(Cmd::ID_VIEW_EVENTWND);
    EXPECT_EQ(created, 1);
    EXPECT_TRUE(first->isVisible());

    first->close();
    // Runs the deferred deletion that close has posted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(f.EventWnd(), nullptr);
    f.OnCommand(Cmd::ID_VIEW_EVENTWND);
    EXPECT_EQ(created, 2);
    // QPointer becomes null when the frame deletes the window with itself.
    QPointer<QWidget> second = f.EventWnd();
    m_frame.reset();  // the frame takes its event window with it
    EXPECT_TRUE(second.isNull());
}

TEST_F(MainFrameTest, MissingHelpFileIsReported) {
    Frame().OnCommand(Cmd::ID_HELP_FILE);
    ASSERT_EQ(m_modals.Boxes().size(), 1u);
    EXPECT_EQ(m_modals.Boxes()[0].text, QU8("ヘルプファイル(Kavorn.html)を開くことができません。"));
    EXPECT_EQ(m_modals.Boxes()[0].icon, QMessageBox::Critical);
}

TEST_F(MainFrameTest, JpegSaveOfTheSelectedPlaybackScreen) {
    CMainFrame& f = Shown();
    ScreenState& screen = g_PlayViewSlot[0];
    screen.Reset();
    EXPECT_FALSE(f.IsCommandEnabled(Cmd::ID_FILE_SAVE_JPEG));  // camera view
    View().SelectView(1);
    EXPECT_FALSE(f.IsCommandEnabled(Cmd::ID_FILE_SAVE_JPEG));  // idle playback screen
    // A playing screen (state 4) enables the command once the command state is updated.
    screen.playState = 4;
    f.UpdateCommandUI();
    EXPECT_TRUE(f.ButtonAction(Cmd::ID_FILE_SAVE_JPEG)->isEnabled());

    f.OnCommand(Cmd::ID_FILE_SAVE_JPEG);  // nothing shown yet
    ASSERT_EQ(m_modals.Texts(), QStringList{QU8("画像データが表示されていません。")});
    EXPECT_EQ(m_modals.FileDialogs(), 0);

    const jpegtest::Bytes jpeg = jpegtest::Cjpeg(jpegtest::Pattern(64, 48));
    screen.SetPictureArea(320, 240);
    ASSERT_TRUE(CDiv::DrawJpeg(jpeg.data(), jpeg.size(), screen, nullptr, -1, 0, 0, 0, 0, 0, CDiv::kNoTime));

    m_modals.Clear();
    // With no path set, the catcher cancels the file dialog: no file and no box.
    f.OnCommand(Cmd::ID_FILE_SAVE_JPEG);  // cancelled: nothing
    EXPECT_EQ(m_modals.FileDialogs(), 1);
    EXPECT_TRUE(m_modals.Boxes().empty());

    const std::string dir = testenv::MakeTempDir("jpeg-save");
    m_modals.AnswerFileDialogs(QString::fromStdString(dir + "/shot"));
    f.OnCommand(Cmd::ID_FILE_SAVE_JPEG);
    ASSERT_EQ(m_modals.Texts(), QStringList{QU8("画像データを保存しました。")});
    // The path was given without an extension, and the file is found under "shot.jpg". It starts
    // with the JPEG start-of-image marker FF D8 and decodes to 64 pixels wide.
    const jpegtest::Bytes saved = jpegtest::ReadBytes(dir + "/shot.jpg");
    ASSERT_GT(saved.size(), 2u);
    EXPECT_EQ(saved[0], 0xFF);
    EXPECT_EQ(saved[1], 0xD8);
    EXPECT_EQ(jpegtest::Djpeg(saved).width, 64);

    m_modals.Clear();
    // The missing folder makes the file fail to open, and the error box names the path.
    m_modals.AnswerFileDialogs(QString::fromStdString(dir + "/missing/shot.jpg"));
    f.OnCommand(Cmd::ID_FILE_SAVE_JPEG);
    ASSERT_EQ(m_modals.Boxes().size(), 1u);
    EXPECT_EQ(m_modals.Boxes()[0].text, QU8("File Open Error \n  path = ") + QString::fromStdString(dir + "/missing/shot.jpg"));
    EXPECT_EQ(m_modals.Boxes()[0].icon, QMessageBox::Critical);
    screen.Reset();
}

TEST_F(MainFrameTest, TheSavedLayoutComesBackAtTheNextStart) {
    g_Settings.VIEW = 16;
    CMainFrame& f = Shown();
    f.OnCommand(Cmd::ID_VIEW_9);
    f.OnCommand(Cmd::ID_FILE_SAVE_SETTINGS);
    m_frame.reset();

    // Clearing and reloading stands in for a restart: VIEW comes back from the saved file, not
    // from memory.
    g_Settings.Clear();
    CConfig().Load();
    EXPECT_EQ(g_Settings.VIEW, 9);
    Shown();
    EXPECT_TRUE(Frame().ButtonAction(Cmd::ID_VIEW_9)->isChecked());
    int tiles = 0;
    // Counts the tiles whose picture has a size; the 9-screen layout gives 9.
    for (int i = 0; i < kLiveScreenCount; ++i) tiles += !Grid().Picture(i)->size().isEmpty();
    EXPECT_EQ(tiles, 9);
}
