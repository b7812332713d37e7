/*
 * Builds the network camera bar's window as a view over theCameraCtlBarCore. List clicks and the
 * twelve buttons go to the core, and the core calls back to rebuild rows, toggle buttons, open the
 * camera dialog and boxes, and arm timers. Two flags govern the buttons, the commands switch and
 * the camera-control switch, and ApplyButtonStates merges them whenever either changes.
 * OnInitDialog must follow construction: it attaches the window, starts the one-second tick, may
 * start polling and opens the log. The destructor detaches from the core and stops the SNTP server
 * and the log.
 */
#include "video/bars/widgets/CameraCtlBar.h"

#include "app/Config.h"
#include "app/LogFile.h"
#include "app/Settings.h"
#include "app/widgets/DialogControls.h"
#include "app/widgets/FrameTargets.h"
#include "app/widgets/MessageBox.h"
#include "app/widgets/QtText.h"
#include "platform/TextCodec.h"
#include "video/bars/CameraCtlBarCore.h"
#include "video/bars/widgets/BarWidgets.h"
#include "video/bars/widgets/CameraDlg.h"
#include "video/bars/widgets/PMsgDlg.h"
#include "video/screens/widgets/CameraView.h"
#include "video/screens/widgets/PicStatic.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimerEvent>
#include <QTreeWidget>

#include <optional>

// QPointer turns null once the window is destroyed.
QPointer<CCameraCtlBar> theCameraCtlBar;

namespace {

// Nine columns, none elided; FillRow and MakeBarList use the same count of nine.
const BarColumn kColumns[9] = {{"ステータス", 80}, {"名称", 100}, {"IP アドレス", 100}, {"ポート", 40}, {"表示画面", 40},
                               {"FPS", 40},        {"ユーザ名", 80}, {"パスワード", 80}, {"ST", 20}};

}  // namespace

CCameraCtlBar::CCameraCtlBar(QWidget* parent, MainWindowLinks links) : QWidget(parent), m_links(std::move(links)) {
    SetBarColours(this);
    m_frame = new QGroupBox(this);
    m_list = MakeBarList(this, QStringLiteral("list1005"), kColumns, 9);
    WidenColumnToText(m_list, m_list->header(), 2, QStringLiteral("255.255.255.255"));  // a whole address
    connect(m_list, &QTreeWidget::itemClicked, this, [] { theCameraCtlBarCore->OnClickList(); });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [] { theCameraCtlBarCore->OnDblclkList(); });

    AddButton(kAdd, "追加");
    AddButton(kEdit, "編集");
    AddButton(kDelete, "削除");
    AddButton(kConnect, "接続");
    AddButton(kDisconnect, "切断");
    AddButton(kHome, "○");
    AddButton(kUp, "↑");
    AddButton(kDown, "↓");
    AddButton(kLeft, "←");
    AddButton(kRight, "→");
    AddButton(kZoomIn, "▲");
    AddButton(kZoomOut, "▼");
    m_zoomLabel = new QLabel(QU8("ズーム:"), this);

    // A single loop connects every button to OnCommand with its id. The id = id capture copies the
    // structured binding, which a C++17 lambda cannot capture directly.
    for (auto& [id, button] : m_buttons) connect(button, &QPushButton::clicked, this, [this, id = id] { OnCommand(id); });

    m_stepTimer.setSingleShot(true);
    connect(&m_stepTimer, &QTimer::timeout, this, [] { theCameraCtlBarCore->Step(); });
    // The buttons take their first enabled state from the two flags' initial values.
    ApplyButtonStates();
}

// Stops the timers, detaches from the core and closes any wait dialog. It then stops the SNTP
// server through its optional hook and closes the log if the log still exists.
CCameraCtlBar::~CCameraCtlBar() {
    m_timer.stop();
    m_stepTimer.stop();
    if (theCameraCtlBarCore.Exists()) theCameraCtlBarCore->Attach(nullptr);
    delete m_waitDlg.data();
    if (g_FrameTargets.stopSntpServer) g_FrameTargets.stopSntpServer();
    if (theLog.Exists()) theLog->Close(true);
}

QPushButton* CCameraCtlBar::AddButton(int id, const char* text) {
    QPushButton* button = MakeBarButton(this, id, text);
    m_buttons[id] = button;
    return button;
}

