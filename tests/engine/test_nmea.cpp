// NMEA decoding of the parser base, sentence by sentence.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "test_nmea_util.h"

using namespace nmea_test;

namespace {
// Exercises the NMEA side of the parser base through NmeaOnlyParser: sentences built by the
// Sentence helper go in through Feed, and each test reads back the public data model, such as
// position, time, DOPs, satellite tables, status and seen bits. Most tests build a fresh parser
// per case so no state carries over. The epoch, correction and reset tests feed one parser in
// order on purpose, because results there depend on what came before. m_decodeNmea starts false,
// and several tests set it to see which status bits need it. kFixBits is what a GGA adds once both
// RMC and GST arrived earlier in the same epoch.
constexpr DWORD kFixBits =
    EM_STATUS_POSITION | EM_STATUS_POSTYPE | EM_STATUS_PRECISION | EM_STATUS_TIME | EM_STATUS_FULLFIX;
}

// ---------------------------------------------------------------------------
// Fields
// ---------------------------------------------------------------------------
TEST(NmeaFields, SplitBetweenIdAndChecksum)
{
    // One splitter input and what it must yield: count is the number of fields after the sentence
    // id, and fields lists them from index 1 up.
    struct Case {
        const char* legend;
        const char* text;
        int count;
        std::vector<std::string> fields;  // 1..n
    } cases[] = {
        {"plain", "$GPZDA,201530.00,04,07,2002,00,00*60\r\n", 6, {"201530.00", "04", "07", "2002", "00", "00"}},
        {"empty fields", "$GPGSA,A,,3*00", 3, {"A", "", "3"}},
        {"no checksum, line end", "$GPZDA,1,2\r\n", 2, {"1", "2"}},
        {"no comma at all", "$GPGGA*47", 0, {}},
        {"id only with comma", "$GPGGA,", 1, {""}},
        {"six-character id", "$GBDGSV,1,1,00*00", 3, {"1", "1", "00"}},
    };
    // For each case, index 0 (the id) and index count + 1 must read empty, so indexes outside
    // 1..count come back as empty text.
    for (const auto& c : cases) {
        const Em_NmeaFields f(c.text);
        EXPECT_EQ(f.Count(), c.count) << c.legend;
        for (size_t i = 0; i < c.fields.size(); ++i)
            EXPECT_EQ(std::string(f[static_cast<int>(i) + 1]), c.fields[i]) << c.legend << " field " << i + 1;
        EXPECT_TRUE(f[0].empty()) << c.legend;
        EXPECT_TRUE(f[c.count + 1].empty()) << c.legend;
    }
    // More fields than the splitter keeps: the rest are dropped, never overrun.
    std::string many = "$GPXXX";
    // Builds $GPXXX,0,1,...,199, which is 200 fields, more than kMaxFields.
    for (int i = 0; i < 200; ++i)
        many += "," + std::to_string(i);
    const Em_NmeaFields f(many);
    // Count stops at kMaxFields, and field k holds the text k - 1 because the appended numbers
    // start at 0, so the last kept field reads kMaxFields - 1.
    EXPECT_EQ(f.Count(), Em_NmeaFields::kMaxFields);
    EXPECT_EQ(f.Int(Em_NmeaFields::kMaxFields), Em_NmeaFields::kMaxFields - 1);
}

// Numbers are read in place from the field text: what a receiver writes,
// and the damaged texts a noisy line gives.
TEST(NmeaFields, NumbersReadInPlace)
{
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"545.4", 545.4},
        {"-0.125", -0.125},
        {"+3.25", 3.25},
        {" 7", 7.0},
        {"12.5abc", 12.5},
        {"1.5e2", 150.0},
        {"", 0.0},
        {"-", 0.0},
        {"abc", 0.0},
        {"+-1", 0.0},
        {"1e400", 0.0},
        {"inf", 0.0},
        {"nan", 0.0},
        {"00012", 12.0},
        {"3113.82499600", 3113.824996},
    };
    // Number reads a leading numeric prefix. A leading space or sign is accepted (" 7", "+3.25")
    // and trailing junk is cut ("12.5abc" gives 12.5). Text that gives no finite number, including
    // "1e400" (too large for a double), "inf", "nan" and "+-1", yields 0.
    for (const auto& c : cases)
        EXPECT_EQ(Em_NmeaFields::Number(c.text), c.value) << '"' << c.text << '"';
    // The view's bound is the end: digits after it are not read.
    EXPECT_EQ(Em_NmeaFields::Number(std::string_view("12345", 3)), 123.0);
}

// ---------------------------------------------------------------------------
// GGA
// ---------------------------------------------------------------------------
struct GgaCase {
    // Expected decode of one GGA body: latitude and longitude in degrees, height as altitude plus
    // geoid separation, the position type and the satellites-used count.
    const char* legend;
    const char* body;
    double latDeg, lonDeg, hgt;
    DWORD posType;
    int sats;
};

