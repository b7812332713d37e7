#include "cameras/RectimeCheck.h"
#include "cameras/ScheduleRows.h"

#include "platform/TextCodec.h"

#include <gtest/gtest.h>

namespace {

RectimeInput Times(const char* sh, const char* sm, const char* eh, const char* em) {
    RectimeInput in;
    in.timeCheck = true;
    in.startHour = sh;
    in.startMinute = sm;
    in.endHour = eh;
    in.endMinute = em;
    return in;
}

}  // namespace

TEST(RectimeCheck, TheFirstFailingCheckGivesItsMessage) {
    RectimeInput noDays = Times("1", "2", "3", "4");
    noDays.weekdayCheck = true;  // and no day ticked, the time check on as well
    struct Case {
        const char* what;
        RectimeInput input;
        const char* message;
    } cases[] = {
        {"weekday check without a day", noDays, "曜日を指定してください。"},
        {"neither rule", RectimeInput{}, "録画曜日・時間を設定してください。"},
        {"start hour 24", Times("24", "60", "24", "60"), "開始時間が不正です。（0～23時）"},
        {"start minute 60", Times("23", "60", "24", "60"), "開始時間が不正です。（0～59分）"},
        {"end hour 24", Times("23", "59", "24", "60"), "終了時間が不正です。（0～23時）"},
        {"end minute 60", Times("23", "59", "23", "60"), "終了時間が不正です。（0～59分）"},
    };
    for (const Case& c : cases) {
        RectimeData data;
        data.startHour = 7;
        const RectimeData before = data;
        EXPECT_EQ(CheckRectime(c.input, data), Mb(c.message)) << c.what;
        EXPECT_EQ(data, before) << c.what << ": nothing is stored";
    }
}

TEST(RectimeCheck, PassingEntriesAreStoredAsEntered) {
    // Empty and unreadable times read as 0; an end before the start is taken as it is.
    RectimeData data;
    EXPECT_EQ(CheckRectime(Times("", "abc", "-1", "0"), data), "");
    EXPECT_EQ(data, (RectimeData{0, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(CheckRectime(Times("22", "30", "6", "0"), data), "");
    EXPECT_EQ(data, (RectimeData{0, 1, 0, 22, 30, 6, 0}));

    // Days only: the time fields keep their previous values.
    RectimeInput days;
    days.weekdayCheck = true;
    days.dayBoxes = 0b0101010;  // Monday, Wednesday, Friday
    EXPECT_EQ(CheckRectime(days, data), "");
    EXPECT_EQ(data, (RectimeData{1, 0, 0b0101010, 22, 30, 6, 0}));
    EXPECT_EQ(data.ToRow(), (ScheduleRow{0b0101010, false, 0, 0, 0, 0}));
}

TEST(ScheduleRows, RowsShowTheirDaysAndTimesAndGoBackIntoTheBlock) {
    EXPECT_EQ(ScheduleRow{0b0101010}.DaysText(), Mb("月水金"));
    EXPECT_EQ(ScheduleRow{0b1111111}.DaysText(), Mb("日月火水木金土"));
    EXPECT_EQ(ScheduleRow{}.DaysText(), Mb("無"));
    EXPECT_EQ((ScheduleRow{0, true, 9, 5, 17, 0}).TimeText(), "09:05-17:00");
    EXPECT_EQ((ScheduleRow{1, false, 9, 5, 17, 0}).TimeText(), Mb("無"));

    // A time-only row is stored with flag 2 and mask 0, a days-only row with flag 1.
    const std::vector<ScheduleRow> rows = {{0, true, 22, 0, 6, 0}, {0b1000001, false}, {0b10, true, 1, 2, 3, 4}};
    ScheduleBlock block;
    block.enabled = 1;
    block.flags[5] = 3;  // left over beyond the rows
    StoreScheduleRows(rows, block);
    EXPECT_EQ(block.enabled, 1);
    EXPECT_EQ(block.count, 3);
    const int flags[10] = {2, 1, 3, 0, 0, 0, 0, 0, 0, 0};
    const int weekdays[10] = {0, 0b1000001, 0b10};
    const int startHour[10] = {22, 0, 1};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(block.flags[i], flags[i]) << i;
        EXPECT_EQ(block.weekdays[i], weekdays[i]) << i;
        EXPECT_EQ(block.startHour[i], startHour[i]) << i;
    }
    EXPECT_EQ(ScheduleRowsOf(block), rows);

    // Rows come from the first count entries only, the count taken as 0..10; times
    // of an entry without a time rule are not shown.
    ScheduleBlock stored = block;
    stored.count = 2;
    stored.startHour[1] = 8;
    EXPECT_EQ(ScheduleRowsOf(stored), std::vector<ScheduleRow>(rows.begin(), rows.begin() + 2));
    stored.count = 99;
    EXPECT_EQ(ScheduleRowsOf(stored).size(), 10u);
    stored.count = -3;
    EXPECT_TRUE(ScheduleRowsOf(stored).empty());
}
