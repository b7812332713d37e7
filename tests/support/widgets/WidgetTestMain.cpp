// Test main for the widget tests: an offscreen application, the program's logs, the
// connection table that the camera grid resets and the event settings the left bar loads.

#include "app/LogFile.h"
#include "events/EventActData.h"
#include "video/CamSlotTable.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    theLog.Create(CLogFile::Kind::Application);
    theEventLog.Create(CLogFile::Kind::Event);
    CreateLogFolder();
    g_CamSlot.Create();
    theEventActData.Create();
    int result = RUN_ALL_TESTS();
    theEventActData.Destroy();
    g_CamSlot.Destroy();
    theEventLog.Destroy();
    theLog.Destroy();
    return result;
}
