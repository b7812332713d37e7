// Runs the station's FTP server on loopback in the program folder (KAVORN_HOME), with
// Kavorn.ini, users.dat and acamera.dat as they lie there, for the tests against real
// FTP clients. It prints "port N" once it listens, serves until its standard input
// ends, then stops the server and prints "stopped".
//
//   ftp_probe [--max-users N]

#include "app/Config.h"
#include "app/LogFile.h"
#include "cameras/AnalogCamera.h"
#include "platform/ProcessSignals.h"
#include "servers/FTPServer.h"
#include "video/network/CamSlotTable.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

class NoView : public IFtpServerView {
public:
    void ServerChanged() override {}
};

}  // namespace

int main(int argc, char** argv) {
    ProcessSignals::IgnoreSigpipe();
    FtpServerOptions options;
    options.address = {127, 0, 0, 1};
    options.port = 0;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::string(argv[i]) == "--max-users") options.maxUsers = std::atoi(argv[i + 1]);

    theLog.Create(CLogFile::Kind::Application);
    CreateLogFolder();
    CConfig().Load();
    theAnalogCamera.Create();
    theAnalogCamera->SerializeFile(false);
    g_CamSlot.Create();
    theFtpServer.Create();
    theFtpServer->SetOptions(options);
    NoView view;
    theFtpServer->SetCtlBar(&view);
    if (!theFtpServer->Start()) {
        std::printf("failed\n");
        return 1;
    }
    std::printf("port %u\n", theFtpServer->Port());
    std::fflush(stdout);
    char buffer[256];
    while (::read(0, buffer, sizeof buffer) > 0) {
    }
    theFtpServer->Stop();
    theFtpServer->SetCtlBar(nullptr);
    std::printf("stopped\n");
    theFtpServer.Destroy();
    g_CamSlot.Destroy();
    theAnalogCamera.Destroy();
    theLog.Destroy();
    return 0;
}
