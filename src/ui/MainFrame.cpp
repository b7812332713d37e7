/*
 * Runs the station's main window. The constructor builds the client view, menus, toolbars and
 * status bar, and registers each command's menu item and button in m_commands under its command
 * id. Each trigger goes to OnCommand, which checks IsCommandEnabled, dispatches to a handler or a
 * g_FrameTargets callback, then calls UpdateCommandUI to re-derive enabled, checked and switch
 * texts. Layout, view and full-screen handlers write g_Settings, then have the view re-lay itself.
 * Children reach the frame through Links, whose closures stop acting once the destructor clears
 * the shared live flag.
 */
#include "ui/MainFrame.h"

#include "app/AppNames.h"
#include "app/Config.h"
#include "app/HelpFile.h"
#include "app/Settings.h"
#include "app/Share.h"
#include "app/widgets/DialogWindows.h"
#include "app/widgets/FrameTargets.h"
#include "app/widgets/MessageBox.h"
#include "app/widgets/OpenHelpFile.h"
#include "app/widgets/PlainText.h"
#include "app/widgets/QtText.h"
#include "app/widgets/ToolbarImages.h"
#include "platform/AtomicFile.h"
#include "platform/StringFormat.h"
#include "platform/TextCodec.h"
#include "ui/CommandIds.h"
#include "ui/CtlBar.h"
#include "ui/DravelinView.h"
#include "video/screens/Div.h"
#include "video/screens/GridLayout.h"
#include "video/screens/ScreenSelection.h"
#include "video/screens/ScreenState.h"
#include "video/screens/widgets/CameraView.h"
#include "video/screens/widgets/PicStatic.h"
#include "video/screens/widgets/SelectSaveFile.h"

#include <QDesktopServices>
#include <QLabel>
#include <QMenuBar>
#include <QResizeEvent>
#include <QScreen>
#include <QStatusBar>
#include <QThread>
#include <QTimerEvent>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QWindow>

#include <algorithm>

int g_bKeysOff = 0;

namespace {

// Holds the frame last constructed; GetMainFrame returns it, and it becomes null through QPointer
// or the destructor once that frame is gone.
QPointer<CMainFrame> s_mainFrame;

// One main toolbar entry; its index in kMainButtons also picks the button image through
// ToolbarImages::MainButton, so separators count in that numbering.
struct ButtonDef {
    int id;  // 0: separator
    const char* text;
};

// Main toolbar, buttons 0..15.
const ButtonDef kMainButtons[] = {
    {Cmd::ID_FILE_SAVE_SETTINGS, "設定保存"}, {Cmd::ID_FILE_SAVE_JPEG, "JPEG保存"}, {0, nullptr},
    {Cmd::ID_VIEW_1, "1画面"},              {Cmd::ID_VIEW_4, "4画面"},         {Cmd::ID_VIEW_9, "9画面"},
    {Cmd::ID_VIEW_16, "16画面"},            {Cmd::ID_VIEW_6, "6画面"},         {Cmd::ID_VIEW_10, "10画面"},
    {Cmd::ID_VIEW_13, "13画面"},            {Cmd::ID_VIEW_FULLSCREEN, "全画面"}, {0, nullptr},
    {Cmd::ID_VIEW_CTLBAR, "コントロール"},  {Cmd::ID_VIEW_EVENTWND, "イベントリスト"}, {Cmd::ID_FTP_SWITCH, nullptr},
    {Cmd::ID_SNTP_SWITCH, nullptr},
};

// Names for the 14 map icon buttons; entry i belongs to command ID_MAP_ICON_FIRST + i.
const char* const kMapIconNames[14] = {"cam1", "cam2",    "cam3",    "cam4",    "cam5",    "cam6",    "cam7",
                                       "cam8", "hub1",    "hub2",    "notepc1", "notepc2", "deskpc1", "deskpc2"};

QString FtpButtonText() { return QU8(g_Settings.RECFTP == 1 ? "FTP ON" : "FTP OFF"); }
// Whether the SNTP server runs; SNTPS until the server's entries are set.
bool SntpServerOn() {
    const FrameTargets& t = g_FrameTargets;
    // Until the sntpServerRunning callback is installed, the saved SNTPS setting stands for the
    // server's state.
    return t.sntpServerRunning ? t.sntpServerRunning() : g_Settings.SNTPS == 1;
}
QString SntpButtonText() { return QU8(SntpServerOn() ? "SNTP ON" : "SNTPOFF"); }

// A command counts as a layout command when LayoutScreens maps it to a nonzero screen count.
bool IsLayoutCommand(int id) { return Cmd::LayoutScreens(id) != 0; }

// Maps the 16 camera select commands to cameras 1 to 16; 0 means the id is none of them, which
// OnCommand tests as false.
int CameraOfSelectCommand(int id) {
    for (int i = 0; i < 16; ++i)
        if (Cmd::kCameraSelect[i] == id) return i + 1;
    return 0;
}

}  // namespace

