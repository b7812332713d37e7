/*
 * Transfers a deleted camera's four fields in one fixed order, both ways.
 */
#include "cameras/DelCamera.h"

void CDelCamera::Serialize(CArchive& ar) {
    ar.Transfer(kind);
    ar.Transfer(number);
    ar.Transfer(name);
    ar.Transfer(address);
}
