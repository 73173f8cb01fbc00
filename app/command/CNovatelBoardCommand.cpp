/*
 * Builds the log/unlog board's text commands, one record per line through AppendText with
 * kCmdValueText. Rate codes become log periods in seconds; for example, code 5 gives 5 s. Base and
 * rover start-up read m_base, m_rover and m_rtcm3Mode, and address correction logs to com(port +
 * 1). Inputs a command cannot express add nothing: bauds that are not accepted and systems outside
 * 0..2. Unknown rate codes fall back to 1 s.
 */
#include "app/command/CNovatelBoardCommand.h"

#include "platform/text.h"

using tessary::FormatNarrow;

namespace {

// Converts the stored base latitude and longitude from radians to degrees for "fix position".
constexpr double kDegreesPerRadian = 57.29577951308232;

void Line(CmdList& list, const std::string& text) { CBoardCommand::AppendText(list, text, kCmdValueText); }

// Period [s] of the NMEA logs by rate code.
double NmeaPeriod(int rate)
{
    // Code 0 also maps to 1.0 here, but Set_Gnss_Nmea writes UNLOG for it before calling this
    // function. Example: code 11 gives 0.5, written "ONTIME 0.5".
    switch (rate) {
    case 1: return 0.1;
    case 2: return 0.2;
    case 3: return 1.0;
    case 4: return 2.0;
    case 5: return 5.0;
    case 6: return 10.0;
    case 11: return 0.5;
    default: return 1.0;
    }
}

// Period [s] of the raw logs by non-zero rate code; 13 is 30 s for the
// ephemeris log only.
double RawPeriod(int rate, bool ephemeris)
{
    // Codes 1 and 3 take the default 1.0, as unknown codes do. Code 13 gives 30 s for rawephemb
    // and 1 s for rangecmpb.
    switch (rate) {
    case 2: return 0.2;
    case 4: return 2.0;
    case 5: return 5.0;
    case 6: return 10.0;
    case 11: return 0.5;
    case 13: return ephemeris ? 30.0 : 1.0;
    default: return 1.0;
    }
}

// The sentences in the order the mask is read; ALM has its own command.
struct NmeaLog {
    uint32_t bit;
    const char* name;
};
// ALM is listed, but Set_Gnss_Nmea gives it ONCHANGED whatever the rate, code 0 included.
constexpr NmeaLog kNmeaLogs[] = {
    {kNmeaGGA, "GPGGA"},
    {kNmeaGLL, "GPGLL"},
    {kNmeaGRS, "GPGRS"},
    {kNmeaGSA, "GPGSA"},
    {kNmeaGST, "GPGST"},
    {kNmeaGSV, "GPGSV"},
    {kNmeaRMC, "GPRMC"},
    {kNmeaVTG, "GPVTG"},
    {kNmeaZDA, "GPZDA"},
    {kNmeaALM, "GPALM"},
    {kNmeaRMB, "GPRMB"},
    {kNmeaGNS, "GPGNS"},
    {kNmeaRRE, "GPRRE"},
};

// Baud rates the board's "com" command accepts (5600 as the board lists it).
constexpr int kBaudRates[] = {4800, 5600, 9600, 14400, 19200, 38400, 57600, 115200, 128000, 256000, 512000};

// The X-format observation logs on com2.
void NovatelXLogs(CmdList& list)
{
    // Used by base and rover format 13. These lines always name com2, not the configured port.
    Line(list, "log com2 novatelxgpsobsb ontime 1\r\n");
    Line(list, "log com2 novatelxgloobsb ontime 1\r\n");
    Line(list, "log com2 novatelxbdsobsb ontime 1\r\n");
    Line(list, "log com2 novatelxrefb  ontime 10\r\n");
}

void ElevationMasks(CmdList& list, int mask)
{
    // The same mask goes to both ecutoff and the RTK elevation mask.
    Line(list, FormatNarrow("ecutoff %d\r\n", mask));
    Line(list, FormatNarrow("rtkelevmask user %d\r\n", mask));
}

}  // namespace

// Only the two 10 s timeouts. PrepareNovatelBoard places them between "unlogall thisport" and the
// rangecmpb log.
void CNovatelBoardCommand::Get_Gnss_Inite(CmdList& list)
{
    Line(list, "rtktimeout 10\r\n");
    Line(list, "PSRDIFFTIMEOUT 10\r\n");
}

