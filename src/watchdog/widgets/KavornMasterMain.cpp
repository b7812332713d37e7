// The watchdog program.

#include "platform/ProcessSignals.h"
#include "platform/SingleInstance.h"
#include "watchdog/widgets/DummyDlg.h"
#include "watchdog/widgets/MasterNames.h"

#include <QApplication>

#include <cstdlib>

int main(int argc, char** argv) {
    ProcessSignals::IgnoreSigpipe();
    ProcessSignals::TerminationPipe();
    // Without any display the watchdog still runs, without its icon.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

    // A second copy ends at once; the first one has no window to raise.
    SingleInstanceLock instance;
    if (instance.Acquire(kMasterTitle) != SingleInstanceLock::Result::Acquired) return 0;

    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QCoreApplication::setOrganizationName(QString::fromUtf8(kMasterOrganisation));
    QCoreApplication::setApplicationName(QString::fromUtf8(kMasterApplication));

    DummyDlg dlg;
    QObject::connect(&dlg, &DummyDlg::finished, &application, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    dlg.OnInitDialog();
    return QApplication::exec();
}
