// Unicore boards (board type 6): NMEA only, with the parser base's rules, and
// a builder that builds nothing.
#include <gtest/gtest.h>

#include "engine/unicore/Em_CmdUnicore.h"
#include "engine/unicore/Em_ParserUnicore.h"
#include "tests/engine/family_support.h"

using namespace family_test;

namespace {

constexpr DWORD kGgaText = 0x00001000;
constexpr DWORD kPosition = 0x00020000;
constexpr DWORD kPosType = 0x20000000;
constexpr DWORD kGpsSats = 0x08000000;
constexpr DWORD kGlonassSats = 0x00100000;
constexpr DWORD kDops = 0x80000000;

TEST(UnicoreParser, NmeaThroughTheEngine)
{
    const Bytes stream = Cat({
        Nmea("GNGGA,092750.000,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,"),
        Nmea("GNGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1"),
        Nmea("GPGSV,1,1,02,04,45,090,44,05,30,200,40"),
        Nmea("GLGSV,1,1,04,65,40,083,46,66,20,100,25,72,55,300,44,80,35,200,41"),
        Bin(1, PositionData(BinPosition())),  // not a frame this board knows
    });
    ForEachFeeding(MAINBD_UNICORE, stream, [](Feed& f) {
        EXPECT_EQ(f.events,
                  Events({{51, kGgaText | kPosition | kPosType}, {55, kDops}, {31, kGpsSats}, {44, kGlonassSats}}));
        POS_INFO pos{};
        f.gnss.Get_Gnss_Pos(&pos);
        EXPECT_NEAR(+pos.lat, (53.0 + 21.6802 / 60.0) * kDeg, 1e-12);
        EXPECT_NEAR(+pos.hgt, 61.7 + 55.2, 1e-9);
        Dops dops{};
        f.gnss.Get_Gnss_Dops(&dops);
        EXPECT_DOUBLE_EQ(+dops.pdop, 2.5);
        DWORD count = 0;
        SATLLITE_STR sats[EM_MAX_SAT]{};
        f.gnss.Get_Gnss_SatInfo(EM_SYS_GLONASS, &count, sats);
        ASSERT_EQ(count, 4u);
        const SATLLITE_STR first = sats[0];
        EXPECT_EQ(+first.prn, 38);
    });
}

TEST(UnicoreParser, BinaryFramesAreAcceptedWithoutEffect)
{
    Em_ParserUnicore parser;
    const Bytes block = Bin(1, PositionData(BinPosition()));
    parser.m_status = 0xFFFFFFFF;
    EXPECT_EQ(parser.Parse_Binary(nullptr, 1, 10), 0u);
    EXPECT_EQ(parser.GetStatusFlags(), 0u);
    parser.m_status = 0xFFFFFFFF;
    EXPECT_EQ(parser.Parse_Binary(block.data(), 1, 0), 0u);
    EXPECT_EQ(parser.GetStatusFlags(), 0u);
    EXPECT_EQ(parser.Parse_Binary(block.data(), 1, static_cast<DWORD>(block.size())), 1u);
    EXPECT_EQ(parser.m_lat, 0.0);
    EXPECT_FALSE(parser.GetEphemerisData(nullptr, 0, *std::make_unique<int>(0)));
}

TEST(UnicoreCmd, EveryTaskBuildsNothing)
{
    Em_Gnss gnss(GNSS_MANUFACTURER_OTHER, MAINBD_UNICORE);
    Em_Gnss::CmdList cmds;
    EveryTaskButRawOutput(gnss, cmds);
    gnss.Send_Gnss_Obs(cmds, GNSS_FRQ_1HZ);
    gnss.Send_Gnss_Ephemeris(cmds, GNSS_FRQ_1HZ);
    EXPECT_TRUE(cmds.empty());
}

}  // namespace