// Code 0 removes the log. Codes 1 and 3 and unknown codes fall to the 1 s default.
void CNovatelBoardCommand::Set_Gnss_PosFrq(CmdList& list, int rate)
{
    switch (rate) {
    case 0: Line(list, "unlog bestposb\r\n"); break;
    case 2: Line(list, "log bestposb ontime 0.2\r\n"); break;
    case 4: Line(list, "log bestposb ontime 2\r\n"); break;
    case 5: Line(list, "log bestposb ontime 5\r\n"); break;
    case 6: Line(list, "log bestposb ontime 10\r\n"); break;
    case 11: Line(list, "log bestposb ontime 0.5\r\n"); break;
    default: Line(list, "log bestposb ontime 1\r\n"); break;
    }
}

// Periods are printed with %f; for example, code 13 gives "log rangecmpb ontime 1.000000".
void CNovatelBoardCommand::Send_Gnss_Obs(CmdList& list, int rate)
{
    if (rate == 0)
        Line(list, "unlog rangecmpb\r\n");
    else
        Line(list, FormatNarrow("log rangecmpb ontime %f\r\n", RawPeriod(rate, false)));
}

void CNovatelBoardCommand::Send_Gnss_Ephemeris(CmdList& list, int rate)
{
    if (rate == 0)
        Line(list, "unlog rawephemb\r\n");
    else
        Line(list, FormatNarrow("log rawephemb ontime %f\r\n", RawPeriod(rate, true)));
}

void CNovatelBoardCommand::Send_Gnss_EphemSat(CmdList&, int) {}

// System 2 sets only the GLONASS cutoff, 3 and 4 set both cutoffs, and any other value sets only
// ecutoff. Every path then requests psrdopb every 5 s.
void CNovatelBoardCommand::Set_Gnss_ElevDgre(CmdList& list, int degrees, int system)
{
    if (system == 2) {
        Line(list, FormatNarrow("gloecutoff %d\r\n", degrees));
    } else if (system == 3 || system == 4) {
        Line(list, FormatNarrow("ecutoff %d\r\n", degrees));
        Line(list, FormatNarrow("gloecutoff %d\r\n", degrees));
    } else {
        Line(list, FormatNarrow("ecutoff %d\r\n", degrees));
    }
    Line(list, "log psrdopb ontime 5\r\n");
}

// A nonzero release writes unlockout for the satellite; zero writes lockout.
void CNovatelBoardCommand::Set_Gnss_SatUse(CmdList& list, int satellite, int release)
{
    Line(list, FormatNarrow(release ? "unlockout %d\r\n" : "lockout %d\r\n", satellite));
}

// Example: the GGA bit at code 4 gives "LOG GPGGA ONTIME 2.0", and at code 0 gives "UNLOG GPGGA".
void CNovatelBoardCommand::Set_Gnss_Nmea(CmdList& list, uint32_t mask, int rate)
{
    for (const NmeaLog& log : kNmeaLogs) {
        if (!(mask & log.bit))
            continue;
        if (log.bit == kNmeaALM)
            Line(list, "LOG GPALM ONCHANGED\r\n");
        else if (rate == 0)
            Line(list, FormatNarrow("UNLOG %s\r\n", log.name));
        else
            Line(list, FormatNarrow("LOG %s ONTIME %.1f\r\n", log.name, NmeaPeriod(rate)));
    }
}

void CNovatelBoardCommand::Get_Gnss_ElevMask(CmdList& list) { Line(list, "log psrdopb ontime 5\r\n"); }

void CNovatelBoardCommand::Send_Gnss_UnlogData(CmdList& list) { Line(list, "unlogall thisport\r\n"); }

