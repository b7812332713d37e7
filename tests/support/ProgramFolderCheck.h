#pragma once
// Included by each test main: the run has a program folder of its own, so that no
// test writes Kavorn.ini or log/ beside the test programs, where one run could affect
// the next, and each test finds it empty, so that a test run alone and the same test
// run after others in one process see the same files.

#include "platform/ProgramDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

// These two run in this order when the program runs them in one process.
TEST(TestProgram, LeavesDataFilesBehindInTheProgramFolder) {
    const std::filesystem::path home = ProgramDir::FsPath();
    std::ofstream(home / "mapdata.dat") << "left by an earlier test";
    std::filesystem::create_directories(home / "img");
    std::ofstream(home / "log" / "dvlog202603.log") << "an earlier line";
    EXPECT_TRUE(std::filesystem::exists(home / "mapdata.dat"));
}

TEST(TestProgram, StartsWithAnEmptyProgramFolderAndItsLogFolder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(ProgramDir::FsPath()))
        names.push_back(entry.path().lexically_relative(ProgramDir::FsPath()).string());
    EXPECT_EQ(names, std::vector<std::string>{"log"});
    EXPECT_TRUE(std::filesystem::is_directory(ProgramDir::FsPath() + "/log"));
}
