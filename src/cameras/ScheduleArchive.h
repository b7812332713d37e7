#pragma once
// The weekly schedule in a camera record: the on switch, the entry count and then all
// ten entries, each as its six integers in turn (flags, weekdays, start hour, start
// minute, end hour, end minute). In memory the block holds them array by array.

#include "app/ScheduleBlock.h"
#include "platform/Archive.h"

void SerializeSchedule(CArchive& ar, ScheduleBlock& schedule);
