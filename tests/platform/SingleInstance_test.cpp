#include "platform/SingleInstance.h"

#include <gtest/gtest.h>

#include <memory>

TEST(SingleInstanceLock, SecondHolderIsRefusedUntilTheFirstEnds) {
    auto first = std::make_unique<SingleInstanceLock>();
    ASSERT_EQ(first->Acquire("lock-test"), SingleInstanceLock::Result::Acquired);
    // flock belongs to the open file, so a second open is refused even in one process.
    SingleInstanceLock second;
    EXPECT_EQ(second.Acquire("lock-test"), SingleInstanceLock::Result::HeldElsewhere);
    first.reset();
    SingleInstanceLock third;
    EXPECT_EQ(third.Acquire("lock-test"), SingleInstanceLock::Result::Acquired);
}

TEST(SingleInstanceLock, RuntimePathsLieInTheUserFolder) {
    const std::string dir = SingleInstanceLock::RuntimeDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(SingleInstanceLock::RuntimePath("x.sock"), dir + "/x.sock");
}
