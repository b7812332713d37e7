#pragma once
// What feeds the event window: rows added from any thread (the event-action executor,
// the mail-sending pass), each stamped with the local time of its call, wait here for
// the window's own thread, which takes them and shows them. The open flag is the main
// frame's event-window-open flag: set from the window's creation to its destruction,
// hidden or not. The window installs its feed as the event window (InstallEventWindow)
// while it exists.

#include "events/EventWindow.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

class CEventDispFeed final : public IEventWindow {
public:
    // One row: kind 0..4, or -1 for an action (no kind picture).
    struct Row {
        int kind = 0;
        int cameraType = 0;   // not shown
        std::string time;     // "%Y/%m/%d %H:%M:%S"
        std::string cameraName;
        std::string text;     // CP932
        bool operator==(const Row&) const = default;
    };

    bool IsOpen() const override;
    void SetOpen(bool open);

    // Appends a row stamped now; any thread, returns at once. The wake call runs once
    // until the window has taken the rows.
    void AddEvent(int kind, int cameraType, const std::string& cameraName, const std::string& text) override;
    // The rows added since the last call; the window's thread.
    std::vector<Row> TakeRows();
    // What tells the window's thread that rows wait; it runs under the feed's lock and
    // should only post a call.
    void SetWake(std::function<void()> wake);

private:
    mutable std::mutex m_mutex;
    bool m_open = false;
    bool m_woken = false;
    std::vector<Row> m_pending;
    std::function<void()> m_wake;
};
