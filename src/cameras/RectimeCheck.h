#pragma once
// The recording schedule entry dialog without its window: its public fields, and the
// checks its OK runs in their fixed order.

#include "cameras/ScheduleRows.h"

#include <string>

struct RectimeData {
    int weekdayRule = 0;  // 1 = the entry names weekdays
    int timeRule = 0;     // 1 = the entry names a time range
    int weekdays = 0;     // bit 0 Sunday .. bit 6 Saturday
    int startHour = 0, startMinute = 0, endHour = 0, endMinute = 0;

    bool operator==(const RectimeData&) const = default;

    // The entry of a list row: the weekday rule on when it has days, the time rule on
    // when it has a time.
    static RectimeData FromRow(const ScheduleRow& row);
    // The list row the entry gives: days only with the weekday rule, times only with
    // the time rule.
    ScheduleRow ToRow() const;
};

// What the dialog's controls hold when OK is pressed.
struct RectimeInput {
    bool weekdayCheck = false;
    int dayBoxes = 0;  // bit d set when the box of day d (0 Sunday) is checked
    bool timeCheck = false;
    std::string startHour, startMinute, endHour, endMinute;  // as typed
};

// The checks of OK, in order, on a copy of the caller's fields: the first failing
// check's message (CP932), or an empty text with the fields as stored. The times are
// read as unsigned numbers; with the time check off they keep their previous values.
std::string CheckRectime(const RectimeInput& input, RectimeData& data);
