#pragma once
// What the preset dialog's window does for its core: message boxes, the preset list's
// rows and selection, the area picture, the buttons while a timed step runs, and the
// timer of those steps. Every call comes on the user-interface thread.

#include "app/UserNotices.h"

#include <string>

class IPreSetDlgView {
public:
    virtual ~IPreSetDlgView() = default;

    // A message box with the window title; returns once it is closed.
    virtual void ShowMessage(const std::string& text, NoticeIcon icon) = 0;
    // Questions with the information icon: true for OK, true for Yes.
    virtual bool AskOkCancel(const std::string& text) = 0;
    virtual bool AskYesNo(const std::string& text) = 0;

    // The preset list: the selected row (-1 for none); making row the only selected one
    // (selected, focused, scrolled into view, the list focused), -1 selecting none.
    virtual int SelectedRow() const = 0;
    virtual void SelectRow(int row) = 0;
    // The rows follow the core's: one appended, removed or rewritten, or all anew.
    virtual void RowInserted(int row) = 0;
    virtual void RowRemoved(int row) = 0;
    virtual void RowChanged(int row) = 0;
    virtual void RowsReset() = 0;
    // The area picture repaints.
    virtual void AreasChanged() = 0;

    // Everything but closing is off while a timed step runs.
    virtual void SetBusy(bool busy) = 0;
    // The core's Step() is called after ms.
    virtual void ScheduleStep(int ms) = 0;
    // Ends the dialog as saved (true) or cancelled.
    virtual void EndDialog(bool saved) = 0;
};
