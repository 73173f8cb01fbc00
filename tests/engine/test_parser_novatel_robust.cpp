// Damaged logs straight into the NovAtel parser, each in an allocation of
// exactly its own length (so that the sanitizers see any read past it):
// bodies of random bytes and lengths for every decoded id, header lengths and
// body lengths that disagree with the frame, and record counts far beyond the
// body. The parser must accept each without crashing and keep its tables
// within their limits.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "engine/novatel/Em_ParserNovatel.h"
#include "tests/engine/novatel_log_builder.h"

using namespace Tessary2011::VnParse;
using namespace novatel_test;

namespace {

// Copies the frame into a heap block of exactly frame.size() bytes and parses from there, so a
// read one byte past the frame leaves the allocation instead of landing in spare vector capacity.
// The value Parse_Binary returns is passed back unchanged.
DWORD ParseExact(Em_ParserNovatel& parser, const Bytes& frame, LONG id)
{
    std::unique_ptr<BYTE[]> exact(new BYTE[frame.size()]);
    std::copy(frame.begin(), frame.end(), exact.get());
    return parser.Parse_Binary(exact.get(), id, static_cast<DWORD>(frame.size()));
}

// Checks the parser's tables against fixed ceilings: at most 64 observations, 80 pass-through
// entries, a last ephemeris satellite from 0 to 220, and 32 records for each system from GPS to
// SBAS. Each test calls it after a batch of damaged input, so any table that grew too far shows
// up.
void ExpectWithinLimits(Em_ParserNovatel& parser)
{
    EXPECT_LE(parser.m_obsCount, 64u);
    EXPECT_LE(parser.m_passCom.count, 80u);
    EXPECT_TRUE(parser.m_lastEphSat >= 0 && parser.m_lastEphSat <= 220);
    for (int system = EM_SYS_GPS; system <= EM_SYS_SBAS; ++system) {
        EXPECT_LE(parser.SatRecords(system), 32);
    }
}

// Log ids tried for every body and every header case below.
const LONG kIds[] = {7, 41, 42, 43, 140, 174, 175, 233, 234, 235, 1047, 37, 48, 241, 726};

TEST(NovatelRobustness, RandomBodiesOfEveryLength)
{
    // A fixed seed feeds the same bytes on every run, so a failure repeats.
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> byte(0, 255);
    Em_ParserNovatel parser;
    parser.SetRawPresence(true);  // merges run too
    for (LONG id : kIds) {
        SCOPED_TRACE(id);
        // n runs from 0 to 300 inclusive, so each id gets 301 bodies, from empty to far longer
        // than most fixed records.
        for (size_t n = 0; n <= 300; ++n) {
            Bytes body(n);
            for (uint8_t& b : body) {
                b = static_cast<uint8_t>(byte(rng));
            }
            // Counts of records and characters at the front: small, huge, random.
            if (n >= 4 && n % 3 == 0) {
                // For n divisible by 3 and at least 4 (6, 9, 12, ...), the first four bytes become
                // 0xFF; read as a little-endian 32-bit count, that announces 4294967295 records or
                // characters.
                body[0] = 0xFF;
                body[1] = 0xFF;
                body[2] = 0xFF;
                body[3] = 0xFF;
            }
            Header h;
            // The parity of n alternates the message type between 0 and 0x80, so both settings of
            // the top bit meet each body length.
            h.msgType = static_cast<uint8_t>(n % 2 == 0 ? 0 : 0x80);
            h.week = static_cast<uint16_t>(byte(rng) << 8 | byte(rng));
            h.ms = static_cast<uint32_t>(rng());
            // ASSERT stops the test at the first id and length whose parse does not answer 1.
            ASSERT_EQ(ParseExact(parser, Log(static_cast<uint16_t>(id), body, h), id), 1u);
        }
        ExpectWithinLimits(parser);
    }
}

TEST(NovatelRobustness, SatellitesInViewWithNumbersAtTheirLimits)
{
    // Numbers at and past the 32-bit limits, negative, empty and non-numeric, placed in both the
    // sentence counts and the satellite fields of each GSV body.
    const char* numbers[] = {"-2147483648", "2147483647", "99999999999", "-1", "0", "", "65", "1e9", "nan"};
    Em_ParserNovatel parser;
    for (bool raw : {false, true}) {
        parser.SetRawPresence(raw);
        for (const char* a : numbers) {
            for (const char* b : numbers) {
                for (LONG id : {NMEA_ID_GPGSV, NMEA_ID_GLGSV, NMEA_ID_BDGSV}) {
                    const std::string talker = id == NMEA_ID_GPGSV ? "GPGSV" : id == NMEA_ID_GLGSV ? "GLGSV" : "BDGSV";
                    const std::string bodies[] = {
                        talker + "," + a + "," + b + "," + a + ",65," + b + "," + a + "," + b + "," + b + ",40,100,45",
                        talker + ",1,1," + a + ",65,40,100,45," + b + "," + a + "," + b + "," + a,
                    };
                    for (const std::string& body : bodies) {
                        const Bytes s = Nmea(body);
                        parser.Parse_Nmea(id, s.data(), static_cast<int>(s.size()));
                    }
                }
            }
        }
        // After the damaged sentences, a valid range-compressed log with id 140 must still parse
        // and leave every table within its limits.
        const Bytes log = Log(140, RangeCmpBody({CmpRecord()}));
        ASSERT_EQ(ParseExact(parser, log, 140), 1u);
        ExpectWithinLimits(parser);
    }
}

TEST(NovatelRobustness, HeadersThatDisagreeWithTheFrame)
{
    struct Case {
        const char* legend;
        size_t frameBytes;  // bytes handed over (the log is cut or padded to this)
        uint8_t headerLength;
        uint16_t bodyLength;
    };
    // Each case cuts or pads the BESTPOS log and then overwrites the header length byte at offset
    // 3 and the little-endian body length at offsets 8 and 9. Frames shorter than 10 bytes are
    // only cut.
    const Case cases[] = {
        {"header only", 28, 28, 72},
        {"header and CRC, body announced", 32, 28, 72},
        {"header length 255", 104, 255, 72},
        {"header length 0", 104, 0, 72},
        {"body announced longer than the frame", 60, 28, 65535},
        {"shorter than a header", 10, 28, 0},
        {"one byte", 1, 28, 0},
    };
    const Bytes full = Log(42, BestPosBody(BestPos()));
    for (LONG id : kIds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.legend);
            Bytes f = full;
            f.resize(c.frameBytes, 0x5A);
            if (f.size() >= 10) {
                f[3] = c.headerLength;
                f[8] = static_cast<uint8_t>(c.bodyLength);
                f[9] = static_cast<uint8_t>(c.bodyLength >> 8);
            }
            // A new parser for each case keeps the state left by one case out of the next.
            Em_ParserNovatel parser;
            EXPECT_EQ(ParseExact(parser, f, id), 1u);
            ExpectWithinLimits(parser);
        }
    }
}