TEST(NmeaGga, PositionQualityAndHeight)
{
    // Degrees worked out by hand: 4807.038 = 48 deg + 7.038'/60.
    const GgaCase cases[] = {
        {"north-east",
         "GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,",
         48.1173,
         11.0 + 31.0 / 60,
         545.4 + 46.9,
         POSTYPE_SINGLE,
         8},
        {"south-west",
         "GPGGA,123519,4807.038,S,01131.000,W,1,08,0.9,545.4,M,46.9,M,,",
         -48.1173,
         -(11.0 + 31.0 / 60),
         592.3,
         POSTYPE_SINGLE,
         8},
        {"lower-case hemispheres",
         "GPGGA,123519,4807.038,n,01131.000,e,2,08,0.9,545.4,M,,M,,",
         48.1173,
         11.0 + 31.0 / 60,
         545.4,
         POSTYPE_DGPS,
         8},
        {"8 decimals, GN talker, RTK fixed",
         "GNGGA,080000.00,3113.82499600,N,12128.42584797,E,4,21,0.6,12.514,M,9.871,M,1.0,0012",
         31.0 + 13.824996 / 60,
         121.0 + 28.42584797 / 60,
         12.514 + 9.871,
         POSTYPE_FIXED,
         21},
        {"negative geoid separation",
         "GPGGA,000001,0000.000,N,00000.000,E,5,04,1.0,10.0,M,-20.5,M,,",
         0,
         0,
         -10.5,
         POSTYPE_FLOAT,
         4},
    };
    // S and W negate, and lower-case n and e count like N and E. Height adds the geoid field:
    // 545.4 + 46.9 = 592.3 and 10.0 + (-20.5) = -10.5, or altitude alone when that field is empty.
    for (const GgaCase& c : cases) {
        NmeaOnlyParser p;
        // Feed returns 1 for a sentence it decoded; Deg converts the stored angle so it can be
        // compared in degrees.
        EXPECT_EQ(p.Feed(Sentence(c.body)), 1u) << c.legend;
        EXPECT_NEAR(Deg(p.m_lat), c.latDeg, 1e-9) << c.legend;
        EXPECT_NEAR(Deg(p.m_lon), c.lonDeg, 1e-9) << c.legend;
        EXPECT_NEAR(p.m_hgt, c.hgt, 1e-9) << c.legend;
        EXPECT_EQ(p.m_posType, c.posType) << c.legend;
        EXPECT_EQ(p.m_ggaSatsUsed, c.sats) << c.legend;
    }
}

// Pins the GGA quality field to the stored m_posType number for each digit 0-9, a letter and a
// two-digit value; 6, 8, A and 11 all give 0.
TEST(NmeaGga, QualityDigitToPositionType)
{
    const struct {
        const char* quality;
        DWORD posType;
    } cases[] = {{"0", 3},
                 {"1", 4},
                 {"2", 10},
                 {"3", 11},
                 {"4", 11},
                 {"5", 6},
                 {"6", 0},
                 {"7", 1},
                 {"8", 0},
                 {"9", 7},
                 {"A", 0},
                 {"11", 0}};
    for (const auto& c : cases) {
        NmeaOnlyParser p;
        // 99 is in no row of the table, so a case still reading 99 would show the quality field
        // was never decoded.
        p.m_posType = 99;
        p.Feed(Sentence(std::string("GPGGA,123519,4807.038,N,01131.000,E,") + c.quality + ",08,0.9,545.4,M,46.9,M,,"));
        EXPECT_EQ(p.m_posType, c.posType) << "quality " << c.quality;
    }
    // An empty quality field skips the update instead of mapping to 0.
    NmeaOnlyParser p;
    p.m_posType = 99;
    p.Feed(Sentence("GPGGA,123519,4807.038,N,01131.000,E,,08,0.9,545.4,M,46.9,M,,"));
    EXPECT_EQ(p.m_posType, 99u) << "empty quality leaves the type";
}

