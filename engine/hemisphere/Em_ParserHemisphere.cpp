#include "engine/hemisphere/Em_ParserHemisphere.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "engine/Em_Codec.h"
#include "engine/Em_Record.h"
#include "engine/Em_WireBytes.h"
#include "platform/text.h"

namespace Tessary2011 {
namespace VnParse {

namespace {

constexpr DWORD kBinHead = 8;     // "$BIN", id, length
constexpr DWORD kBinTrailer = 4;  // checksum word, CR LF

using wire::Le16;
using wire::Le32;
using wire::LeF32;
using wire::LeF64;

int BitCount(uint32_t v)
{
    int n = 0;
    for (; v != 0; v &= v - 1)
        ++n;
    return n;
}

// End of the data of a block (offset from "$"): the data length the block
// announces, but never past the bytes handed over less the trailer.
DWORD DataEnd(const BYTE* block, DWORD length)
{
    if (length < kBinHead + kBinTrailer)
        return 0;
    const DWORD announced = Le16(block + 6);
    return kBinHead + std::min<DWORD>(announced, length - kBinHead - kBinTrailer);
}

// Block 1, position (data length 52):
//   off type   field
//    8  u8     age of differential [s]           (not read)
//    9  u8     satellites used
//   10  u16    GPS week
//   12  f64    GPS time of week [s]
//   20  f64    latitude [deg]
//   28  f64    longitude [deg]
//   36  f32    height [m]
//   40.. velocities, residual, navigation mode   (not read)
constexpr DWORD kPositionEnd = 40;
// Block 2, DOPs (data length 16):
//    8  u32    mask of satellites tracked (bit n-1 = PRN n)
//   12  u32    mask of satellites used
//   16  u16    GPS-UTC difference                (not read)
//   18  u16    HDOP x 10
//   20  u16    VDOP x 10
//   22  u16    SBAS mask                         (not read)
constexpr DWORD kDopsEnd = 22;
// Block 99, channel status (data length 304): navigation mode, UTC
// difference, week and time of week, then twelve 24-byte channel records
// from offset 20:
//   +1  u8     PRN (1-37 valid)
//   +2  u8     status; bit 6 = used in the solution
//   +8  s8     elevation [deg]
//   +9  u8     azimuth [2 deg]
//   other bytes (subframe, ephemeris and almanac flags, SNR, ...) not read
constexpr DWORD kChannelFirst = 20;
constexpr DWORD kChannelSize = 24;
constexpr DWORD kChannelsEnd = kChannelFirst + kChannelSize * EM_HEMI_CHANNELS;
constexpr BYTE kChannelUsedBit = 0x40;
constexpr int kPrnMin = 1;
constexpr int kPrnMax = 37;

}  // namespace

// One row per block id: the data end its fields need and its decoder.
// 95 and 96 are recorded whole, whatever their length.
struct BinRow {
    LONG id;
    DWORD needEnd;  // block offset its last field ends at
    void (Em_ParserHemisphere::*handler)(const BYTE* block, DWORD length);
};

DWORD Em_ParserHemisphere::Parse_Binary(const BYTE* frame, LONG msgId, DWORD length)
{
    static const BinRow kRows[] = {
        {EM_BIN_POSITION, kPositionEnd, &Em_ParserHemisphere::DecodePosition},
        {EM_BIN_DOPS, kDopsEnd, &Em_ParserHemisphere::DecodeDops},
        {EM_BIN_EPHEMERIS, 0, &Em_ParserHemisphere::RecordEphemeris},
        {EM_BIN_OBSERVATION, 0, &Em_ParserHemisphere::RecordObservation},
        {EM_BIN_CHANNELS, kChannelsEnd, &Em_ParserHemisphere::DecodeChannels},
    };
    m_status = 0;
    if (frame == nullptr || msgId == 0 || length == 0)
        return 0;
    for (const BinRow& row : kRows) {
        if (row.id != msgId)
            continue;
        if (row.needEnd == 0 || DataEnd(frame, length) >= row.needEnd)
            (this->*row.handler)(frame, length);
        break;
    }
    return 1;
}

void Em_ParserHemisphere::DecodePosition(const BYTE* b, DWORD /*length*/)
{
    m_satUse.used = b[9];
    m_gpsWeek = Le16(b + 10);
    // Whole seconds of the week; a damaged time leaves the stored one.
    const double tow = LeF64(b + 12);
    if (tow >= 0.0 && tow < 4294967296.0)
        m_gpsSecond = static_cast<DWORD>(tow);
    m_lat = LeF64(b + 20) * kDegToRad;
    m_lon = LeF64(b + 28) * kDegToRad;
    m_hgt = LeF32(b + 36);
    m_status |= EM_STATUS_POSITION;
}

// No flag of its own: the values go out with the next flagged frame.
void Em_ParserHemisphere::DecodeDops(const BYTE* b, DWORD /*length*/)
{
    SatTable(EM_SYS_GPS).count = static_cast<DWORD>(BitCount(Le32(b + 8)));
    m_satUse.used = static_cast<DWORD>(BitCount(Le32(b + 12)));
    m_hdop = Le16(b + 18) * 0.1;
    m_vdop = Le16(b + 20) * 0.1;
}

void Em_ParserHemisphere::RecordEphemeris(const BYTE* b, DWORD length)
{
    Em_Record::AppendPpk(b, length);
    m_status |= EM_STATUS_EPH;
}

void Em_ParserHemisphere::RecordObservation(const BYTE* b, DWORD length)
{
    Em_Record::AppendPpk(b, length);
    m_status |= EM_STATUS_OBS;
}

void Em_ParserHemisphere::DecodeChannels(const BYTE* b, DWORD /*length*/)
{
    m_channelCount = 0;
    std::memset(m_channels, 0, sizeof m_channels);
    for (int k = 0; k < EM_HEMI_CHANNELS; ++k) {
        const BYTE* rec = b + kChannelFirst + kChannelSize * static_cast<DWORD>(k);
        const int prn = rec[1];
        if (prn < kPrnMin || prn > kPrnMax)
            continue;
        SATLLITE_STR& sat = m_channels[m_channelCount++];
        sat.prn = prn;
        sat.elevation = static_cast<int8_t>(rec[8]);
        sat.azimuth = static_cast<uint16_t>(rec[9] * 2);
        sat.used = (rec[2] & kChannelUsedBit) ? 1 : 0;
    }

    if (m_rawGps.load(std::memory_order_relaxed)) {
        // While raw data arrive the GSV group leaves the GPS table to this
        // block: wait until the group is complete, then take the used marks.
        if ((m_doneGps & EM_DONE_GPS) == 0)
            return;
        Em_SatTable& gps = SatTable(EM_SYS_GPS);
        const int records = SatRecords(EM_SYS_GPS);
        for (int i = 0; i < records; ++i) {
            DWORD used = 0;  // not on a channel: not used
            for (DWORD c = 0; c < m_channelCount; ++c)
                if (m_channels[c].prn == gps.sat[i].prn)
                    used = m_channels[c].used;
            gps.sat[i].used = used;
        }
        m_doneGps = 0;
    }
    m_status |= EM_STATUS_GPS_SAT;
}

bool Em_ParserHemisphere::GetEphemerisData(BYTE*, int, int&) { return true; }
bool Em_ParserHemisphere::GetEphemerisObservations(BYTE*, int, int&) { return true; }

// "$>JSHOW,MASK,10<CR><LF>": the elevation mask [deg] after the last comma.
// The board hands the line over up to its CR; the number ends at the first
// CR, LF or the end of the line, whichever comes first.
DWORD Em_ParserHemisphere::ParseShowReply(const BYTE* text, DWORD length)
{
    if (text == nullptr || length == 0)
        return 0;
    const std::string_view line(reinterpret_cast<const char*>(text), length);
    if (line.find("MASK") == std::string_view::npos)
        return 0;
    const size_t comma = line.rfind(',');
    if (comma == std::string_view::npos)
        return 0;
    std::string_view value = line.substr(comma + 1);
    value = value.substr(0, value.find_first_of("\r\n"));
    if (value.empty())
        return 0;
    size_t used = 0;
    const double mask = tessary::ParseDouble(value, &used);
    if (used != value.size() || !(mask >= 0.0 && mask <= 65535.0))
        return 0;  // not a number: keep the mask we have
    m_showMask = static_cast<uint16_t>(mask);
    m_elevMask = m_showMask;
    m_status |= EM_STATUS_ELEVMASK;
    return 1;
}

}  // namespace VnParse
}  // namespace Tessary2011
