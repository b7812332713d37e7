/*
 * Copies and archives camera records; assignment skips recordedFrames, which Serialize never
 * transfers.
 */
#include "cameras/Camera.h"

#include "cameras/RecordCopy.h"
#include "cameras/ScheduleArchive.h"

CCamera& CCamera::operator=(const CCamera& other) { return AssignStoredFields(*this, other, &CCamera::recordedFrames); }

void CCamera::Serialize(CArchive& ar) {
    ar.Transfer(name);
    ar.Transfer(device);
    // The order of these transfers is the file's field order.
    for (int* field : {&number, &input, &recordMode, &displayRate, &recordRate, &preSeconds, &postSeconds, &sensitivity,
                       &reserved1, &reserved2})
        ar.Transfer(*field);
    ar.Transfer(homeDir);
    ar.Transfer(mirrorDir);
    ar.Transfer(screen);
    ar.Transfer(resolution);
    SerializeSchedule(ar, schedule);
    // Files of versions other than 1.01 lack this field, so it loads as 0; storing always writes
    // it.
    if (ar.IsStoring() || (ar.Major() == 1 && ar.Minor() == 1))
        ar.Transfer(eventAction);
    else
        eventAction = 0;
}
