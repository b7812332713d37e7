#pragma once
// The event window (CEventDispDlg) as the core sees it: the event-action executor and
// the mail-sending pass add rows to it from their threads while it is open.
//
// The gui implements IEventWindow with its window and installs it when the main frame
// creates the window; IsOpen() is the main frame's event-window-open flag, true from
// the window's creation to its destruction, hidden or not. Until something is
// installed the default stands in: never open, and it keeps the rows it is given
// (the newest kRowLimit) for whoever wants to look.

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// One row of the event window; kind -1 reports an action and shows no kind picture.
struct EventRow {
    int kind = 0;
    int cameraType = 0;  // 0 network, 1 analog; not shown
    std::string cameraName;
    std::string text;
};

class IEventWindow {
public:
    virtual ~IEventWindow() = default;
    // The main frame's event-window-open flag.
    virtual bool IsOpen() const = 0;
    // CEventDispDlg::AddEvent: appends a row stamped with the local time of the call
    // and scrolls to it. Called from any thread; returns at once (the window's own
    // thread does the drawing). Texts are CP932.
    virtual void AddEvent(int kind, int cameraType, const std::string& cameraName, const std::string& text) = 0;
};

// The default: closed unless told otherwise, keeps the newest rows.
class CEventWindowRows final : public IEventWindow {
public:
    static constexpr std::size_t kRowLimit = 1000;

    bool IsOpen() const override;
    void AddEvent(int kind, int cameraType, const std::string& cameraName, const std::string& text) override;

    void SetOpen(bool open);
    std::vector<EventRow> Rows() const;

private:
    mutable std::mutex m_mutex;
    bool m_open = false;
    std::deque<EventRow> m_rows;
};

// The window in use; callers hold the pointer for the length of one call, so an
// implementation may be replaced or removed at any time. nullptr puts the default back.
std::shared_ptr<IEventWindow> EventWindow();
void InstallEventWindow(std::shared_ptr<IEventWindow> window);

// Adds the row when the window is open (the executor's and the pass's rule).
void AddEventRowIfOpen(int kind, int cameraType, const std::string& cameraName, const std::string& text);
