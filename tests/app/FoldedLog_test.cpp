#include "app/FoldedLog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

struct Lines {
    std::vector<std::string> written;
    FoldedLog::Writer Writer() {
        return [this](const std::string& line) { written.push_back(line); };
    }
};

const FoldedLog::TimePoint kStart{};

}  // namespace

TEST(FoldedLogTest, AFaultOnceASecondWritesOneLineAMinute) {
    Lines lines;
    FoldedLog log(lines.Writer());
    const std::string text = "CHttp: Connect Error (connect) = 111 [node=127.0.0.1:80]";
    for (int second = 0; second < 3600; ++second) log.Write(text, kStart + std::chrono::seconds(second));
    ASSERT_EQ(lines.written.size(), 60u);
    EXPECT_EQ(lines.written[0], text);
    EXPECT_EQ(lines.written[1], text + " (59 more in the last minute)");
    log.FlushAll();  // the last minute's 60
    EXPECT_EQ(lines.written.back(), text + " (60 more in the last minute)");
    EXPECT_EQ(lines.written.size(), 61u);
    log.FlushAll();  // nothing more to tell
    EXPECT_EQ(lines.written.size(), 61u);
}

TEST(FoldedLogTest, TextsFoldApartAndAQuietMinuteEndsTheFold) {
    Lines lines;
    FoldedLog log(lines.Writer());
    log.Write("a", kStart);
    log.Write("b", kStart + 1s);
    log.Write("a", kStart + 2s);
    log.Write("a", kStart + 3s);
    log.Flush(kStart + 59s);  // the minute of "a" has not ended
    EXPECT_EQ(lines.written, (std::vector<std::string>{"a", "b"}));
    log.Flush(kStart + 61s);  // it has: its count, and "b" had no repeat
    log.Write("b", kStart + 62s);  // after a quiet minute the line stands alone again
    EXPECT_EQ(lines.written, (std::vector<std::string>{"a", "b", "a (2 more in the last minute)", "b"}));
}
