// Test main for the core tests: the program's logs exist as they do in the program.

#include "app/LogFile.h"
#include "support/ProgramFolderCheck.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testenv::Prepare();
    ::testing::InitGoogleTest(&argc, argv);
    testenv::EmptyProgramFolderBeforeEachTest();
    theLog.Create(CLogFile::Kind::Application);
    theEventLog.Create(CLogFile::Kind::Event);
    CreateLogFolder();
    int result = RUN_ALL_TESTS();
    theEventLog.Destroy();
    theLog.Destroy();
    return result;
}