QPushButton* CCameraCtlBar::Button(int id) const {
    auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

// The four arrows pass 100 to the core, while zoom and home pass 0; an id with no case does
// nothing.
void CCameraCtlBar::OnCommand(int id) {
    CCameraCtlBarCore& core = *theCameraCtlBarCore;
    switch (id) {
        case kAdd: core.OnAdd(); break;
        case kEdit: core.OnEdit(); break;
        case kDelete: core.OnDelete(); break;
        case kConnect: core.OnConnect(); break;
        case kDisconnect: core.OnDisconnect(); break;
        case kUp: core.CameraControl(CCameraCtlBarCore::kUp, 100); break;
        case kDown: core.CameraControl(CCameraCtlBarCore::kDown, 100); break;
        case kLeft: core.CameraControl(CCameraCtlBarCore::kLeft, 100); break;
        case kRight: core.CameraControl(CCameraCtlBarCore::kRight, 100); break;
        case kZoomIn: core.CameraControl(CCameraCtlBarCore::kZoomIn, 0); break;
        case kZoomOut: core.CameraControl(CCameraCtlBarCore::kZoomOut, 0); break;
        case kHome: core.CameraControl(CCameraCtlBarCore::kHome, 0); break;
        default: break;
    }
}

void CCameraCtlBar::PressButton(int id) {
    if (QPushButton* b = Button(id); b && b->isEnabled()) b->click();
}

// Attaching before the core's OnInitDialog lets the core reach this view. Polling starts only when
// a starter is given, with the core and this window.
void CCameraCtlBar::OnInitDialog(const PollingStart& startPolling) {
    theCameraCtlBarCore->Attach(this);
    theCameraCtlBarCore->OnInitDialog();
    m_timer.start(1000, this);
    if (startPolling) startPolling(*theCameraCtlBarCore, *this);
    // One box at most: the folder or log file that could not be made, else a program
    // folder in which nothing can be saved.
    if (theLog->Start() != 0) MessageBox::Error(this, Mb("Log File Open Error。") + theLog->StartFailure());
    else if (const std::optional<std::string> trouble = CConfig::AppDirTrouble()) MessageBox::Error(this, *trouble);
}

void CCameraCtlBar::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_timer.timerId()) OnTimer();
    else QWidget::timerEvent(event);
}

void CCameraCtlBar::OnTimer() { theCameraCtlBarCore->OnTimer(); }

// Passes a live-screen click to the core with the screen's index.
void CCameraCtlBar::OnScreenClicked(int screen) { theCameraCtlBarCore->OnScreenClicked(screen); }

// The bottom rows match the analog bar, but the list starts at y 170 to make room for the control
// cross. For a 300x500 bar the list is 272x250 at (14,170), and the two button rows are at y 426
// and 450.
void CCameraCtlBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int w = width(), h = height();
    m_frame->setGeometry(8, 12, w - 16, h - 30);
    m_list->setGeometry(14, 170, w - 14 - 14, h - 80 - 170);
    const int row1 = h - 74, row2 = h - 50;
    Button(kAdd)->setGeometry(13, row1, 70, 22);
    Button(kEdit)->setGeometry(13 + 72, row1, 70, 22);
    Button(kDelete)->setGeometry(13 + 144, row1, 70, 22);
    Button(kConnect)->setGeometry(13, row2, 106, 22);
    Button(kDisconnect)->setGeometry(13 + 108, row2, 106, 22);
    // The camera-control cross above the list, the zoom pair beside it.
    const int size = 36, x0 = 28, y0 = 34;
    Button(kUp)->setGeometry(x0 + size, y0, size, size);
    Button(kLeft)->setGeometry(x0, y0 + size, size, size);
    Button(kHome)->setGeometry(x0 + size, y0 + size, size, size);
    Button(kRight)->setGeometry(x0 + 2 * size, y0 + size, size, size);
    Button(kDown)->setGeometry(x0 + size, y0 + 2 * size, size, size);
    const int zx = x0 + 3 * size + 24;
    m_zoomLabel->setGeometry(zx, y0, 60, 20);
    // Zoom in sits at y 56 under the label, and zoom out 4 pixels below it at y 96.
    Button(kZoomIn)->setGeometry(zx, y0 + 22, size, size);
    Button(kZoomOut)->setGeometry(zx, y0 + 22 + size + 4, size, size);
}

