/*
 * Reads and writes a network camera record field by field in one fixed order, passing the password
 * to TransferStoredPassword and the schedule to SerializeSchedule. Copy assignment goes through
 * AssignStoredFields, so recordedFrames stays the target's own value.
 */
#include "cameras/NCamera.h"

#include "cameras/RecordCopy.h"
#include "cameras/ScheduleArchive.h"
#include "cameras/StoredPassword.h"
#include "platform/StringFormat.h"

CNCamera& CNCamera::operator=(const CNCamera& other) { return AssignStoredFields(*this, other, &CNCamera::recordedFrames); }

void CNCamera::Serialize(CArchive& ar) {
    ar.Transfer(name);
    ar.Transfer(address);
    ar.Transfer(number);
    ar.Transfer(port);
    ar.Transfer(displayRate);
    ar.Transfer(status);
    ar.Transfer(notify);
    ar.Transfer(user);
    // A password that cannot be opened is kept in m_unopenedPassword and logged with the camera's
    // name. The log line is formatted on every call, storing included.
    TransferStoredPassword(ar, password, m_unopenedPassword,
                           StrFormat("CNetworkCamera: password of camera %s cannot be opened", name.c_str()),
                           "CNCamera: password cannot be protected");
    ar.Transfer(reserved1);
    ar.Transfer(homeDir);
    ar.Transfer(mirrorDir);
    ar.Transfer(reserved2);
    ar.Transfer(reserved3);
    ar.Transfer(reserved4);
    ar.Transfer(reserved5);
    ar.Transfer(reserved6);
    ar.Transfer(model);
    ar.Transfer(screen);
    ar.Transfer(recordRate);
    ar.Transfer(recordMode);
    ar.Transfer(preSeconds);
    ar.Transfer(postSeconds);
    ar.Transfer(sensitivity);
    SerializeSchedule(ar, schedule);
    // Storing writes both trailing fields and returns before the loading defaults below.
    if (ar.IsStoring()) {
        ar.Transfer(flip);
        ar.Transfer(eventAction);
        return;
    }
    // Only major version 1 reads the trailing fields. For example, 1.01 reads flip alone and
    // leaves eventAction 0, 1.02 reads both, and 1.00 or 2.x reads neither.
    const bool known = ar.Major() == 1;
    flip = 0;
    eventAction = 0;
    if (known && ar.Minor() >= 1 && ar.Minor() <= 2) ar.Transfer(flip);
    if (known && ar.Minor() == 2) ar.Transfer(eventAction);
    // Whatever the file held for these two, loading leaves them at 1.
    reserved2 = 1;
    reserved3 = 1;
}
