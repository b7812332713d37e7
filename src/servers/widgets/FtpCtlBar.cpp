/*
 * Builds the FTP page of the left bar and ties it to the global server. Making it registers the
 * bar with theFtpServer, copies the accounts into m_accounts, installs the main window's FTP
 * entries and starts the server when RECFTP is 1; the destructor clears the entries, stops a
 * running server and detaches the bar. Server changes reach ServerChanged, which uses an atomic
 * flag and a queued call so the rebuild runs on the bar's own thread. A one-second timer refreshes
 * the count, and resizeEvent places every child by hand.
 */
#include "servers/widgets/FtpCtlBar.h"

#include "app/Settings.h"
#include "app/widgets/FrameTargets.h"
#include "app/widgets/PlainText.h"
#include "app/widgets/QtText.h"
#include "app/widgets/ToolbarImages.h"
#include "servers/widgets/FTPUserListDlg.h"

#include <QGroupBox>
#include <QLabel>
#include <QMetaObject>
#include <QResizeEvent>
#include <QTextDocument>
#include <QTimerEvent>
#include <QTreeWidget>

QPointer<CFtpCtlBar> theFtpCtlBar;

namespace {

// Base colour of the client list, drawn with white text.
const QColor kBackground(17, 17, 17);

}  // namespace

CFtpCtlBar::CFtpCtlBar(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);  // the left bar's dark colours
    m_frame = new QGroupBox(this);
    m_title = new QLabel(QU8("FTP情報"), this);
    m_countLabel = new QLabel(QU8("接続数"), this);
    m_count = new QLabel(QStringLiteral("0"), this);
    m_count->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_status = AsPlainText(new QLabel(this));  // client command lines and replies
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("list1005"));
    m_list->setRootIsDecorated(false);
    m_list->setIconSize(QSize(24, 24));
    m_list->setHeaderLabels({QU8("ユーザ"), QU8("IPアドレス"), QU8("ポート"), QU8("情報")});
    m_list->setColumnWidth(0, 90);
    m_list->setColumnWidth(1, 100);
    m_list->setColumnWidth(2, 80);
    m_list->setColumnHidden(3, true);
    QPalette listColours = m_list->palette();
    listColours.setColor(QPalette::Base, kBackground);
    listColours.setColor(QPalette::Text, Qt::white);
    m_list->setPalette(listColours);
    OnInitDialog();
}

CFtpCtlBar::~CFtpCtlBar() {
    m_timer.stop();
    // The entries capture this and would outlive the bar, so they are cleared first.
    g_FrameTargets.startFtpServer = nullptr;
    g_FrameTargets.stopFtpServer = nullptr;
    g_FrameTargets.ftpServerRunning = nullptr;
    g_FrameTargets.ftpUserListDlg = nullptr;
    if (theFtpServer->IsActive()) theFtpServer->Stop();
    theFtpServer->SetCtlBar(nullptr);
}

void CFtpCtlBar::OnInitDialog() {
    theFtpServer->SetCtlBar(this);  // loads users.dat
    // Must follow SetCtlBar, which loads users.dat; read before it, the copy would miss the stored
    // accounts.
    theFtpServer->Users().GetData(m_accounts);
    g_FrameTargets.startFtpServer = [this] { return StartFtpServer(); };
    g_FrameTargets.stopFtpServer = [this] { StopFtpServer(); };
    g_FrameTargets.ftpServerRunning = [] { return theFtpServer->IsActive() != 0; };
    g_FrameTargets.ftpUserListDlg = [this](QWidget* parent) { RunUserListDlg(parent); };
    // A server that cannot listen leaves the switch off (the file keeps RECFTP for the next start).
    if (g_Settings.RECFTP == 1 && !theFtpServer->Start()) {
        g_Settings.RECFTP = 0;
        PublishSettings();
    }
    // Ticks arrive as timerEvent calls on this widget, which passes them to OnTimer.
    m_timer.start(1000, this);
}

bool CFtpCtlBar::StartFtpServer() { return theFtpServer->Start() != 0; }

void CFtpCtlBar::StopFtpServer() { theFtpServer->Stop(); }

void CFtpCtlBar::RunUserListDlg(QWidget* parent) {
    // The dialog edits m_accounts in place and saves each change, so the bar's copy and the store
    // match after it closes.
    CFTPUserListDlg dlg(m_accounts, theFtpServer->Users(), parent);
    dlg.exec();
}

void CFtpCtlBar::OnTimer() { m_count->setText(QString::number(theFtpServer->Connections())); }

void CFtpCtlBar::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_timer.timerId()) OnTimer();
    else QWidget::timerEvent(event);
}

void CFtpCtlBar::ServerChanged() {
    // One pending call at a time however many changes come.
    if (m_showPending.exchange(true)) return;
    QMetaObject::invokeMethod(this, [this] { ShowServer(); }, Qt::QueuedConnection);
}

void CFtpCtlBar::ShowServer() {
    m_showPending.store(false);
    m_statusText = QStr(theFtpServer->StatusText());
    ShowStatusLine();
    // The clients are read once into a local vector, then the rows are rebuilt from scratch
    // without keeping the selection.
    const std::vector<FtpClientRow> rows = theFtpServer->Clients();
    m_list->clear();
    for (const FtpClientRow& row : rows) {
        auto* item = new QTreeWidgetItem({QStr(row.user), QStr(row.address), QString::number(row.port), QString()});
        item->setIcon(0, ToolbarImages::TabIcon(ToolbarImages::Tab::Ftp));
        m_list->addTopLevelItem(item);
    }
    OnTimer();
}

void CFtpCtlBar::ShowStatusLine() {
    const int width = m_status->contentsRect().width();
    // Elided to the label's current width, so every resize must call this again, which resizeEvent
    // does.
    m_status->setText(m_status->fontMetrics().elidedText(m_statusText, Qt::ElideRight, width));
    // Tooltips take markup, and the line holds what clients sent: the tooltip is the line
    // made into rich text that shows it as it is.
    m_status->setToolTip(m_statusText.isEmpty() ? QString()
                                                : Qt::convertFromPlainText(m_statusText, Qt::WhiteSpaceNormal));
}

void CFtpCtlBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int w = width(), h = height();
    // Fixed pixel offsets; the std::max floors keep the count and status labels at least 40 wide
    // on a narrow bar.
    m_frame->setGeometry(8, 12, w - 16, h - 30);
    m_title->setGeometry(58, 4, 80, 18);
    m_countLabel->setGeometry(18, 40, 50, 18);
    m_count->setGeometry(70, 40, std::max(w - 90, 40), 18);
    m_status->setGeometry(18, 62, std::max(w - 36, 40), 18);
    ShowStatusLine();
    m_list->setGeometry(14, 90, w - 28, h - 120);
}
