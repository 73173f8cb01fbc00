// Replies of the receiver's controller: board data, close acknowledgement,
// battery, system information, satellite reports and module replies.
#include <cstring>

#include "engine/Em_WireBytes.h"
#include "engine/maker/Em_MnfctrTremo.h"

namespace Tessary2011 {
namespace VnParse {

namespace {

constexpr DWORD kSysInfoSize = 128;
constexpr DWORD kRhPiece = 55;  // a report piece of this size waits for more
constexpr DWORD kRhMaxBuffered = 275;
constexpr DWORD kModuleHeader = 7;  // '@', letter, complement, 32-bit length

using wire::Le32;

// Satellite system of a report PRN: 1 GPS, 2 GLONASS, 3 BeiDou, 4 SBAS, 0 none.
//   format 0, 1:  GPS 1-32, GLONASS 33-64, BeiDou 161-190 (SBAS 120-138: format 1)
//   format 2:     GPS 1-32, GLONASS 38-61, BeiDou 161-197
int SystemOf(int prn, int format)
{
    if (prn >= 1 && prn <= 32)
        return 1;
    if (format == 2) {
        if (prn >= 38 && prn <= 61)
            return 2;
        if (prn >= 161 && prn <= 197)
            return 3;
        return 0;
    }
    if (prn >= 33 && prn <= 64)
        return 2;
    if (prn >= 161 && prn <= 190)
        return 3;
    if (format == 1 && prn >= 120 && prn <= 138)
        return 4;
    return 0;
}

DWORD SystemFlag(int system)
{
    switch (system) {
    case 1: return EM_STATUS_GPS_SAT;
    case 2: return 0x00100000;
    case 3: return 0x00200000;
    case 4: return 0x00400000;
    default: return 0;
    }
}

// Hardware codes in the system information: board type and board variant.
struct HardwareCode {
    const char* code;
    MAINBD_OEM_TYPE board;
    int variant;  // 0 unchanged, -1 from block byte 118
};
const HardwareCode kCodes[] = {
    {"K27M", MAINBD_TRIMBLE, 1},
    {"K38M", MAINBD_TRIMBLE, 1},
    {"J4R6", MAINBD_TRIMBLE, 1},
    {"J6R3", MAINBD_TRIMBLE, 1},
    {"J7R5", MAINBD_TRIMBLE, 1},
    {"J5R7", MAINBD_TRIMBLE, 2},
    {"J7R1", MAINBD_TRIMBLE, 2},
    {"J5R2", MAINBD_TREMO, 0},
    {"J4R9", MAINBD_NOVATEL, -1},
    {"K27T", MAINBD_NOVATEL, -1},
    {"K38T", MAINBD_NOVATEL, -1},
    {"J6R8", MAINBD_NOVATEL, -1},
    {"J8R4", MAINBD_HEMISPHERE, 0},
    {"W63P", MAINBD_HEMISPHERE, 0},
};

}  // namespace

// RG: output of the GNSS board, handed to the board as if it were connected
// directly.
void Em_MnfctrTremo::DecodeBoardData(const BYTE* data, DWORD n)
{
    if (!m_board) {
        return;  // no board: the frame is dropped
    }
    m_board->AppendFrame(data, n);
    if (m_board->Decode_Frame() != 0) {
        m_msgType = MSG_TYPE_GNSS;
        m_flags = Parser()->GetStatusFlags();
    }
}

// ST: "Close th" ... "!" at 18, CR LF, 0x83, CR LF.
void Em_MnfctrTremo::DecodeCloseAck(const BYTE* d, DWORD n)
{
    if (n < 24 || std::memcmp(d, "Close th", 8) != 0 || d[18] != '!' || d[19] != 0x0D || d[20] != 0x0A ||
        d[21] != 0x83 || d[22] != 0x0D || d[23] != 0x0A) {
        return;
    }
    SetReply(EM_DEV_CLOSE);
}

// SD, data d0-d4:
//   d4 (5-byte replies): external power  <200 1, 200-209 2, ... 240+ 6
//   battery value d0, or (c - 'A') x 5.555... when the character c (d1, or
//   d2 when d3 is 0 and d0 is 1) is a letter code
//   grade = min(value + 5, 100) / 10
void Em_MnfctrTremo::DecodeBattery(const BYTE* d, DWORD n)
{
    m_msgType = MSG_TYPE_DEVICE;
    if (n == 5) {
        const BYTE p = d[4];
        m_extPower = p < 200 ? 1 : (p < 210 ? 2 : (p < 220 ? 3 : (p < 230 ? 4 : (p < 240 ? 5 : 6))));
        m_flags |= EM_DEV_EXTPOWER;
    }
    if (n < 1) {
        return;
    }
    BYTE value = d[0];
    int c = -1;
    if (n >= 4 && d[3] == 0 && d[0] == 1) {
        c = d[2];
    } else if (n >= 2) {
        c = d[1];
    }
    if (c >= 0x41) {
        value = static_cast<BYTE>(static_cast<int>((c - 0x41) * 5.5555555));
    }
    int sum = static_cast<BYTE>(value + 5);
    if (sum > 100) {
        sum = 100;
    }
    m_battery = sum / 10;
    m_flags |= EM_DEV_BATTERY;
}

void Em_MnfctrTremo::CollectSystemInfo(const BYTE* data, DWORD n)
{
    ModuleAppend(data, n);
    if (m_moduleCount < kSysInfoSize) {
        return;
    }
    if (m_moduleCount > kSysInfoSize) {
        ModuleClear();
        return;
    }
    BYTE block[kSysInfoSize];
    std::memcpy(block, m_module.get(), kSysInfoSize);
    ModuleClear();
    m_frameLength = 0;
    DecodeSystemInfo(block);
}

// System information block (128 bytes) into the device record:
//   block 0-3 -> 22-25, 5-10 -> 0-5, 12-21 -> 44-53, 32-40 -> 66-74,
//   42-43 -> 75-76, 48-51 -> 77-80, 52-55 -> 81-84, 62-63 -> 86-87,
//   96 -> 105, 112-121 -> 88-97
//   byte 59: 3 radio model 2, 4 model 5; else byte 126: 3 model 6, 5 model 7, else 1
//   bytes 0-9: hardware code -> board type (and variant)
void Em_MnfctrTremo::DecodeSystemInfo(const BYTE* b)
{
    m_sysInfo = true;
    std::memset(&m_device, 0, sizeof m_device);
    BYTE* dev = reinterpret_cast<BYTE*>(&m_device);
    struct Move {
        int from;
        int to;
        int count;
    };
    static const Move kMoves[] = {
        {0, 22, 4},
        {5, 0, 6},
        {12, 44, 10},
        {32, 66, 9},
        {42, 75, 2},
        {48, 77, 4},
        {52, 81, 4},
        {62, 86, 2},
        {96, 105, 1},
        {112, 88, 10},
    };
    for (const Move& m : kMoves) {
        std::memcpy(dev + m.to, b + m.from, static_cast<size_t>(m.count));
    }
    int model;
    if (b[59] == 3)
        model = 2;
    else if (b[59] == 4)
        model = 5;
    else if (b[126] == 3)
        model = 6;
    else if (b[126] == 5)
        model = 7;
    else
        model = 1;
    m_radio->SetModel(model);

    for (const HardwareCode& hc : kCodes) {
        for (int at = 0; at + 4 <= 10; ++at) {
            if (std::memcmp(b + at, hc.code, 4) != 0) {
                continue;
            }
            m_device.board = hc.board;
            if (hc.variant > 0) {
                m_boardVariant = hc.variant;
            } else if (hc.variant < 0) {
                m_boardVariant = b[118] >= '4' && b[118] <= '8' ? 2 : 1;
            }
            SetReply(EM_DEVSTATUS_DEVICEINFO);
            return;
        }
    }
}

// RH: pieces of 55 data bytes wait for more; a shorter one completes the
// report. Byte 0 satellite count (below 65), byte 1 format, byte 2 sub-format.
void Em_MnfctrTremo::DecodeSatReport(const BYTE* data, DWORD n)
{
    if (!m_board) {
        return;
    }
    if (m_moduleCount > kRhMaxBuffered) {
        ModuleClear();
        return;
    }
    ModuleAppend(data, n);
    if (n == kRhPiece) {
        return;
    }
    BYTE report[kModuleSize];
    const DWORD len = m_moduleCount;
    std::memcpy(report, m_module.get(), len);
    ModuleClear();
    if (len < 3 || report[0] >= 65) {
        return;
    }
    m_msgType = MSG_TYPE_GNSS;
    Em_CrtSect_Lock lock(Parser()->DataLock());
    switch (report[1]) {
    case 0: DecodeSatSignals(report, len); break;
    case 1: DecodeSatList(report, len); break;
    case 2:
        if (report[2] == 0) {
            DecodeSatSnr(report, len);
        } else if (report[2] == 1) {
            DecodeSatPositions(report, len);
        }
        break;
    default: break;
    }
}

// Format 0: 3-byte entries from byte 2: PRN, flags, SNR [dB-Hz].
// Flag bits 0-4 the signal code: below 8 a first-frequency signal (a new
// entry: L1 SNR, the code in the used word, 0x40000000 added for flag bit
// 6); 8 or more the second frequency of the entry just started.
void Em_MnfctrTremo::DecodeSatSignals(const BYTE* r, DWORD n)
{
    bool pending[3] = {};
    for (SatReport& t : m_report) {
        t.count = 0;
    }
    const DWORD entries = r[0];
    for (DWORD k = 0; k < entries && 2 + 3 * k + 3 <= n; ++k) {
        const BYTE* e = r + 2 + 3 * k;
        const int system = SystemOf(e[0], 0);
        if (system < 1 || system > 3) {
            continue;
        }
        SatReport& t = m_report[system - 1];
        const int code = e[1] & 0x1F;
        if (code < 8) {
            if (pending[system - 1]) {
                ++t.count;  // the entry before had no second frequency
            }
            pending[system - 1] = false;
            if (t.count >= EM_MAX_SAT) {
                continue;
            }
            SATLLITE_STR& s = t.sat[t.count];
            s = SATLLITE_STR{};
            s.prn = e[0];
            s.snr_l1 = e[2];
            s.used = static_cast<DWORD>(code) | ((e[1] & 0x40) ? 0x40000000u : 0u);
            pending[system - 1] = true;
        } else if (pending[system - 1] && t.sat[t.count].prn == e[0]) {
            t.sat[t.count].snr_l2 = e[2];
            ++t.count;
            pending[system - 1] = false;
        }
    }
    for (int i = 0; i < 3; ++i) {
        if (pending[i]) {
            ++m_report[i].count;
        }
    }
    m_satGroups = 0;
    for (int system = 1; system <= 3; ++system) {
        if (MergeSatSignals(system)) {
            m_flags |= SystemFlag(system);
            ++m_satGroups;
        }
    }
    const int sbas = Parser()->SatTable(EM_SYS_SBAS).count;
    if (sbas >= 1 && sbas <= EM_MAX_SAT) {
        m_flags |= SystemFlag(4);
        ++m_satGroups;
    }
    Parser()->m_satKindCount = m_satGroups;
    m_flags |= EM_DEV_DEBUG;
}

// The report's signal strengths into the parser's satellites of a system.
// Without raw observations the system is only reported; with them, once
// the GSV group of the system is complete, satellites also in the report
// take its strengths and used word and the others are dropped.
bool Em_MnfctrTremo::MergeSatSignals(int system)
{
    Em_Parser* parser = Parser();
    Em_SatTable& table = parser->SatTable(system);
    if (parser->SatRecords(system) == 0) {
        return false;
    }
    bool raw;
    DWORD* done;
    DWORD bit;
    switch (system) {
    case 1:
        raw = parser->m_rawGps;
        done = &parser->m_doneGps;
        bit = EM_DONE_GPS;
        break;
    case 2:
        raw = parser->m_rawGlonass;
        done = &parser->m_doneGlonass;
        bit = EM_DONE_GLONASS;
        break;
    default:
        raw = parser->m_rawBds;
        done = &parser->m_doneBds;
        bit = EM_DONE_BDS;
        break;
    }
    if (!raw) {
        return true;
    }
    if ((*done & bit) == 0) {
        return false;
    }
    const SatReport& report = m_report[system - 1];
    const int records = parser->SatRecords(system);
    DWORD kept = 0;
    for (int i = 0; i < records; ++i) {
        for (DWORD k = 0; k < report.count && k < EM_MAX_SAT; ++k) {
            if (report.sat[k].prn != table.sat[i].prn) {
                continue;
            }
            SATLLITE_STR s = table.sat[i];
            s.snr_l1 = report.sat[k].snr_l1;
            s.snr_l2 = report.sat[k].snr_l2;
            s.used = report.sat[k].used;
            table.sat[kept++] = s;
            break;
        }
    }
    table.count = kept;
    *done = 0;
    return true;
}

// Format 1: 8-byte entries from byte 10: PRN, elevation [deg], azimuth
// [deg] (16 bits LE), L1 and L2 SNR [0.25 dB-Hz]. Written straight into the
// parser's tables, at most 32 per system; used when elevation > 13,
// L1 SNR > 30 and azimuth non-zero.
void Em_MnfctrTremo::DecodeSatList(const BYTE* r, DWORD n)
{
    Em_Parser* parser = Parser();
    for (int system = 1; system <= 4; ++system) {
        parser->SatTable(system).count = 0;
    }
    const DWORD entries = r[0];
    for (DWORD k = 0; k < entries && 10 + 8 * k + 8 <= n; ++k) {
        const BYTE* e = r + 10 + 8 * k;
        const int system = SystemOf(e[0], 1);
        if (system == 0) {
            continue;
        }
        Em_SatTable& table = parser->SatTable(system);
        m_flags |= SystemFlag(system);
        if (table.count >= EM_MAX_SAT) {
            continue;
        }
        SATLLITE_STR& s = table.sat[table.count++];
        s = SATLLITE_STR{};
        s.prn = e[0];
        s.elevation = e[1];
        s.azimuth = wire::Le16(e + 2);
        s.snr_l1 = e[4] * 0.25f;
        s.snr_l2 = e[5] * 0.25f;
        s.used = (s.elevation > 13 && s.snr_l1 > 30.0f && s.azimuth != 0) ? 1 : 0;
    }
    m_flags |= EM_STATUS_SATUSE;
}

// Format 2, sub-format 0: 3-byte entries from byte 3: PRN, SNR, band
// (16 L1, other L2), for systems of which the parser has satellites.
void Em_MnfctrTremo::DecodeSatSnr(const BYTE* r, DWORD n)
{
    Em_Parser* parser = Parser();
    const DWORD entries = r[0];
    for (DWORD k = 0; k < entries && 3 + 3 * k + 3 <= n; ++k) {
        const BYTE* e = r + 3 + 3 * k;
        const int system = SystemOf(e[0], 2);
        if (system == 0 || parser->SatRecords(system) == 0) {
            continue;
        }
        const bool l1 = e[2] == 16;
        SatReport& t = m_report[system - 1];
        for (DWORD i = 0; i < t.count && i < EM_MAX_SAT; ++i) {
            if (t.sat[i].prn == e[0]) {
                if (l1)
                    t.sat[i].snr_l1 = e[1];
                else
                    t.sat[i].snr_l2 = e[1];
            }
        }
        Em_SatTable& table = parser->SatTable(system);
        for (int i = 0; i < parser->SatRecords(system); ++i) {
            if (table.sat[i].prn == e[0]) {
                if (l1)
                    table.sat[i].snr_l1 = e[1];
                else
                    table.sat[i].snr_l2 = e[1];
            }
        }
        m_flags |= SystemFlag(system);
    }
}

// Format 2, sub-format 1: 4-byte entries from byte 3: PRN, elevation,
// azimuth (16 bits LE). New report tables; the parser takes them.
void Em_MnfctrTremo::DecodeSatPositions(const BYTE* r, DWORD n)
{
    Em_Parser* parser = Parser();
    for (SatReport& t : m_report) {
        t.count = 0;
    }
    const DWORD entries = r[0];
    for (DWORD k = 0; k < entries && 3 + 4 * k + 4 <= n; ++k) {
        const BYTE* e = r + 3 + 4 * k;
        const int system = SystemOf(e[0], 2);
        if (system == 0) {
            continue;
        }
        SatReport& t = m_report[system - 1];
        if (t.count >= EM_MAX_SAT) {
            continue;
        }
        SATLLITE_STR& s = t.sat[t.count++];
        s = SATLLITE_STR{};
        s.prn = e[0];
        s.elevation = e[1];
        s.azimuth = wire::Le16(e + 2);
    }
    for (int system = 1; system <= 3; ++system) {
        const SatReport& t = m_report[system - 1];
        Em_SatTable& table = parser->SatTable(system);
        std::memcpy(table.sat, t.sat, sizeof(SATLLITE_STR) * t.count);
        table.count = t.count;
        if (t.count > 0) {
            m_flags |= SystemFlag(system);
        }
    }
}

const Em_MnfctrTremo::ModuleRow Em_MnfctrTremo::kModuleRows[] = {
    {'Y', 0, [](Em_MnfctrTremo& m, const ModuleReply& r) { return m.DecodeModemInfo(r); }, EM_DEV_MODEMINFO},
    {'s', 0, [](Em_MnfctrTremo& m, const ModuleReply& r) { return m.DecodeModemInfo(r); }, EM_DEV_MODEMINFO},
    {'t',
     0,
     [](Em_MnfctrTremo& m, const ModuleReply& r) {
         if (r.frameLength == 55) {
             return false;  // the list goes on in the next frame
         }
         Em_TremoModem& modem = *m.m_modem;
         modem.listLength = r.count >= 8 ? static_cast<int32_t>(r.count - 8) : 0;
         if (modem.listLength > Em_TremoModem::kListSize) {
             modem.listLength = Em_TremoModem::kListSize;
         }
         std::memset(modem.list, 0, sizeof modem.list);
         std::memcpy(modem.list, r.d, static_cast<size_t>(modem.listLength));
         return true;
     },
     EM_DEV_LIST},
    {'_',
     0,
     [](Em_MnfctrTremo& m, const ModuleReply& r) {
         m.DecodeModuleVersion(r.d, r.avail);
         return true;
     },
     EM_DEV_VERSION},
    {'b', 0, [](Em_MnfctrTremo& m, const ModuleReply& r) { return m.DecodeRadioChannel(r); }, EM_DEV_CHANNEL},
    {'n', 0, [](Em_MnfctrTremo& m, const ModuleReply& r) { return m.DecodeRadioChannel(r); }, EM_DEV_CHANNEL},
    {'c',
     1,
     [](Em_MnfctrTremo& m, const ModuleReply& r) {
         m.m_modem->gprsStatus = r.d[0];
         return true;
     },
     EM_DEV_GPRSSTATUS},
    {'e',
     0,
     [](Em_MnfctrTremo& m, const ModuleReply& r) {
         m.m_modem->DecodeSignalQuality(r.d, r.avail);
         return true;
     },
     EM_DEV_SIGNAL},
    {'g',
     1,
     [](Em_MnfctrTremo& m, const ModuleReply& r) {
         m.m_modem->dialProtocol = r.d[0];
         return true;
     },
     EM_DEV_DIAL},
    {'h',
     2,
     [](Em_MnfctrTremo& m, const ModuleReply& r) {
         m.m_modem->errorInfo = r.d[1];
         return true;
     },
     EM_DEV_ERROR},
    {'j',
     1,
     [](Em_MnfctrTremo& m, const ModuleReply& r) {
         m.m_modem->corsMode = r.d[0];
         return true;
     },
     EM_DEV_CORSMODE},
    {'l',
     0,
     [](Em_MnfctrTremo& m, const ModuleReply& r) {
         m.m_modem->DecodeAutoCors(r.d, r.avail);
         return true;
     },
     EM_DEV_AUTOCORS},
    {'v',
     1,
     [](Em_MnfctrTremo& m, const ModuleReply& r) {
         m.m_radio->power = static_cast<Radio_Power>(r.d[0] >= 1 && r.d[0] <= 5 ? r.d[0] : 0);
         return true;
     },
     EM_DEV_POWER},
    {'y',
     1,
     [](Em_MnfctrTremo& m, const ModuleReply& r) {
         m.m_radio->baud = static_cast<Radio_Baudrate>(r.d[0] <= 2 ? r.d[0] : -1);
         return true;
     },
     EM_DEV_BAUD},
    // 'q' and unknown letters: nothing stored.
};

// Modem information ('Y', 's'): waits until the whole reply is there; a
// reply whose check byte or XOR does not hold is not decoded.
bool Em_MnfctrTremo::DecodeModemInfo(const ModuleReply& r)
{
    if (r.dataLength + 10 > r.count) {
        return false;  // wait for the rest
    }
    const DWORD replyLength = static_cast<DWORD>(r.dataLength) + 8;
    BYTE x = 0;
    for (DWORD i = 0; i < replyLength; ++i) {
        x ^= r.b[i];
    }
    if (r.b[2] == static_cast<BYTE>(255 - r.letter) && (x == 0 || x == 0x40)) {
        if (m_modem->newFormat) {
            m_modem->DecodeInfoNew(r.b, replyLength);
        } else {
            m_modem->DecodeInfoOld(r.b, replyLength);
        }
    }
    return true;
}

// Radio channel ('b', 'n'): protocol byte, then an 8- or 16-bit channel by
// the reply's length.
bool Em_MnfctrTremo::DecodeRadioChannel(const ModuleReply& r)
{
    if (r.avail >= 1) {
        m_radio->protocol = static_cast<Rdo_Mdl>(r.d[0]);
    }
    if (r.count == 12) {
        m_radio->DecodeChannel8(r.d[1]);
    } else if (r.count == 13) {
        m_radio->DecodeChannel16(r.d[1], r.d[2]);
    }
    return true;
}

// VI: module replies, collected in the module buffer until complete.
void Em_MnfctrTremo::DecodeModuleReply(const BYTE* data, DWORD n)
{
    ModuleAppend(data, n);
    const BYTE* b = m_module.get();
    const DWORD count = m_moduleCount;
    if (count == 0 || b[0] != 0x40) {
        ModuleClear();
        m_frameLength = 0;
        return;
    }
    if (count < kModuleHeader) {
        return;  // header not complete yet
    }
    const BYTE letter = b[1];
    const uint64_t dataLength = Le32(b + 3);
    // The data as far as they are buffered.
    const DWORD have = count - kModuleHeader;
    const DWORD avail = dataLength < have ? static_cast<DWORD>(dataLength) : have;
    const ModuleReply reply{b, count, letter, dataLength, b + kModuleHeader, avail, n};
    DWORD flag = 0;
    for (const ModuleRow& row : kModuleRows) {
        if (row.letter != letter) {
            continue;
        }
        if (avail >= row.minBytes && !row.decode(*this, reply)) {
            return;  // wait for the rest
        }
        flag = row.flag;
        break;
    }
    ModuleClear();
    m_frameLength = 0;
    SetReply(flag);
}

// "2.90": version 2.90, major 2, minor 90.
//   major > 2 and minor > 54: radio models 1, 3 -> 3 and 2, 4 -> 4
//   new information layout: 2.88-2.97, 3.59-5.68 (minor 59-68), 4.69 and later
void Em_MnfctrTremo::DecodeModuleVersion(const BYTE* d, DWORD n)
{
    auto digit = [](BYTE c) { return c >= '0' && c <= '9'; };
    if (n < 4 || !digit(d[0]) || d[1] != '.' || !digit(d[2]) || !digit(d[3])) {
        return;
    }
    Em_TremoModem& m = *m_modem;
    m.major = d[0] - '0';
    m.minor = (d[2] - '0') * 10 + (d[3] - '0');
    m.version = m.major + m.minor / 100.0;
    if (m.major > 2 && m.minor > 54) {
        int model = m_radio->model;
        if (model == 1 || model == 3)
            model = 3;
        else if (model == 2 || model == 4)
            model = 4;
        m_radio->SetModel(model);
    }
    if ((m.major == 2 && m.minor >= 88 && m.minor < 98) ||
        (m.major >= 3 && m.major <= 5 && m.minor >= 59 && m.minor < 69) || (m.major == 4 && m.minor > 68)) {
        m.newFormat = 1;
    }
    m_versionKnown = true;
}

}  // namespace VnParse
}  // namespace Tessary2011
