// The map table: limits, rebuilding from records, saving, selection and dragging.

#include "CamerasTestSupport.h"

#include "cameras/CameraMapData.h"
#include "cameras/MapTable.h"

namespace {

const std::string kTooManyMaps = Mb("登録マップデータの数が最大数を超えました。登録できるマップデータは128個までです。");
const std::string kTooManyIcons = Mb("登録アイコン数が最大数を超えました。登録できるアイコンは128個までです。");

CMapData Record(const std::string& map, int x, int y, const std::string& label) {
    CMapData r;
    r.mapName = map;
    r.mapPicture = "/srv/maps/" + map + ".jpg";
    r.x = x;
    r.y = y;
    r.width = 7;  // what a record says of the size is not used
    r.height = 9;
    r.iconPicture = "/opt/kavorn/img/img_hub1.jpg";
    r.label = label;
    return r;
}

class MapTableTest : public DataFileTest {
protected:
    std::vector<CMapData> Stored() {
        CCameraMapData file;
        file.SerializeFile(false);
        std::vector<CMapData> records;
        file.GetData(records);
        return records;
    }
    static std::vector<std::string> Labels(const std::vector<CMapData>& records) {
        std::vector<std::string> labels;
        for (const CMapData& r : records) labels.push_back(r.mapName + ":" + r.label);
        return labels;
    }

    CCameraMapData m_store;
    std::vector<std::string> m_errors;
    CMapTable m_table{m_store, [this](const std::string& text) { m_errors.push_back(text); }};
};

}  // namespace

TEST_F(MapTableTest, The129thMapAndThe129thLabelAreRefused) {
    for (int i = 0; i < CMapTable::kMaxMaps; ++i) ASSERT_EQ(m_table.AddMap("map" + std::to_string(i), "/p.jpg"), i);
    EXPECT_TRUE(m_errors.empty());
    EXPECT_EQ(m_table.AddMap("one more", "/p.jpg"), -1);
    EXPECT_EQ(m_errors, std::vector<std::string>{kTooManyMaps});
    EXPECT_EQ(m_table.CurrentMap(), 127) << "a refused map changes nothing";

    // The labels are shared by all maps: 100 on one map and 28 on another fill them.
    ASSERT_EQ(m_table.SelectMap("map3"), 0);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(m_table.AddIcon("a", "/i.jpg", i, 0), 0);
    ASSERT_EQ(m_table.SelectMap("map9"), 0);
    for (int i = 0; i < 28; ++i) ASSERT_EQ(m_table.AddIcon("b", "/i.jpg", i, 0), 0);
    m_errors.clear();
    EXPECT_EQ(m_table.AddIcon("c", "/i.jpg", 0, 0), 1);
    EXPECT_EQ(m_errors, std::vector<std::string>{kTooManyIcons});
    EXPECT_EQ(m_table.LabelsInUse(), 128);

    // Removing a map frees its labels for the others.
    ASSERT_EQ(m_table.RemoveMap("map3"), 0);
    EXPECT_EQ(m_table.LabelsInUse(), 28);
    ASSERT_EQ(m_table.SelectMap("map9"), 0);
    EXPECT_EQ(m_table.AddIcon("c", "/i.jpg", 0, 0), 0);
    EXPECT_EQ(m_table.Map(9).icons[28].labelSlot, 0) << "the first free label slot";
}

TEST_F(MapTableTest, AddIconNeedsACurrentMapAndMakesA32By32Icon) {
    EXPECT_EQ(m_table.AddIcon("cam1", "/i.jpg", 20, 20), 1);
    EXPECT_TRUE(m_errors.empty());
    m_table.AddMap(Mb("一階"), "/p.jpg");
    ASSERT_EQ(m_table.AddIcon("cam1", "/i.jpg", -20, 30), 0);
    const MAPICON& icon = m_table.Map(0).icons[0];
    EXPECT_EQ(icon.used, 1);
    EXPECT_EQ(icon.width, 32);
    EXPECT_EQ(icon.height, 32);
    EXPECT_EQ(icon.x, -20);
    EXPECT_EQ(icon.initialLabel, "cam1");
    EXPECT_EQ(icon.label, "cam1");
    EXPECT_TRUE(Stored().empty()) << "adding saves nothing by itself";
}

