/*
 * Reads and writes a preset record in its fixed field order, clamps loaded hours, and fills sound
 * and reserved only from files of version 1, minor 1.
 */
#include "cameras/PreSet.h"

#include <algorithm>

void CPreSet::Serialize(CArchive& ar) {
    ar.Transfer(name);
    for (int z = 0; z < kAreas; ++z) {
        // Fields go area by area, not array by array: first area 0's seven values, then area 1's,
        // and so on.
        for (int* field : {&defined[z], &left[z], &top[z], &right[z], &bottom[z], &move[z], &preset[z]}) ar.Transfer(*field);
    }
    for (int* field : {&runTime, &timeMode, &fromHour, &toHour}) ar.Transfer(*field);
    if (!ar.IsStoring()) {
        // The hours the dialog offers; a file edited by hand may hold others.
        fromHour = std::clamp(fromHour, 0, kLastHour);
        toHour = std::clamp(toHour, 0, kLastHour);
    }
    // Loading any other version, for example 1.0 or 1.2, clears sound and reserved.
    if (ar.IsStoring() || (ar.Major() == 1 && ar.Minor() == 1)) {
        ar.Transfer(sound);
        ar.Transfer(reserved);
    } else {
        sound = 0;
        reserved.clear();
    }
}
