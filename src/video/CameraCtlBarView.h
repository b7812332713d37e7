#pragma once
// What the network camera bar's window does for its core: message boxes, the camera
// dialog, the list's rows and selection, the buttons, the wait dialog and the timer
// of the waits. Every call comes on the user-interface thread.

#include "app/UserNotices.h"

#include <string>

struct CameraDlgData;

class ICameraCtlBarView {
public:
    virtual ~ICameraCtlBarView() = default;

    // A message box with the window title; returns once it is closed.
    virtual void ShowMessage(const std::string& text, NoticeIcon icon) = 0;
    // A question with OK and Cancel and the information icon; true for OK.
    virtual bool AskOkCancel(const std::string& text) = 0;
    // Runs the camera dialog on the fields; true (and the fields changed) after OK.
    virtual bool RunCameraDlg(CameraDlgData& fields) = 0;

    // The list: the selected row (-1 for none), and making row the only selected one
    // (selected, focused, scrolled into view, the list focused).
    virtual int SelectedRow() const = 0;
    virtual void SelectRow(int row) = 0;
    // The rows follow the core's: one inserted, removed or rewritten, or all anew.
    virtual void RowInserted(int row) = 0;
    virtual void RowRemoved(int row) = 0;
    virtual void RowChanged(int row) = 0;
    virtual void RowsReset() = 0;

    // The seven camera-control buttons.
    virtual void SetControlButtonsEnabled(bool enabled) = 0;
    virtual bool ControlButtonsEnabled() const = 0;
    // Every command of the bar; disabled while a wait runs.
    virtual void SetCommandsEnabled(bool enabled) = 0;

    // The next step of a running wait: the core's Step() is called after ms.
    virtual void ScheduleStep(int ms) = 0;
    virtual void ShowWaitDialog(const std::string& text) = 0;
    virtual void CloseWaitDialog() = 0;

    // Whether the application has its main window.
    virtual bool HasMainWindow() const = 0;
    // The main view shows the camera grid when it shows another view.
    virtual void ShowCameraView() = 0;
    // The main frame's selected live screen becomes screen; the main window repaints.
    virtual void SetSelectedLiveScreen(int screen) = 0;
    // A click on the picture of live screen, which selects that screen.
    virtual void ClickScreen(int screen) = 0;
    // The SNTP server, started once after the automatic connection.
    virtual void StartSntpServer() = 0;
};