CMainFrame* GetMainFrame() { return s_mainFrame; }

QString CMainFrame::Title() { return QString::fromUtf8(kAppTitle); }

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent) {
    s_mainFrame = this;
    CDialogWindows::SetMainWindow(this);
    m_nTickCount = 0;
    setWindowTitle(Title());
    resize(kWidth, kHeight);

    // The view makes the left control bar with every bar on it, then the child views.
    m_view = new CDravelinView(Links(), this);
    setCentralWidget(m_view);
    // The view's tab switch reaches OnCommand as ID_VIEW_SWITCHBAR, and every relayout of the view
    // refreshes the status bar's view size.
    connect(m_view, &CDravelinView::commandToFrame, this, &CMainFrame::OnCommand);
    connect(m_view, &CDravelinView::viewsResized, this, &CMainFrame::UpdateStatusBar);

    CreateMenus();
    CreateToolBars();
    CreateStatusBar();

    // m_view already exists here, so selecting screen 0 also repaints its name label.
    SetSelectedLiveScreen(0);
    SetSelectedPlayScreen(0);
    m_nFrameRate = 0;
    m_nPollingSeconds = 0;
    m_eventWnd = nullptr;

    // The checked layout comes from the stored VIEW and VIEWSUB pair, so the saved layout shows as
    // checked at start.
    m_nCheckedLayout = Cmd::LayoutCommand(g_Settings.VIEW, g_Settings.VIEWSUB);

    g_Settings.g_nSelectedCamera = 1;
    m_bLayoutChanged = 0;
    // OnTitleTick runs every 1000 ms; its count m_nTickCount also lets OnSizeChanged ignore a
    // shrinking window during the first six ticks.
    m_titleTimer.start(1000, this);

    // Without a createMonitor callback no monitor is made, and StopMonitor then deletes a null
    // pointer.
    if (g_FrameTargets.createMonitor) m_monitor = g_FrameTargets.createMonitor(this);

    // A failure to read the local address is reported, but the frame is still built.
    if (CShare::GetLocalAddress(&g_Settings.g_LocalAddress) != 0)
        MessageBox::Error(this, Mb("ローカルIPアドレスの取得に失敗しました。"));

    g_bKeysOff = 0;

    UpdateCommandUI();
    UpdateStatusBar();
    FrameReports::Install(this);
}

CMainFrame::~CMainFrame() {
    *m_linksLive = false;
    // With m_linksLive already false, any closure from Links called during the rest of the
    // teardown returns null or does nothing.
    FrameReports::Remove(this);
    m_titleTimer.stop();
    StopMonitor();
    if (g_FrameTargets.stopViewer) g_FrameTargets.stopViewer();
    // The event window is deleted through its QPointer; if it was never opened or is already gone,
    // this deletes null.
    delete m_eventWnd.data();
    // Only the registered frame clears the global and the dialogs' main window, so a newer frame's
    // registration survives an older frame's destruction.
    if (s_mainFrame == this) {
        s_mainFrame = nullptr;
        CDialogWindows::SetMainWindow(nullptr);
    }
}

// Closures for the view and its bars; each holds a copy of the shared live flag, so it can outlive
// the frame and checks *live before touching this.
MainWindowLinks CMainFrame::Links() {
    MainWindowLinks links;
    const std::shared_ptr<bool> live = m_linksLive;
    links.window = [this, live]() -> QWidget* { return *live ? this : nullptr; };
    links.selectView = [this, live](int view) {
        if (*live && m_view) m_view->SelectView(view);
    };
    links.selectLiveScreen = [this, live](int screen) {
        if (!*live) return;
        SetSelectedLiveScreen(screen);
        update();
    };
    links.clickLiveScreen = [this, live](int screen) {
        if (!*live || !m_view) return;
        if (CPicStatic* picture = m_view->CameraView()->Picture(screen)) picture->OnLButtonDown();
    };
    // Reports a layout change once: it returns true and clears m_bLayoutChanged, which OnLayout
    // sets, so later calls return false until the next layout command.
    links.takeLayoutChanged = [this, live] {
        if (!*live || !m_bLayoutChanged) return false;
        m_bLayoutChanged = 0;
        return true;
    };
    return links;
}

// Deletes through the QPointer, which is null after the monitor is gone or when none was made.
void CMainFrame::StopMonitor() { delete m_monitor.data(); }

// ---- menus, toolbars, status bar --------------------------------------------------------

QAction* CMainFrame::AddMenuItem(QMenu* menu, int id, const char* text, bool checkable) {
    QAction* action = menu->addAction(QU8(text));
    action->setCheckable(checkable);
    // Each action passes its fixed id to OnCommand, so the menu item and the button for one id
    // take the same path.
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    // Registering the same id twice keeps only the later action in m_commands, and UpdateCommandUI
    // updates only the stored one.
    m_commands[id].menu = action;
    return action;
}

