/*
 * Tests StationProcess against real child processes. The program it starts is a helper script, and
 * the script's behaviour (slow to take the lock, ignoring SIGTERM, holding the lock, or exiting)
 * is chosen through an environment variable set before Start. The calls follow one order: Start,
 * wait until ChildReady shows that the child holds the named single-instance lock, then TakeTarget
 * to fix which process to stop, SignalTarget, poll TargetEnded and finally DropTarget. The tests
 * also check that ended children are waited for, so no zombie remains.
 */
#include "watchdog/StationProcess.h"

#include "platform/SingleInstance.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

using namespace std::chrono_literals;
using testenv::WaitFor;

namespace {

// The lock name shared by StationProcess and the helper; SingleInstanceLock::Holder reports the
// pid that holds it.
constexpr const char* kLock = "Vesk Kavorn v2.08";

std::string Helper() { return testenv::SourceDir() + "/tools/lock_holder.py"; }

// The helper's behaviour for the copies started while it lives.
struct Mode {
    // Overwrites any earlier value; the destructor removes it again, so copies started later run
    // without a mode.
    explicit Mode(const char* mode) { ::setenv("LOCK_HOLDER_MODE", mode, 1); }
    ~Mode() { ::unsetenv("LOCK_HOLDER_MODE"); }
};

// With WNOHANG, a running child makes waitpid return 0 and an unwaited zombie would be reaped here
// with its pid returned; only ECHILD shows that the station had already waited for it.
bool Reaped(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD; }

}  // namespace

TEST(StationProcess, StartedCopyComesUpAndEndsOnSigterm) {
    Mode mode("slow");
    StationProcess station(Helper(), kLock);
    ASSERT_TRUE(station.Start());
    const pid_t pid = station.ChildPid();
    EXPECT_TRUE(station.ChildRunning());
    // In slow mode the child runs for a while before it takes the lock, so it is running but not
    // yet ready.
    EXPECT_FALSE(station.ChildReady()) << "not yet holding the lock";
    ASSERT_TRUE(WaitFor([&] { return station.ChildReady(); }));
    EXPECT_EQ(SingleInstanceLock::Holder(kLock), pid);
    // OtherRunning does not count a lock held by the station's own child.
    EXPECT_FALSE(station.OtherRunning()) << "the holder is our own copy";

    ASSERT_TRUE(station.TakeTarget());
    EXPECT_TRUE(station.SignalTarget(SIGTERM));
    ASSERT_TRUE(WaitFor([&] { return station.TargetEnded(); }));
    station.DropTarget();
    EXPECT_FALSE(station.ChildRunning());
    EXPECT_TRUE(Reaped(pid)) << "no zombie is left";
    // After DropTarget there is no target, so signalling fails.
    EXPECT_FALSE(station.SignalTarget(SIGTERM));
    EXPECT_FALSE(station.TakeTarget()) << "nothing runs any more";
}

TEST(StationProcess, StubbornCopyNeedsSigkill) {
    Mode mode("stubborn");
    StationProcess station(Helper(), kLock);
    ASSERT_TRUE(station.Start());
    ASSERT_TRUE(WaitFor([&] { return station.ChildReady(); }));
    ASSERT_TRUE(station.TakeTarget());
    station.SignalTarget(SIGTERM);
    // The pause gives the stubborn helper time to react; if it is still running afterwards, it
    // ignored SIGTERM.
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(station.TargetEnded());
    EXPECT_TRUE(station.SignalTarget(SIGKILL));
    EXPECT_TRUE(WaitFor([&] { return station.TargetEnded(); }));
}

// A killed copy that has not ended yet when the next one is started (SIGKILL waits
// for a process stuck in the kernel) is waited for once it ends: no zombie is left.
TEST(StationProcess, ACopyStillRunningWhenTheNextStartsIsReapedOnceItEnds) {
    // Built outside the mode's scope, so only the first copy is stubborn and the second starts
    // with no mode.
    StationProcess station(Helper(), kLock);
    {
        Mode mode("stubborn");
        ASSERT_TRUE(station.Start());
    }
    ASSERT_TRUE(WaitFor([&] { return station.ChildReady(); }));
    const pid_t first = station.ChildPid();
    // Starting again while the first copy still runs gives a new pid; the second copy ends on the
    // taken lock.
    ASSERT_TRUE(station.Start());
    EXPECT_NE(station.ChildPid(), first);
    const bool secondEnded = WaitFor([&] { return !station.ChildRunning(); });  // on the taken lock
    ::kill(first, SIGKILL);
    ASSERT_TRUE(secondEnded);
    // Only the station waits for it; the test looks without reaping.
    EXPECT_TRUE(WaitFor([&] {
        // Called for the station's waiting on the first copy; its /proc entry goes away only once
        // it has been reaped.
        station.ChildRunning();
        return !std::filesystem::exists("/proc/" + std::to_string(first));
    })) << "left as a zombie";
}

TEST(StationProcess, CopyStartedByOtherMeansIsFoundThroughItsLock) {
    Mode mode("hold");
    StationProcess first(Helper(), kLock);  // as if the operator had started it
    ASSERT_TRUE(first.Start());
    ASSERT_TRUE(WaitFor([&] { return first.ChildReady(); }));
    const pid_t other = first.ChildPid();

    // A second station with no child of its own still sees the lock held by the other process.
    StationProcess watchdog(Helper(), kLock);
    EXPECT_TRUE(watchdog.OtherRunning());
    // Its own copy ends at once on the lock that is taken.
    ASSERT_TRUE(watchdog.Start());
    ASSERT_TRUE(WaitFor([&] { return !watchdog.ChildRunning(); }));
    EXPECT_FALSE(watchdog.ChildReady());
    EXPECT_TRUE(watchdog.OtherRunning());

    // The target is the lock's holder, because the watchdog's own child has already ended.
    ASSERT_TRUE(watchdog.TakeTarget()) << "the lock's holder is the copy to stop";
    EXPECT_TRUE(watchdog.SignalTarget(SIGTERM));
    EXPECT_TRUE(WaitFor([&] { return watchdog.TargetEnded(); }));
    EXPECT_TRUE(WaitFor([&] { return !first.ChildRunning(); }));
    // The holder is first's child, and first.ChildRunning in the wait above reaped it.
    EXPECT_TRUE(Reaped(other));
    watchdog.DropTarget();
    EXPECT_FALSE(watchdog.OtherRunning());
    EXPECT_FALSE(watchdog.TakeTarget());
}

TEST(StationProcess, MissingProgramCannotBeStarted) {
    // A path inside a fresh empty directory: Start fails and keeps errno as ENOENT.
    StationProcess station(testenv::MakeTempDir("nothing") + "/Kavorn", kLock);
    EXPECT_FALSE(station.Start());
    EXPECT_EQ(station.StartError(), ENOENT);
    EXPECT_FALSE(station.ChildRunning());
    EXPECT_FALSE(station.TakeTarget());
}

TEST(StationProcess, CopyThatEndsWithoutTheLockIsNoTarget) {
    // In exit mode the helper ends without taking the lock, so there is neither a ready child nor
    // another copy to target.
    Mode mode("exit");
    StationProcess station(Helper(), kLock);
    ASSERT_TRUE(station.Start());
    ASSERT_TRUE(WaitFor([&] { return !station.ChildRunning(); }));
    EXPECT_FALSE(station.ChildReady());
    EXPECT_FALSE(station.OtherRunning());
    EXPECT_FALSE(station.TakeTarget());
}
