#include "app/ThreadLog.h"

#include "support/FakeCamera.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

// Lines go where the writing thread's route says: folded and named on a thread with one,
// plainly on the others (another thread, or after the scope), and the counts a route
// still holds are written by whoever lets go of it last.
TEST(ThreadLog, ARouteFoldsAndNamesItsThreadsLinesAndItsLastHolderWritesTheCounts) {
    FakeClock clock;
    const std::string peer = "[node=10.0.0.7:80]";
    std::optional<ThreadLog::Route> kept;
    {
        const ThreadLog::Scope routed(ThreadLog::MakeRoute(peer));
        ASSERT_NE(ThreadLog::Current(), nullptr);
        kept = *ThreadLog::Current();
        for (int i = 0; i < 5; ++i) {
            ThreadLog::Write("CDiv: Jpeg Header Error");
            ThreadLog::WriteNamed("CHttp: HttpRecv error = 0 " + peer);
            ThreadLog::WriteKind("JpegLib: messages", "JpegLib: Unsupported marker type 0x" + std::to_string(10 + i));
        }
        std::thread([] {
            EXPECT_EQ(ThreadLog::Current(), nullptr);
            ThreadLog::Write("on another thread");
        }).join();
        {
            const ThreadLog::Scope none(ThreadLog::Route{});  // no log: no route
            EXPECT_EQ(ThreadLog::Current(), nullptr);
        }
        EXPECT_NE(ThreadLog::Current(), nullptr);
    }
    EXPECT_EQ(ThreadLog::Current(), nullptr);
    ThreadLog::Write("after the scope");

    EXPECT_EQ(CountLogLines("CDiv: Jpeg Header Error " + peer), 1);
    EXPECT_EQ(CountLogLines("CHttp: HttpRecv error = 0 " + peer), 1);
    EXPECT_EQ(CountLogLines(peer + " " + peer), 0) << "a line that names its peer is not named twice";
    EXPECT_EQ(CountLogLines("JpegLib: Unsupported marker type 0x10 " + peer), 1);
    EXPECT_EQ(CountLogLines("JpegLib: "), 1);
    EXPECT_EQ(CountLogLines(" : on another thread\r"), 1);
    EXPECT_EQ(CountLogLines(" : after the scope\r"), 1);

    kept.reset();  // the last holder: the counts go out
    EXPECT_EQ(CountLogLines("CDiv: Jpeg Header Error " + peer + " (4 more in the last minute)"), 1);
    EXPECT_EQ(CountLogLines("JpegLib: messages " + peer + " (4 more in the last minute)"), 1);
}
