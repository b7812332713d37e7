/*
 * Transfers a map-icon record in file order: map texts, x, y, width, height, icon picture, label,
 * then the reserved fields.
 */
#include "cameras/MapData.h"

void CMapData::Serialize(CArchive& ar) {
    ar.Transfer(mapName);
    ar.Transfer(mapPicture);
    for (int* field : {&x, &y, &width, &height}) ar.Transfer(*field);
    ar.Transfer(iconPicture);
    ar.Transfer(label);
    for (int& field : reservedInt) ar.Transfer(field);
    for (std::string& field : reservedText) ar.Transfer(field);
}
