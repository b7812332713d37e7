// Uploads recorded into folders that fail: the recorder's log lines per account and
// folder.

#include "servers/FtpUploadRecorder.h"

#include "servers/User.h"
#include "support/FakeCamera.h"
#include "support/MjpReader.h"
#include "support/TestEnvironment.h"
#include "video/recording/SaveErrorMarks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

CUser Account(const std::string& name, const std::string& home, const std::string& mirror) {
    CUser u;
    u.name = name;
    u.headerName = name;
    u.homeDir = home;
    u.mirrorDir = mirror;
    return u;
}

}  // namespace

// A full disk (the hour's file a link to /dev/full, whose writes fail with ENOSPC): the
// write error is logged once per account and folder while it lasts, naming both, and
// again once the account has written there and it fails anew; the mirror still records.
TEST(FtpUploadRecorder, AWriteErrorIsLoggedOncePerAccountAndFolder) {
    SaveErrorMarks::ClearAll();
    const std::string home = testenv::MakeTempDir("full"), mirror = testenv::MakeTempDir("fine");
    const CUser first = Account("cam1", home, mirror), second = Account("cam2", home, mirror);
    const LocalTime begun = LocalTime::Make(2026, 3, 15, 10, 20, 30);
    const auto file = [](const std::string& dir, const std::string& name) { return dir + "/" + name + "_20260315_10.mjp"; };
    const auto fill = [&](const std::string& name) {
        std::filesystem::remove(file(home, name));
        ASSERT_EQ(::symlink("/dev/full", file(home, name).c_str()), 0);
    };
    const std::string picture = "\xFF\xD8" + std::string(300, 'p') + "\xFF\xD9";
    const auto record = [&](const CUser& account, const char* logName) {
        return FtpUploadRecorder::Record(account, begun, reinterpret_cast<const std::uint8_t*>(picture.data()),
                                         picture.size(), logName);
    };
    const std::string passive = "CFTPDataSocket: FTP Up file write error (home) [cam1 / " + home + "] No space left on device";
    const std::string active = "CFTPDataSocketA: FTP Up file write error (home) [cam2 / " + home + "] No space left on device";

    fill("cam1");
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(record(first, "CFTPDataSocket"));
    EXPECT_EQ(CountLogLines(passive), 1);
    EXPECT_EQ(mjp::Parse(testenv::ReadFile(file(mirror, "cam1")), false).frames.size(), 3u);

    fill("cam2");
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(record(second, "CFTPDataSocketA"));
    EXPECT_EQ(CountLogLines(active), 1);
    EXPECT_TRUE(record(first, "CFTPDataSocket"));
    EXPECT_EQ(CountLogLines(passive), 1);

    std::filesystem::remove(file(home, "cam1"));
    EXPECT_TRUE(record(first, "CFTPDataSocket"));
    EXPECT_EQ(mjp::Parse(testenv::ReadFile(file(home, "cam1")), false).frames.size(), 1u);
    fill("cam1");
    EXPECT_TRUE(record(first, "CFTPDataSocket"));
    EXPECT_EQ(CountLogLines(passive), 2);
    EXPECT_EQ(CountLogLines(active), 1);

    // Both folders full: nothing is recorded.
    std::filesystem::remove(file(mirror, "cam2"));
    ASSERT_EQ(::symlink("/dev/full", file(mirror, "cam2").c_str()), 0);
    EXPECT_FALSE(record(second, "CFTPDataSocketA"));
    EXPECT_EQ(CountLogLines("CFTPDataSocketA: FTP Up file write error (mirror) [cam2 / " + mirror + "]"), 1);
}

// A missing folder: the open error is logged once per account while it lasts, naming the
// account, the folder and why; the other folder still records.
TEST(FtpUploadRecorder, AnOpenErrorNamesTheAccountTheFolderAndTheReason) {
    SaveErrorMarks::ClearAll();
    const std::string gone = testenv::MakeTempDir("home") + "/gone", mirror = testenv::MakeTempDir("fine");
    const LocalTime begun = LocalTime::Make(2026, 3, 15, 10, 20, 30);
    const std::string picture = "\xFF\xD8" + std::string(300, 'p') + "\xFF\xD9";
    const auto record = [&](const std::string& name, const char* logName) {
        return FtpUploadRecorder::Record(Account(name, gone, mirror), begun,
                                         reinterpret_cast<const std::uint8_t*>(picture.data()), picture.size(), logName);
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(record("cam1", "CFTPDataSocket"));
        EXPECT_TRUE(record("cam2", "CFTPDataSocketA"));
    }
    EXPECT_EQ(CountLogLines("CFTPDataSocket: FTP Up file open error (home) [cam1 / " + gone + "] No such file or directory"), 1);
    EXPECT_EQ(CountLogLines("CFTPDataSocketA: FTP Up file open error (home) [cam2 / " + gone + "] No such file or directory"), 1);
    EXPECT_EQ(mjp::Parse(testenv::ReadFile(mirror + "/cam1_20260315_10.mjp"), false).frames.size(), 3u);
}