QAction* CMainFrame::AddButton(QToolBar* bar, int id, const QIcon& icon, const QString& text, bool checkable) {
    QAction* action = bar->addAction(icon, text);
    action->setCheckable(checkable);
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    m_commands[id].button = action;
    return action;
}

void CMainFrame::CreateMenus() {
    QMenuBar* bar = menuBar();
    QMenu* file = bar->addMenu(QU8("ファイル(&F)"));
    QAction* save = AddMenuItem(file, Cmd::ID_FILE_SAVE_SETTINGS, "設定を保存\tCtrl+S");
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    addAction(save);  // the accelerator also works while full screen has removed the menu bar
    AddMenuItem(file, Cmd::ID_FILE_SAVE_JPEG, "選択画面の画像をJPG保存(&J)");
    file->addSeparator();
    AddMenuItem(file, Cmd::ID_APP_EXIT, "終了(&X)");

    QMenu* view = bar->addMenu(QU8("表示(&V)"));
    AddMenuItem(view, Cmd::ID_VIEW_1, "画面表示　1/1");
    AddMenuItem(view, Cmd::ID_VIEW_4, "画面表示　1/4");
    AddMenuItem(view, Cmd::ID_VIEW_6, "画面表示　1/6");
    AddMenuItem(view, Cmd::ID_VIEW_9, "画面表示　1/9");
    AddMenuItem(view, Cmd::ID_VIEW_10, "画面表示　1/10");
    AddMenuItem(view, Cmd::ID_VIEW_13, "画面表示　1/13");
    AddMenuItem(view, Cmd::ID_VIEW_16, "画面表示　1/16");
    view->addSeparator();
    AddMenuItem(view, Cmd::ID_VIEW_FULLSCREEN, "全画面表示\tF11");
    AddMenuItem(view, Cmd::ID_VIEW_EVENTWND, "イベント表示画面");
    view->addSeparator();
    AddMenuItem(view, Cmd::ID_VIEW_CTLBAR, "コントロールバー", true);
    AddMenuItem(view, Cmd::ID_VIEW_TOOLBARS, "ツールバー", true);

    QMenu* settings = bar->addMenu(QU8("設定(&S)"));
    AddMenuItem(settings, Cmd::ID_SET_POLING, "ポーリング設定(&P)");
    AddMenuItem(settings, Cmd::ID_SET_OPTION, "オプション設定(&O)");
    AddMenuItem(settings, Cmd::ID_SET_EVENT, "イベント設定(&E)");
    AddMenuItem(settings, Cmd::ID_SET_SNTP, "時刻同期(&T)");

    QMenu* entry = bar->addMenu(QU8("登録(&E)"));
    AddMenuItem(entry, Cmd::ID_ENTRY_CAMERA_MODELS, "カメラ登録（&C）");
    AddMenuItem(entry, Cmd::ID_ENTRY_FTP_USERS, "FTPユーザ(&F)");

    QMenu* info = bar->addMenu(QU8("情報(&I)"));
    AddMenuItem(info, Cmd::ID_INFO_CAMERA_SETTINGS, "カメラ設定一覧（&S）");
    AddMenuItem(info, Cmd::ID_INFO_RECORDINGS, "録画データ一覧（&R）");

    QMenu* help = bar->addMenu(QU8("ヘルプ(&H)"));
    AddMenuItem(help, Cmd::ID_HELP_FILE, "ヘルプ(&H)");
    AddMenuItem(help, Cmd::ID_APP_ABOUT, "バージョン情報(&A)...");

    // Enabled and checked states are refreshed each time a menu opens, besides after every title
    // tick and command.
    for (QMenu* menu : {file, view, settings, entry, info, help})
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);
}

QToolBar* CMainFrame::NewToolBar(const char* title, const char* name, Qt::ToolButtonStyle style) {
    auto* bar = new QToolBar(QU8(title), this);
    bar->setObjectName(QLatin1String(name));
    bar->setIconSize(QSize(24, 24));
    bar->setToolButtonStyle(style);
    return bar;
}

