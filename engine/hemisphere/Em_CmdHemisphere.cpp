#include "engine/hemisphere/Em_CmdHemisphere.h"

#include <string>

#include "platform/text.h"

namespace Tessary2011 {
namespace VnParse {

namespace {

using tessary::FormatNarrow;

// Board status, elevation mask among it; answered with "$>JSHOW,..." lines.
const char kShow[] = "$JSHOW\r\n";
// Binary blocks at 2 Hz: raw observations (96), GPS ephemeris (95); the
// channel status block (99) at 1 Hz.
const char kObservations[] = "$JBIN,96,0.5\r\n";
const char kEphemeris[] = "$JBIN,95,0.5\r\n";
const char kChannels[] = "$JBIN,99,1\r\n";
const char kUnlog[] = "$JOFF,THISPORT\r\n";
const char kReset[] = "$JRESET\r\n";

// GGA output: messages per second.
struct PosRateRow {
    int32_t frq;
    int perSecond;
};
const PosRateRow kPosRates[] = {
    {GNSS_FRQ_10HZ, 10},
    {GNSS_FRQ_5HZ, 5},
    {GNSS_FRQ_2HZ, 2},
};
constexpr int kPosRateOther = 1;

// NMEA output: messages per second, printed with one decimal.
struct NmeaRateRow {
    int32_t frq;
    double hz;
};
const NmeaRateRow kNmeaRates[] = {
    {GNSS_FRQ_10HZ, 10.0},
    {GNSS_FRQ_5HZ, 5.0},
    {GNSS_FRQ_2S, 0.5},
    {GNSS_FRQ_5S, 0.2},
    {GNSS_FRQ_10S, 0.1},
    {GNSS_FRQ_2HZ, 2.0},
};
constexpr double kNmeaRateOther = 1.0;

// NMEA sentences by mask bit, in the order the commands go out.
struct NmeaRow {
    DWORD bit;
    const char* sentence;
};
const NmeaRow kNmea[] = {
    {0x1, "GPGGA"},
    {0x2, "GPGLL"},
    {0x2000, "GPGRS"},
    {0x10, "GPGSA"},
    {0x20, "GPGST"},
    {0x40, "GPGSV"},
    {0x100, "GPRMC"},
    {0x200, "GPVTG"},
    {0x400, "GPZDA"},
    {0x10000, "GPGNS"},
    {0x20000, "GPRRE"},
    {0x800, "GPALM"},
    {0x1000, "GPRMB"},
};

// Differential source of a rover: the source is cleared first, then set.
// "WASS" and "THIS PORT" are the texts these boards have always been sent.
struct RoverRow {
    int32_t mode;
    const char* commands[2];
};
const RoverRow kRover[] = {
    {0, {"$JDIFF,NONE\r\n", "$JDIFF,RTK\r\n"}},
    {1, {"$JDIFF,NONE\r\n", "$JDIFF,WASS\r\n"}},
    {2, {"$JDIFF,NONE\r\n", "$JDIFF,THIS PORT\r\n"}},
};

void Text(Em_CmdList& cmds, const std::string& text) { Em_Cmd::AppendText(cmds, text.c_str()); }

}  // namespace

void Em_CmdHemisphere::Get_Gnss_Inite(Em_CmdList& cmds) { AppendText(cmds, kShow); }

void Em_CmdHemisphere::Set_Gnss_PosFrq(Em_CmdList& cmds, GNSS_FRQ frq)
{
    int perSecond = kPosRateOther;
    for (const PosRateRow& row : kPosRates)
        if (row.frq == frq)
            perSecond = row.perSecond;
    Text(cmds, FormatNarrow("$JASC,GPGGA,%d\r\n", perSecond));
}

void Em_CmdHemisphere::Send_Gnss_Obs(Em_CmdList& cmds, GNSS_FRQ) { AppendText(cmds, kObservations); }

void Em_CmdHemisphere::Send_Gnss_Ephemeris(Em_CmdList& cmds, GNSS_FRQ) { AppendText(cmds, kEphemeris); }

void Em_CmdHemisphere::Send_Gnss_EphemSat(Em_CmdList&, int) {}

void Em_CmdHemisphere::Set_Gnss_ElevDgre(Em_CmdList& cmds, DWORD degrees, int)
{
    Text(cmds, FormatNarrow("$JMASK,%d\r\n", static_cast<int>(degrees)));
}

void Em_CmdHemisphere::Set_Gnss_SatUse(Em_CmdList&, int, bool, int) {}

void Em_CmdHemisphere::Set_Gnss_Nmea(Em_CmdList& cmds, DWORD sentenceMask, GNSS_FRQ frq)
{
    double hz = kNmeaRateOther;
    for (const NmeaRateRow& row : kNmeaRates)
        if (row.frq == frq)
            hz = row.hz;
    for (const NmeaRow& row : kNmea)
        if (sentenceMask & row.bit)
            Text(cmds, FormatNarrow("$JASC,%s,%0.1f\r\n", row.sentence, hz));
}

void Em_CmdHemisphere::Get_Gnss_ElevMask(Em_CmdList& cmds) { AppendText(cmds, kShow); }

void Em_CmdHemisphere::Send_Gnss_UnlogData(Em_CmdList& cmds) { AppendText(cmds, kUnlog); }

void Em_CmdHemisphere::Get_Gnss_StartBase(Em_CmdList&) {}

void Em_CmdHemisphere::Get_Gnss_StartRover(Em_CmdList& cmds)
{
    const int32_t mode = m_rover.diff_mode;
    for (const RoverRow& row : kRover)
        if (row.mode == mode)
            for (const char* text : row.commands)
                AppendText(cmds, text);
}

void Em_CmdHemisphere::Get_Gnss_Reset(Em_CmdList& cmds) { AppendText(cmds, kReset); }

void Em_CmdHemisphere::Set_Cmd_RawData(Em_CmdList& cmds)
{
    AppendText(cmds, kChannels);
    AppendText(cmds, kObservations);
    AppendText(cmds, kEphemeris);
}

}  // namespace VnParse
}  // namespace Tessary2011
