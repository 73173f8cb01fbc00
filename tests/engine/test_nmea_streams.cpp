// Recorded NMEA streams: only valid sentences in them (their replay is in
// test_replay.cpp), and damaged or random sentences through the parser base.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "test_nmea_util.h"

using namespace nmea_test;

namespace {

// Sentences of a recording under the test data folder.
std::vector<std::string> LoadSentences(const std::string& relative)
{
    // Binary mode keeps the recorded line endings. A file that fails to open reads as an empty
    // string.
    std::ifstream in(std::string(TESSARY_TEST_DATA) + "/" + relative, std::ios::binary);
    return Sentences(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

// True when the two hex digits after "*" equal the XOR of the bytes between
// "$" and "*" (worked by hand for the classic sample
// "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47").
bool ChecksumValid(const std::string& s)
{
    const size_t star = s.find('*');
    // The sentence must start with "$" and have two characters after "*". For example "$GPGGA*4"
    // has its star at 6 and length 8, so 9 > 8 refuses it.
    if (s.empty() || s[0] != '$' || star == std::string::npos || star + 3 > s.size())
        return false;
    // Compares the XOR of the bytes strictly between "$" and "*" with the two characters after the
    // star.
    return Checksum(s.substr(1, star - 1)) == s.substr(star + 1, 2);
}

const char* const kRecordings[] = {"nmea/makers.nmea", "streams/demo_rover.nmea"};

}  // namespace

TEST(NmeaStreams, RecordingsHoldOnlyValidSentences)
{
    // Checks the checker itself: the sample passes with its true sum 47 and fails when the last
    // digit is off by one (46).
    ASSERT_TRUE(ChecksumValid("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"));
    ASSERT_FALSE(ChecksumValid("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*46\r\n"));
    for (const char* rec : kRecordings) {
        const auto sentences = LoadSentences(rec);
        // An empty list means the recording was missing or held no sentences, so the loop below
        // would pass vacuously.
        ASSERT_FALSE(sentences.empty()) << rec;
        for (const std::string& s : sentences)
            EXPECT_TRUE(ChecksumValid(s)) << rec << ": " << s;
    }
}

// ---------------------------------------------------------------------------
// Bad input: nothing crashes, reads or writes outside a buffer (run under the
// sanitizers too).
// ---------------------------------------------------------------------------
TEST(NmeaRobustness, DamagedSentencesOfEveryKind)
{
    // Every damaged text is fed under each of these numbers, -1 included, so decoders also meet
    // sentences their number was not made for.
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
            // A fresh parser for each text and number, so what one damaged sentence leaves behind
            // cannot hide or cause a fault in the next.
            NmeaOnlyParser p;
            p.m_decodeNmea = true;
            p.Feed(id, s);
            // Systems are numbered from 1 to EM_SYS_COUNT here. No table may report more records
            // than it can hold.
            for (int sys = 1; sys <= EM_SYS_COUNT; ++sys)
                EXPECT_LE(p.SatRecords(sys), EM_MAX_SAT);
            EXPECT_LE(p.m_ggaLength, static_cast<DWORD>(EM_GGA_TEXT_SIZE));
        }
    }
}

TEST(NmeaRobustness, RandomBytesUnderEveryNumber)
{
    // The fixed seed makes any failing round reproducible.
    std::mt19937 rng(2026);
    const LONG ids[] = {25, 29, 30, 31, 33, 35, 44, 128};
    // Unlike the test above, one parser serves every round, so state built by earlier random
    // sentences is carried into later ones.
    NmeaOnlyParser p;
    p.m_decodeNmea = true;
    for (int round = 0; round < 3000; ++round) {
        const size_t n = rng() % 200;
        std::string s(n, '\0');
        for (char& c : s) {
            // Bias towards the characters sentences are made of.
            static const char alphabet[] = "$GPGSV,0123456789.*-NSEW\r\n";
            // Three bytes in four come from the alphabet (its size less the terminating NUL). The
            // fourth is any byte at all.
            c = (rng() % 4) ? alphabet[rng() % (sizeof alphabet - 1)] : static_cast<char>(rng());
        }
        if (n > 0 && rng() % 2)
            s[0] = '$';
        // The number is drawn at random from the list of ids for every round.
        p.Feed(ids[rng() % (sizeof ids / sizeof ids[0])], s);
        for (int sys = 1; sys <= EM_SYS_COUNT; ++sys)
            ASSERT_LE(p.SatRecords(sys), EM_MAX_SAT);
    }
}
