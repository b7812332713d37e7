/*
 * Writes or reads a schedule block in the file's order, entry by entry across the block's six
 * arrays.
 */
#include "cameras/ScheduleArchive.h"

void SerializeSchedule(CArchive& ar, ScheduleBlock& schedule) {
    ar.Transfer(schedule.enabled);
    ar.Transfer(schedule.count);  // kept as stored; users take UsedEntries()
    // All kMaxEntries entries are transferred, whatever count says.
    for (int i = 0; i < ScheduleBlock::kMaxEntries; ++i) {
        ar.Transfer(schedule.flags[i]);
        ar.Transfer(schedule.weekdays[i]);
        ar.Transfer(schedule.startHour[i]);
        ar.Transfer(schedule.startMinute[i]);
        ar.Transfer(schedule.endHour[i]);
        ar.Transfer(schedule.endMinute[i]);
    }
}
