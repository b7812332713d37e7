/*
 * Checks that FoldedLogLine hands the first line of a text to its writer at once and then folds
 * repeats of that text into count lines, at most one a minute. The FakeClock sets the time here. A
 * different text or a Flush writes the pending count. A repeat that arrives after more than a
 * minute, with nothing folded, is written plainly again.
 */
#include "app/FoldedLogLine.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Keeps every line the writer receives, in order. The writer captures this, so the Lines must
// outlive the fold.
struct Lines {
    std::vector<std::string> written;
    FoldedLogLine::Writer Writer() {
        return [this](const std::string& line) { written.push_back(line); };
    }
};

}  // namespace

TEST(FoldedLogLineTest, AFaultOnceASecondWritesOneLineAMinute) {
    FakeClock clock;
    Lines lines;
    FoldedLogLine fold(lines.Writer());
    for (int second = 0; second < 3600; ++second) {
        fold.Write("CHttp: Connect Error (connect) = 111 [node=127.0.0.1:80]");
        clock.Advance(1s);
    }
    // One plain line plus 59 counts of 60 covers 1 + 59 × 60 = 3541 of the 3600 writes, which
    // leaves 59 repeats for Flush.
    ASSERT_EQ(lines.written.size(), 60u);
    EXPECT_EQ(lines.written[0], "CHttp: Connect Error (connect) = 111 [node=127.0.0.1:80]");
    EXPECT_EQ(lines.written[1], "CHttp: Connect Error (connect) = 111 [node=127.0.0.1:80] (repeated 60 times in 60 s)");
    fold.Flush();
    EXPECT_EQ(lines.written.back(), "CHttp: Connect Error (connect) = 111 [node=127.0.0.1:80] (repeated 59 times in 60 s)");
    fold.Flush();  // nothing more to tell
    EXPECT_EQ(lines.written.size(), 61u);
}

TEST(FoldedLogLineTest, ARareLineIsWrittenEveryTimeAndAnotherTextEndsTheFold) {
    FakeClock clock;
    Lines lines;
    FoldedLogLine fold(lines.Writer());
    fold.Write("a");
    clock.Advance(61s);
    fold.Write("a");  // nothing was folded: the line stands alone
    fold.Write("a");
    fold.Write("a");
    fold.Write("b");  // tells the two repeats of "a" first
    EXPECT_EQ(lines.written, (std::vector<std::string>{"a", "a", "a (repeated 2 times in 0 s)", "b"}));
}
