// Field order and version rules of the camera records.

#include "CamerasTestSupport.h"

#include "cameras/ScheduleArchive.h"
#include "platform/Secret.h"

#include <climits>

namespace {

// Reads the bytes as consecutive ints until the archive ends, for stretches of a record that hold
// ints only.
std::vector<int> IntsOf(const std::string& bytes) {
    CArchive ar = CArchive::Loading(bytes);
    std::vector<int> ints;
    while (!ar.AtEnd()) ints.push_back(ar.ReadInt());
    return ints;
}

// The version is set before Serialize because each record chooses by it which fields to read.
// consumedAll tells whether reading stopped exactly at the end of the bytes, which shows that the
// version expected no more and no fewer fields.
template <class Record>
Record LoadRecord(const std::string& bytes, int major, int minor, bool* consumedAll = nullptr) {
    CArchive ar = CArchive::Loading(bytes);
    ar.SetVersion(major, minor);
    Record r;
    r.Serialize(ar);
    if (consumedAll) *consumedAll = ar.AtEnd();
    return r;
}

}  // namespace

// Entries are interleaved: after enabled and count come entry 0's six fields, then entry 1's, and
// so on. With field * 100 + i, entry 2 gives 102, 202, 302, 402, 502, 602.
TEST(ScheduleArchive, EntriesAreWrittenEntryByEntry) {
    ScheduleBlock s;
    s.enabled = 1;
    s.count = 10;
    for (int i = 0; i < ScheduleBlock::kMaxEntries; ++i) {
        s.flags[i] = 100 + i;
        s.weekdays[i] = 200 + i;
        s.startHour[i] = 300 + i;
        s.startMinute[i] = 400 + i;
        s.endHour[i] = 500 + i;
        s.endMinute[i] = 600 + i;
    }
    CArchive ar = CArchive::Storing();
    SerializeSchedule(ar, s);
    std::vector<int> expected{1, 10};
    for (int i = 0; i < 10; ++i)
        for (int field = 1; field <= 6; ++field) expected.push_back(field * 100 + i);
    EXPECT_EQ(IntsOf(ar.Bytes()), expected);

    CArchive in = CArchive::Loading(ar.Bytes());
    ScheduleBlock back;
    SerializeSchedule(in, back);
    EXPECT_EQ(back, s);
}

// A count of 1000 is stored and loaded unchanged; only UsedEntries clamps it, to 10.
TEST(ScheduleArchive, OutOfRangeCountIsKeptAndUsedClamped) {
    ScheduleBlock s;
    s.count = 1000;
    CArchive ar = CArchive::Storing();
    SerializeSchedule(ar, s);
    CArchive in = CArchive::Loading(ar.Bytes());
    ScheduleBlock back;
    SerializeSchedule(in, back);
    EXPECT_EQ(back.count, 1000);
    EXPECT_EQ(back.UsedEntries(), 10);
}

// dropInts is how many trailing ints the bytes lack, and all == true shows the load read exactly
// the rest. Version 1.0 reads neither flip nor eventAction, 1.1 reads only flip, 1.2 reads both,
// and majors 2 and 0 read neither. reserved2 and reserved3 are stored as 0 yet load as 1 in every
// case.
TEST(NCameraRecord, VersionDecidesFlipAndEventAction) {
    CNCamera c = SampleNCamera(1);
    c.reserved2 = 0;
    c.reserved3 = 0;
    struct Case {
        int major, minor, dropInts, flip, eventAction;
    } cases[] = {
        {1, 0, 2, 0, 0}, {1, 1, 1, 1, 0}, {1, 2, 0, 1, 1}, {2, 2, 2, 0, 0}, {0, 2, 2, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.major << "." << k.minor);
        bool all = false;
        CNCamera back = LoadRecord<CNCamera>(RecordBytes(c, k.dropInts), k.major, k.minor, &all);
        EXPECT_TRUE(all);
        EXPECT_EQ(back.flip, k.flip);
        EXPECT_EQ(back.eventAction, k.eventAction);
        EXPECT_EQ(back.reserved2, 1);
        EXPECT_EQ(back.reserved3, 1);
        EXPECT_EQ(back.schedule, c.schedule);
        EXPECT_EQ(back.password, c.password);
    }
}

