// The main program.

#include "platform/ProcessSignals.h"
#include "station/Globals.h"
#include "ui/DravelinApp.h"
#include "ui/ExitSteps.h"

#include <QApplication>

int main(int argc, char** argv) {
    ProcessSignals::IgnoreSigpipe();
    ProcessSignals::TerminationPipe();
    QApplication application(argc, argv);

    CreateGlobalObjects();
    theApp.Create();
    ExitSteps::Arm();
    // The message loop is skipped when InitInstance declines or a termination arrived during
    // start-up; ExitSteps::Run runs either way and its code becomes the exit status.
    if (theApp->InitInstance() && !ProcessSignals::TerminationRequested()) QApplication::exec();
    return ExitSteps::Run();
}
