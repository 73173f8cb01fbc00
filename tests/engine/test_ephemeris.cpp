// GPS navigation subframes 1-3 into em_eph_t. The subframes are built by a
// small encoder written from the navigation-message word layout (ten 24-bit
// words, parity removed; 32-bit parameters split into an 8-bit MSB part and
// a 24-bit LSB part in the next word), the inverse of the decoder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/Em_Codec.h"
#include "engine/Em_Ephemeris.h"

using namespace Tessary2011::VnParse;

namespace {

// ---- Encoder ---------------------------------------------------------------------

using Subframe = uint8_t[GPS_SUBFRAME_BYTES];

// Writes the low len bits of value, most significant first, from bit pos, where bit 0 is the top
// bit of buff[0]. Each bit is set or cleared, so writing over a reused buffer replaces the old
// field instead of ORing into it.
void PutU(uint8_t* buff, int pos, int len, uint32_t value)
{
    for (int i = 0; i < len; ++i) {
        int p = pos + i;
        uint8_t mask = static_cast<uint8_t>(0x80u >> (p % 8));
        if ((value >> (len - 1 - i)) & 1u) {
            buff[p / 8] |= mask;
        } else {
            buff[p / 8] &= static_cast<uint8_t>(~mask);
        }
    }
}
// Only the low len bits of the two's complement survive the cast, so -11 in 8 bits is written as
// 0xF5.
void PutS(uint8_t* buff, int pos, int len, int32_t value) { PutU(buff, pos, len, static_cast<uint32_t>(value)); }
// A 32-bit parameter: its 8 most significant bits end one word, its 24 least
// significant bits fill the next word.
void PutSplit(uint8_t* buff, int msbPos, uint32_t value)
{
    // For example, 0x12345678 puts 0x12 in the 8 bits at msbPos and 0x345678 in the 24 bits that
    // follow.
    PutU(buff, msbPos, 8, value >> 24);
    PutU(buff, msbPos + 8, 24, value & 0xFFFFFFu);
}

// Word 1 (TLM: preamble 10001011) and word 2 (HOW: 17-bit time of week of the
// next subframe, alert and anti-spoof flags, subframe id).
void PutHeader(uint8_t* buff, uint32_t tow6, int id)
{
    // Bit 24 is the start of word 2. The id goes at 43, which is 24 + 17 + 2, after the time of
    // week and the two flags, and the flags stay 0.
    PutU(buff, 0, 8, 0x8B);
    PutU(buff, 24, 17, tow6);
    PutU(buff, 43, 3, static_cast<uint32_t>(id));
}

// Raw integer fields of the three subframes, as broadcast.
struct Raw {
    // subframe 1
    uint32_t tow6 = 100000;  // time of week / 6
    uint32_t week10 = 0;
    uint32_t code = 1;
    uint32_t ura = 2;
    uint32_t health = 0;
    uint32_t iodc = 0x12D;  // 10 bits; low 8 bits = IODE
    uint32_t l2p = 1;
    // In units of 2^-31 s once decoded, as the expected values show.
    int32_t tgd = -11;
    uint32_t toc16 = 37000;  // toc / 16
    int32_t af2 = 3;
    int32_t af1 = -1234;
    int32_t af0 = 123456;
    // subframe 2
    uint32_t iode2 = 0x2D;
    int32_t crs = -1500;
    int32_t deln = 12345;
    int32_t m0 = -987654321;
    int32_t cuc = -2000;
    uint32_t e = 41943040;  // about 0.0049
    int32_t cus = 3000;
    uint32_t sqrtA = 2701961216u;  // 5153.6 * 2^19, rounded
    uint32_t toe16 = 37000;
    uint32_t fit = 0;
    // subframe 3
    int32_t cic = -40;
    int32_t omega0 = 1234567890;
    int32_t cis = 60;
    int32_t i0 = 654321987;
    int32_t crc = 7000;
    int32_t omg = -1111111111;
    int32_t omegaDot = -8000;  // 24 bits
    uint32_t iode3 = 0x2D;
    int32_t idot = -200;  // 14 bits
};

// Word n starts at bit (n - 1) × 24. Word 3 (bit 48) holds the week, code, URA, health and the top
// 2 IODC bits, word 4 starts with the L2 P flag, tgd sits at 160 in word 7, and word 8 (168)
// starts with the low IODC byte and then toc. Word 9 holds af2 and af1, and word 10 holds the
// 22-bit af0.
void Encode1(const Raw& r, uint8_t* b)
{
    // Cleared first, so everything not set here, such as the reserved words and the HOW flags, is
    // 0.
    std::memset(b, 0, GPS_SUBFRAME_BYTES);
    PutHeader(b, r.tow6, 1);
    PutU(b, 48, 10, r.week10);
    PutU(b, 58, 2, r.code);
    PutU(b, 60, 4, r.ura);
    PutU(b, 64, 6, r.health);
    PutU(b, 70, 2, r.iodc >> 8);
    PutU(b, 72, 1, r.l2p);
    PutS(b, 160, 8, r.tgd);
    PutU(b, 168, 8, r.iodc & 0xFF);
    PutU(b, 176, 16, r.toc16);
    PutS(b, 192, 8, r.af2);
    PutS(b, 200, 16, r.af1);
    PutS(b, 216, 22, r.af0);
}

void Encode2(const Raw& r, uint8_t* b)
{
    std::memset(b, 0, GPS_SUBFRAME_BYTES);
    // The HOW time of week rises by 1 (6 s) per subframe, as consecutive subframes do.
    PutHeader(b, r.tow6 + 1, 2);
    PutU(b, 48, 8, r.iode2);
    PutS(b, 56, 16, r.crs);
    PutS(b, 72, 16, r.deln);
    PutSplit(b, 88, static_cast<uint32_t>(r.m0));
    PutS(b, 120, 16, r.cuc);
    PutSplit(b, 136, r.e);
    PutS(b, 168, 16, r.cus);
    PutSplit(b, 184, r.sqrtA);
    // Word 10 starts at 216 with toe, then the fit flag; the bits after it stay 0.
    PutU(b, 216, 16, r.toe16);
    PutU(b, 232, 1, r.fit);
}

void Encode3(const Raw& r, uint8_t* b)
{
    std::memset(b, 0, GPS_SUBFRAME_BYTES);
    // Subframe 3 carries 100002 here. The expected ttr of 600000 s comes from subframe 1's count.
    PutHeader(b, r.tow6 + 2, 3);
    PutS(b, 48, 16, r.cic);
    PutSplit(b, 64, static_cast<uint32_t>(r.omega0));
    PutS(b, 96, 16, r.cis);
    PutSplit(b, 112, static_cast<uint32_t>(r.i0));
    PutS(b, 144, 16, r.crc);
    PutSplit(b, 160, static_cast<uint32_t>(r.omg));
    // OMEGA dot fills all 24 bits of word 9 alone.
    PutS(b, 192, 24, r.omegaDot);
    PutU(b, 216, 8, r.iode3);
    // The IODE takes the first 8 bits of word 10, and IDOT the next 14.
    PutS(b, 224, 14, r.idot);
}

// ---- Expected values ---------------------------------------------------------------

constexpr double kPi = 3.1415926535898;
// Gives raw × 2^exponent exactly, the power-of-two scale factors of the broadcast fields.
double Scaled(double raw, int exponent) { return std::ldexp(raw, exponent); }

// A fixed clock: 2012-06-01 00:00:00 UTC (GPS week 1690).
double Clock2012() { return 1338508800.0; }

struct WeekSeconds {
    int week;
    double seconds;
};
// Splits a Gnss_Time into GPS week and seconds of week for comparison.
WeekSeconds Gpst(Gnss_Time t)
{
    WeekSeconds ws{};
    ws.seconds = Gnss_TimeToGpst(t, &ws.week);
    return ws;
}

class EphemerisTest : public ::testing::Test {
protected:
    // Each test decodes with the clock fixed in 2012, so 10-bit weeks resolve near week 1690.
    void SetUp() override { Gnss_SetClockSource(Clock2012); }
    // Passing nullptr drops the fixed clock, so it does not leak into tests outside the fixture.
    void TearDown() override { Gnss_SetClockSource(nullptr); }

