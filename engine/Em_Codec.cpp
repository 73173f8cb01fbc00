#include "engine/Em_Codec.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>

namespace Tessary2011 {
namespace VnParse {

// ---------------------------------------------------------------------------
// Bit fields
// ---------------------------------------------------------------------------
uint32_t Gnss_GetBitU(const BYTE* buff, int pos, unsigned len)
{
    if (!buff || pos < 0)
        return 0;
    uint32_t bits = 0;
    for (unsigned i = 0; i < len; ++i) {
        const unsigned p = static_cast<unsigned>(pos) + i;
        bits = (bits << 1) | ((buff[p / 8] >> (7 - p % 8)) & 1u);
    }
    return bits;
}

int32_t Gnss_GetBitS(const BYTE* buff, int pos, unsigned len)
{
    uint32_t bits = Gnss_GetBitU(buff, pos, len);
    if (len == 0 || len >= 32)
        return static_cast<int32_t>(bits);
    if (bits & (1u << (len - 1)))
        bits |= ~0u << len;  // sign-extend
    return static_cast<int32_t>(bits);
}

// ---------------------------------------------------------------------------
// Checksums
// ---------------------------------------------------------------------------
namespace {

constexpr std::array<uint32_t, 256> MakeCrc32Table()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = i;
        for (int j = 0; j < 8; ++j)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        table[i] = crc;
    }
    return table;
}

// CRC-24Q: entry i starts as i << 16 and is shifted eight times, XORed with
// the polynomial whenever bit 24 is set.
constexpr std::array<uint32_t, 256> MakeCrc24qTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = i << 16;
        for (int j = 0; j < 8; ++j) {
            crc <<= 1;
            if (crc & 0x1000000u)
                crc ^= 0x1864CFBu;
        }
        table[i] = crc;
    }
    return table;
}

// Both tables are constant data, built at compile time, so no first call
// ever writes shared state.
constexpr std::array<uint32_t, 256> kCrc32Table = MakeCrc32Table();
constexpr std::array<uint32_t, 256> kCrc24qTable = MakeCrc24qTable();
static_assert(kCrc32Table[1] == 0x77073096u, "CRC-32 table");
static_assert(kCrc24qTable[1] == 0x864CFBu, "CRC-24Q table");

}  // namespace

uint32_t Gnss_Crc32(const BYTE* buff, int len)
{
    uint32_t crc = 0;
    if (!buff)
        return 0;
    for (int i = 0; i < len; ++i)
        crc = kCrc32Table[(crc ^ buff[i]) & 0xFFu] ^ (crc >> 8);
    return crc;
}

bool Gnss_Crc32Check(const BYTE* buff, int len)
{
    if (len <= 0)
        return true;
    if (!buff)
        return false;
    return Gnss_Crc32(buff, len) == 0;
}

uint32_t Gnss_Crc24Q(const BYTE* buff, int len)
{
    uint32_t crc = 0;
    if (!buff)
        return 0;
    for (int i = 0; i < len; ++i)
        crc = kCrc24qTable[(buff[i] ^ (crc >> 16)) & 0xFFu] ^ ((crc & 0xFFFFu) << 8);
    return crc & 0xFFFFFFu;
}

// ---------------------------------------------------------------------------
// Time
// ---------------------------------------------------------------------------
namespace {

constexpr double kGpsEpoch[6] = {1980, 1, 6, 0, 0, 0};

// UTC minus GPS from each date on [s], newest first.
constexpr double kLeapSeconds[15][7] = {
    {2009, 1, 1, 0, 0, 0, -15},
    {2006, 1, 1, 0, 0, 0, -14},
    {1999, 1, 1, 0, 0, 0, -13},
    {1997, 7, 1, 0, 0, 0, -12},
    {1996, 1, 1, 0, 0, 0, -11},
    {1994, 7, 1, 0, 0, 0, -10},
    {1993, 7, 1, 0, 0, 0, -9},
    {1992, 7, 1, 0, 0, 0, -8},
    {1991, 1, 1, 0, 0, 0, -7},
    {1990, 1, 1, 0, 0, 0, -6},
    {1988, 1, 1, 0, 0, 0, -5},
    {1985, 7, 1, 0, 0, 0, -4},
    {1983, 7, 1, 0, 0, 0, -3},
    {1982, 7, 1, 0, 0, 0, -2},
    {1981, 7, 1, 0, 0, 0, -1},
};

constexpr int kDaysCommon[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
constexpr int kDaysLeap[13] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366};

// A calendar field as an integer, finite and far inside the 64-bit range.
int64_t Whole(double v)
{
    if (!std::isfinite(v))
        return 0;
    return static_cast<int64_t>(std::max(-1.0e12, std::min(1.0e12, v)));
}

int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Days from 1970-01-01 to a proleptic Gregorian date (month 1-12).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d)
{
    y -= m <= 2;
    const int64_t era = FloorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The 32-bit whole seconds wrap; they are read back as an unsigned count from
// 1970, valid up to 2106.
int64_t Unwrap(int32_t time) { return static_cast<int64_t>(static_cast<uint32_t>(time)); }

int32_t Wrap(int64_t seconds)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(seconds) & 0xFFFFFFFFu));
}

double TimeDiff(Gnss_Time a, Gnss_Time b)
{
    return static_cast<double>(Unwrap(a.time) - Unwrap(b.time)) + (a.sec - b.sec);
}

Gnss_Time TimeAdd(Gnss_Time t, double seconds)
{
    t.sec += seconds;
    const double whole = std::floor(t.sec);
    t.time = Wrap(Unwrap(t.time) + static_cast<int64_t>(whole));
    t.sec -= whole;
    return t;
}