TEST_F(MapTableTest, RecordsOfOneNameBecomeOneMapAndTheFirstMapIsCurrent) {
    std::vector<CMapData> records = {Record("A", 1, 2, "a1"), Record("B", 3, 4, "b1"), Record("A", 5, 6, "a2")};
    records[2].mapPicture = "/other.jpg";  // the first record of a name gives its picture
    m_table.LoadRecords(records);
    EXPECT_EQ(m_table.CurrentMap(), 0);
    EXPECT_EQ(m_table.Map(0).name, "A");
    EXPECT_EQ(m_table.Map(0).picturePath, "/srv/maps/A.jpg");
    EXPECT_EQ(m_table.Map(0).icons[1].label, "a2");
    EXPECT_EQ(m_table.Map(0).icons[1].width, 32);
    EXPECT_EQ(m_table.Map(1).name, "B");
    EXPECT_EQ(m_table.Map(2).used, 0);

    // Saved in table order and slot order, whatever the file order was.
    m_table.SaveMapData();
    EXPECT_EQ(Labels(Stored()), (std::vector<std::string>{"A:a1", "A:a2", "B:b1"}));
    const CMapData saved = Stored()[1];
    EXPECT_EQ(saved.x, 5);
    EXPECT_EQ(saved.width, 32);
    EXPECT_EQ(saved.mapPicture, "/srv/maps/A.jpg");
    EXPECT_EQ(saved.iconPicture, "/opt/kavorn/img/img_hub1.jpg");

    // An empty store leaves no map current.
    m_table.LoadRecords({});
    EXPECT_EQ(m_table.CurrentMap(), -1);
    EXPECT_EQ(m_table.LabelsInUse(), 0);
}

TEST_F(MapTableTest, RecordsBeyondTheLimitsAreSkippedWithOneMessageEach) {
    std::vector<CMapData> records;
    for (int i = 0; i < 64; ++i) records.push_back(Record("m" + std::to_string(i), i, 0, "x"));
    records.push_back(Record("m0", 1, 1, "second icon of m0"));
    for (int i = 64; i < 130; ++i) records.push_back(Record("m" + std::to_string(i), i, 0, "x"));
    m_table.LoadRecords(records);
    // 128 maps and 129 icons: the icon of m127 finds no label, m128 and m129 no map.
    EXPECT_EQ(m_errors, (std::vector<std::string>{kTooManyIcons, kTooManyMaps}));
    EXPECT_EQ(m_table.Map(0).icons[1].label, "second icon of m0");
    EXPECT_EQ(m_table.Map(127).name, "m127");
    EXPECT_EQ(m_table.Map(127).icons[0].used, 0);
    EXPECT_EQ(m_table.LabelsInUse(), 128);
    EXPECT_EQ(m_table.CurrentMap(), 0);

    // 129 icons of one map: the last is refused once.
    m_errors.clear();
    records.assign(130, Record("A", 0, 0, "i"));
    m_table.LoadRecords(records);
    EXPECT_EQ(m_errors, std::vector<std::string>{kTooManyIcons});
    EXPECT_EQ(m_table.BuildRecords().size(), 128u);
}

TEST_F(MapTableTest, AMapWithoutIconsIsNotStoredAndReservedFieldsAreNotCarried) {
    CMapData r = Record("A", 1, 1, "a");
    r.reservedInt[2] = 5;
    r.reservedText[0] = "kept?";
    m_table.LoadRecords({r});
    m_table.AddMap("empty", "/e.jpg");
    m_table.SaveMapData();
    const std::vector<CMapData> stored = Stored();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].reservedInt[2], 0);
    EXPECT_EQ(stored[0].reservedText[0], "");
}

