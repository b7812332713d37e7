/*
 * Checks the two name parsers. Recording names take the form camera_YYYYMMDD_HH.mjp with a real
 * calendar date and an hour 0 to 23, and a 1969 date is refused. Monthly log names are a letter
 * prefix, six digits of year and month, and exactly the requested extension.
 */
#include "video/recording/RecordingName.h"

#include <gtest/gtest.h>

TEST(RecordingName, TakesOnlyRealDatesAndHours) {
    // Leap days follow the Gregorian rule: 2024 has one, 2023 and 2100 do not. April 31, hour 24,
    // non-digits and a sign among the digits are refused.
    const struct {
        const char* name;
        bool taken;
        const char* camera;
        int year, month, day, hour;
    } cases[] = {
        {"cam1_20240105_07.mjp", true, "cam1", 2024, 1, 5, 7},
        {"a_b_20241231_23.mjp", true, "a_b", 2024, 12, 31, 23},
        {"_20240229_00.mjp", true, "", 2024, 2, 29, 0},  // leap day, empty camera name
        {"cam_20230229_00.mjp", false, "", 0, 0, 0, 0},                 // no leap day in 2023
        {"cam_21000229_00.mjp", false, "", 0, 0, 0, 0},                 // nor in 2100
        {"cam_20261399_25.mjp", false, "", 0, 0, 0, 0},
        {"cam_20260431_10.mjp", false, "", 0, 0, 0, 0},
        {"cam_20260101_24.mjp", false, "", 0, 0, 0, 0},
        {"cam_19691231_23.mjp", false, "", 0, 0, 0, 0},
        {"cam_2026O101_10.mjp", false, "", 0, 0, 0, 0},  // a letter O among the digits
        {"cam_+2026010_10.mjp", false, "", 0, 0, 0, 0},
        {"export.mjp", false, "", 0, 0, 0, 0},
        {"cam_20260101_10.MJP", false, "", 0, 0, 0, 0},
        {"cam_20260101_10.mjp.bak", false, "", 0, 0, 0, 0},
        {"cam-20260101_10.mjp", false, "", 0, 0, 0, 0},
        {"cam_20260101-10.mjp", false, "", 0, 0, 0, 0},
        {"20260101_10.mjp", false, "", 0, 0, 0, 0},
    };
    // The camera is everything before the last two underscore-separated fields, so a_b keeps its
    // underscore and a leading underscore gives an empty camera. A name with no camera field at
    // all is refused. The suffix must be lowercase .mjp at the very end, after underscores, not
    // dashes.
    for (const auto& c : cases) {
        const auto r = ParseRecordingName(c.name);
        ASSERT_EQ(r.has_value(), c.taken) << c.name;
        if (!r) continue;
        EXPECT_EQ(r->camera, c.camera);
        EXPECT_EQ(r->year, c.year);
        EXPECT_EQ(r->month, c.month);
        EXPECT_EQ(r->day, c.day);
        EXPECT_EQ(r->hour, c.hour);
    }
}

TEST(RecordingName, MonthlyLogNamesNeedSixDigitsOfARealMonth) {
    const struct {
        const char* name;
        const char* extension;
        int year, month;  // 0: not taken
    } cases[] = {
        {"dvlog202606.log", ".log", 2026, 6},   {"maslog202512.log", ".log", 2025, 12},
        {"rec202601.log", ".log", 2026, 1},     {"dvlog202606.evlog", ".evlog", 2026, 6},
        {"dvlog202606.evlog", ".log", 0, 0},    {"dvlog202606.log", ".evlog", 0, 0},
        {"dvlog.log", ".log", 0, 0},            {"dvlogABCDEF.log", ".log", 0, 0},
        {"dvlog202613.log", ".log", 0, 0},      {"dvlog202600.log", ".log", 0, 0},
        {"dvlog000001.log", ".log", 0, 0},      {"dvlog20260.log", ".log", 0, 0},
        {"dvlog202606.log.1", ".log", 0, 0},
    };
    // Any letter prefix is taken, but the six digits must give month 01 to 12, and year 0000 is
    // refused. The name must end in the extension passed in, so .evlog fails when .log is asked
    // for and a trailing .1 fails.
    for (const auto& c : cases) {
        const auto n = ParseMonthlyLogName(c.name, c.extension);
        ASSERT_EQ(n.has_value(), c.year != 0) << c.name << " " << c.extension;
        if (!n) continue;
        EXPECT_EQ(n->year, c.year);
        EXPECT_EQ(n->month, c.month);
    }
}
