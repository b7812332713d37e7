#pragma once
// The one deadline of the program's stop: the moment by which every wait of the stop
// (the threads that write, the saves still running) gives up, wherever the stop
// began (SIGTERM, the main window's end, an exit() from a library). What has not
// ended by then is left running and the program ends without it.

#include <chrono>

namespace StopDeadline {

using Point = std::chrono::steady_clock::time_point;

// From the stop's beginning to its deadline; the watchdog kills 5 s after SIGTERM.
inline constexpr std::chrono::milliseconds kBudget{4000};

// The stop begins now, unless it has begun before: the first call sets the deadline.
// Safe in a signal handler.
void Begin();
// The deadline; Point::max() while the stop has not begun.
Point When();
// The end of a wait of its own within the stop: now + wait, but never past the deadline.
Point Within(std::chrono::milliseconds wait);

}  // namespace StopDeadline
