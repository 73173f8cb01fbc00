// Hemisphere $BIN blocks and "$>JSHOW" replies fed through Em_Gnss on board
// type 4, whole and in 1-byte pieces: the values and status-flag bits of each
// block, the used marks that the channel block gives the GPS table, the PPK
// recording of blocks 95 and 96, and blocks too short for their decoder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "engine/Em_Record.h"
#include "engine/hemisphere/Em_ParserHemisphere.h"
#include "tests/engine/family_support.h"
#include "tests/engine/ppk_recording.h"

using namespace family_test;

namespace {

constexpr DWORD kPosition = 0x00020000;
constexpr DWORD kObservations = 0x00040000;
constexpr DWORD kEphemeris = 0x00080000;
constexpr DWORD kElevMask = 0x04000000;
constexpr DWORD kGpsSats = 0x08000000;

// ---- the test-side block builder ------------------------------------------------

TEST(BinBuilder, ChecksumIsTheSumOfTheDataBytesThenCrLf)
{
    // 01 + 02 + FF = 0x0102, sent low byte first.
    const Bytes expected = {'$', 'B', 'I', 'N', 0x63, 0x00, 0x03, 0x00, 0x01, 0x02, 0xFF, 0x02, 0x01, '\r', '\n'};
    EXPECT_EQ(Bin(99, {0x01, 0x02, 0xFF}), expected);
    // 300 x 0xFF = 76500 = 0x12AD4: only the low 16 bits are sent.
    const Bytes big = Bin(2, Bytes(300, 0xFF));
    ASSERT_EQ(big.size(), 312u);
    EXPECT_EQ(big[308], 0xD4);
    EXPECT_EQ(big[309], 0x2A);
}

// ---- position and DOPs --------------------------------------------------------------

TEST(HemispherePosition, BlockOneGivesPositionWeekAndTime)
{
    BinPosition p;
    p.latDeg = 30.0;
    p.lonDeg = -120.5;
    p.height = 12.5f;
    p.tow = 302400.75;
    p.week = 2345;
    p.used = 9;
    ForEachFeeding(MAINBD_HEMISPHERE, Bin(1, PositionData(p)), [](Feed& f) {
        EXPECT_EQ(f.events, Events({{-1, kPosition}}));
        POS_INFO pos{};
        f.gnss.Get_Gnss_Pos(&pos);
        EXPECT_DOUBLE_EQ(+pos.lat, 0.5235987755982988);  // 30 deg
        EXPECT_DOUBLE_EQ(+pos.lon, -120.5 * 0.017453292519943295);
        EXPECT_DOUBLE_EQ(+pos.hgt, 12.5);
        EXPECT_EQ(+pos.gps_week, 2345u);
        EXPECT_EQ(+pos.gps_second, 302400u);  // whole seconds
        SAT_USE use{};
        f.gnss.Get_Gnss_SatUse(0, &use);
        EXPECT_EQ(+use.used, 9u);
    });
}

TEST(HemispherePosition, DamagedTimeOfWeekKeepsTheStoredSeconds)
{
    BinPosition good;
    BinPosition bad;
    bad.tow = -5.0;
    BinPosition nan;
    nan.tow = std::nan("");
    ForEachFeeding(MAINBD_HEMISPHERE,
                   Cat({Bin(1, PositionData(good)), Bin(1, PositionData(bad)), Bin(1, PositionData(nan))}),
                   [](Feed& f) {
                       POS_INFO pos{};
                       f.gnss.Get_Gnss_Pos(&pos);
                       EXPECT_EQ(+pos.gps_second, 302400u);
                       EXPECT_DOUBLE_EQ(+pos.lat, 0.5235987755982988);
                   });
}

TEST(HemisphereDops, BlockTwoGivesCountsAndDopsWithoutAFlag)
{
    ForEachFeeding(MAINBD_HEMISPHERE, Bin(2, DopsData(0x0000F00F, 0x00000007, 12, 21)), [](Feed& f) {
        EXPECT_EQ(f.events, Events({{-1, 0}}));  // reported with the next flagged frame
        Dops dops{};
        f.gnss.Get_Gnss_Dops(&dops);
        EXPECT_DOUBLE_EQ(+dops.hdop, 1.2);
        EXPECT_DOUBLE_EQ(+dops.vdop, 2.1);
        SAT_USE use{};
        f.gnss.Get_Gnss_SatUse(0, &use);
        EXPECT_EQ(+use.used, 3u);
        DWORD count = 0;
        f.gnss.Get_Gnss_SatInfo(EM_SYS_GPS, &count, nullptr);
        EXPECT_EQ(count, 8u);  // bits set in the tracked mask
    });
}

// ---- channel status -------------------------------------------------------------------

TEST(HemisphereChannels, RecordsWithPrnOutsideOneToThirtySevenAreSkipped)
{
    Em_ParserHemisphere parser;
    parser.m_rawGps = false;
    const Bytes block = Bin(99,
                            ChannelsData({{5, kChannelUsed, 45, 90},
                                          {0, kChannelUsed, 10, 10},
                                          {38, 0, 10, 10},
                                          {37, 0, -3, 179},
                                          {1, 0x80 | 0x3F, 80, 0}}));
    ASSERT_EQ(parser.Parse_Binary(block.data(), 99, static_cast<DWORD>(block.size())), 1u);
    EXPECT_EQ(parser.GetStatusFlags(), kGpsSats);
    ASSERT_EQ(parser.m_channelCount, 3u);
    const SATLLITE_STR a = parser.m_channels[0];
    const SATLLITE_STR b = parser.m_channels[1];
    const SATLLITE_STR c = parser.m_channels[2];
    EXPECT_EQ(+a.prn, 5);
    EXPECT_EQ(+a.elevation, 45);
    EXPECT_EQ(+a.azimuth, 180);  // 90 x 2 degrees
    EXPECT_EQ(+a.used, 1u);
    EXPECT_EQ(+b.prn, 37);
    EXPECT_EQ(+b.elevation, -3);  // below the horizon
    EXPECT_EQ(+b.azimuth, 358);
    EXPECT_EQ(+b.used, 0u);
    EXPECT_EQ(+c.prn, 1);
    EXPECT_EQ(+c.used, 0u);  // every status bit but bit 6
}

// While raw data arrive (the board reset sets the GPS raw-presence flag), a
// GSV group leaves the GPS table to the channel block: the group raises no
// flag, and the next channel block gives the used marks and raises it.
TEST(HemisphereChannels, UsedMarksGoToTheGpsTableAfterACompleteGsvGroup)
{
    const Bytes gsv = Cat(
        {Nmea("GPGSV,2,1,05,05,45,090,44,12,30,200,40,17,10,300,35,21,60,045,48"), Nmea("GPGSV,2,2,05,30,05,120,20")});
    const Bytes channels =
        Bin(99,
            ChannelsData(
                {{12, kChannelUsed, 30, 100}, {5, kChannelUsed, 45, 45}, {21, 0, 60, 22}, {30, kChannelUsed, 5, 60}}));
    ForEachFeeding(MAINBD_HEMISPHERE, Cat({channels, gsv, channels, channels}), [](Feed& f) {
        // Before the group: no flag; after it: the flag; then again none.
        EXPECT_EQ(f.events, Events({{-1, 0}, {31, 0}, {31, 0}, {-1, kGpsSats}, {-1, 0}}));
        DWORD count = 0;
        SATLLITE_STR sats[EM_MAX_SAT]{};
        f.gnss.Get_Gnss_SatInfo(EM_SYS_GPS, &count, sats);
        ASSERT_EQ(count, 5u);
        const struct {
            int prn;
            DWORD used;
        } expected[] = {{5, 1}, {12, 1}, {17, 0} /* on no channel */, {21, 0}, {30, 1}};
        for (int i = 0; i < 5; ++i) {
            const SATLLITE_STR s = sats[i];
            EXPECT_EQ(+s.prn, expected[i].prn);
            EXPECT_EQ(+s.used, expected[i].used) << "PRN " << +s.prn;
        }
    });
}

TEST(HemisphereChannels, WithoutRawDataTheBlockOnlyFillsTheChannelTable)
{
    Em_ParserHemisphere parser;
    parser.m_rawGps = false;
    Em_SatTable& gps = parser.SatTable(EM_SYS_GPS);
    gps.count = 1;
    gps.sat[0].prn = 12;
    gps.sat[0].used = 0;
    const Bytes block = Bin(99, ChannelsData({{12, kChannelUsed, 30, 100}}));
    ASSERT_EQ(parser.Parse_Binary(block.data(), 99, static_cast<DWORD>(block.size())), 1u);
    EXPECT_EQ(parser.GetStatusFlags(), kGpsSats);
    EXPECT_EQ(parser.m_channelCount, 1u);
    const SATLLITE_STR s = gps.sat[0];
    EXPECT_EQ(+s.used, 0u);
}

// ---- entry conditions and short blocks ----------------------------------------------------

TEST(HemisphereBlocks, NullIdZeroAndLengthZeroAreRefusedOtherIdsAccepted)
{
    Em_ParserHemisphere parser;
    const Bytes block = Bin(1, PositionData(BinPosition()));
    const DWORD n = static_cast<DWORD>(block.size());
    parser.m_status = 0xFFFFFFFF;
    EXPECT_EQ(parser.Parse_Binary(nullptr, 1, n), 0u);
    EXPECT_EQ(parser.GetStatusFlags(), 0u);
    EXPECT_EQ(parser.Parse_Binary(block.data(), 0, n), 0u);
    EXPECT_EQ(parser.Parse_Binary(block.data(), 1, 0), 0u);
    const Bytes other = Bin(80, Bytes(20, 0x41));
    EXPECT_EQ(parser.Parse_Binary(other.data(), 80, static_cast<DWORD>(other.size())), 1u);
    EXPECT_EQ(parser.GetStatusFlags(), 0u);
    EXPECT_DOUBLE_EQ(parser.m_lat, 0.0);
}

// A snapshot of what the block decoders write.
struct Model {
    double lat, lon, hgt, hdop, vdop;
    DWORD week, second, used, gpsCount, channels;
    bool operator==(const Model& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
};
Model Snapshot(const Em_ParserHemisphere& p)
{
    Model m;
    std::memset(&m, 0, sizeof m);
    m.lat = p.m_lat;
    m.lon = p.m_lon;
    m.hgt = p.m_hgt;
    m.hdop = p.m_hdop;
    m.vdop = p.m_vdop;
    m.week = p.m_gpsWeek;
    m.second = p.m_gpsSecond;
    m.used = p.m_satUse.used;
    m.gpsCount = p.SatTable(EM_SYS_GPS).count;
    m.channels = p.m_channelCount;
    return m;
}

// Each block is one byte too short for the last field its decoder reads. The
// block is handed over in a buffer of exactly its size, so a read past it is
// caught by the address sanitizer.
struct ShortCase {
    const char* legend;
    uint16_t id;
    Bytes data;
};
const ShortCase kShortBlocks[] = {
    {"position without the last byte of the height", 1, Bytes(31, 0x5A)},
    {"DOPs without the last byte of the VDOP", 2, Bytes(13, 0x5A)},
    {"channels without the last byte of the twelfth record", 99, Bytes(299, 0x05)},
    {"position of no data at all", 1, Bytes()},
};

TEST(HemisphereBlocks, ShortBlocksAreAcceptedWithoutChangingTheDataModel)
{
    for (const ShortCase& c : kShortBlocks) {
        SCOPED_TRACE(c.legend);
        Em_ParserHemisphere parser;
        const Model before = Snapshot(parser);
        const Bytes block = Bin(c.id, c.data);
        std::unique_ptr<BYTE[]> exact(new BYTE[block.size()]);
        std::memcpy(exact.get(), block.data(), block.size());
        EXPECT_EQ(parser.Parse_Binary(exact.get(), c.id, static_cast<DWORD>(block.size())), 1u);
        EXPECT_EQ(parser.GetStatusFlags(), 0u);
        EXPECT_TRUE(Snapshot(parser) == before);
    }
}

TEST(HemisphereBlocks, ShortBlocksThroughTheEngineRaiseNothing)
{
    Bytes stream;
    for (const ShortCase& c : kShortBlocks)
        stream = Cat({stream, Bin(c.id, c.data)});
    ForEachFeeding(MAINBD_HEMISPHERE, stream, [](Feed& f) {
        EXPECT_EQ(f.events, Events({{-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}}));
        POS_INFO pos{};
        f.gnss.Get_Gnss_Pos(&pos);
        EXPECT_EQ(+pos.lat, 0.0);
        EXPECT_EQ(+pos.gps_week, 0u);
        Dops dops{};
        f.gnss.Get_Gnss_Dops(&dops);
        EXPECT_EQ(+dops.hdop, 0.0);
    });
}

// A block whose length word announces more data than the bytes handed over
// is read only as far as those bytes go.
TEST(HemisphereBlocks, LengthWordBeyondTheBytesHandedOverIsNotFollowed)
{
    Em_ParserHemisphere parser;
    const Bytes block = Bin(1, PositionData(BinPosition()));
    const DWORD cut = 36;  // ends inside the height field
    std::unique_ptr<BYTE[]> exact(new BYTE[cut]);
    std::memcpy(exact.get(), block.data(), cut);
    EXPECT_EQ(parser.Parse_Binary(exact.get(), 1, cut), 1u);
    EXPECT_EQ(parser.GetStatusFlags(), 0u);
    EXPECT_EQ(parser.m_gpsWeek, 0u);
}

TEST(HemisphereBlocks, EphemerisExportAnswersTrue)
{
    Em_Gnss gnss(GNSS_MANUFACTURER_OTHER, MAINBD_HEMISPHERE);
    BYTE buffer[16] = {};
    int length = -7;
    EXPECT_TRUE(gnss.GetEphemerisData(buffer, sizeof buffer, length));
    EXPECT_TRUE(gnss.GetEphemerisObservations(buffer, sizeof buffer, length));
    EXPECT_EQ(length, -7);  // nothing written
}

// ---- PPK recording of blocks 95 and 96 ----------------------------------------------------------

using HemispherePpk = engine_test::PpkRecording;

TEST_F(HemispherePpk, EphemerisAndObservationBlocksAreAppendedWhole)
{
    const Bytes eph = Bin(95, Bytes(128, 0x95));
    const Bytes obs = Bin(96, Bytes(300, 0x96));
    const Bytes notRecorded = Cat({Bin(1, PositionData(BinPosition())), Bin(99, ChannelsData({}))});
    Feed feed(FamilyFeed(MAINBD_HEMISPHERE));
    feed.Run(Cat({eph, notRecorded, obs}), 1);
    EXPECT_EQ(feed.events, Events({{-1, kEphemeris}, {-1, kPosition}, {-1, 0}, {-1, kObservations}}));
    EXPECT_EQ(Appended(), Cat({eph, obs}));
}

TEST_F(HemispherePpk, NothingAppendedWhileRecordingIsOffButTheFlagsStay)
{
    Em_Record::SetPpkRecording(false, nullptr);
    ForEachFeeding(MAINBD_HEMISPHERE, Cat({Bin(95, Bytes(8, 1)), Bin(96, Bytes(8, 2))}), [](Feed& f) {
        EXPECT_EQ(f.events, Events({{-1, kEphemeris}, {-1, kObservations}}));
    });
    EXPECT_TRUE(Appended().empty());
}

// ---- "$>JSHOW" replies ------------------------------------------------------------------------

TEST(HemisphereShowReply, MaskLineThroughTheEngineSetsTheElevationMask)
{
    const Bytes stream = Cat({Text("$>JSHOW,ASC,GPGGA,1.0,OTHER\r\n"), Text("$>JSHOW,MASK,10\r\n")});
    ForEachFeeding(MAINBD_HEMISPHERE, stream, [](Feed& f) {
        EXPECT_EQ(f.events, Events({{kReplyId, kElevMask}}));  // no frame reported for replies
        EXPECT_EQ(f.gnss.GetInfo_Gnss_ElevMask(), 10u);
    });
}

struct ReplyCase {
    const char* line;
    DWORD result;
    DWORD mask;  // after the line; 7 = unchanged
};
const ReplyCase kReplies[] = {
    {"$>JSHOW,MASK,5\r\n", 1, 5},
    {"$>JSHOW,MASK,5\r", 1, 5},  // as the board frame hands it over: up to the CR
    {"$>JSHOW,MASK,15", 1, 15},
    {"$>JSHOW,MASK,12.0\r\n", 1, 12},
    {"$>JSHOW,ASC,GPGGA,1.0,OTHER\r\n", 0, 7},
    {"$>JSHOW,MASK,\r\n", 0, 7},
    {"$>JSHOW,MASK,abc\r\n", 0, 7},
    {"$>JSHOW,MASK,-4\r\n", 0, 7},
    {"$>JSHOW MASK\r\n", 0, 7},
};

TEST(HemisphereShowReply, NumberAfterTheLastCommaOfAMaskLine)
{
    for (const ReplyCase& c : kReplies) {
        SCOPED_TRACE(c.line);
        Em_ParserHemisphere parser;
        parser.m_elevMask = 7;
        parser.m_status = 0;
        const std::string line = c.line;
        std::unique_ptr<BYTE[]> exact(new BYTE[line.size()]);
        std::memcpy(exact.get(), line.data(), line.size());
        EXPECT_EQ(parser.ParseShowReply(exact.get(), static_cast<DWORD>(line.size())), c.result);
        EXPECT_EQ(parser.m_elevMask, +c.mask);
        EXPECT_EQ(parser.GetStatusFlags(), c.result ? kElevMask : 0u);
        if (c.result) {
            EXPECT_EQ(parser.m_showMask, +c.mask);
        }
    }
    Em_ParserHemisphere parser;
    EXPECT_EQ(parser.ParseShowReply(nullptr, 10), 0u);
}

}  // namespace

namespace {

// Every prefix of every block the parser decodes, each in a buffer of exactly
// its size: no read past it (the address sanitizer watches), accepted, and
// no change to the data model until the block holds its decoder's fields.
TEST(HemisphereBlocks, EveryPrefixOfEveryBlockStaysInsideItsBytes)
{
    const struct {
        uint16_t id;
        Bytes block;
        DWORD needed;  // bytes from "$" the decoder's fields end at, plus the trailer
    } cases[] = {
        {1, Bin(1, PositionData(BinPosition())), 40 + 4},
        {2, Bin(2, DopsData(0xF, 0x3, 12, 21)), 22 + 4},
        {99, Bin(99, ChannelsData({{5, kChannelUsed, 45, 90}})), 308 + 4},
    };
    for (const auto& c : cases) {
        for (DWORD n = 1; n <= c.block.size(); ++n) {
            SCOPED_TRACE(::testing::Message() << "block " << c.id << ", " << n << " bytes");
            Em_ParserHemisphere parser;
            parser.m_rawGps = false;
            const Model before = Snapshot(parser);
            std::unique_ptr<BYTE[]> exact(new BYTE[n]);
            std::memcpy(exact.get(), c.block.data(), n);
            ASSERT_EQ(parser.Parse_Binary(exact.get(), c.id, n), 1u);
            EXPECT_EQ(Snapshot(parser) == before, n < c.needed);
            EXPECT_EQ(parser.GetStatusFlags() != 0, n >= c.needed && c.id != 2);
        }
    }
}

}  // namespace
