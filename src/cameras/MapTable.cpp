/*
 * Holds the map view's maps and icons in fixed slot tables, fills them from the map store's
 * records, and writes them all back through SetData after each edit. Records are grouped by cut
 * map name, and each icon takes a label slot from one pool shared by all maps. The mouse handlers
 * track a drag of the selected icon and commit its offset on button-up. Errors go through the
 * showError callback, and during a load each message is shown at most once.
 */
#include "cameras/MapTable.h"

#include "cameras/CameraMapData.h"
#include "platform/TextCodec.h"

#include <algorithm>
#include <climits>

namespace {

const char* const kTooManyMaps = "登録マップデータの数が最大数を超えました。登録できるマップデータは128個までです。";
const char* const kTooManyIcons = "登録アイコン数が最大数を超えました。登録できるアイコンは128個までです。";

// Every stored name, path and label passes through this cut, so name comparisons work on the cut
// form.
std::string Cut(const std::string& text) { return TextCodec::Truncate(text, CMapTable::kMaxText); }

// Positions are not limited, but they stay ints.
int AddClamped(int a, int b) {
    // Widened to long long so that, for example, INT_MAX + 10 saturates at INT_MAX instead of
    // overflowing.
    const long long sum = static_cast<long long>(a) + b;
    return static_cast<int>(std::clamp<long long>(sum, INT_MIN, INT_MAX));
}

// Edges are inclusive: an icon at x 10 with width 32 is hit from 10 to 42.
bool Contains(const MAPICON& icon, long long x, long long y) {
    return x >= icon.x && x <= static_cast<long long>(icon.x) + icon.width && y >= icon.y &&
           y <= static_cast<long long>(icon.y) + icon.height;
}

}  // namespace

CMapTable::CMapTable(CCameraMapData& store, ShowError showError) : m_store(store), m_showError(std::move(showError)) {}

void CMapTable::Error(const char* utf8) {
    std::string text = Mb(utf8);
    // During a load, a repeated message is suppressed, so many surplus icons produce a single
    // overflow warning.
    if (m_loading) {
        if (std::find(m_shownWhileLoading.begin(), m_shownWhileLoading.end(), text) != m_shownWhileLoading.end()) return;
        m_shownWhileLoading.push_back(text);
    }
    if (m_showError) m_showError(text);
}

void CMapTable::Load() {
    m_store.LoadOnce();
    std::vector<CMapData> records;
    m_store.GetData(records);
    LoadRecords(records);
}

void CMapTable::LoadRecords(const std::vector<CMapData>& records) {
    // Resets all state first, so a reload keeps no icons or label slots from before.
    for (MAPENTRY& map : m_maps) map = MAPENTRY{};
    m_labelUsed.fill(false);
    m_labelsChanged = false;
    m_current = -1;
    m_selection = -1;
    m_dragging = 0;
    m_pressX = m_pressY = m_lastX = m_lastY = 0;

    m_loading = true;
    m_shownWhileLoading.clear();
    for (const CMapData& record : records) {
        const std::string name = Cut(record.mapName);
        int index = -1;
        // A map with the same cut name is reused, so a map's records need not be adjacent in the
        // file.
        for (int i = 0; i < kMaxMaps && index < 0; ++i)
            if (m_maps[i].used && m_maps[i].name == name) index = i;
        if (index < 0) index = AddMap(name, record.mapPicture);
        // Records of a map that found no free slot are dropped.
        if (index < 0) continue;
        // AddIcon works on the current map, so the current map is set for each record.
        SetCurrent(index);
        // The stored width and height are not used.
        AddIcon(record.label, record.iconPicture, record.x, record.y);
    }
    m_loading = false;
    m_shownWhileLoading.clear();
    // Shows slot 0, which the first record's map took; SetCurrent also clears any selection.
    if (!records.empty()) SetCurrent(0);
}

