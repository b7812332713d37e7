#include "app/Globals.h"

#include "app/LogFile.h"
#include "cameras/AnalogCamera.h"
#include "cameras/CameraMapData.h"
#include "cameras/CameraPreSet.h"
#include "cameras/CgiList.h"
#include "cameras/DeleteCamera.h"
#include "cameras/NetworkCamera.h"
#include "video/CamSlotTable.h"
#include "video/CameraCtlBarCore.h"

void CreateGlobalObjects() {
    theAnalogCamera.Create();
    theNetworkCamera.Create();
    theLog.Create(CLogFile::Kind::Application);
    theDeleteCamera.Create();
    theCgiList.Create();
    theCameraPreSet.Create();
    theEventLog.Create(CLogFile::Kind::Event);
    theCameraMapData.Create();
    g_CamSlot.Create();
    theCameraCtlBarCore.Create();
}

void DestroyGlobalObjects() {
    theCameraCtlBarCore.Destroy();
    g_CamSlot.Destroy();
    theCameraMapData.Destroy();
    theEventLog.Destroy();
    theCameraPreSet.Destroy();
    theCgiList.Destroy();
    theDeleteCamera.Destroy();
    theLog.Destroy();
    theNetworkCamera.Destroy();
    theAnalogCamera.Destroy();
}
