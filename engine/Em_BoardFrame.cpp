#include "engine/Em_BoardFrame.h"

#include <cstring>

#include "engine/Em_Codec.h"
#include "engine/Em_WireBytes.h"

namespace Tessary2011 {
namespace VnParse {

namespace {

constexpr BYTE CR = 0x0D;
constexpr BYTE LF = 0x0A;

using wire::Be24;
using wire::Le16;
using wire::Le32;

Em_FrameCut Incomplete() { return {EM_FRAME_INCOMPLETE, 0, 0}; }
Em_FrameCut Dropped(Em_FrameResult why, DWORD taken) { return {why, taken, 0}; }
Em_FrameCut Cut(DWORD length) { return {EM_FRAME_ACCEPTED, length, length}; }

Em_FrameCut CutDcol(const BYTE* d, DWORD avail)
{
    if (avail < 4) {
        return Incomplete();
    }
    const DWORD length = d[3] + 6u;
    if (avail < length) {
        return Incomplete();
    }
    if (!Em_DcolChecksumOk(d, d[3])) {
        return Dropped(EM_FRAME_CHECKSUM, length);
    }
    return Cut(length);
}

// A sentence is framed as soon as its end is in the buffer: the "*" with its
// two checksum characters and CR LF, or the CR LF of a sentence without a
// checksum, whatever follows it. Only a sentence whose end does not come
// within 300 bytes after its first six is given up.
Em_FrameCut CutNmea(const BYTE* d, DWORD avail)
{
    constexpr DWORD kHead = 6;
    if (avail < kHead) {
        return Incomplete();
    }
    const DWORD window = kHead + EM_NMEA_LOOKAHEAD;
    const LONG end = Em_FindNmeaEnd(d, avail < window ? avail : window, EM_NMEA_MAX - 5);
    if (end < 0) {
        return avail < window ? Incomplete() : Dropped(EM_FRAME_LENGTH, kHead);
    }
    // An end found among the bytes that are in is the sentence's first end
    // once the bytes up to it are in too: every earlier position was looked at.
    const DWORD length = static_cast<DWORD>(end) + 5;
    if (length < 7) {
        return Dropped(EM_FRAME_LENGTH, kHead);
    }
    if (avail < length) {
        return Incomplete();
    }
    return Cut(length);
}

Em_FrameCut CutRtcm3(const BYTE* d, DWORD avail)
{
    const DWORD payload = ((d[1] & 0x03u) << 8) | d[2];
    const DWORD length = payload + 6;
    if (avail < length) {
        return Incomplete();
    }
    if (!Em_Rtcm3CrcOk(d, payload)) {
        return Dropped(EM_FRAME_CHECKSUM, length);
    }
    return Cut(length);
}

// The CRC-32 is the board's to check; only the lengths are checked here.
// Every log of these boards has a 28-byte header; another header length
// cannot be framed within the announced message length.
Em_FrameCut CutNovatel(const BYTE* d, DWORD avail)
{
    if (avail < EM_NOVATEL_HEADER) {
        return Incomplete();
    }
    if (d[3] != EM_NOVATEL_HEADER) {
        return Dropped(EM_FRAME_LENGTH, EM_NOVATEL_HEADER);
    }
    const DWORD length = Le16(d + 8) + EM_NOVATEL_HEADER + 4;
    if (length > EM_FRAME_MAX) {
        return Dropped(EM_FRAME_LENGTH, EM_NOVATEL_HEADER);
    }
    if (avail < length) {
        return Incomplete();
    }
    return Cut(length);
}

Em_FrameCut CutBin(const BYTE* d, DWORD avail)
{
    constexpr DWORD kHead = 8;
    if (avail < kHead) {
        return Incomplete();
    }
    const DWORD data = Le16(d + 6);
    const DWORD length = data + 12;
    if (length > EM_FRAME_MAX) {
        return Dropped(EM_FRAME_LENGTH, kHead);
    }
    if (avail < length) {
        return Incomplete();
    }
    if (!Em_BinChecksumOk(d, data)) {
        return Dropped(EM_FRAME_CHECKSUM, length);
    }
    return Cut(length);
}

// "$>J..." lines: the line up to its CR is handed to the board, but only the
// three header bytes are consumed; the rest of the line is then skipped as
// unsynchronised bytes.
Em_FrameCut CutReply(const BYTE* d, DWORD avail)
{
    constexpr DWORD kHead = 3;
    if (avail < kHead + EM_REPLY_LOOKAHEAD) {
        return Incomplete();
    }
    const BYTE* look = d + kHead;
    for (DWORD i = 0; i + 1 < EM_REPLY_LOOKAHEAD; ++i) {
        if (look[i] == CR && look[i + 1] == LF) {
            return {EM_FRAME_ACCEPTED, kHead, i + 4};
        }
    }
    return Dropped(EM_FRAME_LENGTH, kHead);
}

Em_FrameCut CutUbx(const BYTE* d, DWORD avail)
{
    constexpr DWORD kHead = 6;
    if (avail < kHead) {
        return Incomplete();
    }
    const DWORD payload = Le16(d + 4);
    const DWORD length = payload + 8;
    if (length > EM_FRAME_MAX) {
        return Dropped(EM_FRAME_LENGTH, kHead);
    }
    if (avail < length) {
        return Incomplete();
    }
    if (!Em_UbxChecksumOk(d, payload)) {
        return Dropped(EM_FRAME_CHECKSUM, length);
    }
    return Cut(length);
}

// "$$" frame of our own receivers' controller: data length at byte 5, nine
// bytes more in all. The XOR of every byte but the CR LF is 0; the second
// sync byte and the CR LF are not checked. A bad XOR gives up one byte only,
// so a frame starting inside a damaged one is still found.
Em_FrameCut CutDollar(const BYTE* d, DWORD avail)
{
    constexpr DWORD kHead = 6;
    if (avail < kHead) {
        return Incomplete();
    }
    const DWORD length = static_cast<DWORD>(d[5]) + 9;
    if (avail < length) {
        return Incomplete();
    }
    BYTE x = 0;
    for (DWORD i = 0; i < length - 2; ++i) {
        x ^= d[i];
    }
    if (x != 0) {
        return Dropped(EM_FRAME_CHECKSUM, 1);
    }
    return Cut(length);
}

}  // namespace

Em_FrameKind Em_MatchFrameHeader(const Em_FrameHeader* table, size_t rows, const BYTE* data)
{
    for (size_t r = 0; r < rows; ++r) {
        const Em_FrameHeader& h = table[r];
        if ((data[0] & h.mask[0]) == h.bytes[0] && (data[1] & h.mask[1]) == h.bytes[1] &&
            (data[2] & h.mask[2]) == h.bytes[2]) {
            return h.kind;
        }
    }
    return Em_FrameKind::None;
}

Em_FrameCut Em_CutFrame(Em_FrameKind kind, const BYTE* data, DWORD available)
{
    if (data == nullptr || available < 3) {
        return Incomplete();
    }
    switch (kind) {
    case Em_FrameKind::Nmea: return CutNmea(data, available);
    case Em_FrameKind::Dcol:
    case Em_FrameKind::Cmr: return CutDcol(data, available);
    case Em_FrameKind::Rtcm3: return CutRtcm3(data, available);
    case Em_FrameKind::NovatelLog: return CutNovatel(data, available);
    case Em_FrameKind::HemisphereBin: return CutBin(data, available);
    case Em_FrameKind::HemisphereReply: return CutReply(data, available);
    case Em_FrameKind::Ubx: return CutUbx(data, available);
    case Em_FrameKind::TremoDollar: return CutDollar(data, available);
    case Em_FrameKind::None: break;
    }
    return {EM_FRAME_NO_SYNC, 0, 0};
}

LONG Em_FindNmeaEnd(const BYTE* data, DWORD bound, DWORD maxI)
{
    // The smallest i of three searches: "*" at i, CR at i + 3, LF at i + 4.
    // Each later search only looks before the best end found so far.
    DWORD best = maxI + 1 < bound ? maxI + 1 : bound;  // no end: i == best
    if (const void* star = std::memchr(data, '*', best)) {
        best = static_cast<DWORD>(static_cast<const BYTE*>(star) - data);
    }
    const auto before = [&](BYTE c, DWORD offset) {
        // c at i + offset for some i below best (and i + offset below bound)
        const DWORD stop = best + offset < bound ? best + offset : bound;
        if (stop <= offset) {
            return;
        }
        if (const void* hit = std::memchr(data + offset, c, stop - offset)) {
            best = static_cast<DWORD>(static_cast<const BYTE*>(hit) - data) - offset;
        }
    };
    before(CR, 3);
    before(LF, 4);
    return best <= maxI && best < bound ? static_cast<LONG>(best) : -1;
}

LONG Em_NmeaMessageId(const BYTE* sentence, DWORD length)
{
    // The five characters after "$", compared in this order; the first match wins.
    static const struct {
        const char* id;
        LONG number;
    } kIds[] = {
        {"GPGGA", 25},   // fix data
        {"GPGSV", 31},   // GPS satellites in view
        {"GPGST", 30},   // pseudorange error statistics
        {"GPGSA", 29},   // DOP and active satellites
        {"GPRMC", 33},   // recommended minimum data
        {"GPZDA", 35},   // date and time
        {"GLGSV", 44},   // GLONASS satellites in view
        {"GNGGA", 51},   // fix data, combined talker
        {"GNGLL", 52},   // geographic position, combined talker
        {"GNGSA", 55},   // DOP and active satellites, combined talker
        {"GNRMC", 59},   // recommended minimum data, combined talker
        {"BDGSV", 128},  // BDS satellites in view
        {"GNGST", 56},   // error statistics, combined talker
        {"BDGSA", 330},  // BDS DOP and active satellites
        {"GBDGS", 129},  // "$GBDGSV": BDS satellites in view, six characters
        {"GAGSV", 130},  // Galileo satellites in view
    };
    if (sentence == nullptr || length < 6) {
        return -1;
    }
    for (const auto& row : kIds) {
        if (std::memcmp(sentence + 1, row.id, 5) == 0) {
            if (row.number == 129) {
                return length > 6 && sentence[6] == 'V' ? 129 : -1;
            }
            return row.number;
        }
    }
    return -1;
}

bool Em_DcolChecksumOk(const BYTE* packet, DWORD dataLength)
{
    DWORD sum = 0;
    for (DWORD i = 1; i <= dataLength + 3; ++i) {
        sum += packet[i];
    }
    return (sum & 0xFF) == packet[dataLength + 4];
}

bool Em_Rtcm3CrcOk(const BYTE* frame, DWORD payloadLength)
{
    return Gnss_Crc24Q(frame, static_cast<int>(payloadLength + 3)) == Be24(frame + payloadLength + 3);
}

bool Em_NovatelCrcOk(const BYTE* log, DWORD crcOffset)
{
    return Gnss_Crc32(log, static_cast<int>(crcOffset)) == Le32(log + crcOffset);
}

bool Em_BinChecksumOk(const BYTE* block, DWORD dataLength)
{
    DWORD sum = 0;
    for (DWORD i = 0; i < dataLength; ++i) {
        sum += block[8 + i];
    }
    return (sum & 0xFFFF) == Le16(block + 8 + dataLength);
}

bool Em_UbxChecksumOk(const BYTE* frame, DWORD payloadLength)
{
    BYTE a = 0;
    BYTE b = 0;
    for (DWORD i = 2; i < payloadLength + 6; ++i) {
        a = static_cast<BYTE>(a + frame[i]);
        b = static_cast<BYTE>(b + a);
    }
    return a == frame[payloadLength + 6] && b == frame[payloadLength + 7];
}

DWORD Em_CorrectionMessageNumber(const BYTE* frame, DWORD length)
{
    if (frame == nullptr || length < 5) {
        return 0;
    }
    return Gnss_GetBitU(frame, 24, 12);
}

}  // namespace VnParse
}  // namespace Tessary2011
