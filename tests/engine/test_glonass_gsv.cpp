// GLONASS satellites in view on every board family that reads them, fed as
// the boards send them (whole and one byte at a time): each satellite is
// renumbered once (NMEA 65-96 become slot numbers 38-69 where the family
// renumbers), only satellites read with a GLONASS number are reported, and an
// empty or damaged record never is, whatever messages were lost, repeated or
// led by another number.
//
// The sentences are written out with their checksums, worked out apart from
// the engine (the framer drops a sentence whose checksum does not match).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/Em_Gnss.h"
#include "engine/Em_Mnfctr.h"
#include "engine/maker/Em_MnfctrTremo.h"
#include "tests/engine/dollar_frame_builder.h"
#include "tests/engine/family_support.h"

using namespace Tessary2011::VnParse;

namespace {

using engine_test::Bytes;

constexpr DWORD kGlonassSats = 0x00100000;

// A whole group of seven: 65 66 72 81 | 82 87 95 (slots 38 39 45 54 | 55 60 68;
// 68 is an NMEA number too, which must not be lowered a second time).
const char kA1[] = "$GLGSV,2,1,07,65,42,080,43,66,55,150,49,72,19,330,38,81,34,240,42*6A\r\n";
const char kA2[] = "$GLGSV,2,2,07,82,13,010,37,87,22,111,40,95,66,201,47*59\r\n";
// The next group, of five: 67 68 74 75 | 76 (slots 40 41 47 48 | 49).
const char kB1[] = "$GLGSV,2,1,05,67,30,050,41,68,25,060,39,74,14,070,35,75,60,200,44*65\r\n";
const char kB2[] = "$GLGSV,2,2,05,76,45,210,42*55\r\n";
// A group led by PRN 10, its last message with one GLONASS satellite, 83.
const char kLed10First[] = "$GLGSV,2,1,07,10,40,083,46,11,20,100,25,12,55,300,44,13,10,010,30*68\r\n";
const char kLed10Last[] = "$GLGSV,2,2,07,83,13,010,37*5E\r\n";
const char kLed10Alone[] = "$GLGSV,1,1,02,10,40,083,46,11,20,100,25*6F\r\n";
// Damaged PRN fields: too large for any number, negative and positive.
const char kOverflowLast[] = "$GLGSV,2,2,7,82,,,,-33333337702*68\r\n";
const char kOverflowNegative[] = "$GLGSV,1,1,02,82,13,010,37,-33333337702,20,100,25*72\r\n";
const char kOverflowPositive[] = "$GLGSV,1,1,02,82,13,010,37,99999999999,20,100,25*57\r\n";
// An empty record between two satellites.
const char kEmptyRecord[] = "$GLGSV,1,1,03,65,42,080,43,,,,,66,55,150,49*65\r\n";
// Messages 1 and 3 of a group of ten: 65 66 67 68 | (lost) | 73 74.
const char kC1[] = "$GLGSV,3,1,10,65,42,080,43,66,55,150,49,67,30,050,41,68,25,060,39*62\r\n";
const char kC3[] = "$GLGSV,3,3,10,73,19,330,38,74,34,240,42*67\r\n";

using dollar_test::Cat;

Bytes Stream(const std::vector<const char*>& sentences)
{
    Bytes out;
    for (const char* s : sentences)
        out.insert(out.end(), s, s + std::char_traits<char>::length(s));
    return out;
}

// What the board's stream leaves reported: whether its last sentence raised
// the GLONASS satellite bit and, when it did, the satellites the engine
// hands out (the numbers as the family's table holds them).
struct Report {
    bool raised;
    std::vector<int> prns;
};
bool operator==(const Report& a, const Report& b) { return a.raised == b.raised && (!a.raised || a.prns == b.prns); }
std::ostream& operator<<(std::ostream& os, const Report& r)
{
    os << (r.raised ? "raised" : "not raised") << " {";
    for (int prn : r.prns)
        os << " " << prn;
    return os << " }";
}
const Report kNotRaised{false, {}};

struct Row {
    const char* legend;
    std::vector<const char*> sentences;
    Report indexed;                 // base parser (Hemisphere, Unicore) and NovAtel: slot numbers by message
    Report ublox;                   // u-blox: message 1 empties the table whatever leads it
    std::optional<Report> trimble;  // Trimble: appended, NMEA numbers as sent
};

const Row kRows[] = {
    {"a whole group",
     {kA1, kA2},
     {true, {38, 39, 45, 54, 55, 60, 68}},
     {true, {38, 39, 45, 54, 55, 60, 68}},
     Report{true, {65, 66, 72, 81, 82, 87, 95}}},
    {"two groups in a row",
     {kA1, kA2, kB1, kB2},
     {true, {40, 41, 47, 48, 49}},
     {true, {40, 41, 47, 48, 49}},
     Report{true, {67, 68, 74, 75, 76}}},
    // The Trimble parser appends every message it is given, by its design.
    {"the last message repeated",
     {kA1, kA2, kA2},
     {true, {38, 39, 45, 54, 55, 60, 68}},
     {true, {38, 39, 45, 54, 55, 60, 68}},
     std::nullopt},
    // The records of the group before are renumbered already: they stay.
    {"a group led by PRN 10 after a whole group",
     {kA1, kA2, kLed10First, kLed10Last},
     {true, {38, 39, 45, 54, 56, 60, 68}},
     {true, {56}},
     Report{true, {83}}},
    {"a group led by PRN 10 alone", {kLed10Alone}, kNotRaised, {true, {}}, kNotRaised},
    {"an overflowing PRN field in a last message", {kOverflowLast}, {true, {55}}, {true, {55}}, Report{true, {82}}},
    {"a negative overflowing PRN", {kOverflowNegative}, {true, {55}}, {true, {55}}, Report{true, {82}}},
    {"a positive overflowing PRN", {kOverflowPositive}, {true, {55}}, {true, {55}}, Report{true, {82}}},
    {"an empty record between satellites", {kEmptyRecord}, {true, {38, 39}}, {true, {38, 39}}, Report{true, {65, 66}}},
    {"a message lost in the middle",
     {kC1, kC3},
     {true, {38, 39, 40, 41, 46, 47}},
     {true, {38, 39, 40, 41, 46, 47}},
     Report{true, {65, 66, 67, 68, 73, 74}}},
    {"the last message lost", {kC1}, kNotRaised, kNotRaised, kNotRaised},
    {"the last message lost, then a whole group",
     {kC1, kA1, kA2},
     {true, {38, 39, 45, 54, 55, 60, 68}},
     {true, {38, 39, 45, 54, 55, 60, 68}},
     Report{true, {65, 66, 72, 81, 82, 87, 95}}},
};

Report Reported(family_test::Feed& f)
{
    Report r{false, {}};
    for (auto e = f.events.rbegin(); e != f.events.rend(); ++e)
        if (e->id == NMEA_ID_GLGSV) {
            r.raised = (e->flags & kGlonassSats) != 0;
            break;
        }
    DWORD count = 0;
    SATLLITE_STR sats[EM_MAX_SAT];
    f.gnss.Get_Gnss_SatInfo(EM_SYS_GLONASS, &count, sats);
    for (DWORD i = 0; i < count; ++i)
        r.prns.push_back(+sats[i].prn);  // a packed field, read by value
    return r;
}

struct Family {
    const char* name;
    MAINBD_OEM_TYPE board;
    const Report Row::*expected;
};

TEST(GlonassGsv, EveryFamilyReportsEachSatelliteOnceWithItsNumber)
{
    const Family families[] = {
        {"Hemisphere", MAINBD_HEMISPHERE, &Row::indexed},
        {"Unicore", MAINBD_UNICORE, &Row::indexed},
        {"NovAtel", MAINBD_NOVATEL, &Row::indexed},
        {"u-blox", MAINBD_COMMON, &Row::ublox},
    };
    for (const Row& row : kRows) {
        const Bytes stream = Stream(row.sentences);
        for (const Family& family : families) {
            SCOPED_TRACE(std::string(family.name) + ": " + row.legend);
            family_test::ForEachFeeding(
                family.board, stream, [&](family_test::Feed& f) { EXPECT_EQ(Reported(f), row.*family.expected); });
        }
        if (row.trimble) {
            SCOPED_TRACE(std::string("Trimble: ") + row.legend);
            family_test::ForEachFeeding(
                MAINBD_TRIMBLE, stream, [&](family_test::Feed& f) { EXPECT_EQ(Reported(f), *row.trimble); });
        }
    }
}

// Good input keeps its used marks and fields through the renumbering and
// the moving of records.
TEST(GlonassGsv, RecordsKeepTheirFieldsWhenEmptyOnesDropOut)
{
    family_test::ForEachFeeding(MAINBD_NOVATEL, Stream({kC1, kC3}), [](family_test::Feed& f) {
        DWORD count = 0;
        SATLLITE_STR sats[EM_MAX_SAT];
        f.gnss.Get_Gnss_SatInfo(EM_SYS_GLONASS, &count, sats);
        ASSERT_EQ(count, 6u);
        const SATLLITE_STR fifth = sats[4];  // 73,19,330,38: below 20 degrees
        EXPECT_EQ(+fifth.prn, 46);
        EXPECT_EQ(+fifth.elevation, 19);
        EXPECT_EQ(+fifth.azimuth, 330);
        EXPECT_FLOAT_EQ(+fifth.snr_l1, 38.0f);
        EXPECT_EQ(+fifth.used, 1u);
        const SATLLITE_STR sixth = sats[5];  // 74,34,240,42
        EXPECT_EQ(+sixth.prn, 47);
        EXPECT_EQ(+sixth.azimuth, 240);
    });
}

// While the board sends raw observations, a completed group waits for their
// signal strengths; a new group withdraws it, so that a half-read group is
// never reported through them.
// Feeds a manufacturer object as the reader and parser threads do; returns
// the flags of each step that raised something.
std::vector<DWORD> FeedMaker(Em_Mnfctr& m, const Bytes& bytes)
{
    std::vector<DWORD> flags;
    m.Buffer().Write(bytes.data(), static_cast<DWORD>(bytes.size()));
    for (int run = 0; run < 3; ++run)
        while (m.Parse_Buffer() != 0)
            if (m.LastFlags() != 0)
                flags.push_back(m.LastFlags());
    return flags;
}

TEST(GlonassGsv, ANewGroupWithdrawsTheCompletedOneThatWaits)
{
    for (MAINBD_OEM_TYPE board : {MAINBD_UNICORE, MAINBD_NOVATEL, MAINBD_COMMON}) {
        SCOPED_TRACE(board);
        auto m = Em_Mnfctr::Create(GNSS_MANUFACTURER_OTHER);
        ASSERT_TRUE(m->Reset_GnsMd(board));
        Em_Parser* parser = m->Parser();
        parser->m_rawGlonass = true;
        auto feed = [&](const char* s) { FeedMaker(*m, Cat({Stream({s}), engine_test::Trailer()})); };
        feed(kA1);
        feed(kA2);
        EXPECT_EQ(parser->m_doneGlonass, EM_DONE_GLONASS);
        feed(kB1);
        EXPECT_EQ(parser->m_doneGlonass, 0u);
        feed(kB2);
        EXPECT_EQ(parser->m_doneGlonass, EM_DONE_GLONASS);
        const Em_SatTable& table = parser->SatTable(EM_SYS_GLONASS);
        ASSERT_EQ(table.count, 5u);
        EXPECT_EQ(+table.sat[0].prn, 40);
        EXPECT_EQ(+table.sat[4].prn, 49);
    }
}

// Our own receivers pass the board's sentences in "$$" frames; with raw
// observations on, their satellite report then gives the completed group its
// signal strengths. The damaged group reaches the report with one satellite.
TEST(GlonassGsv, OwnReceiversMergeOnlyTheSatellitesRead)
{
    Em_MnfctrTremo m;
    m.Reset_GnsMd(MAINBD_NOVATEL);  // raw observations on
    for (const char* sentence : {kA1, kA2, kLed10First, kOverflowLast})
        FeedMaker(m, dollar_test::Reply("RG", dollar_test::Text(sentence)));
    Em_Parser* parser = m.Parser();
    ASSERT_EQ(parser->m_doneGlonass, EM_DONE_GLONASS);
    const Em_SatTable& table = parser->SatTable(EM_SYS_GLONASS);
    ASSERT_EQ(table.count, 7u);
    const int expected[] = {38, 39, 45, 54, 55, 60, 68};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(+table.sat[i].prn, expected[i]) << i;
    // Format 0 report: count, format, then PRN, flags (signal code), SNR.
    const std::vector<DWORD> flags =
        FeedMaker(m, dollar_test::Reply("RH", dollar_test::B({2, 0, 39, 1, 44, 60, 1, 41})));
    ASSERT_EQ(table.count, 2u);
    EXPECT_EQ(+table.sat[0].prn, 39);
    EXPECT_FLOAT_EQ(+table.sat[0].snr_l1, 44.0f);
    EXPECT_EQ(+table.sat[1].prn, 60);
    ASSERT_FALSE(flags.empty());
    EXPECT_NE(flags.back() & kGlonassSats, 0u);
}

}  // namespace
