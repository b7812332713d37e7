// Local time conversions: fields to epoch and back, and the same on many threads at
// once (the station converts on its receive, recording, retention and listing threads),
// which a ThreadSanitizer build checks for unordered use of the C library's zone state.
// As the station runs, without TZ (the tests' own TZ=JST-9 keeps the C library from
// reading the zone again).

#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <time.h>
#include <vector>

namespace {

// The fields of a LocalTime as one comparable number (to the second).
long long Fields(const LocalTime& t) {
    return ((((t.year * 100LL + t.month) * 100 + t.day) * 100 + t.hour) * 100 + t.minute) * 100 + t.second;
}

// The machine's own zone (no TZ) while it exists.
class WithoutTz {
public:
    WithoutTz() : m_tz(std::getenv("TZ") ? std::getenv("TZ") : "") {
        ::unsetenv("TZ");
        ::tzset();
    }
    ~WithoutTz() {
        ::setenv("TZ", m_tz.c_str(), 1);
        ::tzset();
    }
    WithoutTz(const WithoutTz&) = delete;
    WithoutTz& operator=(const WithoutTz&) = delete;

private:
    std::string m_tz;
};

}  // namespace

TEST(LocalTimeTest, FieldsAndEpochAgreeOnOneThreadAndOnManyAtOnce) {
    const WithoutTz zone;
    // Hours of February, a leap day and the turn of a year among them (no change of
    // summer time in them on either half of the globe).
    std::vector<LocalTime> hours;
    for (int day = 0; day < 40; ++day)
        hours.push_back(LocalTime::Make(2028, 2, 10 + day % 20, day % 24, (day * 7) % 60, (day * 13) % 60));
    hours.push_back(LocalTime::Make(2028, 2, 29, 23, 59, 59));
    hours.push_back(LocalTime::Make(2027, 12, 31, 23, 30, 0));
    for (const LocalTime& t : hours) {
        const LocalTime back = LocalTime::FromEpoch(t.epoch);
        EXPECT_EQ(Fields(back), Fields(t));
        EXPECT_EQ(back.weekday, t.weekday);
        EXPECT_EQ(LocalTime::Make(t.year, t.month, t.day, t.hour, t.minute, t.second).epoch, t.epoch);
    }
    EXPECT_EQ(Fields(hours[hours.size() - 2]), 20280229235959LL);
    EXPECT_EQ(hours[hours.size() - 2].weekday, 2);  // a Tuesday

    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&hours, &wrong, i] {
            for (int round = 0; round < 50; ++round)
                for (std::size_t k = static_cast<std::size_t>(i); k < hours.size(); k += 2) {
                    const LocalTime& t = hours[k];
                    if (LocalTime::Make(t.year, t.month, t.day, t.hour, t.minute, t.second).epoch != t.epoch ||
                        Fields(LocalTime::FromEpoch(t.epoch)) != Fields(t))
                        ++wrong;
                }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}
