#include "app/command/CTrimBoardCommand.h"

#include <cstring>
#include <initializer_list>
#include <vector>

#include "platform/text.h"

namespace {

constexpr uint8_t kStx = 0x02;
constexpr uint8_t kEtx = 0x03;

// Packet types.
constexpr uint8_t kTypeElevMask = 0x4A;
constexpr uint8_t kTypeEphemeris = 0x54;
constexpr uint8_t kTypeObsOn = 0x56;
constexpr uint8_t kTypeReset = 0x58;
constexpr uint8_t kTypeAppFile = 0x64;

// Record types of the application file.
constexpr uint8_t kRecGeneral = 0x01;
constexpr uint8_t kRecSerial = 0x02;
constexpr uint8_t kRecReference = 0x03;
constexpr uint8_t kRecOutput = 0x07;
constexpr uint8_t kRecCorrInRtcm = 0x10;
constexpr uint8_t kRecCorrIn = 0x19;

// Position-record sub-types of the output message record.
enum PositionRecord : uint8_t {
    kPosTime = 1,
    kLatLonHgt = 2,
    kEcef = 3,
    kDelta = 6,
    kDops = 9,
    kSigmas = 12,
    kSatInfo = 0x22,
};

constexpr uint8_t kFreq1Hz = 3;
constexpr uint8_t kFreq5s = 5;

// Baud code of the serial-port record.
uint8_t BaudCode(int baud)
{
    switch (baud) {
    case 2400: return 1;
    case 4800: return 2;
    case 9600: return 3;
    case 19200: return 4;
    case 38400: return 5;
    case 57600: return 6;
    case 115200: return 7;
    case 300: return 8;
    case 600: return 9;
    case 1200: return 10;
    default: return 0;
    }
}

// Frequency code of the raw-observations record by rate code.
uint8_t RawFrequency(int rate)
{
    if (rate >= 1 && rate <= 6)
        return static_cast<uint8_t>(rate);
    if (rate == 13)
        return 7;
    return 5;
}

// Message types of the NMEA sentences, in the order the mask is read.
struct NmeaMessage {
    uint32_t bit;
    uint8_t type;
};
constexpr NmeaMessage kNmeaMessages[] = {
    {kNmeaGGA, 0x06},
    {kNmeaGLL, 0x2C},
    {kNmeaGRS, 0x2D},
    {kNmeaGSA, 0x26},
    {kNmeaGST, 0x0D},
    {kNmeaGSV, 0x12},
    {kNmeaRMC, 0x28},
    {kNmeaVTG, 0x0C},
    {kNmeaZDA, 0x08},
    {kNmeaPJK, 0x0E},
    {kNmeaPJT, 0x0F},
};

// The application-file packet being built.
class AppFile {
public:
    explicit AppFile(uint8_t flag = 0) : m_data{0x00, 0x00, 0x00, 0x03, 0x06, 0x01, flag} {}

    void Record(uint8_t type, std::initializer_list<uint8_t> bytes)
    {
        m_data.push_back(type);
        m_data.push_back(static_cast<uint8_t>(bytes.size()));
        m_data.insert(m_data.end(), bytes);
    }
    void Raw(const std::vector<uint8_t>& bytes) { m_data.insert(m_data.end(), bytes.begin(), bytes.end()); }

    void General(uint8_t mask, uint8_t second) { Record(kRecGeneral, {mask, 0x01, second, 0, 0, 0, 0, 0}); }
    void Serial(uint8_t port, int baud) { Record(kRecSerial, {port, BaudCode(baud), 0x00, 0x00}); }
    void Message(uint8_t type, uint8_t port, uint8_t freq) { Record(kRecOutput, {type, port, freq, 0x00}); }
    void AllOff(uint8_t port) { Record(kRecOutput, {0xFF, port, 0x00, 0x00}); }
    void RawObs(uint8_t port, uint8_t freqCode)
    {
        Record(kRecOutput, {0x04, port, freqCode, 0x00, 0x07, 0x00, 0x00, 0x00});
    }
    void Position(uint8_t port, uint8_t freq, uint8_t subType)
    {
        Record(kRecOutput, {0x0A, port, freq, 0x00, subType, 0x00, 0x00, 0x00});
    }
    void CorrectionOut(uint8_t port, uint8_t kind, uint8_t variant)
    {
        Record(kRecOutput, {kind, port, 0x03, 0x00, variant});
    }

