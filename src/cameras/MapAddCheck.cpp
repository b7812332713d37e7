/*
 * Validates the map dialog's input and derives the map bar's rows from stored icon records, which
 * repeat their map's name on every icon.
 */
#include "cameras/MapAddCheck.h"

#include "cameras/MapTable.h"
#include "platform/TextCodec.h"

#include <algorithm>

std::string CheckMapAddDlg(const MapAddInput& input, const std::vector<std::string>& listNames, int editedRow) {
    // An empty name gets its own message; a name that cannot be converted (nullopt) and an
    // overlong name share the invalid-name message.
    if (input.name && input.name->empty()) return Mb("マップ名として設定する名称を入力してください");
    // The table holds at most 511 bytes of a name or a path.
    if (!input.name || input.name->size() > CMapTable::kMaxText)
        return Mb("マップ名が不正です。（511バイト以内で、使用できる文字で設定してください）");
    if (input.picturePath && input.picturePath->empty()) return Mb("マップとして設定するファイルを入力してください");
    if (!input.picturePath || input.picturePath->size() > CMapTable::kMaxText)
        return Mb("マップとして設定するファイルのパスが不正です。（511バイト以内で、使用できる文字のパスを選択してください）");
    // The comparison is exact bytes, unlike the store's case-insensitive FindByName; skipping
    // editedRow lets an edited map keep its own name.
    for (int row = 0; row < static_cast<int>(listNames.size()); ++row)
        if (row != editedRow && listNames[row] == *input.name)
            return Mb("設定されたマップ名称はすでに存在します。別の名称を設定してください。");
    return {};
}

std::vector<MapListRow> MapListRows(const std::vector<CMapData>& records) {
    std::vector<MapListRow> rows;
    for (const CMapData& record : records) {
        // The names as the map view's table holds them.
        std::string name = TextCodec::Truncate(record.mapName, CMapTable::kMaxText);
        // Names are compared after cutting, so two names that differ only past 511 bytes make one
        // row, which keeps the first record's picture.
        const bool listed = std::any_of(rows.begin(), rows.end(), [&](const MapListRow& r) { return r.name == name; });
        if (!listed) rows.push_back({std::move(name), TextCodec::Truncate(record.mapPicture, CMapTable::kMaxText)});
    }
    return rows;
}
