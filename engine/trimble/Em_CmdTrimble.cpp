#include "engine/trimble/Em_CmdTrimble.h"

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/text.h"

namespace Tessary2011 {
namespace VnParse {

namespace {

using Data = std::vector<BYTE>;

constexpr DWORD kRoverLinkDelay = 50;    // [ms] the two link packets of the rover start
constexpr DWORD kBeforeFileDelay = 500;  // [ms] the packet ahead of the long raw-data file

// Application-file records.
enum AppRecord : BYTE {
    REC_GENERAL = 1,      // general controls: elevation mask, 1, PDOP mask, five 0
    REC_SERIAL = 2,       // serial port: port, baud code, 0, 0
    REC_REFERENCE = 3,    // reference node: name, position, station ids
    REC_CLEAR6 = 6,       // 32 zero bytes
    REC_OUTPUT = 7,       // output message
    REC_RTCM_INPUT = 16,  // RTCM input: 0, 3, 13, 64, station id (low byte first)
    REC_STATION = 25,     // station id, 0, 0
    REC_CLEAR55 = 55,     // 24 zero bytes
    REC_CLEAR80 = 80,     // 30 zero bytes
};

// Output message types of record 7.
enum OutputType : BYTE {
    OUT_CMR = 2,
    OUT_RTCM = 3,
    OUT_RAW = 4,
    OUT_GSOF = 10,
    OUT_ALL = 0xFF,  // every message (with frequency 0: all off)
};

// GSOF records asked for by the raw-data file, in the order they are listed.
const BYTE kRawFileGsof[] = {
    1,   // position time
    3,   // ECEF position
    6,   // ECEF delta
    9,   // DOP
    2,   // latitude, longitude, height
    12,  // position sigma
};
constexpr BYTE kGsofLatLonHgt = 2;
constexpr BYTE kGsofAllSatellites = 34;
constexpr BYTE kGsofRate = 3;     // frequency code of the GSOF outputs of the raw-data file
constexpr BYTE kRawFileRate = 5;  // frequency code of its raw-data output

// NMEA outputs: sentence-mask bit -> the board's NMEA code, in sending order.
struct NmeaRow {
    DWORD bit;
    BYTE code;
};
const NmeaRow kNmea[] = {
    {0x0001, 6},   // GGA
    {0x0002, 44},  // GLL
    {0x2000, 45},  // GRS
    {0x0010, 38},  // GSA
    {0x0020, 13},  // GST
    {0x0040, 18},  // GSV
    {0x0100, 40},  // RMC
    {0x0200, 12},  // VTG
    {0x0400, 8},   // ZDA
    {0x4000, 14},
    {0x8000, 15},
};

struct BaudRow {
    DWORD baud;
    BYTE code;
};
const BaudRow kBauds[] = {
    {300, 8},
    {600, 9},
    {1200, 10},
    {2400, 1},
    {4800, 2},
    {9600, 3},
    {19200, 4},
    {38400, 5},
    {57600, 6},
    {115200, 7},
};

// Correction output of a base (record 7, length 5): message type and sub-type
// per correction format.
struct CorrectionRow {
    DWORD format;
    BYTE type;
    BYTE subType;
};
const CorrectionRow kBaseCorrections[] = {
    {CORR_CMR, OUT_CMR, 2},
    {12, OUT_CMR, 3},
    {CORR_RTCM3, OUT_RTCM, 33},
    {8, OUT_RTCM, 1},
    {9, OUT_RTCM, 9},
    {10, OUT_RTCM, 17},
};
const CorrectionRow kBaseCorrectionOther = {0, OUT_CMR, 0};

// Rover set-up packets after the link packets (ports count from 1: q + 1 is
// the input port as the board numbers it).
const BYTE kRtcmInput1[] = {1, 5, 0, 10, 4, 0, 0x61};
const BYTE kRtcmInput2[] = {2, 0, 2, 0, 0, 0, 0, 0, 0};
const BYTE kInputFormats[][3] = {
    {0, 0, 0},
    {4, 120, 0},
    {4, 122, 0},
    {4, 124, 0},
    {4, 126, 0},
    {4, 131, 0},
    {4, 134, 0},
};

// Big-endian writers.
void PutU16(Data& d, uint32_t v)
{
    d.push_back(static_cast<BYTE>(v >> 8));
    d.push_back(static_cast<BYTE>(v));
}

void PutF64(Data& d, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int shift = 56; shift >= 0; shift -= 8)
        d.push_back(static_cast<BYTE>(bits >> shift));
}

// One application file (packet 0x64) built record by record.
class AppFile {
public:
    explicit AppFile(BYTE factory) : m_data{0, 0, 0, 3, 6, 1, factory} {}

