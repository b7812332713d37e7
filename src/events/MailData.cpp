/*
 * Moves one queued mail through the archive in maildata.dat's field order.
 */
#include "events/MailData.h"

void CMailData::Serialize(CArchive& ar) {
    ar.Transfer(body);
    ar.Transfer(picturePath);
    ar.Transfer(pictureName);
    ar.Transfer(cameraType);
    ar.Transfer(cameraName);
}