// Maps are written in slot order and icons in slot order, so a save can reorder records relative
// to the file read.
std::vector<CMapData> CMapTable::BuildRecords() const {
    std::vector<CMapData> records;
    for (const MAPENTRY& map : m_maps) {
        if (!map.used) continue;
        for (const MAPICON& icon : map.icons) {
            if (!icon.used) continue;
            CMapData& r = records.emplace_back();
            r.mapName = map.name;
            r.mapPicture = map.picturePath;
            r.x = icon.x;
            r.y = icon.y;
            r.width = icon.width;
            r.height = icon.height;
            r.iconPicture = icon.imagePath;
            r.label = icon.label;
        }
    }
    return records;
}

// Clears the labels-changed flag and stores everything, even when nothing changed; the result is
// always 0.
int CMapTable::SaveMapData() {
    m_labelsChanged = false;
    m_store.SetData(BuildRecords());
    return 0;
}

void CMapTable::SetCurrent(int index) {
    // Setting the same index keeps the selection and drag; any change drops both.
    if (index == m_current) return;
    m_current = index;
    // A selection belongs to the map it was made on.
    m_selection = -1;
    m_dragging = 0;
}

int CMapTable::AddMap(const std::string& name, const std::string& picturePath) {
    for (int i = 0; i < kMaxMaps; ++i) {
        MAPENTRY& map = m_maps[i];
        if (map.used) continue;
        // Takes the first free slot, so a freed slot in the middle is reused and slot order is not
        // creation order.
        map.used = 1;
        map.name = Cut(name);
        map.picturePath = Cut(picturePath);
        // Each map gets kMaxIcons blank icon slots for AddIcon to fill.
        map.icons.assign(kMaxIcons, MAPICON{});
        SetCurrent(i);
        return i;
    }
    Error(kTooManyMaps);
    return -1;
}

// Returns 0 when the map is found and 1 when it is not, unlike AddMap, which returns the index.
int CMapTable::SelectMap(const std::string& name) {
    for (int i = 0; i < kMaxMaps; ++i) {
        if (m_maps[i].used && m_maps[i].name == name) {
            SetCurrent(i);
            return 0;
        }
    }
    return 1;
}

// Renames the first map named oldName and saves at once; duplicate names are left to the dialog's
// check.
int CMapTable::UpdateMap(const std::string& oldName, const std::string& newName, const std::string& picturePath) {
    for (MAPENTRY& map : m_maps) {
        if (!map.used || map.name != oldName) continue;
        map.name = Cut(newName);
        map.picturePath = Cut(picturePath);
        SaveMapData();
        return 0;
    }
    return 1;
}

int CMapTable::RemoveMap(const std::string& name) {
    for (int i = 0; i < kMaxMaps; ++i) {
        MAPENTRY& map = m_maps[i];
        if (!map.used || map.name != name) continue;
        // Icons are freed one by one so that their label slots return to the pool.
        for (MAPICON& icon : map.icons)
            if (icon.used) FreeIcon(icon);
        map = MAPENTRY{};
        // Clears the current map so that no index points at the emptied slot.
        if (m_current == i) SetCurrent(-1);
        SaveMapData();
        return 0;
    }
    return 1;
}

// The bounds check keeps a blank icon's labelSlot from touching the pool.
void CMapTable::FreeIcon(MAPICON& icon) {
    if (icon.labelSlot >= 0 && icon.labelSlot < kMaxLabels) m_labelUsed[icon.labelSlot] = false;
    icon = MAPICON{};
}

