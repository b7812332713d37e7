/*
 * Builds the program's global objects in one fixed order and tears them down in the exact reverse.
 * Each object is therefore created after, and destroyed before, every object listed ahead of it.
 */
#include "app/Globals.h"

#include "app/LogFile.h"
#include "cameras/AnalogCamera.h"
#include "cameras/CameraMapData.h"
#include "cameras/CameraPreSet.h"
#include "cameras/CgiList.h"
#include "cameras/DeleteCamera.h"
#include "cameras/NetworkCamera.h"
#include "platform/SoundService.h"
#include "video/Action.h"
#include "video/CamSlotTable.h"

void CreateGlobalObjects() {
    theAnalogCamera.Create();
    theNetworkCamera.Create();
    theLog.Create(CLogFile::Kind::Application);
    theDeleteCamera.Create();
    theCgiList.Create();
    theCameraPreSet.Create();
    theEventLog.Create(CLogFile::Kind::Event);
    theCameraMapData.Create();
    // The sound service and the alarm sound outlive the receive threads that use them.
    theSound.Create([](std::string_view text) {
        // The log check covers a message from the sound service when theLog is not there; theLog
        // is created before theSound and destroyed after it.
        if (theLog.Exists()) theLog->Write(text);
    });
    theAction.Create();
    g_CamSlot.Create();
}

// Keep this list the exact reverse of CreateGlobalObjects when an object is added.
void DestroyGlobalObjects() {
    g_CamSlot.Destroy();
    theAction.Destroy();
    theSound.Destroy();
    theCameraMapData.Destroy();
    theEventLog.Destroy();
    theCameraPreSet.Destroy();
    theCgiList.Destroy();
    theDeleteCamera.Destroy();
    theLog.Destroy();
    theNetworkCamera.Destroy();
    theAnalogCamera.Destroy();
}
