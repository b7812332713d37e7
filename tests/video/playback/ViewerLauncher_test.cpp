/*
 * Drives CViewerLauncher against a small shell script written to its ProgramPath. The script
 * writes its own pid next to itself and then replaces itself with sleep, so the pid in the file is
 * the process the launcher started and can be probed with kill(pid, 0). The tests check that a
 * second start is refused while one runs, that StopViewer and the destructor end the process, and
 * that a viewer ending by itself is noticed. They also check that a missing or non-runnable
 * program gives an error notice. The fixture drains notices first and removes the script and pid
 * file afterwards.
 */
#include "video/playback/ViewerLauncher.h"

#include "app/UserNotices.h"
#include "platform/TextCodec.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A stand-in viewer in the program folder that writes its pid, then runs for seconds.
void InstallViewer(int seconds) {
    const std::string path = CViewerLauncher::ProgramPath();
    // exec keeps the shell's pid, so the pid that $$ writes is the process later checked for life.
    testenv::WriteFile(path, "#!/bin/sh\necho $$ > \"$0.pid\"\nexec sleep " + std::to_string(seconds) + "\n");
    // Owner-only read, write and execute, so the launcher can run it.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

pid_t ViewerPid() {
    const std::string pidFile = CViewerLauncher::ProgramPath() + ".pid";
    // Polls up to 500 times 10 ms for the pid to appear; an empty file still yields 0 through
    // atoi.
    for (int i = 0; i < 500 && testenv::ReadFile(pidFile).empty(); ++i) std::this_thread::sleep_for(10ms);
    return static_cast<pid_t>(std::atoi(testenv::ReadFile(pidFile).c_str()));
}

// Signal 0 only probes: success, or any error but ESRCH such as EPERM, means the process exists; a
// pid of 0 or less is never counted alive.
bool Alive(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno != ESRCH); }

class ViewerLauncherTest : public ::testing::Test {
protected:
    // Empties the notice queue so each test sees only the messages it caused.
    void SetUp() override { DefaultUserNotices().TakeMessages(); }
    void TearDown() override {
        std::filesystem::remove(CViewerLauncher::ProgramPath());
        std::filesystem::remove(CViewerLauncher::ProgramPath() + ".pid");
    }
};

}  // namespace

TEST_F(ViewerLauncherTest, StartsOnceAndIsEndedWithTheLauncher) {
    InstallViewer(60);
    pid_t pid = 0;
    {
        CViewerLauncher launcher;
        EXPECT_EQ(launcher.StartViewer(), 0);
        EXPECT_TRUE(launcher.Running());
        pid = ViewerPid();
        EXPECT_TRUE(Alive(pid));
        EXPECT_EQ(launcher.StartViewer(), 1) << "one viewer at a time";
        launcher.StopViewer();
        EXPECT_FALSE(launcher.Running());
        EXPECT_FALSE(Alive(pid));

        // The old pid file goes first so ViewerPid waits for the new process's pid instead of
        // reading the ended one.
        std::filesystem::remove(CViewerLauncher::ProgramPath() + ".pid");
        EXPECT_EQ(launcher.StartViewer(), 0) << "started again after it ended";
        pid = ViewerPid();
    }  // the main frame goes
    EXPECT_FALSE(Alive(pid));
    EXPECT_TRUE(DefaultUserNotices().TakeMessages().empty());
}

TEST_F(ViewerLauncherTest, ViewerThatEndsByItselfIsForgotten) {
    // sleep 0 makes the viewer exit at once.
    InstallViewer(0);
    CViewerLauncher launcher;
    ASSERT_EQ(launcher.StartViewer(), 0);
    // Running must turn false by itself once the process has gone, within about five seconds.
    for (int i = 0; i < 500 && launcher.Running(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(launcher.Running());
    EXPECT_EQ(launcher.StartViewer(), 0);
}

TEST_F(ViewerLauncherTest, MissingOrNotRunnableViewerIsReported) {
    CViewerLauncher launcher;
    // No script at ProgramPath yet: the first refusal.
    EXPECT_EQ(launcher.StartViewer(), 1);
    testenv::WriteFile(CViewerLauncher::ProgramPath(), "not a program");
    // The file now exists but is only readable, so it cannot be run: the second refusal.
    std::filesystem::permissions(CViewerLauncher::ProgramPath(), std::filesystem::perms::owner_read);
    EXPECT_EQ(launcher.StartViewer(), 1);
    EXPECT_FALSE(launcher.Running());
    const auto messages = DefaultUserNotices().TakeMessages();
    // Each refusal adds one error notice with the same text.
    ASSERT_EQ(messages.size(), 2u);
    for (const MessageNotice& m : messages) {
        EXPECT_EQ(m.text, Mb("モジュールが見つかりません。"));
        EXPECT_EQ(m.icon, NoticeIcon::Error);
    }
}
