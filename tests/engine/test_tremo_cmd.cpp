// Own raw board command builder: every operation's exact records, in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/tremo/Em_CmdTremo.h"
#include "tests/engine/cmd_text_records.h"

using namespace Tessary2011::VnParse;

namespace {

using cmd_test::Texts;

// The controller's "$$IM" frames around board commands: "$$IM", address
// 0x18, length 1, data byte, XOR of the five bytes after "$$", CR LF.
std::string ImFrame(uint8_t data)
{
    // The checksum covers only these five bytes, not the leading "$$". For data 1 the running XOR
    // is 0x49^0x4D = 0x04, then ^0x18 = 0x1C, ^0x01 = 0x1D, ^0x01 = 0x1C. For data 2 the last step
    // gives 0x1F instead.
    const uint8_t body[] = {'I', 'M', 0x18, 0x01, data};
    uint8_t x = 0;
    for (uint8_t b : body)
        x ^= b;
    std::string f = "$$";
    // The append takes an explicit size, so every body byte is copied, a zero data byte included.
    f.append(reinterpret_cast<const char*>(body), sizeof body);
    // The checksum goes in as one raw byte right after the body and before CR LF.
    f += static_cast<char>(x);
    f += "\r\n";
    return f;
}
// Both frames are built once and reused as the opening (kIm1) and closing (kIm2) records that the
// framed tasks expect.
const std::string kIm1 = ImFrame(1);
const std::string kIm2 = ImFrame(2);

// Records as texts; each must carry the 50 ms delay and zeros after its bytes.
Texts Records(const Em_CmdList& cmds) { return cmd_test::TextRecords(cmds, cmd_test::LengthBound::Unchecked); }

// The command list is fresh for each call. The builder is passed in so a test can set RoverConfig
// or BaseConfig on it before the operation runs.
template <typename Op>
Texts Build(Op op, Em_CmdTremo& builder)
{
    Em_CmdList cmds;
    op(builder, cmds);
    return Records(cmds);
}

// This overload uses a default-constructed builder, for operations that need no preset
// configuration.
template <typename Op>
Texts Build(Op op)
{
    Em_CmdTremo builder;
    return Build(op, builder);
}

}  // namespace

// The helper is checked against literal bytes, so a mistake in ImFrame cannot pass unseen in both
// the expected and the built records.
TEST(CmdTremo, ControllerFramesAreTheTenPublishedBytes)
{
    EXPECT_EQ(kIm1, std::string("\x24\x24\x49\x4D\x18\x01\x01\x1C\x0D\x0A", 10));
    EXPECT_EQ(kIm2, std::string("\x24\x24\x49\x4D\x18\x01\x02\x1F\x0D\x0A", 10));
}

// Each framed task must produce kIm1, then its own commands in order, then kIm2.
TEST(CmdTremo, FramedTasks)
{
    // inner lists only the board commands between the two controller frames.
    struct Case {
        const char* name;
        void (*op)(Em_CmdTremo&, Em_CmdList&);
        Texts inner;
    };
    // In the elevation cases the system code picks the command: 1 gives "ecutoff" and 2 gives
    // "gloecutoff". Code 4 also yields a single "gloecutoff" record.
    const Case cases[] = {
        {"init",
         [](Em_CmdTremo& b, Em_CmdList& c) { b.Get_Gnss_Inite(c); },
         {"unlogall\r\n", "log bestposb ontime 1\r\n", "log satmsgb ontime 5\r\n", "log psrdopb ontime 5\r\n"}},
        {"elevation GPS", [](Em_CmdTremo& b, Em_CmdList& c) { b.Set_Gnss_ElevDgre(c, 15, 1); }, {"ecutoff 15\r\n"}},
        {"elevation GLONASS",
         [](Em_CmdTremo& b, Em_CmdList& c) { b.Set_Gnss_ElevDgre(c, 12, 2); },
         {"gloecutoff 12\r\n"}},
        {"elevation both", [](Em_CmdTremo& b, Em_CmdList& c) { b.Set_Gnss_ElevDgre(c, 10, 4); }, {"gloecutoff 10\r\n"}},
        {"elevation mask query", [](Em_CmdTremo& b, Em_CmdList& c) { b.Get_Gnss_ElevMask(c); }, {"log psrdopb\r\n"}},
        {"unlog", [](Em_CmdTremo& b, Em_CmdList& c) { b.Send_Gnss_UnlogData(c); }, {"unlogall\r\n"}},
        {"reset", [](Em_CmdTremo& b, Em_CmdList& c) { b.Get_Gnss_Reset(c); }, {"freset\r\n"}},
    };
    // The expected list is rebuilt for each case, so one case's inner commands never carry over
    // into the next.
    for (const Case& c : cases) {
        Texts expected{kIm1};
        expected.insert(expected.end(), c.inner.begin(), c.inner.end());
        expected.push_back(kIm2);
        EXPECT_EQ(Build(c.op), expected) << c.name;
    }
}

