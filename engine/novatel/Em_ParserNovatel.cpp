// NovAtel binary logs into the engine's data model.
//
// Log layout (little-endian throughout):
//
//   offset size field
//     0     3   sync AA 44 12
//     3     1   header length H (28)
//     4     2   message id
//     6     1   message type (bit 7: response)
//     7     1   port address
//     8     2   body length M [bytes]
//    10     2   sequence
//    12     1   idle time
//    13     1   time status
//    14     2   GPS week
//    16     4   milliseconds of the GPS week [ms]
//    20     4   receiver status
//    24     2   reserved
//    26     2   receiver software build
//     H     M   body
//   H+M     4   CRC-32 (checked by the board)
#include "engine/novatel/Em_ParserNovatel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/Em_BoardFrame.h"
#include "engine/Em_BoardWatchdog.h"
#include "engine/Em_Codec.h"
#include "engine/Em_Ephemeris.h"
#include "engine/Em_GsvSentence.h"
#include "engine/Em_Record.h"
#include "engine/Em_WireBytes.h"

namespace Tessary2011 {
namespace VnParse {

namespace {

constexpr DWORD kCrcBytes = 4;
constexpr int32_t kSecondsPerWeek = 604800;

using wire::Le16;
using wire::Le32;
using wire::LeF32;
using wire::LeF64;

// A bit field of a compressed range record: bits count from bit 0 (the least
// significant bit) of byte 0; fields are at most 36 bits long.
uint64_t LeBits(const BYTE* p, int pos, int len)
{
    const int first = pos / 8;
    const int last = (pos + len - 1) / 8;
    uint64_t word = 0;
    for (int i = last; i >= first; --i)
        word = (word << 8) | p[i];
    word >>= pos % 8;
    return word & ((uint64_t{1} << len) - 1);
}

int64_t LeBitsSigned(const BYTE* p, int pos, int len)
{
    const uint64_t v = LeBits(p, pos, len);
    const uint64_t sign = uint64_t{1} << (len - 1);
    return static_cast<int64_t>(v ^ sign) - static_cast<int64_t>(sign);
}

// A float from the wire as an unsigned integer: NaN and negatives give 0,
// values past the range give its top, fractions are cut.
template <typename T>
T ClampToUnsigned(double v)
{
    if (!(v > 0.0))
        return 0;
    const double top = static_cast<double>(std::numeric_limits<T>::max());
    return v >= top ? std::numeric_limits<T>::max() : static_cast<T>(v);
}

// Whole seconds of a time of week reduced modulo one week; NaN and values
// beyond +-1e9 s count as 0.
int32_t WeekSeconds(double seconds)
{
    if (!(std::fabs(seconds) <= 1.0e9))
        return 0;
    return static_cast<int32_t>(static_cast<int64_t>(seconds) % kSecondsPerWeek);
}

// ---- best position --------------------------------------------------------

// NovAtel position type (t) and differential age (a) -> position type.
DWORD BestPosType(uint32_t t, uint32_t solutionStatus, double age)
{
    switch (t) {
    case 0:  // none
        return age == 60.0 ? POSTYPE_UNKNOWN : POSTYPE_NOFIX;
    case 1:  // fixed position
        return (solutionStatus == 0 || solutionStatus == 13) ? POSTYPE_MANUAL : POSTYPE_FIXEDPOS;
    case 16: return POSTYPE_SINGLE;   // single point
    case 17: return POSTYPE_PSRDIFF;  // pseudorange differential
    case 18: return POSTYPE_SBAS;     // SBAS
    case 32:                          // floating ambiguities: L1, iono-free, narrow-lane
    case 33:
    case 34: return age <= 20.0 ? POSTYPE_FLOAT : POSTYPE_SINGLE;
    case 48:  // fixed ambiguities: L1, wide-lane, narrow-lane
    case 49:
    case 50: return age <= 20.0 ? POSTYPE_FIXED : POSTYPE_SINGLE;
    default: return POSTYPE_UNKNOWN;  // 19 propagated, 20 OmniSTAR and the rest
    }
}

// Signal mask bit -> solution word bit.
struct SignalRow {
    BYTE maskBit;
    DWORD solutionBit;
};
constexpr SignalRow kSignalMask[] = {
    {0x01, 0x10000000},  // GPS L1
    {0x02, 0x20000000},  // GPS L2
    {0x04, 0x40000000},  // GPS L5
    {0x10, 0x80000000},  // GLONASS L1
    {0x20, 0x01000000},  // GLONASS L2
};

// ---- compressed range ------------------------------------------------------

// Channel tracking status bits.
constexpr uint32_t kPhaseLock = 1u << 10;
constexpr uint32_t kParityKnown = 1u << 11;
constexpr uint32_t kCodeLock = 1u << 12;
constexpr uint32_t kHalfCycleAdded = 1u << 28;
uint32_t SatSystem(uint32_t status) { return (status >> 16) & 0x7; }
uint32_t SignalType(uint32_t status) { return (status >> 21) & 0x1F; }
constexpr uint32_t kSystemBeidou = 4;

// Signal type -> frequency index and observation code.
struct SignalTypeRow {
    uint32_t type;
    int freq;      // 0 first frequency, 1 second
    uint8_t code;  // observation code
};
constexpr SignalTypeRow kSignalTypes[] = {
    {0, 0, 1},    // L1 C/A
    {4, 0, 2},    // L1 P
    {5, 1, 19},   // L2 P
    {9, 1, 19},   // L2 P codeless
    {17, 1, 14},  // L2C, a quarter cycle from L2 P
};

constexpr double kWavelength[EM_NFREQ] = {0.1902936727983649, 0.2442102134245683};  // [m] L1, L2
constexpr double kAdrRollover = 8388608.0;  // [cycles] range of the 32-bit ADR at 1/256 cycle
constexpr double kLockTimeMax = 65535.968;  // [s] a saturated lock time
constexpr uint8_t kLliSlip = 1;
constexpr uint8_t kLliHalfCycle = 2;

}  // namespace

Em_ParserNovatel::Em_ParserNovatel() = default;

bool Em_ParserNovatel::GetEphemerisData(BYTE*, int, int&) { return true; }
bool Em_ParserNovatel::GetEphemerisObservations(BYTE*, int, int&) { return true; }

// ---------------------------------------------------------------------------
// Dispatch
// ---------------------------------------------------------------------------
DWORD Em_ParserNovatel::Parse_Binary(const BYTE* frame, LONG msgId, DWORD length)
{
    using Decoder = void (Em_ParserNovatel::*)(const Log&);
    struct Row {
        LONG id;
        DWORD minBody;  // [bytes] shorter bodies are accepted without effect
        Decoder decoder;
    };
    static const Row kDispatch[] = {
        {NOVATEL_LOG_GPSEPHEM, NOVATEL_EPHEM_BODY_READ, &Em_ParserNovatel::DecodeEphemeris},
        {NOVATEL_LOG_RAWEPHEM, NOVATEL_RAWEPHEM_BODY, &Em_ParserNovatel::DecodeRawEphemeris},
        {NOVATEL_LOG_BESTPOS, 0, &Em_ParserNovatel::DecodeBestPos},  // a response reuses the kept body
        {NOVATEL_LOG_RANGE, 4, &Em_ParserNovatel::DecodeRange},
        {NOVATEL_LOG_RANGECMP, 4, &Em_ParserNovatel::DecodeRangeCmp},
        {NOVATEL_LOG_PSRDOP, NOVATEL_PSRDOP_BODY_READ, &Em_ParserNovatel::DecodeDops},
        {NOVATEL_LOG_REFSTATION, NOVATEL_REFSTATION_BODY_READ, &Em_ParserNovatel::DecodeRefStation},
        {NOVATEL_LOG_PASSCOM1, 4, &Em_ParserNovatel::DecodePassCom},
        {NOVATEL_LOG_PASSCOM2, 4, &Em_ParserNovatel::DecodePassCom},
        {NOVATEL_LOG_PASSCOM3, 4, &Em_ParserNovatel::DecodePassCom},
        {NOVATEL_LOG_EPHEMERIS_1047, NOVATEL_EPHEM_BODY_READ, &Em_ParserNovatel::DecodeEphemeris1047},
    };

    if (frame == nullptr || msgId == 0 || length == 0)
        return 0;
    m_status = 0;
    if (length < EM_NOVATEL_HEADER)
        return 1;  // no header to read: nothing to decode

    Log log;
    log.frame = frame;
    log.frameLength = length;
    log.msgType = frame[6];
    log.week = Le16(frame + 14);
    log.ms = Le32(frame + 16);
    const DWORD headerLength = frame[3];
    if (headerLength < EM_NOVATEL_HEADER || headerLength + kCrcBytes > length) {
        log.body = frame + length;
        log.bodyLength = 0;
    } else {
        log.body = frame + headerLength;
        log.bodyLength = std::min<DWORD>(Le16(frame + 8), length - headerLength - kCrcBytes);
    }

    for (const Row& row : kDispatch) {
        if (row.id != msgId)
            continue;
        if (log.bodyLength >= row.minBody)
            (this->*row.decoder)(log);
        break;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// BESTPOS (42), 72-byte body:
//   0 solution status u32   4 position type u32   8 latitude f64 [deg]
//  16 longitude f64 [deg]  24 height above MSL f64 [m]  32 undulation f32 [m]
//  36 datum u32  40 sigma lat f32 [m]  44 sigma lon f32 [m]  48 sigma hgt f32 [m]
//  52 base station id char[4]  56 differential age f32 [s]  60 solution age f32 [s]
//  64 satellites tracked u8  65 satellites used u8  66-70 counts and masks
//  71 signal mask u8
// A response frame (message type bit 7) carries no position of its own: the
// body kept from the last log is evaluated again.
// ---------------------------------------------------------------------------
void Em_ParserNovatel::DecodeBestPos(const Log& log)
{
    if ((log.msgType & 0x80) == 0) {
        if (log.bodyLength < NOVATEL_BESTPOS_BODY)
            return;
        std::memcpy(m_bestPos, log.body, NOVATEL_BESTPOS_BODY);
        m_bestPosKept = true;
        m_posType = POSTYPE_UNKNOWN;
    } else if (!m_bestPosKept) {
        return;
    }
    const BYTE* b = m_bestPos;

    m_satUse.tracked = b[64];
    m_satUse.used = b[65];
    m_status |= EM_STATUS_SATUSE;

    m_gpsWeek = log.week;
    m_gpsSecond = log.ms / 1000;
    SetTimeFromGpsWeek(log.week, static_cast<double>(m_gpsSecond));
    m_status |= EM_STATUS_TIME;

    const double sigmaLat = LeF32(b + 40);
    const double sigmaLon = LeF32(b + 44);
    m_hPrec = std::hypot(sigmaLat, sigmaLon);
    m_vPrec = LeF32(b + 48);
    m_rms = 0.68 * std::hypot(sigmaLat, sigmaLon);

    m_lat = LeF64(b + 8) * kDegToRad;
    m_lon = LeF64(b + 16) * kDegToRad;
    m_hgt = LeF64(b + 24) + LeF32(b + 32);
    m_diffAge = LeF32(b + 56);
    m_status |= EM_STATUS_POSITION | EM_STATUS_PRECISION;

    m_posType = BestPosType(Le32(b + 4), Le32(b + 0), m_diffAge);
    m_status |= EM_STATUS_POSTYPE;

    DWORD solution = 0;
    for (const SignalRow& row : kSignalMask)
        if (b[71] & row.maskBit)
            solution |= row.solutionBit;
    m_solution = solution;
    m_status |= EM_STATUS_SOLUTION;

    constexpr DWORD kFix = EM_STATUS_POSITION | EM_STATUS_PRECISION | EM_STATUS_TIME;
    if ((m_status & kFix) == kFix)
        m_status |= EM_STATUS_FULLFIX;
}

// ---------------------------------------------------------------------------
// PSRDOP (174):
//   0 GDOP f32  4 PDOP f32  8 HDOP f32  12 HTDOP f32  16 TDOP f32
//  20 elevation mask f32 [deg]  24 number of satellites u32, then their PRNs
// VDOP = sqrt(PDOP^2 - HDOP^2); a PDOP below the HDOP gives 0, never NaN.
// ---------------------------------------------------------------------------
void Em_ParserNovatel::DecodeDops(const Log& log)
{
    const BYTE* b = log.body;
    m_gdop = LeF32(b + 0);
    m_pdop = LeF32(b + 4);
    m_hdop = LeF32(b + 8);
    m_tdop = LeF32(b + 16);
    const double v2 = m_pdop * m_pdop - m_hdop * m_hdop;
    m_vdop = v2 > 0.0 ? std::sqrt(v2) : 0.0;
    m_elevMask = ClampToUnsigned<DWORD>(LeF32(b + 20));
    m_status |= EM_STATUS_DOPS | EM_STATUS_ELEVMASK;
}

// ---------------------------------------------------------------------------
// REFSTATION (175):
//   0 status u32  4 X f64 [m]  12 Y f64 [m]  20 Z f64 [m] (ECEF)
//  28 health u32  32 station type u32  36 station id char[5]
// ---------------------------------------------------------------------------
void Em_ParserNovatel::DecodeRefStation(const Log& log)
{
    m_baseInfo.x = LeF64(log.body + 4);
    m_baseInfo.y = LeF64(log.body + 12);
    m_baseInfo.z = LeF64(log.body + 20);
    m_status |= EM_STATUS_BASEINFO;
}

// ---------------------------------------------------------------------------
// PASSCOM1-3 (233-235):
//   0 number of characters u32   4 the characters
// The three logs share one block: the last one received wins. At most 80
// characters are kept, and never more than the body holds.
// ---------------------------------------------------------------------------
void Em_ParserNovatel::DecodePassCom(const Log& log)
{
    const uint32_t declared = Le32(log.body);
    const DWORD n = std::min<DWORD>({declared, EM_PASSCOM_CHARS, log.bodyLength - 4});
    std::memset(&m_passCom, 0, sizeof m_passCom);
    std::memcpy(m_passCom.chars, log.body + 4, n);
    m_passCom.count = n;
    m_status |= EM_STATUS_PASSCOM;
}

// ---------------------------------------------------------------------------
// GPSEPHEM (7) and message 1047, 224-byte body (the first 204 bytes read):
//   0 PRN u32   4 time of subframe 1 f64 [s]   12 health u32   16 IODE 1 u32
//  20 IODE 2 u32  24 GPS week u32  28 Z week u32  32 toe f64 [s]  40 A f64 [m]
//  48 delta-n f64 [rad/s]  56 M0 f64 [rad]  64 e f64  72 omega f64 [rad]
//  80 cuc  88 cus  96 crc  104 crs  112 cic  120 cis (f64)
// 128 i0 f64 [rad]  136 IDOT f64 [rad/s]  144 OMEGA0 f64 [rad]
// 152 OMEGA-dot f64 [rad/s]  160 IODC u32  164 toc f64 [s]  172 TGD f64 [s]
// 180 af0  188 af1  196 af2 (f64)  204 AS u32  208 N f64  216 URA f64
// ---------------------------------------------------------------------------
void Em_ParserNovatel::DecodeEphemeris(const Log& log)
{
    const BYTE* b = log.body;
    const uint32_t prn = Le32(b + 0);
    if (prn < 1 || prn > static_cast<uint32_t>(EM_EPH_COUNT))
        return;
    em_eph_t eph{};
    eph.sat = static_cast<int32_t>(prn);
    eph.iode = static_cast<int32_t>(Le32(b + 16));
    eph.iodc = static_cast<int32_t>(Le32(b + 160));
    eph.svh = static_cast<int32_t>(Le32(b + 12));
    eph.week = static_cast<int32_t>(Le32(b + 24));
    const double toe = LeF64(b + 32);
    const double toc = LeF64(b + 164);
    eph.toe = Gnss_GpstToTime(eph.week, WeekSeconds(toe));
    eph.ttr = eph.toe;
    eph.toc = Gnss_GpstToTime(eph.week, WeekSeconds(toc));
    eph.A = LeF64(b + 40);
    eph.deln = LeF64(b + 48);
    eph.M0 = LeF64(b + 56);
    eph.e = LeF64(b + 64);
    eph.omg = LeF64(b + 72);
    eph.cuc = LeF64(b + 80);
    eph.cus = LeF64(b + 88);
    eph.crc = LeF64(b + 96);
    eph.crs = LeF64(b + 104);
    eph.cic = LeF64(b + 112);
    eph.cis = LeF64(b + 120);
    eph.i0 = LeF64(b + 128);
    eph.idot = LeF64(b + 136);
    eph.OMG0 = LeF64(b + 144);
    eph.OMGd = LeF64(b + 152);
    eph.toes = toe;
    eph.tgd[0] = LeF64(b + 172);
    eph.f0 = LeF64(b + 180);
    eph.f1 = LeF64(b + 188);
    eph.f2 = LeF64(b + 196);
    StoreEphemeris(eph);
}

// Message 1047: the ephemeris goes to the PPK recording first (the frame as
// received, at most 266 bytes), then decoded as GPSEPHEM.
void Em_ParserNovatel::DecodeEphemeris1047(const Log& log)
{
    Em_Record::AppendPpk(log.frame, std::min<DWORD>(log.frameLength, NOVATEL_1047_PPK_BYTES));
    DecodeEphemeris(log);
}

// ---------------------------------------------------------------------------
// RAWEPHEM (41):
//   0 PRN u32   4 reference week u32   8 reference seconds u32 [s]
//  12 subframe 1   42 subframe 2   72 subframe 3 (30 bytes each, no parity)
// The whole log goes to the PPK recording. An ephemeris is stored only when
// all three subframes decoded and their issues of data agree.
// ---------------------------------------------------------------------------
void Em_ParserNovatel::DecodeRawEphemeris(const Log& log)
{
    Em_Record::AppendPpk(log.frame, log.frameLength);
    const uint32_t prn = Le32(log.body);
    if (prn < 1 || prn > 32)
        return;
    em_eph_t eph{};
    if (!Gnss_DecodeEphemerisSubframes(log.body + 12, &eph))
        return;
    eph.sat = static_cast<int32_t>(prn);
    StoreEphemeris(eph);
}

void Em_ParserNovatel::StoreEphemeris(const em_eph_t& eph)
{
    em_eph_t& stored = m_eph[eph.sat - 1];
    if (stored.iode == eph.iode)
        return;
    stored = eph;
    m_lastEphSat = eph.sat;
    m_status |= EM_STATUS_EPH;
}

// ---------------------------------------------------------------------------
// Observation set
// ---------------------------------------------------------------------------
void Em_ParserNovatel::ClearObservations()
{
    std::memset(m_obs.get(), 0, sizeof(em_obsd_t) * m_obsCapacity);
    m_obsCount = 0;
}

em_obsd_t* Em_ParserNovatel::ObservationOf(uint8_t sat, const Gnss_Time& epoch)
{
    for (DWORD i = 0; i < m_obsCount; ++i)
        if (m_obs[i].sat == sat)
            return &m_obs[i];
    if (m_obsCount >= m_obsCapacity)
        return nullptr;
    em_obsd_t& obs = m_obs[m_obsCount++];
    std::memset(&obs, 0, sizeof obs);
    obs.time = epoch;
    obs.sat = sat;
    return &obs;
}

const em_obsd_t* Em_ParserNovatel::FindObservation(int sat) const
{
    for (DWORD i = 0; i < m_obsCount; ++i)
        if (m_obs[i].sat == sat)
            return &m_obs[i];
    return nullptr;
}

// ---------------------------------------------------------------------------
// RANGE (43): 0 number of records u32, then 44-byte records:
//   0 PRN u16   2 GLONASS frequency u16   4 pseudorange f64 [m]
//  12 sigma f32 [m]  16 ADR f64 [cycles]  24 sigma f32 [cycles]
//  28 Doppler f32 [Hz]  32 C/No f32 [dB-Hz]  36 lock time f32 [s]
//  40 channel tracking status u32
// Two records of the same PRN in a row are one satellite on two frequencies.
// ---------------------------------------------------------------------------
void Em_ParserNovatel::DecodeRange(const Log& log)
{
    ClearObservations();
    m_obsWeek = log.week;
    m_obsMs = log.ms;
    const Gnss_Time epoch = Gnss_GpstToTime(log.week, log.ms * 0.001);

    const DWORD held = (log.bodyLength - 4) / NOVATEL_RANGE_RECORD;
    const DWORD records = std::min<DWORD>(Le32(log.body), held);
    const BYTE* rec = log.body + 4;
    auto fill = [&](em_obsd_t& obs, int f, const BYTE* r) {
        obs.P[f] = LeF64(r + 4);
        obs.L[f] = LeF64(r + 16);
        obs.D[f] = LeF32(r + 28);
        obs.snr[f] = ClampToUnsigned<uint8_t>(LeF32(r + 32));
    };
    for (DWORD i = 0; i < records && m_obsCount < m_obsCapacity; ++i) {
        const BYTE* r = rec + i * NOVATEL_RANGE_RECORD;
        const uint16_t prn = Le16(r);
        const bool pair = i + 1 < records && Le16(r + NOVATEL_RANGE_RECORD) == prn;
        if (prn > 255) {  // no room in the 8-bit satellite number
            i += pair ? 1 : 0;
            continue;
        }
        em_obsd_t& obs = m_obs[m_obsCount++];
        std::memset(&obs, 0, sizeof obs);
        obs.time = epoch;
        obs.sat = static_cast<uint8_t>(prn);
        fill(obs, 0, r);
        if (pair) {
            fill(obs, 1, r + NOVATEL_RANGE_RECORD);
            ++i;
        }
    }
    m_status |= EM_STATUS_OBS;
}

// ---------------------------------------------------------------------------
// RANGECMP (140): 0 number of records u32, then 24-byte records of bit fields
// (bit 0 = least significant bit of byte 0):
//     0-31  channel tracking status
//    32-59  Doppler, signed [1/256 Hz]
//    60-95  pseudorange [1/128 m]
//   96-127  ADR, signed [1/256 cycle]
//  128-131  pseudorange sigma code   132-135 ADR sigma code
//  136-143  PRN or slot
//  144-164  lock time [1/32 s]
//  165-169  C/No - 20 [dB-Hz]
// Satellites: GPS 1-32, GLONASS 38-61 (parity known), SBAS 120-138, BeiDou
// PRN + 160 (up to 255). Signals: 0, 4 first frequency; 5, 9, 17 second.
// ---------------------------------------------------------------------------
void Em_ParserNovatel::DecodeRangeCmp(const Log& log)
{
    m_rawTick = Em_BoardWatchdog::Tick();
    ClearObservations();
    m_obsWeek = log.week;
    m_obsMs = log.ms;
    const uint32_t declared = Le32(log.body);
    const DWORD held = (log.bodyLength - 4) / NOVATEL_RANGECMP_RECORD;
    const DWORD records = std::min<DWORD>(declared, held);
    const uint64_t ppkBytes = EM_NOVATEL_HEADER + 4 + uint64_t{NOVATEL_RANGECMP_RECORD} * declared + kCrcBytes;
    Em_Record::AppendPpk(log.frame, static_cast<size_t>(std::min<uint64_t>(ppkBytes, log.frameLength)));

    const Gnss_Time epoch = Gnss_GpstToTime(log.week, log.ms * 0.001);
    // Whole seconds wrap in 32 bits: their difference is taken modulo 2^32.
    const int32_t wholeSeconds =
        static_cast<int32_t>(static_cast<uint32_t>(epoch.time) - static_cast<uint32_t>(m_prevEpoch.time));
    const double dt = m_havePrevEpoch ? wholeSeconds + (epoch.sec - m_prevEpoch.sec) : 0.0;

    for (DWORD i = 0; i < records; ++i) {
        const BYTE* r = log.body + 4 + i * NOVATEL_RANGECMP_RECORD;
        const uint32_t status = static_cast<uint32_t>(LeBits(r, 0, 32));
        const uint32_t prn = static_cast<uint32_t>(LeBits(r, 136, 8));
        uint32_t sat = prn;
        if (SatSystem(status) == kSystemBeidou) {
            sat = prn + 160;
            if (sat > 255)
                continue;  // no room in the 8-bit satellite number
        } else {
            const bool gps = prn >= 1 && prn <= 32;
            const bool glonass = prn >= 38 && prn <= 61 && (status & kParityKnown);
            const bool sbas = prn >= 120 && prn <= 138;
            if (!gps && !glonass && !sbas)
                continue;
        }
        const SignalTypeRow* signal = nullptr;
        for (const SignalTypeRow& row : kSignalTypes)
            if (row.type == SignalType(status))
                signal = &row;
        if (signal == nullptr)
            continue;
        const int f = signal->freq;

        double doppler = LeBitsSigned(r, 32, 28) / 256.0;
        double range = LeBits(r, 60, 36) / 128.0;
        const double adr = LeBitsSigned(r, 96, 32) / 256.0;
        const double lockTime = LeBits(r, 144, 21) / 32.0;
        const double cno = LeBits(r, 165, 5) + 20.0;

        const double rolls = (range / kWavelength[f] + adr) / kAdrRollover;
        double phase = std::round(rolls) * kAdrRollover - adr;
        if (signal->type == 17)
            phase += 0.25;

        const int slot = static_cast<int>(sat) * EM_NFREQ + f;
        const uint8_t halfCycle = (status & kHalfCycleAdded) ? 1 : 0;
        uint8_t lli = 0;
        if (m_havePrevEpoch && ((lockTime < kLockTimeMax && lockTime - m_lastLockTime[slot] + 0.05 <= dt) ||
                                halfCycle != m_lastHalfCycle[slot]))
            lli |= kLliSlip;
        if (!(status & kParityKnown))
            lli |= kLliHalfCycle;
        m_lastLockTime[slot] = lockTime;
        m_lastHalfCycle[slot] = halfCycle;

        if (!(status & kCodeLock))
            range = 0.0;
        if (!(status & kPhaseLock)) {
            doppler = 0.0;
            phase = 0.0;
        }

        em_obsd_t* obs = ObservationOf(static_cast<uint8_t>(sat), epoch);
        if (obs == nullptr)
            continue;
        obs->L[f] = phase;
        obs->P[f] = range;
        obs->D[f] = static_cast<float>(doppler);
        obs->snr[f] = (cno >= 0.0 && cno < 255.0) ? static_cast<uint8_t>(std::lround(cno)) : 0;
        obs->lli[f] = lli;
        obs->code[f] = signal->code;
    }
    m_status |= EM_STATUS_OBS;
    m_prevEpoch = epoch;
    m_havePrevEpoch = true;
    MergeSnrs();
}

// Signal strengths of this epoch into the satellite tables that wait for
// them (their GSV group completed while raw observations arrive), then the
// used marks, and the tables are reported.
void Em_ParserNovatel::MergeSnrs()
{
    struct MergeRow {
        int system;
        std::atomic<bool> Em_Parser::*raw;
        DWORD Em_Parser::*done;
        DWORD doneBit;
        DWORD statusBit;
        int satOffset;  // table number -> observation satellite number
    };
    static const MergeRow kMerge[] = {
        {EM_SYS_GPS, &Em_Parser::m_rawGps, &Em_Parser::m_doneGps, EM_DONE_GPS, EM_STATUS_GPS_SAT, 0},
        {EM_SYS_GLONASS,
         &Em_Parser::m_rawGlonass,
         &Em_Parser::m_doneGlonass,
         EM_DONE_GLONASS,
         EM_STATUS_GLONASS_SAT,
         0},
        {EM_SYS_BDS, &Em_Parser::m_rawBds, &Em_Parser::m_doneBds, EM_DONE_BDS, EM_STATUS_BDS_SAT, 160},
        {EM_SYS_SBAS, &Em_Parser::m_rawSbas, &Em_Parser::m_doneSbas, EM_DONE_SBAS, EM_STATUS_SBAS_SAT, 0},
    };
    for (const MergeRow& row : kMerge) {
        Em_SatTable& table = SatTable(row.system);
        if (!(this->*row.raw).load(std::memory_order_relaxed) || !(this->*row.done & row.doneBit) || table.count == 0)
            continue;
        const int n = SatRecords(row.system);
        for (int i = 0; i < n; ++i) {
            SATLLITE_STR& sat = table.sat[i];
            const int64_t number = static_cast<int64_t>(sat.prn) + row.satOffset;
            const em_obsd_t* obs = number >= 1 && number <= 255 ? FindObservation(static_cast<int>(number)) : nullptr;
            if (obs == nullptr)
                continue;
            sat.snr_l1 = obs->snr[0];
            sat.snr_l2 = obs->snr[1];
        }
        MarkTable(table);
        this->*row.done = 0;
        m_status |= row.statusBit;
    }
}

// ---------------------------------------------------------------------------
// GSV: satellites in view (fields: Em_GsvSentence). A satellite is taken only
// with all four of its fields.
// ---------------------------------------------------------------------------
namespace {

void AppendSatellite(Em_SatTable& table, bool& clearPending, const SATLLITE_STR& sat)
{
    if (clearPending) {
        std::memset(&table, 0, sizeof table);
        clearPending = false;
    }
    if (table.count < static_cast<DWORD>(EM_MAX_SAT))
        table.sat[table.count++] = sat;
}

}  // namespace

// GPS talker: PRNs 1-32 are GPS satellites, 33-64 SBAS satellites (stored as
// PRN + 87, 120-151). Each table is emptied at its first satellite after a
// message number 1. While the board sends raw observations of both systems,
// the completed tables wait for the compressed range log's signal strengths.
void Em_ParserNovatel::Parse_GpGsv(const std::string& sentence)
{
    const Em_GsvSentence gsv(sentence);
    if (gsv.Number() == 1) {
        m_gpsClearPending = true;
        m_sbasClearPending = true;
    }
    SATLLITE_STR sat;
    for (int k = 0; k < Em_GsvSentence::kSatellitesPerSentence && gsv.ReadSatellite(k, sat); ++k) {
        if (sat.prn >= 1 && sat.prn <= 32) {
            AppendSatellite(SatTable(EM_SYS_GPS), m_gpsClearPending, sat);
        } else if (sat.prn >= 33 && sat.prn <= 64) {
            sat.prn += 87;
            AppendSatellite(SatTable(EM_SYS_SBAS), m_sbasClearPending, sat);
        }
    }
    if (!gsv.CompletesGroup())
        return;

    if (m_rawGps.load(std::memory_order_relaxed) && m_rawSbas.load(std::memory_order_relaxed)) {
        m_doneGps |= EM_DONE_GPS;
        m_doneSbas |= EM_DONE_SBAS;
        return;
    }
    Em_SatTable& gps = SatTable(EM_SYS_GPS);
    if (gps.count >= 1 && gps.count <= static_cast<DWORD>(EM_MAX_SAT)) {
        MarkTable(gps);
        m_status |= EM_STATUS_GPS_SAT;
    }
    Em_SatTable& sbas = SatTable(EM_SYS_SBAS);
    if (sbas.count >= 1 && sbas.count <= static_cast<DWORD>(EM_MAX_SAT)) {
        MarkTable(sbas);
        m_status |= EM_STATUS_SBAS_SAT;
    }
}

// GLONASS and BDS talkers: satellite k of message m goes to table index
// 4(m-1)+k; the last message ends at index S-1. The count is kept as
// announced (the table holds no more than 32 records), also for a message
// numbered outside its group.

// GLONASS: only sentences whose first PRN is a GLONASS number are taken.
// When the group completes, the satellites read with GLONASS numbers get
// their slot numbers (NMEA 65-88 become 38-61), each once; records left
// empty or read with another number are not reported. A new group withdraws
// a completed one still waiting for the compressed range log.
void Em_ParserNovatel::Parse_GlGsv(const std::string& sentence)
{
    const Em_GsvSentence gsv(sentence);
    if (!gsv.FirstPrnIsGlonass())
        return;
    Em_SatTable& table = SatTable(EM_SYS_GLONASS);
    if (gsv.StartGlonassTable(table, m_glonassNmea))
        m_doneGlonass &= ~EM_DONE_GLONASS;
    gsv.WalkGlonass(table, Em_GsvSentence::Fill::Whole, m_glonassNmea);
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

void Em_ParserNovatel::Parse_BdGsv(const std::string& sentence)
{
    const Em_GsvSentence gsv(sentence);
    Em_SatTable& table = SatTable(EM_SYS_BDS);
    gsv.StartTable(table);
    gsv.WalkByNumber(table, Em_GsvSentence::Fill::Whole);
    if (!gsv.CompletesGroup())
        return;
    if (m_rawBds.load(std::memory_order_relaxed)) {
        m_doneBds |= EM_DONE_BDS;
        return;
    }
    MarkTable(table);
    m_status |= EM_STATUS_BDS_SAT;
}

}  // namespace VnParse
}  // namespace Tessary2011
