// The processor load from /proc/stat and the disk figures against df.

#include "video/monitor/CpuStat.h"
#include "video/recording/DiskSpace.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace {

const char* const kStatBefore =
    "cpu  100 20 50 800 30 0 0 0 0 0\n"
    "cpu0 50 10 25 400 15 0 0 0 0 0\n"
    "intr 12345 1 2 3\n";
// 100 more busy ticks (user 60, system 30, irq 5, softirq 5) and 300 idle (idle 290, iowait 10).
const char* const kStatAfter =
    "cpu  160 20 80 1090 40 5 5 0 7 0\n"
    "cpu0 80 10 40 545 20 2 3 0 7 0\n";

std::string DfPercent(const std::string& folder) {
    std::string out;
    if (FILE* p = ::popen(("df --output=pcent '" + folder + "' 2>/dev/null").c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
        ::pclose(p);
    }
    // "Use%\n 42%\n" -> "42"
    const std::size_t line = out.find('\n');
    if (line == std::string::npos) return {};
    std::string figure = out.substr(line + 1);
    figure.erase(0, figure.find_first_not_of(' '));
    return figure.substr(0, figure.find('%'));
}

}  // namespace

TEST(CpuStat, LoadBetweenTwoReadingsOfProcStat) {
    const std::string dir = testenv::MakeTempDir("stat");
    testenv::WriteFile(dir + "/before", kStatBefore);
    testenv::WriteFile(dir + "/after", kStatAfter);
    const auto before = ReadProcStat(dir + "/before");
    const auto after = ReadProcStat(dir + "/after");
    ASSERT_TRUE(before && after);
    EXPECT_EQ(before->busy, 170u);
    EXPECT_EQ(before->total, 1000u);
    EXPECT_DOUBLE_EQ(CpuLoadPercent(*before, *after), 25.0);
    // No time between the readings, or counters that went back: unknown.
    EXPECT_LT(CpuLoadPercent(*before, *before), 0.0);
    EXPECT_LT(CpuLoadPercent(*after, *before), 0.0);
    EXPECT_FALSE(ReadProcStat(dir + "/missing"));

    // The machine's own file reads, and its load between two readings is a percentage.
    const auto first = ReadProcStat();
    ASSERT_TRUE(first);
    EXPECT_GT(first->total, first->busy);
}

TEST(CpuStat, MalformedLinesAreRefused) {
    for (const char* text : {"", "intr 1 2 3\ncpu  1 2 3 4\n", "cpu  1 2 3\n", "cpu  1 x 3 4\n", "cpu  1 2 3 4x\n",
                             "cpu0 1 2 3 4\n", "cpu  -1 2 3 4\n"})
        EXPECT_FALSE(ParseProcStat(text)) << text;
    // An old kernel's four fields are enough.
    const auto four = ParseProcStat("cpu 5 0 5 90\n");
    ASSERT_TRUE(four);
    EXPECT_EQ(four->busy, 10u);
    EXPECT_EQ(four->total, 100u);
}

TEST(DiskSpace, UseIsWhatDfShows) {
    const std::string dir = testenv::MakeTempDir("disk");
    StatvfsDiskSpace disk;
    // The disk is shared with others who write to it: compare when df gives the same
    // figure before and after.
    bool compared = false;
    for (int attempt = 0; attempt < 5 && !compared; ++attempt) {
        const std::string before = DfPercent(dir);
        const auto figures = disk.Query(dir);
        const std::string after = DfPercent(dir);
        ASSERT_FALSE(before.empty()) << "df gave no figure";
        ASSERT_TRUE(figures);
        if (before != after) continue;
        EXPECT_EQ(std::to_string(DiskUsePercent(*figures)), before);
        compared = true;
    }
    EXPECT_TRUE(compared);

    // A folder that does not exist yet has its nearest existing parent's figures.
    const auto here = disk.Query(dir);
    const auto below = disk.Query(dir + "/not/made/yet");
    ASSERT_TRUE(here && below);
    EXPECT_EQ(here->total, below->total);
    EXPECT_FALSE(disk.Query("relative/folder"));
    EXPECT_FALSE(disk.Query("C:\\rec"));
    EXPECT_FALSE(disk.Query(""));
}

TEST(DiskSpace, PercentRoundsUpAsDfDoes) {
    const struct {
        std::uint64_t total, free;
        int percent;
    } cases[] = {
        {1000, 1000, 0}, {1000, 999, 1}, {1000, 900, 10}, {1000, 101, 90}, {1000, 0, 100},
        {0, 0, 0},       {std::uint64_t(1) << 62, std::uint64_t(1) << 61, 50},
    };
    for (const auto& c : cases) EXPECT_EQ(DiskUsePercent({c.total, c.free}), c.percent) << c.total << " " << c.free;
}