    AppFile& Record(BYTE type, std::initializer_list<BYTE> data) { return Record(type, Data(data)); }
    AppFile& Record(BYTE type, const Data& data)
    {
        m_data.push_back(type);
        m_data.push_back(static_cast<BYTE>(data.size()));
        m_data.insert(m_data.end(), data.begin(), data.end());
        return *this;
    }
    AppFile& Zeros(BYTE type, size_t n) { return Record(type, Data(n, 0)); }
    // Record 7 asking for a GSOF record at a frequency code.
    AppFile& Gsof(BYTE port, BYTE rate, BYTE gsofRecord)
    {
        return Record(REC_OUTPUT, {OUT_GSOF, port, rate, 0, gsofRecord, 0, 0, 0});
    }
    // Record 7 asking for raw data at a frequency code.
    AppFile& Raw(BYTE port, BYTE rate) { return Record(REC_OUTPUT, {OUT_RAW, port, rate, 0, 7, 1, 0, 0}); }
    // The three clearing records that both the initialisation and the
    // raw-data file carry.
    AppFile& Clears() { return Zeros(REC_CLEAR6, 32).Zeros(REC_CLEAR55, 24).Zeros(REC_CLEAR80, 30); }
    // An NMEA output record: its length counts four bytes, yet a fifth byte 7
    // follows it; the boards have always been sent it this way.
    AppFile& Nmea(BYTE code, BYTE port, BYTE rate)
    {
        m_data.insert(m_data.end(), {REC_OUTPUT, 4, code, port, rate, 0, 7});
        return *this;
    }

