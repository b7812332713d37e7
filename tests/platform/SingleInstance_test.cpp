/*
 * Checks SingleInstanceLock. Acquire on a name succeeds for one holder at a time, within one
 * process and across processes. Holder gives the id of the process holding a name's lock, or 0
 * when there is no lock file or no holder.
 */
#include "platform/SingleInstance.h"

#include <gtest/gtest.h>

#include <memory>
#include <sys/wait.h>
#include <unistd.h>

TEST(SingleInstanceLock, SecondHolderIsRefusedUntilTheFirstEnds) {
    auto first = std::make_unique<SingleInstanceLock>();
    ASSERT_EQ(first->Acquire("lock-test"), SingleInstanceLock::Result::Acquired);
    // The lock belongs to the open file, so a second open is refused even in one process.
    SingleInstanceLock second;
    EXPECT_EQ(second.Acquire("lock-test"), SingleInstanceLock::Result::HeldElsewhere);
    // Destroying the first holder releases the lock.
    first.reset();
    SingleInstanceLock third;
    EXPECT_EQ(third.Acquire("lock-test"), SingleInstanceLock::Result::Acquired);
}

TEST(SingleInstanceLock, RuntimePathsLieInTheUserFolder) {
    const std::string dir = SingleInstanceLock::RuntimeDir();
    ASSERT_FALSE(dir.empty());
    // A runtime path is the folder and the name joined with a slash.
    EXPECT_EQ(SingleInstanceLock::RuntimePath("x.sock"), dir + "/x.sock");
}

TEST(SingleInstanceLock, HolderNamesTheProcessThatHoldsTheLock) {
    EXPECT_EQ(SingleInstanceLock::Holder("holder-test"), 0) << "no lock file yet";
    {
        SingleInstanceLock lock;
        ASSERT_EQ(lock.Acquire("holder-test"), SingleInstanceLock::Result::Acquired);
        EXPECT_EQ(SingleInstanceLock::Holder("holder-test"), ::getpid());
        // Looking does not take or drop the lock.
        EXPECT_EQ(SingleInstanceLock::Holder("holder-test"), ::getpid());
        SingleInstanceLock second;
        EXPECT_EQ(second.Acquire("holder-test"), SingleInstanceLock::Result::HeldElsewhere);
    }
    // The file stays with the last id in it, but nobody holds the lock.
    EXPECT_EQ(SingleInstanceLock::Holder("holder-test"), 0);
}

TEST(SingleInstanceLock, HolderInAnotherProcess) {
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child closes its copy of the release pipe's write end, so its read ends once the parent
    // closes the last copy; with its own copy open, that read would block forever.
    if (child == 0) {
        ::close(release[1]);
        SingleInstanceLock lock;
        const char ok = lock.Acquire("holder-other") == SingleInstanceLock::Result::Acquired ? '1' : '0';
        // The child reports through the ready pipe whether it got the lock, then holds the lock
        // until it is released.
        [[maybe_unused]] ssize_t w = ::write(ready[1], &ok, 1);
        char byte;
        [[maybe_unused]] ssize_t r = ::read(release[0], &byte, 1);
        ::_exit(0);
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, '1');
    EXPECT_EQ(SingleInstanceLock::Holder("holder-other"), child);
    SingleInstanceLock mine;
    EXPECT_EQ(mine.Acquire("holder-other"), SingleInstanceLock::Result::HeldElsewhere);
    ::close(release[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // After waitpid the child is gone, so nobody holds the lock and it can be taken here.
    EXPECT_EQ(SingleInstanceLock::Holder("holder-other"), 0);
    EXPECT_EQ(mine.Acquire("holder-other"), SingleInstanceLock::Result::Acquired);
    for (int fd : {ready[0], ready[1], release[0]}) ::close(fd);
}
