/*
 * Connects the Qt side to CWatchdogCore. The check timer feeds OnTimer, a 50 ms step timer feeds
 * Step while the core is Busy, and the tray menu item and the termination pipe both call Exit.
 * After each call, FollowCore starts or stops the step timer. Once the core is Done, it stops both
 * timers, hides the tray icon and emits finished. The class reports for the core itself, writing
 * to its log file and showing at most one non-modal error box. Members are built in declaration
 * order, so m_station and m_listener exist before m_core takes references to them.
 */
#include "watchdog/widgets/DummyDlg.h"

#include "app/AppNames.h"
#include "platform/AliveDatagram.h"
#include "platform/EnvOption.h"
#include "platform/ProcessSignals.h"
#include "platform/ProgramDir.h"
#include "platform/TextCodec.h"
#include "watchdog/widgets/MasterNames.h"

#include <QPainter>
#include <QSocketNotifier>
#include <QSystemTrayIcon>

#include <unistd.h>

namespace {

// Phase deadlines are checked this often, so a phase wait can end up to 50 ms late.
constexpr int kStepMs = 50;

// Reports arrive as CP932, while the box needs a QString built from UTF-8.
QString FromCp932(const std::string& text) { return QString::fromStdString(TextCodec::Cp932ToUtf8(text)); }

// The tray picture: a camera body with its lens on a dark tile.
QIcon TrayIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(40, 40, 40));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(0, 0, 32, 32), 5, 5);
    p.setBrush(QColor(30, 160, 60));
    p.drawRoundedRect(QRectF(4, 9, 20, 15), 2, 2);
    p.drawPolygon(QPolygonF({QPointF(24, 13), QPointF(30, 9), QPointF(30, 24), QPointF(24, 20)}));
    p.setBrush(QColor(230, 230, 230));
    p.drawEllipse(QRectF(9, 12, 9, 9));
    return QIcon(pixmap);
}

}  // namespace

DummyDlg::DummyDlg()
    : m_station(ProgramDir::ExecutableDir() + "/Kavorn", kAppTitle),
      m_listener(AliveDatagram::Port()),
      m_core(m_station, m_listener, *this) {
    setObjectName(QStringLiteral("DravelinMaster"));
    QAction* exit = m_menu.addAction(QString::fromUtf8("Kavornを終了する"));
    exit->setObjectName(QString::number(ID_EXIT_MAIN_PROGRAM));
    connect(exit, &QAction::triggered, this, &DummyDlg::OnExitMainProgram);
    connect(&m_timer, &QTimer::timeout, this, &DummyDlg::OnTimer);
    connect(&m_stepTimer, &QTimer::timeout, this, &DummyDlg::OnStep);
}

DummyDlg::~DummyDlg() {
    m_timer.stop();
    m_stepTimer.stop();
    m_log.Close(true);  // the watchdog's log writes no stop line
    delete m_tray;
    // A box closed by the operator has already deleted itself, and the QPointer then gives null,
    // so this delete does nothing.
    delete m_box.data();
}

void DummyDlg::OnInitDialog() {
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = new QSystemTrayIcon(TrayIcon(), this);
        m_tray->setToolTip(QString::fromUtf8(kMasterTitle));
        m_tray->setContextMenu(&m_menu);  // the right button; the left does nothing
        m_tray->show();
    }
    if (const int fd = ProcessSignals::TerminationPipe(); fd >= 0) {
        m_termination = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(m_termination.get(), &QSocketNotifier::activated, this, [this, fd] {
            char buffer[16];
            // Reads until no more bytes come, so that the readable state is cleared before the
            // exit.
            while (::read(fd, buffer, sizeof buffer) > 0) {
            }
            OnExitMainProgram();
        });
    }
    m_core.Begin(std::chrono::steady_clock::now());
    // Without the test variable the tick is 1000 ms.
    m_timer.start(EnvOption::Int("KAVORN_TEST_WATCHDOG_TICK_MS", 10, 1000).value_or(1000));
    // Begin leaves the core in Starting after a successful start, so this starts the step timer.
    FollowCore();
    // A termination that came before the notifier was connected is still acted on here.
    if (ProcessSignals::TerminationRequested()) OnExitMainProgram();
}

void DummyDlg::OnExitMainProgram() {
    m_core.Exit(std::chrono::steady_clock::now());
    FollowCore();
}

void DummyDlg::OnTimer() {
    m_core.OnTimer(std::chrono::steady_clock::now());
    FollowCore();
}

void DummyDlg::OnStep() {
    m_core.Step(std::chrono::steady_clock::now());
    FollowCore();
}

void DummyDlg::FollowCore() {
    if (m_core.Done()) {
        m_timer.stop();
        m_stepTimer.stop();
        if (m_tray) m_tray->hide();
        emit finished();
        return;
    }
    if (m_core.Busy() && !m_stepTimer.isActive()) m_stepTimer.start(kStepMs);
    if (!m_core.Busy()) m_stepTimer.stop();
}

int DummyDlg::StartLog() { return m_log.Start(); }

void DummyDlg::Log(const std::string& text) { m_log.Write(text); }

void DummyDlg::Box(const std::string& text) {
    if (m_box) return;  // one box at a time; the log has every line
    m_box = new QMessageBox(QMessageBox::Critical, QString::fromUtf8(kMasterTitle), FromCp932(text), QMessageBox::Ok);
    // Closing the box deletes it, and m_box turns null, so the next Box call can show a new one.
    m_box->setAttribute(Qt::WA_DeleteOnClose);
    m_box->setModal(false);
    m_box->show();
}
