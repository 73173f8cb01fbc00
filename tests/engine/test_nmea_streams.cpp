// Recorded NMEA streams replayed through the parser base.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "test_nmea_util.h"

using namespace nmea_test;

namespace {

// Sentences of a recording (comment lines dropped), each with CR LF again.
std::vector<std::string> LoadSentences(const std::string& relative)
{
    std::ifstream in(std::string(TESSARY_TEST_DATA) + "/" + relative);
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        out.push_back(line + "\r\n");
    }
    return out;
}

// True when the two hex digits after "*" equal the XOR of the bytes between
// "$" and "*" (worked by hand for the classic sample
// "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47").
bool ChecksumValid(const std::string& s)
{
    const size_t star = s.find('*');
    if (s.empty() || s[0] != '$' || star == std::string::npos || star + 3 > s.size())
        return false;
    return Checksum(s.substr(1, star - 1)) == s.substr(star + 1, 2);
}

const char* const kRecordings[] = {"nmea/makers.nmea", "streams/demo_rover.nmea"};

}  // namespace

TEST(NmeaStreams, RecordingsHoldOnlyValidSentences)
{
    ASSERT_TRUE(ChecksumValid("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"));
    ASSERT_FALSE(ChecksumValid("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*46\r\n"));
    for (const char* rec : kRecordings) {
        const auto sentences = LoadSentences(rec);
        ASSERT_FALSE(sentences.empty()) << rec;
        for (const std::string& s : sentences)
            EXPECT_TRUE(ChecksumValid(s)) << rec << ": " << s;
    }
}

TEST(NmeaStreams, SeveralMakersDecodeIntoTheDataModel)
{
    const auto sentences = LoadSentences("nmea/makers.nmea");
    NmeaOnlyParser p;
    p.m_decodeNmea = true;
    // Twice in a row: the second pass gives the same model.
    for (int pass = 0; pass < 2; ++pass) {
        for (const std::string& s : sentences)
            p.Feed(s);

        // Last GGA: 3351.1234567 S, 15112.7654321 W, float RTK, 35.120 + 22.330 m.
        EXPECT_NEAR(Deg(p.m_lat), -(33 + 51.1234567 / 60), 1e-10);
        EXPECT_NEAR(Deg(p.m_lon), -(151 + 12.7654321 / 60), 1e-10);
        EXPECT_NEAR(p.m_hgt, 57.45, 1e-9);
        EXPECT_EQ(p.m_posType, POSTYPE_FLOAT);
        EXPECT_EQ(p.m_ggaSatsUsed, 12);
        EXPECT_EQ(p.m_time.hour, 20);
        EXPECT_EQ(p.m_time.minute, 15);
        EXPECT_DOUBLE_EQ(p.m_time.second, 30.0);
        // ZDA date (the later RMC-less GGA does not change it).
        EXPECT_EQ(p.m_time.day, 4);
        EXPECT_EQ(p.m_time.month, 7);
        EXPECT_EQ(p.m_time.year, 2002);
        // Last GSA was the GLONASS one of the combined talker.
        EXPECT_DOUBLE_EQ(p.m_pdop, 1.3);
        EXPECT_EQ(p.m_gsaPrn[0], 65);
        // GST of the RTK rover.
        EXPECT_DOUBLE_EQ(p.m_rms, 0.019);
        EXPECT_DOUBLE_EQ(p.m_vPrec, 0.024);

        // GPS group of the 2.x rover: 8 satellites, PRN 25 without SNR unused.
        const Em_SatTable& gps = p.SatTable(EM_SYS_GPS);
        EXPECT_EQ(gps.count, 8u);
        EXPECT_EQ(+gps.sat[6].prn, 25);
        EXPECT_EQ(+gps.sat[6].snr_l1, 0.0f);
        EXPECT_EQ(+gps.sat[6].used, 0u);
        EXPECT_EQ(+gps.sat[4].prn, 15);
        EXPECT_EQ(+gps.sat[4].used, 1u);
        EXPECT_EQ(+gps.sat[2].used, 0u) << "PRN 12 at 7 degrees";

        // GLONASS: the NMEA 4.11 group of five replaced the group of seven.
        const Em_SatTable& glo = p.SatTable(EM_SYS_GLONASS);
        EXPECT_EQ(glo.count, 5u);
        const int gloPrn[] = {38, 39, 45, 54, 61};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(+glo.sat[i].prn, gloPrn[i]) << i;

        const Em_SatTable& bds = p.SatTable(EM_SYS_BDS);
        EXPECT_EQ(bds.count, 6u);
        EXPECT_EQ(+bds.sat[5].prn, 44);
        EXPECT_EQ(+bds.sat[5].elevation, 8);
        EXPECT_EQ(+bds.sat[5].azimuth, 25);
        EXPECT_FLOAT_EQ(+bds.sat[5].snr_l1, 36.0f);

        EXPECT_EQ(p.SatTable(EM_SYS_GALILEO).count, 0u) << "Galileo GSV is not decoded by the base";
        EXPECT_EQ(std::string(p.m_gga, p.m_ggaLength), sentences.back());
    }
}