TEST_F(MapTableTest, LongTextsAreCutOnACharacterBoundary) {
    // 'a' and then double-byte characters: byte 511 would be the first half of one.
    std::string name = "a";
    while (name.size() < 600) name += Mb("表");
    m_table.AddMap(name, name);
    ASSERT_EQ(m_table.AddIcon(name, name, 0, 0), 0);
    EXPECT_EQ(m_table.Map(0).name.size(), 511u);
    EXPECT_EQ(m_table.Map(0).name, name.substr(0, 511));
    m_table.SetLabelText(0, "b" + name);
    EXPECT_EQ(m_table.Map(0).icons[0].label.size(), 510u);
    EXPECT_EQ(m_table.Map(0).icons[0].imagePath.size(), 511u);
    // The cut name finds the map; two names that differ only beyond the cut are one map.
    m_table.LoadRecords({Record(name, 0, 0, "1"), Record(name + "x", 0, 0, "2")});
    EXPECT_EQ(m_table.Map(0).icons[1].label, "2");
    EXPECT_EQ(m_table.Map(1).used, 0);
}

TEST_F(MapTableTest, SelectUpdateAndRemoveFindMapsByExactName) {
    m_table.LoadRecords({Record("Floor", 0, 0, "f"), Record("Roof", 0, 0, "r")});
    EXPECT_EQ(m_table.SelectMap("floor"), 1) << "byte for byte";
    EXPECT_EQ(m_table.CurrentMap(), 0);
    EXPECT_EQ(m_table.SelectMap("Roof"), 0);
    EXPECT_EQ(m_table.CurrentMap(), 1);

    EXPECT_EQ(m_table.UpdateMap("Nothing", "x", "/x.jpg"), 1);
    EXPECT_TRUE(Stored().empty());
    EXPECT_EQ(m_table.UpdateMap("Floor", "Cellar", "/cellar.jpg"), 0);
    EXPECT_EQ(Labels(Stored()), (std::vector<std::string>{"Cellar:f", "Roof:r"}));
    EXPECT_EQ(Stored()[0].mapPicture, "/cellar.jpg");

    // A map that is not current is removed by its name; the current one stays current.
    EXPECT_EQ(m_table.RemoveMap("Nothing"), 1);
    EXPECT_EQ(m_table.RemoveMap("Cellar"), 0);
    EXPECT_EQ(m_table.CurrentMap(), 1);
    EXPECT_EQ(Labels(Stored()), (std::vector<std::string>{"Roof:r"}));
    // Removing the current map leaves none current.
    EXPECT_EQ(m_table.RemoveMap("Roof"), 0);
    EXPECT_EQ(m_table.CurrentMap(), -1);
    EXPECT_TRUE(Stored().empty());
    EXPECT_EQ(m_table.LabelsInUse(), 0);
    // The freed entry is the first one taken again.
    EXPECT_EQ(m_table.AddMap("New", "/n.jpg"), 0);
}

