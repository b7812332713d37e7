/*
 * Moves one event kind's settings through the archive in a single fixed field order.
 */
#include "events/EventData.h"

void CEventData::Serialize(CArchive& ar) {
    // Moving any field here shifts every later field in evdata.dat.
    for (int* field : {&kind, &enabled, &showOnScreen, &writeLog}) ar.Transfer(*field);
    ar.Transfer(message);
    ar.Transfer(scope);
    ar.Transfer(popupText);
    ar.Transfer(programLine);
    ar.Transfer(mailText);
    ar.Transfer(attachPicture);
    ar.Transfer(soundFile);
    ar.Transfer(beep);
    for (int& field : reservedInt) ar.Transfer(field);
    for (std::string& field : reservedText) ar.Transfer(field);
}