void CMainFrame::CreateToolBars() {
    m_mainBar = NewToolBar("メイン", "mainToolBar", Qt::ToolButtonTextUnderIcon);
    m_mainBar->setAllowedAreas(Qt::AllToolBarAreas);
    // Index i counts separators too, so each button's image follows its table position.
    for (int i = 0; i < static_cast<int>(std::size(kMainButtons)); ++i) {
        const ButtonDef& b = kMainButtons[i];
        if (b.id == 0) {
            m_mainBar->addSeparator();
            continue;
        }
        // The two server switches take their text from the current state; UpdateCommandUI rewrites
        // it after each command and tick.
        QString text = b.id == Cmd::ID_FTP_SWITCH    ? FtpButtonText()
                       : b.id == Cmd::ID_SNTP_SWITCH ? SntpButtonText()
                                                     : QU8(b.text);
        const bool checkable = IsLayoutCommand(b.id) || b.id == Cmd::ID_VIEW_CTLBAR || b.id == Cmd::ID_FTP_SWITCH ||
                               b.id == Cmd::ID_SNTP_SWITCH;
        AddButton(m_mainBar, b.id, ToolbarImages::MainButton(i), text, checkable);
    }
    addToolBar(Qt::TopToolBarArea, m_mainBar);

    m_cameraBar = NewToolBar("カメラ選択", "cameraSelectToolBar", Qt::ToolButtonIconOnly);
    for (int i = 0; i < 16; ++i)
        AddButton(m_cameraBar, Cmd::kCameraSelect[i], ToolbarImages::CameraButton(i), QString::number(i + 1), false);
    addToolBar(Qt::RightToolBarArea, m_cameraBar);

    m_mapBar = NewToolBar("マップアイコン", "mapIconToolBar", Qt::ToolButtonIconOnly);
    for (int i = 0; i < 14; ++i)
        AddButton(m_mapBar, Cmd::ID_MAP_ICON_FIRST + i, ToolbarImages::MapIconButton(i), QU8(kMapIconNames[i]), false);
    addToolBar(Qt::RightToolBarArea, m_mapBar);
    // The map bar is shown only while the map view is current, by OnSwitchBar.
    m_mapBar->hide();

    // The main toolbar's buttons share one height; each is as wide as its text needs.
    int height = 0;
    // The first pass finds the tallest size hint and the second gives every button that height;
    // hints of 40, 44 and 42 give all three 44.
    for (QAction* a : m_mainBar->actions())
        if (QWidget* w = m_mainBar->widgetForAction(a); w && !a->isSeparator()) height = std::max(height, w->sizeHint().height());
    for (QAction* a : m_mainBar->actions())
        if (QWidget* w = m_mainBar->widgetForAction(a); w && !a->isSeparator()) w->setFixedHeight(height);
}

void CMainFrame::CreateStatusBar() {
    QStatusBar* bar = statusBar();
    for (int i = 0; i < 3; ++i) {
        m_statusParts[i] = AsPlainText(new QLabel(bar));  // the recording folder as stored
        m_statusParts[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // Only the third part stretches; OnSizeChanged fixes the widths of the first two.
        bar->addWidget(m_statusParts[i], i == 2 ? 1 : 0);
    }
}

QLabel* CMainFrame::StatusPart(int part) const { return part >= 0 && part < 3 ? m_statusParts[part] : nullptr; }

QAction* CMainFrame::MenuAction(int id) const {
    auto it = m_commands.find(id);
    // Returns null for an id never registered, or registered only as a button.
    return it == m_commands.end() ? nullptr : it->second.menu;
}

QAction* CMainFrame::ButtonAction(int id) const {
    auto it = m_commands.find(id);
    return it == m_commands.end() ? nullptr : it->second.button;
}

// ---- status bar and title ------------------------------------------------------------------

void CMainFrame::SetFrameRate(int framesPerSecond) {
    m_nFrameRate = framesPerSecond;
    // May be called from other threads: m_nFrameRate is written at once, but off the frame's
    // thread the status refresh is queued to the frame's thread.
    if (QThread::currentThread() == thread()) UpdateStatusBar();
    else QMetaObject::invokeMethod(this, [this] { UpdateStatusBar(); }, Qt::QueuedConnection);
}

void CMainFrame::SetPollingTime(int seconds, int value) {
    m_nPollingSeconds = seconds;
    m_nPollingValue = value;
    UpdateStatusBar();
}

void CMainFrame::RefreshStatus() { UpdateStatusBar(); }

void CMainFrame::UpdateStatusBar() {
    // Returns early until CreateStatusBar has made the labels, because viewsResized is connected
    // before they exist.
    if (!m_statusParts[0]) return;
    // The picture area of the first screen shown: screen 1 is out of the layout when the
    // one-screen layout shows another camera, or a later page is shown.
    QSize area;
    if (CPicStatic* picture = m_view->CameraView()->Picture(FirstPlacedScreen(g_Settings.g_PaneRect)))
        area = picture->contentsRect().size().expandedTo({0, 0});
    QString part0 = QU8(" ビューサイズ %1 * %2").arg(area.width()).arg(area.height());
    const int fps = m_nFrameRate;
    // A negative frame rate leaves the rate out of the first part.
    if (fps >= 0) part0 += QU8(" : フレームレート %1 / sec").arg(fps);
    m_statusParts[0]->setText(part0);

    if (g_Settings.POLING != 0) {
        // Seconds are shown as hh:mm:ss; 3725 gives 01:02:05.
        const int s = m_nPollingSeconds;
        m_statusParts[1]->setText(QU8(" ポーリングタイマー: %1:%2:%3")
                                      .arg(s / 3600, 2, 10, QLatin1Char('0'))
                                      .arg((s % 3600) / 60, 2, 10, QLatin1Char('0'))
                                      .arg(s % 60, 2, 10, QLatin1Char('0')));
    } else {
        m_statusParts[1]->setText(QU8(" ポーリングタイマー: 停止"));
    }
    m_statusParts[2]->setText(QU8("録画ディレクトリ:") + QStr(g_Settings.NOWDIR));
}

void CMainFrame::OnTitleTick() {
    QString title = Title();
    // CPU load shows only with DCPURATE set and a cpuLoad callback; values outside 0 to 100 show
    // as unknown, others are truncated, so 37.9 shows 37.
    if (g_Settings.DCPURATE != 0 && g_FrameTargets.cpuLoad) {
        const double cpu = g_FrameTargets.cpuLoad();
        const QString figure = (cpu >= 0.0 && cpu <= 100.0) ? QString::number(static_cast<int>(cpu)) : QU8("不明");
        title += QU8(" / CPU: ") + figure + QU8("%");
    }
    if (g_Settings.DHDDRATE != 0 && g_FrameTargets.diskUse)
        title += QU8(" / HDD: ") + QString::number(g_FrameTargets.diskUse()) + QU8("%");
    setWindowTitle(title);
    // Counts ticks since start for OnSizeChanged.
    ++m_nTickCount;
    UpdateCommandUI();
}

void CMainFrame::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_titleTimer.timerId()) OnTitleTick();
    else QMainWindow::timerEvent(event);
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    OnSizeChanged();
}

