// GNSS codec routines shared by the frame extractors and parsers: bit fields
// of packed binary messages, the two frame checksums, GPS time arithmetic with
// a leap-second table, GPS week to calendar, and an 8-byte swap.
//
// Times are Gnss_Time (Em_Records.h): whole seconds on a fixed (UTC) calendar
// scale, wrapping in 32 bits, and a fraction. Only differences and round
// trips through these routines are meaningful.
#pragma once

#include <cstdint>

#include "engine/Em_Records.h"
#include "platform/wintypes.h"

namespace Tessary2011 {
namespace VnParse {

// Degrees to radians (pi / 180), for every parser that reads angles.
constexpr double kDegToRad = 0.017453292519943295;

// Bit p is bit (7 - p % 8) of byte p / 8: bits count from the most
// significant bit of byte 0. A length of 0 gives 0; lengths above 32 keep the
// low 32 bits.
TESSARY_EXPORT uint32_t Gnss_GetBitU(const BYTE* buff, int pos, unsigned len);
// The same field, sign-extended from its top bit (two's complement).
TESSARY_EXPORT int32_t Gnss_GetBitS(const BYTE* buff, int pos, unsigned len);

// CRC-32 of NovAtel-format logs (reflected polynomial 0xEDB88320, initial
// value 0, no final XOR). The span holds header, body and the 4-byte CRC
// (least significant byte first); it checks when the CRC over it all is 0.
// A length of 0 or less checks as true.
TESSARY_EXPORT bool Gnss_Crc32Check(const BYTE* buff, int len);
// The CRC-32 itself over a span (what a NovAtel log carries after its body).
TESSARY_EXPORT uint32_t Gnss_Crc32(const BYTE* buff, int len);

// CRC-24Q of RTCM 3 frames (polynomial 0x1864CFB, initial 0, not reflected,
// no final XOR). Compare with the three CRC bytes, most significant first.
// A length of 0 or less gives 0.
TESSARY_EXPORT uint32_t Gnss_Crc24Q(const BYTE* buff, int len);

// Calendar (year, month, day, hour, minute, second) to time. Seconds of 60 or
// more carry into the next minute.
TESSARY_EXPORT Gnss_Time Gnss_EpochToTime(const double ep[6]);
// GPS week and seconds of week to time. Seconds beyond +-1e9 (or not finite)
// count as 0.
TESSARY_EXPORT Gnss_Time Gnss_GpstToTime(int week, double sec);
// Time to seconds of the GPS week; the week goes to *week when given.
TESSARY_EXPORT double Gnss_TimeToGpst(Gnss_Time t, int* week);
// Current UTC (millisecond resolution), from the clock source.
TESSARY_EXPORT Gnss_Time Gnss_TimeGet();
// UTC to GPS time by the leap-second table (15 rows, 1981-07-01 to 2009-01-01).
TESSARY_EXPORT Gnss_Time Gnss_UtcToGpst(Gnss_Time t);
// A 10-bit week (0-1023) to the full GPS week nearest the current GPS week,
// never resolving before week 1560.
TESSARY_EXPORT int Gnss_AdjGpsWeek(int week);
// The same against a given current GPS week.
TESSARY_EXPORT int Gnss_AdjGpsWeekAt(int week, int currentWeek);
// GPS week and seconds of week to calendar fields (valid 1901-2099). Returns
// false and writes zeros when the input lies outside that range.
TESSARY_EXPORT bool Gnss_GpsWeekToDate(int week, double sec, int& year, int& month, int& day, int& hour, int& minute,
                                       double& second);
// Byte i of the result is byte 7 - i of the value.
TESSARY_EXPORT uint64_t Gnss_Swap8(uint64_t value);
// A big-endian 8-byte double read from wire bytes.
TESSARY_EXPORT double Gnss_ReadDoubleBE(const BYTE* p);

// Where the current time comes from: seconds since 1970-01-01 00:00:00 UTC.
// Tests set a fixed clock; nullptr returns to the system clock.
using Gnss_ClockSource = double (*)();
TESSARY_EXPORT void Gnss_SetClockSource(Gnss_ClockSource source);

}  // namespace VnParse
}  // namespace Tessary2011
