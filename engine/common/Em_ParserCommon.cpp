#include "engine/common/Em_ParserCommon.h"

#include <cstring>

#include "engine/Em_GsvSentence.h"
#include "engine/Em_Record.h"
#include "engine/common/Em_CmdCommon.h"

namespace Tessary2011 {
namespace VnParse {

namespace {

constexpr DWORD kUbxHead = 6;  // sync, class, id, length

using Min = Em_NmeaMinimum;
const Em_NmeaRow kNmeaDispatch[] = {
    {NMEA_ID_GPGGA, Min::Any(), &Em_Parser::DecodeGga},        // position, fix quality, altitude
    {NMEA_ID_GNGGA, Min::Any(), &Em_Parser::DecodeGga},        //   combined talker
    {NMEA_ID_GPGSA, Min::Any(), &Em_Parser::DecodeGsa},        // DOPs and active satellites
    {NMEA_ID_GNGSA, Min::Any(), &Em_Parser::DecodeGsa},        //   combined talker
    {NMEA_ID_GPRMC, Min::Any(), &Em_Parser::DecodeRmc},        // date, speed, course
    {NMEA_ID_GNRMC, Min::Any(), &Em_Parser::DecodeRmc},        //   combined talker
    {NMEA_ID_GPZDA, Min::Any(), &Em_Parser::DecodeZda},        // date and time
    {NMEA_ID_GPGST, Min::Chars(7), &Em_Parser::DecodeGst},     // pseudorange error statistics
    {NMEA_ID_GPGSV, Min::Fields(7), &Em_Parser::Parse_GpGsv},  // GPS satellites in view (base rules)
    {NMEA_ID_GLGSV, Min::Fields(3), &Em_Parser::Parse_GlGsv},  // GLONASS satellites in view
    {NMEA_ID_GNGST, Min::Chars(7), &Em_Parser::Parse_GnGst},   // error statistics, combined talker
    {NMEA_ID_BDGSV, Min::Fields(3), &Em_Parser::Parse_BdGsv},  // BeiDou satellites in view
    {NMEA_ID_GBDGSV, Min::Any(), &Em_Parser::Parse_GbGsv},     // BeiDou, other talker: nothing
    {NMEA_ID_BDGSA, Min::Any(), &Em_Parser::Parse_BdGsa},      // BeiDou active satellites
    {NMEA_ID_GNGLL, Min::Any(), nullptr},                      // geographic position: not used
};

}  // namespace

// ---------------------------------------------------------------------------
// UBX recording. Only two RXM messages are kept for post-processing:
//   02 10  RXM-RAW  raw measurements   written to the PPK file
//   02 31  RXM-EPH  GPS ephemeris      written to the PPK file; 0x00080000
// (The board is asked for RXM-SFRB, 02 11, which is not recorded.)
// ---------------------------------------------------------------------------
DWORD Em_ParserCommon::Parse_Binary(const BYTE* frame, LONG /*msgId*/, DWORD length)
{
    m_status = 0;
    if (frame == nullptr || length == 0)
        return 0;
    if (length < kUbxHead || frame[2] != EM_UBX_CLASS_RXM)
        return 1;
    switch (frame[3]) {
    case EM_UBX_RXM_EPH:
        Em_Record::AppendPpk(frame, length);
        m_status |= EM_STATUS_EPH;
        break;
    case EM_UBX_RXM_RAW: Em_Record::AppendPpk(frame, length); break;
    default: break;
    }
    return 1;
}

DWORD Em_ParserCommon::Parse_Nmea(LONG msgId, const BYTE* sentence, int length)
{
    return DispatchNmea(kNmeaDispatch, msgId, sentence, length);
}

void Em_ParserCommon::Parse_GlGsv(const std::string& sentence) { DecodeGlGsv(sentence); }
void Em_ParserCommon::Parse_BdGsv(const std::string& sentence) { DecodeBdGsv(sentence); }
void Em_ParserCommon::Parse_GnGst(const std::string& sentence) { DecodeGst(sentence); }
void Em_ParserCommon::Parse_BdGsa(const std::string& sentence) { DecodeBdGsa(sentence); }

// ---------------------------------------------------------------------------
// Satellites in view, as the board sends them (fields: Em_GsvSentence):
//   $GLGSV,2,1,07,65,40,083,46,66,20,100,40,72,55,300,44,73,10,010,30*6B
// Message 1 empties the table; every message sets the count. Satellite k of
// message m goes to index 4(m-1)+k, the last message up to index count-1,
// a field left empty keeping the stored value; no more than 32 records are
// written.
// ---------------------------------------------------------------------------
bool Em_ParserCommon::ReadGsv(const std::string& sentence, Em_SatTable& table)
{
    const Em_GsvSentence gsv(sentence);
    if (gsv.Number() < 1)
        return false;  // no such message: ignore it rather than index before the table
    gsv.StartTable(table);
    gsv.WalkByNumber(table, Em_GsvSentence::Fill::Update);
    return gsv.CompletesGroup();
}

// GLONASS: records only from messages whose first PRN is 65-96. When the
// group completes, the satellites read with GLONASS numbers get their slot
// numbers (65 -> 38), each once however the messages came; records left
// empty or read with another number are not reported (a group led by
// another number reports no satellite). A new group withdraws a completed
// one still waiting for raw data.
void Em_ParserCommon::DecodeGlGsv(const std::string& sentence)
{
    const Em_GsvSentence gsv(sentence);
    if (gsv.Number() < 1)
        return;
    Em_SatTable& table = SatTable(EM_SYS_GLONASS);
    if (gsv.StartGlonassTable(table, m_glonassNmea))
        m_doneGlonass &= ~EM_DONE_GLONASS;
    if (gsv.FirstPrnIsGlonass())
        gsv.WalkGlonass(table, Em_GsvSentence::Fill::Update, m_glonassNmea);
    if (!gsv.CompletesGroup())
        return;
    Em_GsvSentence::CompleteGlonassGroup(table, m_glonassNmea);
    if (m_rawGlonass.load(std::memory_order_relaxed)) {
        m_doneGlonass |= EM_DONE_GLONASS;
        return;
    }
    MarkTable(table);
    m_status |= EM_STATUS_GLONASS_SAT;
}

// BeiDou: when the group completes, the satellites listed by the last BDGSA
// are the used ones.
void Em_ParserCommon::DecodeBdGsv(const std::string& sentence)
{
    Em_SatTable& table = SatTable(EM_SYS_BDS);
    if (!ReadGsv(sentence, table))
        return;
    const int records = SatRecords(EM_SYS_BDS);
    for (int i = 0; i < records; ++i) {
        SATLLITE_STR& sat = table.sat[i];
        DWORD used = 0;
        for (int32_t prn : m_bdGsaPrn)
            if (prn != 0 && prn == sat.prn)
                used = 1;
        sat.used = used;
    }
    m_status |= EM_STATUS_BDS_SAT;
}

// ---------------------------------------------------------------------------
// BeiDou active satellites:
//   $BDGSA,A,3,01,02,03,04,06,07,08,,,,,,1.8,1.0,1.5*2F
//   1 mode (M/A)   2 fix type   3-14 PRNs in use   15-17 DOPs (not used)
// ---------------------------------------------------------------------------
void Em_ParserCommon::DecodeBdGsa(const std::string& sentence)
{
    const Em_NmeaFields f(sentence);
    std::memset(m_bdGsaPrn, 0, sizeof m_bdGsaPrn);
    if (f.NonEmpty(1))
        m_bdGsaMode = static_cast<unsigned char>(f[1][0]);
    if (f.NonEmpty(2))
        m_bdGsaFix = f.Int(2);
    for (int i = 0; i < 12; ++i)
        m_bdGsaPrn[i] = f.Int(3 + i);
}

}  // namespace VnParse
}  // namespace Tessary2011