void CMainFrame::OnSizeChanged() {
    const int W = width();
    // Status widths follow the window width: at W 1200, part 0 is 450, part 1 is 300 and part 2
    // stretches over the rest; at W 400 both fixed parts are 0.
    const int edge0 = std::max(W - 750, 0);
    const int edge1 = std::max(W - 450, edge0);
    m_statusParts[0]->setFixedWidth(edge0);
    m_statusParts[1]->setFixedWidth(edge1 - edge0);
    UpdateStatusBar();

    const QScreen* display = screen();
    if (!display) return;
    const QSize screenSize = display->geometry().size();
    // A window reaching the screen's width or height sets SCSIZE to 1 and saves; a smaller one
    // resets it to 0 only after six title ticks, so early start-up sizing leaves a saved 1 alone.
    if (W >= screenSize.width() || height() >= screenSize.height()) {
        if (g_Settings.SCSIZE == 0) {
            g_Settings.SCSIZE = 1;
            PublishSettings();
            CConfig().Save();
        }
    } else if (m_nTickCount >= 6 && g_Settings.SCSIZE == 1) {
        g_Settings.SCSIZE = 0;
        PublishSettings();
        CConfig().Save();
    }
}

// ---- selection -----------------------------------------------------------------------------

int CMainFrame::SelectedLiveScreen() const { return g_nSelectedLiveScreen; }
int CMainFrame::SelectedPlayScreen() const { return g_nSelectedPlayScreen; }

void CMainFrame::SetSelectedLiveScreen(int screen) {
    // exchange returns the old screen, so both the old and the new name labels repaint; screens
    // without a label are skipped.
    const int previous = g_nSelectedLiveScreen.exchange(screen);
    if (!m_view) return;
    for (int s : {previous, screen})
        if (QWidget* label = m_view->CameraView()->NameLabel(s)) label->update();
}

void CMainFrame::SetSelectedPlayScreen(int screen) { g_nSelectedPlayScreen = screen; }

// ---- commands ------------------------------------------------------------------------------