void CNovatelBoardCommand::Get_Gnss_StartBase(CmdList& list)
{
    // Works on a copy of m_base. The board's port names are one-based, so port 0 becomes com1.
    const Tessary2011::VnParse::Base_Config base = m_base;
    const int p = static_cast<int>(base.port) + 1;
    const int station = base.station_id;
    const int interval = base.interval;

    Line(list, "log bestposb ontime 1\r\n");
    ElevationMasks(list, base.elev_mask);
    Line(list, "gloecutoff 5.0\r\n");
    // Latitude and longitude are written in degrees with 8 decimals and height with 3.
    Line(list,
         FormatNarrow("fix position %.8lf %.8lf %.3lf\r\n",
                      base.lat * kDegreesPerRadian,
                      base.lon * kDegreesPerRadian,
                      base.hgt));
    Line(list, FormatNarrow("unlogall com%d\r\n", p));
    Line(list, FormatNarrow("log com%d bestposb ontime 5\r\n", p));

    // Each format writes its station id and its correction logs. interval sets the observation log
    // period, and some formats use interval + 1 for a second log. Format 13 writes the fixed com2
    // X logs; unknown formats add only the common lines.
    switch (base.format) {
    case 3:
        Line(list, FormatNarrow("dgpstxid cmr %d\r\n", station));
        Line(list, FormatNarrow("log com%d cmrobsb ontime %d\r\n", p, interval));
        Line(list, FormatNarrow("log com%d cmrrefb ontime 10\r\n", p));
        Line(list, FormatNarrow("log com%d cmrdescb ontime 10 5\r\n", p));
        break;
    case 4:
        Line(list, FormatNarrow("dgpstxid rtcm %d\r\n", station));
        Line(list, FormatNarrow("log com%d rtcm3b ontime 10\r\n", p));
        Line(list, FormatNarrow("log com%d rtcm22b ontime 10 7\r\n", p));
        Line(list, FormatNarrow("log com%d rtcm1 ontime 5\r\n", p));
        Line(list, FormatNarrow("log com%d rtcm1819b ontime %d\r\n", p, interval + 1));
        Line(list, FormatNarrow("log com%d rtcm31b ontime 2\r\n", p));
        Line(list, FormatNarrow("log com%d rtcm32b ontime 2\r\n", p));
        break;
    case 5:
        Line(list, FormatNarrow("dgpstxid rtca %d\r\n", station));
        Line(list, FormatNarrow("log com%d rtcaobsb ontime %d\r\n", p, interval));
        Line(list, FormatNarrow("log com%d rtcaobs2b ontime %d\r\n", p, interval + 1));
        Line(list, FormatNarrow("log com%d rtcarefb ontime 10\r\n", p));
        Line(list, FormatNarrow("log com%d rtca1b ontime 10 3\r\n", p));
        break;
    case 6:
        Line(list, FormatNarrow("dgpstxid cmr %d\r\n", station));
        Line(list, FormatNarrow("log com%d cmrobsb ontime %d\r\n", p, interval));
        Line(list, FormatNarrow("log com%d cmrplusb ontime 10\r\n", p));
        Line(list, FormatNarrow("log com%d cmrdescb ontime 10 5\r\n", p));
        break;
    case 7:
        Line(list, FormatNarrow("dgpstxid rtcmv3 %d\r\n", station));
        Line(list, FormatNarrow("log com%d rtcm1004b ontime %d\r\n", p, interval));
        // m_rtcm3Mode 2 adds four messages; any other mode adds only rtcm1005b.
        if (m_rtcm3Mode == 2) {
            Line(list, FormatNarrow("log com%d rtcm1012b ontime 1\r\n", p));
            Line(list, FormatNarrow("log com%d rtcm1006b ontime 10\r\n", p));
            Line(list, FormatNarrow("log com%d rtcm1008b ontime 10\r\n", p));
            Line(list, FormatNarrow("log com%d rtcm1033b ontime 10\r\n", p));
        } else {
            Line(list, FormatNarrow("log com%d rtcm1005b ontime 10\r\n", p));
        }
        break;
    case 11:
        Line(list, FormatNarrow("dgpstxid rtcm %d\r\n", station));
        Line(list, FormatNarrow("log com%d rtcm1 ontime 1\r\n", p));
        break;
    case 13: NovatelXLogs(list); break;
    default: break;
    }
    // The port's baud line comes last, after every log for that port is queued.
    Line(list, FormatNarrow("com com%d %d\r\n", p, static_cast<int>(base.baud)));
}

