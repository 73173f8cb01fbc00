#include "engine/tremo/Em_ParserTremo.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/Em_BoardWatchdog.h"
#include "engine/Em_Codec.h"
#include "engine/Em_Ephemeris.h"
#include "engine/Em_WireBytes.h"
#include "engine/tremo/Em_RtkEngineSink.h"
#include "platform/com/creation.h"

namespace Tessary2011 {
namespace VnParse {

namespace {

constexpr double kRadToDeg = 57.29577951308232;
constexpr DWORD kCrcBytes = 4;

// Compact raw observations.
constexpr DWORD kObsFirstEntry = 44;
constexpr DWORD kObsEntry = 22;
constexpr uint8_t kObsPrnSkip = 63;
constexpr double kL1Wavelength = 0.1902936727984;  // [m]
constexpr double kL1CyclesPerMetre = 5.255035468569757;
constexpr double kL2CyclesPerMetre = 4.094832832651982;
constexpr double kL2CodeUnit = 0.0237867090998;  // [m]

// Satellite status.
constexpr DWORD kSatFirstEntry = 34;
constexpr DWORD kSatEntry = 11;

// ---- little-endian readers ------------------------------------------------
using wire::Le16;
using wire::Le32;
using wire::LeF32;
using wire::LeF64;
int16_t LeS16(const BYTE* p) { return static_cast<int16_t>(Le16(p)); }
int32_t LeS32(const BYTE* p) { return static_cast<int32_t>(Le32(p)); }

// A float cutoff as an unsigned number: NaN and negatives give 0.
DWORD ToUnsigned(double v)
{
    if (!(v > 0.0))
        return 0;
    return v >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<DWORD>(v);
}

// Position type of the best-position log (t) with the differential age (d).
// `keep` answers "unchanged".
struct PosTypeRow {
    uint32_t first, last;
    DWORD type;         // Em_PosType
    bool oldAgeSingle;  // SINGLE when d > 20.0
    bool keep;
};
constexpr PosTypeRow kPosTypes[] = {
    {1, 1, POSTYPE_FIXEDPOS, false, false},  // settled below by the solution status
    {16, 16, POSTYPE_SINGLE, false, false},
    {17, 17, POSTYPE_PSRDIFF, false, false},
    {18, 18, POSTYPE_SBAS, false, false},
    {19, 20, 0, false, true},              // propagated, OmniSTAR
    {32, 34, POSTYPE_FLOAT, true, false},  // floating ambiguities
    {48, 50, POSTYPE_FIXED, true, false},  // fixed ambiguities
};

DWORD BestPosType(uint32_t t, uint32_t solutionStatus, double d, DWORD current)
{
    if (t == 0)  // none
        return d == 60.0 ? current : POSTYPE_NOFIX;
    for (const PosTypeRow& row : kPosTypes) {
        if (t < row.first || t > row.last)
            continue;
        if (row.keep)
            return current;
        if (t == 1)
            return (solutionStatus == 0 || solutionStatus == 13) ? POSTYPE_MANUAL : POSTYPE_FIXEDPOS;
        if (row.oldAgeSingle && d > 20.0)
            return POSTYPE_SINGLE;
        return row.type;
    }
    return POSTYPE_UNKNOWN;
}

// Engine solution kind -> board position type and Pos_Type; `keep` leaves
// the Pos_Type, `keepBoth` leaves both.
struct SolutionRow {
    int32_t kind;
    DWORD boardType;
    DWORD posType;
    bool keepPosType;
    bool keepBoth;
};
constexpr SolutionRow kSolutionKinds[] = {
    {RTK_SOL_NONE, 0, 0, true, true},
    {RTK_SOL_SINGLE, 16, POSTYPE_SINGLE, false, false},
    {RTK_SOL_SINGLE_KEEP, 16, 0, true, false},
    {RTK_SOL_FLOAT, 4, POSTYPE_FLOAT, false, false},
    {RTK_SOL_FIXED, 50, POSTYPE_FIXED, false, false},
    {RTK_SOL_FIXED_KEEP, 50, 0, true, false},
};

}  // namespace

// One log: header fields and the body the header announces, cut to what the
// frame holds before its CRC.
struct Em_ParserTremo::Log {
    const BYTE* frame;
    DWORD end;  // bytes of the frame before the CRC (header + body)
    const BYTE* body;
    DWORD bodyLength;
};

Em_ParserTremo::Em_ParserTremo() = default;

// A solution on its way from an engine thread finishes before the parser
// goes; the sink is detached outside the data lock, which the solution takes.
Em_ParserTremo::~Em_ParserTremo()
{
    if (m_sink != nullptr)
        m_sink->Detach();
    Em_CrtSect_Lock lock(DataLock());
    ReleaseEngine();
}

DWORD Em_ParserTremo::Parse_Binary(const BYTE* frame, LONG msgId, DWORD length)
{
    using Decoder = void (Em_ParserTremo::*)(const Log&);
    struct Row {
        LONG id;
        Decoder decoder;
    };
    static const Row kDispatch[] = {
        {TREMO_LOG_VERSION, &Em_ParserTremo::DecodeVersion},
        {TREMO_LOG_RAWEPHEM, &Em_ParserTremo::DecodeRawEphem},
        {TREMO_LOG_BESTPOS, &Em_ParserTremo::DecodeBestPos},
        {TREMO_LOG_RANGE, &Em_ParserTremo::DecodeAccepted},
        {TREMO_LOG_SATVIS, &Em_ParserTremo::DecodeAccepted},
        {TREMO_LOG_PSRDOP, &Em_ParserTremo::DecodePsrDop},
        {TREMO_LOG_REFSTATION, &Em_ParserTremo::DecodeRefStation},
        {TREMO_LOG_SATSTATUS, &Em_ParserTremo::DecodeSatStatus},
        {TREMO_LOG_RAWOBS, &Em_ParserTremo::DecodeRawObs},
        {TREMO_LOG_913, &Em_ParserTremo::DecodeLog913},
    };

    m_status = 0;
    if (frame == nullptr || msgId == 0 || length == 0)
        return 0;
    if (length < TREMO_HEADER + kCrcBytes)
        return 1;  // no whole header: nothing to decode

    Log log;
    log.frame = frame;
    log.end = length - kCrcBytes;
    const DWORD headerLength = frame[3];
    if (headerLength < TREMO_HEADER || headerLength > log.end) {
        log.body = frame + log.end;
        log.bodyLength = 0;
    } else {
        log.body = frame + headerLength;
        log.bodyLength = std::min<DWORD>(Le16(frame + 8), log.end - headerLength);
        log.end = headerLength + log.bodyLength;
    }
    for (const Row& row : kDispatch) {
        if (row.id == msgId) {
            (this->*row.decoder)(log);
            break;
        }
    }
    return 1;
}

void Em_ParserTremo::DecodeAccepted(const Log&) {}

// VERSION (37): the header and the 108-byte body are kept.
void Em_ParserTremo::DecodeVersion(const Log& log)
{
    if (log.bodyLength < TREMO_VERSION_BODY)
        return;
    std::memcpy(m_header, log.frame, TREMO_HEADER);
    std::memcpy(m_version, log.body, TREMO_VERSION_BODY);
}

// RAWEPHEM (41): 0 PRN u32, 4 reference week, 8 reference seconds, then
// subframes 1, 2 and 3 (30 bytes each, parity removed) from body byte 12.
// The ephemeris goes to the engine when all three subframes decoded.
void Em_ParserTremo::DecodeRawEphem(const Log& log)
{
    constexpr DWORD kBody = 12 + 3 * GPS_SUBFRAME_BYTES;
    if (log.bodyLength < kBody)
        return;
    const uint32_t prn = Le32(log.body);
    if (prn < 1 || prn > 62)
        return;
    em_eph_t eph{};
    if (!Gnss_DecodeEphemerisSubframes(log.body + 12, &eph))
        return;
    eph.sat = static_cast<int32_t>(prn);
    m_engineEph = eph;
    if (m_engine != nullptr) {
        LONG status = 0;
        m_engine->AddEphemeris(&m_engineEph, &status);
    }
}

// BESTPOS (42), 72-byte body:
//   0 solution status u32   4 position type u32   8 latitude f64 [deg]
//  16 longitude f64 [deg]  24 height f64 [m]  32 undulation f32 [m]
//  40 sigma lat f32 [m]  44 sigma lon f32 [m]  48 sigma hgt f32 [m]
//  56 differential age f32 [s]
// A response frame (message type bit 7) evaluates the body kept before.
// Deviations count 0.6 times while 0 < differential age < 5 s.
void Em_ParserTremo::DecodeBestPos(const Log& log)
{
    std::memcpy(m_header, log.frame, TREMO_HEADER);
    if (log.frame[6] < 128) {
        if (log.bodyLength < TREMO_BESTPOS_BODY)
            return;
        std::memcpy(m_bestPos, log.body, TREMO_BESTPOS_BODY);
        m_bestPosKept = true;
        m_posType = POSTYPE_UNKNOWN;
        m_status = 0;
    } else if (!m_bestPosKept) {
        return;
    }
    const BYTE* b = m_bestPos;

    const double age = LeF32(b + 56);
    double sigmaLat = LeF32(b + 40);
    double sigmaLon = LeF32(b + 44);
    double sigmaHgt = LeF32(b + 48);
    if (age > 0.0 && age < 5.0) {
        sigmaLat *= 0.6;
        sigmaLon *= 0.6;
        sigmaHgt *= 0.6;
    }

    const uint16_t week = Le16(log.frame + 14);
    const uint32_t seconds = Le32(log.frame + 16) / 1000;
    SetTimeFromGpsWeek(week, static_cast<double>(seconds));
    m_status |= EM_STATUS_TIME;

    m_vPrec = sigmaHgt;
    m_hPrec = std::hypot(sigmaLat, sigmaLon);
    m_rms = m_hPrec * 0.68;

    m_lat = LeF64(b + 8) * kDegToRad;
    m_lon = LeF64(b + 16) * kDegToRad;
    m_hgt = LeF64(b + 24);
    m_diffAge = age;
    m_status |= EM_STATUS_PRECISION | EM_STATUS_POSITION;

    m_posType = BestPosType(Le32(b + 4), Le32(b + 0), age, m_posType);
    m_status |= EM_STATUS_POSTYPE;

    constexpr DWORD kFix = EM_STATUS_POSITION | EM_STATUS_PRECISION | EM_STATUS_TIME;
    if ((m_status & kFix) == kFix)
        m_status |= EM_STATUS_FULLFIX;
}

// PSRDOP (174): 0 GDOP, 4 PDOP, 8 HDOP, 12 HTDOP, 16 TDOP, 20 cutoff [rad]
// (f32 each). VDOP = sqrt(PDOP^2 - HDOP^2), 0 when PDOP < HDOP.
void Em_ParserTremo::DecodePsrDop(const Log& log)
{
    if (log.bodyLength < 24)
        return;
    const BYTE* b = log.body;
    m_gdop = LeF32(b + 0);
    m_pdop = LeF32(b + 4);
    m_hdop = LeF32(b + 8);
    m_tdop = LeF32(b + 16);
    const double v2 = m_pdop * m_pdop - m_hdop * m_hdop;
    m_vdop = v2 > 0.0 ? std::sqrt(v2) : 0.0;
    m_elevMask = ToUnsigned(LeF32(b + 20) * kRadToDeg);
    m_status |= EM_STATUS_DOPS | EM_STATUS_ELEVMASK;
}

// REFSTATION (175): the first 41 bytes of the log are kept.
void Em_ParserTremo::DecodeRefStation(const Log& log)
{
    if (log.end < TREMO_REFSTATION_KEPT)
        return;
    std::memcpy(m_refStation, log.frame, TREMO_REFSTATION_KEPT);
    m_status |= EM_STATUS_BASEINFO;
}

// Satellite status (911), layout in the header comment. Only entries that lie
// wholly inside the log are read.
void Em_ParserTremo::DecodeSatStatus(const Log& log)
{
    if (log.end <= TREMO_HEADER)
        return;
    const DWORD n = log.frame[TREMO_HEADER];
    if (n > static_cast<DWORD>(TREMO_SATSTATUS_MAX))
        return;
    Em_SatTable& gps = SatTable(EM_SYS_GPS);
    Em_SatTable& bds = SatTable(EM_SYS_BDS);
    DWORD gpsCount = 0;
    DWORD bdsCount = 0;
    for (DWORD i = 0; i < n; ++i) {
        const DWORD at = kSatFirstEntry + i * kSatEntry;
        if (at + kSatEntry > log.end)
            break;
        const BYTE* e = log.frame + at;
        const int prn = e[0];
        SATLLITE_STR* sat = nullptr;
        int number = 0;
        if (prn >= 1 && prn <= 32 && gpsCount < static_cast<DWORD>(EM_MAX_SAT)) {
            sat = &gps.sat[gpsCount++];
            number = prn;
        } else if (prn >= 141 && prn <= 170 && bdsCount < static_cast<DWORD>(EM_MAX_SAT)) {
            sat = &bds.sat[bdsCount++];
            number = prn - 140;
        } else {
            continue;
        }
        *sat = SATLLITE_STR{};
        sat->prn = number;
        sat->azimuth = Le16(e + 1);
        sat->elevation = e[3];
        sat->used = e[4];
        sat->snr_l1 = e[5];
        sat->snr_l2 = e[8];
    }
    gps.count = gpsCount;
    bds.count = bdsCount;
    SatTable(EM_SYS_GLONASS).count = 0;
    if (gpsCount > 0)
        m_status |= EM_STATUS_GPS_SAT;
    if (bdsCount > 0)
        m_status |= EM_STATUS_BDS_SAT;
}

// Compact raw observations (912), layout in the header comment. Entries are
// read while they lie wholly inside the log.
void Em_ParserTremo::DecodeRawObs(const Log& log)
{
    if (log.end < kObsFirstEntry)
        return;
    const BYTE* f = log.frame;
    const DWORD n = f[TREMO_HEADER];
    if (n > static_cast<DWORD>(RTK_MAX_OBS)) {
        m_engineObs = RtkObservations{};
        return;
    }
    RtkObservations obs{};
    obs.week = Le16(f + 14);
    const uint32_t ms = Le32(f + 16);
    obs.seconds = ms * 0.001;
    std::memcpy(obs.kept, f + 29, sizeof obs.kept);
    obs.value = LeS32(f + 34) * 1e-7;
    obs.word = Le32(f + 40);

    Em_SatTable& gps = SatTable(EM_SYS_GPS);
    DWORD tableCount = 0;
    DWORD at = kObsFirstEntry;
    for (DWORD i = 0; i < n; ++i) {
        if (at >= log.end)
            break;
        const BYTE* e = f + at;
        if (e[0] == 0) {
            at += 1;
            continue;
        }
        if (at + kObsEntry > log.end)
            break;
        at += kObsEntry;
        if (e[0] >= kObsPrnSkip)
            continue;
        RtkObsSat& s = obs.sat[obs.count++];
        s.prn = e[0];
        s.elevation = e[1];
        s.azimuth = Le16(e + 2);
        s.l1Flag = e[4];
        s.l1Snr = e[5];
        const double l1Code = LeS32(e + 6) * 0.125 * kL1Wavelength;
        const int16_t f1 = LeS16(e + 10);
        s.code[0] = -l1Code;
        s.phase[0] = f1 == 0 ? 0.0 : -(f1 / 256.0 + l1Code * kL1CyclesPerMetre);
        s.l1Extra = e[12];
        s.l2Flag = e[13];
        s.l2Snr = e[14];
        if (s.l2Flag != 0) {
            const int16_t c2 = LeS16(e + 15);
            const int16_t f2 = LeS16(e + 17);
            s.code[1] = -(l1Code + (c2 == 0 ? 0.0 : c2 * kL2CodeUnit));
            s.phase[1] = f2 == 0 ? 0.0 : -(f2 / 256.0 + l1Code * kL2CyclesPerMetre);
        }
        s.l2Extra = e[19];

        if (tableCount < static_cast<DWORD>(EM_MAX_SAT)) {
            SATLLITE_STR& sat = gps.sat[tableCount++];
            sat = SATLLITE_STR{};
            sat.prn = s.prn;
            sat.elevation = s.elevation;
            sat.azimuth = s.azimuth;
            sat.snr_l1 = s.l1Snr;
            sat.snr_l2 = s.l2Snr;
        }
    }
    gps.count = tableCount;
    m_obsWeek = obs.week;
    m_obsMs = ms;
    m_rawTick = Em_BoardWatchdog::Tick();
    m_engineObs = obs;
    if (m_engine != nullptr) {
        LONG status = 0;
        m_engine->AddObservations(&m_engineObs, &status);
    }
}

// Log 913: 28 u32 and 32-55 24 bytes into the engine's 913 record.
void Em_ParserTremo::DecodeLog913(const Log& log)
{
    if (log.end < 56)
        return;
    m_log913.word = Le32(log.frame + 28);
    std::memcpy(m_log913.data, log.frame + 32, sizeof m_log913.data);
    if (m_engine != nullptr) {
        LONG status = 0;
        m_engine->AddLog913(&m_log913, &status);
    }
}

// ---------------------------------------------------------------------------
// Engine
// ---------------------------------------------------------------------------
bool Em_ParserTremo::StartEngine()
{
    Em_CrtSect_Lock lock(DataLock());
    if (m_engine != nullptr) {
        m_engine->Restart(0, 3);
        return false;
    }
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IRtkEngine* engine = nullptr;
    if (FAILED(m_library.Create(&engine))) {
        CoUninitialize();
        return false;
    }
    m_engine = engine;

    RtkListEntry entries[RTK_LIST_ENTRIES] = {};
    LONG count = 0;
    if (FAILED(m_engine->List(entries, RTK_LIST_ENTRIES, &count)) || count < 1) {
        ReleaseEngine();
        return false;
    }

    m_sink = new Em_RtkEngineSink(&Em_ParserTremo::SolutionCallback, this);
    m_sink->AddRef();  // our own reference, dropped with the engine
    IUnknown* events = nullptr;
    m_sink->QueryInterface(IID_IRtkEngineEvents, reinterpret_cast<void**>(&events));
    DWORD cookie = 0;
    m_engine->Advise(events, &cookie);
    events->Release();

    LONG status = 0;
    static const char* const kStations[] = {"Base", "Rover"};
    for (const char* name : kStations) {
        RtkStation station{};
        std::strncpy(station.name, name, RTK_STATION_NAME);
        m_engine->AddStation(&station, &status);
    }

    RtkOptions options{};
    options.mode = 5;
    options.frequencies = 1;
    options.maxAgeMs = 1000;
    options.elevationMask = 10;
    options.ambiguityFix = 1;
    options.glonass = 0;
    options.beidou = 0;
    options.outputRate = 1;
    m_engine->SetOptions(&options, &status);

    m_engine->Start();
    return true;
}

void Em_ParserTremo::ReleaseEngine()
{
    if (m_engine != nullptr) {
        m_engine->Stop(0);
        m_engine->Release();
        m_engine = nullptr;
    }
    if (m_sink != nullptr) {
        m_sink->Detach();
        m_sink->Release();
        m_sink = nullptr;
    }
    m_library.Unload();
}

void Em_ParserTremo::SolutionCallback(void* context, const BYTE* solution, DWORD length)
{
    static_cast<Em_ParserTremo*>(context)->OnSolution(solution, length);
}

// Solution block: layout in RtkEngine.h.
void Em_ParserTremo::OnSolution(const BYTE* s, DWORD length)
{
    if (s == nullptr || length < RTK_SOLUTION_SIZE)
        return;
    Em_CrtSect_Lock lock(DataLock());
    m_status = 0;
    std::memcpy(m_solution, s + RTK_SOL_KEPT, RTK_SOLUTION_KEPT);
    m_lat = LeF64(s + RTK_SOL_LAT) * kRadToDeg;
    m_lon = LeF64(s + RTK_SOL_LON) * kRadToDeg;
    m_hgt = LeF64(s + RTK_SOL_HGT) - LeF32(m_bestPos + 32);
    m_solSigmaLat = static_cast<float>(std::sqrt(LeF64(s + RTK_SOL_VAR_LAT)));
    m_solSigmaLon = static_cast<float>(std::sqrt(LeF64(s + RTK_SOL_VAR_LON)));
    m_solSigmaHgt = static_cast<float>(std::sqrt(LeF64(s + RTK_SOL_VAR_HGT)));
    m_rms = LeF64(s + RTK_SOL_RMS);

    const int32_t kind = LeS32(s + RTK_SOL_KIND);
    const SolutionRow* row = nullptr;
    for (const SolutionRow& r : kSolutionKinds)
        if (r.kind == kind)
            row = &r;
    if (row == nullptr) {
        m_solutionPosType = 0;
        m_posType = POSTYPE_UNKNOWN;
    } else if (!row->keepBoth) {
        m_solutionPosType = row->boardType;
        if (!row->keepPosType)
            m_posType = row->posType;
    }
    m_status = EM_STATUS_DOPS | EM_STATUS_POSTYPE | EM_STATUS_FULLFIX;
}

}  // namespace VnParse
}  // namespace Tessary2011
