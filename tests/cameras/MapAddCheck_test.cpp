// The map dialog's checks, the map bar's rows, the map view's scroll bars and where
// map pictures are found.

#include "CamerasTestSupport.h"

#include "cameras/MapAddCheck.h"
#include "cameras/MapIconKinds.h"
#include "cameras/MapPicturePath.h"
#include "cameras/MapScroll.h"

// CheckMapAddDlg returns the message of the first check that fails, or an empty string. An empty
// name is reported even when the path is empty too. A name given as std::nullopt gets the same
// message as one of 512 bytes, while 511 bytes still pass.
TEST(MapAddCheck, ChecksInTheirOrder) {
    // Mb gives the CP932 form the check compares in, so the double-byte name is matched as stored
    // bytes.
    const std::vector<std::string> rows = {"Floor", Mb("二階"), "Roof"};
    const std::string longName(512, 'n');
    struct Case {
        std::optional<std::string> name, path;
        int editedRow;
        const char* message;  // UTF-8; "" when accepted
    } cases[] = {
        {"", "", -1, "マップ名として設定する名称を入力してください"},
        {"New", "", -1, "マップとして設定するファイルを入力してください"},
        {"Floor", "/p.jpg", -1, "設定されたマップ名称はすでに存在します。別の名称を設定してください。"},
        {Mb("二階"), "/p.jpg", 0, "設定されたマップ名称はすでに存在します。別の名称を設定してください。"},
        {"Floor", "/other.jpg", 0, ""},  // the edited row keeps its name
        {"floor", "/p.jpg", -1, ""},     // names compare byte for byte
        {"New", "/p.jpg", -1, ""},
        {std::string(511, 'n'), "/p.jpg", -1, ""},
        {longName, "/p.jpg", -1, "マップ名が不正です。（511バイト以内で、使用できる文字で設定してください）"},
        {std::nullopt, "/p.jpg", -1, "マップ名が不正です。（511バイト以内で、使用できる文字で設定してください）"},
        {"New", "/" + longName, -1,
         "マップとして設定するファイルのパスが不正です。（511バイト以内で、使用できる文字のパスを選択してください）"},
        {"New", std::nullopt, -1,
         "マップとして設定するファイルのパスが不正です。（511バイト以内で、使用できる文字のパスを選択してください）"},
    };
    for (const Case& c : cases) {
        // editedRow is the row being renamed, or -1 when adding. That row is left out of the
        // duplicate check, so Floor with row 0 passes, while the double-byte name with row 0 still
        // clashes with row 1.
        const std::string got = CheckMapAddDlg({c.name, c.path}, rows, c.editedRow);
        // Messages are written as UTF-8 literals and passed through Mb, because the check returns
        // them in the multibyte form.
        EXPECT_EQ(got, Mb(c.message)) << (c.name ? *c.name : "(none)") << " row " << c.editedRow;
    }
}

// MapListRows keeps the first record of each name, in file order, and takes that record's picture,
// so the second B with /x.jpg is dropped.
TEST(MapAddCheck, OneListRowPerMapNameInFileOrder) {
    auto record = [](const std::string& name, const std::string& picture) {
        CMapData r;
        r.mapName = name;
        r.mapPicture = picture;
        return r;
    };
    // This name is 601 bytes long. It and the same name with c appended agree in their first 511
    // bytes, which is all a row keeps, so they fold into one row.
    const std::string longName = std::string(1, 'a') + std::string(600, 'b');
    const std::vector<MapListRow> rows = MapListRows({record("B", "/b.jpg"), record("A", "/a.jpg"), record("B", "/x.jpg"),
                                                      record(longName, "/l.jpg"), record(longName + "c", "/m.jpg")});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].name, "B");
    EXPECT_EQ(rows[0].picturePath, "/b.jpg");
    EXPECT_EQ(rows[1].name, "A");
    EXPECT_EQ(rows[2].name, longName.substr(0, 511));
}