void CNovatelBoardCommand::Get_Gnss_StartRover(CmdList& list)
{
    // Uses the same one-based port. iono values outside 0..2 add no ionocondition line.
    const Tessary2011::VnParse::Rover_Config rover = m_rover;
    const int p = static_cast<int>(rover.port) + 1;

    ElevationMasks(list, rover.elev_mask);
    switch (rover.iono) {
    case 0: Line(list, "ionocondition quiet\r\n"); break;
    case 1: Line(list, "ionocondition normal\r\n"); break;
    case 2: Line(list, "ionocondition disturbed\r\n"); break;
    default: break;
    }
    Line(list, "gloecutoff 5.0\r\n");

    // Correction source name and interface mode of the corrections port.
    const char* source = "auto";
    // Formats without a case keep "auto" and "AUTO". Format 7 uses the RTCMV3 interface mode only
    // when m_rtcm3Mode is 1. Format 13 returns early, so it writes no source or INTERFACEMODE
    // lines.
    const char* mode = "AUTO";
    switch (rover.format) {
    case 3:
        source = "cmr";
        mode = "CMR";
        break;
    case 4:
        source = "rtcm";
        mode = "RTCM";
        break;
    case 5:
        source = "rtca";
        mode = "RTCA";
        break;
    case 7:
        source = "rtcmv3";
        mode = m_rtcm3Mode == 1 ? "RTCMV3" : "AUTO";
        break;
    case 13:
        Line(list, "interfacemode com2 novatelx none\r\n");
        NovatelXLogs(list);
        return;
    default: break;
    }
    Line(list, FormatNarrow("rtksource %s any\r\n", source));
    Line(list, FormatNarrow("psrdiffsource %s any\r\n", source));
    Line(list, FormatNarrow("INTERFACEMODE COM%d %s NOVATEL\r\n", p, mode));
}

void CNovatelBoardCommand::Get_Gnss_Reset(CmdList& list) { Line(list, "freset\r\n"); }

// The port number is written as given, without the one-based shift used by base and rover.
void CNovatelBoardCommand::Get_Cmd_PassCom(CmdList& list, int port)
{
    Line(list, FormatNarrow("log passcom%db onchanged\r\n", port));
}

// A baud that is not in kBaudRates, e.g. 230400, adds nothing, so BuildCommand returns an empty
// list for it.
void CNovatelBoardCommand::Set_GNSS_OEMBaud(CmdList& list, int baud)
{
    for (int accepted : kBaudRates) {
        if (baud == accepted) {
            Line(list, FormatNarrow("com thisport %d\r\n", baud));
            return;
        }
    }
}

void CNovatelBoardCommand::Set_Gnss_SaveCfg(CmdList& list) { Line(list, "SAVECONFIG\r\n"); }

void CNovatelBoardCommand::Get_Gnss_Version(CmdList& list) { Line(list, "LOG VERSION\r\n"); }

void CNovatelBoardCommand::Set_Gnss_Sbas(CmdList& list)
{
    // A single record holds all three lines, so GetCommandText shows all of them.
    Line(list, "SELECTCHANCONFIG 2\r\nSBASCONTROL ENABLE AUTO\r\nSAVECONFIG\r\n");
}

void CNovatelBoardCommand::Send_Gnss_BestPos(CmdList& list) { Line(list, "LOG BESTPOSB ONTIME 1\r\n"); }

void CNovatelBoardCommand::Send_Gnss_RangeCmp(CmdList& list) { Line(list, "LOG RANGECMPB ONTIME 1\r\n"); }

void CNovatelBoardCommand::Send_Gnss_PsrDop(CmdList& list) { Line(list, "LOG PSRDOPB ONTIME 1\r\n"); }

void CNovatelBoardCommand::Set_Gnss_NmeaTalker(CmdList& list) { Line(list, "NMEATALKER AUTO\r\n"); }

// Indices 0..2 pick GPS, GLONASS or BD; other values add nothing. Example: system 1 with idle 1
// gives "ASSIGNALL GLONASS IDLE".
void CNovatelBoardCommand::Set_Gnss_SysTrack(CmdList& list, int system, int idle)
{
    static const char* const kSystems[] = {"GPS", "GLONASS", "BD"};
    if (system < 0 || system > 2)
        return;
    Line(list, FormatNarrow("ASSIGNALL %s %s\r\n", kSystems[system], idle ? "IDLE" : "AUTO"));
}
