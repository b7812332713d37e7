// The recording files' lock: one per file, whatever spelling of its folder a writer
// uses, so that writers of one file under different spellings never write at once.

#include "video/recording/RecordFile.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(RecordFileLock, EverySpellingOfAFileHasOneLock) {
    const std::string root = testenv::MakeTempDir("lock");
    const std::string home = root + "/home";
    std::filesystem::create_directories(home + "/sub");
    std::filesystem::create_directory_symlink(home, root + "/link");
    const std::string file = "/cam1_20260315_10.mjp";  // need not exist yet
    const std::shared_ptr<std::mutex> lock = RecordFile::LockFor(home + file);
    for (const std::string& same : {home + "/" + file, home + "//" + file, home + "/." + file,
                                    home + "/sub/.." + file, root + "/link" + file, root + "/link/" + file})
        EXPECT_EQ(RecordFile::LockFor(same), lock) << same;
    for (const std::string& other : {home + "/cam2_20260315_10.mjp", home + "/sub" + file, root + file})
        EXPECT_NE(RecordFile::LockFor(other), lock) << other;
    testenv::RemoveTree(root);
}
