#pragma once
// Wall time (local time for stamps, names and schedules) and the steady clock for
// pacing. The clock in use can be replaced by tests; only the real one sets the
// machine's time.

#include <chrono>
#include <ctime>

struct LocalTime {
    int year = 1970;
    int month = 1;    // 1-12
    int day = 1;      // 1-31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 4;  // 0 Sunday .. 6 Saturday
    int millisecond = 0;
    std::time_t epoch = 0;

    static LocalTime FromEpoch(std::time_t t, int millisecond = 0);
    // Local time given by its fields (weekday and epoch are filled in).
    static LocalTime Make(int year, int month, int day, int hour, int minute, int second);
};

class Clock {
public:
    using WallPoint = std::chrono::system_clock::time_point;
    using SteadyPoint = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    virtual WallPoint WallNow() const = 0;
    virtual SteadyPoint SteadyNow() const = 0;
    // Sets the machine's clock: 0 when set, else the error (EPERM when not allowed).
    virtual int SetWallTime(WallPoint when) = 0;

    LocalTime LocalNow() const;
    std::time_t EpochNow() const { return std::chrono::system_clock::to_time_t(WallNow()); }

    // The clock in use: the system's unless a test has put another in place.
    static Clock& Current();
    static void Inject(Clock* clock);  // nullptr restores the system clock
};

class SystemClock final : public Clock {
public:
    WallPoint WallNow() const override { return std::chrono::system_clock::now(); }
    SteadyPoint SteadyNow() const override { return std::chrono::steady_clock::now(); }
    int SetWallTime(WallPoint when) override;
};
