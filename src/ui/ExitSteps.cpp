#include "ui/ExitSteps.h"

#include "app/LogFile.h"
#include "station/Globals.h"
#include "ui/DravelinApp.h"
#include "video/bars/AnaCamCtlBarCore.h"
#include "video/bars/CameraCtlBarCore.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

enum Step { kNotArmed, kRunning, kExitInstance, kDestroyApp, kDestroyGlobals, kDone };

std::atomic<int> s_step{kNotArmed};
std::thread::id s_mainThread;

// The workers' end after an exit() on the main thread. The windows are left as they
// are (their display may be gone); the bars' cores no longer report to them.
void StopAfterExit(bool running) {
    if (theCameraCtlBarCore.Exists()) theCameraCtlBarCore->Attach(nullptr);
    if (theAnaCamCtlBarCore.Exists()) theAnaCamCtlBarCore->Attach(nullptr);
    if (running && theLog.Exists()) {
        theLog->Write("CDravelinApp: exit() while running, the workers are stopped");
        theLog->Close(true);
    }
    DestroyGlobalObjects();
}

// Runs before the static objects that existed when it was armed are destroyed (the
// services that workers reach are never destroyed), but after the calling thread's
// thread-local objects (the text converters among them) are gone, so the workers are
// stopped from a thread of their own.
void OnExit() {
    const int step = s_step.load();
    if (step == kNotArmed || step == kDone) return;
    // From another thread the workers cannot be joined; while the global objects go, their
    // end is under way.
    if (std::this_thread::get_id() == s_mainThread && step != kDestroyGlobals)
        std::thread([running = step == kRunning] { StopAfterExit(running); }).join();
    // No static destructor runs after this.
    std::_Exit(1);
}

}  // namespace

namespace ExitSteps {

void Arm() {
    s_mainThread = std::this_thread::get_id();
    s_step = kRunning;
    std::atexit(OnExit);
}

int Run() {
    BeginStop();  // from SIGTERM or the main window's close, when either came first
    s_step = kExitInstance;
    const int code = theApp->ExitInstance();
    s_step = kDestroyApp;
    theApp.Destroy();
    s_step = kDestroyGlobals;
    const bool destroyed = DestroyGlobalObjects();
    s_step = kDone;
    if (!destroyed) {
        // A worker still runs that may reach any object: none is destroyed.
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}

}  // namespace ExitSteps
