/*
 * The network camera page: OnInitDialog starts the application log and reports an error if it will
 * not open, and the destructor closes the log.
 */
#include "ui/CameraCtlBar.h"

#include "app/LogFile.h"
#include "platform/TextCodec.h"
#include "ui/MessageBox.h"

QPointer<CCameraCtlBar> theCameraCtlBar;

CCameraCtlBar::CCameraCtlBar(QWidget* parent) : QWidget(parent) { setAutoFillBackground(true); }

CCameraCtlBar::~CCameraCtlBar() {
    if (theLog.Exists()) theLog->Close(true);
}

void CCameraCtlBar::OnInitDialog() {
    if (theLog->Start() != 0) MessageBox::Error(this, Mb("Log File Open Error。"));
}