bool CMainFrame::IsCommandEnabled(int id) const {
    const FrameTargets& t = g_FrameTargets;
    const bool unmanaged = g_Settings.MANAGE == 0;
    switch (id) {
        case Cmd::ID_FILE_SAVE_JPEG: {
            const int screen = g_nSelectedPlayScreen;
            // JPEG save needs the playback view current and a selected playback screen within
            // range that is not idle.
            return g_Settings.g_nCurrentView == 1 && screen >= 0 && screen < kPlayScreenCount &&
                   g_PlayViewSlot[screen].playState.load() != ScreenState::kPlayIdle;
        }
        // Setting dialogs are enabled only when their callback exists and MANAGE is 0.
        case Cmd::ID_SET_POLING: return t.polingDlg && unmanaged;
        case Cmd::ID_SET_OPTION: return t.optionDlg && unmanaged;
        case Cmd::ID_SET_SNTP: return t.sntpDlg && unmanaged;
        case Cmd::ID_ENTRY_CAMERA_MODELS: return t.cgiListDlg && unmanaged;
        case Cmd::ID_SET_EVENT: return static_cast<bool>(t.eventListDlg);
        case Cmd::ID_ENTRY_FTP_USERS: return static_cast<bool>(t.ftpUserListDlg);
        case Cmd::ID_INFO_CAMERA_SETTINGS: return static_cast<bool>(t.cameraSetListDlg);
        case Cmd::ID_INFO_RECORDINGS: return static_cast<bool>(t.recListDlg);
        case Cmd::ID_VIEW_EVENTWND: return static_cast<bool>(t.createEventWnd);
        case Cmd::ID_FTP_SWITCH: return t.startFtpServer && t.stopFtpServer;
        case Cmd::ID_SNTP_SWITCH: return t.startSntpServer && t.stopSntpServer;
        case Cmd::ID_PRESET: return static_cast<bool>(t.presetDlg);
        case Cmd::ID_VIEWER: return static_cast<bool>(t.startViewer);
        // ID_CTRL_P is always disabled, so OnCommand never acts on it.
        case Cmd::ID_CTRL_P: return false;
        default: break;
    }
    // Ids not listed, layouts and camera selects among them, are enabled; map icons need the
    // mapIconCommand callback.
    if (id >= Cmd::ID_MAP_ICON_FIRST && id <= Cmd::ID_MAP_ICON_LAST) return static_cast<bool>(t.mapIconCommand);
    return true;
}

bool CMainFrame::IsCommandChecked(int id) const {
    // Exactly one layout command shows checked, the one in m_nCheckedLayout.
    if (IsLayoutCommand(id)) return id == m_nCheckedLayout;
    switch (id) {
        case Cmd::ID_VIEW_CTLBAR: return g_Settings.CTLVIEW == 1;
        case Cmd::ID_VIEW_TOOLBARS: return g_Settings.g_bToolBarShown == 1;
        case Cmd::ID_FTP_SWITCH: return g_Settings.RECFTP == 1;
        case Cmd::ID_SNTP_SWITCH: return SntpServerOn();
        default: return false;
    }
}

void CMainFrame::UpdateCommandUI() {
    // A command's menu item and button are enabled alike; only checkable actions take the checked
    // state.
    for (auto& [id, ui] : m_commands) {
        const bool enabled = IsCommandEnabled(id);
        const bool checked = IsCommandChecked(id);
        for (QAction* a : {ui.menu, ui.button}) {
            if (!a) continue;
            a->setEnabled(enabled);
            if (a->isCheckable()) a->setChecked(checked);
        }
    }
    if (QAction* ftp = ButtonAction(Cmd::ID_FTP_SWITCH)) ftp->setText(FtpButtonText());
    if (QAction* sntp = ButtonAction(Cmd::ID_SNTP_SWITCH)) sntp->setText(SntpButtonText());
}

void CMainFrame::OnCommand(int id) {
    // Disabled commands are dropped here, whether they came from a menu, a shortcut or the view's
    // signal.
    if (!IsCommandEnabled(id)) return;
    const FrameTargets& t = g_FrameTargets;
    switch (id) {
        case Cmd::ID_FILE_SAVE_SETTINGS: OnSaveSettings(); break;
        case Cmd::ID_FILE_SAVE_JPEG: OnSaveJpeg(); break;
        case Cmd::ID_APP_EXIT: close(); break;
        case Cmd::ID_APP_ABOUT: emit aboutRequested(); break;
        case Cmd::ID_HELP_FILE: OnHelp(); break;
        case Cmd::ID_VIEW_PREV: OnViewPrev(); break;
        case Cmd::ID_VIEW_FULLSCREEN: OnFullScreen(); break;
        case Cmd::ID_VIEW_EVENTWND: OnEventWnd(); break;
        case Cmd::ID_VIEW_CTLBAR: OnCtlBar(); break;
        case Cmd::ID_VIEW_TOOLBARS: OnToolBars(); break;
        case Cmd::ID_VIEW_SWITCHBAR: OnSwitchBar(); break;
        case Cmd::ID_FTP_SWITCH: SwitchServer(g_Settings.RECFTP, t.startFtpServer, t.stopFtpServer); break;
        case Cmd::ID_SNTP_SWITCH:
            // The switch turns off what it shows on.
            g_Settings.SNTPS = SntpServerOn() ? 1 : 0;
            // SNTPS is first set to the shown state, so SwitchServer stops a running server and
            // starts a stopped one even when the saved setting disagreed.
            SwitchServer(g_Settings.SNTPS, t.startSntpServer, t.stopSntpServer);
            break;
        case Cmd::ID_SET_OPTION: OnOptionDlg(); break;
        case Cmd::ID_SET_POLING: RunDialog(t.polingDlg); break;
        case Cmd::ID_SET_EVENT: RunDialog(t.eventListDlg); break;
        case Cmd::ID_SET_SNTP: RunDialog(t.sntpDlg); break;
        case Cmd::ID_ENTRY_CAMERA_MODELS: RunDialog(t.cgiListDlg); break;
        case Cmd::ID_ENTRY_FTP_USERS: RunDialog(t.ftpUserListDlg); break;
        case Cmd::ID_INFO_CAMERA_SETTINGS: RunDialog(t.cameraSetListDlg); break;
        case Cmd::ID_INFO_RECORDINGS: RunDialog(t.recListDlg); break;
        case Cmd::ID_PRESET: RunDialog(t.presetDlg); break;
        case Cmd::ID_VIEWER: t.startViewer(); break;
        default:
            // Remaining ids are tried as layouts, then as camera selects 1 to 16, then as map
            // icons; any other id does nothing.
            if (IsLayoutCommand(id)) OnLayout(id);
            else if (int camera = CameraOfSelectCommand(id)) OnCameraSelect(camera);
            else if (id >= Cmd::ID_MAP_ICON_FIRST && id <= Cmd::ID_MAP_ICON_LAST) t.mapIconCommand(id);
            break;
    }
    // Menu and toolbar state are refreshed after every command, including ones that did nothing.
    UpdateCommandUI();
}

