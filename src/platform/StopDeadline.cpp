#include "platform/StopDeadline.h"

#include <algorithm>
#include <atomic>

namespace {

using Ticks = StopDeadline::Point::rep;

// The deadline's ticks since the clock's epoch; max while no stop has begun.
std::atomic<Ticks> g_deadline{StopDeadline::Point::max().time_since_epoch().count()};
static_assert(std::atomic<Ticks>::is_always_lock_free, "read and set in a signal handler");

}  // namespace

namespace StopDeadline {

void Begin() {
    const Ticks deadline = (std::chrono::steady_clock::now() + kBudget).time_since_epoch().count();
    Ticks unset = Point::max().time_since_epoch().count();
    g_deadline.compare_exchange_strong(unset, deadline);
}

Point When() { return Point(Point::duration(g_deadline.load())); }

Point Within(std::chrono::milliseconds wait) { return std::min(std::chrono::steady_clock::now() + wait, When()); }

}  // namespace StopDeadline