// The stored bytes hold Secret::kMarker and not the clear password, and loading gives the clear
// text back.
TEST(NCameraRecord, PasswordIsStoredProtected) {
    CNCamera c = SampleNCamera(1);
    c.password = "s3cret-pass";
    std::string bytes = RecordBytes(c);
    EXPECT_EQ(bytes.find("s3cret-pass"), std::string::npos);
    EXPECT_NE(bytes.find(Secret::kMarker), std::string::npos);
    EXPECT_EQ(LoadRecord<CNCamera>(bytes, 1, 2).password, "s3cret-pass");

    // A clear password from an older file is read as it is and stored protected next.
    CArchive clear = CArchive::Storing();
    // Builds an older layout: name, address, five ints, user, the password in clear, and then the
    // rest of a current record.
    for (std::string s : {c.name, c.address}) clear.WriteString(s);
    for (int i = 0; i < 5; ++i) clear.WriteInt(i);
    clear.WriteString(c.user);
    clear.WriteString("old-clear");
    std::string tail = bytes.substr(bytes.find(c.user) + c.user.size());
    // Strings are stored as a length byte followed by their text, so 1 + tail[0] skips the whole
    // protected password.
    tail = tail.substr(1 + static_cast<unsigned char>(tail[0]));  // skip the stored password
    std::string old = clear.Bytes() + tail;
    CNCamera fromOld = LoadRecord<CNCamera>(old, 1, 2);
    EXPECT_EQ(fromOld.password, "old-clear");
    std::string resaved = RecordBytes(fromOld);
    EXPECT_EQ(resaved.find("old-clear"), std::string::npos);
    EXPECT_EQ(LoadRecord<CNCamera>(resaved, 1, 2).password, "old-clear");
}

// A sealed password that cannot be opened loads as empty, yet the record keeps the sealed text.
// Copies write it back unchanged until a new password is set.
TEST(NCameraRecord, PasswordThatCannotBeOpenedIsKept) {
    CNCamera c = SampleNCamera(1);
    const std::string sealed = std::string(Secret::kMarker) + "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
    c.password.clear();
    CArchive ar = CArchive::Storing();
    c.Serialize(ar);
    // Put the sealed text where the protected empty password stands.
    std::string bytes = ar.Bytes();
    const std::size_t at = bytes.find(c.user) + c.user.size();
    // The empty password is a single zero length byte here. It is replaced by the sealed string's
    // length byte and text.
    ASSERT_EQ(bytes[at], '\0');
    bytes = bytes.substr(0, at) + StringBytes(sealed) + bytes.substr(at + 1);

    CNCamera loaded = LoadRecord<CNCamera>(bytes, 1, 2);
    EXPECT_EQ(loaded.password, "");
    CNCamera copy;
    copy = loaded;
    EXPECT_NE(RecordBytes(copy).find(sealed), std::string::npos);  // written back unchanged

    copy.password = "new";
    std::string changed = RecordBytes(copy);
    EXPECT_EQ(changed.find(sealed), std::string::npos);
    EXPECT_EQ(LoadRecord<CNCamera>(changed, 1, 2).password, "new");
}

// CNCamera assignment keeps the target's own recordedFrames of 7, and a save and load gives 0. A
// CCamera copy holds 0 instead of the source's 9.
TEST(NCameraRecord, RecordedFramesSurvivesNeitherSaveNorAssignment) {
    CNCamera counting = SampleNCamera(1);
    counting.recordedFrames = 42;
    CNCamera target = SampleNCamera(2);
    target.recordedFrames = 7;
    target = counting;
    EXPECT_EQ(target.recordedFrames, 7);
    EXPECT_EQ(target.name, counting.name);
    EXPECT_EQ(LoadRecord<CNCamera>(RecordBytes(counting), 1, 2).recordedFrames, 0);

    CCamera analog = SampleCamera(1);
    analog.recordedFrames = 9;
    CCamera other;
    other = analog;
    EXPECT_EQ(other.recordedFrames, 0);
    EXPECT_EQ(other.device, analog.device);
}

