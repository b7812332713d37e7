#pragma once
// Included by each test main: the run has a program folder of its own, so that no
// test writes Kavorn.ini or log/ beside the test programs, where one run could affect
// the next.

#include "platform/ProgramDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

TEST(TestProgram, RunsInATemporaryProgramFolderOfItsOwn) {
    const char* home = std::getenv("KAVORN_HOME");
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(ProgramDir::FsPath(), home);
    EXPECT_TRUE(std::string(home).starts_with(std::filesystem::temp_directory_path().string())) << home;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
        const char* value = std::getenv(name);
        ASSERT_NE(value, nullptr) << name;
        EXPECT_EQ(std::filesystem::path(value).parent_path(), std::filesystem::path(home).parent_path()) << name;
    }
}
