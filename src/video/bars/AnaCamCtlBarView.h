#pragma once
// What the analog camera bar's window does for its core beyond what every camera bar's
// window does (video/bars/BarView.h): the analog camera dialog and the frame timers of the
// capture readers. Every call comes on the user-interface thread.

#include "video/bars/BarView.h"

struct AnalogDlgData;

class IAnaCamCtlBarView : public IBarView {
public:
    // Runs the analog camera dialog on the fields; true (and the fields changed) after OK.
    virtual bool RunAnalogDlg(AnalogDlgData& fields) = 0;

    // The frame timer of the capture reader on connection slot slot: every periodMs the
    // core's OnReaderTimer(slot) is called; 0 stops it.
    virtual void SetReaderTimer(int slot, int periodMs) = 0;
};
