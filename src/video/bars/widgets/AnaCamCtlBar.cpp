/*
 * Builds the analog camera bar's window as a thin view over theAnaCamCtlBarCore. Clicks, button
 * presses and timer ticks go to the core, and the core calls back through the view methods here to
 * rebuild rows, enable commands, show boxes and dialogs and arm timers. OnInitDialog must follow
 * construction to attach the window and start the one-second tick, and the destructor detaches it
 * again. Three kinds of timer live here: the QBasicTimer tick, a single-shot step timer that the
 * core rearms, and up to 64 reader timers that are made on first use.
 */
#include "video/bars/widgets/AnaCamCtlBar.h"

#include "app/widgets/MessageBox.h"
#include "app/widgets/QtText.h"
#include "video/bars/AnaCamCtlBarCore.h"
#include "video/bars/widgets/AnalogDlg.h"
#include "video/bars/widgets/BarWidgets.h"

#include <QGroupBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimerEvent>
#include <QTreeWidget>

// QPointer turns null once the window is destroyed, so holders can test it before use.
QPointer<CAnaCamCtlBar> theAnaCamCtlBar;

namespace {

// A name longer than its column is elided there.
const BarColumn kColumns[CAnaCamCtlBarCore::kColumns] = {
    {"ステータス", 80}, {"名称", 100, true}, {"デバイス", 100}, {"Input", 30}, {"表示画面", 40}, {"動体検知", 30},
    {"フレームレート", 30}, {"前保存", 30},  {"後保存", 30},   {"感度", 30}, {"ST", 20}};

}  // namespace

CAnaCamCtlBar::CAnaCamCtlBar(QWidget* parent, MainWindowLinks links) : QWidget(parent), m_links(std::move(links)) {
    SetBarColours(this);
    m_frame = new QGroupBox(this);
    m_list = MakeBarList(this, QStringLiteral("list1027"), kColumns, CAnaCamCtlBarCore::kColumns);
    // The clicked item is not passed on; the core gets only the notification.
    connect(m_list, &QTreeWidget::itemClicked, this, [] { theAnaCamCtlBarCore->OnClickList(); });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [] { theAnaCamCtlBarCore->OnDblclkList(); });

    // Each command has a control id, a UTF-8 label and a captureless lambda, which converts to the
    // plain function pointer run.
    struct Command {
        int id;
        const char* text;
        void (*run)();
    };
    const Command commands[] = {
        {kDetect, "検出", [] { theAnaCamCtlBarCore->OnDetect(); }},
        {kEdit, "編集", [] { theAnaCamCtlBarCore->OnEdit(); }},
        {kDelete, "削除", [] { theAnaCamCtlBarCore->OnDelete(); }},
        {kConnect, "接続", [] { theAnaCamCtlBarCore->OnConnect(); }},
        {kDisconnect, "切断", [] { theAnaCamCtlBarCore->OnDisconnect(); }},
    };
    // AddButton records each button in m_buttons by id, which Button, PressButton, resizeEvent and
    // SetCommandsEnabled look up.
    for (const Command& c : commands) connect(AddButton(c.id, c.text), &QPushButton::clicked, this, c.run);

    // Single-shot: each ScheduleStep arms one Step of the core, and a restart before it fires
    // replaces the pending delay.
    m_stepTimer.setSingleShot(true);
    connect(&m_stepTimer, &QTimer::timeout, this, [] { theAnaCamCtlBarCore->Step(); });
}

// The timers stop first so that no tick reaches the core during teardown, and the core is detached
// before StopAll. Exists() covers a core that is already gone.
CAnaCamCtlBar::~CAnaCamCtlBar() {
    m_timer.stop();
    m_stepTimer.stop();
    if (theAnaCamCtlBarCore.Exists()) {
        theAnaCamCtlBarCore->Attach(nullptr);
        theAnaCamCtlBarCore->StopAll();
    }
    // Deleting the null pointer of a closed or never-opened dialog does nothing.
    delete m_waitDlg.data();
}

// Attaching before the core's OnInitDialog lets the core reach this view during its setup; the
// tick starts last.
void CAnaCamCtlBar::OnInitDialog() {
    theAnaCamCtlBarCore->Attach(this);
    theAnaCamCtlBarCore->OnInitDialog();
    m_timer.start(1000, this);
}

QPushButton* CAnaCamCtlBar::AddButton(int id, const char* text) {
    QPushButton* button = MakeBarButton(this, id, text);
    m_buttons[id] = button;
    return button;
}

QPushButton* CAnaCamCtlBar::Button(int id) const {
    auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

void CAnaCamCtlBar::PressButton(int id) {
    // An unknown id or a disabled button is ignored, as it would be for a user's click.
    if (QPushButton* b = Button(id); b && b->isEnabled()) b->click();
}

// Only the QBasicTimer's events arrive here; the QTimers report through signals.
void CAnaCamCtlBar::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_timer.timerId()) OnTimer();
    else QWidget::timerEvent(event);
}

void CAnaCamCtlBar::OnTimer() { theAnaCamCtlBarCore->OnTimer(); }

