// Test main for the widget tests: an offscreen application with Qt's Japanese texts and
// the dialogs' modality and window flags, as the program has them, and the global objects that the windows use: the logs, the
// camera stores, the connection table that the camera grid resets, the camera bars'
// cores, the polling service the network bar starts and the event settings the left bar
// loads.

#include "app/LogFile.h"
#include "app/widgets/DialogWindows.h"
#include "app/widgets/QtTranslation.h"
#include "cameras/AnalogCamera.h"
#include "cameras/CameraMapData.h"
#include "cameras/CameraPreSet.h"
#include "cameras/CgiList.h"
#include "cameras/DeleteCamera.h"
#include "cameras/NetworkCamera.h"
#include "events/EventActData.h"
#include "servers/FTPServer.h"
#include "station/Poling.h"
#include "support/ProgramFolderCheck.h"
#include "support/TestEnvironment.h"
#include "video/bars/AnaCamCtlBarCore.h"
#include "video/bars/CameraCtlBarCore.h"
#include "video/network/CamSlotTable.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testenv::Prepare();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    InstallQtJapanese(application);
    CDialogWindows::Install();
    ::testing::InitGoogleTest(&argc, argv);
    testenv::EmptyProgramFolderBeforeEachTest();
    theLog.Create(CLogFile::Kind::Application);
    theEventLog.Create(CLogFile::Kind::Event);
    CreateLogFolder();
    theAnalogCamera.Create();
    theNetworkCamera.Create();
    thePoling.Create();
    theDeleteCamera.Create();
    theCgiList.Create();
    theCameraPreSet.Create();
    theCameraMapData.Create();
    g_CamSlot.Create();
    theEventActData.Create();
    theCameraCtlBarCore.Create();
    theAnaCamCtlBarCore.Create();
    theFtpServer.Create();
    FtpServerOptions ftp;  // loopback and a free port, never 21
    ftp.address = {127, 0, 0, 1};
    ftp.port = 0;
    theFtpServer->SetOptions(ftp);
    int result = RUN_ALL_TESTS();
    theFtpServer.Destroy();
    theAnaCamCtlBarCore.Destroy();
    theCameraCtlBarCore.Destroy();
    theEventActData.Destroy();
    g_CamSlot.Destroy();
    theCameraMapData.Destroy();
    theCameraPreSet.Destroy();
    theCgiList.Destroy();
    theDeleteCamera.Destroy();
    thePoling.Destroy();
    theNetworkCamera.Destroy();
    theAnalogCamera.Destroy();
    theEventLog.Destroy();
    theLog.Destroy();
    return result;
}