double SystemClock()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::duration<double>>(now).count();
}

std::atomic<Gnss_ClockSource> g_clock{nullptr};

}  // namespace

void Gnss_SetClockSource(Gnss_ClockSource source) { g_clock.store(source); }

Gnss_Time Gnss_EpochToTime(const double ep[6])
{
    double s = std::isfinite(ep[5]) ? ep[5] : 0.0;
    int64_t carry = 0;
    if (s >= 60.0) {
        s -= 60.0;
        carry = 60;
    } else if (s < 0.0) {
        s += 60.0;
        carry = -60;
    }
    int64_t year = Whole(ep[0]);
    int64_t month = Whole(ep[1]);
    // Months outside 1-12 roll into neighbouring years, as the C library does.
    year += FloorDiv(month - 1, 12);
    month = month - 1 - FloorDiv(month - 1, 12) * 12 + 1;
    const int64_t days =
        DaysFromCivil(std::max<int64_t>(-1000000, std::min<int64_t>(1000000, year)), month, 1) + Whole(ep[2]) - 1;
    const int64_t whole = Whole(s);
    const int64_t total = days * 86400 + Whole(ep[3]) * 3600 + Whole(ep[4]) * 60 + whole + carry;
    Gnss_Time t;
    t.time = Wrap(total);
    t.sec = s - static_cast<double>(whole);
    return t;
}

Gnss_Time Gnss_GpstToTime(int week, double sec)
{
    Gnss_Time t = Gnss_EpochToTime(kGpsEpoch);
    if (!std::isfinite(sec) || sec < -1e9 || sec > 1e9)
        sec = 0.0;
    const int64_t whole = static_cast<int64_t>(sec);
    t.time = Wrap(Unwrap(t.time) + whole + static_cast<int64_t>(week) * 604800);
    t.sec = sec - static_cast<double>(whole);
    return t;
}

double Gnss_TimeToGpst(Gnss_Time t, int* week)
{
    const Gnss_Time epoch = Gnss_EpochToTime(kGpsEpoch);
    const int64_t d = Unwrap(t.time) - Unwrap(epoch.time);
    const int64_t w = d / 604800;
    if (week)
        *week = static_cast<int>(w);
    return static_cast<double>(d - w * 604800) + t.sec;
}

Gnss_Time Gnss_TimeGet()
{
    const Gnss_ClockSource source = g_clock.load();
    double now = source ? source() : SystemClock();
    if (!std::isfinite(now))
        now = 0.0;
    // Whole seconds and milliseconds, as the system clock reports them.
    const double whole = std::floor(now);
    const double ms = std::floor((now - whole) * 1000.0);
    Gnss_Time t;
    t.time = Wrap(static_cast<int64_t>(whole));
    t.sec = ms * 0.001;
    return t;
}

Gnss_Time Gnss_UtcToGpst(Gnss_Time t)
{
    for (const auto& row : kLeapSeconds) {
        if (TimeDiff(t, Gnss_EpochToTime(row)) >= 0.0)
            return TimeAdd(t, -row[6]);
    }
    return t;
}

int Gnss_AdjGpsWeekAt(int week, int currentWeek)
{
    const int64_t w = std::max(currentWeek, 1560);
    const int64_t full = week + ((w - week + 512) / 1024) * 1024;
    return static_cast<int>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, full)));
}

int Gnss_AdjGpsWeek(int week)
{
    int current = 0;
    Gnss_TimeToGpst(Gnss_UtcToGpst(Gnss_TimeGet()), &current);
    return Gnss_AdjGpsWeekAt(week, current);
}

bool Gnss_GpsWeekToDate(int week, double sec, int& year, int& month, int& day, int& hour, int& minute, double& second)
{
    year = month = day = hour = minute = 0;
    second = 0.0;
    if (!std::isfinite(sec))
        return false;
    const double mjdValue = week * 7.0 + sec / 86400.0 + 44244.0;  // 44244: MJD of the GPS epoch
    // 15385: MJD of 1901-01-01; 88069: MJD of 2100-01-01.
    if (!(mjdValue >= 15385.0 && mjdValue < 88069.0))
        return false;
    const double sod = std::fmod(sec, 86400.0);
    const int mjd = static_cast<int>(mjdValue);
    const int d = mjd - 15385;  // days since 1901-01-01
    const int q = d / 1461;     // four-year cycles
    const int r = d - q * 1461;
    const int y = r / 365 - r / 1460;
    year = y + 4 * q + 1901;
    const int doy = r - 365 * y + 1;

    hour = static_cast<int>(sod / 3600);
    minute = static_cast<int>(sod / 60 - hour * 60);
    second = sod - hour * 3600 - minute * 60;

    const int* table = year % 4 == 0 ? kDaysLeap : kDaysCommon;
    const int m = std::max(0, std::min(11, static_cast<int>(doy * 0.032)));
    const int k = doy > table[m + 1] ? 1 : 0;
    month = m + k + 1;
    day = doy - table[m + k];
    return true;
}

uint64_t Gnss_Swap8(uint64_t value)
{
    uint64_t out = 0;
    for (int i = 0; i < 8; ++i)
        out |= ((value >> (8 * (7 - i))) & 0xFFu) << (8 * i);
    return out;
}

double Gnss_ReadDoubleBE(const BYTE* p)
{
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = (bits << 8) | p[i];
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

}  // namespace VnParse
}  // namespace Tessary2011
