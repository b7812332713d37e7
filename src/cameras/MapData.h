#pragma once
// One icon on a floor-plan map, as kept in mapdata.dat; each record repeats its
// map's name and picture.

#include "platform/Archive.h"

#include <string>

class CMapData {
public:
    static constexpr int kReserved = 5;

    virtual ~CMapData() = default;

    // All 18 fields in order; no field depends on the version.
    void Serialize(CArchive& ar);

    bool operator==(const CMapData&) const = default;

    std::string mapName;
    std::string mapPicture;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::string iconPicture;
    std::string label;
    int reservedInt[kReserved] = {};
    std::string reservedText[kReserved];
};
