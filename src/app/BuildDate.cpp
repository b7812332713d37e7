/*
 * Turns the KAVORN_BUILD_DATE seconds-since-1970 constant into a system_clock time point; the
 * build fails without it.
 */
#include "app/BuildDate.h"

#ifndef KAVORN_BUILD_DATE
#error "KAVORN_BUILD_DATE (seconds since 1970) comes from cmake/BuildDate.cmake"
#endif

std::chrono::system_clock::time_point BuildDate() {
    return std::chrono::system_clock::time_point(std::chrono::seconds(static_cast<long long>(KAVORN_BUILD_DATE)));
}
