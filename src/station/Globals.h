#pragma once
// The program's service objects, created in their fixed order before the application
// starts and destroyed in reverse after it has ended. Window objects (the control
// bars) are created by the windows that own them.

void CreateGlobalObjects();
void DestroyGlobalObjects();
