/*
 * Checks the conversion between SYSTEMTIME and the floating DATE day count in both directions:
 * known dates with their weekdays, sub-second rounding, refused inputs and the current clock. Each
 * known case converts the date forward, then converts the table's number back and compares every
 * field.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/oledate.h"

namespace {
// Builds a SYSTEMTIME from plain numbers; the value-initialised struct leaves wDayOfWeek at 0, so
// only the conversion back fills it in.
SYSTEMTIME Time(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(y);
    t.wMonth = static_cast<WORD>(mo);
    t.wDay = static_cast<WORD>(d);
    t.wHour = static_cast<WORD>(h);
    t.wMinute = static_cast<WORD>(mi);
    t.wSecond = static_cast<WORD>(s);
    t.wMilliseconds = static_cast<WORD>(ms);
    return t;
}
}  // namespace

TEST(OleDate, KnownDatesBothWays)
{
    // Values as spreadsheet serial numbers give them (from 1900-03-01 on).
    struct Case {
        const char* legend;
        SYSTEMTIME time;
        DATE date;
        WORD weekday;
    } cases[] = {
        {"the epoch", Time(1899, 12, 30), 0.0, 6},
        {"1900-01-01", Time(1900, 1, 1), 2.0, 1},
        {"one day before, 06:00", Time(1899, 12, 29, 6), -1.25, 5},
        {"2000-01-01 noon", Time(2000, 1, 1, 12), 36526.5, 6},
        {"2026-12-14 18:00", Time(2026, 12, 14, 18), 46370.75, 1},
        {"leap day 2024", Time(2024, 2, 29), 45351.0, 4},
        {"first convertible day", Time(100, 1, 1), -657434.0, 5},
        {"last convertible second", Time(9999, 12, 31, 23, 59, 59), 2958465.0 + 86399.0 / 86400.0, 5},
    };
    // Before the epoch the time stays a forward fraction of the day: 1899-12-29 06:00 is day -1
    // plus 0.25, written -1.25, not -0.75.
    for (const auto& c : cases) {
        DATE date = 0;
        ASSERT_TRUE(SystemTimeToVariantTime(&c.time, &date)) << c.legend;
        EXPECT_DOUBLE_EQ(date, c.date) << c.legend;
        SYSTEMTIME back{};
        // Converts the table's number rather than the date just produced, so a wrong forward
        // result cannot hide a wrong backward one.
        ASSERT_TRUE(VariantTimeToSystemTime(c.date, &back)) << c.legend;
        EXPECT_EQ(back.wYear, c.time.wYear) << c.legend;
        EXPECT_EQ(back.wMonth, c.time.wMonth) << c.legend;
        EXPECT_EQ(back.wDay, c.time.wDay) << c.legend;
        EXPECT_EQ(back.wHour, c.time.wHour) << c.legend;
        EXPECT_EQ(back.wMinute, c.time.wMinute) << c.legend;
        EXPECT_EQ(back.wSecond, c.time.wSecond) << c.legend;
        // wDayOfWeek counts from Sunday as 0, so the epoch, a Saturday, is 6.
        EXPECT_EQ(back.wDayOfWeek, c.weekday) << c.legend;
    }
}

TEST(OleDate, MillisecondsAreDroppedAndRoundedToSeconds)
{
    // 10:20:30.999 comes back as 30 s and 0 ms, so the forward conversion drops the milliseconds
    // instead of rounding them up to 31.
    SYSTEMTIME t = Time(2020, 6, 1, 10, 20, 30, 999);
    DATE date = 0;
    ASSERT_TRUE(SystemTimeToVariantTime(&t, &date));
    SYSTEMTIME back{};
    ASSERT_TRUE(VariantTimeToSystemTime(date, &back));
    EXPECT_EQ(back.wSecond, 30);
    EXPECT_EQ(back.wMilliseconds, 0);

    // Half a second before midnight rounds into the next day.
    ASSERT_TRUE(VariantTimeToSystemTime(1.0 - 0.4 / 86400.0, &back));
    // 1.0 - 0.4/86400 is 1899-12-30 23:59:59.6, and rounding to the nearest second gives
    // 1899-12-31 00:00.
    EXPECT_EQ(back.wDay, 31);
    EXPECT_EQ(back.wHour, 0);
    ASSERT_TRUE(VariantTimeToSystemTime(-1.0 - (86399.6 / 86400.0), &back));
    EXPECT_EQ(back.wDay, 30) << "1899-12-29 23:59:59.6 rounds to the epoch day";
    EXPECT_EQ(back.wHour, 0);
}

TEST(OleDate, RefusedInputs)
{
    struct Case {
        const char* legend;
        SYSTEMTIME time;
    } cases[] = {
        {"month 13", Time(2020, 13, 1)},
        {"month 0", Time(2020, 0, 1)},
        {"31 April", Time(2021, 4, 31)},
        {"29 February of a common year", Time(2023, 2, 29)},
        {"29 February 1900", Time(1900, 2, 29)},
        {"hour 24", Time(2020, 1, 1, 24)},
        {"minute 60", Time(2020, 1, 1, 0, 60)},
        {"second 60", Time(2020, 1, 1, 0, 0, 60)},
        {"year 99", Time(99, 12, 31)},
        {"year 10000", Time(10000, 1, 1)},
        {"day 0", Time(2020, 1, 0)},
    };
    for (const auto& c : cases) {
        // The sentinel 123.0 shows that a refused conversion leaves the output untouched.
        DATE date = 123.0;
        EXPECT_FALSE(SystemTimeToVariantTime(&c.time, &date)) << c.legend;
        EXPECT_EQ(date, 123.0) << c.legend;
    }
    SYSTEMTIME t{};
    EXPECT_FALSE(VariantTimeToSystemTime(std::numeric_limits<double>::quiet_NaN(), &t));
    // 2958466 is the day after 9999-12-31 (2958465 in the table above) and -657435 the day before
    // 0100-01-01, so both fall just outside the range.
    EXPECT_FALSE(VariantTimeToSystemTime(2958466.0, &t));
    EXPECT_FALSE(VariantTimeToSystemTime(-657435.0, &t));
    EXPECT_FALSE(VariantTimeToSystemTime(1e300, &t));
}

TEST(OleDate, CurrentTimesAreValid)
{
    SYSTEMTIME local{}, utc{};
    GetLocalTime(&local);
    GetSystemTime(&utc);
    for (const SYSTEMTIME* t : {&local, &utc}) {
        DATE date = 0;
        EXPECT_TRUE(SystemTimeToVariantTime(t, &date));
        EXPECT_GT(date, 45000.0);  // after 2023
        EXPECT_LT(t->wMilliseconds, 1000);
    }
}
