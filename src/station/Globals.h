#pragma once
// The program's service objects, created in their fixed order before the application
// starts and destroyed in reverse after it has ended. Window objects (the control
// bars) are created by the windows that own them.

void CreateGlobalObjects();
// The program's stop begins (SIGTERM, the main window's end): its deadline is set
// (StopDeadline, unless a signal set it first) and the cameras' receive threads are
// woken, so that they end while the rest of the stop runs. Any number of times.
void BeginStop();
// Stops every worker, then destroys the objects. The threads that write (receive
// threads, analog writers, FTP sessions, device starts, pending saves) get until the
// stop's deadline. When one has not ended by then (a disk that does not answer), it may
// still reach any object: none is destroyed, false is returned, and the caller ends the
// process without destructors, the static ones included (std::_Exit). So it is too
// when the deadline has passed meanwhile: the destruction's time is gone.
bool DestroyGlobalObjects();