void CMainFrame::RunDialog(const std::function<void(QWidget*)>& dialog) {
    if (dialog) dialog(this);
}

void CMainFrame::OnSaveSettings() {
    // Map data is saved whatever the settings save returned; a failure text from SaveForCommand is
    // shown as the error.
    const std::optional<std::string> failure = CConfig().SaveForCommand();
    if (g_FrameTargets.saveMapData) g_FrameTargets.saveMapData();
    if (!failure) MessageBox::Show(this, Mb("設定を保存しました。"));
    else MessageBox::Error(this, *failure);
}

void CMainFrame::OnSaveJpeg() {
    const ScreenState& screen = g_PlayViewSlot[g_nSelectedPlayScreen];
    const ScreenSize size = screen.ImageSize();
    // A zero width or height means no picture on the selected playback screen.
    if (size.width == 0 || size.height == 0) {
        MessageBox::Error(this, Mb("画像データが表示されていません。"));
        return;
    }
    std::string path;
    // A nonzero return from SelectSaveFile ends the save without a message.
    if (SelectSaveFile(path, 1) != 0) return;
    // Encoded before the file is touched, and written whole or not at all.
    std::vector<std::uint8_t> jpeg;
    if (CDiv::SavePaneJpeg(screen, jpeg) != 0) {
        MessageBox::Error(this, Mb("画像データの保存に失敗しました。"));
        return;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
    // The path is converted to the file-system encoding before the write.
    if (!AtomicFile::Replace(TextCodec::ToFsName(path), bytes)) {
        MessageBox::Error(this, StrFormat("File Open Error \n  path = %s", path.c_str()));
        return;
    }
    MessageBox::Show(this, Mb("画像データを保存しました。"));
}

void CMainFrame::OnLayout(int id) {
    m_nCheckedLayout = id;

    const int view = g_Settings.VIEW;
    // g_nPrevView keeps the layout to go back to; switching to one screen from one screen keeps
    // the older value, so going back does not return to one screen.
    if (id != Cmd::ID_VIEW_1 || view != 1) g_Settings.g_nPrevView = view;
    g_Settings.g_nPrevViewSub = g_Settings.VIEWSUB;

    g_Settings.VIEW = Cmd::LayoutScreens(id);
    // The two 2-screen commands share VIEW 2 and differ only by VIEWSUB 2 or 3; other layouts keep
    // the old VIEWSUB.
    if (id == Cmd::ID_VIEW_2A) g_Settings.VIEWSUB = 2;
    if (id == Cmd::ID_VIEW_2B) g_Settings.VIEWSUB = 3;
    // Only the one-screen layout keeps the chosen camera; OnCameraSelect sets the camera before
    // calling here.
    if (id != Cmd::ID_VIEW_1) g_Settings.g_nSelectedCamera = 1;
    PublishSettings();

    // The flag is read and cleared through the takeLayoutChanged link.
    m_bLayoutChanged = 1;
    // Scrolling starts again from the first page of the new layout.
    g_Settings.g_nScrollPage = 0;
    m_view->ResizeViews();
    UpdateStatusBar();

    // Going back from these layouts stays in them.
    if (id == Cmd::ID_VIEW_10) g_Settings.g_nPrevView = 10;
    if (id == Cmd::ID_VIEW_13) g_Settings.g_nPrevView = 13;
    UpdateCommandUI();
}

void CMainFrame::OnCameraSelect(int camera) {
    // With scrolling on, the camera zoom is refused with a message and nothing changes.
    if (g_Settings.SCROLLVIEW == 1) {
        MessageBox::Show(this, Mb("スクロール機能を無効設定としてください。\nスクロール機能が有効の場合は特定画面の"
                                  "ズームアップ機能は動作しません。"));
        return;
    }
    g_Settings.g_nSelectedCamera = camera;
    // Remembers the current multi-screen layout before switching to one screen.
    if (g_Settings.VIEW != 1) g_Settings.g_nPrevView = g_Settings.VIEW;
    OnLayout(Cmd::ID_VIEW_1);
}

void CMainFrame::OnViewPrev() {
    g_Settings.g_nSelectedCamera = 1;
    const int previous = g_Settings.g_nPrevView;
    // A stored previous layout of 2 is never restored, and one without a layout command does
    // nothing; OnLayout stores 10 and 13 for those layouts, so going back returns there.
    if (previous == 2) return;
    if (int id = Cmd::LayoutCommand(previous, 0)) OnLayout(id);
}

void CMainFrame::OnFullScreen() {
    if (g_Settings.g_bFullScreen == 0) {
        // Entering full screen switches to the camera view, lays out without bar or strip offset,
        // hides the menu, caption, both toolbars and status bar, then maximises.
        g_Settings.g_bFullScreen = 1;
        if (g_Settings.g_nCurrentView != 0) m_view->SelectView(0);
        m_view->ResizeViews();
        menuBar()->hide();
        SetCaption(false);
        m_mainBar->hide();
        m_cameraBar->hide();
        statusBar()->hide();
        showMaximized();
    } else {
        // Leaving restores the caption and bars before showNormal and lays out again afterwards.
        g_Settings.g_bFullScreen = 0;
        SetCaption(true);
        menuBar()->show();
        m_mainBar->show();
        m_cameraBar->show();
        statusBar()->show();
        showNormal();
        m_view->ResizeViews();
    }
}

void CMainFrame::SetCaption(bool shown) {
    // Changed on the shown window itself: QWidget::setWindowFlag would hide and show it
    // again, and a window manager may then keep the maximised state while the window
    // leaves full screen.
    overrideWindowFlags(windowFlags().setFlag(Qt::FramelessWindowHint, !shown));
    // The native window, when it exists, takes the same flags directly.
    if (QWindow* window = windowHandle()) window->setFlags(windowFlags());
}

void CMainFrame::OnCtlBar() {
    if (g_Settings.CTLVIEW != 1) {
        // Turning the bar on resets its width to CCtlBar::kWidth; turning it off keeps the width,
        // and BarWidth then reports 0.
        g_Settings.g_nCtlBarWidth = CCtlBar::kWidth;
        g_Settings.CTLVIEW = 1;
    } else {
        g_Settings.CTLVIEW = 0;
    }
    PublishSettings();
    m_view->ResizeViews();
}

void CMainFrame::OnToolBars() {
    // The main and camera select bars toggle together, the map bar not; the state is kept in
    // g_bToolBarShown.
    const bool show = g_Settings.g_bToolBarShown != 1;
    m_mainBar->setVisible(show);
    m_cameraBar->setVisible(show);
    g_Settings.g_bToolBarShown = show ? 1 : 0;
}

void CMainFrame::OnSwitchBar() {
    const bool map = g_Settings.g_nCurrentView == 2;
    m_mapBar->setVisible(map);
    m_cameraBar->setVisible(!map);
}

// flag is RECFTP or SNTPS; a failed start puts it back to 0 so the switch shows what runs, and the
// result is saved either way.
void CMainFrame::SwitchServer(int& flag, const std::function<bool()>& start, const std::function<void()>& stop) {
    if (flag != 1) {
        flag = 1;
        if (!start()) flag = 0;  // the switch shows what runs
    } else {
        flag = 0;
        stop();
    }
    PublishSettings();
    CConfig().Save();
}

void CMainFrame::OnOptionDlg() {
    const FrameTargets& t = g_FrameTargets;
    // optionDlg is called unchecked; OnCommand only reaches this when IsCommandEnabled found it
    // set.
    t.optionDlg(this);
    // Without CPU display the title is reset at once rather than on the next tick; with RECMODE 1
    // a running FTP server is stopped.
    if (g_Settings.DCPURATE == 0) setWindowTitle(Title());
    if (g_Settings.RECMODE == 1 && t.ftpServerRunning && t.ftpServerRunning() && t.stopFtpServer) t.stopFtpServer();
}

void CMainFrame::OnEventWnd() {
    // Open, hidden or not: shown again with the rows it has gathered meanwhile.
    if (m_eventWnd) {
        m_eventWnd->show();
        m_eventWnd->raise();
        m_eventWnd->activateWindow();
        return;
    }
    // The window is created only on first use; the QPointer becomes null if it is deleted, so the
    // next command creates it again.
    m_eventWnd = g_FrameTargets.createEventWnd();
    if (m_eventWnd) m_eventWnd->show();
}

void CMainFrame::OnHelp() {
    if (!OpenHelpFile()) MessageBox::Error(this, HelpFileErrorText());
}
