// The folded lines of failed FTP logins: the first of a kind and address at once, then
// one count a minute while failures go on, and the first again after a quiet minute.

#include "servers/FtpLoginLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// The message that most steps fail with, so the expected lines below can be built from it.
constexpr const char* kWrong = "Not logged in, user or password incorrect!";

// Collects every line the log writes through its sink, and lets a test see only the lines that one
// call wrote.
struct Written {
    std::vector<std::string> lines;
    // Declared after lines, so the vector already exists when the lambda that appends to it is
    // handed to the log.
    FtpLoginLog log{[this](const std::string& line) { lines.push_back(line); }};
    Clock::SteadyPoint start{};
    // The lines written by one step.
    std::vector<std::string> Step(const std::function<void(FtpLoginLog&)>& step) {
        const std::size_t before = lines.size();
        step(log);
        // Returns only the lines added since before, so earlier output never leaks into a step's
        // result.
        return {lines.begin() + static_cast<long>(before), lines.end()};
    }
};

using Lines = std::vector<std::string>;

}  // namespace

TEST(FtpLoginLog, FirstLineThenACountPerMinute) {
    Written w;
    const auto at = [&](std::chrono::seconds s) { return w.start + s; };
    const auto failed = [&](const char* address, std::chrono::seconds s) {
        return w.Step([&](FtpLoginLog& log) { log.Failed(kWrong, address, at(s)); });
    };
    const auto flush = [&](std::chrono::seconds s) { return w.Step([&](FtpLoginLog& log) { log.Flush(at(s)); }); };
    const std::string a = std::string(kWrong) + " (10.0.0.1)";
    EXPECT_EQ(failed("10.0.0.1", 0s), Lines{a});
    EXPECT_EQ(failed("10.0.0.1", 1s), Lines{});
    EXPECT_EQ(failed("10.0.0.2", 2s), Lines{std::string(kWrong) + " (10.0.0.2)"});  // its own line
    EXPECT_EQ(w.Step([&](FtpLoginLog& log) { log.Failed("Login with USER first.", "10.0.0.1", at(3s)); }),
              Lines{"Login with USER first. (10.0.0.1)"});
    EXPECT_EQ(failed("10.0.0.1", 59s), Lines{});
    EXPECT_EQ(flush(59s), Lines{});
    EXPECT_EQ(flush(60s), Lines{a + ": 2 more in the last minute"});  // 10.0.0.2 had none: it goes quietly
    EXPECT_EQ(failed("10.0.0.1", 61s), Lines{});                    // still folded
    // The minute begun at 60 s closed at 120 s without a flush, so this failure writes the count
    // for 61 s. Its own failure is held for the next minute, which the flush at 210 s writes.
    EXPECT_EQ(failed("10.0.0.1", 150s), Lines{a + ": 1 more in the last minute"});  // the minute ended unflushed
    EXPECT_EQ(flush(210s), Lines{a + ": 1 more in the last minute"});
    EXPECT_EQ(flush(270s), Lines{});                                 // a quiet minute
    // A minute with no failure dropped the entry, so this failure is written as a first line
    // again.
    EXPECT_EQ(failed("10.0.0.1", 271s), Lines{a});                   // written again
    EXPECT_EQ(failed("10.0.0.2", 272s), Lines{std::string(kWrong) + " (10.0.0.2)"});
    EXPECT_EQ(failed("10.0.0.2", 273s), Lines{});
    // FlushAll writes pending counts whatever the time, here the failure at 273 s.
    EXPECT_EQ(w.Step([](FtpLoginLog& log) { log.FlushAll(); }),
              Lines{std::string(kWrong) + " (10.0.0.2): 1 more in the last minute"});
}

TEST(FtpLoginLog, AddressesBeyondTheLimitShareOneLine) {
    Written w;
    for (std::size_t i = 0; i < FtpLoginLog::kMaxAddresses; ++i)
        w.log.Failed(kWrong, "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256), w.start);
    ASSERT_EQ(w.lines.size(), FtpLoginLog::kMaxAddresses);
    const std::string other = std::string(kWrong) + " (other addresses)";
    EXPECT_EQ(w.Step([&](FtpLoginLog& log) { log.Failed(kWrong, "10.9.9.9", w.start + 1s); }), Lines{other});
    EXPECT_EQ(w.Step([&](FtpLoginLog& log) { log.Failed(kWrong, "10.9.9.8", w.start + 2s); }), Lines{});
    EXPECT_EQ(w.Step([&](FtpLoginLog& log) { log.Failed(kWrong, "10.0.0.5", w.start + 3s); }), Lines{});  // known
    const Lines counts = w.Step([&](FtpLoginLog& log) { log.Flush(w.start + 61s); });
    EXPECT_EQ(counts, (Lines{std::string(kWrong) + " (10.0.0.5): 1 more in the last minute",
                             other + ": 1 more in the last minute"}));
}
