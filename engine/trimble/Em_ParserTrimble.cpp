#include "engine/trimble/Em_ParserTrimble.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/Em_Codec.h"
#include "engine/Em_GsvSentence.h"
#include "engine/Em_Record.h"

namespace Tessary2011 {
namespace VnParse {

namespace {

// Big-endian readers over bytes the caller has checked to be there.
uint16_t BeU16(const BYTE* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

uint32_t BeU32(const BYTE* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

double BeF32(const BYTE* p)
{
    const uint32_t bits = BeU32(p);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

double BeF64(const BYTE* p) { return Gnss_ReadDoubleBE(p); }

constexpr size_t kDcolOverhead = 6;  // STX, status, type, length, checksum, ETX
constexpr size_t kGsofPageHead = 3;  // transmission number, page index, highest page index
constexpr size_t kRawPageHead = 4;   // record type, page byte, reply number, flags
constexpr BYTE kRawMeasurements = 0;
constexpr BYTE kRawEphemeris = 6;
constexpr BYTE kRawCompact = 0x01;  // flags bit 0: compact measurement format
constexpr size_t kRawCountAt = 16;  // satellite count within the measurement bytes
constexpr uint32_t kRawMaxSats = 32;
constexpr BYTE kUsedBit = 0x40;  // flags 1, bit 6: satellite used in the position

constexpr DWORD kGsofFix = EM_STATUS_POSITION | EM_STATUS_PRECISION | EM_STATUS_TIME;

// Position flags of record 1 -> position type.
DWORD PositionType(BYTE flags1, BYTE flags2)
{
    if ((flags1 & 0x0F) == 4)
        return POSTYPE_NOFIX;
    switch (flags2 & 0x0F) {
    case 0:
    case 2: return POSTYPE_SINGLE;
    case 1:
    case 4: return POSTYPE_DGPS;
    case 3: return POSTYPE_FLOAT;
    case 5:
    case 7: return POSTYPE_FIXED;
    case 6: return POSTYPE_SBAS;
    case 15: return POSTYPE_TRIMBLE15;
    default: return POSTYPE_UNKNOWN;
    }
}

// One satellite of records 14 and 34 into a table record.
SATLLITE_STR Satellite(int32_t number, BYTE flags1, BYTE elevation, const BYTE* azimuth, BYTE snrL1, BYTE snrL2)
{
    SATLLITE_STR s{};
    s.prn = number;
    s.elevation = elevation;
    s.azimuth = BeU16(azimuth);
    s.snr_l1 = static_cast<float>(snrL1 / 4);
    s.snr_l2 = static_cast<float>(snrL2 / 4);
    s.used = (flags1 & kUsedBit) ? 1 : 0;
    return s;
}

}  // namespace

Em_ParserTrimble::Em_ParserTrimble() = default;

bool Em_ParserTrimble::GetEphemerisData(BYTE*, int, int&) { return true; }
bool Em_ParserTrimble::GetEphemerisObservations(BYTE*, int, int&) { return true; }

// ---------------------------------------------------------------------------
// Packets
// ---------------------------------------------------------------------------

DWORD Em_ParserTrimble::Parse_Binary(const BYTE* frame, LONG msgId, DWORD length)
{
    if (frame == nullptr || length == 0)
        return 0;
    m_packetType = msgId;
    m_packetLength = length;
    if (length < kDcolOverhead || frame[3] + kDcolOverhead > length)
        return 0;  // not the whole packet its length byte announces
    m_status = 0;
    using PacketHandler = DWORD (Em_ParserTrimble::*)(const BYTE* packet, size_t n);
    static const struct {
        LONG type;
        PacketHandler handler;  // null: accepted without effect (result 1)
    } kPackets[] = {
        {DCOL_GSOF, &Em_ParserTrimble::ParseGsofPage},    // GSOF report page
        {DCOL_OPTIONS, &Em_ParserTrimble::ParseOptions},  // receiver options: elevation mask
        {DCOL_SVDATA, &Em_ParserTrimble::ParseSvData},    // satellite data: ephemerides to PPK
        {DCOL_RAWDATA, &Em_ParserTrimble::ParseRawData},  // raw data: measurements to PPK
        {DCOL_REPLY_07, nullptr},
        {DCOL_REPLY_09, nullptr},
        {DCOL_REPLY_6E, nullptr},
    };
    for (const auto& row : kPackets)
        if (row.type == msgId)
            return row.handler ? (this->*row.handler)(frame, frame[3]) : 1;
    return 0;
}

// GSOF report page (0x40):
//   02 28 40 21  07 00 00  01 0A <10 bytes>  09 10 <16 bytes>  cs 03
//   data 0   transmission number (the same on every page of a report)
//   data 1   page index (from 0)
//   data 2   highest page index
//   data 3.. GSOF records (type, length, data), cut anywhere at a page end
// The record bytes of the pages are joined; the records are decoded once the
// last page of a report whose every page arrived, in order, is in.
DWORD Em_ParserTrimble::ParseGsofPage(const BYTE* packet, size_t n)
{
    const BYTE* data = packet + 4;
    if (m_decodeNmea || n < kGsofPageHead)
        return 1;
    m_ecefPresent = false;
    std::memset(m_ecef, 0, sizeof m_ecef);
    if (m_gsof.Add(data[0], data[1], data[2], data + kGsofPageHead, n - kGsofPageHead) != Em_DcolPages::PAGES_COMPLETE)
        return 1;
    DecodeGsofRecords(m_gsof.Data(), m_gsof.Size());
    m_gsof.Clear();
    if ((m_status & kGsofFix) == kGsofFix)
        m_status |= EM_STATUS_FULLFIX;
    return 1;
}

// Receiver options reply (0x4B): data byte 0 is the elevation mask [deg].
DWORD Em_ParserTrimble::ParseOptions(const BYTE* packet, size_t n)
{
    if (n >= 1) {
        m_elevMask = packet[4];
        m_status |= EM_STATUS_ELEVMASK;
    }
    return 1;
}

// Satellite data reply (0x55): data 0 sub-type, data 1 satellite number.
// Ephemerides (sub-types 1 and 21 with a satellite number up to 220) and
// sub-type 9 go to the PPK recording whole.
DWORD Em_ParserTrimble::ParseSvData(const BYTE* packet, size_t n)
{
    if (n < 1)
        return 1;
    const BYTE subType = packet[4];
    const bool ephemeris = (subType == 1 || subType == 21) && n >= 2 && packet[5] <= TRIMBLE_MAX_SATNO_EPH;
    if (ephemeris || subType == 9) {
        Em_Record::AppendPpk(packet, n + kDcolOverhead);
        m_status |= EM_STATUS_EPH;
    }
    return 1;
}

// Raw data (0x57):
//   data 0   record type: 0 measurements, 6 ephemeris
//   data 1   page number (high four bits, from 1) and page count (low four bits)
//   data 2   reply number
//   data 3   flags: bit 0 compact measurement format
//   data 4.. measurement bytes of this page
// A complete measurement record is the first 8 bytes of its last packet
// followed by the measurement bytes of all its pages; byte 16 of those is the
// satellite count, which sets the record's length:
//   107 + 84 x count bytes, or 27 + 43 x count in the compact format.
DWORD Em_ParserTrimble::ParseRawData(const BYTE* packet, size_t n)
{
    if (n < 1)
        return 0;
    switch (packet[4]) {
    case kRawEphemeris: Em_Record::AppendPpk(packet, n + kDcolOverhead); return 0;
    case kRawMeasurements: break;
    default: return 0;
    }
    if (n < kRawPageHead)
        return 0;
    const int page = packet[5] >> 4;
    const int pages = packet[5] & 0x0F;
    // An intermediate page has a page count above its page number.
    const int lastPage = std::max(page, pages);
    const Em_DcolPages::Result r = m_raw.Add(0, page, lastPage, packet + 4 + kRawPageHead, n - kRawPageHead);
    if (r != Em_DcolPages::PAGES_COMPLETE)
        return 0;
    const DWORD result = CompleteRawRecord(packet);
    m_raw.Clear();
    return result;
}

DWORD Em_ParserTrimble::CompleteRawRecord(const BYTE* packet)
{
    const size_t stored = m_raw.Size();
    if (stored <= kRawCountAt)
        return 0;  // too short to hold its satellite count
    const uint32_t count = m_raw.Data()[kRawCountAt];
    if (count > kRawMaxSats)
        return 0;
    BYTE record[TRIMBLE_RAW_HEAD + TRIMBLE_RAW_STORE];
    std::memcpy(record, packet, TRIMBLE_RAW_HEAD);
    std::memcpy(record + TRIMBLE_RAW_HEAD, m_raw.Data(), stored);
    const bool compact = (packet[7] & kRawCompact) != 0;
    const size_t announced = compact ? 27 + 43 * count : 107 + 84 * count;
    // The count can announce more than the pages brought: only the bytes
    // held are written.
    Em_Record::AppendPpk(record, std::min(announced, TRIMBLE_RAW_HEAD + stored));
    m_status |= EM_STATUS_OBS;
    return 1;
}

// ---------------------------------------------------------------------------
// GSOF records (big-endian numbers; f32/f64 IEEE single/double)
// ---------------------------------------------------------------------------

struct Em_ParserTrimble::RecordRow {
    BYTE type;
    size_t length;  // exact length; 0: any length of at least one byte
    RecordHandler handler;
};

void Em_ParserTrimble::DecodeGsofRecords(const BYTE* records, size_t size)
{
    static const RecordRow kRecords[] = {
        {GSOF_POSITION_TIME, 10, &Em_ParserTrimble::DecodePositionTime},  // week, seconds, flags
        {GSOF_LLH, 24, &Em_ParserTrimble::DecodeLatLonHeight},            // position [rad, rad, m]
        {GSOF_ECEF, 24, &Em_ParserTrimble::DecodeEcef},                   // ECEF position [m]
        {GSOF_ECEF_DELTA, 24, &Em_ParserTrimble::DecodeEcefDelta},        // base-to-rover vector [m]
        {GSOF_DOP, 16, &Em_ParserTrimble::DecodeDop},                     // PDOP, HDOP, VDOP, TDOP
        {GSOF_SIGMA, 38, &Em_ParserTrimble::DecodeSigma},                 // position sigmas [m]
        {GSOF_SV_DETAIL, 0, &Em_ParserTrimble::DecodeSvDetail},           // GPS satellites
        {GSOF_ALL_SV_DETAIL, 0, &Em_ParserTrimble::DecodeAllSvDetail},    // satellites of every system
    };
    size_t at = 0;
    while (size - at >= 2) {
        const BYTE type = records[at];
        const size_t length = records[at + 1];
        if (length > size - at - 2)
            break;  // the report ends inside this record
        const BYTE* body = records + at + 2;
        for (const RecordRow& row : kRecords) {
            if (row.type != type)
                continue;
            if (row.length == 0 ? length >= 1 : length == row.length)
                (this->*row.handler)(body, length);
            break;
        }
        at += 2 + length;
    }
}

// Record 1, position time (10 bytes):
//   0 GPS time [ms of week] u32   4 GPS week u16   6 satellites used u8
//   7 position flags 1 u8         8 position flags 2 u8   9 initialisation number
void Em_ParserTrimble::DecodePositionTime(const BYTE* r, size_t)
{
    const uint32_t ms = BeU32(r);
    const uint16_t week = BeU16(r + 4);
    m_gpsWeek = week;
    m_gpsSecond = ms / 1000;
    m_satUse.used = r[6];
    SetTimeFromGpsWeek(week, static_cast<double>(m_gpsSecond));
    m_posType = PositionType(r[7], r[8]);
    m_status |= EM_STATUS_TIME | EM_STATUS_POSTYPE;
}

// Record 2, latitude, longitude, height (24 bytes): f64 [rad], f64 [rad], f64 [m].
void Em_ParserTrimble::DecodeLatLonHeight(const BYTE* r, size_t)
{
    m_lat = BeF64(r);
    m_lon = BeF64(r + 8);
    m_hgt = BeF64(r + 16);
    m_status |= EM_STATUS_POSITION;
}

// Record 3, ECEF position (24 bytes): X, Y, Z f64 [m]; kept for record 6.
void Em_ParserTrimble::DecodeEcef(const BYTE* r, size_t)
{
    for (int i = 0; i < 3; ++i)
        m_ecef[i] = BeF64(r + 8 * i);
    m_ecefPresent = true;
}

// Record 6, ECEF delta (24 bytes): dX, dY, dZ f64 [m] from the base to the
// rover. With record 3 earlier in the report the base lies at ECEF - delta.
void Em_ParserTrimble::DecodeEcefDelta(const BYTE* r, size_t)
{
    if (!m_ecefPresent)
        return;
    m_baseInfo.x = m_ecef[0] - BeF64(r);
    m_baseInfo.y = m_ecef[1] - BeF64(r + 8);
    m_baseInfo.z = m_ecef[2] - BeF64(r + 16);
    m_status |= EM_STATUS_BASEINFO;
}

// Record 9, DOP (16 bytes): PDOP, HDOP, VDOP, TDOP f32. GDOP = sqrt(PDOP^2 + TDOP^2).
void Em_ParserTrimble::DecodeDop(const BYTE* r, size_t)
{
    m_pdop = BeF32(r);
    m_hdop = BeF32(r + 4);
    m_vdop = BeF32(r + 8);
    m_tdop = BeF32(r + 12);
    m_gdop = std::sqrt(m_pdop * m_pdop + m_tdop * m_tdop);
    m_status |= EM_STATUS_DOPS;
}

// Record 12, position sigma (38 bytes), f32 [m] unless noted:
//   0 position RMS   4 sigma east   8 sigma north   12 covariance east-north
//   16 sigma up   20 semi-major axis   24 semi-minor axis   28 orientation [deg]
//   32 unit variance   36 epochs u16
// Horizontal = hypot(east, north), vertical = up, RMS = 0.68 hypot(horizontal,
// vertical), each rounded to single precision.
void Em_ParserTrimble::DecodeSigma(const BYTE* r, size_t)
{
    const double east = BeF32(r + 4);
    const double north = BeF32(r + 8);
    const double up = BeF32(r + 16);
    m_hPrec = static_cast<float>(std::hypot(east, north));
    m_vPrec = up;
    m_rms = static_cast<float>(0.68 * std::hypot(m_hPrec, m_vPrec));
    m_status |= EM_STATUS_PRECISION;
}

// Record 14, satellite detail: count u8, then 8 bytes per satellite:
//   0 PRN   1 flags 1 (bit 6 used in the position)   2 flags 2
//   3 elevation [deg]   4 azimuth [deg] u16   6 L1 SNR x 4   7 L2 SNR x 4
// The GPS table is refilled with the satellites the record holds whole (at
// most 32).
void Em_ParserTrimble::DecodeSvDetail(const BYTE* r, size_t n)
{
    constexpr size_t kEntry = 8;
    const size_t taken = std::min<size_t>({r[0], (n - 1) / kEntry, EM_MAX_SAT});
    if (taken == 0)
        return;
    Em_SatTable& gps = SatTable(EM_SYS_GPS);
    std::memset(&gps, 0, sizeof gps);
    for (size_t i = 0; i < taken; ++i) {
        const BYTE* s = r + 1 + kEntry * i;
        gps.sat[i] = Satellite(s[0], s[1], s[3], s + 4, s[6], s[7]);
    }
    gps.count = static_cast<DWORD>(taken);
    m_status |= EM_STATUS_GPS_SAT;
}

// Record 34, satellite detail of every system: count u8, then 10 bytes per
// satellite:
//   0 PRN   1 system (0 GPS, 1 SBAS, 2 GLONASS, 5 BeiDou)   2 flags 1 (bit 6
//   used)   3 flags 2   4 elevation [deg]   5 azimuth [deg] u16
//   7 L1 SNR x 4   8 L2 SNR x 4   9 L5 SNR x 4
// Table numbers: GPS 1-32 as sent; SBAS PRN - 64; GLONASS PRN + 37 (PRN
// below 64); BeiDou PRN + 161 (PRN below 38). Other satellites are skipped.
// Decoded only for a board under receivers of other makers.
void Em_ParserTrimble::DecodeAllSvDetail(const BYTE* r, size_t n)
{
    if (!m_isTrimble)
        return;
    constexpr size_t kEntry = 10;
    struct Target {
        int system;
        DWORD status;
        SATLLITE_STR sat[EM_MAX_SAT];
        DWORD count;
    };
    Target targets[] = {
        {EM_SYS_GPS, EM_STATUS_GPS_SAT, {}, 0},
        {EM_SYS_SBAS, EM_STATUS_SBAS_SAT, {}, 0},
        {EM_SYS_GLONASS, EM_STATUS_GLONASS_SAT, {}, 0},
        {EM_SYS_BDS, EM_STATUS_BDS_SAT, {}, 0},
    };
    const size_t entries = std::min<size_t>(r[0], (n - 1) / kEntry);
    if (entries == 0 && r[0] > 0)
        return;  // satellites announced, none held whole
    for (size_t i = 0; i < entries; ++i) {
        const BYTE* s = r + 1 + kEntry * i;
        const int prn = s[0];
        Target* target = nullptr;
        int32_t number = prn;
        switch (s[1]) {
        case 0:
            if (prn >= 1 && prn <= 32)
                target = &targets[0];
            break;
        case 1:
            target = &targets[1];
            number = prn - 64;
            break;
        case 2:
            if (prn < 64) {
                target = &targets[2];
                number = prn + 37;
            }
            break;
        case 5:
            if (prn < 38) {
                target = &targets[3];
                number = prn + 161;
            }
            break;
        default: break;
        }
        if (target == nullptr || target->count >= EM_MAX_SAT)
            continue;
        target->sat[target->count++] = Satellite(number, s[2], s[4], s + 5, s[7], s[8]);
    }
    DWORD tracked = 0;
    for (const Target& t : targets) {
        tracked += t.count;
        if (t.count == 0)
            continue;
        Em_SatTable& table = SatTable(t.system);
        std::memset(&table, 0, sizeof table);
        std::memcpy(table.sat, t.sat, sizeof(SATLLITE_STR) * t.count);
        table.count = t.count;
        m_status |= t.status;
    }
    m_satUse.tracked = tracked;
    m_status |= EM_STATUS_SATUSE;
}

// ---------------------------------------------------------------------------
// NMEA
// ---------------------------------------------------------------------------

DWORD Em_ParserTrimble::Parse_Nmea(LONG msgId, const BYTE* sentence, int length)
{
    using Handler = void (Em_ParserTrimble::*)(const std::string&);
    using Min = Em_NmeaMinimum;
    struct Row {
        LONG msgId;
        bool always;             // also while NMEA decoding is off
        Em_NmeaMinimum minimum;  // below it: known, not decoded
        Handler handler;
    };
    static const Row kRows[] = {
        {NMEA_ID_GPGGA, true, Min::Any(), &Em_ParserTrimble::DecodeGga},  // position, fix quality
        {NMEA_ID_GNGGA, true, Min::Any(), &Em_ParserTrimble::DecodeGga},
        {NMEA_ID_GPRMC, true, Min::Any(), &Em_ParserTrimble::DecodeRmc},  // date, speed, course
        {NMEA_ID_GNRMC, true, Min::Any(), &Em_ParserTrimble::DecodeRmc},
        {NMEA_ID_GPGSA, false, Min::Any(), &Em_ParserTrimble::DecodeGsa},  // DOPs
        {NMEA_ID_GNGSA, false, Min::Any(), &Em_ParserTrimble::DecodeGsa},
        {NMEA_ID_GPGST, false, Min::Chars(7), &Em_ParserTrimble::DecodeGst},  // precisions
        {NMEA_ID_GNGST, false, Min::Chars(7), &Em_ParserTrimble::DecodeGst},
        {NMEA_ID_GPZDA, false, Min::Any(), &Em_ParserTrimble::DecodeZda},        // date and time
        {NMEA_ID_GPGSV, false, Min::Fields(7), &Em_ParserTrimble::Parse_GpGsv},  // satellites in view, table by PRN
        {NMEA_ID_GLGSV, false, Min::Fields(7), &Em_ParserTrimble::Parse_GpGsv},
        {NMEA_ID_BDGSV, false, Min::Fields(7), &Em_ParserTrimble::Parse_GpGsv},
        {NMEA_ID_GBDGSV, false, Min::Fields(7), &Em_ParserTrimble::Parse_GbGsv},  // BDS satellites in view
        {NMEA_ID_GAGSV, false, Min::Fields(7), &Em_ParserTrimble::Parse_GaGsv},   // Galileo satellites in view
    };
    if (sentence == nullptr || length < 1)
        return 0;
    Em_CrtSect_Lock lock(DataLock());
    m_status = 0;
    for (const Row& row : kRows) {
        if (row.msgId != msgId)
            continue;
        if (!row.always && !m_decodeNmea)
            return 0;
        const std::string text(reinterpret_cast<const char*>(sentence), static_cast<size_t>(length));
        if (row.minimum.MetBy(text))
            (this->*row.handler)(text);
        return 1;
    }
    return 0;
}

// Satellites in view (fields: Em_GsvSentence):
//   $GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00*74
// Message 1 empties all five tables. The satellites of a message are
// appended to one table (at most 32 each), numbers as sent. By first PRN:
// 1-32 GPS, 33-64 SBAS, 65-96 GLONASS, 97-128 BDS, others none. A
// satellite whose PRN field is empty or holds no number of this board
// (1-128 in the GPS talker's sentences, a byte's 1-255 in the BDS and Galileo
// talkers') is no satellite and is left out.
// On the last message the GPS, GLONASS, BDS and SBAS tables get their used
// marks and each table that is not empty raises its bit; while the board
// sends raw observations the GPS handler only marks the GPS group done and
// the BDS handler the BDS group. Galileo satellites keep used 0.
void Em_ParserTrimble::DecodeGsv(const std::string& sentence, GsvTarget target)
{
    const Em_GsvSentence gsv(sentence);
    if (gsv.Number() == 1)
        std::memset(m_sats, 0, sizeof m_sats);

    Em_SatTable* table = nullptr;
    switch (target) {
    case GsvTarget::Bds: table = &SatTable(EM_SYS_BDS); break;
    case GsvTarget::Galileo: table = &SatTable(EM_SYS_GALILEO); break;
    case GsvTarget::ByFirstPrn: {
        const int32_t prn = gsv.FirstPrn();
        if (prn >= 1 && prn <= 32)
            table = &SatTable(EM_SYS_GPS);
        else if (prn >= 33 && prn <= 64)
            table = &SatTable(EM_SYS_SBAS);
        else if (Em_GsvSentence::IsGlonassNumber(prn))
            table = &SatTable(EM_SYS_GLONASS);
        else if (prn >= 97 && prn <= 128)
            table = &SatTable(EM_SYS_BDS);
        break;
    }
    }
    // Every whole satellite of the sentence, however many it holds.
    const int32_t lastNumber = target == GsvTarget::ByFirstPrn ? 128 : 255;
    SATLLITE_STR sat;
    if (table != nullptr)
        for (int k = 0; table->count < EM_MAX_SAT && gsv.ReadSatellite(k, sat); ++k)
            if (sat.prn >= 1 && sat.prn <= lastNumber)
                table->sat[table->count++] = sat;

    if (!gsv.CompletesGroup())
        return;
    if (target == GsvTarget::ByFirstPrn && m_rawGps.load(std::memory_order_relaxed)) {
        m_doneGps |= EM_DONE_GPS;
        return;
    }
    if (target == GsvTarget::Bds && m_rawBds.load(std::memory_order_relaxed)) {
        m_doneBds |= EM_DONE_BDS;
        return;
    }
    MarkUsedAll();
    static const struct {
        int system;
        DWORD status;
    } kBits[] = {
        {EM_SYS_GPS, EM_STATUS_GPS_SAT},
        {EM_SYS_GLONASS, EM_STATUS_GLONASS_SAT},
        {EM_SYS_SBAS, EM_STATUS_SBAS_SAT},
        {EM_SYS_BDS, EM_STATUS_BDS_SAT},
    };
    for (const auto& bit : kBits)
        if (SatTable(bit.system).count > 0)
            m_status |= bit.status;
    if (target == GsvTarget::Galileo && SatTable(EM_SYS_GALILEO).count > 0)
        m_status |= EM_STATUS_GALILEO_SAT;
}

void Em_ParserTrimble::Parse_GpGsv(const std::string& sentence) { DecodeGsv(sentence, GsvTarget::ByFirstPrn); }
void Em_ParserTrimble::Parse_GbGsv(const std::string& sentence) { DecodeGsv(sentence, GsvTarget::Bds); }
void Em_ParserTrimble::Parse_GaGsv(const std::string& sentence) { DecodeGsv(sentence, GsvTarget::Galileo); }

}  // namespace VnParse
}  // namespace Tessary2011
