/*
 * Converts between schedule list rows and the schedule dialog's fields. It also runs the dialog's
 * OK checks on a working copy, which is written back to the caller only when every check passes.
 */
#include "cameras/RectimeCheck.h"

#include "platform/DialogNumbers.h"
#include "platform/TextCodec.h"

RectimeData RectimeData::FromRow(const ScheduleRow& row) {
    RectimeData d;
    d.weekdays = row.weekdays;
    // A row without days gets the weekday rule off, and ToRow then drops its days.
    d.weekdayRule = row.weekdays != 0 ? 1 : 0;
    d.timeRule = row.hasTime ? 1 : 0;
    d.startHour = row.startHour;
    d.startMinute = row.startMinute;
    d.endHour = row.endHour;
    d.endMinute = row.endMinute;
    return d;
}

ScheduleRow RectimeData::ToRow() const {
    ScheduleRow row;
    // Only the low seven bits, Sunday to Saturday, are kept.
    if (weekdayRule == 1) row.weekdays = weekdays & 0x7F;
    if (timeRule == 1) {
        row.hasTime = true;
        row.startHour = startHour;
        row.startMinute = startMinute;
        row.endHour = endHour;
        row.endMinute = endMinute;
    }
    return row;
}

std::string CheckRectime(const RectimeInput& in, RectimeData& data) {
    RectimeData d = data;
    // The weekday rule and days start cleared, so an unchecked box drops the old days. The times
    // keep their old values unless the time check reads new ones.
    d.weekdays = 0;
    d.weekdayRule = 0;
    if (in.weekdayCheck) {
        d.weekdayRule = 1;
        d.weekdays = in.dayBoxes & 0x7F;
        // A checked weekday box with no day ticked fails here, before any time is read.
        if (d.weekdays == 0) return Mb("曜日を指定してください。");
    }
    d.timeRule = 0;
    if (in.timeCheck) {
        d.timeRule = 1;
        struct Time {
            const std::string& text;
            int& field;
            unsigned limit;
            const char* message;
        };
        const Time times[] = {
            {in.startHour, d.startHour, 23, "開始時間が不正です。（0～23時）"},
            {in.startMinute, d.startMinute, 59, "開始時間が不正です。（0～59分）"},
            {in.endHour, d.endHour, 23, "終了時間が不正です。（0～23時）"},
            {in.endMinute, d.endMinute, 59, "終了時間が不正です。（0～59分）"},
        };
        for (const Time& t : times) {
            // Each field is read and checked in turn. For example, a start hour of 24 returns the
            // hour message and leaves data untouched, even if other fields were fine.
            const unsigned value = ReadDialogUnsigned(t.text);
            if (value > t.limit) return Mb(t.message);
            t.field = static_cast<int>(value);
        }
    }
    // Having both boxes off is refused, even though neither part failed on its own.
    if (d.weekdayRule == 0 && d.timeRule == 0) return Mb("録画曜日・時間を設定してください。");
    data = d;
    return {};
}