    void Append(CmdList& list, DWORD value = kCmdValuePacket) const
    {
        CTrimBoardCommand::BuildPacket(list, kTypeAppFile, m_data.data(), m_data.size(), value);
    }

private:
    std::vector<uint8_t> m_data;
};

void Packet(CmdList& list, uint8_t type, std::initializer_list<uint8_t> data, DWORD value = kCmdValuePacket)
{
    CTrimBoardCommand::BuildPacket(list, type, data.begin(), data.size(), value);
}

// IEEE double, most significant byte first.
void PutDouble(std::vector<uint8_t>& out, double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(bits >> shift));
}

// The rover record's reference station: "ANY" or a decimal number (empty = 0).
bool StationIsAny(const char (&text)[10]) { return std::strncmp(text, "ANY", sizeof text) == 0; }
int StationNumber(const char (&text)[10]) { return tessary::ParseInt(std::string(text, strnlen(text, sizeof text))); }

// One application file with one position record at `freq` on `port`.
void PositionFile(CmdList& list, int port, uint8_t freq, uint8_t subType)
{
    AppFile file;
    file.Position(static_cast<uint8_t>(port), freq, subType);
    file.Append(list);
}

}  // namespace

void CTrimBoardCommand::BuildPacket(CmdList& list, uint8_t type, const uint8_t* data, size_t n, DWORD value)
{
    if (n > 255 || (n && !data))
        return;
    uint8_t packet[255 + 6];
    packet[0] = kStx;
    packet[1] = 0x00;
    packet[2] = type;
    packet[3] = static_cast<uint8_t>(n);
    if (n)
        std::memcpy(packet + 4, data, n);
    uint8_t sum = 0;
    for (size_t i = 1; i < 4 + n; ++i)
        sum = static_cast<uint8_t>(sum + packet[i]);
    packet[4 + n] = sum;
    packet[5 + n] = kEtx;
    AppendBinary(list, packet, n + 6, value);
}

void CTrimBoardCommand::Get_Gnss_Inite(CmdList& list)
{
    const uint8_t port = static_cast<uint8_t>(m_portIndex);
    AppFile file;
    file.RawObs(port, kFreq5s);
    for (uint8_t sub : {kPosTime, kEcef, kDelta, kDops, kLatLonHgt, kSigmas})
        file.Position(port, kFreq1Hz, sub);
    file.Position(port, kFreq5s, kSatInfo);
    file.Append(list);
}

void CTrimBoardCommand::Set_Gnss_PosFrq(CmdList& list, int rate)
{
    PositionFile(list, m_portIndex, static_cast<uint8_t>(rate), kLatLonHgt);
}

void CTrimBoardCommand::Send_Gnss_Obs(CmdList& list, int rate)
{
    Packet(list, kTypeObsOn, {0x00, 0x03, 0x00});
    AppFile file;
    file.RawObs(static_cast<uint8_t>(m_portIndex), RawFrequency(rate));
    file.Append(list);
}

void CTrimBoardCommand::Send_Gnss_Ephemeris(CmdList& list, int)
{
    for (int s = 1; s <= 32; ++s)
        Packet(list, kTypeEphemeris, {0x01, static_cast<uint8_t>(s), 0x00});
    for (int s = 52; s <= 75; ++s)
        Packet(list, kTypeEphemeris, {0x09, static_cast<uint8_t>(s), 0x00});
    for (int s = 52; s <= 75; ++s)
        Packet(list, kTypeEphemeris, {0x15, static_cast<uint8_t>(s), 0x00});
}

void CTrimBoardCommand::Send_Gnss_EphemSat(CmdList& list, int satellite)
{
    if (satellite < 1 || satellite > 32)
        return;
    Packet(list, kTypeEphemeris, {0x01, static_cast<uint8_t>(satellite), 0x00});
}

void CTrimBoardCommand::Set_Gnss_ElevDgre(CmdList& list, int degrees, int)
{
    AppFile file;
    file.General(static_cast<uint8_t>(degrees & 0xFF), 95);
    file.Append(list);
}

