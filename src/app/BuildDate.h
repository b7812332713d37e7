#pragma once
// The day the program was built from: the start (00:00 UTC) of the day of its source's
// last commit, or of SOURCE_DATE_EPOCH, taken when the build is configured
// (cmake/BuildDate.cmake). No right clock shows an earlier time.

#include <chrono>

std::chrono::system_clock::time_point BuildDate();
