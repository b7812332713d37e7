/*
 * Checks FindMjpFiles, which appends a folder's subfolders and .mjp recordings to three parallel
 * outputs (kind, name, path) and returns false for a path that is not a readable folder, and
 * ParentFolder, which cuts a folder path back by one level.
 */
#include "video/playback/FindMjpFiles.h"

#include "platform/TextCodec.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(FindMjpFiles, ListsSubFoldersAndRecordingsSortedByName) {
    const std::string dir = testenv::MakeTempDir("list");
    // Only names ending in lower-case .mjp are expected among the files, so notes.txt, UPPER.MJP
    // and old.mjp.bak are left out of the listing.
    for (const char* name : {"cam2_20260309_08.mjp", "Cam1_20260309_07.mjp", "cam1_20260309_08.mjp", "notes.txt",
                             "UPPER.MJP", "old.mjp.bak", "玄関_20260309_07.mjp"})
        testenv::WriteFile(dir + "/" + name, "x");
    // Folders are listed whatever their name, dir.mjp included; the dot-folder .hidden is not.
    for (const char* name : {"b-sub", "A-sub", ".hidden", "dir.mjp"}) std::filesystem::create_directory(dir + "/" + name);

    std::vector<std::string> kinds, names, paths;
    ASSERT_TRUE(FindMjpFiles(dir, kinds, names, paths));
    // Folders and files are sorted together by name without regard to case, so Cam1_…_07 comes
    // before cam1_…_08 and the folder dir.mjp sits among the files.
    const std::vector<std::string> want = {"A-sub",   "b-sub", "Cam1_20260309_07.mjp", "cam1_20260309_08.mjp",
                                           "cam2_20260309_08.mjp", "dir.mjp", Mb("玄関_20260309_07.mjp")};
    EXPECT_EQ(names, want);
    // Kind "1" marks a folder and "0" a recording, in the same order as the names.
    EXPECT_EQ(kinds, (std::vector<std::string>{"1", "1", "0", "0", "0", "1", "0"}));
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(paths[i], dir + "/" + names[i]);

    // A trailing separator is not doubled; the outputs are added to.
    ASSERT_TRUE(FindMjpFiles(dir + "/A-sub/", kinds, names, paths));
    // The outputs are appended to, not cleared, and the empty subfolder adds nothing, so the size
    // stays at seven.
    EXPECT_EQ(names.size(), want.size());
    testenv::WriteFile(dir + "/A-sub/x_20260309_01.mjp", "x");
    ASSERT_TRUE(FindMjpFiles(dir + "/A-sub/", kinds, names, paths));
    EXPECT_EQ(paths.back(), dir + "/A-sub/x_20260309_01.mjp");

    // A failing call appends nothing.
    kinds.clear(), names.clear(), paths.clear();
    EXPECT_FALSE(FindMjpFiles(dir + "/missing", kinds, names, paths));
    EXPECT_FALSE(FindMjpFiles("", kinds, names, paths));
    EXPECT_FALSE(FindMjpFiles(dir + "/notes.txt", kinds, names, paths));
    EXPECT_TRUE(names.empty());
}

TEST(FindMjpFiles, ParentFolder) {
    const struct {
        const char* folder;
        const char* parent;  // nullptr: nothing happens
    } cases[] = {
        {"/rec/cam1", "/rec"}, {"/rec/cam1/", "/rec/cam1"}, {"/home", nullptr}, {"/ab", nullptr},
        {"/", nullptr},        {"rec/cam", "rec"},          {"", nullptr},
    };
    for (const auto& c : cases) {
        std::string parent = "unchanged";
        EXPECT_EQ(ParentFolder(c.folder, parent), c.parent != nullptr) << c.folder;
        EXPECT_EQ(parent, c.parent ? c.parent : "unchanged") << c.folder;
    }
}