void CTrimBoardCommand::Set_Gnss_SatUse(CmdList&, int, int) {}

void CTrimBoardCommand::Set_Gnss_Nmea(CmdList& list, uint32_t mask, int rate)
{
    AppFile file;
    for (const NmeaMessage& m : kNmeaMessages)
        if (mask & m.bit)
            file.Message(m.type, static_cast<uint8_t>(m_portIndex), static_cast<uint8_t>(rate));
    file.Append(list);
}

void CTrimBoardCommand::Get_Gnss_ElevMask(CmdList& list) { Packet(list, kTypeElevMask, {}); }

void CTrimBoardCommand::Send_Gnss_UnlogData(CmdList& list)
{
    AppFile file;
    file.AllOff(static_cast<uint8_t>(m_portIndex));
    file.Append(list);
}

void CTrimBoardCommand::Get_Gnss_StartBase(CmdList& list)
{
    m_base.port = 1;
    m_base.baud = 38400;
    const Tessary2011::VnParse::Base_Config base = m_base;
    const uint8_t port = static_cast<uint8_t>(base.port);

    AppFile file(1);
    file.General(base.elev_mask, base.pdop_mask);
    file.Serial(port, static_cast<int>(base.baud));

    // Reference position: name (8 characters, blank padded), latitude,
    // longitude [rad] and height [m] as big-endian doubles, station number.
    std::vector<uint8_t> reference = {kRecReference, 0x25, 0x00, 0x00};
    for (size_t i = 0; i < 8; ++i) {
        const bool inName = i < strnlen(base.station_name, sizeof base.station_name);
        reference.push_back(inName ? static_cast<uint8_t>(base.station_name[i]) : 0x20);
    }
    PutDouble(reference, base.lat);
    PutDouble(reference, base.lon);
    PutDouble(reference, base.hgt);
    const int station = base.station_id;
    reference.push_back(static_cast<uint8_t>((station & 0x3FF) >> 8));
    reference.push_back(static_cast<uint8_t>(station & 0xFF));
    reference.push_back(static_cast<uint8_t>(station & 0x1F));
    file.Raw(reference);

    file.RawObs(port, kFreq5s);
    uint8_t kind = 0x02;
    uint8_t variant = 0x00;
    switch (base.format) {
    case 3: variant = 0x02; break;
    case 7:
        kind = 0x03;
        variant = 0x21;
        break;
    case 8:
        kind = 0x03;
        variant = 0x01;
        break;
    case 9:
        kind = 0x03;
        variant = 0x09;
        break;
    case 10:
        kind = 0x03;
        variant = 0x11;
        break;
    case 12: variant = 0x03; break;
    default: break;
    }
    file.CorrectionOut(port, kind, variant);
    file.Append(list);
}

