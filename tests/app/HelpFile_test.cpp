/*
 * Checks FindHelpFile. Kavorn.html is looked for in the program folder first, then beside the
 * executable. The empty string comes back when neither folder holds a regular file of that name.
 */
#include "app/HelpFile.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(HelpFile, FoundInTheProgramFolderElseBesideTheExecutable) {
    const std::string program = testenv::MakeTempDir("help-home");
    const std::string executable = testenv::MakeTempDir("help-bin");
    const std::string none = testenv::MakeTempDir("help-none");
    testenv::WriteFile(program + "/Kavorn.html", "<html>home</html>");
    testenv::WriteFile(executable + "/Kavorn.html", "<html>bin</html>");
    std::filesystem::create_directory(none + "/Kavorn.html");  // a folder is no help file
    // A trailing slash is accepted. A missing or empty folder falls through to the next place, and
    // when neither place has the file the result is the empty string.
    const struct {
        std::string programDir, executableDir, found;
    } cases[] = {
        {program, executable, program + "/Kavorn.html"},
        {program + "/", executable, program + "/Kavorn.html"},
        {none, executable, executable + "/Kavorn.html"},
        {none + "/missing", executable + "/", executable + "/Kavorn.html"},
        {"", executable, executable + "/Kavorn.html"},
        {none, none, ""},
        {none, "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindHelpFile(c.programDir, c.executableDir), c.found) << c.programDir << " | " << c.executableDir;
}