    // Decodes subframes 1, 2, 3 of `raw` in order; returns the three results.
    void DecodeAll(const Raw& raw, em_eph_t* eph, int results[3])
    {
        Subframe s1, s2, s3;
        Encode1(raw, s1);
        Encode2(raw, s2);
        Encode3(raw, s3);
        // The order matters. Subframe 3 completes the reference times from the week and IODs that
        // subframes 1 and 2 already left in eph.
        results[0] = Gnss_DecodeSubframe(s1, eph);
        results[1] = Gnss_DecodeSubframe(s2, eph);
        results[2] = Gnss_DecodeSubframe(s3, eph);
    }
};

}  // namespace

TEST_F(EphemerisTest, ThreeSubframesDecodeToTheBroadcastValues)
{
    Raw raw;
    // 1690 % 1024 = 666, the 10-bit week broadcast during week 1690.
    raw.week10 = 1690 % 1024;
    em_eph_t eph{};
    int results[3];
    DecodeAll(raw, &eph, results);
    // Each call returns the id of the subframe it decoded.
    EXPECT_EQ(results[0], 1);
    EXPECT_EQ(results[1], 2);
    EXPECT_EQ(results[2], 3);

    // Subframe 1
    EXPECT_EQ(eph.week, 1690);
    EXPECT_EQ(eph.code, 1);
    EXPECT_EQ(eph.sva, 2);
    EXPECT_EQ(eph.svh, 0);
    EXPECT_EQ(eph.iodc, 0x12D);
    // flag receives the L2 P data flag, l2p.
    EXPECT_EQ(eph.flag, 1);
    EXPECT_DOUBLE_EQ(eph.tgd[0], Scaled(-11, -31));
    // Only the first group delay is broadcast, so the second stays at its zero start.
    EXPECT_EQ(eph.tgd[1], 0.0);
    EXPECT_DOUBLE_EQ(eph.f2, Scaled(3, -55));
    EXPECT_DOUBLE_EQ(eph.f1, Scaled(-1234, -43));
    EXPECT_DOUBLE_EQ(eph.f0, Scaled(123456, -31));
    // Subframe 2
    EXPECT_EQ(eph.iode, 0x2D);
    EXPECT_DOUBLE_EQ(eph.crs, -1500 / 32.0);
    EXPECT_DOUBLE_EQ(eph.deln, 12345 * 3.571577341960846e-13);
    EXPECT_DOUBLE_EQ(eph.M0, -987654321 * 1.462918079267163e-9);
    EXPECT_DOUBLE_EQ(eph.cuc, Scaled(-2000, -29));
    EXPECT_DOUBLE_EQ(eph.e, Scaled(41943040, -33));
    EXPECT_DOUBLE_EQ(eph.cus, Scaled(3000, -29));
    // 37000 × 16 = 592000 s.
    EXPECT_DOUBLE_EQ(eph.toes, 592000.0);
    EXPECT_EQ(eph.fit, 0.0);
    // Subframe 3
    EXPECT_DOUBLE_EQ(eph.cic, Scaled(-40, -29));
    EXPECT_DOUBLE_EQ(eph.OMG0, Scaled(1234567890, -31) * kPi);
    EXPECT_DOUBLE_EQ(eph.cis, Scaled(60, -29));
    EXPECT_DOUBLE_EQ(eph.i0, Scaled(654321987, -31) * kPi);
    EXPECT_DOUBLE_EQ(eph.crc, 7000 / 32.0);
    EXPECT_DOUBLE_EQ(eph.omg, Scaled(-1111111111, -31) * kPi);
    EXPECT_DOUBLE_EQ(eph.OMGd, Scaled(-8000, -43) * kPi);
    EXPECT_DOUBLE_EQ(eph.idot, Scaled(-200, -43) * kPi);
    // Reference times, all in week 1690.
    WeekSeconds toe = Gpst(eph.toe), toc = Gpst(eph.toc), ttr = Gpst(eph.ttr);
    EXPECT_EQ(toe.week, 1690);
    EXPECT_DOUBLE_EQ(toe.seconds, 592000.0);
    EXPECT_EQ(toc.week, 1690);
    EXPECT_DOUBLE_EQ(toc.seconds, 592000.0);
    EXPECT_EQ(ttr.week, 1690);
    // ttr is subframe 1's tow6 × 6 = 100000 × 6 = 600000 s.
    EXPECT_DOUBLE_EQ(ttr.seconds, 600000.0);
}

