#include "station/Globals.h"

#include "app/LogFile.h"
#include "cameras/AnalogCamera.h"
#include "cameras/CameraMapData.h"
#include "cameras/CameraPreSet.h"
#include "cameras/CgiList.h"
#include "cameras/DeleteCamera.h"
#include "cameras/NetworkCamera.h"
#include "events/EventActData.h"
#include "events/EventAction.h"
#include "platform/EnvOption.h"
#include "platform/GstSoundService.h"
#include "platform/StopDeadline.h"
#include "platform/StringFormat.h"
#include "servers/FTPServer.h"
#include "servers/SntpSever.h"
#include "station/Poling.h"
#include "video/bars/AnaCamCtlBarCore.h"
#include "video/bars/CameraCtlBarCore.h"
#include "video/capture/AnalogFrameWriter.h"
#include "video/capture/CaptureVideo.h"
#include "video/monitor/MyInfo.h"
#include "video/motion/Action.h"
#include "video/network/CamSlotTable.h"

#include <memory>
#include <string>
#include <vector>

void CreateGlobalObjects() {
    theAnalogCamera.Create();
    theNetworkCamera.Create();
    thePoling.Create();
    theLog.Create(CLogFile::Kind::Application);
    theDeleteCamera.Create();
    theCgiList.Create();
    theCameraPreSet.Create();
    theSntpServer.Create();
    // The sound service that the alarm sound and the event sounds share.
    InstallSoundService(std::make_shared<GstSoundService>([](const std::string& line) { theLog->Write(line); }));
    theAction.Create();
    theFtpServer.Create();
    theEventAction.Create();
    // For tests: a mail server on another port than 25.
    if (const auto port = EnvOption::Int("KAVORN_TEST_SMTP_PORT", 1, 65535)) {
        MailClientOptions options;
        options.smtpPort = static_cast<std::uint16_t>(*port);
        theEventAction->SetMailOptions(options);
    }
    theEventActData.Create();
    theEventLog.Create(CLogFile::Kind::Event);
    theMyInfo.Create();
    theCameraMapData.Create();
    g_CamSlot.Create();
    theCameraCtlBarCore.Create();
    theAnaCamCtlBarCore.Create();
}

void BeginStop() {
    StopDeadline::Begin();
    if (g_CamSlot.Exists()) g_CamSlot->RequestStopAll();
}

namespace {

void LogLeft(const std::string& text) {
    if (theLog.Exists()) theLog->Write(text);
}

// Every worker stops; those that write get until the deadline. Whether all have ended
// within it.
bool StopWorkers() {
    BeginStop();
    const StopDeadline::Point deadline = StopDeadline::When();
    // Workers that use other global objects end before any of them goes.
    theAnaCamCtlBarCore->StopAll();
    theFtpServer->Stop();
    theEventAction->Stop();  // also wakes a mail pass of the polling service
    thePoling->Stop();
    theAction->Stop();
    theMyInfo->Stop();
    theSntpServer->Stop();
    // Poll marks not saved yet, before the stores go.
    theCameraCtlBarCore->SavePollMarks();

    // A device still opening is waited for; its start thread closes it.
    CCaptureVideo::EndStarts(deadline);
    // The analog cameras' writers write what waits, for 2 s at most.
    CAnalogFrameWriter::EndRetired(std::chrono::seconds(2), deadline);
    const std::vector<std::string> cameras = g_CamSlot->StopAll(deadline);
    for (const std::string& name : cameras)
        LogLeft(StrFormat("CCamSlotTable: the receive thread of %s did not end within the stop's wait", name.c_str()));
    const bool saved = theNetworkCamera->FinishSaves(deadline);
    if (!saved) LogLeft("CNetworkCamera: a save did not end within the stop's wait");
    const bool ended = saved && cameras.empty() && CCaptureVideo::StartThreads() == 0 &&
                       CAnalogFrameWriter::RetiredStillRunning() == 0 && !theFtpServer->SessionsStillRunning();
    // A stop that has used up its time (a thread held up until the deadline, even if it
    // has ended since) leaves no time for the objects' destruction.
    return ended && std::chrono::steady_clock::now() < deadline;
}

}  // namespace

bool DestroyGlobalObjects() {
    if (!StopWorkers()) return false;

    theAnaCamCtlBarCore.Destroy();
    theCameraCtlBarCore.Destroy();
    g_CamSlot.Destroy();
    theCameraMapData.Destroy();
    theMyInfo.Destroy();
    theEventLog.Destroy();
    theEventActData.Destroy();
    theEventAction.Destroy();
    theFtpServer.Destroy();
    theAction.Destroy();
    InstallSoundService(nullptr);
    theSntpServer.Destroy();
    theCameraPreSet.Destroy();
    theCgiList.Destroy();
    theDeleteCamera.Destroy();
    theLog.Destroy();
    thePoling.Destroy();
    theNetworkCamera.Destroy();
    theAnalogCamera.Destroy();
    return true;
}
