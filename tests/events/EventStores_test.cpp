// The event settings store: the built-in records and the lookup by kind.

#include "events/EventActData.h"
#include "platform/ProgramDir.h"
#include "platform/TextCodec.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

TEST(EventActData, AFreshInstallationRunsOnTheBuiltinRecords) {
    CEventActData store;
    EXPECT_EQ(store.SerializeFile(false), 1);
    CEventData untouched;
    untouched.kind = 42;
    EXPECT_EQ(store.FindEvent(0, untouched), 0);  // nothing until all records were asked for
    EXPECT_EQ(untouched.kind, 42);

    std::vector<CEventData> list(3);
    store.GetData(list);
    ASSERT_EQ(list.size(), 5u);
    const char* messages[] = {"カメラ(%DSC)の接続が復帰しました。", "カメラ(%DSC)で接続エラーが発生しました。",
                              "カメラ(%DSC)で動体検知しました。", "録画異常から復帰しました。", "録画異常が発生しました。"};
    for (int kind = 0; kind < 5; ++kind) {
        const CEventData& e = list[kind];
        EXPECT_EQ(e.kind, kind);
        EXPECT_EQ(e.enabled, kind == 2 ? 0 : 1);
        EXPECT_EQ(e.showOnScreen, 1);
        EXPECT_EQ(e.writeLog, 1);
        EXPECT_EQ(e.message, Mb(messages[kind]));
        EXPECT_EQ(e.scope, 0);
        EXPECT_EQ(e.beep, 1);
        EXPECT_TRUE(e.popupText.empty() && e.programLine.empty() && e.mailText.empty() && e.soundFile.empty());
        EXPECT_EQ(e.attachPicture, 0);
    }
    EXPECT_FALSE(testenv::FileExists(ProgramDir::FsJoin("evdata.dat")));

    CEventData motion;
    EXPECT_EQ(store.FindEvent(2, motion), 1);
    EXPECT_EQ(motion.enabled, 0);
    EXPECT_EQ(store.FindEvent(5, motion), 0);
}

TEST(EventActData, FindEventTakesTheFirstRecordOfAKind) {
    CEventActData store;
    std::vector<CEventData> records(3);
    records[0].kind = 1;
    records[1].kind = 3;
    records[1].message = "first";
    records[1].reservedInt[4] = 9;
    records[2].kind = 3;
    records[2].message = "second";
    EXPECT_EQ(store.SetData(records), 1);
    CEventData found;
    EXPECT_EQ(store.FindEvent(3, found), 1);
    EXPECT_EQ(found.message, "first");
    EXPECT_EQ(found.reservedInt[4], 9);

    CEventActData reloaded;
    reloaded.SerializeFile(false);
    std::vector<CEventData> back;
    reloaded.GetData(back);
    EXPECT_EQ(back, records);
}
