#pragma once
// What a camera bar's window does for its core, the same for the network and the analog
// camera bar: message boxes, the list's rows and selection, the commands, the timer of
// the waits, the wait dialog and the main window. Every call comes on the
// user-interface thread.

#include "app/UserNotices.h"

#include <string>

class IBarView {
public:
    virtual ~IBarView() = default;

    // A message box with the window title; returns once it is closed.
    virtual void ShowMessage(const std::string& text, NoticeIcon icon) = 0;
    // A question with OK and Cancel and the information icon; true for OK.
    virtual bool AskOkCancel(const std::string& text) = 0;

    // The list: the selected row (-1 for none), and making row the only selected one
    // (selected, focused, scrolled into view, the list focused).
    virtual int SelectedRow() const = 0;
    virtual void SelectRow(int row) = 0;
    // The rows follow the core's: one inserted, removed or rewritten, or all anew.
    virtual void RowInserted(int row) = 0;
    virtual void RowRemoved(int row) = 0;
    virtual void RowChanged(int row) = 0;
    virtual void RowsReset() = 0;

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
};