TEST(NmeaGga, EmptyFieldsNeitherFlipNorDriftStoredValues)
{
    NmeaOnlyParser p;
    p.Feed(Sentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"));
    // Reference values from a good position; the lost-position sentence must leave them exactly as
    // they are.
    const double lat = p.m_lat, lon = p.m_lon, hgt = p.m_hgt;
    // A receiver that lost its fix keeps sending hemisphere letters and the
    // geoid separation with empty coordinates and altitude.
    const std::string lost = Sentence("GPGGA,123520,,S,,W,0,00,,,M,46.9,M,,");
    // Three passes show that the stale S and W letters do not negate the stored values on each
    // pass, and that empty coordinates are not read as 0.
    for (int i = 0; i < 3; ++i) {
        p.Feed(lost);
        EXPECT_DOUBLE_EQ(p.m_lat, lat) << "pass " << i;
        EXPECT_DOUBLE_EQ(p.m_lon, lon) << "pass " << i;
        EXPECT_DOUBLE_EQ(p.m_hgt, hgt) << "pass " << i;
    }
    // Quality 0 in the lost sentence is still decoded, so the type moves to POSTYPE_NOFIX while
    // the position stays.
    EXPECT_EQ(p.m_posType, POSTYPE_NOFIX);
}

// With m_decodeNmea at its default false, RMC and GST raise no bits and GGA raises only
// EM_STATUS_GGA_TEXT. GGA still writes position and height, and m_gga holds the GGA sentence
// exactly as fed.
TEST(NmeaGga, DecodeFlagOffRaisesOnlyTheTextBit)
{
    NmeaOnlyParser p;
    ASSERT_FALSE(p.m_decodeNmea);
    const std::string gga = Sentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    p.Feed(Sentence("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W"));
    p.Feed(Sentence("GPGST,123519,0.8,,,,0.3,0.4,0.9"));
    p.Feed(gga);
    EXPECT_EQ(p.m_status, EM_STATUS_GGA_TEXT);
    EXPECT_NEAR(Deg(p.m_lat), 48.1173, 1e-9);
    EXPECT_NEAR(p.m_hgt, 592.3, 1e-9);
    EXPECT_EQ(std::string(p.m_gga, p.m_ggaLength), gga);
}

// Each case feeds a fresh parser the sentences in before, then GGA, and checks the status after
// GGA. An earlier RMC contributes EM_STATUS_TIME and an earlier GST contributes
// EM_STATUS_PRECISION; both together, in either order, give all of kFixBits.
TEST(NmeaGga, StatusBitsFollowTheSentencesOfTheEpoch)
{
    const std::string rmc = Sentence("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
    const std::string gst = Sentence("GPGST,123519,0.8,,,,0.3,0.4,0.9");
    const std::string gga = Sentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    const DWORD base = EM_STATUS_POSITION | EM_STATUS_POSTYPE | EM_STATUS_GGA_TEXT;
    const struct {
        const char* legend;
        std::vector<std::string> before;
        DWORD ggaStatus;
    } cases[] = {
        {"GGA alone", {}, base},
        {"RMC then GGA: time", {rmc}, base | EM_STATUS_TIME},
        {"GST then GGA: precision", {gst}, base | EM_STATUS_PRECISION},
        {"RMC, GST, GGA: complete fix", {rmc, gst}, base | kFixBits},
        {"GST, RMC, GGA: complete fix", {gst, rmc}, base | kFixBits},
    };
    for (const auto& c : cases) {
        NmeaOnlyParser p;
        p.m_decodeNmea = true;
        for (const std::string& s : c.before)
            p.Feed(s);
        p.Feed(gga);
        EXPECT_EQ(p.m_status, c.ggaStatus) << c.legend;
    }
    // After a complete fix the epoch starts again: the next GGA alone raises
    // neither time nor precision.
    NmeaOnlyParser p;
    p.m_decodeNmea = true;
    p.Feed(rmc);
    p.Feed(gst);
    p.Feed(gga);
    p.Feed(gga);
    EXPECT_EQ(p.m_status, base);
}

// Appends 600 digits so the sentence is far longer than 400 bytes; m_ggaLength stops at 400, and
// the kept text starts with the sentence's $.
TEST(NmeaGga, TextKeepsAtMost400Bytes)
{
    NmeaOnlyParser p;
    std::string longGga = "GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,";
    longGga += std::string(600, '7');
    p.Feed(Sentence(longGga));
    EXPECT_EQ(p.m_ggaLength, 400u);
    EXPECT_EQ(std::string(p.m_gga, 6), "$GPGGA");
}

// ---------------------------------------------------------------------------
// Time fields (GGA, RMC, ZDA)
// ---------------------------------------------------------------------------
TEST(NmeaTime, HourCarriesTheZoneOffsetUnwrapped)
{
    const struct {
        const char* legend;
        const char* body;
        int zone;
        int hour, minute;
        double second;
    } cases[] = {
        {"GGA, zone 0", "GPGGA,123519.25,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", 0, 12, 35, 19.25},
        {"GGA, zone 8", "GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", 8, 20, 35, 19},
        {"GGA past midnight", "GPGGA,170000.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", 8, 25, 0, 0},
        {"GGA short field: missing parts 0", "GPGGA,12,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", 0, 12, 0, 0},
        {"GGA field of 3", "GPGGA,123,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", 0, 12, 3, 0},
        {"RMC", "GPRMC,081836.75,A,3751.65,S,14507.36,E,000.0,360.0,130998,011.3,E", 1, 9, 18, 36.75},
        {"ZDA", "GPZDA,201530.00,04,07,2002,00,00", 0, 20, 15, 30},
        {"ZDA short", "GPZDA,2015,04,07,2002,00,00", 0, 20, 15, 0},
    };
    // m_timeZone is added to the hour with no wrap into the next day, so 17 + 8 reads as hour 25.
    // Short time fields fill from the left in pairs: "12" is hour 12 with minute and second 0,
    // "123" gives hour 12 and minute 3, and ZDA "2015" gives 20:15:00.
    for (const auto& c : cases) {
        NmeaOnlyParser p;
        p.m_timeZone = c.zone;
        p.Feed(Sentence(c.body));
        EXPECT_EQ(p.m_time.hour, c.hour) << c.legend;
        EXPECT_EQ(p.m_time.minute, c.minute) << c.legend;
        EXPECT_DOUBLE_EQ(p.m_time.second, c.second) << c.legend;
    }
}

// The preset 7:08 must survive both feeds. The GGA time "1" has one character and the RMC time
// "123519" has six, both under their sentence's minimum.
TEST(NmeaTime, FieldsTooShortForTheSentenceAreIgnored)
{
    NmeaOnlyParser p;
    p.m_time.hour = 7;
    p.m_time.minute = 8;
    p.Feed(Sentence("GPGGA,1,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"));          // GGA needs 2
    p.Feed(Sentence("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W"));  // RMC needs 7
    EXPECT_EQ(p.m_time.hour, 7);
    EXPECT_EQ(p.m_time.minute, 8);
}

// ---------------------------------------------------------------------------
// RMC, ZDA, GSA, GST
// ---------------------------------------------------------------------------
TEST(NmeaRmc, DateSpeedAndCourse)
{
    NmeaOnlyParser p;
    // Date 130526 reads as day 13, month 5, year 2026, and speed is kept as written. Course 90.0
    // is stored as pi/2. RMC raises EM_STATUS_SPEED even with NMEA decoding off, and sets the RMC
    // seen bit.
    EXPECT_EQ(p.Feed(Sentence("GNRMC,080000.00,A,3113.82499600,N,12128.42584797,E,0.194,90.0,130526,,,R,V")), 1u);
    EXPECT_EQ(p.m_time.day, 13);
    EXPECT_EQ(p.m_time.month, 5);
    EXPECT_EQ(p.m_time.year, 2026);
    EXPECT_DOUBLE_EQ(p.m_speed, 0.194);
    EXPECT_NEAR(p.m_course, kPi / 2, 1e-12);
    EXPECT_EQ(p.m_status, EM_STATUS_SPEED);
    EXPECT_EQ(p.m_nmeaSet & EM_NMEA_RMC_SEEN, EM_NMEA_RMC_SEEN);
    // RMC does not touch the position.
    EXPECT_EQ(p.m_lat, 0.0);
}

// With decoding on, ZDA fills the date from 04, 07 and 2002 but raises no status bit.
TEST(NmeaZda, DayMonthYear)
{
    NmeaOnlyParser p;
    p.m_decodeNmea = true;
    p.Feed(Sentence("GPZDA,201530.00,04,07,2002,00,00"));
    EXPECT_EQ(p.m_time.day, 4);
    EXPECT_EQ(p.m_time.month, 7);
    EXPECT_EQ(p.m_time.year, 2002);
    EXPECT_EQ(p.m_status, 0u);
}

TEST(NmeaGsa, ActiveSatellitesAndDops)
{
    const struct {
        const char* legend;
        const char* body;
        int prn[12];
        double pdop, hdop, vdop;
    } cases[] = {
        {"NMEA 2.x",
         "GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1",
         {4, 5, 0, 9, 12, 0, 0, 24, 0, 0, 0, 0},
         2.5,
         1.3,
         2.1},
        {"NMEA 4.11 with system id",
         "GNGSA,A,3,65,66,72,81,88,,,,,,,,1.3,0.7,1.0,2",
         {65, 66, 72, 81, 88},
         1.3,
         0.7,
         1.0},
    };
    // The twelve PRN fields land in m_gsaPrn in order, with empty fields as 0. In the second form
    // the trailing field after VDOP is not read as a DOP.
    for (const auto& c : cases) {
        NmeaOnlyParser p;
        p.m_decodeNmea = true;
        // TDOP and GDOP start at 9, so the checks below show GSA writes 0 to both.
        p.m_tdop = p.m_gdop = 9;
        p.Feed(Sentence(c.body));
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(p.m_gsaPrn[i], c.prn[i]) << c.legend << " prn " << i;
        EXPECT_EQ(p.m_gsaMode, 'A') << c.legend;
        EXPECT_EQ(p.m_gsaFix, 3) << c.legend;
        EXPECT_DOUBLE_EQ(p.m_pdop, c.pdop) << c.legend;
        EXPECT_DOUBLE_EQ(p.m_hdop, c.hdop) << c.legend;
        EXPECT_DOUBLE_EQ(p.m_vdop, c.vdop) << c.legend;
        EXPECT_EQ(p.m_tdop, 0.0) << c.legend;
        EXPECT_EQ(p.m_gdop, 0.0) << c.legend;
        EXPECT_EQ(p.m_status, EM_STATUS_DOPS) << c.legend;
    }
    // With decoding off the DOPs are still stored; only the EM_STATUS_DOPS bit depends on the
    // flag.
    NmeaOnlyParser quiet;
    quiet.Feed(Sentence("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1"));
    EXPECT_EQ(quiet.m_status, 0u) << "no DOP bit while NMEA decoding is off";
    EXPECT_DOUBLE_EQ(quiet.m_pdop, 2.5);
}

TEST(NmeaGst, PrecisionFromErrorStatistics)
{
    NmeaOnlyParser p;
    p.m_decodeNmea = true;
    // Field 2 is the RMS, and fields 6, 7 and 8 are the latitude, longitude and height errors.
    // m_hPrec is hypot(0.3, 0.4) = 0.5 and m_vPrec copies 0.9. Even with decoding on, GST raises
    // no status bit, only EM_NMEA_GST_SEEN.
    p.Feed(Sentence("GPGST,172814.0,0.8,,,,0.3,0.4,0.9"));
    EXPECT_DOUBLE_EQ(p.m_rms, 0.8);
    EXPECT_DOUBLE_EQ(p.m_latErr, 0.3);
    EXPECT_DOUBLE_EQ(p.m_lonErr, 0.4);
    EXPECT_DOUBLE_EQ(p.m_hPrec, 0.5);  // 3-4-5 triangle
    EXPECT_DOUBLE_EQ(p.m_vPrec, 0.9);
    EXPECT_EQ(p.m_status, 0u);
    EXPECT_EQ(p.m_nmeaSet & EM_NMEA_GST_SEEN, EM_NMEA_GST_SEEN);

    // A GN talker decodes the same way, and Feed returns 1 without m_decodeNmea; here hPrec is
    // hypot(0.012, 0.013).
    NmeaOnlyParser gn;
    EXPECT_EQ(gn.Feed(Sentence("GNGST,080000.00,0.019,0.014,0.011,35.0,0.012,0.013,0.024")), 1u);
    EXPECT_NEAR(gn.m_hPrec, std::hypot(0.012, 0.013), 1e-15);
    EXPECT_DOUBLE_EQ(gn.m_vPrec, 0.024);
}

// ---------------------------------------------------------------------------
// GSV
// ---------------------------------------------------------------------------
namespace {
// A GSV group of n satellites, four per message; satellite i (0-based) gets
// PRN firstPrn + i, elevation 20 + i, azimuth 10 * (i + 1), SNR 40.
std::vector<std::string> GsvGroup(const char* talker, int n, int firstPrn, bool signalId = false)
{
    std::vector<std::string> out;
    // An empty group still needs one message; otherwise it is four satellites per message rounded
    // up, so 11 satellites give (11 + 3) / 4 = 3 messages holding 4, 4 and 3.
    const int messages = n == 0 ? 1 : (n + 3) / 4;
    for (int m = 1; m <= messages; ++m) {
        std::string body =
            std::string(talker) + "GSV," + std::to_string(messages) + "," + std::to_string(m) + "," + std::to_string(n);
        // Message m carries satellites from 4(m - 1) up to, but not including, min(n, 4m).
        for (int i = 4 * (m - 1); i < std::min(n, 4 * m); ++i)
            body += "," + std::to_string(firstPrn + i) + "," + std::to_string(20 + i) + "," +
                    std::to_string(10 * (i + 1)) + ",40";
        // An extra trailing field after the satellites, so tests can check that groups still parse
        // with it.
        if (signalId)
            body += ",1";
        out.push_back(Sentence(body));
    }
    return out;
}
}  // namespace

TEST(NmeaGsv, GpsGroupFillsTableAndMarksUsed)
{
    NmeaOnlyParser p;
    const auto group = GsvGroup("GP", 11, 1);
    // The status stays 0 until the group's last message, which raises EM_STATUS_GPS_SAT. Every
    // satellite here passes IsSatUsed (elevation 20-30, SNR 40, azimuth from 10), so all are
    // marked used.
    for (size_t i = 0; i < group.size(); ++i) {
        p.Feed(group[i]);
        EXPECT_EQ(p.m_status, i + 1 < group.size() ? 0u : EM_STATUS_GPS_SAT) << "message " << i + 1;
    }
    const Em_SatTable& t = p.SatTable(EM_SYS_GPS);
    EXPECT_EQ(t.count, 11u);
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(+t.sat[i].prn, 1 + i);
        EXPECT_EQ(+t.sat[i].elevation, 20 + i);
        EXPECT_EQ(+t.sat[i].azimuth, 10 * (i + 1));
        EXPECT_FLOAT_EQ(+t.sat[i].snr_l1, 40.0f);
        EXPECT_EQ(+t.sat[i].snr_l2, 0.0f);
        EXPECT_EQ(+t.sat[i].used, 1u);
    }
    // Record 11 stays zero: nothing is written past the group's count.
    EXPECT_EQ(+t.sat[11].prn, 0);
}

TEST(NmeaGsv, RawObservationsTakeOverTheSatelliteReport)
{
    NmeaOnlyParser p;
    // With raw presence set, GSV groups fill the tables but raise no satellite bits. m_doneGps and
    // m_doneGlonass record the finished groups instead, and no record gets a used mark.
    p.SetRawPresence(true);
    for (const auto& s : GsvGroup("GP", 5, 1))
        p.Feed(s);
    EXPECT_EQ(p.m_status, 0u);
    EXPECT_EQ(p.m_doneGps, EM_DONE_GPS);
    EXPECT_EQ(+p.SatTable(EM_SYS_GPS).sat[0].used, 0u) << "no used marks while raw data arrive";
    for (const auto& s : GsvGroup("GL", 5, 65))
        p.Feed(s);
    EXPECT_EQ(p.m_status, 0u);
    EXPECT_EQ(p.m_doneGlonass, EM_DONE_GLONASS);
}

TEST(NmeaGsv, MoreThan32SatellitesKeepTheCountButNeverOverrun)
{
    NmeaOnlyParser p;
    const auto group = GsvGroup("GP", 36, 1);
    // 36 satellites need 9 messages. The table holds 32 records, so count keeps 36 while
    // SatRecords reports 32 and the last stored record is PRN 32.
    ASSERT_EQ(group.size(), 9u);
    for (const auto& s : group)
        p.Feed(s);
    const Em_SatTable& t = p.SatTable(EM_SYS_GPS);
    EXPECT_EQ(t.count, 36u);
    EXPECT_EQ(p.SatRecords(EM_SYS_GPS), 32);
    EXPECT_EQ(+t.sat[31].prn, 32);
    EXPECT_EQ(p.m_status, EM_STATUS_GPS_SAT);
    // The next table is untouched.
    EXPECT_EQ(+p.SatTable(EM_SYS_GLONASS).sat[0].prn, 0);
    EXPECT_EQ(p.SatTable(EM_SYS_GLONASS).count, 0u);
}

TEST(NmeaGsv, AbsurdHeaderNumbersAreHarmless)
{
    const struct {
        const char* legend;
        const char* body;
        DWORD count;
        int prn0;
    } cases[] = {
        {"message number 0 ignored", "GPGSV,1,0,04,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45", 99, 7},
        {"negative message number ignored", "GPGSV,1,-3,04,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45", 99, 7},
        {"huge message number",
         "GPGSV,2147483647,2147483647,04,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45",
         4,
         7},
        {"huge satellite count",
         "GPGSV,1,1,99999999999,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45",
         2147483647,
         1},
        {"negative satellite count", "GPGSV,1,1,-5,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45", 0, 0},
        {"message beyond total", "GPGSV,1,2,04,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45", 4, 7},
        {"too few fields", "GPGSV,1,1,01,01,40", 99, 7},
    };
    // Each case starts from count 99 and sat[0].prn 7. Message numbers below 1, and a body too
    // short for one satellite, leave both unchanged. A message beyond its total, or numbered
    // 2147483647, sets the count to 4 but writes no record 0. A count of 99999999999 saturates to
    // 2147483647 and record 0 gets PRN 1, while a negative count becomes 0 and clears record 0.
    for (const auto& c : cases) {
        NmeaOnlyParser p;
        Em_SatTable& t = p.SatTable(EM_SYS_GPS);
        t.count = 99;
        t.sat[0].prn = 7;
        p.Feed(Sentence(c.body));
        EXPECT_EQ(t.count, c.count) << c.legend;
        EXPECT_EQ(+t.sat[0].prn, c.prn0) << c.legend;
    }
}

TEST(NmeaGsv, GlonassGroupsCompleteWhateverTheirSize)
{
    // Sizes cover one partial message, exact multiples of four and each remainder, with and
    // without a trailing extra field. In every case the last message must raise
    // EM_STATUS_GLONASS_SAT, and each PRN is stored minus 27, so 65 becomes 38.
    for (int n : {1, 4, 5, 7, 8, 9, 12}) {
        for (bool signalId : {false, true}) {
            NmeaOnlyParser p;
            for (const auto& s : GsvGroup("GL", n, 65, signalId))
                p.Feed(s);
            const Em_SatTable& t = p.SatTable(EM_SYS_GLONASS);
            EXPECT_EQ(t.count, static_cast<DWORD>(n)) << n << " satellites, signal id " << signalId;
            EXPECT_EQ(p.m_status, EM_STATUS_GLONASS_SAT) << n << " satellites, signal id " << signalId;
            for (int i = 0; i < n; ++i)
                EXPECT_EQ(+t.sat[i].prn, 65 + i - 27) << n << " satellites, record " << i;
            EXPECT_EQ(+t.sat[n].prn, 0) << "nothing past the group";
        }
    }
}

TEST(NmeaGsv, GlonassMessagesOutsideTheGlonassNumbersAreIgnored)
{
    // Groups of four start at 1, 64, 97 and 120. Even the one starting at 64, whose other three
    // PRNs are 65 to 67, leaves the GLONASS table empty and raises no bit.
    for (int firstPrn : {1, 64, 97, 120}) {
        NmeaOnlyParser p;
        for (const auto& s : GsvGroup("GL", 4, firstPrn))
            p.Feed(s);
        EXPECT_EQ(p.SatTable(EM_SYS_GLONASS).count, 0u) << firstPrn;
        EXPECT_EQ(p.m_status, 0u) << firstPrn;
    }
}

// Only satellites read with GLONASS numbers 65-96 are kept, as slot numbers;
// a damaged or foreign number in a GLONASS group is no satellite and never
// overflows, and a record the group leaves empty is not reported.
TEST(NmeaGsv, GlonassReportsOnlyGlonassNumbers)
{
    // The first satellite is always 82, stored as 55, and only the second varies. Just 65 and 96
    // add a record, stored as 38 and 69; 64, 97, 0, 1 and numbers too large for an int leave the
    // count at 1.
    const struct {
        const char* second;  // PRN field of the group's second satellite
        std::vector<int32_t> reported;
    } cases[] = {
        {"65", {55, 38}},
        {"96", {55, 69}},
        {"64", {55}},
        {"97", {55}},
        {"1", {55}},
        {"0", {55}},
        {"-33333337702", {55}},  // saturates on reading
        {"99999999999", {55}},
    };
    for (const auto& c : cases) {
        NmeaOnlyParser p;
        p.Feed(Sentence(std::string("GLGSV,1,1,02,82,10,100,40,") + c.second + ",20,200,35"));
        // The bit is raised whatever the second number, since the group's single message completes
        // it.
        EXPECT_EQ(p.m_status, EM_STATUS_GLONASS_SAT) << c.second;
        const Em_SatTable& t = p.SatTable(EM_SYS_GLONASS);
        ASSERT_EQ(t.count, c.reported.size()) << c.second;
        for (size_t i = 0; i < c.reported.size(); ++i)
            EXPECT_EQ(+t.sat[i].prn, c.reported[i]) << c.second;
        EXPECT_EQ(+t.sat[c.reported.size()].prn, 0) << c.second;
    }
    // A record the group announces but leaves empty is not counted.
    NmeaOnlyParser p;
    // Two satellites are announced, but only PRN 82 is present, with empty elevation, azimuth and
    // SNR. The count follows the records read (1), not the header's 2.
    p.Feed(Sentence("GLGSV,1,1,02,82,,,"));
    EXPECT_EQ(p.SatTable(EM_SYS_GLONASS).count, 1u);
    EXPECT_EQ(+p.SatTable(EM_SYS_GLONASS).sat[0].prn, 55);
}

TEST(NmeaGsv, BdsGroupRaisesItsBitWithoutUsedMarks)
{
    NmeaOnlyParser p;
    // PRNs 6 to 11 are stored as sent and the group raises EM_STATUS_BDS_SAT. No record is marked
    // used, although each would pass IsSatUsed.
    for (const auto& s : GsvGroup("BD", 6, 6))
        p.Feed(s);
    const Em_SatTable& t = p.SatTable(EM_SYS_BDS);
    EXPECT_EQ(t.count, 6u);
    EXPECT_EQ(+t.sat[5].prn, 11);
    EXPECT_EQ(+t.sat[0].used, 0u);
    EXPECT_EQ(p.m_status, EM_STATUS_BDS_SAT);
}

TEST(NmeaGsv, UsedMarkThresholds)
{
    const struct {
        const char* legend;
        int elevation;
        float snr;
        uint16_t azimuth;
        bool used;
    } cases[] = {
        {"all above", 14, 30.5f, 1, true},
        {"elevation 13", 13, 45.0f, 100, false},
        {"SNR exactly 30", 45, 30.0f, 100, false},
        {"azimuth 0", 45, 45.0f, 0, false},
        {"high and strong", 89, 55.0f, 359, true},
    };
    // These cases place the IsSatUsed limits: elevation 14 passes and 13 fails, SNR 30.5 passes
    // and exactly 30 fails, and azimuth 1 passes while 0 fails.
    for (const auto& c : cases) {
        SATLLITE_STR s{};
        s.elevation = c.elevation;
        s.snr_l1 = c.snr;
        s.azimuth = c.azimuth;
        EXPECT_EQ(Em_Parser::IsSatUsed(s), c.used) << c.legend;
    }
}

// ---------------------------------------------------------------------------
// Dispatch
// ---------------------------------------------------------------------------
TEST(NmeaDispatch, KnownAndUnknownSentenceNumbers)
{
    // The same Galileo GSV body is fed under each sentence number, so the number alone picks the
    // handler; the expected return is 1 for the last three numbers and 0 for the rest.
    const std::string gsv = Sentence("GAGSV,1,1,04,03,52,115,50,11,36,290,43,25,19,060,36,33,41,180,46,7");
    const struct {
        const char* legend;
        LONG id;
        DWORD result;
    } cases[] = {
        {"Galileo GSV", 130, 0},
        {"BDS GSA", 330, 0},
        {"unknown", -1, 0},
        {"GGA number of another talker", 99, 0},
        {"GPS GLL", 26, 1},
        {"combined GLL", 52, 1},
        {"Trimble BDS GSV", 129, 1},
    };
    // The status starts all ones and must read 0 afterwards, so each call clears the word. No
    // satellite table is filled under any number, even those that return 1.
    for (const auto& c : cases) {
        NmeaOnlyParser p;
        p.m_status = 0xFFFFFFFF;
        EXPECT_EQ(p.Feed(c.id, gsv), c.result) << c.legend;
        EXPECT_EQ(p.m_status, 0u) << c.legend;
        for (int sys = 1; sys <= EM_SYS_COUNT; ++sys)
            EXPECT_EQ(p.SatTable(sys).count, 0u) << c.legend;
    }
    NmeaOnlyParser p;
    p.m_status = 0x1234;
    // Null data, zero length and negative length are refused before any other work, so 0x1234 has
    // to survive all three calls.
    EXPECT_EQ(p.Parse_Nmea(25, nullptr, 10), 0u);
    EXPECT_EQ(p.Parse_Nmea(25, reinterpret_cast<const BYTE*>("$GPGGA"), 0), 0u);
    EXPECT_EQ(p.Parse_Nmea(25, reinterpret_cast<const BYTE*>("$GPGGA"), -4), 0u);
    EXPECT_EQ(p.m_status, 0x1234u) << "rejected before the status word is cleared";
}

// ---------------------------------------------------------------------------
// Correction store
// ---------------------------------------------------------------------------
TEST(ParserCorrections, FramesAreRecordedAndAccepted)
{
    // RTCM 3 message 1005 as received from a reference station.
    const BYTE frame[] = {0xD3, 0x00, 0x13, 0x3E, 0xD7, 0xD3, 0x02, 0x02, 0x98, 0x0E, 0xDE, 0xEF, 0x34,
                          0xB4, 0xBD, 0x62, 0xAC, 0x09, 0x41, 0x98, 0x6F, 0x33, 0x36, 0x0B, 0x98};
    NmeaOnlyParser p;
    p.m_status = 0xFF;
    // Parse_CorrMsg copies the frame, its number and its kind into the store's last record. It
    // leaves EM_STATUS_CORRECTION as the only status bit, so the preset 0xFF is gone.
    EXPECT_TRUE(p.Parse_CorrMsg(1005, frame, sizeof frame, CORR_KIND_RTCM3));
    EXPECT_EQ(p.m_status, EM_STATUS_CORRECTION);
    const TRSMT_INFO& last = p.CorrStore()->last;
    EXPECT_EQ(last.length, sizeof frame);
    EXPECT_EQ(last.msg_number, 1005u);
    EXPECT_EQ(last.kind, CORR_KIND_RTCM3);
    EXPECT_EQ(0, std::memcmp(last.data, frame, sizeof frame));

    // A 6-byte prefix is accepted under the CMR kind, which replaces the stored kind.
    EXPECT_TRUE(p.Parse_CorrMsg(3, frame, 6, CORR_KIND_CMR));
    EXPECT_EQ(p.CorrStore()->last.kind, CORR_KIND_CMR);

    const struct {
        const char* legend;
        const BYTE* data;
        int length;
        int kind;
    } rejected[] = {{"null", nullptr, 10, 1},
                    {"length 0", frame, 0, 1},
                    {"negative", frame, -1, 2},
                    {"unknown kind", frame, 10, 3}};
    // Each rejected call returns false and leaves the correction bit clear; the kind value 3 is
    // refused like the bad pointers and lengths.
    for (const auto& r : rejected) {
        p.m_status = 0;
        EXPECT_FALSE(p.Parse_CorrMsg(1, r.data, r.length, r.kind)) << r.legend;
        EXPECT_EQ(p.m_status & EM_STATUS_CORRECTION, 0u) << r.legend;
    }

    // A frame longer than the store is kept cut, never written past it.
    std::vector<BYTE> big(5000, 0xAB);
    // 5000 bytes of 0xAB are accepted, but the stored length is capped at EM_TRSMT_DATA_SIZE.
    EXPECT_TRUE(p.Parse_CorrMsg(1077, big.data(), static_cast<int>(big.size()), CORR_KIND_RTCM3));
    EXPECT_EQ(p.CorrStore()->last.length, EM_TRSMT_DATA_SIZE);
}

// ---------------------------------------------------------------------------
// Construction and reset
// ---------------------------------------------------------------------------
TEST(ParserLifecycle, FreshAndResetDataModel)
{
    NmeaOnlyParser p;
    // A fresh parser starts with differential age -1, observation capacity 64 and zero
    // observations. Every ephemeris slot has sat 0 and IODE and IODC -1.
    EXPECT_EQ(p.m_diffAge, -1.0);
    EXPECT_EQ(p.m_lat, 0.0);
    EXPECT_EQ(p.m_posType, 0u);
    EXPECT_EQ(p.m_timeZone, 0);
    EXPECT_EQ(p.m_ggaLength, 0u);
    EXPECT_EQ(p.m_obsCapacity, 64u);
    EXPECT_EQ(p.m_obsCount, 0u);
    ASSERT_NE(p.Ephemeris(), nullptr);
    for (int i = 0; i < EM_EPH_COUNT; ++i) {
        EXPECT_EQ(p.Ephemeris()[i].sat, 0);
        EXPECT_EQ(p.Ephemeris()[i].iode, -1);
        EXPECT_EQ(p.Ephemeris()[i].iodc, -1);
    }
    EXPECT_NE(p.CorrStore(), nullptr);
    // len starts at 5 with a 4-byte buffer; with no ephemeris decoded, both getters return false.
    int len = 5;
    BYTE buf[4];
    EXPECT_FALSE(p.GetEphemerisData(buf, 4, len));
    EXPECT_FALSE(p.GetEphemerisObservations(buf, 4, len));

    // Sets satellites, type, time, seen bits and one ephemeris slot to non-fresh values before
    // Reset, which must restore each one.
    for (const auto& s : GsvGroup("GP", 8, 1))
        p.Feed(s);
    p.m_posType = 11;
    p.m_time.year = 2026;
    p.m_nmeaSet = 7;
    p.Ephemeris()[3].iode = 12;
    p.Reset();
    EXPECT_EQ(p.SatTable(EM_SYS_GPS).count, 0u);
    EXPECT_EQ(+p.SatTable(EM_SYS_GPS).sat[0].prn, 0);
    EXPECT_EQ(p.m_posType, 0u);
    EXPECT_EQ(p.m_time.year, 0);
    EXPECT_EQ(p.m_nmeaSet, 0u);
    EXPECT_EQ(p.Ephemeris()[3].iode, -1);
}

// ---------------------------------------------------------------------------
// Locale
// ---------------------------------------------------------------------------
TEST(NmeaLocale, NumbersParseTheSameUnderACommaDecimalLocale)
{
    const char* candidates[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"};
    const char* chosen = nullptr;
    // The current locale is saved first. The first candidate setlocale accepts is used, and the
    // test skips when none is installed.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    for (const char* c : candidates)
        if (std::setlocale(LC_ALL, c)) {
            chosen = c;
            break;
        }
    if (!chosen)
        GTEST_SKIP() << "no comma-decimal locale installed";
    NmeaOnlyParser p;
    p.Feed(Sentence("GPGGA,123519.5,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"));
    p.Feed(Sentence("GPGST,172814.0,0.8,,,,0.3,0.4,0.9"));
    // The locale is restored right after the feeds, so the checks and later tests run under the
    // saved locale. The values read under the comma locale must still treat '.' as the decimal
    // point: 19.5 s, height 592.3 and hPrec 0.5.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_NEAR(Deg(p.m_lat), 48.1173, 1e-9) << chosen;
    EXPECT_NEAR(p.m_hgt, 592.3, 1e-9) << chosen;
    EXPECT_DOUBLE_EQ(p.m_time.second, 19.5) << chosen;
    EXPECT_DOUBLE_EQ(p.m_hPrec, 0.5) << chosen;
}
