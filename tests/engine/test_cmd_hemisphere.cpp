// Hemisphere command builder: every "$J" command byte for byte, through the
// engine on board type 4 and on the builder itself, with the board's own
// spellings of the port ("THISPORT", "THIS PORT") and of SBAS ("WASS").
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/Em_Gnss.h"
#include "engine/hemisphere/Em_CmdHemisphere.h"
#include "tests/engine/cmd_text_records.h"

using namespace Tessary2011::VnParse;

namespace {

// Every record is one text command: delay 50 ms, length of its text, zero
// bytes after it.
using cmd_test::TextRecords;
using cmd_test::Texts;

struct EngineCase {
    const char* legend;
    std::function<void(Em_Gnss&, Em_Gnss::CmdList&)> build;
    Texts expected;
};

const EngineCase kEngineCases[] = {
    {"initial commands", [](Em_Gnss& g, Em_Gnss::CmdList& c) { g.Get_Gnss_Inite(c); }, {"$JSHOW\r\n"}},
    {"elevation mask query", [](Em_Gnss& g, Em_Gnss::CmdList& c) { g.Get_Gnss_ElevMask(c); }, {"$JSHOW\r\n"}},
    {"position at 10 Hz",
     [](Em_Gnss& g, Em_Gnss::CmdList& c) { g.Set_Gnss_PosFrq(c, GNSS_FRQ_10HZ); },
     {"$JASC,GPGGA,10\r\n"}},
    {"position at 5 Hz",
     [](Em_Gnss& g, Em_Gnss::CmdList& c) { g.Set_Gnss_PosFrq(c, GNSS_FRQ_5HZ); },
     {"$JASC,GPGGA,5\r\n"}},
    {"position at 2 Hz",
     [](Em_Gnss& g, Em_Gnss::CmdList& c) { g.Set_Gnss_PosFrq(c, GNSS_FRQ_2HZ); },
     {"$JASC,GPGGA,2\r\n"}},
    {"position every second",
     [](Em_Gnss& g, Em_Gnss::CmdList& c) { g.Set_Gnss_PosFrq(c, GNSS_FRQ_1HZ); },
     {"$JASC,GPGGA,1\r\n"}},
    {"position, rate 0 and 13 also 1",
     [](Em_Gnss& g, Em_Gnss::CmdList& c) {
         g.Set_Gnss_PosFrq(c, GNSS_FRQ_OFF);
         g.Set_Gnss_PosFrq(c, GNSS_FRQ_30S);
     },
     {"$JASC,GPGGA,1\r\n", "$JASC,GPGGA,1\r\n"}},
    {"observations", [](Em_Gnss& g, Em_Gnss::CmdList& c) { g.Send_Gnss_Obs(c, GNSS_FRQ_5S); }, {"$JBIN,96,0.5\r\n"}},
    {"ephemeris",
     [](Em_Gnss& g, Em_Gnss::CmdList& c) { g.Send_Gnss_Ephemeris(c, GNSS_FRQ_30S); },
     {"$JBIN,95,0.5\r\n"}},
    {"elevation cutoff", [](Em_Gnss& g, Em_Gnss::CmdList& c) { g.Set_Gnss_ElevDgre(15, c); }, {"$JMASK,15\r\n"}},
    {"stop output on this port",
     [](Em_Gnss& g, Em_Gnss::CmdList& c) { g.Send_Gnss_UnlogData(c); },
     {"$JOFF,THISPORT\r\n"}},
    {"reset", [](Em_Gnss& g, Em_Gnss::CmdList& c) { g.Get_Gnss_Reset(c); }, {"$JRESET\r\n"}},
    {"raw data",
     [](Em_Gnss& g, Em_Gnss::CmdList& c) { g.Set_Cmd_RawData(c); },
     {"$JBIN,99,1\r\n", "$JBIN,96,0.5\r\n", "$JBIN,95,0.5\r\n"}},
    {"rover with the default source: this port",
     [](Em_Gnss& g, Em_Gnss::CmdList& c) { g.Get_Gnss_StartRover(c); },
     {"$JDIFF,NONE\r\n", "$JDIFF,THIS PORT\r\n"}},
    {"NMEA GGA and GSV every 2 s",
     [](Em_Gnss& g, Em_Gnss::CmdList& c) { g.Set_Gnss_Nmea(c, 0x41, GNSS_FRQ_2S); },
     {"$JASC,GPGGA,0.5\r\n", "$JASC,GPGSV,0.5\r\n"}},
    {"nothing: base, one satellite's ephemeris, satellite use, pass-through, baud",
     [](Em_Gnss& g, Em_Gnss::CmdList& c) {
         g.Get_Gnss_StartBase(c);
         g.Send_Gnss_EphemSat(c, 5);
         g.Set_Gnss_SatUse(c, 5, false, 1);
         g.Get_Cmd_PassCom(c, 1);
         g.Set_GNSS_OEMBaud(c, 115200);
     },
     {}},
};

TEST(CmdHemisphere, EveryCommandThroughTheEngine)
{
    for (const EngineCase& c : kEngineCases) {
        SCOPED_TRACE(c.legend);
        Em_Gnss gnss(GNSS_MANUFACTURER_OTHER, MAINBD_HEMISPHERE);
        Em_Gnss::CmdList cmds;
        c.build(gnss, cmds);
        EXPECT_EQ(TextRecords(cmds), c.expected);
    }
}

TEST(CmdHemisphere, NmeaRatesWithOneDecimal)
{
    const struct {
        GNSS_FRQ frq;
        const char* text;
    } cases[] = {
        {GNSS_FRQ_10HZ, "$JASC,GPGGA,10.0\r\n"},
        {GNSS_FRQ_5HZ, "$JASC,GPGGA,5.0\r\n"},
        {GNSS_FRQ_1HZ, "$JASC,GPGGA,1.0\r\n"},
        {GNSS_FRQ_2S, "$JASC,GPGGA,0.5\r\n"},
        {GNSS_FRQ_5S, "$JASC,GPGGA,0.2\r\n"},
        {GNSS_FRQ_10S, "$JASC,GPGGA,0.1\r\n"},
        {GNSS_FRQ_2HZ, "$JASC,GPGGA,2.0\r\n"},
        {GNSS_FRQ_30S, "$JASC,GPGGA,1.0\r\n"},
        {GNSS_FRQ_OFF, "$JASC,GPGGA,1.0\r\n"},
        {GNSS_FRQ(99), "$JASC,GPGGA,1.0\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frq);
        Em_CmdHemisphere builder;
        Em_CmdList cmds;
        builder.Set_Gnss_Nmea(cmds, 0x1, c.frq);
        EXPECT_EQ(TextRecords(cmds), Texts({c.text}));
    }
}

TEST(CmdHemisphere, NmeaSentencesInTheBoardsOrder)
{
    Em_CmdHemisphere builder;
    Em_CmdList cmds;
    builder.Set_Gnss_Nmea(cmds, 0xFFFFFFFF, GNSS_FRQ_1HZ);
    const Texts expected = {
        "$JASC,GPGGA,1.0\r\n",
        "$JASC,GPGLL,1.0\r\n",
        "$JASC,GPGRS,1.0\r\n",
        "$JASC,GPGSA,1.0\r\n",
        "$JASC,GPGST,1.0\r\n",
        "$JASC,GPGSV,1.0\r\n",
        "$JASC,GPRMC,1.0\r\n",
        "$JASC,GPVTG,1.0\r\n",
        "$JASC,GPZDA,1.0\r\n",
        "$JASC,GPGNS,1.0\r\n",
        "$JASC,GPRRE,1.0\r\n",
        "$JASC,GPALM,1.0\r\n",
        "$JASC,GPRMB,1.0\r\n",
    };
    EXPECT_EQ(TextRecords(cmds), expected);

    // Bits outside the table ask for nothing.
    Em_CmdList none;
    builder.Set_Gnss_Nmea(none,
                          ~static_cast<DWORD>(0x1 | 0x2 | 0x2000 | 0x10 | 0x20 | 0x40 | 0x100 | 0x200 | 0x400 |
                                              0x10000 | 0x20000 | 0x800 | 0x1000),
                          GNSS_FRQ_1HZ);
    EXPECT_TRUE(none.empty());
}

TEST(CmdHemisphere, RoverDifferentialSource)
{
    const struct {
        int32_t mode;
        Texts expected;
    } cases[] = {
        {0, {"$JDIFF,NONE\r\n", "$JDIFF,RTK\r\n"}},
        {1, {"$JDIFF,NONE\r\n", "$JDIFF,WASS\r\n"}},  // spelt so
        {2, {"$JDIFF,NONE\r\n", "$JDIFF,THIS PORT\r\n"}},
        {3, {}},
        {-1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        Em_Gnss gnss(GNSS_MANUFACTURER_OTHER, MAINBD_HEMISPHERE);
        Rover_Config rover = *gnss.Get_Gnss_RvCfg();
        rover.diff_mode = c.mode;
        gnss.Set_Gnss_RvCfg(rover);
        Em_Gnss::CmdList cmds;
        gnss.Get_Gnss_StartRover(cmds);
        EXPECT_EQ(TextRecords(cmds), c.expected);
    }
}

TEST(CmdHemisphere, ElevationCutoffNumbers)
{
    for (DWORD degrees : {0u, 5u, 90u}) {
        Em_CmdHemisphere builder;
        Em_CmdList cmds;
        builder.Set_Gnss_ElevDgre(cmds, degrees, 4);
        EXPECT_EQ(TextRecords(cmds), Texts({"$JMASK," + std::to_string(degrees) + "\r\n"}));
    }
}

}  // namespace