// The horizontal range is 0 to 720, so a page of 500 lets the position reach 720 - 500 = 220. A
// line step moves 16, a page step 500, and each result is clamped: 16 + 500 = 516 becomes 220, and
// 204 - 500 becomes 0.
TEST(MapScroll, RangesPagesAndActions) {
    MapScroll h = MapScroll::Horizontal();
    EXPECT_EQ(h.max, 720);
    EXPECT_EQ(MapScroll::Vertical().max, 605);
    h.SetPage(500);
    struct Step {
        MapScrollAction action;
        int thumb;
        int pos;
    } steps[] = {
        {MapScrollAction::LineForward, 0, 16}, {MapScrollAction::PageForward, 0, 220},
        {MapScrollAction::PageForward, 0, 220},  // at most max - page
        {MapScrollAction::LineBack, 0, 204},   {MapScrollAction::PageBack, 0, 0},
        {MapScrollAction::LineBack, 0, 0},     {MapScrollAction::Thumb, 100, 100},
        {MapScrollAction::Thumb, 999, 220},
    };
    for (const Step& s : steps) {
        h.Apply(s.action, s.thumb);
        EXPECT_EQ(h.pos, s.pos);
    }
    // A page wider than the range puts the position at the minimum.
    h.SetPage(800);
    EXPECT_EQ(h.pos, 0);
    EXPECT_EQ(h.MaxPos(), 0);
    h.Apply(MapScrollAction::LineForward);
    EXPECT_EQ(h.pos, 0);
}

// Ids 32865 and 32878 find kinds, while the neighbours 32864 and 32879 find none.
TEST(MapIconKinds, CommandsPicturesAndShortNames) {
    ASSERT_NE(FindMapIconKind(32865), nullptr);
    EXPECT_STREQ(FindMapIconKind(32865)->shortName, "cam1");
    EXPECT_STREQ(FindMapIconKind(32871)->imageFile, "img_usbcam1.jpg");
    EXPECT_STREQ(FindMapIconKind(32878)->imageFile, "img_deskpc2.jpg");
    EXPECT_STREQ(FindMapIconKind(32878)->shortName, "deskpc2");
    EXPECT_EQ(FindMapIconKind(32864), nullptr);
    EXPECT_EQ(FindMapIconKind(32879), nullptr);
    EXPECT_EQ(MapIconImagePath("/opt/kavorn", *FindMapIconKind(32873)), "/opt/kavorn/img/img_hub1.jpg");
}

// A stored path that exists is taken as it is. Otherwise its last component, after any drive
// prefix, is looked up in home, home/img and exe/img. The result is the path on disk, or an empty
// string. Each file exists in one place only, so the cases do not show which place wins.
TEST(MapPicturePath, MissingPathsFallBackToTheFileOfTheSameName) {
    const std::string home = testenv::MakeTempDir("maphome");
    const std::string exe = testenv::MakeTempDir("mapexe");
    std::filesystem::create_directories(home + "/img");
    std::filesystem::create_directories(exe + "/img");
    testenv::WriteFile(home + "/img/img_hub1.jpg", "h");
    testenv::WriteFile(exe + "/img/img_netcam1.jpg", "n");
    // ToFsName gives the name used on disk. Stored paths are in the multibyte form, found paths in
    // the disk form.
    testenv::WriteFile(home + "/" + TextCodec::ToFsName(Mb("表.jpg")), "p");
    testenv::WriteFile(home + "/elsewhere.jpg", "e");
    const std::string plan = home + "/" + TextCodec::ToFsName(Mb("表.jpg"));
    struct Case {
        std::string stored;
        std::string found;
    } cases[] = {
        {TextCodec::FromFsName(home) + "/elsewhere.jpg", home + "/elsewhere.jpg"},  // as stored
        {"C:\\Program Files\\Kavorn\\img\\img_hub1.jpg", home + "/img/img_hub1.jpg"},
        {"C:\\Program Files\\Kavorn\\img\\img_netcam1.jpg", exe + "/img/img_netcam1.jpg"},
        {"/old/install/img/img_netcam1.jpg", exe + "/img/img_netcam1.jpg"},
        {Mb("D:\\表\\表.jpg"), plan},  // a trail byte 0x5C is no separator
        {"C:elsewhere.jpg", home + "/elsewhere.jpg"},
        {"C:\\maps\\missing.jpg", ""},
        {"C:\\maps\\..", ""},
        {"", ""},
        {TextCodec::FromFsName(home) + "/img", ""},  // a folder is no picture
    };
    for (const Case& c : cases) EXPECT_EQ(ResolveMapPicture(c.stored, home, exe), c.found) << c.stored;
}
