// The event settings store: the built-in records and the lookup by kind.

#include "events/EventActData.h"
#include "platform/ProgramDir.h"
#include "platform/TextCodec.h"
#include "support/FakeCamera.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

TEST(EventActData, AFreshInstallationRunsOnTheBuiltinRecords) {
    CEventActData store;
    // With no evdata.dat present, loading still reports 1 and leaves the store on its built-in
    // records.
    EXPECT_EQ(store.SerializeFile(false), 1);
    CEventData untouched;
    untouched.kind = 42;
    EXPECT_EQ(store.FindEvent(0, untouched), 0);  // nothing until all records were asked for
    // A lookup that finds nothing leaves the caller's record as it was, so kind keeps its 42.
    EXPECT_EQ(untouched.kind, 42);

    std::vector<CEventData> list(3);
    // GetData replaces the vector's three default records with the five built-ins, one per kind
    // from 0 to 4, in order.
    store.GetData(list);
    ASSERT_EQ(list.size(), 5u);
    const char* messages[] = {"カメラ(%DSC)の接続が復帰しました。", "カメラ(%DSC)で接続エラーが発生しました。",
                              "カメラ(%DSC)で動体検知しました。", "録画異常から復帰しました。", "録画異常が発生しました。"};
    for (int kind = 0; kind < 5; ++kind) {
        const CEventData& e = list[kind];
        EXPECT_EQ(e.kind, kind);
        // Only kind 2, the motion record, is built in disabled.
        EXPECT_EQ(e.enabled, kind == 2 ? 0 : 1);
        EXPECT_EQ(e.showOnScreen, 1);
        EXPECT_EQ(e.writeLog, 1);
        EXPECT_EQ(e.message, Mb(messages[kind]));
        EXPECT_EQ(e.scope, 0);
        EXPECT_EQ(e.beep, 1);
        EXPECT_TRUE(e.popupText.empty() && e.programLine.empty() && e.mailText.empty() && e.soundFile.empty());
        EXPECT_EQ(e.attachPicture, 0);
    }
    // Loading the built-ins does not write them to disk.
    EXPECT_FALSE(testenv::FileExists(ProgramDir::FsJoin("evdata.dat")));

    CEventData motion;
    EXPECT_EQ(store.FindEvent(2, motion), 1);
    EXPECT_EQ(motion.enabled, 0);
    // Kind 5 has no record, so FindEvent returns 0.
    EXPECT_EQ(store.FindEvent(5, motion), 0);
}

TEST(EventActData, FindEventTakesTheFirstRecordOfAKind) {
    CEventActData store;
    std::vector<CEventData> records(3);
    records[0].kind = 1;
    records[1].kind = 3;
    records[1].message = "first";
    // A reserved value set here must come back through both FindEvent and the reload, not only the
    // named fields.
    records[1].reservedInt[4] = 9;
    records[2].kind = 3;
    records[2].message = "second";
    EXPECT_EQ(store.SetData(records), 1);
    CEventData found;
    EXPECT_EQ(store.FindEvent(3, found), 1);
    EXPECT_EQ(found.message, "first");
    EXPECT_EQ(found.reservedInt[4], 9);

    CEventActData reloaded;
    // A second store reads what SetData wrote, so the two kind 3 records come back in their stored
    // order.
    reloaded.SerializeFile(false);
    std::vector<CEventData> back;
    reloaded.GetData(back);
    EXPECT_EQ(back, records);
}

// A program line from a hand-edited file longer than the event dialog takes is cut to
// that length on a character boundary, with one log line; shorter lines stay as they are.
TEST(EventActData, AStoredProgramLineIsBoundedToWhatTheDialogTakes) {
    std::vector<CEventData> records(2);
    records[0].kind = 2;
    records[0].programLine = "/opt/run ";
    while (records[0].programLine.size() < 65536) records[0].programLine += Mb("表");
    records[1].kind = 3;
    // After reloading, this 256-byte line stays whole, while the line of 65536 bytes or more above
    // is cut.
    records[1].programLine = "/opt/run " + std::string(247, 'b');  // 256 bytes
    CEventActData writer;
    ASSERT_EQ(writer.SetData(records), 1);

    const std::string line = "CEventActData: the program line of event 2 is";
    // The log may already hold such lines from earlier tests, so the count is compared against
    // this baseline.
    const int before = CountLogLines(line);
    CEventActData store;
    store.SerializeFile(false);
    CEventData motion, other;
    ASSERT_EQ(store.FindEvent(2, motion), 1);
    EXPECT_EQ(motion.programLine, records[0].programLine.substr(0, 255));  // 9 bytes, then whole 表
    ASSERT_EQ(store.FindEvent(3, other), 1);
    EXPECT_EQ(other.programLine, records[1].programLine);
    // Only the long line of event 2 is reported; event 3's line adds no log entry.
    EXPECT_EQ(CountLogLines(line), before + 1);
}