TEST(NmeaStreams, MultiConstellationRoverReportsEveryEpoch)
{
    const auto sentences = LoadSentences("streams/demo_rover.nmea");
    NmeaOnlyParser p;
    p.m_decodeNmea = true;
    int ggas = 0, fullFixes = 0, gpsGroups = 0, glonassGroups = 0, dops = 0;
    for (const std::string& s : sentences) {
        const LONG id = NmeaOnlyParser::SentenceNumber(s);
        p.Feed(id, s);
        if (id == NMEA_ID_GNGGA) {
            ++ggas;
            fullFixes += (p.m_status & EM_STATUS_FULLFIX) ? 1 : 0;
        }
        gpsGroups += (p.m_status & EM_STATUS_GPS_SAT) ? 1 : 0;
        glonassGroups += (p.m_status & EM_STATUS_GLONASS_SAT) ? 1 : 0;
        dops += (p.m_status & EM_STATUS_DOPS) ? 1 : 0;
    }
    ASSERT_EQ(ggas, 300);
    // Each epoch sends GGA first and RMC, GST after it: every GGA but the
    // first completes a fix.
    EXPECT_EQ(fullFixes, 299);
    EXPECT_EQ(gpsGroups, 300);
    // Five GLONASS satellites with a signal id: every group completes.
    EXPECT_EQ(glonassGroups, 300);
    EXPECT_EQ(dops, 1200);
    EXPECT_EQ(p.SatTable(EM_SYS_GLONASS).count, 5u);
    EXPECT_EQ(+p.SatTable(EM_SYS_GLONASS).sat[4].prn, 88 - 27);
    // Last epoch: 3113.82188006 N, 12128.42307821 E.
    EXPECT_NEAR(Deg(p.m_lat), 31 + 13.82188006 / 60, 1e-10);
    EXPECT_NEAR(Deg(p.m_lon), 121 + 28.42307821 / 60, 1e-10);
    EXPECT_EQ(p.m_time.day, 14);
    EXPECT_EQ(p.m_time.month, 3);
    EXPECT_EQ(p.m_time.year, 2026);
}

// ---------------------------------------------------------------------------
// Bad input: nothing crashes, reads or writes outside a buffer (run under the
// sanitizers too).
// ---------------------------------------------------------------------------
TEST(NmeaRobustness, DamagedSentencesOfEveryKind)
{
    const LONG ids[] = {25, 51, 29, 55, 30, 56, 33, 59, 35, 31, 44, 128, 129, 26, 52, 130, 330, -1};
    const std::vector<std::string> damaged = {
        "$",
        "$GPGGA",
        "$GPGGA,",
        "$GPGGA,,,,,,,,,,,,,,*",
        "$GPGGA,1",
        "$GPGGA,123519,4",
        "$GPGGA,123519,4807.038,N,0",
        "$GPGGA,12351912351912351912351912351912351912351912351912351912351912351912351912351912351,"
        "48074807480748074807480748074807480748074807480748074807.038,N,,,,,,",
        "$GPGGA,nan,inf,N,-inf,E,1,nan,0.9,1e400,M,-1e400,M,,",
        "$GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292",
        "$GPGSV,,,,,,,,,,,,,,,,,,,,,,,,,",
        "$GPGSV,1,1,32,1e99,1e99,1e99,1e99",
        "$GLGSV,1,1,04,65",
        "$GLGSV,1,1,04,65,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,",
        "$GPGSA,A",
        "$GPGSA,A,3,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20",
        "$GPRMC,123519,A,,,,,1e308,1e308,999999999999",
        "$GPRMC,123519,A,,,,,,,-1",
        "$GPZDA,,,,",
        "$GPGST,1",
        "$GPGST,1,,,,,1e308,1e308,1e308",
        "*,*,*,*,*",
        std::string(1000, ','),
        std::string(3, '\0') + ",,,",
    };
    for (const std::string& s : damaged) {
        for (LONG id : ids) {
            NmeaOnlyParser p;
            p.m_decodeNmea = true;
            p.Feed(id, s);
            for (int sys = 1; sys <= EM_SYS_COUNT; ++sys)
                EXPECT_LE(p.SatRecords(sys), EM_MAX_SAT);
            EXPECT_LE(p.m_ggaLength, static_cast<DWORD>(EM_GGA_TEXT_SIZE));
        }
    }
}

TEST(NmeaRobustness, RandomBytesUnderEveryNumber)
{
    std::mt19937 rng(2026);
    const LONG ids[] = {25, 29, 30, 31, 33, 35, 44, 128};
    NmeaOnlyParser p;
    p.m_decodeNmea = true;
    for (int round = 0; round < 3000; ++round) {
        const size_t n = rng() % 200;
        std::string s(n, '\0');
        for (char& c : s) {
            // Bias towards the characters sentences are made of.
            static const char alphabet[] = "$GPGSV,0123456789.*-NSEW\r\n";
            c = (rng() % 4) ? alphabet[rng() % (sizeof alphabet - 1)] : static_cast<char>(rng());
        }
        if (n > 0 && rng() % 2)
            s[0] = '$';
        p.Feed(ids[rng() % (sizeof ids / sizeof ids[0])], s);
        for (int sys = 1; sys <= EM_SYS_COUNT; ++sys)
            ASSERT_LE(p.SatRecords(sys), EM_MAX_SAT);
    }
}