TEST_F(MapTableTest, HitTestUnderScrollOffsets) {
    m_table.AddMap("A", "/a.jpg");
    m_table.AddIcon("i0", "/i.jpg", 100, 50);  // picture rectangle 100..132, 50..82
    m_table.AddIcon("i1", "/i.jpg", 120, 60);  // overlaps i0
    struct Case {
        int x, y, hpos, vpos, slot;
    } cases[] = {
        {100, 50, 0, 0, 0}, {132, 82, 0, 0, 0},  // edges included
        {133, 60, 0, 0, 1}, {152, 92, 0, 0, 1}, {153, 92, 0, 0, -1}, {99, 50, 0, 0, -1},
        {125, 65, 0, 0, 0},                      // the lowest slot wins
        {84, 40, 16, 10, 0}, {83, 40, 16, 10, -1},  // scrolled by 16 across, 10 down
        {0, 0, 100, 50, 0}, {-1, 0, 100, 50, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_table.HitTest(c.x, c.y, c.hpos, c.vpos), c.slot) << c.x << "," << c.y << " at " << c.hpos << "," << c.vpos;
}

TEST_F(MapTableTest, DragMovesTheIconByTheMouseWayAndSaves) {
    m_table.AddMap("A", "/a.jpg");
    m_table.AddIcon("i0", "/i.jpg", 100, 50);
    // Pressed on the icon with the map scrolled by (20, 10).
    EXPECT_EQ(m_table.OnLButtonDown(90, 45, 20, 10), 0);
    EXPECT_TRUE(m_table.OnMouseMove(130, 25));
    int dx = 0, dy = 0;
    m_table.DragOffset(0, dx, dy);
    EXPECT_EQ(dx, 40);
    EXPECT_EQ(dy, -20);
    m_table.OnLButtonUp();
    EXPECT_FALSE(m_table.Dragging());
    EXPECT_EQ(m_table.Selection(), 0) << "the selection stays";
    ASSERT_EQ(Stored().size(), 1u);
    EXPECT_EQ(Stored()[0].x, 140);
    EXPECT_EQ(Stored()[0].y, 30);

    // A click without a move does not take an earlier mouse point for the way.
    EXPECT_FALSE(m_table.OnMouseMove(400, 400));
    EXPECT_EQ(m_table.OnLButtonDown(150, 40, 0, 0), 0);
    m_table.OnLButtonUp();
    EXPECT_EQ(Stored()[0].x, 140);
    EXPECT_EQ(Stored()[0].y, 30);

    // Positions are not limited, but they stay ints.
    m_table.LoadRecords({Record("A", 2147483600, -2147483600, "far")});
    ASSERT_EQ(m_table.OnLButtonDown(0, 0, 2147483600, -2147483600), 0);
    m_table.OnMouseMove(1000, -1000);
    m_table.OnLButtonUp();
    EXPECT_EQ(Stored()[0].x, 2147483647);
    EXPECT_EQ(Stored()[0].y, -2147483647 - 1);
}

TEST_F(MapTableTest, DeleteTakesOnlyTheSelectedIconOfTheCurrentMapAndAlwaysSaves) {
    m_table.LoadRecords({Record("A", 0, 0, "a0"), Record("A", 100, 0, "a1"), Record("B", 0, 0, "b0")});
    // Nothing selected: nothing goes, but the maps are saved.
    m_table.DeleteSelectedIcon();
    EXPECT_EQ(Stored().size(), 3u);

    // Pressing on empty map area clears the selection.
    m_table.OnLButtonDown(110, 10, 0, 0);
    m_table.OnLButtonUp();
    m_table.OnLButtonDown(500, 500, 0, 0);
    m_table.OnLButtonUp();
    EXPECT_EQ(m_table.Selection(), -1);

    // A selection made on one map is gone when another becomes current: the slot
    // number must not delete an icon of the other map.
    m_table.OnLButtonDown(10, 10, 0, 0);
    m_table.OnLButtonUp();
    ASSERT_EQ(m_table.Selection(), 0);
    m_table.SelectMap("B");
    EXPECT_EQ(m_table.Selection(), -1);
    m_table.DeleteSelectedIcon();
    EXPECT_EQ(Labels(Stored()), (std::vector<std::string>{"A:a0", "A:a1", "B:b0"}));

    m_table.SelectMap("A");
    m_table.OnLButtonDown(110, 10, 0, 0);
    m_table.OnLButtonUp();
    m_table.DeleteSelectedIcon();
    EXPECT_EQ(m_table.Selection(), -1);
    EXPECT_EQ(Labels(Stored()), (std::vector<std::string>{"A:a0", "B:b0"}));
    // A new icon takes the freed slot and is saved in its place.
    m_table.AddIcon("new", "/i.jpg", 0, 0);
    m_table.SaveMapData();
    EXPECT_EQ(Labels(Stored()), (std::vector<std::string>{"A:a0", "A:new", "B:b0"}));
}

TEST_F(MapTableTest, LoadReadsTheStoresFile) {
    CCameraMapData writer;
    writer.SetData({Record(Mb("一階"), 10, 20, Mb("入口")), Record(Mb("一階"), 30, 40, Mb("窓"))});
    m_table.Load();
    EXPECT_EQ(m_table.CurrentMap(), 0);
    EXPECT_EQ(m_table.Map(0).name, Mb("一階"));
    EXPECT_EQ(m_table.Map(0).icons[1].label, Mb("窓"));
    EXPECT_EQ(m_table.LabelsInUse(), 2);
}
