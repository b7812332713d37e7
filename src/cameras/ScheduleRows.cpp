/*
 * Turns a schedule block into list rows with CP932 column texts, and rows back into a block. Flag
 * bit 1 marks a time rule; on storing, bit 0 marks days.
 */
#include "cameras/ScheduleRows.h"

#include "platform/StringFormat.h"
#include "platform/TextCodec.h"

#include <algorithm>

namespace {
const char* const kDayLetters[7] = {"日", "月", "火", "水", "木", "金", "土"};
}  // namespace

std::string ScheduleRow::DaysText() const {
    // For example, weekdays 0x2A (bits 1, 3 and 5) gives the letters 月, 水 and 金 in that order.
    std::string text;
    for (int day = 0; day < 7; ++day)
        if (weekdays & (1 << day)) text += Mb(kDayLetters[day]);
    return text.empty() ? Mb("無") : text;
}

std::string ScheduleRow::TimeText() const {
    if (!hasTime) return Mb("無");
    return StrFormat("%02d:%02d-%02d:%02d", startHour, startMinute, endHour, endMinute);
}

std::vector<ScheduleRow> ScheduleRowsOf(const ScheduleBlock& block) {
    std::vector<ScheduleRow> rows;
    // Rows come from the first UsedEntries() entries. Days are taken whatever flag bit 0 says,
    // with bits above 6 dropped.
    for (int i = 0; i < block.UsedEntries(); ++i) {
        ScheduleRow row;
        row.weekdays = block.weekdays[i] & 0x7F;
        if (block.flags[i] & 2) {
            row.hasTime = true;
            row.startHour = block.startHour[i];
            row.startMinute = block.startMinute[i];
            row.endHour = block.endHour[i];
            row.endMinute = block.endMinute[i];
        }
        rows.push_back(row);
    }
    return rows;
}

void StoreScheduleRows(const std::vector<ScheduleRow>& rows, ScheduleBlock& block) {
    // The block is reset to zeros so that old flags and entries past the rows vanish. enabled is
    // saved first and then put back.
    const int enabled = block.enabled;
    block = ScheduleBlock{};
    block.enabled = enabled;
    // Rows past kMaxEntries are dropped; for example, 12 rows store 10 and count becomes 10.
    const int n = std::min<int>(static_cast<int>(rows.size()), ScheduleBlock::kMaxEntries);
    for (int i = 0; i < n; ++i) {
        const ScheduleRow& row = rows[static_cast<std::size_t>(i)];
        // A row with no days and no time still takes an entry, with flags 0.
        if (row.weekdays != 0) {
            block.flags[i] |= 1;
            block.weekdays[i] = row.weekdays;
        }
        if (row.hasTime) {
            block.flags[i] |= 2;
            block.startHour[i] = row.startHour;
            block.startMinute[i] = row.startMinute;
            block.endHour[i] = row.endHour;
            block.endMinute[i] = row.endMinute;
        }
    }
    block.count = n;
}
