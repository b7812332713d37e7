/*
 * Runs the application's lifetime. InitInstance takes a single-instance lock, or hands off to an
 * already running copy through a local socket and stops. It then installs the UI services, builds
 * the main window hidden and shows CInitDlg, whose callback reveals the window. A later start
 * connects to this copy's local server, which raises its front window. Closing the main window
 * begins the stop and its destruction quits the loop; ExitInstance then stops the FTP server, the
 * monitor and the log and removes the services in reverse order.
 */
#include "ui/DravelinApp.h"

#include "app/AppNames.h"
#include "app/Config.h"
#include "app/LogFile.h"
#include "app/widgets/AboutDlg.h"
#include "app/widgets/DialogWindows.h"
#include "app/widgets/FrameTargets.h"
#include "app/widgets/InitDlg.h"
#include "app/widgets/OptionDlg.h"
#include "app/widgets/QtTranslation.h"
#include "app/widgets/QtUserNotices.h"
#include "events/widgets/EventDispDlg.h"
#include "events/widgets/EventListDlg.h"
#include "events/widgets/PopupBoxes.h"
#include "platform/ProcessSignals.h"
#include "servers/FTPServer.h"
#include "servers/widgets/SntpDlg.h"
#include "station/Globals.h"
#include "ui/MainFrame.h"
#include "ui/ShortcutFilter.h"
#include "video/bars/widgets/CameraSetListDlg.h"
#include "video/bars/widgets/CgilistDlg.h"
#include "video/monitor/widgets/MyInfoWnd.h"
#include "video/presets/widgets/PreSetDlg.h"
#include "video/recording/widgets/RecListDlg.h"

#include <QApplication>
#include <QEvent>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSocketNotifier>

#include <unistd.h>

Global<CDravelinApp> theApp("theApp");

CDravelinApp::CDravelinApp() = default;

CDravelinApp::~CDravelinApp() {
    // The QPointer is null once WA_DeleteOnClose has deleted the window, and deleting null does
    // nothing.
    delete m_pMainWnd.data();
    RemoveUiServices();
}

// An empty result makes both socket users, the client and the server, skip the socket.
std::string CDravelinApp::ActivationPath() { return SingleInstanceLock::RuntimePath(std::string(kAppTitle) + ".sock"); }

bool CDravelinApp::InitInstance() {
    switch (m_instanceLock.Acquire(kAppTitle)) {
        case SingleInstanceLock::Result::Acquired: break;
        // Another copy holds the lock: ask it to come forward, then end this start.
        case SingleInstanceLock::Result::HeldElsewhere: ActivateRunningInstance(); return false;
        case SingleInstanceLock::Result::Failed: return false;
    }
    // Set up first, so a termination signal during start-up already ends the loop.
    WatchTermination();
    InstallQtJapanese(*QCoreApplication::instance());
    InstallUiServices();

    QCoreApplication::setOrganizationName(QString::fromUtf8(kProfileKey));
    QCoreApplication::setApplicationName(QString::fromUtf8(kAppName));

    CConfig().Load();

    // Created hidden; only the init dialog's callback shows it.
    m_pMainWnd = new CMainFrame;
    m_pMainWnd->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_pMainWnd, &CMainFrame::aboutRequested, this, &CDravelinApp::OnAppAbout);
    // The main window's end is the program's end, whatever other windows are open.
    connect(m_pMainWnd, &QObject::destroyed, this, [] { QCoreApplication::exit(0); });
    // Its close begins the program's stop, before its bars go (whose ends stop workers).
    m_pMainWnd->installEventFilter(this);
    m_pMainWnd->hide();

    // Started after the main window exists, so an incoming connection has a window to raise.
    StartActivationServer();

    // The dialog is modal and deletes itself on close; it calls ShowMainWindow back to reveal the
    // main window.
    m_initDlg = new CInitDlg([this] { ShowMainWindow(); });
    m_initDlg->setAttribute(Qt::WA_DeleteOnClose);
    m_initDlg->setModal(true);
    m_initDlg->show();
    m_initDlg->raise();
    return true;
}

int CDravelinApp::ExitInstance() {
    // Disconnected first, so the window's later deletion does not request exit again.
    if (m_pMainWnd) disconnect(m_pMainWnd, &QObject::destroyed, this, nullptr);
    // Each step checks that its object exists, so the stop works whether or not start-up got that
    // far.
    if (theFtpServer.Exists() && theFtpServer->IsActive()) theFtpServer->Stop();
    if (m_pMainWnd) m_pMainWnd->StopMonitor();
    if (theLog.Exists()) theLog->Close(true);
    m_activation.reset();
    RemoveUiServices();
    return 0;
}