TEST(NovatelRobustness, MissingFrameIdOrLengthReturnsZero)
{
    const Bytes log = Log(42, BestPosBody(BestPos()));
    Em_ParserNovatel parser;
    // A sentinel status: each rejected call must leave it in place, and the valid parse at the end
    // must replace it.
    parser.m_status = 0x1234;
    EXPECT_EQ(parser.Parse_Binary(nullptr, 42, static_cast<DWORD>(log.size())), 0u);
    EXPECT_EQ(parser.Parse_Binary(log.data(), 0, static_cast<DWORD>(log.size())), 0u);
    EXPECT_EQ(parser.Parse_Binary(log.data(), 42, 0), 0u);
    EXPECT_EQ(parser.m_status, 0x1234u);  // nothing changed
    EXPECT_EQ(parser.m_posType, 0u);
    EXPECT_EQ(parser.Parse_Binary(log.data(), 42, static_cast<DWORD>(log.size())), 1u);
    EXPECT_NE(parser.m_status, 0x1234u);
}

TEST(NovatelRobustness, EphemerisExportAnswersTrueAndWritesNothing)
{
    Em_ParserNovatel parser;
    // Both export calls must answer true while leaving the buffer and the length untouched.
    BYTE buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    int length = -7;
    EXPECT_TRUE(parser.GetEphemerisData(buffer, sizeof buffer, length));
    EXPECT_TRUE(parser.GetEphemerisObservations(buffer, sizeof buffer, length));
    EXPECT_EQ(length, -7);
    EXPECT_EQ(buffer[0], 1);
}

}  // namespace