// A new CNCamera starts with reserved2 and reserved3 at 1, the same values a load gives, and every
// other listed field at 0.
TEST(NCameraRecord, NewRecordDefaults) {
    CNCamera c;
    EXPECT_EQ(c.reserved2, 1);
    EXPECT_EQ(c.reserved3, 1);
    for (int v : {c.number, c.port, c.status, c.notify, c.model, c.screen, c.flip, c.eventAction, c.recordedFrames}) EXPECT_EQ(v, 0);
}

// Of the versions tried, only 1.1 reads eventAction. Versions 1.0, 1.2 and 2.1 read one int fewer
// and leave it 0, and every other field matches the original.
TEST(CameraRecord, EventActionOnlyFromVersion101) {
    CCamera c = SampleCamera(1);
    struct Case {
        int major, minor, dropInts, eventAction;
    } cases[] = {{1, 0, 1, 0}, {1, 1, 0, 1}, {1, 2, 1, 0}, {2, 1, 1, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.major << "." << k.minor);
        bool all = false;
        CCamera back = LoadRecord<CCamera>(RecordBytes(c, k.dropInts), k.major, k.minor, &all);
        EXPECT_TRUE(all);
        EXPECT_EQ(back.eventAction, k.eventAction);
        back.eventAction = c.eventAction;
        EXPECT_EQ(back, c);
    }
}

// After the name come 61 ints: the 8 areas with 7 fields each, 56 ints written area by area, then
// the five trailing values. The empty reserved string ends the record.
TEST(PreSetRecord, AreasAreWrittenAreaByArea) {
    CPreSet p;
    p.name = "Gate";
    for (int z = 0; z < CPreSet::kAreas; ++z) {
        p.defined[z] = 10 * z + 1;
        p.left[z] = 10 * z + 2;
        p.top[z] = 10 * z + 3;
        p.right[z] = 10 * z + 4;
        p.bottom[z] = 10 * z + 5;
        p.move[z] = 10 * z + 6;
        p.preset[z] = 10 * z + 7;
    }
    p.runTime = 1001;
    p.timeMode = 1002;
    p.fromHour = 18;
    p.toHour = 19;
    p.sound = 1005;
    CArchive ar = CArchive::Storing();
    p.Serialize(ar);
    std::string bytes = ar.Bytes();
    // Gate takes 5 bytes: a length byte and its four characters.
    ASSERT_EQ(bytes.substr(0, 5), StringBytes("Gate"));
    std::vector<int> ints = IntsOf(bytes.substr(5, 4 * 61));
    std::vector<int> expected;
    for (int z = 0; z < 8; ++z)
        for (int f = 1; f <= 7; ++f) expected.push_back(10 * z + f);
    for (int v : {1001, 1002, 18, 19, 1005}) expected.push_back(v);
    EXPECT_EQ(ints, expected);
    EXPECT_EQ(bytes.substr(5 + 4 * 61), StringBytes(""));  // reserved
    EXPECT_EQ(LoadRecord<CPreSet>(bytes, 1, 1), p);
}

// Stored hours are kept within 0 to 23 on load in both 1.0 and 1.1: 24 and INT_MAX become 23,
// while -1 and INT_MIN become 0.
TEST(PreSetRecord, HoursOutsideTheDayAreLoadedAsItsNearerEnd) {
    const std::pair<int, int> cases[] = {{0, 0}, {23, 23}, {7, 7}, {24, 23}, {-1, 0}, {INT_MAX, 23}, {INT_MIN, 0}};
    for (const auto& [stored, loaded] : cases) {
        CPreSet p = SamplePreSet("Gate");
        p.fromHour = stored;
        p.toHour = stored;
        for (int minor : {0, 1}) {
            const CPreSet back = LoadRecord<CPreSet>(RecordBytes(p), 1, minor);
            EXPECT_EQ(back.fromHour, loaded) << stored << " in 1.0" << minor;
            EXPECT_EQ(back.toHour, loaded) << stored << " in 1.0" << minor;
        }
    }
}

TEST(PreSetRecord, Version100HasNoSoundAndNoReserved) {
    CPreSet p = SamplePreSet("Gate");
    p.reserved = "x";
    std::string bytes = RecordBytes(p);
    // Six bytes go: the 4-byte sound int, and the reserved string x as a length byte plus one
    // character.
    bytes.resize(bytes.size() - 4 - 2);  // sound and the reserved string
    bool all = false;
    CPreSet back = LoadRecord<CPreSet>(bytes, 1, 0, &all);
    EXPECT_TRUE(all);
    EXPECT_EQ(back.sound, 0);
    EXPECT_EQ(back.reserved, "");
    EXPECT_EQ(back.right[7], p.right[7]);
}

