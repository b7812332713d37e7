#include "app/Globals.h"

#include "app/LogFile.h"
#include "video/CamSlotTable.h"

void CreateGlobalObjects() {
    theLog.Create(CLogFile::Kind::Application);
    theEventLog.Create(CLogFile::Kind::Event);
    g_CamSlot.Create();
}

void DestroyGlobalObjects() {
    g_CamSlot.Destroy();
    theEventLog.Destroy();
    theLog.Destroy();
}
