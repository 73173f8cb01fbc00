// NMEA 0183 decoding shared by every board family: GGA, GSA, GST, RMC, ZDA
// and the satellites-in-view sentences of GPS, GLONASS and BDS.
//
// Sentences reach the parser as the board framed them, checksum and line end
// included; fields are the comma-separated texts after the sentence id, the
// last one ending at "*". An empty field leaves the stored value unchanged
// unless a decoder says otherwise.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/Em_Codec.h"
#include "engine/Em_GsvSentence.h"
#include "engine/Em_Parser.h"
#include "platform/text.h"

namespace Tessary2011 {
namespace VnParse {

namespace {

constexpr double kMinToRad = 0.0002908882086657216;  // one arc minute [rad]

// ddmm.mmmm (degreeDigits 2) or dddmm.mmmm (3) into radians.
double DegMinToRad(std::string_view field, size_t degreeDigits)
{
    const std::string_view deg = field.substr(0, degreeDigits);
    const std::string_view min = field.size() > degreeDigits ? field.substr(degreeDigits) : std::string_view();
    return Em_NmeaFields::Number(deg) * kDegToRad + Em_NmeaFields::Number(min) * kMinToRad;
}

// GGA quality digit -> position type.
struct QualityRow {
    char digit;
    DWORD posType;
};
constexpr QualityRow kQuality[] = {
    {'0', POSTYPE_NOFIX},   // fix not available
    {'1', POSTYPE_SINGLE},  // autonomous
    {'2', POSTYPE_DGPS},    // differential
    {'3', POSTYPE_FIXED},   // PPS
    {'4', POSTYPE_FIXED},   // RTK fixed
    {'5', POSTYPE_FLOAT},   // RTK float
    {'7', POSTYPE_MANUAL},  // manual input
    {'9', POSTYPE_SBAS},    // SBAS
};

DWORD QualityToPosType(std::string_view field)
{
    if (field.size() == 1)
        for (const QualityRow& row : kQuality)
            if (row.digit == field[0])
                return row.posType;
    return POSTYPE_UNKNOWN;
}

}  // namespace

// Rules that tell the three satellites-in-view decoders apart.
struct Em_Parser::GsvRule {
    int system;                         // Em_SatSystem
    std::atomic<bool> Em_Parser::*raw;  // raw-presence flag, or null
    DWORD Em_Parser::*done;             // completion word, or null
    DWORD doneBit;                      // bit set in it while raw data arrive
    DWORD statusBit;                    // status bit raised when the group completes
    bool markUsed;                      // compute used marks on completion
    bool glonass;                       // first PRN must be a GLONASS number; renumbered on completion
};

// ---------------------------------------------------------------------------
// Dispatch
// ---------------------------------------------------------------------------

namespace {
using Min = Em_NmeaMinimum;
// One row per sentence number the base knows. GST is measured in characters:
// a text no longer than its id is refused.
const Em_NmeaRow kNmeaDispatch[] = {
    {NMEA_ID_GPGGA, Min::Any(), &Em_Parser::DecodeGga},        // position, fix quality, altitude
    {NMEA_ID_GNGGA, Min::Any(), &Em_Parser::DecodeGga},        //   combined talker
    {NMEA_ID_GPGSA, Min::Any(), &Em_Parser::DecodeGsa},        // DOPs and active satellites
    {NMEA_ID_GNGSA, Min::Any(), &Em_Parser::DecodeGsa},        //   combined talker: the last of the epoch wins
    {NMEA_ID_GPGST, Min::Chars(7), &Em_Parser::DecodeGst},     // pseudorange error statistics
    {NMEA_ID_GNGST, Min::Chars(7), &Em_Parser::DecodeGst},     //   combined talker
    {NMEA_ID_GPRMC, Min::Any(), &Em_Parser::DecodeRmc},        // date, speed, course
    {NMEA_ID_GNRMC, Min::Any(), &Em_Parser::DecodeRmc},        //   combined talker
    {NMEA_ID_GPZDA, Min::Any(), &Em_Parser::DecodeZda},        // date and time
    {NMEA_ID_GPGSV, Min::Fields(7), &Em_Parser::Parse_GpGsv},  // GPS satellites in view (slot 3)
    {NMEA_ID_GLGSV, Min::Fields(7), &Em_Parser::Parse_GlGsv},  // GLONASS satellites in view (slot 4)
    {NMEA_ID_BDGSV, Min::Fields(7), &Em_Parser::Parse_BdGsv},  // BDS satellites in view (slot 5)
    {NMEA_ID_GBDGSV, Min::Any(), &Em_Parser::Parse_GbGsv},     // BDS satellites, Trimble talker (slot 6)
    {NMEA_ID_GPGLL, Min::Any(), nullptr},                      // geographic position: not used
    {NMEA_ID_GNGLL, Min::Any(), nullptr},                      //   combined talker: not used
};
}  // namespace

DWORD Em_Parser::Parse_Nmea(LONG msgId, const BYTE* sentence, int length)
{
    return DispatchNmea(kNmeaDispatch, msgId, sentence, length);
}

DWORD Em_Parser::DispatchNmea(const Em_NmeaRow* rows, size_t count, LONG msgId, const BYTE* sentence, int length)
{
    if (!sentence || length < 1)
        return 0;
    Em_CrtSect_Lock lock(&m_dataLock);
    m_status = 0;
    const std::string text(reinterpret_cast<const char*>(sentence), static_cast<size_t>(length));
    for (size_t r = 0; r < count; ++r) {
        const Em_NmeaRow& row = rows[r];
        if (row.msgId != msgId)
            continue;
        if (row.handler && row.minimum.MetBy(text))
            (this->*row.handler)(text);
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Time field: hhmmss.ss [UTC]. Hour gets the time-zone offset, not wrapped.
// A short field gives 0 for its missing parts.
// ---------------------------------------------------------------------------
void Em_Parser::ReadTimeField(std::string_view field)
{
    auto part = [&](size_t pos, size_t len) {
        return pos < field.size() ? field.substr(pos, len) : std::string_view();
    };
    m_time.hour = tessary::ParseInt(part(0, 2)) + m_timeZone;
    m_time.minute = tessary::ParseInt(part(2, 2));
    const std::string_view sec = part(4, 5);
    m_time.second = Em_NmeaFields::Number(sec);
}

// ---------------------------------------------------------------------------
// GGA: time, position and fix data.
//   $GPGGA,092750.000,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,*76
//   1 time hhmmss.ss   2 latitude ddmm.mmmm   3 N/S   4 longitude dddmm.mmmm
//   5 E/W   6 quality   7 satellites used   8 HDOP (not used)
//   9 altitude [m]   10 M   11 geoid separation [m]   12 M   13 age   14 station
// Height = altitude + geoid separation (ellipsoidal).
// ---------------------------------------------------------------------------
void Em_Parser::DecodeGga(const std::string& sentence)
{
    const Em_NmeaFields f(sentence);
    if (f[1].size() >= 2)
        ReadTimeField(f[1]);

    // A hemisphere letter only signs a coordinate read from this sentence;
    // an empty coordinate field must not flip the stored value.
    if (f[2].size() >= 2) {
        m_lat = DegMinToRad(f[2], 2);
        if (f.NonEmpty(3) && f[3] != "N" && f[3] != "n")
            m_lat = -m_lat;
    }
    if (f[4].size() > 2) {
        m_lon = DegMinToRad(f[4], 3);
        if (f.NonEmpty(5) && f[5] != "E" && f[5] != "e")
            m_lon = -m_lon;
    }
    if (f.NonEmpty(6))
        m_posType = QualityToPosType(f[6]);
    if (f.NonEmpty(7))
        m_ggaSatsUsed = f.Int(7);
    // The geoid separation is added only to an altitude read from this
    // sentence; otherwise the stored height would drift on every sentence.
    if (f.NonEmpty(9)) {
        m_hgt = f.Double(9);
        if (f.NonEmpty(11))
            m_hgt += f.Double(11);
    }

    if (m_nmeaSet & EM_NMEA_RMC_SEEN)
        m_nmeaSet |= EM_NMEA_GGA_AFTER_RMC;
    if ((m_nmeaSet & EM_NMEA_GST_SEEN) && m_decodeNmea)
        m_status |= EM_STATUS_PRECISION;
    if ((m_nmeaSet & EM_NMEA_RMC_SEEN) && (m_nmeaSet & EM_NMEA_GGA_AFTER_RMC)) {
        m_nmeaSet = 0;
        if (m_decodeNmea)
            m_status |= EM_STATUS_TIME;
    }
    if (m_decodeNmea)
        m_status |= EM_STATUS_POSITION | EM_STATUS_POSTYPE;
    constexpr DWORD kFix = EM_STATUS_POSITION | EM_STATUS_PRECISION | EM_STATUS_TIME | EM_STATUS_POSTYPE;
    if ((m_status & kFix) == kFix)
        m_status |= EM_STATUS_FULLFIX;

    const size_t kept = std::min<size_t>(sentence.size(), EM_GGA_TEXT_SIZE);
    std::memcpy(m_gga, sentence.data(), kept);
    m_ggaLength = static_cast<DWORD>(kept);
    m_status |= EM_STATUS_GGA_TEXT;
}

// ---------------------------------------------------------------------------
// GSA: DOPs and satellites used.
//   $GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39
//   1 mode (M/A)   2 fix type (1 none, 2 2D, 3 3D)   3-14 PRNs used
//   15 PDOP   16 HDOP   17 VDOP   (NMEA 4.1x: 18 system id)
// ---------------------------------------------------------------------------
void Em_Parser::DecodeGsa(const std::string& sentence)
{
    const Em_NmeaFields f(sentence);
    if (f.NonEmpty(1))
        m_gsaMode = static_cast<unsigned char>(f[1][0]);
    if (f.NonEmpty(2))
        m_gsaFix = f.Int(2);
    for (int i = 0; i < 12; ++i)
        m_gsaPrn[i] = f.NonEmpty(3 + i) ? f.Int(3 + i) : 0;
    if (f.NonEmpty(15))
        m_pdop = f.Double(15);
    if (f.NonEmpty(16))
        m_hdop = f.Double(16);
    if (f.NonEmpty(17))
        m_vdop = f.Double(17);
    m_tdop = 0;
    m_gdop = 0;
    if (m_decodeNmea)
        m_status |= EM_STATUS_DOPS;
}

// ---------------------------------------------------------------------------
// GST: pseudorange error statistics.
//   $GPGST,172814.0,0.006,0.023,0.020,273.6,0.023,0.020,0.031*6A
//   1 time   2 RMS of range residuals   3-5 error ellipse (not used)
//   6 latitude error [m]   7 longitude error [m]   8 height error [m]
// Empty fields read as 0. Raises no status bit: the next GGA reports the
// precision.
// ---------------------------------------------------------------------------
void Em_Parser::DecodeGst(const std::string& sentence)
{
    const Em_NmeaFields f(sentence);
    m_rms = f.Double(2);
    m_latErr = f.Double(6);
    m_lonErr = f.Double(7);
    m_vPrec = f.Double(8);
    m_hPrec = std::hypot(m_latErr, m_lonErr);
    m_nmeaSet |= EM_NMEA_GST_SEEN;
}

// ---------------------------------------------------------------------------
// RMC: recommended minimum data.
//   $GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A
//   1 time   2 status   3-6 position (not used)   7 speed [knots]
//   8 course [deg true]   9 date ddmmyy   10-11 variation (not used)
// ---------------------------------------------------------------------------
void Em_Parser::DecodeRmc(const std::string& sentence)
{
    const Em_NmeaFields f(sentence);
    if (f[1].size() > 6)
        ReadTimeField(f[1]);
    if (f.NonEmpty(7))
        m_speed = f.Double(7);
    if (f.NonEmpty(8))
        m_course = f.Double(8) * kDegToRad;
    if (f[9].size() > 2) {
        const int32_t n = f.Int(9);
        m_time.day = n / 10000;
        m_time.month = (n / 100) % 100;
        m_time.year = 2000 + n % 100;
    }
    m_status |= EM_STATUS_SPEED;
    m_nmeaSet |= EM_NMEA_RMC_SEEN;
}

// ---------------------------------------------------------------------------
// ZDA: date and time.
//   $GPZDA,201530.00,04,07,2002,00,00*60
//   1 time   2 day   3 month   4 year   5-6 local zone (not used)
// ---------------------------------------------------------------------------
void Em_Parser::DecodeZda(const std::string& sentence)
{
    const Em_NmeaFields f(sentence);
    if (f.NonEmpty(1))
        ReadTimeField(f[1]);
    if (f.NonEmpty(2))
        m_time.day = f.Int(2);
    if (f.NonEmpty(3))
        m_time.month = f.Int(3);
    if (f.NonEmpty(4))
        m_time.year = f.Int(4);
}

// ---------------------------------------------------------------------------
// GSV: satellites in view, up to four per message (fields: Em_GsvSentence).
// Satellite k of message m goes to table index 4(m-1)+k; a field left empty
// keeps the stored value. Message 1 empties the table; the last message
// completes the group. The count is kept as announced, but no more than 32
// records are ever written; a completed GLONASS group counts the satellites
// it reports (Em_GsvSentence::CompleteGlonassGroup).
// ---------------------------------------------------------------------------
void Em_Parser::DecodeGsv(const std::string& sentence, const GsvRule& rule)
{
    const Em_GsvSentence gsv(sentence);
    if (rule.glonass && !gsv.FirstPrnIsGlonass())
        return;
    if (gsv.Number() < 1)
        return;  // no such message: ignore it rather than index before the table

    Em_SatTable& table = m_sats[rule.system - 1];
    if (rule.glonass) {
        // A new group withdraws a completed one still waiting for raw data.
        if (gsv.StartGlonassTable(table, m_glonassNmea))
            m_doneGlonass &= ~EM_DONE_GLONASS;
        gsv.WalkGlonass(table, Em_GsvSentence::Fill::Update, m_glonassNmea);
    } else {
        gsv.StartTable(table);
        gsv.WalkByNumber(table, Em_GsvSentence::Fill::Update);
    }
    if (!gsv.CompletesGroup())
        return;
    // The group is complete.
    if (rule.glonass)
        Em_GsvSentence::CompleteGlonassGroup(table, m_glonassNmea);
    if (rule.raw && (this->*rule.raw).load(std::memory_order_relaxed)) {
        this->*rule.done |= rule.doneBit;
        return;
    }
    if (rule.markUsed)
        MarkTable(table);
    m_status |= rule.statusBit;
}

void Em_Parser::Parse_GpGsv(const std::string& sentence)
{
    static const GsvRule rule{
        EM_SYS_GPS, &Em_Parser::m_rawGps, &Em_Parser::m_doneGps, EM_DONE_GPS, EM_STATUS_GPS_SAT, true, false};
    DecodeGsv(sentence, rule);
}

// GLONASS: NMEA numbers 65-96. Every message whose first PRN lies there is
// decoded, whatever the number of satellites it holds; the completed group
// holds only the satellites read with a GLONASS number, as slot numbers.
void Em_Parser::Parse_GlGsv(const std::string& sentence)
{
    static const GsvRule rule{EM_SYS_GLONASS,
                              &Em_Parser::m_rawGlonass,
                              &Em_Parser::m_doneGlonass,
                              EM_DONE_GLONASS,
                              EM_STATUS_GLONASS_SAT,
                              false,
                              true};
    DecodeGsv(sentence, rule);
}

void Em_Parser::Parse_BdGsv(const std::string& sentence)
{
    static const GsvRule rule{EM_SYS_BDS, nullptr, nullptr, 0, EM_STATUS_BDS_SAT, false, false};
    DecodeGsv(sentence, rule);
}

void Em_Parser::Parse_GbGsv(const std::string& /*sentence*/) {}
void Em_Parser::Parse_GnGst(const std::string& /*sentence*/) {}
void Em_Parser::Parse_NmeaExt(const std::string& /*sentence*/) {}
void Em_Parser::Parse_BdGsa(const std::string& /*sentence*/) {}

}  // namespace VnParse
}  // namespace Tessary2011