int CMapTable::AddIcon(const std::string& label, const std::string& imagePath, int x, int y) {
    // Returns 1 when there is no current map; an error is shown only when a table is full.
    if (m_current < 0) return 1;
    // Both the shared label pool and this map's icon slots need room; one message covers either
    // case.
    auto freeLabel = std::find(m_labelUsed.begin(), m_labelUsed.end(), false);
    std::vector<MAPICON>& icons = m_maps[m_current].icons;
    auto freeIcon = std::find_if(icons.begin(), icons.end(), [](const MAPICON& icon) { return !icon.used; });
    if (freeLabel == m_labelUsed.end() || freeIcon == icons.end()) {
        Error(kTooManyIcons);
        return 1;
    }
    MAPICON& icon = *freeIcon;
    icon = MAPICON{};
    // Width and height are always kIconSize, which is why the stored size is ignored on load.
    icon.width = kIconSize;
    icon.height = kIconSize;
    icon.x = x;
    icon.y = y;
    icon.imagePath = Cut(imagePath);
    icon.initialLabel = Cut(label);
    icon.label = icon.initialLabel;
    icon.labelSlot = static_cast<int>(freeLabel - m_labelUsed.begin());
    *freeLabel = true;
    icon.used = 1;
    return 0;
}

// Saves even when nothing was selected.
void CMapTable::DeleteSelectedIcon() {
    if (m_current >= 0 && m_selection >= 0 && m_selection < kMaxIcons) {
        MAPICON& icon = m_maps[m_current].icons[m_selection];
        if (icon.used) {
            m_dragging = 0;
            m_selection = -1;
            FreeIcon(icon);
        }
    }
    SaveMapData();
}

// Searches every map, because label slots are global.
MAPICON* CMapTable::IconOfLabel(int labelSlot) {
    for (MAPENTRY& map : m_maps)
        for (MAPICON& icon : map.icons)
            if (icon.used && icon.labelSlot == labelSlot) return &icon;
    return nullptr;
}

void CMapTable::SetLabelText(int labelSlot, const std::string& text) {
    MAPICON* icon = IconOfLabel(labelSlot);
    if (!icon) return;
    std::string cut = Cut(text);
    // Unchanged text leaves the flag alone; this method only sets m_labelsChanged and does not
    // save.
    if (cut == icon->label) return;
    icon->label = std::move(cut);
    m_labelsChanged = true;
}

int CMapTable::HitTest(int x, int y, int hpos, int vpos) const {
    const MAPENTRY* map = Current();
    if (!map) return -1;
    // The point in picture coordinates.
    const long long px = static_cast<long long>(x) + hpos;
    const long long py = static_cast<long long>(y) + vpos;
    for (int slot = 0; slot < kMaxIcons; ++slot) {
        const MAPICON& icon = map->icons[slot];
        if (icon.used && Contains(icon, px, py)) return slot;
    }
    return -1;
}

// A drag starts even on empty space; a selection of -1 then makes move and release do nothing.
int CMapTable::OnLButtonDown(int x, int y, int hpos, int vpos) {
    m_pressX = m_lastX = x;
    m_pressY = m_lastY = y;
    m_dragging = 1;
    m_selection = HitTest(x, y, hpos, vpos);
    return m_selection;
}

bool CMapTable::OnMouseMove(int x, int y) {
    m_lastX = x;
    m_lastY = y;
    // True only while an icon that was hit is being dragged.
    return m_dragging && m_selection >= 0;
}

void CMapTable::OnLButtonUp() {
    if (m_current >= 0 && m_dragging && m_selection >= 0) {
        MAPICON& icon = m_maps[m_current].icons[m_selection];
        // The icon moves only on release, by the offset from press to last move: a press at x 10
        // and a last move at x 30 add 20.
        icon.x = AddClamped(icon.x, m_lastX - m_pressX);
        icon.y = AddClamped(icon.y, m_lastY - m_pressY);
        SaveMapData();
    }
    m_dragging = 0;
}

void CMapTable::DragOffset(int slot, int& dx, int& dy) const {
    // Gives the offset for drawing the selected icon mid-drag; every other slot gets zero.
    dx = dy = 0;
    if (!m_dragging || slot != m_selection || m_selection < 0) return;
    dx = m_lastX - m_pressX;
    dy = m_lastY - m_pressY;
}

int CMapTable::LabelsInUse() const {
    return static_cast<int>(std::count(m_labelUsed.begin(), m_labelUsed.end(), true));
}
