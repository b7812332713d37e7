// The main program.

#include "app/Globals.h"
#include "app/widgets/DravelinApp.h"
#include "app/widgets/ExitSteps.h"
#include "platform/ProcessSignals.h"

#include <QApplication>

// Signal handling is set up before the QApplication exists.
int main(int argc, char** argv) {
    ProcessSignals::IgnoreSigpipe();
    ProcessSignals::TerminationPipe();
    QApplication application(argc, argv);

    CreateGlobalObjects();
    theApp.Create();
    ExitSteps::Arm();
    // The event loop is skipped when start-up fails or termination was already requested;
    // ExitSteps::Run, armed beforehand, runs either way and gives the exit code.
    if (theApp->InitInstance() && !ProcessSignals::TerminationRequested()) QApplication::exec();
    return ExitSteps::Run();
}