    void Append(Em_CmdList& cmds, DWORD delay = EM_DELAY_DATA) const
    {
        Em_CmdTrimble::AppendPacket(cmds, DCOL_CMD_APPFILE, m_data.data(), m_data.size(), delay);
    }

private:
    Data m_data;
};

void Packet(Em_CmdList& cmds, BYTE type, std::initializer_list<BYTE> data, DWORD delay = EM_DELAY_DATA)
{
    Em_CmdTrimble::AppendPacket(cmds, type, data.begin(), data.size(), delay);
}

// A text field of a byte-packed settings record (not always terminated).
std::string FieldText(const char* field, size_t size)
{
    size_t n = 0;
    while (n < size && field[n] != '\0')
        ++n;
    return std::string(field, n);
}

}  // namespace

void Em_CmdTrimble::AppendPacket(Em_CmdList& cmds, BYTE type, const BYTE* data, size_t n, DWORD delay)
{
    if (n > 255 || (n > 0 && data == nullptr))
        return;
    BYTE packet[255 + 6];
    packet[0] = 0x02;
    packet[1] = 0x00;
    packet[2] = type;
    packet[3] = static_cast<BYTE>(n);
    unsigned sum = packet[1] + packet[2] + packet[3];
    for (size_t i = 0; i < n; ++i) {
        packet[4 + i] = data[i];
        sum += data[i];
    }
    packet[4 + n] = static_cast<BYTE>(sum);
    packet[5 + n] = 0x03;
    AppendBytes(cmds, packet, static_cast<DWORD>(n + 6), delay);
}

BYTE Em_CmdTrimble::BaudCode(DWORD baud)
{
    for (const BaudRow& row : kBauds)
        if (row.baud == baud)
            return row.code;
    return 0;
}

BYTE Em_CmdTrimble::RawFrequencyCode(GNSS_FRQ frq)
{
    switch (frq) {
    case GNSS_FRQ_10HZ:
    case GNSS_FRQ_5HZ:
    case GNSS_FRQ_1HZ:
    case GNSS_FRQ_2S:
    case GNSS_FRQ_10S: return static_cast<BYTE>(frq);
    case GNSS_FRQ_30S: return 7;
    default: return 5;
    }
}

void Em_CmdTrimble::Get_Gnss_Inite(Em_CmdList& cmds) { AppFile(0).Clears().Append(cmds); }

void Em_CmdTrimble::Set_Gnss_PosFrq(Em_CmdList& cmds, GNSS_FRQ frq)
{
    AppFile(0).Gsof(static_cast<BYTE>(m_port), static_cast<BYTE>(frq), kGsofLatLonHgt).Append(cmds);
}

void Em_CmdTrimble::Send_Gnss_Obs(Em_CmdList& cmds, GNSS_FRQ frq)
{
    Packet(cmds, DCOL_CMD_GETRAW, {0, 3, 0});
    AppFile(0).Raw(static_cast<BYTE>(m_port), RawFrequencyCode(frq)).Append(cmds);
}

// Ephemeris requests (packet 0x54: sub-type, satellite, 0): GPS 1-32, then
// sub-types 9 and 21 for satellites 52-75.
void Em_CmdTrimble::Send_Gnss_Ephemeris(Em_CmdList& cmds, GNSS_FRQ /*frq*/)
{
    for (BYTE s = 1; s <= 32; ++s)
        Packet(cmds, DCOL_CMD_GETSVDATA, {1, s, 0});
    for (BYTE subType : {BYTE{9}, BYTE{21}})
        for (BYTE s = 52; s <= 75; ++s)
            Packet(cmds, DCOL_CMD_GETSVDATA, {subType, s, 0});
}

void Em_CmdTrimble::Send_Gnss_EphemSat(Em_CmdList& cmds, int satellite)
{
    if (satellite >= 1 && satellite <= 32)
        Packet(cmds, DCOL_CMD_GETSVDATA, {1, static_cast<BYTE>(satellite), 0});
}

void Em_CmdTrimble::Set_Gnss_ElevDgre(Em_CmdList& cmds, DWORD degrees, int /*systems*/)
{
    AppFile(0).Record(REC_GENERAL, {static_cast<BYTE>(degrees), 1, 95, 0, 0, 0, 0, 0}).Append(cmds);
}

void Em_CmdTrimble::Set_Gnss_SatUse(Em_CmdList&, int, bool, int) {}

void Em_CmdTrimble::Set_Gnss_Nmea(Em_CmdList& cmds, DWORD sentenceMask, GNSS_FRQ frq)
{
    AppFile file(0);
    for (const NmeaRow& row : kNmea)
        if (sentenceMask & row.bit)
            file.Nmea(row.code, static_cast<BYTE>(m_port), static_cast<BYTE>(frq));
    file.Append(cmds);
}

void Em_CmdTrimble::Get_Gnss_ElevMask(Em_CmdList& cmds) { Packet(cmds, DCOL_CMD_GETOPT, {}); }

void Em_CmdTrimble::Send_Gnss_UnlogData(Em_CmdList& cmds)
{
    AppFile(0).Record(REC_OUTPUT, {OUT_ALL, static_cast<BYTE>(m_port), 0, 0}).Append(cmds);
}

// Base start: one application file with factory settings applied first.
//   record 1   elevation mask, 1, PDOP mask, 0 x5
//   record 2   output port, baud code, 0, 0
//   record 3   0, 0, station name (8 characters, blank-padded), latitude [rad],
//              longitude [rad], height [m] (f64), station id AND 0x3FF (u16),
//              station id AND 31 (u8)
//   record 7   raw data on the output port
//   record 7   corrections (length 5) by the correction format
void Em_CmdTrimble::Get_Gnss_StartBase(Em_CmdList& cmds)
{
    m_base.port = 1;
    m_base.baud = 38400;
    const BYTE port = static_cast<BYTE>(m_base.port);

    Data reference = {0, 0};
    std::string name = FieldText(m_base.station_name, sizeof m_base.station_name).substr(0, 8);
    name.resize(8, ' ');
    reference.insert(reference.end(), name.begin(), name.end());
    PutF64(reference, m_base.lat);
    PutF64(reference, m_base.lon);
    PutF64(reference, m_base.hgt);
    const int32_t id = m_base.station_id;
    PutU16(reference, static_cast<uint32_t>(id) & 0x3FFu);
    reference.push_back(static_cast<BYTE>(id & 31));

    const DWORD format = m_base.format;
    CorrectionRow correction = kBaseCorrectionOther;
    for (const CorrectionRow& row : kBaseCorrections)
        if (row.format == format)
            correction = row;

    AppFile(1)
        .Record(REC_GENERAL, {m_base.elev_mask, 1, m_base.pdop_mask, 0, 0, 0, 0, 0})
        .Record(REC_SERIAL, {port, BaudCode(m_base.baud), 0, 0})
        .Record(REC_REFERENCE, reference)
        .Raw(port, kRawFileRate)
        .Record(REC_OUTPUT, {correction.type, port, 3, 0, correction.subType})
        .Append(cmds);
}

// Rover start (q = the rover input port, forced to 1):
//   0x4A                         options request
//   0x64                         record 1 and the station filter (record 16
//                                for RTCM 2, record 25 otherwise)
//   0x84 0x84, q+129             \  delay 50 ms
//   0x59 0, q+1, 0               /
//   0x4E (two packets)           RTCM 2 only
//   0x49 q+1, 1, f, 0, 1, 0      f = 5 for RTCM 2, else 23
//   0x24 (same data) | 7 x 0xA3  RTCM 2 | any other format
//   0x53 14, 0, 0                board variant 1 only
// The last of these waits 500 ms; the raw-data application file follows.
void Em_CmdTrimble::Get_Gnss_StartRover(Em_CmdList& cmds)
{
    m_rover.port = 1;
    const BYTE q = static_cast<BYTE>(m_rover.port);
    const bool rtcm2 = m_rover.format == CORR_RTCM2;
    const std::string station = FieldText(m_rover.base_id, sizeof m_rover.base_id);
    const bool any = station == "ANY";
    const int32_t id = any ? 0 : tessary::ParseInt(station);

    const size_t first = cmds.size();
    Packet(cmds, DCOL_CMD_GETOPT, {});

    AppFile file(0);
    file.Record(REC_GENERAL, {m_rover.elev_mask, 1, m_rover.pdop_mask, 0, 0, 0, 0, 0});
    if (rtcm2) {
        const BYTE lo = any ? 0xFF : static_cast<BYTE>(id);
        const BYTE hi = any ? 0xFF : static_cast<BYTE>(id >> 8);
        file.Record(REC_RTCM_INPUT, {0, 3, 13, 64, lo, hi});
    } else {
        file.Record(REC_STATION, {any ? BYTE{0xFF} : static_cast<BYTE>(id), 0, 0});
    }
    file.Append(cmds);

    Packet(cmds, 0x84, {0x84, static_cast<BYTE>(q + 129)}, kRoverLinkDelay);
    Packet(cmds, 0x59, {0, static_cast<BYTE>(q + 1), 0}, kRoverLinkDelay);
    if (rtcm2) {
        AppendPacket(cmds, 0x4E, kRtcmInput1, sizeof kRtcmInput1);
        AppendPacket(cmds, 0x4E, kRtcmInput2, sizeof kRtcmInput2);
    }
    const BYTE input[] = {static_cast<BYTE>(q + 1), 1, static_cast<BYTE>(rtcm2 ? 5 : 23), 0, 1, 0};
    AppendPacket(cmds, 0x49, input, sizeof input);
    if (rtcm2) {
        AppendPacket(cmds, 0x24, input, sizeof input);
    } else {
        for (const BYTE(&format)[3] : kInputFormats)
            AppendPacket(cmds, 0xA3, format, sizeof format);
    }
    if (m_family == EM_BOARD_VARIANT_1)
        Packet(cmds, 0x53, {14, 0, 0});
    if (cmds.size() > first)
        cmds.back().delay = kBeforeFileDelay;

    Set_Cmd_RawData(cmds);
}

void Em_CmdTrimble::Get_Gnss_Reset(Em_CmdList& cmds)
{
    Packet(cmds, DCOL_CMD_RESET, {0xFF, 3, 'R', 'E', 'S', 'E', 'T'});
}

// Raw-data application file (179 data bytes): raw data at frequency code 5,
// GSOF records 1, 3, 6, 9, 2 and 12 every second, the three clearing records,
// and the all-system satellite record at frequency code 5.
void Em_CmdTrimble::Set_Cmd_RawData(Em_CmdList& cmds)
{
    const BYTE port = static_cast<BYTE>(m_port);
    AppFile file(0);
    file.Raw(port, kRawFileRate);
    for (BYTE record : kRawFileGsof)
        file.Gsof(port, kGsofRate, record);
    file.Clears().Gsof(port, kRawFileRate, kGsofAllSatellites).Append(cmds);
}

}  // namespace VnParse
}  // namespace Tessary2011
