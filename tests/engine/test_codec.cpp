/*
 * Checks the codec helpers against independent references: MSB-first bit-field reads, the
 * table-driven CRC-32 of NovAtel-format logs, the CRC-24Q of RTCM 3 frames, GPS time conversions,
 * 10-bit week resolution and byte swapping. CRC results are compared both with bitwise loops
 * written here and with published sample frames. Tests that depend on the current time install a
 * fixed clock through Gnss_SetClockSource. ClockGuard hands that hook back by passing nullptr when
 * it leaves scope, so no later test runs on a fixed time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/Em_Codec.h"

using namespace Tessary2011::VnParse;

namespace {

// ---------------------------------------------------------------------------
// Independent bitwise references (not the table-driven code under test).
// ---------------------------------------------------------------------------
uint32_t BitwiseCrc32(const std::vector<BYTE>& data, uint32_t init, uint32_t xorOut)
{
    // Reflected CRC-32. Each byte is XORed into the low end of the register and shifted out one
    // bit at a time, and the reversed polynomial 0xEDB88320 is XORed in whenever a 1 falls off.
    // With init and xorOut as parameters, one loop serves both the standard check value (both
    // 0xFFFFFFFF) and the log variant (both 0).
    uint32_t crc = init;
    for (BYTE b : data) {
        crc ^= b;
        for (int i = 0; i < 8; ++i)
            crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB88320u : 0u);
    }
    return crc ^ xorOut;
}

// Non-reflected CRC-24Q with initial value 0 and no final XOR. Each byte enters at bits 16 to 23.
// Each shift that carries into bit 24 is reduced by 0x1864CFB, the polynomial including its x^24
// term, and the final mask keeps only the 24-bit remainder.
uint32_t BitwiseCrc24q(const std::vector<BYTE>& data)
{
    uint32_t crc = 0;
    for (BYTE b : data) {
        crc ^= static_cast<uint32_t>(b) << 16;
        for (int i = 0; i < 8; ++i) {
            crc <<= 1;
            if (crc & 0x1000000u)
                crc ^= 0x1864CFBu;
        }
    }
    return crc & 0xFFFFFFu;
}

// Copies the characters of s without a terminator, so the CRC of "123456789" covers exactly nine
// bytes.
std::vector<BYTE> Bytes(const std::string& s) { return std::vector<BYTE>(s.begin(), s.end()); }

// BESTPOSB as published in the receiver manufacturer's manual: 28-byte header,
// 72-byte body, CRC 0x484CDC42 stored least significant byte first.
const std::vector<BYTE> kBestPosB = {
    0xAA, 0x44, 0x12, 0x1C, 0x2A, 0x00, 0x02, 0x20, 0x48, 0x00, 0x00, 0x00, 0x90, 0xB4, 0x93, 0x05, 0xB0, 0xAB,
    0xB9, 0x12, 0x00, 0x00, 0x00, 0x00, 0x45, 0x61, 0xBC, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00,
    0x1B, 0x04, 0x50, 0xB3, 0xF2, 0x8E, 0x49, 0x40, 0x16, 0xFA, 0x6B, 0xBE, 0x7C, 0x82, 0x5C, 0xC0, 0x00, 0x60,
    0x76, 0x9F, 0x44, 0x9F, 0x90, 0x40, 0xA6, 0x2A, 0x82, 0xC1, 0x3D, 0x00, 0x00, 0x00, 0x12, 0x5A, 0xCB, 0x3F,
    0xCD, 0x9E, 0x98, 0x3F, 0xDB, 0x66, 0x40, 0x40, 0x00, 0x30, 0x30, 0x30, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x0B, 0x0B, 0x00, 0x00, 0x00, 0x06, 0x00, 0x03, 0x42, 0xDC, 0x4C, 0x48};

// RTCM 3 message 1005 (reference station position), a widely published
// sample frame: D3, length 19, payload, CRC-24Q 36 0B 98.
const std::vector<BYTE> kRtcm1005 = {0xD3, 0x00, 0x13, 0x3E, 0xD7, 0xD3, 0x02, 0x02, 0x98, 0x0E, 0xDE, 0xEF, 0x34,
                                     0xB4, 0xBD, 0x62, 0xAC, 0x09, 0x41, 0x98, 0x6F, 0x33, 0x36, 0x0B, 0x98};

}  // namespace

// ---------------------------------------------------------------------------
// Bit fields
// ---------------------------------------------------------------------------
struct BitCase {
    const char* legend;
    std::vector<BYTE> bytes;
    // Bit offset counted from the most significant bit of the first byte.
    int pos;
    // Field width in bits; the cases run from 0 to 32.
    unsigned len;
    uint32_t unsignedValue;
    // The same bits read as a two's complement number of len bits. For example, 0xD3 read as 8
    // bits is 211 - 256 = -45.
    int32_t signedValue;
};

TEST(CodecBits, FieldsReadMostSignificantBitFirst)
{
    // The RTCM 3 length field is bits 14 to 23 of D3 00 13: the low 2 bits of 0x00 followed by all
    // of 0x13, which gives 19. The border case starts at bit 4 of 0F F0, so it reads F then F,
    // giving 0xFF, which is -1 when signed. The 1005 cases read the 12-bit message number and
    // station id right after the 24-bit header.
    const BitCase cases[] = {
        {"RTCM 3 length field", {0xD3, 0x00, 0x13}, 14, 10, 19, 19},
        {"RTCM 3 preamble", {0xD3, 0x00, 0x13}, 0, 8, 0xD3, -45},
        {"4-bit 1000", {0x80}, 0, 4, 8, -8},
        {"4-bit 0111", {0x70}, 0, 4, 7, 7},
        {"field across a byte border", {0x0F, 0xF0}, 4, 8, 0xFF, -1},
        {"length 0", {0xFF}, 3, 0, 0, 0},
        {"full 32 bits", {0xDE, 0xAD, 0xBE, 0xEF}, 0, 32, 0xDEADBEEF, static_cast<int32_t>(0xDEADBEEF)},
        {"message number of 1005", kRtcm1005, 24, 12, 1005, 1005},
        {"reference station id of 1005", kRtcm1005, 36, 12, 2003, 2003},
    };
    for (const BitCase& c : cases) {
        // Both readers see the same bits, and they differ only where the top bit of the field is
        // set.
        EXPECT_EQ(Gnss_GetBitU(c.bytes.data(), c.pos, c.len), c.unsignedValue) << c.legend;
        EXPECT_EQ(Gnss_GetBitS(c.bytes.data(), c.pos, c.len), c.signedValue) << c.legend;
    }
}

// ---------------------------------------------------------------------------
// CRC-32 of NovAtel-format logs
// ---------------------------------------------------------------------------
TEST(CodecCrc32, TableMatchesBitwiseReferenceAndPublishedCheckValue)
{
    // The reference itself reproduces the published CRC-32 check value.
    ASSERT_EQ(BitwiseCrc32(Bytes("123456789"), 0xFFFFFFFFu, 0xFFFFFFFFu), 0xCBF43926u);
    // The log variant: initial value 0, no final XOR.
    std::mt19937 rng(7);
    // Random data from a fixed seed makes any failure repeat. The lengths include a single byte
    // and sizes that aren't powers of two.
    for (int n : {1, 2, 27, 100, 1000}) {
        std::vector<BYTE> data(n);
        for (BYTE& b : data)
            b = static_cast<BYTE>(rng());
        // The function under test has no init or final XOR, so it is compared with the reference
        // run with 0 and 0.
        EXPECT_EQ(Gnss_Crc32(data.data(), n), BitwiseCrc32(data, 0, 0)) << n;
    }
}

TEST(CodecCrc32, PublishedAsciiLogCrc)
{
    // BESTPOSA from the manufacturer's manual: CRC over the text between
    // "#" and "*" is printed after the "*" as f8a1c3e1.
    const std::vector<BYTE> body = Bytes("BESTPOSA,COM1,0,65.5,FINESTEERING,1254,412250.000,00000000,4ca6,34084;"
                                         "SOL_COMPUTED,SINGLE,51.11638281392,-114.03823667672,1057.5312,-16.2713,"
                                         "WGS84,1.7067,1.3294,2.6578,\"\",0.000,0.000,8,8,0,0,0,0,0,0");
    // The length is passed as int, and the CRC covers only the text between "#" and "*", without
    // either delimiter.
    EXPECT_EQ(Gnss_Crc32(body.data(), static_cast<int>(body.size())), 0xF8A1C3E1u);
}

TEST(CodecCrc32, PublishedBinaryLogChecksAndEveryBitFlipFails)
{
    const int n = static_cast<int>(kBestPosB.size());
    // 104 bytes: 28 header bytes, 72 body bytes and the 4 stored CRC bytes, all handed to the
    // check at once.
    ASSERT_EQ(n, 28 + 72 + 4);
    EXPECT_TRUE(Gnss_Crc32Check(kBestPosB.data(), n));
    // All 104 × 8 = 832 single-bit flips must fail, in the header, the body and the stored CRC
    // alike. A CRC-32 catches every single-bit error, so any pass means the check covers the wrong
    // span or byte order.
    for (int i = 0; i < n; ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            std::vector<BYTE> damaged = kBestPosB;
            damaged[i] ^= static_cast<BYTE>(1u << bit);
            EXPECT_FALSE(Gnss_Crc32Check(damaged.data(), n)) << "byte " << i << " bit " << bit;
        }
    }
    // Cut short by one byte: fails.
    EXPECT_FALSE(Gnss_Crc32Check(kBestPosB.data(), n - 1));
}

TEST(CodecCrc32, EmptySpanChecks)
{
    // A zero or negative length counts as a pass, not a failure.
    EXPECT_TRUE(Gnss_Crc32Check(kBestPosB.data(), 0));
    EXPECT_TRUE(Gnss_Crc32Check(kBestPosB.data(), -5));
    // A null pointer with length 0 is accepted as well.
    EXPECT_TRUE(Gnss_Crc32Check(nullptr, 0));
}

// ---------------------------------------------------------------------------
// CRC-24Q of RTCM 3
// ---------------------------------------------------------------------------
TEST(CodecCrc24q, KnownFrames)
{
    // The three header bytes of a frame with an empty payload.
    const BYTE empty[] = {0xD3, 0x00, 0x00};
    EXPECT_EQ(Gnss_Crc24Q(empty, 3), 0x47EA4Bu);  // the empty RTCM 3 frame
    // Lengths of 0 and -1 both return 0, the initial value, without reading the buffer.
    EXPECT_EQ(Gnss_Crc24Q(empty, 0), 0u);
    EXPECT_EQ(Gnss_Crc24Q(empty, -1), 0u);

    // body = 25 - 3 = 22 bytes: the preamble, the two length bytes and the 19 payload bytes. The
    // last three bytes hold the CRC most significant byte first, so onWire comes out as 0x360B98.
    const int body = static_cast<int>(kRtcm1005.size()) - 3;
    const uint32_t onWire = (kRtcm1005[body] << 16) | (kRtcm1005[body + 1] << 8) | kRtcm1005[body + 2];
    EXPECT_EQ(Gnss_Crc24Q(kRtcm1005.data(), body), onWire);
}

TEST(CodecCrc24q, MatchesBitwiseReference)
{
    std::mt19937 rng(11);
    // 1029 bytes is the largest RTCM 3 frame: 3 header bytes, the 1023 payload bytes a 10-bit
    // length allows, and 3 CRC bytes.
    for (int n : {1, 3, 64, 1029}) {
        std::vector<BYTE> data(n);
        for (BYTE& b : data)
            b = static_cast<BYTE>(rng());
        EXPECT_EQ(Gnss_Crc24Q(data.data(), n), BitwiseCrc24q(data)) << n;
    }
}

// ---------------------------------------------------------------------------
// Time
// ---------------------------------------------------------------------------
namespace {
// Difference a - b in seconds. The whole-second fields are cast to uint32_t and widened to int64_t
// before subtracting, so values above the signed 32-bit range still give the right difference. The
// fractional parts are added afterwards.
double Diff(Gnss_Time a, Gnss_Time b)
{
    return static_cast<double>(static_cast<int64_t>(static_cast<uint32_t>(a.time)) -
                               static_cast<int64_t>(static_cast<uint32_t>(b.time))) +
           (a.sec - b.sec);
}
// Fills the six-element year, month, day, hour, minute, second array that Gnss_EpochToTime takes,
// with time of day defaulting to midnight.
Gnss_Time Epoch(double y, double mo, double d, double h = 0, double mi = 0, double s = 0)
{
    const double ep[6] = {y, mo, d, h, mi, s};
    return Gnss_EpochToTime(ep);
}
}  // namespace

TEST(CodecTime, CalendarDifferencesAndCarries)
{
    // 1980-01-06 to 2000-01-01: 7299 days (worked out by hand: 20 years from
    // 1980-01-01 hold 5 leap days = 7305 days, less the 5 days to Jan 6 and
    // one more since 2000-01-01 is the start of day 7305 - 6).
    EXPECT_DOUBLE_EQ(Diff(Epoch(2000, 1, 1), Epoch(1980, 1, 6)), 630720000.0);
    // A leap day exists in 2000 and 2016 but not in 2100.
    EXPECT_DOUBLE_EQ(Diff(Epoch(2000, 3, 1), Epoch(2000, 2, 28)), 2 * 86400.0);
    // 2016 is divisible by 4, so February 29 exists.
    EXPECT_DOUBLE_EQ(Diff(Epoch(2016, 3, 1), Epoch(2016, 2, 28)), 2 * 86400.0);
    // 2017 is not a leap year, so February 28 to March 1 is a single day.
    EXPECT_DOUBLE_EQ(Diff(Epoch(2017, 3, 1), Epoch(2017, 2, 28)), 86400.0);
    // Seconds of 60.0 carry into the next minute; fractions stay in sec.
    const Gnss_Time carried = Epoch(2020, 12, 31, 23, 59, 60.0);
    const Gnss_Time next = Epoch(2021, 1, 1, 0, 0, 0);
    // 23:59:60.0 normalizes to midnight of the next year, with 0 left in sec.
    EXPECT_EQ(carried.time, next.time);
    EXPECT_DOUBLE_EQ(carried.sec, 0.0);
    const Gnss_Time frac = Epoch(2020, 1, 1, 0, 0, 12.25);
    // sec holds only the part below one second: 12.25 splits into 12 whole seconds in time and
    // 0.25 in sec.
    EXPECT_DOUBLE_EQ(frac.sec, 0.25);
    // Diff adds both parts back together, giving 12.25 again.
    EXPECT_DOUBLE_EQ(Diff(frac, Epoch(2020, 1, 1)), 12.25);
}

TEST(CodecTime, GpsWeekSecondsRoundTrip)
{
    struct Case {
        int week;
        double sec;
    } cases[] = {{0, 0.0}, {1024, 0.5}, {1886, 172799.0}, {2048, 604799.875}, {2303, 410400.0}};
    for (const Case& c : cases) {
        const Gnss_Time t = Gnss_GpstToTime(c.week, c.sec);
        int week = -1;
        // Gnss_TimeToGpst returns the seconds of week and writes the week through the pointer.
        const double sec = Gnss_TimeToGpst(t, &week);
        EXPECT_EQ(week, c.week);
        EXPECT_DOUBLE_EQ(sec, c.sec);
    }
    // Week 1886, 172799 s is 2016-02-29 23:59:59 on the GPS time scale.
    EXPECT_DOUBLE_EQ(Diff(Gnss_GpstToTime(1886, 172799.0), Epoch(2016, 2, 29, 23, 59, 59)), 0.0);
    // Absurd seconds count as 0.
    EXPECT_EQ(Gnss_GpstToTime(100, 1e10).time, Gnss_GpstToTime(100, 0).time);
    // A huge negative count also falls back to the start of the week.
    EXPECT_EQ(Gnss_GpstToTime(100, -1e10).time, Gnss_GpstToTime(100, 0).time);
    // NaN is treated the same way instead of spreading into time.
    EXPECT_EQ(Gnss_GpstToTime(100, std::nan("")).time, Gnss_GpstToTime(100, 0).time);
    // A null week pointer is accepted, and only the seconds come back.
    EXPECT_DOUBLE_EQ(Gnss_TimeToGpst(Gnss_GpstToTime(7, 3.5), nullptr), 3.5);
}

TEST(CodecTime, UtcToGpsByLeapSecondTable)
{
    struct Case {
        const char* legend;
        Gnss_Time utc;
        double gpsMinusUtc;
    } cases[] = {
        {"2010-01-01", Epoch(2010, 1, 1), 15},
        {"2009-01-01, first second of -15", Epoch(2009, 1, 1), 15},
        {"2008-12-31 23:59:59", Epoch(2008, 12, 31, 23, 59, 59), 14},
        {"1999-01-01", Epoch(1999, 1, 1), 13},
        {"1981-07-01", Epoch(1981, 7, 1), 1},
        {"1981-01-01, before the table", Epoch(1981, 1, 1), 0},
    };
    // Each case checks the offset in force at that UTC instant. The step to 15 applies from the
    // first second of 2009, 23:59:59 on the day before still gets 14, and instants before
    // 1981-07-01 get 0.
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(Diff(Gnss_UtcToGpst(c.utc), c.utc), c.gpsMinusUtc) << c.legend;
    // The fraction carries through floor.
    Gnss_Time t = Epoch(2010, 1, 1, 0, 0, 0.75);
    // The whole seconds take the offset, while the 0.75 fraction passes through untouched.
    const Gnss_Time g = Gnss_UtcToGpst(t);
    EXPECT_DOUBLE_EQ(g.sec, 0.75);
}

namespace {
// Read by FixedClock; set only by ClockGuard.
double g_fixedClock = 0;
double FixedClock() { return g_fixedClock; }
struct ClockGuard {
    // Stores the value before installing the hook, so the first call already reads it.
    explicit ClockGuard(double unixSeconds)
    {
        g_fixedClock = unixSeconds;
        Gnss_SetClockSource(&FixedClock);
    }
    // Passing nullptr drops the fixed clock, so it doesn't outlive the scope.
    ~ClockGuard() { Gnss_SetClockSource(nullptr); }
};
}  // namespace

TEST(CodecTime, TimeGetReadsTheClockToTheMillisecond)
{
    // 1283947200.1234 s of Unix time. The result keeps 0.123 in sec, so the clock reading is cut
    // to whole milliseconds.
    ClockGuard clock(1283947200.1234);
    const Gnss_Time now = Gnss_TimeGet();
    EXPECT_NEAR(now.sec, 0.123, 1e-9);
    EXPECT_DOUBLE_EQ(Diff(now, Epoch(2010, 9, 8, 12, 0, 0)), 0.123);  // 1283947200 = 2010-09-08 12:00 UTC
}

TEST(CodecTime, TenBitWeekResolvesAroundTheCurrentWeek)
{
    {
        // Middle of GPS week 1600 (1980-01-06 + 1600 weeks + 3.5 days, UTC).
        ClockGuard clock(315964800.0 + 1600 * 604800.0 + 302400.0);
        // With the clock in week 1600, a 10-bit week w becomes the week congruent to w mod 1024
        // that lies nearest 1600. For 0, 1024 is 576 back and 2048 is 448 ahead, so 2048 wins; 600
        // becomes 1624, only 24 weeks ahead.
        EXPECT_EQ(Gnss_AdjGpsWeek(0), 2048);
        EXPECT_EQ(Gnss_AdjGpsWeek(600), 1624);
        EXPECT_EQ(Gnss_AdjGpsWeek(1023), 2047);  // 447 weeks ahead is nearer than 577 back
    }
    {
        // A handheld whose clock says 1990: the floor of week 1560 applies.
        ClockGuard clock(644198400.0);
        EXPECT_EQ(Gnss_AdjGpsWeek(536), 1560);
        EXPECT_EQ(Gnss_AdjGpsWeek(535), 1559);
    }
    // The reference week is passed in directly. 2300 mod 1024 = 252, so 0 resolves 252 weeks back
    // to 2048, and 255 resolves 3 weeks ahead to 2303.
    EXPECT_EQ(Gnss_AdjGpsWeekAt(0, 2300), 2048);
    EXPECT_EQ(Gnss_AdjGpsWeekAt(255, 2300), 2303);
    // Absurd input does not overflow.
    EXPECT_EQ(Gnss_AdjGpsWeekAt(INT32_MIN, 1600) % 1024, INT32_MIN % 1024);
}

// One expected calendar breakdown of a GPS week and seconds of week on the GPS time scale, with no
// leap seconds applied.
struct DateCase {
    const char* legend;
    int week;
    double sec;
    int year, month, day, hour, minute;
    double second;
};

TEST(CodecTime, GpsWeekToCalendar)
{
    // Expected values worked out with an independent calendar library.
    const DateCase cases[] = {
        {"GPS epoch", 0, 0.0, 1980, 1, 6, 0, 0, 0.0},
        {"first 10-bit roll-over", 1024, 0.0, 1999, 8, 22, 0, 0, 0.0},
        {"last half second of a day", 1024, 86399.5, 1999, 8, 22, 23, 59, 59.5},
        {"leap day 2000", 1051, 216000.0, 2000, 2, 29, 12, 0, 0.0},
        {"day after leap day 2000", 1051, 259200.0, 2000, 3, 1, 0, 0, 0.0},
        {"leap day 2016", 1886, 172799.0, 2016, 2, 29, 23, 59, 59.0},
        {"day 366 of 2016", 1929, 541815.0, 2016, 12, 31, 6, 30, 15.0},
        {"new year 2017", 1930, 0.0, 2017, 1, 1, 0, 0, 0.0},
        {"second roll-over", 2048, 0.0, 2019, 4, 7, 0, 0, 0.0},
        {"leap day 2024", 2303, 410400.0, 2024, 2, 29, 18, 0, 0.0},
        {"end of the valid range", 6260, 428400.0, 2099, 12, 31, 23, 0, 0.0},
    };
    // Each case turns week and seconds into a date. For example, day 366 of 2016 is week 1929 plus
    // 541815 s, which is 6 days and 23415 s, or 06:30:15 on Saturday.
    for (const DateCase& c : cases) {
        int y, mo, d, h, mi;
        double s;
        // The outputs are references, and they are read only after the call reports success.
        ASSERT_TRUE(Gnss_GpsWeekToDate(c.week, c.sec, y, mo, d, h, mi, s)) << c.legend;
        EXPECT_EQ(y, c.year) << c.legend;
        EXPECT_EQ(mo, c.month) << c.legend;
        EXPECT_EQ(d, c.day) << c.legend;
        EXPECT_EQ(h, c.hour) << c.legend;
        EXPECT_EQ(mi, c.minute) << c.legend;
        EXPECT_DOUBLE_EQ(s, c.second) << c.legend;
    }
}

TEST(CodecTime, GpsWeekToCalendarRejectsOutOfRangeInput)
{
    int y, mo, d, h, mi;
    double s;
    // Weeks that would run past the calendar range, as well as a negative week, are refused.
    EXPECT_FALSE(Gnss_GpsWeekToDate(INT32_MAX, 0, y, mo, d, h, mi, s));
    EXPECT_FALSE(Gnss_GpsWeekToDate(-5000, 0, y, mo, d, h, mi, s));
    // NaN and a huge seconds value are refused as well, instead of being turned into a date.
    EXPECT_FALSE(Gnss_GpsWeekToDate(100, std::nan(""), y, mo, d, h, mi, s));
    EXPECT_FALSE(Gnss_GpsWeekToDate(100, 1e300, y, mo, d, h, mi, s));
    // The outputs were uninitialized, so a refusal must have zeroed them, and callers that ignore
    // the false return see 0.
    EXPECT_EQ(y, 0);
    EXPECT_EQ(mo, 0);
}

TEST(CodecSwap, EightBytesReversed)
{
    // All eight bytes are reversed, not just the two 32-bit halves swapped.
    EXPECT_EQ(Gnss_Swap8(0x0102030405060708ull), 0x0807060504030201ull);
    // Applying the swap twice restores the value.
    EXPECT_EQ(Gnss_Swap8(Gnss_Swap8(0xDEADBEEF01234567ull)), 0xDEADBEEF01234567ull);
    // 1.0 as a big-endian double on the wire.
    const BYTE one[8] = {0x3F, 0xF0, 0, 0, 0, 0, 0, 0};
    // The bytes are read most significant first: 3F F0 followed by six zero bytes is the IEEE 754
    // double 1.0.
    EXPECT_DOUBLE_EQ(Gnss_ReadDoubleBE(one), 1.0);
}