// ---- the list ------------------------------------------------------------------------------

void CCameraCtlBar::FillRow(int row) {
    const CCameraCtlBarCore& core = *theCameraCtlBarCore;
    // Each cell's text comes from the core; a row missing from the list is left as it is.
    FillBarRow(m_list, row, 9, core.RowImage(row), core.RowMarked(row), [&core, row](int column) { return core.CellText(row, column); });
}

int CCameraCtlBar::SelectedRow() const { return SelectedBarRow(m_list); }

void CCameraCtlBar::SelectRow(int row) { SelectBarRow(m_list, row); }

void CCameraCtlBar::RowInserted(int row) {
    // The blank item goes in first so that FillRow finds it, and the list's indices keep matching
    // the core's rows.
    m_list->insertTopLevelItem(row, new QTreeWidgetItem);
    FillRow(row);
}

void CCameraCtlBar::RowRemoved(int row) { delete m_list->takeTopLevelItem(row); }

void CCameraCtlBar::RowChanged(int row) { FillRow(row); }

void CCameraCtlBar::RowsReset() {
    m_list->clear();
    // Rebuilds one row per core row, in order from 0.
    for (int row = 0; row < theCameraCtlBarCore->RowCount(); ++row) RowInserted(row);
}

// ---- buttons -------------------------------------------------------------------------------

void CCameraCtlBar::ApplyButtonStates() {
    for (auto& [id, button] : m_buttons) {
        // Ids from kUp to kHome count as camera-control buttons and need both flags; the others
        // need only m_commandsEnabled. The list follows the commands flag alone.
        const bool control = id >= kUp && id <= kHome;
        button->setEnabled(m_commandsEnabled && (!control || m_controlEnabled));
    }
    m_list->setEnabled(m_commandsEnabled);
}

void CCameraCtlBar::SetControlButtonsEnabled(bool enabled) {
    m_controlEnabled = enabled;
    ApplyButtonStates();
}

void CCameraCtlBar::SetCommandsEnabled(bool enabled) {
    m_commandsEnabled = enabled;
    ApplyButtonStates();
}

// ---- boxes, dialogs and waits --------------------------------------------------------------

void CCameraCtlBar::ShowMessage(const std::string& text, NoticeIcon icon) { MessageBox::Show(this, text, MessageBox::IconOf(icon)); }

bool CCameraCtlBar::AskOkCancel(const std::string& text) {
    return MessageBox::Show(this, text, QMessageBox::Information, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

bool CCameraCtlBar::RunCameraDlg(CameraDlgData& fields) {
    // Works on a copy, so Cancel leaves fields as they were; the dialog also gets the core's model
    // list.
    CCameraDlg dlg(theCameraCtlBarCore->Models(), window());
    dlg.m_data = fields;
    if (dlg.exec() != QDialog::Accepted) return false;
    fields = dlg.m_data;
    return true;
}

void CCameraCtlBar::ScheduleStep(int ms) { m_stepTimer.start(ms); }

void CCameraCtlBar::ShowWaitDialog(const std::string& text) {
    // Deletes any wait dialog that is open before showing the new one.
    m_waitDlg = OpenWaitDialog(this, m_waitDlg, text, m_links.MainWindow());
}

void CCameraCtlBar::CloseWaitDialog() { delete m_waitDlg.data(); }

// ---- the main window -----------------------------------------------------------------------

bool CCameraCtlBar::HasMainWindow() const { return m_links.MainWindow() != nullptr; }
void CCameraCtlBar::ShowCameraView() { ShowCameraViewOf(m_links); }
void CCameraCtlBar::SetSelectedLiveScreen(int screen) {
    if (m_links.selectLiveScreen) m_links.selectLiveScreen(screen);
}
void CCameraCtlBar::ClickScreen(int screen) {
    if (m_links.clickLiveScreen) m_links.clickLiveScreen(screen);
}

void CCameraCtlBar::StartSntpServer() {
    // A missing start hook leaves the settings alone; SNTPS is cleared and published only when the
    // hook exists and reports failure.
    if (!g_FrameTargets.startSntpServer || g_FrameTargets.startSntpServer()) return;
    // The switch shows that the server does not run.
    g_Settings.SNTPS = 0;
    PublishSettings();
}