// Watches the main window only.
bool CDravelinApp::eventFilter(QObject* watched, QEvent* event) {
    // Returning the base result lets the close still reach the window; BeginStop only runs before
    // it.
    if (event->type() == QEvent::Close) BeginStop();
    return QObject::eventFilter(watched, event);
}

// RemoveUiServices undoes these in exactly the reverse order.
void CDravelinApp::InstallUiServices() {
    CQtUserNotices::Install();
    InstallPopupService(std::make_shared<CPopupBoxes>());
    g_FrameTargets.createEventWnd = []() -> QWidget* { return new CEventDispDlg; };
    CMyInfoWnd::InstallTargets();
    CRecListDlg::InstallTarget();
    InstallSntpFrameTargets();
    CPreSetDlg::InstallTarget();
    CCgilistDlg::InstallTarget();
    CCameraSetListDlg::InstallTarget();
    COptionDlg::InstallTarget();
    CEventListDlg::InstallTarget();
    CShortcutFilter::Install();
    CDialogWindows::Install();
}

void CDravelinApp::RemoveUiServices() {
    CDialogWindows::Remove();
    CShortcutFilter::Remove();
    CEventListDlg::RemoveTarget();
    COptionDlg::RemoveTarget();
    CCameraSetListDlg::RemoveTarget();
    CCgilistDlg::RemoveTarget();
    CPreSetDlg::RemoveTarget();
    RemoveSntpFrameTargets();
    CRecListDlg::RemoveTarget();
    CMyInfoWnd::RemoveTargets();
    g_FrameTargets.createEventWnd = nullptr;
    // The popups still open, which nothing else deletes.
    if (const auto boxes = std::dynamic_pointer_cast<CPopupBoxes>(PopupService())) boxes->DeleteBoxes();
    InstallPopupService(nullptr);
    CQtUserNotices::Uninstall();
}

void CDravelinApp::OnAppAbout() {
    CAboutDlg dlg(m_pMainWnd);
    dlg.exec();
}

// Called back by CInitDlg; does nothing if the window is already gone.
void CDravelinApp::ShowMainWindow() {
    if (!m_pMainWnd) return;
    m_pMainWnd->showNormal();
    m_pMainWnd->update();
}

bool CDravelinApp::ActivateRunningInstance() {
    const std::string path = ActivationPath();
    if (path.empty()) return false;
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(path));
    // One second each to connect and to write; false when no copy answers, and the caller ends
    // this start either way.
    if (!socket.waitForConnected(1000)) return false;
    // The server never reads this line; the connection alone raises the window.
    socket.write("activate\n");
    socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    return true;
}

void CDravelinApp::StartActivationServer() {
    const std::string path = ActivationPath();
    if (path.empty()) return;
    // Holding the lock, any socket of that name is left over from an ended run.
    ::unlink(path.c_str());
    m_activation = std::make_unique<QLocalServer>();
    // Only the same user may connect to the socket.
    m_activation->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_activation.get(), &QLocalServer::newConnection, this, [this] {
        // Takes every pending connection; each peer deletes itself on disconnect, and each one
        // raises the window.
        while (QLocalSocket* peer = m_activation->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            RaiseMainWindow();
        }
    });
    // If listening fails, the server is dropped and later starts cannot bring this copy forward.
    if (!m_activation->listen(QString::fromStdString(path))) m_activation.reset();
}

void CDravelinApp::RaiseMainWindow() {
    if (!m_pMainWnd) return;
    if (m_pMainWnd->isMinimized()) m_pMainWnd->showNormal();
    // An active modal dialog, such as CInitDlg, is raised instead of the main window so it stays
    // in front.
    QWidget* front = QApplication::activeModalWidget();
    if (!front) front = m_pMainWnd;
    front->raise();
    front->activateWindow();
}

void CDravelinApp::WatchTermination() {
    int fd = ProcessSignals::TerminationPipe();
    // A negative descriptor means there is no pipe, and nothing is watched.
    if (fd < 0) return;
    m_termination = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_termination.get(), &QSocketNotifier::activated, this, [fd] {
        char buffer[16];
        // Empties the pipe so the notifier does not fire again for the same bytes.
        while (::read(fd, buffer, sizeof buffer) > 0) {
        }
        // As a quit message: the loop ends at once and only the exit steps run.
        QCoreApplication::exit(0);
    });
}
