// Test main for the widget tests: an offscreen application and the program's logs.

#include "app/LogFile.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    theLog.Create(CLogFile::Kind::Application);
    theEventLog.Create(CLogFile::Kind::Event);
    CreateLogFolder();
    int result = RUN_ALL_TESTS();
    theEventLog.Destroy();
    theLog.Destroy();
    return result;
}