// Setting the position rate sends exactly one record with no controller frames around it.
TEST(CmdTremo, PositionRateHasNoControllerFrames)
{
    struct Case {
        GNSS_FRQ frq;
        const char* text;
    };
    // Hertz rates become a period in seconds: 5 Hz is "0.2" and 2 Hz is "0.5". OFF, 10 Hz and 30 s
    // all fall back to "ontime 1".
    const Case cases[] = {
        {GNSS_FRQ_5HZ, "log bestposb ontime 0.2\r\n"},
        {GNSS_FRQ_1HZ, "log bestposb ontime 1\r\n"},
        {GNSS_FRQ_2S, "log bestposb ontime 2\r\n"},
        {GNSS_FRQ_5S, "log bestposb ontime 5\r\n"},
        {GNSS_FRQ_10S, "log bestposb ontime 10\r\n"},
        {GNSS_FRQ_2HZ, "log bestposb ontime 0.5\r\n"},
        {GNSS_FRQ_OFF, "log bestposb ontime 1\r\n"},
        {GNSS_FRQ_10HZ, "log bestposb ontime 1\r\n"},
        {GNSS_FRQ_30S, "log bestposb ontime 1\r\n"},
    };
    // The lambda captures the case by reference; the rate is printed on failure to name the case.
    for (const Case& c : cases)
        EXPECT_EQ(Build([&](Em_CmdTremo& b, Em_CmdList& l) { b.Set_Gnss_PosFrq(l, c.frq); }), Texts{c.text}) << c.frq;
}

// Per the test, a satellite is kept out when the flag is false and let back in when it is true.
TEST(CmdTremo, SatelliteUseAsTheNovatelBoard)
{
    // The last argument, 1, selects the same satellite system in both calls.
    EXPECT_EQ(Build([](Em_CmdTremo& b, Em_CmdList& c) { b.Set_Gnss_SatUse(c, 7, false, 1); }), Texts{"lockout 7\r\n"});
    EXPECT_EQ(Build([](Em_CmdTremo& b, Em_CmdList& c) { b.Set_Gnss_SatUse(c, 7, true, 1); }), Texts{"unlockout 7\r\n"});
}

// Every operation here is called on one shared list. The single emptiness check then proves that
// none of them appends a record.
TEST(CmdTremo, EmptyTasksAppendNothing)
{
    Em_CmdTremo b;
    Em_CmdList c;
    b.Send_Gnss_Obs(c, GNSS_FRQ_1HZ);
    b.Send_Gnss_Ephemeris(c, GNSS_FRQ_1HZ);
    b.Send_Gnss_EphemSat(c, 3);
    // An all-ones mask with a valid rate still produces nothing.
    b.Set_Gnss_Nmea(c, 0xFFFFFFFFu, GNSS_FRQ_1HZ);
    b.Get_Cmd_PassCom(c, 1);
    b.Set_GNSS_OEMBaud(c, 115200);
    b.Set_Cmd_RawData(c);
    EXPECT_TRUE(c.empty());
}

// The correction format picks only the "rtksource" record; the other rover-start records stay
// fixed.
TEST(CmdTremo, RoverStartByCorrectionFormat)
{
    struct Case {
        DWORD format;
        const char* source;
    };
    // CMR+ and an unknown format (0) both fall through to "rtcmv3".
    const Case cases[] = {
        {CORR_CMR, "rtksource cmr\r\n"},
        {CORR_RTCM2, "rtksource rtcm\r\n"},
        {CORR_RTCM3, "rtksource rtcmv3\r\n"},
        {CORR_CMRPLUS, "rtksource rtcmv3\r\n"},
        {0, "rtksource rtcmv3\r\n"},
    };
    for (const Case& c : cases) {
        // A new builder for each case keeps one case's format out of the next.
        Em_CmdTremo b;
        b.RoverConfig().format = c.format;
        const Texts expected{kIm1,
                             c.source,
                             "unlogall\r\n",
                             "set diffmatchmode asynch\r\n",
                             "log rawephemb onchanged\r\n",
                             "log diffmsgb ontime 1\r\n",
                             "log refstationb ontime 5\r\n",
                             kIm2};
        EXPECT_EQ(Build([](Em_CmdTremo& x, Em_CmdList& l) { x.Get_Gnss_StartRover(l); }, b), expected) << c.format;
    }
}

