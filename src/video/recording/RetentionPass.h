#pragma once
// One pass of file retention: recordings older than the age limit, then, while a home
// folder's disk is at or above the disk limit, ever younger days and then whole hours
// of the day in the home folder and its mirror, and last the old monthly logs.
//
// It deletes only regular files whose names are dated recordings or logs, never the
// recording of the current hour, follows no symbolic link, and walks only absolute
// folders other than "/". It works on one settings copy and stops between files when
// its stop token asks.

#include "app/Settings.h"
#include "video/recording/DiskSpace.h"
#include "video/recording/RecordingName.h"

#include <ctime>
#include <stop_token>
#include <string>
#include <vector>

// The limits of one pass. A value outside the option dialog's range skips what it
// governs (0 included, which would otherwise read as "delete everything").
struct RetentionLimits {
    int ageDays = 0;       // LIMITD 1..365; 0: no age step
    int diskPercent = 0;   // LIMITS 10..90; 0: no disk-limit step
    int dayStepStart = 0;  // the days the disk-limit step counts down from: LIMITD, or 365
    int logMonths = 0;     // LSMONTH 1..12; 0: no log step
};

// The limits for a settings copy; each value out of range adds a line to notes.
RetentionLimits CheckRetentionLimits(const SettingsBlock& settings, std::vector<std::string>& notes);

// The file-system path to walk for a configured folder (CP932): empty for an empty,
// relative or root folder.
std::string RetentionRoot(const std::string& folder);

class RetentionPass {
public:
    // settings and disk are kept by reference and must outlive the pass.
    RetentionPass(const SettingsBlock& settings, const RetentionLimits& limits, const IDiskSpace& disk,
                  std::string fsLogFolder, std::stop_token stop);

    // The age step, the disk-limit step and the log step.
    void Run();

    // Recordings below folder: with days != 0 those more than days x 24 hours old, with
    // days 0 those of the given hour of the day, of any date.
    void DeleteOldRecords(int days, const std::string& folder, int hour);
    // Monthly logs ("<base>YYYYMM" + extension) of fsFolder whose month is at least
    // months + 1 months before the current one.
    void DeleteOldLogs(int months, const std::string& fsFolder, const char* extension);

    int Deleted() const { return m_deleted; }
    // Lines for the log: folders refused.
    const std::vector<std::string>& Notes() const { return m_notes; }

private:
    // The disk of a home folder at or above the disk limit.
    bool Full(const std::string& home) const;
    void DiskLimit(const std::string& home, const std::string& mirror);

    const SettingsBlock& m_settings;
    RetentionLimits m_limits;
    const IDiskSpace& m_disk;
    std::string m_logFolder;
    std::stop_token m_stop;
    int m_deleted = 0;
    std::vector<std::string> m_notes;
    LocalHourCache m_hours;
};
