#pragma once
// The program's service objects, created in their fixed order before the application
// starts and destroyed in reverse after it has ended. Window objects (the control
// bars) are created by the windows that own them.

void CreateGlobalObjects();
// Stops every worker, then destroys the objects. When a worker could not be joined (an
// FTP session held up outside its sockets past the stop's wait), which may still reach
// any of them, it destroys none and returns false: the caller then ends the process
// without destructors, the static ones included (std::_Exit).
bool DestroyGlobalObjects();
