/*
 * Parses the aggregate cpu line of /proc/stat into busy and total counts and turns two readings
 * into a load percentage. ReadProcStat reads one buffer of the file and passes it to
 * ParseProcStat. CpuLoadPercent divides the busy delta by the total delta.
 */
#include "video/monitor/CpuStat.h"

#include <charconv>
#include <fcntl.h>
#include <unistd.h>

std::optional<CpuTimes> ParseProcStat(std::string_view text) {
    // A text without a newline is taken whole as the line.
    const std::string_view line = text.substr(0, text.find('\n'));
    // The trailing space rejects the per-core lines cpu0, cpu1 and so on.
    if (!line.starts_with("cpu ")) return std::nullopt;
    // user nice system idle iowait irq softirq steal; guest time is already in user.
    std::uint64_t fields[8] = {};
    const char* at = line.data() + 4;
    const char* end = line.data() + line.size();
    int count = 0;
    for (; count < 8; ++count) {
        while (at < end && *at == ' ') ++at;
        if (at == end) break;
        auto [next, error] = std::from_chars(at, end, fields[count]);
        // A number followed by anything but a space, such as a letter or minus sign, makes the
        // whole line malformed; fields past the eighth are ignored.
        if (error != std::errc() || (next < end && *next != ' ')) return std::nullopt;
        at = next;
    }
    // Missing columns stay 0, but user, nice, system and idle must all be present.
    if (count < 4) return std::nullopt;
    CpuTimes t;
    const std::uint64_t idle = fields[3] + fields[4];
    t.busy = fields[0] + fields[1] + fields[2] + fields[5] + fields[6] + fields[7];
    t.total = t.busy + idle;
    return t;
}

std::optional<CpuTimes> ReadProcStat(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // The first line is all that is needed.
    char buffer[512];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n <= 0) return std::nullopt;
    return ParseProcStat(std::string_view(buffer, static_cast<std::size_t>(n)));
}

double CpuLoadPercent(const CpuTimes& before, const CpuTimes& after) {
    // Example: busy 100 of 400, then busy 150 of 600, gives 50 / 200 = 25 percent; an unchanged
    // total would divide by zero.
    if (after.total <= before.total || after.busy < before.busy) return -1.0;
    const double busy = static_cast<double>(after.busy - before.busy);
    const double total = static_cast<double>(after.total - before.total);
    return busy / total * 100.0;
}
