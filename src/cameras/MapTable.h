#pragma once
// The floor-plan maps of the map view: up to 128 maps, each with up to 128 device
// icons, and at most 128 icon labels over all maps; the current map, the selected
// icon and the drag of the mouse. The maps are rebuilt from the map data store's
// records (one per icon, same-name records are icons of one map) and written back
// as records after every change. Texts are CP932 and cut to 511 bytes on a
// character boundary. The map view keeps one label edit for each used label slot.
//
// User-interface thread only.

#include "cameras/MapData.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

class CCameraMapData;

struct MAPICON {
    int used = 0;
    int x = 0;  // top-left corner on the map picture, in picture pixels
    int y = 0;
    int width = 0;
    int height = 0;
    std::string imagePath;
    std::string initialLabel;  // the label text the icon was added with
    std::string label;         // the label's current text
    int labelSlot = -1;        // the label edit that shows it
};

struct MAPENTRY {
    int used = 0;
    std::string name;
    std::string picturePath;
    std::vector<MAPICON> icons;  // kMaxIcons slots while used
};

class CMapTable {
public:
    static constexpr int kMaxMaps = 128;
    static constexpr int kMaxIcons = 128;
    static constexpr int kMaxLabels = 128;
    static constexpr std::size_t kMaxText = 511;
    static constexpr int kIconSize = 32;

    // Shows an error message (CP932) to the operator.
    using ShowError = std::function<void(const std::string& text)>;

    CMapTable(CCameraMapData& store, ShowError showError);

    // Empties the table, then rebuilds it from the store's records, which are read from
    // its file on the store's first load (CCameraMapData::LoadOnce).
    void Load();
    // Empties the table, then adds the records in order: each record's map is the first
    // of its name, added when there is none (the record is skipped when the table is
    // full); the first map is current afterwards. Each refusal is shown once.
    void LoadRecords(const std::vector<CMapData>& records);
    // One record per used icon of every used map, maps in table order, icons in slot order.
    std::vector<CMapData> BuildRecords() const;
    // Replaces the store's records with BuildRecords(), which writes the file; 0.
    int SaveMapData();

    // The first free entry becomes a map and the current map: its index; -1 when all
    // are used (after the message). Nothing is saved.
    int AddMap(const std::string& name, const std::string& picturePath);
    // The first used map of that name (byte for byte) becomes current: 0; none: 1.
    int SelectMap(const std::string& name);
    // The first used map named oldName gets the new name and picture, then the maps
    // are saved: 0; none: 1.
    int UpdateMap(const std::string& oldName, const std::string& newName, const std::string& picturePath);
    // The first used map of that name goes with its icons; the current map is none when
    // it was that one; then the maps are saved: 0. None: 1.
    int RemoveMap(const std::string& name);
    // A new icon (32 x 32) on the current map with a label slot of its own: 0. 1 when
    // there is no current map, no free slot on it or no free label slot (after the message).
    int AddIcon(const std::string& label, const std::string& imagePath, int x, int y);
    // The selected icon of the current map goes; then, selected or not, the maps are saved.
    void DeleteSelectedIcon();
    // The operator's text in a label; the maps are saved when the edit ends.
    void SetLabelText(int labelSlot, const std::string& text);
    // Whether a label's text changed since the maps were last saved.
    bool LabelsChanged() const { return m_labelsChanged; }

    // The mouse, in client coordinates, with the scroll positions of the moment.
    // A press starts a drag and selects the first icon under the point (or none):
    // the selected slot or -1.
    int OnLButtonDown(int x, int y, int hpos, int vpos);
    // true when the move drags an icon (a repaint is due).
    bool OnMouseMove(int x, int y);
    // Ends the drag; a dragged icon moves by the mouse's way and the maps are saved.
    void OnLButtonUp();

    // The first used icon of the current map whose rectangle, shifted by minus the
    // scroll positions, holds the point (edges included); -1 when none.
    int HitTest(int x, int y, int hpos, int vpos) const;

    int CurrentMap() const { return m_current; }
    int Selection() const { return m_selection; }
    bool Dragging() const { return m_dragging != 0; }
    const MAPENTRY& Map(int index) const { return m_maps[static_cast<std::size_t>(index)]; }
    // The current map, or nullptr.
    const MAPENTRY* Current() const { return m_current >= 0 ? &Map(m_current) : nullptr; }
    // Where an icon is drawn relative to its place: the mouse's way for the icon that
    // is being dragged, else (0, 0).
    void DragOffset(int slot, int& dx, int& dy) const;
    // The number of used label slots.
    int LabelsInUse() const;

private:
    MAPICON* IconOfLabel(int labelSlot);
    void SetCurrent(int index);
    void FreeIcon(MAPICON& icon);
    void Error(const char* utf8);

    CCameraMapData& m_store;
    ShowError m_showError;
    std::array<MAPENTRY, kMaxMaps> m_maps;
    std::array<bool, kMaxLabels> m_labelUsed{};
    int m_current = -1;
    // The drag.
    int m_dragging = 0;
    int m_selection = -1;
    int m_pressX = 0, m_pressY = 0;
    int m_lastX = 0, m_lastY = 0;
    bool m_labelsChanged = false;
    // While loading, each message is shown once.
    bool m_loading = false;
    std::vector<std::string> m_shownWhileLoading;
};
