// The stores: copies in and out, lookups, the camera-model defaults and round trips.

#include "CamerasTestSupport.h"

#include "cameras/AnalogCamera.h"
#include "cameras/CameraMapData.h"
#include "cameras/CameraPreSet.h"
#include "cameras/CgiList.h"
#include "cameras/DeleteCamera.h"
#include "cameras/NetworkCamera.h"

class Stores : public DataFileTest {};

// The analog and deleted-camera stores append behind the caller's entries, while the network store
// replaces them. Traced: {7} plus {1,2} gives 3 records with cam7 first, {5,6} becomes {1}, and
// {0} plus {1} gives 2.
TEST_F(Stores, GetDataAppendsOrReplacesByStore) {
    CAnalogCamera analog;
    analog.SetData({SampleCamera(1), SampleCamera(2)});
    std::vector<CCamera> cameras{SampleCamera(7)};
    analog.GetData(cameras);
    ASSERT_EQ(cameras.size(), 3u);
    EXPECT_EQ(cameras[0].name, "cam7");
    EXPECT_EQ(cameras[2].name, "cam2");

    CNetworkCamera network;
    network.SetData({SampleNCamera(1)});
    std::vector<CNCamera> ncameras{SampleNCamera(5), SampleNCamera(6)};
    network.GetData(ncameras);
    ASSERT_EQ(ncameras.size(), 1u);
    EXPECT_EQ(ncameras[0].number, 1);

    CDeleteCamera deleted;
    deleted.SetData({SampleDelCamera(1)});
    std::vector<CDelCamera> dels{SampleDelCamera(0)};
    deleted.GetData(dels);
    EXPECT_EQ(dels.size(), 2u);
}

// Edits to the handed-out list, both name and recordedFrames, do not reach the store's own
// records.
TEST_F(Stores, GetDataHandsOutNewRecords) {
    CNetworkCamera network;
    network.SetData({SampleNCamera(1)});
    std::vector<CNCamera> list;
    network.GetData(list);
    list[0].recordedFrames = 12;
    list[0].name = "changed";
    std::vector<CNCamera> again;
    network.GetData(again);
    EXPECT_EQ(again[0].name, SampleNCamera(1).name);
    EXPECT_EQ(again[0].recordedFrames, 0);
}

// With no cgi.dat on disk, loading still returns 1 and yields the built-in table. GetData replaces
// the caller's list, so the dummy CCgi goes and a second call still gives 25 entries.
TEST_F(Stores, CameraModelsDefaultToTheBuiltinTable) {
    CCgiList models;
    EXPECT_EQ(models.SerializeFile(false), 1);
    std::vector<CCgi> list{CCgi()};
    models.GetData(list);
    EXPECT_EQ(list, CCgi::BuiltinModels());
    models.GetData(list);
    EXPECT_EQ(list.size(), 25u);
    EXPECT_FALSE(Exists("cgi.dat"));  // not saved until the list is saved

    // Dropping entry 4 and saving makes the old entry 5 the new entry 4, and the reloaded list
    // must match that shortened list exactly.
    list.erase(list.begin() + 4);
    models.SetData(list);
    CCgiList reloaded;
    reloaded.SerializeFile(false);
    std::vector<CCgi> back;
    reloaded.GetData(back);
    EXPECT_EQ(back, list);
    EXPECT_EQ(back[4].name, "AXIS 2110");
}

// A file whose header is not the store's own is ignored as a whole, so the custom record after
// that header is not loaded and the built-in table is used.
TEST_F(Stores, CameraModelsOfAnotherHeaderGiveTheBuiltinTable) {
    CCgi custom;
    custom.name = "custom";
    Write("cgi.dat", StringBytes("Vesk Soft - VeredoVeve CGI!") + RecordBytes(custom));
    CCgiList models;
    models.SerializeFile(false);
    std::vector<CCgi> list;
    models.GetData(list);
    EXPECT_EQ(list, CCgi::BuiltinModels());
}

TEST_F(Stores, LookupsIgnoreCaseOfTheCodePage) {
    CAnalogCamera analog;
    std::vector<CCamera> cameras{SampleCamera(1), SampleCamera(2)};
    cameras[0].name = "cam1";
    cameras[1].name = Mb("ソa");
    analog.SetData(cameras);
    CPreSet presets[] = {SamplePreSet("GATE"), SamplePreSet(Mb("ア")), SamplePreSet("gate")};
    CCameraPreSet store;
    store.SetData({presets[0], presets[1], presets[2]});

    struct Case {
        std::string name;
        int analogFound;
        const char* analogName;
        int presetFound;
        std::string presetName;
    } cases[] = {
        {"CAM1", 1, "cam1", 0, ""},
        {"cam1", 1, "cam1", 0, ""},
        {"Gate", 0, "", 1, "GATE"},  // the first of two matches
        {Mb("ソA"), 1, "", 0, ""},    // 83 5C is one character, then a folds to A
        {Mb("ヂ"), 0, "", 0, ""},    // 83 61 is not ア (83 41)
        {Mb("ア"), 0, "", 1, Mb("ア")},
        {"cam", 0, "", 0, ""},
        {"", 0, "", 0, ""},
    };
    // Each name is looked up in both stores. A hit returns 1 and copies the first matching record;
    // a miss returns 0 and leaves the output as it was.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCamera camera = SampleCamera(9);
        EXPECT_EQ(analog.GetCamera(c.name, camera), c.analogFound);
        if (c.analogFound)
            EXPECT_TRUE(TextCodec::EqualsNoCase(camera.name, c.name));
        else
            EXPECT_EQ(camera, SampleCamera(9));  // untouched
        CPreSet preset = SamplePreSet("untouched");
        EXPECT_EQ(store.GetPreSet(c.name, preset), c.presetFound);
        EXPECT_EQ(preset.name, c.presetFound ? c.presetName : "untouched");
    }
    // A store that holds nothing finds nothing.
    CAnalogCamera empty;
    CCamera out;
    EXPECT_EQ(empty.GetCamera("cam1", out), 0);
}

