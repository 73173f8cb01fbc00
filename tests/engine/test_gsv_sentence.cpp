// The satellites-in-view sentence as every family reads it: the group fields,
// one satellite as a whole record or over a kept one, and the walk that puts
// the satellites of message m at table indices 4(m-1)+k.
#include <gtest/gtest.h>

#include <string>

#include "engine/Em_GsvSentence.h"

using namespace Tessary2011::VnParse;

namespace {

// The satellite records are byte-packed: their fields are read by value.
const char kThreeOfEleven[] = "$GPGSV,3,2,11,14,25,170,00,16,57,208,39,18,67,296,40,19,40,246,00*74\r\n";

TEST(GsvSentence, GroupFields)
{
    const Em_GsvSentence g(kThreeOfEleven);
    EXPECT_EQ(g.Total(), 3);
    EXPECT_EQ(g.Number(), 2);
    EXPECT_EQ(g.InView(), 11);
    EXPECT_EQ(g.FirstPrn(), 14);
    EXPECT_FALSE(g.CompletesGroup());
    EXPECT_TRUE(Em_GsvSentence("$GPGSV,3,3,11*00").CompletesGroup());
    EXPECT_TRUE(Em_GsvSentence("$GPGSV,3,4,11*00").CompletesGroup());
}

TEST(GsvSentence, GlonassNumbers)
{
    const struct {
        const char* sentence;
        bool glonass;
    } rows[] = {
        {"$GLGSV,1,1,01,65,40,083,46", true},
        {"$GLGSV,1,1,01,96,40,083,46", true},
        {"$GLGSV,1,1,01,64,40,083,46", false},
        {"$GLGSV,1,1,01,97,40,083,46", false},
        {"$GLGSV,1,1,01,,40,083,46", false},
        {"$GLGSV,1,1,01", false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(Em_GsvSentence(r.sentence).FirstPrnIsGlonass(), r.glonass) << r.sentence;
    EXPECT_EQ(Em_GsvSentence::GlonassSlotNumber(65), 38);
    EXPECT_EQ(Em_GsvSentence::GlonassSlotNumber(96), 69);
    EXPECT_EQ(Em_GsvSentence::GlonassSlotNumber(64), 64);
    EXPECT_EQ(Em_GsvSentence::GlonassSlotNumber(0), 0);
}

TEST(GsvSentence, WholeSatelliteNeedsAllFourFields)
{
    const Em_GsvSentence g("$GPGSV,1,1,02,05,40,083,1e300,07,12*00");
    SATLLITE_STR sat{};
    sat.used = 1;
    ASSERT_TRUE(g.ReadSatellite(0, sat));
    EXPECT_EQ(int32_t{sat.prn}, 5);
    EXPECT_EQ(int32_t{sat.elevation}, 40);
    EXPECT_EQ(uint16_t{sat.azimuth}, 83);
    EXPECT_EQ(float{sat.snr_l1}, 1.0e6f);  // clamped
    EXPECT_EQ(DWORD{sat.used}, 0u);        // a new record
    EXPECT_FALSE(g.ReadSatellite(1, sat));
    EXPECT_EQ(int32_t{sat.prn}, 5);  // untouched
}

TEST(GsvSentence, UpdateKeepsWhatAnEmptyFieldLeaves)
{
    const Em_GsvSentence g("$GPGSV,1,1,02,05,,083,,07*00");
    SATLLITE_STR sat{};
    sat.elevation = 33;
    sat.snr_l1 = 44.0f;
    ASSERT_TRUE(g.UpdateSatellite(0, sat));
    EXPECT_EQ(int32_t{sat.prn}, 5);
    EXPECT_EQ(int32_t{sat.elevation}, 33);
    EXPECT_EQ(uint16_t{sat.azimuth}, 83);
    EXPECT_EQ(float{sat.snr_l1}, 44.0f);
    ASSERT_TRUE(g.UpdateSatellite(1, sat));  // only its PRN is present
    EXPECT_EQ(int32_t{sat.prn}, 7);
    EXPECT_FALSE(g.UpdateSatellite(2, sat));
}

TEST(GsvSentence, WalkByMessageNumber)
{
    const struct {
        const char* legend;
        const char* sentence;
        int firstIndex;  // -1: nothing written
        int written;
        DWORD count;
    } rows[] = {
        {"message 2 of 3", kThreeOfEleven, 4, 4, 11},
        {"last message ends at the count", "$GPGSV,3,3,09,20,10,010,30,21,11,011,31*00", 8, 1, 9},
        {"message 9 of 9 stops at record 32",
         "$GPGSV,9,9,36,20,10,010,30,21,11,011,31,22,1,1,1,23,1,1,1*00",
         -1,
         0,
         36},
        {"message 8 of 9 fills records 29-32",
         "$GPGSV,9,8,36,20,10,010,30,21,11,011,31,22,1,1,1,23,1,1,1*00",
         28,
         4,
         36},
        {"message beyond its group", "$GPGSV,2,3,08,20,10,010,30*00", -1, 0, 8},
        {"message 0", "$GPGSV,2,0,08,20,10,010,30*00", -1, 0, 8},
        {"negative count", "$GPGSV,1,1,-4,20,10,010,30*00", -1, 0, 0},
    };
    for (const auto& r : rows) {
        Em_SatTable table{};
        const Em_GsvSentence g(r.sentence);
        g.StartTable(table);
        g.WalkByNumber(table, Em_GsvSentence::Fill::Whole);
        EXPECT_EQ(table.count, r.count) << r.legend;
        int written = 0;
        int first = -1;
        for (int i = 0; i < EM_MAX_SAT; ++i) {
            if (table.sat[i].prn != 0) {
                ++written;
                if (first < 0)
                    first = i;
            }
        }
        EXPECT_EQ(written, r.written) << r.legend;
        EXPECT_EQ(first, r.firstIndex) << r.legend;
    }
}

TEST(GsvSentence, MessageOneEmptiesTheTable)
{
    Em_SatTable table{};
    table.sat[10].prn = 99;
    Em_GsvSentence("$GPGSV,2,2,06,20,10,010,30,21,11,011,31*00").StartTable(table);
    EXPECT_EQ(int32_t{table.sat[10].prn}, 99);
    Em_GsvSentence("$GPGSV,2,1,06,20,10,010,30*00").StartTable(table);
    EXPECT_EQ(int32_t{table.sat[10].prn}, 0);
    EXPECT_EQ(table.count, 6u);
}

// A GLONASS group: the walk marks what it read with a GLONASS number and
// empties what it read with any other; completion lowers each marked record
// once, keeps slot numbers, drops the rest and counts what it kept.
TEST(GsvSentence, GlonassGroupRenumbersEachRecordOnce)
{
    Em_SatTable table{};
    uint32_t nmea = 0;
    // Left by the group before: slot 68 (NMEA 95) and slot 38.
    table.sat[0].prn = 68;
    table.sat[1].prn = 38;
    table.sat[1].elevation = 21;
    // Message 2 of 2, message 1 lost: records 4-6.
    const Em_GsvSentence last("$GLGSV,2,2,07,95,10,010,30,,11,011,31,10,12,012,32*00");
    EXPECT_FALSE(last.StartGlonassTable(table, nmea));
    last.WalkGlonass(table, Em_GsvSentence::Fill::Update, nmea);
    EXPECT_EQ(nmea, 1u << 4);  // 95 marked; the empty PRN field and 10 not
    EXPECT_EQ(int32_t{table.sat[5].prn}, 0);
    EXPECT_EQ(int32_t{table.sat[5].elevation}, 11);  // an empty PRN field keeps the record
    EXPECT_EQ(int32_t{table.sat[6].elevation}, 0);   // number 10: emptied
    Em_GsvSentence::CompleteGlonassGroup(table, nmea);
    EXPECT_EQ(nmea, 0u);
    ASSERT_EQ(table.count, 3u);
    EXPECT_EQ(int32_t{table.sat[0].prn}, 68);
    EXPECT_EQ(int32_t{table.sat[1].prn}, 38);
    EXPECT_EQ(int32_t{table.sat[1].elevation}, 21);
    EXPECT_EQ(int32_t{table.sat[2].prn}, 68);
    EXPECT_EQ(int32_t{table.sat[3].prn}, 0);
    // Completing again lowers nothing a second time.
    table.count = 7;
    Em_GsvSentence::CompleteGlonassGroup(table, nmea);
    ASSERT_EQ(table.count, 3u);
    EXPECT_EQ(int32_t{table.sat[2].prn}, 68);
    // Message 1 empties the table and the marks.
    nmea = 0xFFFFFFFFu;
    EXPECT_TRUE(Em_GsvSentence("$GLGSV,2,1,07*00").StartGlonassTable(table, nmea));
    EXPECT_EQ(nmea, 0u);
    EXPECT_EQ(int32_t{table.sat[0].prn}, 0);
    EXPECT_EQ(table.count, 7u);
}

}  // namespace
