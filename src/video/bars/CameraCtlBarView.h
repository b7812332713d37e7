#pragma once
// What the network camera bar's window does for its core beyond what every camera
// bar's window does (video/bars/BarView.h): the camera dialog, the camera-control buttons and
// the SNTP server's start. Every call comes on the user-interface thread.

#include "video/bars/BarView.h"

struct CameraDlgData;

class ICameraCtlBarView : public IBarView {
public:
    // Runs the camera dialog on the fields; true (and the fields changed) after OK.
    virtual bool RunCameraDlg(CameraDlgData& fields) = 0;

    // The seven camera-control buttons.
    virtual void SetControlButtonsEnabled(bool enabled) = 0;
    virtual bool ControlButtonsEnabled() const = 0;

    // The SNTP server, started once after the automatic connection.
    virtual void StartSntpServer() = 0;
};
