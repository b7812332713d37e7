#pragma once
// The rows of a camera dialog's schedule list: one weekly-schedule entry each, shown
// as its weekday letters and its time range, and turned back into the schedule block
// when the dialog's OK is pressed.

#include "app/ScheduleBlock.h"

#include <string>
#include <vector>

struct ScheduleRow {
    static constexpr int kMaxRows = ScheduleBlock::kMaxEntries;

    int weekdays = 0;      // bit 0 Sunday .. bit 6 Saturday; 0 = no weekday rule
    bool hasTime = false;  // a time rule; the times are 0 without one
    int startHour = 0, startMinute = 0, endHour = 0, endMinute = 0;

    bool operator==(const ScheduleRow&) const = default;

    // Column 0: the letters of the set days, Sunday first ("月水金"), or "無". CP932.
    std::string DaysText() const;
    // Column 1: "%02d:%02d-%02d:%02d", or "無" without a time rule. CP932.
    std::string TimeText() const;
};

// A row for each of the block's first count entries (count taken as 0..10): the days
// from the entry's mask, the times when its flags name a time rule.
std::vector<ScheduleRow> ScheduleRowsOf(const ScheduleBlock& block);

// Count and the six arrays rebuilt from the rows (at most 10): a row with days gets
// flag bit 0 and its mask, a row with a time flag bit 1 and its times; everything else
// is 0. The enabled field is left alone.
void StoreScheduleRows(const std::vector<ScheduleRow>& rows, ScheduleBlock& block);
