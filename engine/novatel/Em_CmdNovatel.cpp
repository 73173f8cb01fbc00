#include "engine/novatel/Em_CmdNovatel.h"

#include <string>

#include "platform/text.h"

namespace Tessary2011 {
namespace VnParse {

namespace {

using tessary::FormatNarrow;

constexpr double kDegPerRad = 57.29577951308232;

// Output rates in seconds, per log kind.
struct RateRow {
    int32_t frq;
    const char* position;  // bestposb interval as the command writes it
    double nmea;
    double observations;
    double ephemeris;
};
const RateRow kRates[] = {
    {GNSS_FRQ_10HZ, "1", 0.1, 1.0, 1.0},
    {GNSS_FRQ_5HZ, "0.2", 0.2, 0.2, 0.2},
    {GNSS_FRQ_1HZ, "1", 1.0, 1.0, 1.0},
    {GNSS_FRQ_2S, "2", 2.0, 2.0, 2.0},
    {GNSS_FRQ_5S, "5", 5.0, 5.0, 5.0},
    {GNSS_FRQ_10S, "10", 10.0, 10.0, 10.0},
    {GNSS_FRQ_2HZ, "0.5", 0.5, 0.5, 0.5},
    {GNSS_FRQ_30S, "1", 1.0, 1.0, 30.0},
};
const RateRow kOtherRate = {0, "1", 1.0, 1.0, 1.0};  // any rate not in the table

const RateRow& Rate(GNSS_FRQ frq)
{
    for (const RateRow& row : kRates) {
        if (row.frq == frq) {
            return row;
        }
    }
    return kOtherRate;
}

void Text(Em_CmdList& cmds, const std::string& text) { Em_Cmd::AppendText(cmds, text.c_str()); }

// NMEA sentences in the order the commands go out.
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
    {0x800, "GPALM"},
    {0x1000, "GPRMB"},
    {0x10000, "GPGNS"},
    {0x20000, "GPRRE"},
};
constexpr DWORD kAlmanacBit = 0x800;

// A base correction log: a format with up to two numbers, each chosen below.
enum Arg { NONE, PORT, ID, INTERVAL, INTERVAL_PLUS_1 };
struct BaseLog {
    const char* format;
    Arg first;
    Arg second;
};

// NovAtel X observation and reference logs, always on COM2 (the blanks before
// "ontime" in the reference log are as the board has always been sent them).
const BaseLog kNovatelX[] = {
    {"log com2 novatelxgpsobsb ontime 1\r\n", NONE, NONE},
    {"log com2 novatelxgloobsb ontime 1\r\n", NONE, NONE},
    {"log com2 novatelxbdsobsb ontime 1\r\n", NONE, NONE},
    {"log com2 novatelxrefb  ontime 10\r\n", NONE, NONE},
};

const BaseLog kBaseCmr[] = {
    {"dgpstxid cmr %d\r\n", ID, NONE},
    {"log com%d cmrobsb ontime %d\r\n", PORT, INTERVAL},
    {"log com%d cmrrefb ontime 10\r\n", PORT, NONE},
    {"log com%d cmrdescb ontime 10 5\r\n", PORT, NONE},
};
const BaseLog kBaseCmrPlus[] = {
    {"dgpstxid cmr %d\r\n", ID, NONE},
    {"log com%d cmrobsb ontime %d\r\n", PORT, INTERVAL},
    {"log com%d cmrplusb ontime 10\r\n", PORT, NONE},
    {"log com%d cmrdescb ontime 10 5\r\n", PORT, NONE},
};
const BaseLog kBaseRtcm[] = {
    {"dgpstxid rtcm %d\r\n", ID, NONE},
    {"log com%d rtcm3b ontime 10\r\n", PORT, NONE},
    {"log com%d rtcm22b ontime 10 7\r\n", PORT, NONE},
    {"log com%d rtcm1 ontime 5\r\n", PORT, NONE},
    {"log com%d rtcm1819b ontime %d\r\n", PORT, INTERVAL_PLUS_1},
    {"log com%d rtcm31b ontime 2\r\n", PORT, NONE},
    {"log com%d rtcm32b ontime 2\r\n", PORT, NONE},
};
// The RTCA station id is the port number: kept as the boards have been set up.
const BaseLog kBaseRtca[] = {
    {"dgpstxid rtca %d\r\n", PORT, NONE},
    {"log com%d rtcaobsb ontime %d\r\n", PORT, INTERVAL},
    {"log com%d rtcaobs2b ontime %d\r\n", PORT, INTERVAL_PLUS_1},
    {"log com%d rtcarefb ontime 10\r\n", PORT, NONE},
    {"log com%d rtca1b ontime 10 3\r\n", PORT, NONE},
};
const BaseLog kBaseRtcm3Variant2[] = {
    {"dgpstxid rtcmv3 %d\r\n", ID, NONE},
    {"log com%d rtcm1004b ontime %d\r\n", PORT, INTERVAL},
    {"log com%d rtcm1012b ontime 1\r\n", PORT, NONE},
    {"log com%d rtcm1006b ontime 10\r\n", PORT, NONE},
    {"log com%d rtcm1008b ontime 10\r\n", PORT, NONE},
    {"log com%d rtcm1033b ontime 10\r\n", PORT, NONE},
};
const BaseLog kBaseRtcm3[] = {
    {"dgpstxid rtcmv3 %d\r\n", ID, NONE},
    {"log com%d rtcm1004b ontime %d\r\n", PORT, INTERVAL},
    {"log com%d rtcm1005b ontime 10\r\n", PORT, NONE},
};
const BaseLog kBaseRtcmType1[] = {
    {"dgpstxid rtcm %d\r\n", ID, NONE},
    {"log com%d rtcm1 ontime 1\r\n", PORT, NONE},
};

template <size_t N>
void AppendLogs(Em_CmdList& cmds, const BaseLog (&logs)[N], int port, int id, int interval)
{
    auto value = [&](Arg arg) {
        switch (arg) {
        case PORT: return port;
        case ID: return id;
        case INTERVAL: return interval;
        case INTERVAL_PLUS_1: return interval + 1;
        case NONE: break;
        }
        return 0;
    };
    for (const BaseLog& log : logs) {
        Text(cmds, FormatNarrow(log.format, value(log.first), value(log.second)));
    }
}

// Correction input of a rover: the two source commands and the interface mode
// of the input port.
struct RoverInput {
    DWORD format;
    const char* rtkSource;
    const char* psrDiffSource;
    const char* interfaceMode;  // with the port number
};
const RoverInput kRoverInputs[] = {
    {CORR_CMR, "rtksource cmr any\r\n", "psrdiffsource cmr any\r\n", "INTERFACEMODE COM%d CMR NOVATEL\r\n"},
    {CORR_RTCM2, "rtksource rtcm any\r\n", "psrdiffsource rtcm any\r\n", "INTERFACEMODE COM%d RTCM NOVATEL\r\n"},
    {CORR_RTCA, "rtksource rtca any\r\n", "psrdiffsource rtca any\r\n", "INTERFACEMODE COM%d RTCA NOVATEL\r\n"},
    {CORR_RTCM3, "rtksource rtcmv3 any\r\n", "psrdiffsource rtcmv3 any\r\n", "INTERFACEMODE COM%d RTCMV3 NOVATEL\r\n"},
};
const RoverInput kRoverAuto = {
    0, "rtksource auto any\r\n", "psrdiffsource auto any\r\n", "INTERFACEMODE COM%d AUTO NOVATEL\r\n"};

const char* const kIonoConditions[] = {
    "ionocondition quiet\r\n", "ionocondition normal\r\n", "ionocondition disturbed\r\n"};

const DWORD kBauds[] = {4800, 5600, 9600, 14400, 19200, 38400, 57600, 115200, 128000, 256000, 512000};

}  // namespace

void Em_CmdNovatel::Get_Gnss_Inite(Em_CmdList& cmds)
{
    Text(cmds, "fix none\r\n");
    Text(cmds, "nmeatalker auto\r\n");
}

void Em_CmdNovatel::Set_Gnss_PosFrq(Em_CmdList& cmds, GNSS_FRQ frq)
{
    if (frq == GNSS_FRQ_OFF) {
        Text(cmds, "unlog bestposb\r\n");
        return;
    }
    Text(cmds, FormatNarrow("log bestposb ontime %s\r\n", Rate(frq).position));
}

void Em_CmdNovatel::Send_Gnss_Obs(Em_CmdList& cmds, GNSS_FRQ frq)
{
    if (frq == GNSS_FRQ_OFF) {
        Text(cmds, "unlog rangecmpb\r\n");
        return;
    }
    Text(cmds, FormatNarrow("log rangecmpb ontime %f\r\n", Rate(frq).observations));
}

void Em_CmdNovatel::Send_Gnss_Ephemeris(Em_CmdList& cmds, GNSS_FRQ frq)
{
    if (frq == GNSS_FRQ_OFF) {
        Text(cmds, "unlog rawephemb\r\n");
        return;
    }
    Text(cmds, FormatNarrow("log rawephemb ontime %f\r\n", Rate(frq).ephemeris));
}

void Em_CmdNovatel::Send_Gnss_EphemSat(Em_CmdList&, int) {}

void Em_CmdNovatel::Set_Gnss_ElevDgre(Em_CmdList& cmds, DWORD degrees, int systems)
{
    int angle = static_cast<int>(degrees);
    if (systems != 2) {
        Text(cmds, FormatNarrow("ecutoff %d\r\n", angle));
    }
    if (systems == 2 || systems == 3 || systems == 4) {
        Text(cmds, FormatNarrow("gloecutoff %d\r\n", angle));
    }
    Text(cmds, "log psrdopb ontime 5\r\n");
}

void Em_CmdNovatel::Set_Gnss_SatUse(Em_CmdList& cmds, int satellite, bool use, int)
{
    Text(cmds, FormatNarrow(use ? "unlockout %d\r\n" : "lockout %d\r\n", satellite));
}

void Em_CmdNovatel::Set_Gnss_Nmea(Em_CmdList& cmds, DWORD sentenceMask, GNSS_FRQ frq)
{
    for (const NmeaRow& row : kNmea) {
        if ((sentenceMask & row.bit) == 0) {
            continue;
        }
        if (row.bit == kAlmanacBit) {
            Text(cmds, "LOG GPALM ONCHANGED\r\n");  // whatever the rate
        } else if (frq == GNSS_FRQ_OFF) {
            Text(cmds, FormatNarrow("UNLOG %s\r\n", row.sentence));
        } else {
            Text(cmds, FormatNarrow("LOG %s ONTIME %.1f\r\n", row.sentence, Rate(frq).nmea));
        }
    }
}

void Em_CmdNovatel::Get_Gnss_ElevMask(Em_CmdList& cmds)
{
    // The DOP log carries the elevation mask.
    Text(cmds, "log psrdopb ontime 5\r\n");
}

void Em_CmdNovatel::Send_Gnss_UnlogData(Em_CmdList& cmds) { Text(cmds, "unlogall thisport\r\n"); }

void Em_CmdNovatel::Get_Gnss_StartBase(Em_CmdList& cmds)
{
    const Base_Config& base = m_base;
    const int port = static_cast<int>(base.port) + 1;
    const int mask = base.elev_mask;
    Text(cmds, "log bestposb ontime 1\r\n");
    Text(cmds, FormatNarrow("ecutoff %d\r\n", mask));
    Text(cmds, FormatNarrow("rtkelevmask user %d\r\n", mask));
    Text(cmds, "gloecutoff 5.0\r\n");
    Text(cmds,
         FormatNarrow("fix position %.8lf %.8lf %.3lf\r\n", base.lat * kDegPerRad, base.lon * kDegPerRad, base.hgt));
    Text(cmds, FormatNarrow("unlogall com%d\r\n", port));
    Text(cmds, FormatNarrow("log com%d bestposb ontime 5\r\n", port));

    const int id = base.station_id;
    const int interval = base.interval;
    switch (base.format) {
    case CORR_CMR: AppendLogs(cmds, kBaseCmr, port, id, interval); break;
    case CORR_CMRPLUS: AppendLogs(cmds, kBaseCmrPlus, port, id, interval); break;
    case CORR_RTCM2: AppendLogs(cmds, kBaseRtcm, port, id, interval); break;
    case CORR_RTCA: AppendLogs(cmds, kBaseRtca, port, id, interval); break;
    case CORR_RTCM3:
        if (m_family == EM_BOARD_VARIANT_2) {
            AppendLogs(cmds, kBaseRtcm3Variant2, port, id, interval);
        } else {
            AppendLogs(cmds, kBaseRtcm3, port, id, interval);
        }
        break;
    case CORR_RTCM2_TYPE1: AppendLogs(cmds, kBaseRtcmType1, port, id, interval); break;
    case CORR_MAKER_COMPACT: AppendLogs(cmds, kNovatelX, port, id, interval); break;
    default: break;  // no correction output
    }
    Text(cmds, FormatNarrow("com com%d %d\r\n", port, static_cast<int>(base.baud)));
}

void Em_CmdNovatel::Get_Gnss_StartRover(Em_CmdList& cmds)
{
    const Rover_Config& rover = m_rover;
    const int port = static_cast<int>(rover.port) + 1;
    const int mask = rover.elev_mask;
    Text(cmds, FormatNarrow("ecutoff %d\r\n", mask));
    Text(cmds, FormatNarrow("rtkelevmask user %d\r\n", mask));
    if (rover.iono >= 0 && rover.iono <= 2) {
        Text(cmds, kIonoConditions[rover.iono]);
    }
    Text(cmds, "gloecutoff 5.0\r\n");

    if (rover.format == CORR_MAKER_COMPACT) {
        Text(cmds, "interfacemode com2 novatelx none\r\n");
        AppendLogs(cmds, kNovatelX, port, 0, 0);
        return;
    }
    const RoverInput* input = &kRoverAuto;
    for (const RoverInput& row : kRoverInputs) {
        if (row.format == rover.format) {
            input = &row;
        }
    }
    Text(cmds, input->rtkSource);
    Text(cmds, input->psrDiffSource);
    // RTCM 3 on the second board variant: the board detects the format.
    const char* mode = input->interfaceMode;
    if (rover.format == CORR_RTCM3 && m_family != EM_BOARD_VARIANT_1) {
        mode = kRoverAuto.interfaceMode;
    }
    Text(cmds, FormatNarrow(mode, port));
}

void Em_CmdNovatel::Get_Gnss_Reset(Em_CmdList& cmds)
{
    Text(cmds, "nvmrestore\r\n");
    Text(cmds, "freset\r\n");
}

void Em_CmdNovatel::Get_Cmd_PassCom(Em_CmdList& cmds, DWORD port)
{
    Text(cmds, FormatNarrow("log passcom%ub onchanged\r\n", static_cast<unsigned>(port)));
}

void Em_CmdNovatel::Set_GNSS_OEMBaud(Em_CmdList& cmds, DWORD baud)
{
    for (DWORD accepted : kBauds) {
        if (accepted == baud) {
            Text(cmds, FormatNarrow("com thisport %d\r\n", static_cast<int>(baud)));
            Text(cmds, "SAVECONFIG\r\n");
            return;
        }
    }
}

void Em_CmdNovatel::Set_Cmd_RawData(Em_CmdList& cmds)
{
    Text(cmds, "log rangecmpb ontime 5\r\n");
    Text(cmds, "log psrdopb ontime 5\r\n");
    Text(cmds, "log rawephemb ontime 30\r\n");
}

}  // namespace VnParse
}  // namespace Tessary2011
