/*
 * Builds the "$J" text commands of board type 4, one record per line through AppendText with
 * kCmdValueText. Rate codes become output rates in hertz, the inverse of a period; for example,
 * code 5 gives 0.2 Hz. The methods with no command on this board append nothing.
 */
#include "app/command/CHemisphereBoardCommand.h"

#include "platform/text.h"

using tessary::FormatNarrow;

namespace {

void Line(CmdList& list, const std::string& text) { CBoardCommand::AppendText(list, text, kCmdValueText); }

// Output rate [Hz] of a sentence by rate code. Code 0 gives 1 Hz: the board
// has no "off" rate in this command.
double SentenceHz(int rate)
{
    // Example: code 11 (the "2Hz" combo entry) gives 2.0, which Set_Gnss_Nmea writes as "2.0".
    switch (rate) {
    case 1: return 10.0;
    case 2: return 5.0;
    case 3: return 1.0;
    case 4: return 0.5;
    case 5: return 0.2;
    case 6: return 0.1;
    case 11: return 2.0;
    default: return 1.0;
    }
}

// The sentences in the order the mask is read; PJK and PJT have none.
struct Sentence {
    uint32_t bit;
    const char* name;
};
// For a mask with several bits, one record is made per set bit in this order, all at the same
// rate. Bits that are not listed, PJK and PJT, add nothing.
constexpr Sentence kSentences[] = {
    {kNmeaGGA, "GPGGA"},
    {kNmeaGLL, "GPGLL"},
    {kNmeaGRS, "GPGRS"},
    {kNmeaGSA, "GPGSA"},
    {kNmeaGST, "GPGST"},
    {kNmeaGSV, "GPGSV"},
    {kNmeaRMC, "GPRMC"},
    {kNmeaVTG, "GPVTG"},
    {kNmeaZDA, "GPZDA"},
    {kNmeaGNS, "GPGNS"},
    {kNmeaRRE, "GPRRE"},
    {kNmeaALM, "GPALM"},
    {kNmeaRMB, "GPRMB"},
};

}  // namespace

// Appends four records in this order: the stop, two identical "$JBIN,99,1" lines, then "$JSHOW".
void CHemisphereBoardCommand::Get_Gnss_Inite(CmdList& list)
{
    Line(list, "$JOFF\r\n");
    Line(list, "$JBIN,99,1\r\n");
    Line(list, "$JBIN,99,1\r\n");
    Line(list, "$JSHOW\r\n");
}

// Only codes 1, 2 and 11 change the rate. Every other code, 0 included, gives an integer 1 Hz
// line: code 5 writes "$JASC,GPGGA,1", unlike the 0.2 that Set_Gnss_Nmea writes.
void CHemisphereBoardCommand::Set_Gnss_PosFrq(CmdList& list, int rate)
{
    int hz = 1;
    if (rate == 1)
        hz = 10;
    else if (rate == 2)
        hz = 5;
    else if (rate == 11)
        hz = 2;
    Line(list, FormatNarrow("$JASC,GPGGA,%d\r\n", hz));
}

// The rate argument is ignored; the line is the same for every code.
void CHemisphereBoardCommand::Send_Gnss_Obs(CmdList& list, int) { Line(list, "$JBIN,96,0.5\r\n"); }

void CHemisphereBoardCommand::Send_Gnss_Ephemeris(CmdList& list, int) { Line(list, "$JBIN,95,0.5\r\n"); }

void CHemisphereBoardCommand::Send_Gnss_EphemSat(CmdList&, int) {}

// Only the degrees reach the command; the system argument is ignored.
void CHemisphereBoardCommand::Set_Gnss_ElevDgre(CmdList& list, int degrees, int)
{
    Line(list, FormatNarrow("$JMASK,%d\r\n", degrees));
}

void CHemisphereBoardCommand::Set_Gnss_SatUse(CmdList&, int, int) {}

// Example: the GGA bit at code 3 gives "$JASC,GPGGA,1.0\r\n".
void CHemisphereBoardCommand::Set_Gnss_Nmea(CmdList& list, uint32_t mask, int rate)
{
    for (const Sentence& s : kSentences)
        if (mask & s.bit)
            Line(list, FormatNarrow("$JASC,%s,%0.1f\r\n", s.name, SentenceHz(rate)));
}

void CHemisphereBoardCommand::Get_Gnss_ElevMask(CmdList& list) { Line(list, "$JSHOW\r\n"); }

void CHemisphereBoardCommand::Send_Gnss_UnlogData(CmdList& list) { Line(list, "$JOFF,THISPORT\r\n"); }

void CHemisphereBoardCommand::Get_Gnss_StartBase(CmdList&) {}

// The NONE line always comes first; diff_mode 0, 1 or 2 adds one source line, and any other mode
// leaves only NONE.
void CHemisphereBoardCommand::Get_Gnss_StartRover(CmdList& list)
{
    Line(list, "$JDIFF,NONE\r\n");
    switch (m_rover.diff_mode) {
    case 0: Line(list, "$JDIFF,RTK\r\n"); break;
    case 1: Line(list, "$JDIFF,WASS\r\n"); break;
    case 2: Line(list, "$JDIFF,THIS PORT\r\n"); break;
    default: break;
    }
}

void CHemisphereBoardCommand::Get_Gnss_Reset(CmdList& list) { Line(list, "$JRESET\r\n"); }

// Any baud is written as given, with no check against a list.
void CHemisphereBoardCommand::Set_GNSS_OEMBaud(CmdList& list, int baud)
{
    Line(list, FormatNarrow("$JBAUD,%d\r\n", baud));
}

void CHemisphereBoardCommand::Set_Gnss_SaveCfg(CmdList& list) { Line(list, "$JSAVE\r\n"); }

void CHemisphereBoardCommand::Get_Gnss_Version(CmdList& list) { Line(list, "$JSHOW\r\n"); }

void CHemisphereBoardCommand::Set_Gnss_BinOut(CmdList& list) { Line(list, "$JBIN,99,1\r\n"); }
