// Calendar times and the OLE DATE: days since 1899-12-30 00:00 as a double,
// the time of day as the fraction. Before that day the whole part counts
// days back and the fraction still counts forward from midnight:
//
//   DATE      calendar time
//   0.0       1899-12-30 00:00
//   2.0       1900-01-01 00:00
//   -1.25     1899-12-29 06:00
//   36526.5   2000-01-01 12:00
//
// Years 100 to 9999 can be converted.
#pragma once

#include "platform/wintypes.h"

using DATE = double;

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;      // 1..12
    WORD wDayOfWeek;  // 0 Sunday .. 6 Saturday
    WORD wDay;        // 1..31
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
using LPSYSTEMTIME = SYSTEMTIME*;

// Whole seconds (milliseconds are dropped; wDayOfWeek is not read). FALSE,
// with *date untouched, for a field out of its range (month 13, 31 April,
// 29 February of a common year, hour 24, year outside 100..9999).
INT SystemTimeToVariantTime(const SYSTEMTIME* time, DATE* date);
// Rounded to the nearest second; FALSE outside years 100..9999 or for a
// value that is not a number.
INT VariantTimeToSystemTime(DATE date, SYSTEMTIME* time);

// The current time, in the local time zone (localtime_r) or in UTC.
void GetLocalTime(SYSTEMTIME* time);
void GetSystemTime(SYSTEMTIME* time);