// Strings of 254, 255, 65533 and 65534 characters sit on either side of 255 and close to the
// 16-bit limit, and each one must come back unchanged.
TEST_F(Stores, LongStringsAndBufferBoundaryRoundTrip) {
    // The first record ends exactly at byte 4096 of the file.
    CNCamera first = SampleNCamera(1);
    first.homeDir.clear();
    const std::size_t header = StringBytes(ExpectedHeader(CNetworkCamera::kFile)).size();
    const std::size_t without = RecordBytes(first).size();
    // The header, the record without homeDir and `room` add up to 4096. Swapping the one length
    // byte for three bytes adds 2, which room - 2 characters make up.
    const std::size_t room = 4096 - header - without;  // the empty homeDir's one length byte included
    // Room above 258 keeps room - 2 above 255, so the long length form is the one written.
    ASSERT_GT(room, 258u);
    first.homeDir = std::string(room - 2, 'h');  // FF and a 16-bit length in place of that byte
    ASSERT_EQ(header + RecordBytes(first).size(), 4096u);

    std::vector<CNCamera> cameras{first};
    for (std::size_t length : {254u, 255u, 65533u, 65534u}) {
        CNCamera c = SampleNCamera(static_cast<int>(length));
        c.mirrorDir = std::string(length, 'm');
        c.user = Mb("表示ソ") + "\\";
        cameras.push_back(c);
    }
    // Runs of 0x5C bytes, and a user name ending in a backslash after multibyte text, must survive
    // the round trip.
    cameras.back().address = std::string(300, '\x5C');
    CNetworkCamera store;
    store.SetData(cameras);
    // A file larger than the four long strings together shows they were written in full.
    ASSERT_GT(Read("ncamera.dat").size(), 254u + 255u + 65533u + 65534u);

    CNetworkCamera reloaded;
    EXPECT_EQ(reloaded.SerializeFile(false), 1);
    std::vector<CNCamera> back;
    reloaded.GetData(back);
    EXPECT_EQ(back, cameras);
}

TEST_F(Stores, EveryStoreReadsBackWhatItWrote) {
    CAnalogCamera analog;
    analog.SetData({SampleCamera(1), SampleCamera(2)});
    CCameraPreSet presets;
    presets.SetData({SamplePreSet("Gate"), SamplePreSet("Door")});
    CCameraMapData maps;
    maps.SetData({SampleMapData(1), SampleMapData(2), SampleMapData(3)});
    CDeleteCamera deleted;
    deleted.SetData({SampleDelCamera(1)});

    // Fresh instances read only what each SetData saved to disk.
    CAnalogCamera analog2;
    CCameraPreSet presets2;
    CCameraMapData maps2;
    CDeleteCamera deleted2;
    for (int rc : {analog2.SerializeFile(false), presets2.SerializeFile(false), maps2.SerializeFile(false),
                   deleted2.SerializeFile(false)})
        EXPECT_EQ(rc, 1);
    std::vector<CCamera> a;
    analog2.GetData(a);
    EXPECT_EQ(a, (std::vector<CCamera>{SampleCamera(1), SampleCamera(2)}));
    std::vector<CPreSet> p;
    presets2.GetData(p);
    EXPECT_EQ(p, (std::vector<CPreSet>{SamplePreSet("Gate"), SamplePreSet("Door")}));
    std::vector<CMapData> m;
    maps2.GetData(m);
    EXPECT_EQ(m, (std::vector<CMapData>{SampleMapData(1), SampleMapData(2), SampleMapData(3)}));
    std::vector<CDelCamera> d;
    deleted2.GetData(d);
    EXPECT_EQ(d, std::vector<CDelCamera>{SampleDelCamera(1)});
}

// Loading the one-camera file twice gives 2 records, because a load adds behind what the store
// already holds.
TEST_F(Stores, LoadingAddsBehindWhatTheStoreHolds) {
    CAnalogCamera writer;
    writer.SetData({SampleCamera(1)});
    CAnalogCamera store;
    store.SerializeFile(false);
    store.SerializeFile(false);
    std::vector<CCamera> list;
    store.GetData(list);
    EXPECT_EQ(list.size(), 2u);
}

TEST_F(Stores, DeletedCamerasAccumulateInDeletionOrder) {
    {
        CDeleteCamera atStart;
        atStart.SetData({SampleDelCamera(1)});
    }
    CDeleteCamera store;
    store.SerializeFile(false);
    std::vector<CDelCamera> working;
    store.GetData(working);
    for (int n : {5, 3}) {
        working.push_back(SampleDelCamera(n));
        store.SetData(working);
    }
    CDeleteCamera reloaded;
    reloaded.SerializeFile(false);
    std::vector<CDelCamera> back;
    reloaded.GetData(back);
    EXPECT_EQ(back, (std::vector<CDelCamera>{SampleDelCamera(1), SampleDelCamera(5), SampleDelCamera(3)}));
}
