#pragma once
// A camera's weekly recording schedule, held array by array.

#include <algorithm>

struct ScheduleBlock {
    static constexpr int kMaxEntries = 10;

    int enabled = 0;  // 0: recording always allowed
    int count = 0;    // entries in use; taken as 0..10 wherever it is used
    int flags[kMaxEntries] = {};     // bit 0: names weekdays, bit 1: names a time window
    int weekdays[kMaxEntries] = {};  // bit 0 Sunday .. bit 6 Saturday
    int startHour[kMaxEntries] = {};
    int startMinute[kMaxEntries] = {};
    int endHour[kMaxEntries] = {};
    int endMinute[kMaxEntries] = {};

    int UsedEntries() const { return std::clamp(count, 0, kMaxEntries); }
    bool operator==(const ScheduleBlock&) const = default;
};
