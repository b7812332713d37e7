#pragma once
// The checks that OK of the map dialog ("新規マップ登録") runs, in their order, and the
// rows of the map bar's list as the store's records give them.

#include "cameras/MapData.h"

#include <optional>
#include <string>
#include <vector>

struct MapAddInput {
    // CP932; nullopt when CP932 cannot hold what the control holds.
    std::optional<std::string> name;
    std::optional<std::string> picturePath;
};

// The first failing check's message (CP932), or empty when the map may be stored.
// listNames are the names of the bar's rows; editedRow is the row of the map being
// edited (-1 for a new map), which the duplicate test leaves out. Names compare byte
// for byte.
std::string CheckMapAddDlg(const MapAddInput& input, const std::vector<std::string>& listNames, int editedRow);

struct MapListRow {
    std::string name;
    std::string picturePath;
};

// One row per map name, in the order of the records that first name it; names and
// paths cut as the map view's table cuts them.
std::vector<MapListRow> MapListRows(const std::vector<CMapData>& records);
