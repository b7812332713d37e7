#pragma once
// The dated names the station keeps: recordings "<camera>_YYYYMMDD_HH.mjp" and monthly
// logs "<base>YYYYMM.log" / "<base>YYYYMM.evlog". Only names whose digits form a real
// date (and an hour 00 to 23) are taken, so that no other file is mistaken for one.

#include <ctime>
#include <optional>
#include <string_view>
#include <unordered_map>

struct RecordingName {
    std::string_view camera;  // everything before "_YYYYMMDD_HH.mjp"; may be empty
    int year = 0, month = 0, day = 0, hour = 0;
};

// ".mjp" compared exactly; years 1970 to 9999.
std::optional<RecordingName> ParseRecordingName(std::string_view fileName);

struct MonthlyLogName {
    int year = 0, month = 0;
};

// extension ".log" or ".evlog", compared exactly.
std::optional<MonthlyLogName> ParseMonthlyLogName(std::string_view fileName, std::string_view extension);

// Days of the month, 0 when the month is not 1..12.
int DaysInMonth(int year, int month);

// Local start of an hour given by its fields, remembered, since a walk meets the same
// hours again and again and each conversion reads the time zone.
class LocalHourCache {
public:
    std::time_t Epoch(int year, int month, int day, int hour);

private:
    std::unordered_map<long long, std::time_t> m_epochs;
};
