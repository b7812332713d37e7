#include "platform/Clock.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <time.h>

namespace {
SystemClock g_systemClock;
std::atomic<Clock*> g_current{nullptr};
// glibc guards its time-zone state with a lock of its own, which ThreadSanitizer does not
// see: the first conversion sets the state up, and every mktime reads TZ again (it frees
// and copies the zone's name). The conversions here take this lock too, so that they are
// ordered for the checker as well.
std::mutex g_zoneLock;
}  // namespace

LocalTime LocalTime::FromEpoch(std::time_t t, int millisecond) {
    std::tm tm{};
    {
        std::lock_guard lock(g_zoneLock);
        localtime_r(&t, &tm);
    }
    LocalTime lt;
    lt.year = tm.tm_year + 1900;
    lt.month = tm.tm_mon + 1;
    lt.day = tm.tm_mday;
    lt.hour = tm.tm_hour;
    lt.minute = tm.tm_min;
    lt.second = tm.tm_sec;
    lt.weekday = tm.tm_wday;
    lt.millisecond = millisecond;
    lt.epoch = t;
    return lt;
}

LocalTime LocalTime::Make(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    std::time_t t = 0;
    {
        std::lock_guard lock(g_zoneLock);
        t = mktime(&tm);
    }
    return FromEpoch(t);
}

LocalTime Clock::LocalNow() const {
    auto now = WallNow();
    auto t = std::chrono::system_clock::to_time_t(now);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - std::chrono::system_clock::from_time_t(t)).count();
    if (ms < 0) {  // to_time_t may round up
        t -= 1;
        ms += 1000;
    }
    return LocalTime::FromEpoch(t, static_cast<int>(ms));
}

Clock& Clock::Current() {
    Clock* c = g_current.load(std::memory_order_acquire);
    return c ? *c : g_systemClock;
}

void Clock::Inject(Clock* clock) { g_current.store(clock, std::memory_order_release); }

int SystemClock::SetWallTime(WallPoint when) {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ns / 1000000000);
    ts.tv_nsec = static_cast<long>(ns % 1000000000);
    return clock_settime(CLOCK_REALTIME, &ts) == 0 ? 0 : errno;
}
