/*
 * Converts between the calendar fields of a SYSTEMTIME and an OLE DATE, and fills a SYSTEMTIME
 * from the system clock. Both conversions pass through a signed count of days from 1970-01-01,
 * computed by DaysFromCivil and CivilFromDays and shifted by kEpoch so that day 0 becomes the DATE
 * epoch. The time of day is handled separately as whole seconds. Its sign follows the sign of the
 * day count, so dates before the epoch still have a fraction that counts forward from midnight.
 */
#include "platform/oledate.h"

#include <cmath>
#include <ctime>

namespace {

// Days from 1970-01-01 to y-m-d of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March so that the leap day ends a year, which puts January and
    // February in the year before. An era is 400 years, which is 146097 days. The -399 makes the
    // division round toward minus infinity for negative years. The final -719468 moves day 0 from
    // 0000-03-01 to 1970-01-01.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d)
{
    // Inverse of DaysFromCivil. It shifts to days from 0000-03-01, splits the count into 400-year
    // eras (subtracting 146096 so negative counts round down), and recovers the year of the era,
    // the day of the year and a March-based month. It then moves January and February back into
    // the following calendar year.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

bool IsLeap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned DaysInMonth(unsigned y, unsigned m)
{
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Day number of the DATE epoch counted from 1970-01-01. Adding it to a DATE's whole days gives the
// count that CivilFromDays takes.
const int64_t kEpoch = DaysFromCivil(1899, 12, 30);
const double kFirst = -657434.0;  // 0100-01-01
const double kLast = 2958466.0;   // 9999-12-31 plus one day, exclusive

void FromTm(const std::tm& tm, long nanoseconds, SYSTEMTIME* time)
{
    time->wYear = static_cast<WORD>(tm.tm_year + 1900);
    time->wMonth = static_cast<WORD>(tm.tm_mon + 1);
    time->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    time->wDay = static_cast<WORD>(tm.tm_mday);
    time->wHour = static_cast<WORD>(tm.tm_hour);
    time->wMinute = static_cast<WORD>(tm.tm_min);
    // tm_sec can read 60 during a leap second, and the second field here only goes to 59.
    time->wSecond = static_cast<WORD>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
    time->wMilliseconds = static_cast<WORD>(nanoseconds / 1000000);
}

}  // namespace

INT SystemTimeToVariantTime(const SYSTEMTIME* time, DATE* date)
{
    if (!time || !date)
        return FALSE;
    const SYSTEMTIME& t = *time;
    // The year range keeps the day count convertible. DaysInMonth rejects 31 April and 29 February
    // of a common year.
    if (t.wYear < 100 || t.wYear > 9999 || t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1 ||
        t.wDay > DaysInMonth(t.wYear, t.wMonth) || t.wHour > 23 || t.wMinute > 59 || t.wSecond > 59)
        return FALSE;
    const int64_t days = DaysFromCivil(t.wYear, t.wMonth, t.wDay) - kEpoch;
    const double fraction = (t.wHour * 3600.0 + t.wMinute * 60.0 + t.wSecond) / 86400.0;
    *date = days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
    return TRUE;
}

INT VariantTimeToSystemTime(DATE date, SYSTEMTIME* time)
{
    // NaN compares false against everything, so it needs its own test. The bounds reject values
    // whose whole part lies outside the convertible years.
    if (!time || std::isnan(date) || date <= kFirst - 1.0 || date >= kLast)
        return FALSE;
    double whole = std::trunc(date);
    int64_t days = static_cast<int64_t>(whole);
    // The fraction is taken as an absolute value because, for -1.25, trunc gives -1 and the
    // remaining -0.25 still means 06:00 counted forward. 0.25 * 86400 rounds to 21600 seconds.
    int64_t seconds = std::llround(std::fabs(date - whole) * 86400.0);
    if (seconds >= 86400) {  // rounds up into the next calendar day
        seconds -= 86400;
        days += 1;
    }
    // Dates before the epoch with a time of day: the whole part is the day.
    int64_t y;
    unsigned m, d;
    CivilFromDays(days + kEpoch, y, m, d);
    // The earlier test was on the DATE value, so the calendar year is checked again after
    // conversion.
    if (y < 100 || y > 9999)
        return FALSE;
    time->wYear = static_cast<WORD>(y);
    time->wMonth = static_cast<WORD>(m);
    time->wDay = static_cast<WORD>(d);
    // days + kEpoch can be negative, so the remainder is lifted by 7 before the offset is added.
    // Day 0 gives 4.
    time->wDayOfWeek = static_cast<WORD>((((days + kEpoch) % 7 + 7) + 4) % 7);  // 1970-01-01 was a Thursday
    time->wHour = static_cast<WORD>(seconds / 3600);
    time->wMinute = static_cast<WORD>(seconds / 60 % 60);
    time->wSecond = static_cast<WORD>(seconds % 60);
    time->wMilliseconds = 0;
    return TRUE;
}

// Only tv_sec goes through localtime_r. The nanoseconds become the millisecond field directly.
void GetLocalTime(SYSTEMTIME* time)
{
    if (!time)
        return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm tm{};
    localtime_r(&now.tv_sec, &tm);
    FromTm(tm, now.tv_nsec, time);
}

void GetSystemTime(SYSTEMTIME* time)
{
    if (!time)
        return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm tm{};
    gmtime_r(&now.tv_sec, &tm);
    FromTm(tm, now.tv_nsec, time);
}
