#pragma once
// The polling settings dialog without its window: what its controls hold and the
// checks of its OK, in their fixed order.

#include <functional>
#include <string>

struct PolingDlgInput {
    bool polingChecked = false;
    std::string interval;  // seconds, as typed
    std::string retry;
    std::string timeout;   // milliseconds
};

// What the dialog shows when it opens: the settings as unsigned numbers.
PolingDlgInput PolingDlgFromSettings();

// OK: stores each value into the settings block as soon as it passes (a changed
// interval also through setCountdown), in the order check box, interval, retry count,
// time-out; then saves the settings file. The first failing check's message (CP932),
// or an empty text when everything was stored and saved.
std::string ApplyPolingDlg(const PolingDlgInput& input, const std::function<void(int seconds)>& setCountdown);
