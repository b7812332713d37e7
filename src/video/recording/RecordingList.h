#pragma once
// What the recorded data list shows: the recordings under the six home and mirror
// folders with the hour each belongs to, the range of hours met and the camera names.
// The walk follows no links, skips sub-folders whose names begin with '.', and takes
// only names whose date and hour are real; rows come sorted by hour, camera and path.

#include <atomic>
#include <ctime>
#include <stop_token>
#include <string>
#include <vector>

struct SettingsBlock;

struct RecordingRow {
    std::time_t hour = 0;  // local start of the file's hour
    int year = 0, month = 0, day = 0, hourOfDay = 0;
    std::string camera, fileName, path;  // CP932
};

struct RecordingFilter {
    bool byDate = false;
    std::time_t first = 0, last = 0;  // hours, both included
    bool byName = false;
    std::string camera;
};

namespace RecordingList {

// Distinct camera names kept for the name filter.
constexpr std::size_t kMaxCameraNames = 256;
// Hours more than this before today, or more than a day after now, do not widen the
// range lists (a name dated far off would make them endless).
constexpr int kRangeDaysBack = 731;

// "%d年%02d月%02d日 %02d時" in CP932.
std::string HourText(int year, int month, int day, int hour);
std::string HourText(std::time_t hour);

// HOMED, HOMED2, HOMED3, MIRRORD, MIRRORD2, MIRRORD3 in this order, without the empty
// and relative ones, those that lie inside another one (whole path components) and
// repeats of one listed already.
std::vector<std::string> Folders(const SettingsBlock& settings);

// The rows of the folders that pass the filter; found counts the recordings met so far.
std::vector<RecordingRow> List(const std::vector<std::string>& folders, const RecordingFilter& filter,
                               std::stop_token stop = {}, std::atomic<int>* found = nullptr);

// What the first listing sets up: the range of hours (earliest starts at today's
// midnight, latest at 0) and the camera names, sorted.
struct Summary {
    std::time_t earliest = 0, latest = 0;
    std::vector<std::string> cameras;
};
Summary Summarize(const std::vector<RecordingRow>& rows, std::time_t now);

// One hour per entry from earliest on, 3600 seconds apart, up to the last that is not
// after latest; at least one.
std::vector<std::time_t> HourEntries(std::time_t earliest, std::time_t latest);

}  // namespace RecordingList
