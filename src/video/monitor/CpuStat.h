#pragma once
// The processor load from the first line of /proc/stat: the share of time that was
// not idle between two readings.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct CpuTimes {
    std::uint64_t busy = 0;   // user, nice, system, irq, softirq, steal
    std::uint64_t total = 0;  // the same plus idle and iowait
};

// The "cpu" line of a /proc/stat text; nullopt when it is missing or malformed.
std::optional<CpuTimes> ParseProcStat(std::string_view text);

// Reads and parses the file.
std::optional<CpuTimes> ReadProcStat(const std::string& path = "/proc/stat");

// Load in percent between two readings; -1 (unknown) when no time has passed or the
// counters went back.
double CpuLoadPercent(const CpuTimes& before, const CpuTimes& after);
