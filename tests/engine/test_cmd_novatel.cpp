// NovAtel command builder: every operation's exact records, in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Em_Gnss.h"
#include "engine/novatel/Em_CmdNovatel.h"
#include "tests/engine/cmd_text_records.h"

using namespace Tessary2011::VnParse;

namespace {

using cmd_test::Texts;

// The records as texts; every record must carry the 50 ms text delay, the
// length of its text and zero bytes after it.
Texts Records(const Em_CmdList& cmds) { return cmd_test::TextRecords(cmds); }

template <typename Op>
Texts Build(Op op, DWORD family = 1)
{
    Em_CmdNovatel builder;
    builder.m_family = family;
    Em_CmdList cmds;
    op(builder, cmds);
    return Records(cmds);
}

Texts Concat(Texts a, const Texts& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

// ---- Rates ---------------------------------------------------------------------------

TEST(CmdNovatel, OutputRates)
{
    struct Case {
        GNSS_FRQ frq;
        const char* position;
        const char* observations;
        const char* ephemeris;
    };
    const Case cases[] = {
        {GNSS_FRQ(0), "unlog bestposb\r\n", "unlog rangecmpb\r\n", "unlog rawephemb\r\n"},
        {GNSS_FRQ(1),
         "log bestposb ontime 1\r\n",
         "log rangecmpb ontime 1.000000\r\n",
         "log rawephemb ontime 1.000000\r\n"},
        {GNSS_FRQ(2),
         "log bestposb ontime 0.2\r\n",
         "log rangecmpb ontime 0.200000\r\n",
         "log rawephemb ontime 0.200000\r\n"},
        {GNSS_FRQ(3),
         "log bestposb ontime 1\r\n",
         "log rangecmpb ontime 1.000000\r\n",
         "log rawephemb ontime 1.000000\r\n"},
        {GNSS_FRQ(4),
         "log bestposb ontime 2\r\n",
         "log rangecmpb ontime 2.000000\r\n",
         "log rawephemb ontime 2.000000\r\n"},
        {GNSS_FRQ(5),
         "log bestposb ontime 5\r\n",
         "log rangecmpb ontime 5.000000\r\n",
         "log rawephemb ontime 5.000000\r\n"},
        {GNSS_FRQ(6),
         "log bestposb ontime 10\r\n",
         "log rangecmpb ontime 10.000000\r\n",
         "log rawephemb ontime 10.000000\r\n"},
        {GNSS_FRQ(11),
         "log bestposb ontime 0.5\r\n",
         "log rangecmpb ontime 0.500000\r\n",
         "log rawephemb ontime 0.500000\r\n"},
        {GNSS_FRQ(13),
         "log bestposb ontime 1\r\n",
         "log rangecmpb ontime 1.000000\r\n",
         "log rawephemb ontime 30.000000\r\n"},
        {GNSS_FRQ(9),
         "log bestposb ontime 1\r\n",
         "log rangecmpb ontime 1.000000\r\n",
         "log rawephemb ontime 1.000000\r\n"},
        {GNSS_FRQ(-1),
         "log bestposb ontime 1\r\n",
         "log rangecmpb ontime 1.000000\r\n",
         "log rawephemb ontime 1.000000\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.frq));
        EXPECT_EQ(Build([&](Em_CmdNovatel& b, Em_CmdList& v) { b.Set_Gnss_PosFrq(v, c.frq); }), Texts{c.position});
        EXPECT_EQ(Build([&](Em_CmdNovatel& b, Em_CmdList& v) { b.Send_Gnss_Obs(v, c.frq); }), Texts{c.observations});
        EXPECT_EQ(Build([&](Em_CmdNovatel& b, Em_CmdList& v) { b.Send_Gnss_Ephemeris(v, c.frq); }), Texts{c.ephemeris});
    }
}

TEST(CmdNovatel, NmeaOutputsInSentenceOrder)
{
    struct Case {
        const char* legend;
        DWORD mask;
        GNSS_FRQ frq;
        Texts expected;
    };
    const DWORD gga = 1, rmc = 0x100, zda = 0x400;
    const Case cases[] = {
        {"GGA, RMC, ZDA every 2 s",
         zda | rmc | gga,
         GNSS_FRQ(4),
         {"LOG GPGGA ONTIME 2.0\r\n", "LOG GPRMC ONTIME 2.0\r\n", "LOG GPZDA ONTIME 2.0\r\n"}},
        {"the same off", zda | rmc | gga, GNSS_FRQ(0), {"UNLOG GPGGA\r\n", "UNLOG GPRMC\r\n", "UNLOG GPZDA\r\n"}},
        {"0.1 s", gga, GNSS_FRQ(1), {"LOG GPGGA ONTIME 0.1\r\n"}},
        {"30 s code is 1 s for NMEA", gga, GNSS_FRQ(13), {"LOG GPGGA ONTIME 1.0\r\n"}},
        {"every sentence, GRS after GLL, almanac on change",
         0xFFFFFFFF,
         GNSS_FRQ(11),
         {"LOG GPGGA ONTIME 0.5\r\n",
          "LOG GPGLL ONTIME 0.5\r\n",
          "LOG GPGRS ONTIME 0.5\r\n",
          "LOG GPGSA ONTIME 0.5\r\n",
          "LOG GPGST ONTIME 0.5\r\n",
          "LOG GPGSV ONTIME 0.5\r\n",
          "LOG GPRMC ONTIME 0.5\r\n",
          "LOG GPVTG ONTIME 0.5\r\n",
          "LOG GPZDA ONTIME 0.5\r\n",
          "LOG GPALM ONCHANGED\r\n",
          "LOG GPRMB ONTIME 0.5\r\n",
          "LOG GPGNS ONTIME 0.5\r\n",
          "LOG GPRRE ONTIME 0.5\r\n"}},
        {"almanac ignores rate 0", 0x800, GNSS_FRQ(0), {"LOG GPALM ONCHANGED\r\n"}},
        {"unknown bits ignored", 0x4 | 0x8 | 0x80 | 0x4000 | 0x8000 | 0x40000, GNSS_FRQ(3), {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Build([&](Em_CmdNovatel& b, Em_CmdList& v) { b.Set_Gnss_Nmea(v, c.mask, c.frq); }), c.expected)
            << c.legend;
    }
}

// ---- Single-purpose operations ---------------------------------------------------------

TEST(CmdNovatel, FixedAndSimpleCommands)
{
    struct Case {
        const char* legend;
        void (*op)(Em_CmdNovatel&, Em_CmdList&);
        Texts expected;
    };
    const Case cases[] = {
        {"initialise",
         [](Em_CmdNovatel& b, Em_CmdList& v) { b.Get_Gnss_Inite(v); },
         {"fix none\r\n", "nmeatalker auto\r\n"}},
        {"ephemeris of one satellite: nothing",
         [](Em_CmdNovatel& b, Em_CmdList& v) { b.Send_Gnss_EphemSat(v, 5); },
         {}},
        {"elevation GPS",
         [](Em_CmdNovatel& b, Em_CmdList& v) { b.Set_Gnss_ElevDgre(v, 15, 1); },
         {"ecutoff 15\r\n", "log psrdopb ontime 5\r\n"}},
        {"elevation GLONASS",
         [](Em_CmdNovatel& b, Em_CmdList& v) { b.Set_Gnss_ElevDgre(v, 15, 2); },
         {"gloecutoff 15\r\n", "log psrdopb ontime 5\r\n"}},
        {"elevation both (3)",
         [](Em_CmdNovatel& b, Em_CmdList& v) { b.Set_Gnss_ElevDgre(v, 7, 3); },
         {"ecutoff 7\r\n", "gloecutoff 7\r\n", "log psrdopb ontime 5\r\n"}},
        {"elevation both (4)",
         [](Em_CmdNovatel& b, Em_CmdList& v) { b.Set_Gnss_ElevDgre(v, 10, 4); },
         {"ecutoff 10\r\n", "gloecutoff 10\r\n", "log psrdopb ontime 5\r\n"}},
        {"elevation other system",
         [](Em_CmdNovatel& b, Em_CmdList& v) { b.Set_Gnss_ElevDgre(v, 10, 9); },
         {"ecutoff 10\r\n", "log psrdopb ontime 5\r\n"}},
        {"lock a satellite out",
         [](Em_CmdNovatel& b, Em_CmdList& v) { b.Set_Gnss_SatUse(v, 12, false, 1); },
         {"lockout 12\r\n"}},
        {"release a satellite",
         [](Em_CmdNovatel& b, Em_CmdList& v) { b.Set_Gnss_SatUse(v, 12, true, 1); },
         {"unlockout 12\r\n"}},
        {"elevation mask query",
         [](Em_CmdNovatel& b, Em_CmdList& v) { b.Get_Gnss_ElevMask(v); },
         {"log psrdopb ontime 5\r\n"}},
        {"unlog all", [](Em_CmdNovatel& b, Em_CmdList& v) { b.Send_Gnss_UnlogData(v); }, {"unlogall thisport\r\n"}},
        {"reset", [](Em_CmdNovatel& b, Em_CmdList& v) { b.Get_Gnss_Reset(v); }, {"nvmrestore\r\n", "freset\r\n"}},
        {"pass-through port 2",
         [](Em_CmdNovatel& b, Em_CmdList& v) { b.Get_Cmd_PassCom(v, 2); },
         {"log passcom2b onchanged\r\n"}},
        {"raw data",
         [](Em_CmdNovatel& b, Em_CmdList& v) { b.Set_Cmd_RawData(v); },
         {"log rangecmpb ontime 5\r\n", "log psrdopb ontime 5\r\n", "log rawephemb ontime 30\r\n"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Build(c.op), c.expected) << c.legend;
    }
}

TEST(CmdNovatel, BaudRates)
{
    const DWORD accepted[] = {4800, 5600, 9600, 14400, 19200, 38400, 57600, 115200, 128000, 256000, 512000};
    for (DWORD baud : accepted) {
        std::string rate = std::to_string(baud);
        EXPECT_EQ(Build([&](Em_CmdNovatel& b, Em_CmdList& v) { b.Set_GNSS_OEMBaud(v, baud); }),
                  (Texts{"com thisport " + rate + "\r\n", "SAVECONFIG\r\n"}));
    }
    for (DWORD baud : {0u, 1200u, 2400u, 56000u, 230400u, 460800u}) {
        EXPECT_TRUE(Build([&](Em_CmdNovatel& b, Em_CmdList& v) { b.Set_GNSS_OEMBaud(v, baud); }).empty()) << baud;
    }
}

// ---- Base and rover ------------------------------------------------------------------

namespace {

// Base with port index 1 (COM2), station id 12, interval 1, mask 10,
// latitude 0.5 rad, longitude -1 rad, height 123.4567 m, baud 115200.
Base_Config TestBase(DWORD format)
{
    Base_Config base = Em_DefaultBaseConfig();
    base.port = 1;
    base.station_id = 12;
    base.interval = 1;
    base.elev_mask = 10;
    base.lat = 0.5;
    base.lon = -1.0;
    base.hgt = 123.4567;
    base.baud = 115200;
    base.format = format;
    return base;
}

// 0.5 rad = 28.64788975654116 deg, -1 rad = -57.29577951308232 deg.
const Texts kBaseCommon = {"log bestposb ontime 1\r\n",
                           "ecutoff 10\r\n",
                           "rtkelevmask user 10\r\n",
                           "gloecutoff 5.0\r\n",
                           "fix position 28.64788976 -57.29577951 123.457\r\n",
                           "unlogall com2\r\n",
                           "log com2 bestposb ontime 5\r\n"};
const Texts kBaseEnd = {"com com2 115200\r\n"};

const Texts kNovatelXLogs = {"log com2 novatelxgpsobsb ontime 1\r\n",
                             "log com2 novatelxgloobsb ontime 1\r\n",
                             "log com2 novatelxbdsobsb ontime 1\r\n",
                             "log com2 novatelxrefb  ontime 10\r\n"};

}  // namespace

TEST(CmdNovatel, BaseStartPerCorrectionFormat)
{
    struct Case {
        const char* legend;
        DWORD format;
        DWORD family;
        Texts output;  // between the common commands and the baud
    };
    const Case cases[] = {
        {"CMR",
         3,
         1,
         {"dgpstxid cmr 12\r\n",
          "log com2 cmrobsb ontime 1\r\n",
          "log com2 cmrrefb ontime 10\r\n",
          "log com2 cmrdescb ontime 10 5\r\n"}},
        {"CMR+",
         6,
         1,
         {"dgpstxid cmr 12\r\n",
          "log com2 cmrobsb ontime 1\r\n",
          "log com2 cmrplusb ontime 10\r\n",
          "log com2 cmrdescb ontime 10 5\r\n"}},
        {"RTCM",
         4,
         1,
         {"dgpstxid rtcm 12\r\n",
          "log com2 rtcm3b ontime 10\r\n",
          "log com2 rtcm22b ontime 10 7\r\n",
          "log com2 rtcm1 ontime 5\r\n",
          "log com2 rtcm1819b ontime 2\r\n",
          "log com2 rtcm31b ontime 2\r\n",
          "log com2 rtcm32b ontime 2\r\n"}},
        {"RTCA: the id is the port number",
         5,
         1,
         {"dgpstxid rtca 2\r\n",
          "log com2 rtcaobsb ontime 1\r\n",
          "log com2 rtcaobs2b ontime 2\r\n",
          "log com2 rtcarefb ontime 10\r\n",
          "log com2 rtca1b ontime 10 3\r\n"}},
        {"RTCM 3, board variant 2",
         7,
         2,
         {"dgpstxid rtcmv3 12\r\n",
          "log com2 rtcm1004b ontime 1\r\n",
          "log com2 rtcm1012b ontime 1\r\n",
          "log com2 rtcm1006b ontime 10\r\n",
          "log com2 rtcm1008b ontime 10\r\n",
          "log com2 rtcm1033b ontime 10\r\n"}},
        {"RTCM 3, board variant 1",
         7,
         1,
         {"dgpstxid rtcmv3 12\r\n", "log com2 rtcm1004b ontime 1\r\n", "log com2 rtcm1005b ontime 10\r\n"}},
        {"RTCM 3, other variant",
         7,
         0,
         {"dgpstxid rtcmv3 12\r\n", "log com2 rtcm1004b ontime 1\r\n", "log com2 rtcm1005b ontime 10\r\n"}},
        {"RTCM type 1 only", 11, 1, {"dgpstxid rtcm 12\r\n", "log com2 rtcm1 ontime 1\r\n"}},
        {"NovAtel X", 13, 1, kNovatelXLogs},
        {"unknown format: no output", 99, 1, {}},
    };
    for (const Case& c : cases) {
        Texts got = Build(
            [&](Em_CmdNovatel& b, Em_CmdList& v) {
                b.BaseConfig() = TestBase(c.format);
                b.Get_Gnss_StartBase(v);
            },
            c.family);
        EXPECT_EQ(got, Concat(Concat(kBaseCommon, c.output), kBaseEnd)) << c.legend;
    }
}

TEST(CmdNovatel, BaseUsesItsOwnPortIntervalAndPosition)
{
    Texts got = Build([](Em_CmdNovatel& b, Em_CmdList& v) {
        Base_Config base = TestBase(3);
        base.port = 0;
        base.interval = 5;
        base.elev_mask = 0;
        base.lat = -0.25;
        base.lon = 2.0;
        base.hgt = -10.0;
        base.baud = 9600;
        b.BaseConfig() = base;
        b.Get_Gnss_StartBase(v);
    });
    EXPECT_EQ(got,
              (Texts{"log bestposb ontime 1\r\n",
                     "ecutoff 0\r\n",
                     "rtkelevmask user 0\r\n",
                     "gloecutoff 5.0\r\n",
                     "fix position -14.32394488 114.59155903 -10.000\r\n",
                     "unlogall com1\r\n",
                     "log com1 bestposb ontime 5\r\n",
                     "dgpstxid cmr 12\r\n",
                     "log com1 cmrobsb ontime 5\r\n",
                     "log com1 cmrrefb ontime 10\r\n",
                     "log com1 cmrdescb ontime 10 5\r\n",
                     "com com1 9600\r\n"}));
}

TEST(CmdNovatel, RoverStartPerCorrectionFormat)
{
    struct Case {
        const char* legend;
        DWORD format;
        DWORD family;
        int32_t iono;
        Texts expected;
    };
    // Rover: port index 2 (COM3), mask 7.
    const Texts head = {"ecutoff 7\r\n", "rtkelevmask user 7\r\n"};
    const Case cases[] = {
        {"CMR, quiet",
         3,
         1,
         0,
         Concat(head,
                {"ionocondition quiet\r\n",
                 "gloecutoff 5.0\r\n",
                 "rtksource cmr any\r\n",
                 "psrdiffsource cmr any\r\n",
                 "INTERFACEMODE COM3 CMR NOVATEL\r\n"})},
        {"RTCM, normal",
         4,
         1,
         1,
         Concat(head,
                {"ionocondition normal\r\n",
                 "gloecutoff 5.0\r\n",
                 "rtksource rtcm any\r\n",
                 "psrdiffsource rtcm any\r\n",
                 "INTERFACEMODE COM3 RTCM NOVATEL\r\n"})},
        {"RTCA, disturbed",
         5,
         1,
         2,
         Concat(head,
                {"ionocondition disturbed\r\n",
                 "gloecutoff 5.0\r\n",
                 "rtksource rtca any\r\n",
                 "psrdiffsource rtca any\r\n",
                 "INTERFACEMODE COM3 RTCA NOVATEL\r\n"})},
        {"RTCM 3 on variant 1, no ionosphere",
         7,
         1,
         3,
         Concat(head,
                {"gloecutoff 5.0\r\n",
                 "rtksource rtcmv3 any\r\n",
                 "psrdiffsource rtcmv3 any\r\n",
                 "INTERFACEMODE COM3 RTCMV3 NOVATEL\r\n"})},
        {"RTCM 3 on variant 2: automatic interface",
         7,
         2,
         -1,
         Concat(head,
                {"gloecutoff 5.0\r\n",
                 "rtksource rtcmv3 any\r\n",
                 "psrdiffsource rtcmv3 any\r\n",
                 "INTERFACEMODE COM3 AUTO NOVATEL\r\n"})},
        {"NovAtel X on COM2",
         13,
         1,
         0,
         Concat(Concat(head, {"ionocondition quiet\r\n", "gloecutoff 5.0\r\n", "interfacemode com2 novatelx none\r\n"}),
                kNovatelXLogs)},
        {"CMR+ is detected by the board",
         6,
         1,
         0,
         Concat(head,
                {"ionocondition quiet\r\n",
                 "gloecutoff 5.0\r\n",
                 "rtksource auto any\r\n",
                 "psrdiffsource auto any\r\n",
                 "INTERFACEMODE COM3 AUTO NOVATEL\r\n"})},
        {"format 99: automatic input",
         99,
         1,
         0,
         Concat(head,
                {"ionocondition quiet\r\n",
                 "gloecutoff 5.0\r\n",
                 "rtksource auto any\r\n",
                 "psrdiffsource auto any\r\n",
                 "INTERFACEMODE COM3 AUTO NOVATEL\r\n"})},
    };
    for (const Case& c : cases) {
        Texts got = Build(
            [&](Em_CmdNovatel& b, Em_CmdList& v) {
                Rover_Config rover = Em_DefaultRoverConfig();
                rover.port = 2;
                rover.elev_mask = 7;
                rover.format = c.format;
                rover.iono = c.iono;
                b.RoverConfig() = rover;
                b.Get_Gnss_StartRover(v);
            },
            c.family);
        EXPECT_EQ(got, c.expected) << c.legend;
    }
}

TEST(CmdNovatel, DefaultSettingsAndAppendingToTheCallersVector)
{
    // Defaults: rover CMR on port index 1 (COM2), mask 5, quiet ionosphere.
    Em_CmdNovatel builder;
    Em_CmdList cmds;
    _STR_CMD earlier{};
    earlier.length = 1;
    earlier.data[0] = 'x';
    cmds.push_back(earlier);
    builder.Get_Gnss_StartRover(cmds);
    ASSERT_FALSE(cmds.empty());
    EXPECT_EQ(cmds[0].data[0], 'x');  // the caller's records stay in front
    Texts got = Records(Em_CmdList(cmds.begin() + 1, cmds.end()));
    EXPECT_EQ(got,
              (Texts{"ecutoff 5\r\n",
                     "rtkelevmask user 5\r\n",
                     "ionocondition quiet\r\n",
                     "gloecutoff 5.0\r\n",
                     "rtksource cmr any\r\n",
                     "psrdiffsource cmr any\r\n",
                     "INTERFACEMODE COM2 CMR NOVATEL\r\n"}));
}

// Through the engine: a NovAtel board object builds its commands here, with
// the board variant set to 1 (RTCM 3 rover input on its own interface mode).
TEST(CmdNovatel, ReachedThroughTheEngine)
{
    Em_Gnss gnss(GNSS_MANUFACTURER_OTHER, MAINBD_NOVATEL);
    Em_CmdList cmds;
    gnss.Get_Gnss_Inite(cmds);
    EXPECT_EQ(Records(cmds), (Texts{"fix none\r\n", "nmeatalker auto\r\n"}));

    Rover_Config rover = Em_DefaultRoverConfig();
    rover.format = 7;
    rover.port = 0;
    gnss.Set_Gnss_RvCfg(rover);
    cmds.clear();
    gnss.Get_Gnss_StartRover(cmds);
    Texts got = Records(cmds);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), "INTERFACEMODE COM1 RTCMV3 NOVATEL\r\n");
}