void CTrimBoardCommand::Get_Gnss_StartRover(CmdList& list)
{
    // 1. Elevation mask request.
    Packet(list, kTypeElevMask, {});
    // 2. Corrections arrive on board port 1.
    m_rover.port = 1;
    const Tessary2011::VnParse::Rover_Config rover = m_rover;
    const int p = static_cast<int>(rover.port);
    const bool rtcm2 = rover.format == 4;

    // 3. Masks and the correction input.
    AppFile file;
    file.General(rover.elev_mask, rover.pdop_mask);
    const bool any = StationIsAny(rover.base_id);
    const int station = any ? 0 : StationNumber(rover.base_id);
    if (rtcm2) {
        const uint8_t low = any ? 0xFF : static_cast<uint8_t>(station & 0xFF);
        const uint8_t high = any ? 0xFF : static_cast<uint8_t>((station >> 8) & 0xFF);
        file.Record(kRecCorrInRtcm, {0x00, 0x03, 0x0D, 0x40, low, high});
    } else {
        file.Record(kRecCorrIn, {any ? uint8_t(0xFF) : static_cast<uint8_t>(station & 0xFF), 0x00, 0x00});
    }
    file.Append(list);

    // 4. - 9. The rover packets.
    const uint8_t port1 = static_cast<uint8_t>(p + 1);
    Packet(list, 0x84, {0x84, static_cast<uint8_t>((p + 0x81) & 0xFF)}, kCmdValueText);
    Packet(list, 0x59, {0x00, port1, 0x00}, kCmdValueText);
    if (rtcm2) {
        Packet(list, 0x4E, {0x01, 0x05, 0x00, 0x0A, 0x04, 0x00, 0x61}, kCmdValueText);
        Packet(list, 0x4E, {0x02, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, kCmdValueText);
    }
    const uint8_t source = rtcm2 ? 0x05 : 0x17;
    Packet(list, 0x49, {port1, 0x01, source, 0x00, 0x01, 0x00}, kCmdValueText);
    if (rtcm2) {
        Packet(list, 0x24, {port1, 0x01, source, 0x00, 0x01, 0x00}, kCmdValueText);
    } else {
        Packet(list, 0xA3, {0x00, 0x00, 0x00}, kCmdValueText);
        for (uint8_t id : {0x78, 0x7A, 0x7C, 0x7E, 0x83, 0x86})
            Packet(list, 0xA3, {0x04, id, 0x00}, kCmdValueText);
    }
    if (m_roverEndPacket == 1)
        Packet(list, 0x53, {0x0E, 0x00, 0x00}, kCmdValueText);
    // 10. The board needs time after the last one.
    if (!list.empty())
        list.back().delay = kCmdValueRoverLast;
    // 11.
    Get_Gnss_Inite(list);
}

void CTrimBoardCommand::Get_Gnss_Reset(CmdList& list)
{
    Packet(list, kTypeReset, {0xFF, 0x03, 'R', 'E', 'S', 'E', 'T'});
}

void CTrimBoardCommand::Set_GNSS_OEMBaud(CmdList& list, int baud)
{
    AppFile file;
    file.Serial(static_cast<uint8_t>(m_portIndex), baud);
    file.Append(list);
}

void CTrimBoardCommand::Set_Gnss_SaveCfg(CmdList&) {}

void CTrimBoardCommand::Get_Gnss_Version(CmdList& list)
{
    static const uint8_t kVersion[] = {0x02, 0x28, 0x6F, 0x00, 0x97, 0x03};
    AppendBinary(list, kVersion, sizeof kVersion, kCmdValuePacket);
}

void CTrimBoardCommand::Send_Gnss_Rt17(CmdList& list)
{
    AppFile file;
    file.RawObs(static_cast<uint8_t>(m_portIndex), kFreq5s);
    file.Append(list);
}

void CTrimBoardCommand::Send_Gnss_PosTime(CmdList& list) { PositionFile(list, m_portIndex, kFreq1Hz, kPosTime); }
void CTrimBoardCommand::Send_Gnss_Pos(CmdList& list) { PositionFile(list, m_portIndex, kFreq1Hz, kEcef); }
void CTrimBoardCommand::Send_Gnss_Delta(CmdList& list) { PositionFile(list, m_portIndex, kFreq1Hz, kDelta); }
void CTrimBoardCommand::Send_Gnss_Pdop(CmdList& list) { PositionFile(list, m_portIndex, kFreq1Hz, kDops); }
void CTrimBoardCommand::Send_Gnss_Position(CmdList& list) { PositionFile(list, m_portIndex, kFreq1Hz, kLatLonHgt); }
void CTrimBoardCommand::Send_Gnss_PoSigma(CmdList& list) { PositionFile(list, m_portIndex, kFreq1Hz, kSigmas); }
void CTrimBoardCommand::Send_Gnss_ScInfo(CmdList& list) { PositionFile(list, m_portIndex, kFreq5s, kSatInfo); }

void CTrimBoardCommand::Get_Gnss_RcvOption(CmdList& list) { Packet(list, kTypeElevMask, {0x01}); }

void CTrimBoardCommand::Set_Gnss_SysTrack(CmdList& list, int system, int idle)
{
    // Enable record per system: type and number of channel bytes.
    struct SystemRecord {
        uint8_t type;
        size_t length;
    };
    static const SystemRecord kSystems[] = {{0x06, 32}, {0x37, 24}, {0x50, 30}};
    AppFile file;
    if (system >= 0 && system <= 2) {
        const SystemRecord& r = kSystems[system];
        std::vector<uint8_t> record = {r.type, static_cast<uint8_t>(r.length)};
        record.insert(record.end(), r.length, idle ? 0x00 : 0x01);
        file.Raw(record);
    }
    file.Append(list);
}
