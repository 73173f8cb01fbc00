/*
 * Each method appends the board commands for one receiver task to the caller's list, in the order
 * the board should get them. Im1 and Im2 wrap the ASCII commands of most tasks, and Text adds each
 * string as its own record. The position rate and the base correction logs come from lookup
 * tables. Base and rover starts read the stored m_base and m_rover settings. Satellite use is
 * handed to an embedded NovAtel builder.
 */
#include "engine/tremo/Em_CmdTremo.h"

#include "platform/text.h"

namespace Tessary2011 {
namespace VnParse {

namespace {

using tessary::FormatNarrow;

// Converts the base latitude and longitude, kept in radians, to the degrees that "fix position"
// takes; for example 0.5 rad gives 28.64788976.
constexpr double kDegPerRad = 57.29577951308232;
constexpr DWORD kDelay = 50;  // [ms]

const BYTE kIm1[] = {0x24, 0x24, 0x49, 0x4D, 0x18, 0x01, 0x01, 0x1C, 0x0D, 0x0A};
const BYTE kIm2[] = {0x24, 0x24, 0x49, 0x4D, 0x18, 0x01, 0x02, 0x1F, 0x0D, 0x0A};

void Im1(Em_CmdList& cmds) { Em_Cmd::AppendBytes(cmds, kIm1, sizeof kIm1, kDelay); }
void Im2(Em_CmdList& cmds) { Em_Cmd::AppendBytes(cmds, kIm2, sizeof kIm2, kDelay); }
void Text(Em_CmdList& cmds, const std::string& text) { Em_Cmd::AppendText(cmds, text.c_str()); }

// Best-position log rate by output rate.
struct RateRow {
    GNSS_FRQ frq;
    const char* command;
};
// Searched from the top and the first match wins; for example GNSS_FRQ_2HZ gives "ontime 0.5". A
// rate not listed here falls through to kPosRateOther, a 1 s log.
constexpr RateRow kPosRates[] = {
    {GNSS_FRQ_5HZ, "log bestposb ontime 0.2\r\n"},
    {GNSS_FRQ_1HZ, "log bestposb ontime 1\r\n"},
    {GNSS_FRQ_2S, "log bestposb ontime 2\r\n"},
    {GNSS_FRQ_5S, "log bestposb ontime 5\r\n"},
    {GNSS_FRQ_10S, "log bestposb ontime 10\r\n"},
    {GNSS_FRQ_2HZ, "log bestposb ontime 0.5\r\n"},
};
constexpr const char* kPosRateOther = "log bestposb ontime 1\r\n";

// Correction output of a base by format: the reference log at 5 s and the
// observation log at 1 s, in the order the board expects them.
struct BaseFormatRow {
    DWORD format;
    const char* first;  // log name with its rate
    const char* second;
};
// The formats are distinct, so at most one row matches. For RTCM 3 the 1 s observation log is sent
// before the 5 s reference log.
constexpr BaseFormatRow kBaseFormats[] = {
    {CORR_CMR, "cmrdatarefb ontime 5", "cmrdataobsb ontime 1"},
    {CORR_CMRPLUS, "cmrdatarefb ontime 5", "cmrdataobsb ontime 1"},
    {CORR_RTCM2, "rtcmdata3b ontime 5", "rtcmdata1819b ontime 1"},
    {CORR_RTCM3, "rtcmdata1004b ontime 1", "rtcmdata1005b ontime 5"},
};

// Correction input of a rover by format; any other format is RTCM 3.
const char* RtkSource(DWORD format)
{
    switch (format) {
    case CORR_CMR: return "rtksource cmr\r\n";
    case CORR_RTCM2: return "rtksource rtcm\r\n";
    default: return "rtksource rtcmv3\r\n";
    }
}

}  // namespace

void Em_CmdTremo::Get_Gnss_Inite(Em_CmdList& cmds)
{
    Im1(cmds);
    Text(cmds, "unlogall\r\n");
    Text(cmds, "log bestposb ontime 1\r\n");
    Text(cmds, "log satmsgb ontime 5\r\n");
    Text(cmds, "log psrdopb ontime 5\r\n");
    Im2(cmds);
}

void Em_CmdTremo::Set_Gnss_PosFrq(Em_CmdList& cmds, GNSS_FRQ frq)
{
    // A linear scan is enough because the table has six rows; the early return keeps the fallback
    // from also being sent.
    for (const RateRow& row : kPosRates) {
        if (row.frq == frq) {
            Text(cmds, row.command);
            return;
        }
    }
    Text(cmds, kPosRateOther);
}

void Em_CmdTremo::Set_Gnss_ElevDgre(Em_CmdList& cmds, DWORD degrees, int systems)
{
    Im1(cmds);
    // The cutoff is cast to int for %d, so a DWORD above INT_MAX would print as a negative number.
    Text(cmds, FormatNarrow(systems == 1 ? "ecutoff %d\r\n" : "gloecutoff %d\r\n", static_cast<int>(degrees)));
    Im2(cmds);
}

void Em_CmdTremo::Set_Gnss_SatUse(Em_CmdList& cmds, int satellite, bool use, int system)
{
    m_novatel.Set_Gnss_SatUse(cmds, satellite, use, system);
}

void Em_CmdTremo::Get_Gnss_ElevMask(Em_CmdList& cmds)
{
    Im1(cmds);
    Text(cmds, "log psrdopb\r\n");
    Im2(cmds);
}

void Em_CmdTremo::Send_Gnss_UnlogData(Em_CmdList& cmds)
{
    Im1(cmds);
    Text(cmds, "unlogall\r\n");
    Im2(cmds);
}

// Base start: cutoffs, the fixed position [deg, deg, m], then the correction
// logs on the output port ("com<port + 1>"), the modem ("gprs") or both
// (output link 0, 1, 2; with 2 the port's logs come first).
void Em_CmdTremo::Get_Gnss_StartBase(Em_CmdList& cmds)
{
    const Base_Config& base = m_base;
    const int mask = base.elev_mask;
    // The stored port is zero-based but the board numbers its ports from 1, so port 0 is named
    // "com1".
    const int port = static_cast<int>(base.port) + 1;
    Text(cmds, FormatNarrow("ecutoff %d\r\n", mask));
    Text(cmds, FormatNarrow("rtkelevmask user %d\r\n", mask));
    Text(cmds, "gloecutoff 5.0\r\n");
    Text(cmds,
         FormatNarrow("fix position %.8lf %.8lf %.3lf\r\n", base.lat * kDegPerRad, base.lon * kDegPerRad, base.hgt));
    Im1(cmds);
    Text(cmds, FormatNarrow("unlogall com%d\r\n", port));

    // If several rows matched, the last one would be kept, but the formats in the table are
    // distinct.
    const BaseFormatRow* row = nullptr;
    for (const BaseFormatRow& r : kBaseFormats)
        if (r.format == base.format)
            row = &r;
    // With an unknown format, the port is cleared by unlogall and no correction log is requested.
    if (row == nullptr)
        return;
    // Any output_link other than 0, 1 or 2 sets neither flag, so no correction log is sent.
    const bool serial = base.output_link == 0 || base.output_link == 2;
    const bool modem = base.output_link == 1 || base.output_link == 2;
    if (serial) {
        Text(cmds, FormatNarrow("log com%d %s\r\n", port, row->first));
        Text(cmds, FormatNarrow("log com%d %s\r\n", port, row->second));
    }
    if (modem) {
        Text(cmds, FormatNarrow("log gprs %s\r\n", row->first));
        Text(cmds, FormatNarrow("log gprs %s\r\n", row->second));
    }
}

void Em_CmdTremo::Get_Gnss_StartRover(Em_CmdList& cmds)
{
    Im1(cmds);
    // The correction source is chosen before unlogall and the rover logs, inside the same Im1/Im2
    // frame.
    Text(cmds, RtkSource(m_rover.format));
    Text(cmds, "unlogall\r\n");
    Text(cmds, "set diffmatchmode asynch\r\n");
    Text(cmds, "log rawephemb onchanged\r\n");
    Text(cmds, "log diffmsgb ontime 1\r\n");
    Text(cmds, "log refstationb ontime 5\r\n");
    Im2(cmds);
}

void Em_CmdTremo::Get_Gnss_Reset(Em_CmdList& cmds)
{
    Im1(cmds);
    Text(cmds, "freset\r\n");
    Im2(cmds);
}

}  // namespace VnParse
}  // namespace Tessary2011
