#include "app/Globals.h"

#include "app/LogFile.h"

void CreateGlobalObjects() {
    theLog.Create(CLogFile::Kind::Application);
    theEventLog.Create(CLogFile::Kind::Event);
}

void DestroyGlobalObjects() {
    theEventLog.Destroy();
    theLog.Destroy();
}
