#include "app/FoldedLog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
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

// Failed logins as the FTP server logs them: folded by text and address, one count a
// minute while they go on, the first again after a quiet minute.
TEST(FoldedLogTest, FailedLoginsFoldByAddressAndQuietAddressesStartAgain) {
    Lines lines;
    FoldedLog log(lines.Writer());
    const std::string a = "Not logged in, user or password incorrect! (10.0.0.1)";
    const std::string b = "Not logged in, user or password incorrect! (10.0.0.2)";
    const auto step = [&](const std::function<void()>& f) {
        const std::size_t before = lines.written.size();
        f();
        return std::vector<std::string>(lines.written.begin() + static_cast<long>(before), lines.written.end());
    };
    using L = std::vector<std::string>;
    EXPECT_EQ(step([&] { log.Write(a, kStart); }), L{a});
    EXPECT_EQ(step([&] { log.Write(a, kStart + 1s); }), L{});
    EXPECT_EQ(step([&] { log.Write(b, kStart + 2s); }), L{b});  // its own line
    EXPECT_EQ(step([&] { log.Write(a, kStart + 59s); }), L{});
    EXPECT_EQ(step([&] { log.Flush(kStart + 60s); }), L{a + " (2 more in the last minute)"});  // b goes quietly
    EXPECT_EQ(step([&] { log.Write(a, kStart + 61s); }), L{});  // still folded
    EXPECT_EQ(step([&] { log.Write(a, kStart + 150s); }), L{a + " (1 more in the last minute)"});  // the minute ended unflushed
    EXPECT_EQ(step([&] { log.Flush(kStart + 210s); }), L{a + " (1 more in the last minute)"});
    EXPECT_EQ(step([&] { log.Flush(kStart + 270s); }), L{});  // a quiet minute
    EXPECT_EQ(step([&] { log.Write(a, kStart + 271s); }), L{a});  // written again
}

TEST(FoldedLogTest, TextsBeyondTheLimitShareTheirOverflowLine) {
    Lines lines;
    FoldedLog log(lines.Writer());
    const std::string other = "refused (other addresses)";
    const auto text = [](std::size_t i) { return "refused (10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256) + ")"; };
    for (std::size_t i = 0; i < FoldedLog::kMaxTexts; ++i) log.Write(text(i), kStart, other);
    ASSERT_EQ(lines.written.size(), FoldedLog::kMaxTexts);
    log.Write("refused (10.9.9.9)", kStart + 1s, other);
    log.Write("refused (10.9.9.8)", kStart + 2s, other);
    log.Write(text(5), kStart + 3s, other);  // known: its own fold
    EXPECT_EQ(lines.written.back(), other);
    EXPECT_EQ(lines.written.size(), FoldedLog::kMaxTexts + 1);
    log.Flush(kStart + 61s);
    EXPECT_EQ(lines.written.size(), FoldedLog::kMaxTexts + 3);
    EXPECT_EQ(lines.written[FoldedLog::kMaxTexts + 1], text(5) + " (1 more in the last minute)");
    EXPECT_EQ(lines.written[FoldedLog::kMaxTexts + 2], other + " (1 more in the last minute)");
}

// A fold of a longer period, as the mail lines have: a fault once a mail pass (61 s)
// writes one line an hour, and its count names the period.
TEST(FoldedLogTest, ALongerPeriodCountsItsRepeatsOncePerPeriod) {
    const struct {
        std::chrono::minutes period;
        const char* named;
    } cases[] = {{60min, "hour"}, {10min, "10 minutes"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        Lines lines;
        FoldedLog log(lines.Writer(), c.period);
        const auto pass = std::chrono::seconds(61);
        const auto passes = 3 * c.period / pass;  // three periods
        for (long long n = 0; n < passes; ++n) log.Write("Mail Send Err [1]", kStart + n * pass);
        ASSERT_EQ(lines.written.size(), 3u);  // the first and the counts of two periods
        EXPECT_EQ(lines.written[0], "Mail Send Err [1]");
        EXPECT_EQ(lines.written[1], "Mail Send Err [1] (" + std::to_string(c.period / pass) + " more in the last " +
                                        c.named + ")");
    }
}

// A library's messages, whose texts differ in their numbers: the first of the kind is
// written as it is, the others counted under the kind, apart from plain texts.
TEST(FoldedLogTest, LinesOfOneKindFoldUnderTheKindWhateverTheirText) {
    Lines lines;
    FoldedLog log(lines.Writer());
    const std::string kind = "JpegLib: messages [node=127.0.0.1:80]";
    const auto message = [](int n) {
        return "JpegLib: Corrupt JPEG data: " + std::to_string(n) + " extraneous bytes [node=127.0.0.1:80]";
    };
    for (int i = 0; i < 1000; ++i) log.WriteKind(kind, message(i), kStart + std::chrono::milliseconds(i));
    log.Write("CDiv: Jpeg Header Error", kStart + 2s);
    EXPECT_EQ(lines.written, (std::vector<std::string>{message(0), "CDiv: Jpeg Header Error"}));
    log.Flush(kStart + 61s);
    EXPECT_EQ(lines.written.back(), kind + " (999 more in the last minute)");
    log.WriteKind(kind, message(5), kStart + 180s);  // a quiet minute: written again
    EXPECT_EQ(lines.written.back(), message(5));
}

// A peer's state lines: the first of each state at once, then the counts of each state
// together, the state of the latest line last; a new state's line comes after the
// counts before it (a camera renamed); a quiet minute ends the fold.
TEST(FoldedLogTest, StateLinesCountEachStateAndEndWithTheLatest) {
    Lines lines;
    FoldedLog log(lines.Writer());
    const std::string kind = "service of camera 1", down = "Servicedown [camera=A]", up = "Serviceup [camera=A]";
    const auto at = [](int seconds) { return kStart + std::chrono::seconds(seconds); };
    using L = std::vector<std::string>;
    const auto more = [](const std::string& text, int n) {
        return text + " (" + std::to_string(n) + " more in the last minute)";
    };
    for (int second = 0; second < 50; second += 10) log.WriteState(kind, second % 20 ? up : down, at(second));
    log.Write(down, at(51));  // a plain line of the same text folds apart
    EXPECT_EQ(lines.written, (L{down, up, down}));
    log.Flush(at(60));  // down, up, down, up, down: the latest state last
    EXPECT_EQ(lines.written, (L{down, up, down, more(up, 1), more(down, 2)}));
    log.WriteState(kind, up, at(70));
    log.Flush(at(120));
    EXPECT_EQ(lines.written.back(), more(up, 1));
    log.Flush(at(180));  // a quiet minute ends the fold
    log.WriteState(kind, down, at(181));
    EXPECT_EQ(lines.written.back(), down);
    log.WriteState(kind, down, at(182));
    log.WriteState(kind, "Serviceup [camera=B]", at(183));  // renamed, a new text: the counts first
    EXPECT_EQ(lines.written, (L{down, up, down, more(up, 1), more(down, 2), more(up, 1), down, more(down, 1),
                                "Serviceup [camera=B]"}));
    log.WriteState(kind, down, at(184));
    log.FlushAll();
    EXPECT_EQ(lines.written.back(), more(down, 1));
}
