#pragma once
// Small operations shared by many parts of the station: the program folder, paths and
// directories, the recording-directory check, the FTP listing date, the station's own
// address and the weekly schedule tests.

#include "app/ScheduleBlock.h"
#include "platform/Clock.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

// The program folder with a trailing separator (CP932 text).
std::string GetProgramDir();

// 1 when path exists and is a directory (dirFlag set) or is not one (dirFlag clear).
int PathExists(const std::string& path, int dirFlag);

// Creates the directory with all missing parents; non-zero when the last level was
// created now, 0 otherwise (callers ignore it).
int CreateDirectoryPath(const std::string& path);

// True when dir is root or lies below it, comparing whole path components (trailing
// '/' left out).
bool IsUnderRoot(const std::string& root, const std::string& dir);

// Results of CheckRecordingDir.
enum RecordingDirCheck { kRecDirOk = 0, kRecDirTooLong = 1, kRecDirNotUnderRoot = 2, kRecDirNotWritable = 5 };

// Checks a camera's recording directory against three roots (whole path components).
int CheckRecordingDir(const std::string& root1, const std::string& root2, const std::string& root3, const std::string& dir,
                      const std::string& cameraName);

// Date and time columns of an FTP listing line for a file last written at fileTime.
std::string FormatFtpListDate(std::time_t fileTime, std::time_t now);

namespace CShare {

// 0 and the first IPv4 address of the network interfaces (network byte order), a
// non-loopback one when there is one; 1 when there is none.
int GetLocalAddress(std::uint32_t* address);

// System version code; -1 on systems other than the listed Windows versions.
int GetOsVersion();

// 1 when a network camera or an analog camera of the camera bars' lists already has
// this name, compared ignoring case; else 0. User-interface thread.
int IsCameraNameUsed(std::string_view name);

// The schedule tests, for the local time now.
int IsWeekdayInMask(int mask, int dayOffset, const LocalTime& now);
int IsTimeInWindow(int startHour, int startMinute, int endHour, int endMinute, const LocalTime& now);
int IsInWeekdayAndTime(int mask, int startHour, int startMinute, int endHour, int endMinute, const LocalTime& now);
int IsInSchedule(const ScheduleBlock& schedule, const LocalTime& now);

}  // namespace CShare