// Base at 30 deg N, 114 deg E (in radians), 25.5 m; cutoff 10 deg; port index 1.
TEST(CmdTremo, BaseStartByFormatAndOutputLink)
{
    // Base start puts its cutoffs and fixed position before the opening controller frame and sends
    // no closing frame. The GLONASS cutoff is always "5.0". The position is printed in degrees
    // with 8 decimals and a 3-decimal height. Port index 1 appears as "com2".
    const Texts head{"ecutoff 10\r\n",
                     "rtkelevmask user 10\r\n",
                     "gloecutoff 5.0\r\n",
                     "fix position 30.00000000 114.00000000 25.500\r\n",
                     kIm1,
                     "unlogall com2\r\n"};
    struct Case {
        DWORD format;
        DWORD link;
        Texts tail;
    };
    // Output link 0 logs to com2, 1 logs to gprs, and 2 logs to both, com2 first. RTCA, or link 3,
    // adds no log records after the head.
    const Case cases[] = {
        {CORR_CMR, 0, {"log com2 cmrdatarefb ontime 5\r\n", "log com2 cmrdataobsb ontime 1\r\n"}},
        {CORR_CMRPLUS, 1, {"log gprs cmrdatarefb ontime 5\r\n", "log gprs cmrdataobsb ontime 1\r\n"}},
        {CORR_RTCM2, 0, {"log com2 rtcmdata3b ontime 5\r\n", "log com2 rtcmdata1819b ontime 1\r\n"}},
        {CORR_RTCM2, 1, {"log gprs rtcmdata3b ontime 5\r\n", "log gprs rtcmdata1819b ontime 1\r\n"}},
        {CORR_RTCM3, 0, {"log com2 rtcmdata1004b ontime 1\r\n", "log com2 rtcmdata1005b ontime 5\r\n"}},
        {CORR_RTCM3,
         2,
         {"log com2 rtcmdata1004b ontime 1\r\n",
          "log com2 rtcmdata1005b ontime 5\r\n",
          "log gprs rtcmdata1004b ontime 1\r\n",
          "log gprs rtcmdata1005b ontime 5\r\n"}},
        {CORR_CMR,
         2,
         {"log com2 cmrdatarefb ontime 5\r\n",
          "log com2 cmrdataobsb ontime 1\r\n",
          "log gprs cmrdatarefb ontime 5\r\n",
          "log gprs cmrdataobsb ontime 1\r\n"}},
        {CORR_RTCA, 0, {}},
        {CORR_CMR, 3, {}},
    };
    for (const Case& c : cases) {
        Em_CmdTremo b;
        Base_Config& base = b.BaseConfig();
        // 57.29577951308232 is degrees per radian, so lat holds 30 degrees in radians. The builder
        // prints it back as "30.00000000".
        base.lat = 30.0 / 57.29577951308232;
        base.lon = 114.0 / 57.29577951308232;
        base.hgt = 25.5;
        base.elev_mask = 10;
        base.port = 1;
        base.format = c.format;
        base.output_link = c.link;
        Texts expected = head;
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(Build([](Em_CmdTremo& x, Em_CmdList& l) { x.Get_Gnss_StartBase(l); }, b), expected)
            << "format " << c.format << " link " << c.link;
    }
}

// The GLONASS cutoff of a base start is a command of its own: it ends with
// CR LF, so the board does not read the fixed position as part of it.
TEST(CmdTremo, BaseStartGlonassCutoffIsTerminated)
{
    // A default builder is used here, with no base configuration set.
    Em_CmdTremo b;
    Em_CmdList c;
    b.Get_Gnss_StartBase(c);
    const Texts texts = Records(c);
    // At least four records are required, so texts[2] exists and the position record follows it.
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ(texts[2], "gloecutoff 5.0\r\n");
    for (const std::string& t : texts) {
        // rfind from position 0 is a prefix test. Controller frames are binary and are skipped.
        if (t.rfind("$$", 0) == 0)
            continue;
        // The size check keeps substr from starting before the beginning of a text shorter than
        // two bytes.
        EXPECT_GE(t.size(), 2u);
        EXPECT_EQ(t.substr(t.size() - 2), "\r\n") << t;
    }
}