// Layout in fixed pixels: the list stretches and the button rows sit 74 and 50 pixels above the
// bottom. For a 300x500 bar the list is 272x380 at (14,40) and Detect is at y 426.
void CAnaCamCtlBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int w = width(), h = height();
    m_frame->setGeometry(8, 12, w - 16, h - 30);
    m_list->setGeometry(14, 40, w - 28, h - 120);
    Button(kDetect)->setGeometry(13, h - 74, 70, 22);
    Button(kEdit)->setGeometry(84, h - 74, 70, 22);
    Button(kDelete)->setGeometry(155, h - 74, 70, 22);
    Button(kConnect)->setGeometry(13, h - 50, 106, 22);
    Button(kDisconnect)->setGeometry(120, h - 50, 106, 22);
}

// ---- the list ------------------------------------------------------------------------------

void CAnaCamCtlBar::FillRow(int row) {
    // If the row does not exist in the list, FillBarRow leaves it unchanged.
    const CAnaCamCtlBarCore& core = *theAnaCamCtlBarCore;
    FillBarRow(m_list, row, CAnaCamCtlBarCore::kColumns, core.RowImage(row), core.RowMarked(row),
               [&core, row](int column) { return core.CellText(row, column); });
}

int CAnaCamCtlBar::SelectedRow() const { return SelectedBarRow(m_list); }

void CAnaCamCtlBar::SelectRow(int row) { SelectBarRow(m_list, row); }

// A blank item goes in first so that FillRow finds it; later rows shift down, which keeps the
// list's indices equal to the core's row numbers.
void CAnaCamCtlBar::RowInserted(int row) {
    m_list->insertTopLevelItem(row, new QTreeWidgetItem);
    FillRow(row);
}

// An out-of-range row yields null, and deleting null does nothing.
void CAnaCamCtlBar::RowRemoved(int row) { delete m_list->takeTopLevelItem(row); }

void CAnaCamCtlBar::RowChanged(int row) { FillRow(row); }

void CAnaCamCtlBar::RowsReset() {
    m_list->clear();
    // For example, three core rows give RowInserted(0), (1) and (2) in that order.
    for (int row = 0; row < theAnaCamCtlBarCore->RowCount(); ++row) RowInserted(row);
}

// All the buttons and the list switch together; no button keeps a state of its own.
void CAnaCamCtlBar::SetCommandsEnabled(bool enabled) {
    for (auto& [id, button] : m_buttons) button->setEnabled(enabled);
    m_list->setEnabled(enabled);
}

// ---- boxes, dialogs and waits --------------------------------------------------------------

void CAnaCamCtlBar::ShowMessage(const std::string& text, NoticeIcon icon) { MessageBox::Show(this, text, MessageBox::IconOf(icon)); }

bool CAnaCamCtlBar::AskOkCancel(const std::string& text) {
    return MessageBox::Show(this, text, QMessageBox::Information, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

// Works on a copy, so fields change only on OK.
bool CAnaCamCtlBar::RunAnalogDlg(AnalogDlgData& fields) {
    CAnalogDlg dlg(window());
    dlg.m_data = fields;
    if (dlg.exec() != QDialog::Accepted) return false;
    fields = dlg.m_data;
    return true;
}

void CAnaCamCtlBar::ScheduleStep(int ms) { m_stepTimer.start(ms); }

// Any wait dialog already open is deleted, so one at most exists.
void CAnaCamCtlBar::ShowWaitDialog(const std::string& text) {
    m_waitDlg = OpenWaitDialog(this, m_waitDlg, text, m_links.MainWindow());
}

void CAnaCamCtlBar::CloseWaitDialog() { delete m_waitDlg.data(); }

// Slots outside 0..63 are ignored. A period of zero or less stops the timer but keeps it. The
// first positive period makes a precise timer that passes its slot to the core, and later calls
// restart it with the new period.
void CAnaCamCtlBar::SetReaderTimer(int slot, int periodMs) {
    if (slot < 0 || slot >= static_cast<int>(m_readerTimers.size())) return;
    std::unique_ptr<QTimer>& timer = m_readerTimers[static_cast<std::size_t>(slot)];
    if (periodMs <= 0) {
        if (timer) timer->stop();
        return;
    }
    if (!timer) {
        timer = std::make_unique<QTimer>();
        timer->setTimerType(Qt::PreciseTimer);
        connect(timer.get(), &QTimer::timeout, this, [slot] { theAnaCamCtlBarCore->OnReaderTimer(slot); });
    }
    timer->start(periodMs);
}

int CAnaCamCtlBar::ReaderTimerPeriod(int slot) const {
    if (slot < 0 || slot >= static_cast<int>(m_readerTimers.size())) return 0;
    const std::unique_ptr<QTimer>& timer = m_readerTimers[static_cast<std::size_t>(slot)];
    // Zero covers a timer that was never made and one that is stopped.
    return timer && timer->isActive() ? timer->interval() : 0;
}

// ---- the main window -----------------------------------------------------------------------

bool CAnaCamCtlBar::HasMainWindow() const { return m_links.MainWindow() != nullptr; }
void CAnaCamCtlBar::ShowCameraView() { ShowCameraViewOf(m_links); }
// Each link is optional; an unset callback makes the call do nothing.
void CAnaCamCtlBar::SetSelectedLiveScreen(int screen) {
    if (m_links.selectLiveScreen) m_links.selectLiveScreen(screen);
}
void CAnaCamCtlBar::ClickScreen(int screen) {
    if (m_links.clickLiveScreen) m_links.clickLiveScreen(screen);
}
