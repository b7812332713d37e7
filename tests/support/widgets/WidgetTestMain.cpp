// Test main for the widget tests: an offscreen application and the program's global
// objects (logs, stores, the connection table, the network camera bar's core), as
// the program creates them.

#include "app/Globals.h"
#include "app/LogFile.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    CreateGlobalObjects();
    CreateLogFolder();
    int result = RUN_ALL_TESTS();
    DestroyGlobalObjects();
    return result;
}