// The reserved strings of one character each end the record, so the last 10 bytes are five pairs
// of a length byte of 1 and one of the letters p to t.
TEST(MapDataRecord, AllEighteenFieldsRoundTrip) {
    CMapData m = SampleMapData(3);
    m.width = 32;
    m.height = 24;
    for (int i = 0; i < CMapData::kReserved; ++i) {
        m.reservedInt[i] = 90 + i;
        m.reservedText[i] = std::string(1, static_cast<char>('p' + i));
    }
    std::string bytes = RecordBytes(m);
    EXPECT_EQ(LoadRecord<CMapData>(bytes, 1, 0), m);
    EXPECT_EQ(bytes.substr(bytes.size() - 10), std::string("\x01p\x01q\x01r\x01s\x01t"));
}

// The built-in table has 25 models, and its text is kept as written: entries 0 and 1 hold &amp;
// where entry 8 holds a plain &.
TEST(CgiModels, BuiltinTable) {
    std::vector<CCgi> m = CCgi::BuiltinModels();
    ASSERT_EQ(m.size(), 25u);
    EXPECT_EQ(m[0].name, "Panasonic BB-HCM 381 [320*240]");
    EXPECT_EQ(m[0].streamPath, "nphMotionJpeg?Resolution=320x240&amp;Quality=Motion");
    EXPECT_EQ(m[1].streamPath, "nphMotionJpeg?Resolution=640x480&amp;Quality=Motion");
    EXPECT_EQ(m[8].streamPath, "nphMotionJpeg?Resolution=320x240&Quality=Motion");
    // Entry 0's 320 by 240 commands aim from the centre (160, 120): up moves 100 to y 20, and
    // right small moves 10 to x 170. Entry 1's 640 by 480 commands use (320, 240), so down goes to
    // y 340 and left small to x 310.
    EXPECT_EQ(m[0].upPath, "nphControlCamera?Direction=Direct&Width=320&Height=240&NewPosition.x=160&NewPosition.y=20");
    EXPECT_EQ(m[0].rightSmallPath, "nphControlCamera?Direction=Direct&Width=320&Height=240&NewPosition.x=170&NewPosition.y=120");
    EXPECT_EQ(m[1].downPath, "nphControlCamera?Direction=Direct&Width=640&Height=480&NewPosition.x=320&NewPosition.y=340");
    EXPECT_EQ(m[1].leftSmallPath, "nphControlCamera?Direction=Direct&Width=640&Height=480&NewPosition.x=310&NewPosition.y=240");
    EXPECT_EQ(m[1].zoomOutPath, "nphControlCamera?Direction=ZoomWide");
    EXPECT_EQ(m[3].homePath, "axis-cgi/com/ptz.cgi?gotoserverpresetname=home&camera=1");
    EXPECT_EQ(m[2].leftSmallPath, "axis-cgi/com/ptz.cgi?rpan=-5");
    EXPECT_EQ(m[12].streamPath, "/user/cgi-bin/getstream.cgi?3087&3087&&&0&0&1&0&9000");
    EXPECT_EQ(m[11].upPath, "/api/wbpantiltapi.cgi?cont_2=4&id=20050910011600");
    EXPECT_EQ(m[12].upSmallPath, "");
    EXPECT_EQ(m[20].name, "GadSpot NC1000-L10 & -W10");
    EXPECT_EQ(m[24].homePath, "camera-cgi/com/ptz.cgi?move=home");
    EXPECT_EQ(m[24].zoomInPath, "");
    // Only these entries have a home command, while every entry has a stream path.
    const std::size_t withCommands[] = {0, 1, 2, 3, 11, 12, 24};
    for (std::size_t i = 0; i < m.size(); ++i) {
        bool listed = std::find(std::begin(withCommands), std::end(withCommands), i) != std::end(withCommands);
        EXPECT_EQ(!m[i].homePath.empty(), listed) << i;
        EXPECT_FALSE(m[i].streamPath.empty()) << i;
    }
}