TEST_F(EphemerisTest, SubframeOneFieldEdges)
{
    struct Case {
        const char* legend;
        void (*set)(Raw&);
        void (*check)(const em_eph_t&);
    };
    // For week 0 against 1690, 1024 is 666 weeks back and 2048 is 358 ahead, so the result is
    // 2048. For af0, -(1 << 21) is the smallest 22-bit value, and -2^21 × 2^-31 gives -2^-10 s.
    // The IODC case needs both the 2 bits in word 3 and the byte in word 8.
    const Case cases[] = {
        {"week field 0 with the clock in 2012 resolves to 2048",
         [](Raw& r) { r.week10 = 0; },
         [](const em_eph_t& e) { EXPECT_EQ(e.week, 2048); }},
        {"af0 all ones is -2^-31 s",
         [](Raw& r) { r.af0 = -1; },
         [](const em_eph_t& e) { EXPECT_DOUBLE_EQ(e.f0, -4.656612873077393e-10); }},
        {"af0 most negative",
         [](Raw& r) { r.af0 = -(1 << 21); },
         [](const em_eph_t& e) { EXPECT_DOUBLE_EQ(e.f0, -Scaled(1, -10)); }},
        {"af2 field 0x80 is -128 x 2^-55",
         [](Raw& r) { r.af2 = -128; },
         [](const em_eph_t& e) { EXPECT_DOUBLE_EQ(e.f2, -128 * 2.7755575615628914e-17); }},
        {"tgd most positive",
         [](Raw& r) { r.tgd = 127; },
         [](const em_eph_t& e) { EXPECT_DOUBLE_EQ(e.tgd[0], 127 * 4.656612873077393e-10); }},
        {"IODC from both of its parts",
         [](Raw& r) { r.iodc = 0x3FF; },
         [](const em_eph_t& e) { EXPECT_EQ(e.iodc, 1023); }},
        {"health all ones", [](Raw& r) { r.health = 63; }, [](const em_eph_t& e) { EXPECT_EQ(e.svh, 63); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        Raw raw;
        // 666 resolves to 1690 under the 2012 clock, so each case changes only its own field.
        raw.week10 = 666;
        c.set(raw);
        Subframe s1;
        Encode1(raw, s1);
        em_eph_t eph{};
        ASSERT_EQ(Gnss_SubframeId(s1), 1);
        // Decoded directly rather than through Gnss_DecodeSubframe; it returns 1 on success.
        ASSERT_EQ(Gnss_DecodeSubframe1(s1, &eph), 1);
        c.check(eph);
    }
}

TEST_F(EphemerisTest, SemiMajorAxisIsTheSquareOfTheBroadcastRoot)
{
    Raw raw;
    // 5153.6 × 2^19 is rounded to the integer field. A is the square of that rounded root, so the
    // near check allows only for the rounding.
    raw.sqrtA = static_cast<uint32_t>(std::llround(5153.6 * 524288.0));
    Subframe s2;
    Encode2(raw, s2);
    em_eph_t eph{};
    ASSERT_EQ(Gnss_DecodeSubframe2(s2, &eph), 2);
    double root = raw.sqrtA / 524288.0;
    EXPECT_DOUBLE_EQ(eph.A, root * root);
    EXPECT_NEAR(eph.A, 5153.6 * 5153.6, 1e-2);
    // Fit interval flag and the largest eccentricity field.
    raw.fit = 1;
    // All ones checks that the split 32-bit eccentricity is read unsigned.
    raw.e = 0xFFFFFFFFu;
    Encode2(raw, s2);
    // eph is reused; the decode overwrites fit and e.
    Gnss_DecodeSubframe2(s2, &eph);
    EXPECT_EQ(eph.fit, 1.0);
    EXPECT_DOUBLE_EQ(eph.e, 4294967295.0 * Scaled(1, -33));
}

TEST_F(EphemerisTest, WeekHandoverOfTheReferenceTimes)
{
    struct Case {
        const char* legend;
        uint32_t tow6;      // transmission time of week / 6
        uint32_t toe16;     // toe / 16
        uint32_t toc16;     // toc / 16
        int week;           // expected week of toe
        double ttrSeconds;  // expected transmission time within that week
    };
    // Case 1 sends at 100666 × 6 = 603996 s with toe 0, so toe falls in week 1691 and ttr becomes
    // 603996 - 604800 = -804 s from there. Case 2 sends at 17 × 6 = 102 s with toe 37750 × 16 =
    // 604000 s, so toe belongs to week 1689 and ttr reads 102 + 604800 s. Case 3 stays in 1690 at
    // 50000 × 6 = 300000 s.
    const Case cases[] = {
        {"toe 0 just after a transmission at 603996 s: next week", 100666, 0, 0, 1691, 603996.0 - 604800.0},
        {"toe 604000 s with a transmission at 102 s: previous week", 17, 37750, 37750, 1689, 102.0 + 604800.0},
        {"toe within half a week: same week", 50000, 20000, 20000, 1690, 300000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        Raw raw;
        raw.week10 = 666;
        raw.tow6 = c.tow6;
        raw.toe16 = c.toe16;
        raw.toc16 = c.toc16;
        em_eph_t eph{};
        int results[3];
        DecodeAll(raw, &eph, results);
        ASSERT_EQ(results[2], 3);
        EXPECT_EQ(eph.week, c.week);
        WeekSeconds toe = Gpst(eph.toe), toc = Gpst(eph.toc), ttr = Gpst(eph.ttr);
        EXPECT_EQ(toe.week, c.week);
        EXPECT_DOUBLE_EQ(toe.seconds, c.toe16 * 16.0);
        EXPECT_EQ(toc.week, c.week);
        EXPECT_DOUBLE_EQ(toc.seconds, c.toc16 * 16.0);
        // The transmission time stays the same instant, now counted from
        // toe's week.
        EXPECT_DOUBLE_EQ((ttr.week - c.week) * 604800.0 + ttr.seconds, c.ttrSeconds);
        // Counted from week 1690, the instant is always tow6 × 6.
        EXPECT_DOUBLE_EQ((ttr.week - 1690) * 604800.0 + ttr.seconds, c.tow6 * 6.0);
    }
}

TEST_F(EphemerisTest, MismatchedIssueOfDataLeavesTheTimesUnset)
{
    struct Case {
        const char* legend;
        uint32_t iodc;
        uint32_t iode2;
        uint32_t iode3;
    };
    // Subframe 1's IODE is the low byte of iodc: 0x02C is 44, 0x12E is 46, 0x02D is 45. In each
    // case exactly one of the three IODEs differs from the other two.
    const Case cases[] = {
        {"subframe 3 IODE 45 after subframe 2 IODE 44", 0x02C, 44, 45},
        {"IODE of subframes 2 and 3 agree, IODC low bits differ", 0x12E, 45, 45},
        {"IODE of subframe 2 differs from both", 0x02D, 46, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        Raw raw;
        raw.week10 = 666;
        raw.iodc = c.iodc;
        raw.iode2 = c.iode2;
        raw.iode3 = c.iode3;
        raw.tow6 = 100666;  // would move toe to the next week if the times were set
        raw.toe16 = 0;
        em_eph_t eph{};
        int results[3];
        DecodeAll(raw, &eph, results);
        // Subframe 3 reports 0 whenever the low IODC byte and the IODEs of subframes 2 and 3 don't
        // all match.
        EXPECT_EQ(results[2], 0);
        // The orbit fields are written, the reference times stay as subframe 1
        // and 2 left them: no toe, toc and transmission time in week 1690.
        EXPECT_DOUBLE_EQ(eph.crc, 7000 / 32.0);
        EXPECT_EQ(eph.week, 1690);
        // toe.time keeps the 0 it got from em_eph_t{}.
        EXPECT_EQ(eph.toe.time, 0);
        WeekSeconds ttr = Gpst(eph.ttr);
        EXPECT_EQ(ttr.week, 1690);
        // 100666 × 6 = 603996 s, still counted in week 1690 as subframe 1 left it.
        EXPECT_DOUBLE_EQ(ttr.seconds, 603996.0);
    }
}

TEST_F(EphemerisTest, OtherSubframesAndMissingInputChangeNothing)
{
    Raw raw;
    Subframe s;
    Encode1(raw, s);
    for (int id : {0, 4, 5, 6, 7}) {
        // Only the id bits of the HOW are rewritten; the rest of the subframe 1 body stays.
        PutU(s, 43, 3, static_cast<uint32_t>(id));
        em_eph_t eph{};
        eph.iode = -1;
        // A byte copy with iode set to -1 as a marker; the memcmp after decoding shows that not
        // one byte was written.
        em_eph_t before = eph;
        EXPECT_EQ(Gnss_SubframeId(s), id);
        EXPECT_EQ(Gnss_DecodeSubframe(s, &eph), 0) << id;
        EXPECT_EQ(std::memcmp(&eph, &before, sizeof eph), 0) << id;
    }
    em_eph_t eph{};
    // A null subframe or null output returns 0 from each entry point.
    EXPECT_EQ(Gnss_DecodeSubframe(nullptr, &eph), 0);
    EXPECT_EQ(Gnss_DecodeSubframe1(s, nullptr), 0);
    EXPECT_EQ(Gnss_DecodeSubframe2(nullptr, &eph), 0);
    EXPECT_EQ(Gnss_DecodeSubframe3(s, nullptr), 0);
    EXPECT_EQ(Gnss_SubframeId(nullptr), 0);
}
