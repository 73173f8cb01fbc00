// Frame recognition and frame cutting for every board family.
//
// One loop (the manufacturer's framing step) drives all families: it matches
// the first three bytes against the family's header table, then cuts the
// frame with the kind's extractor below. The same checks run again when the
// board decodes the frame it was handed (Em_Board::Decode_Frame), so both
// sides share the checksum routines here.
//
// Frame kinds, as they appear on the wire (positions from the first byte):
//
//   NMEA        $GPGGA,...*hh<CR><LF>           id at 3-5; checksum not checked
//   DCOL        02 ss tt LL <L data> cs 03      cs = sum of bytes 1..L+3 mod 256
//   CMR         DCOL framing with type 0x93 or 0x98
//   RTCM 3      D3 0l ll <L payload> <CRC-24Q>  L = 10 bits; CRC over 0..L+2, MSB first
//   NovAtel     AA 44 12 HL id id .. ML ML ...  28-byte header, body, CRC-32 LE
//   $BIN        "$BIN" id id NN NN <N data> ck ck CR LF
//                                               ck = 16-bit sum of the data bytes, LE
//   $J reply    "$>J..." text line ending CR LF
//   UBX         B5 62 cls id PP PP <P payload> A B
//                                               8-bit Fletcher over 2..P+5
//   "$$"        "$$" c1 c2 x n <n data> x CR LF our own receivers' controller
//                                               XOR of bytes 0..n+6 is 0 (the two
//                                               "$" cancel); a bad XOR drops one byte
#pragma once

#include <cstddef>

#include "platform/wintypes.h"

namespace Tessary2011 {
namespace VnParse {

// What a framing or decoding attempt made of the bytes it was given.
enum Em_FrameResult : DWORD {
    EM_FRAME_REJECTED = 0,    // the board refused the frame
    EM_FRAME_INCOMPLETE = 1,  // not enough bytes yet
    EM_FRAME_ACCEPTED = 2,    // a complete, checked frame
    EM_FRAME_NO_SYNC = 3,     // the header bytes match no frame kind
    EM_FRAME_OVERRUN = 4,     // the buffer holds more than the frame it announces
    EM_FRAME_CHECKSUM = 5,    // checksum or CRC error
    EM_FRAME_LENGTH = 6,      // impossible length, or no end found
};

enum class Em_FrameKind {
    None,
    Nmea,
    Dcol,
    Cmr,
    Rtcm3,
    NovatelLog,
    HemisphereBin,
    HemisphereReply,
    Ubx,
    TremoDollar,
};

// One row of a header table: the frame kind whose first three bytes equal
// `bytes` in the bits set in `mask`.
struct Em_FrameHeader {
    BYTE bytes[3];
    BYTE mask[3];
    Em_FrameKind kind;
};

// Rows whose leading bytes must match exactly; the others are "any".
constexpr Em_FrameHeader Em_Header3(BYTE b0, BYTE b1, BYTE b2, Em_FrameKind kind)
{
    return {{b0, b1, b2}, {0xFF, 0xFF, 0xFF}, kind};
}
constexpr Em_FrameHeader Em_Header2(BYTE b0, BYTE b1, Em_FrameKind kind)
{
    return {{b0, b1, 0}, {0xFF, 0xFF, 0}, kind};
}
constexpr Em_FrameHeader Em_Header1(BYTE b0, Em_FrameKind kind) { return {{b0, 0, 0}, {0xFF, 0, 0}, kind}; }
// A three-character text such as "$GP".
constexpr Em_FrameHeader Em_HeaderText(const char (&text)[4], Em_FrameKind kind)
{
    return Em_Header3(static_cast<BYTE>(text[0]), static_cast<BYTE>(text[1]), static_cast<BYTE>(text[2]), kind);
}

// The first row that matches data[0..2] (which must hold three bytes).
Em_FrameKind Em_MatchFrameHeader(const Em_FrameHeader* table, size_t rows, const BYTE* data);

// Limits shared by the framer and the boards.
constexpr DWORD EM_FRAME_MAX = 2048;       // board frame buffer and work area
constexpr DWORD EM_NMEA_LOOKAHEAD = 300;   // a sentence without an end within this many bytes
                                           // after its first six is given up
constexpr DWORD EM_NMEA_MAX = 300;         // longest sentence a board decodes
constexpr DWORD EM_NOVATEL_HEADER = 28;    // header length of a NovAtel log
constexpr DWORD EM_REPLY_LOOKAHEAD = 100;  // bytes that must follow "$>J"

// The outcome of cutting one frame out of the input buffer.
struct Em_FrameCut {
    Em_FrameResult result;  // INCOMPLETE, ACCEPTED (frame ready), CHECKSUM or LENGTH
    DWORD taken;            // bytes the framing step consumes (also for a dropped frame)
    DWORD frameLength;      // bytes handed to the board when ACCEPTED
};

// Cuts a frame of `kind` from `data` (the unconsumed input, `available`
// bytes, starting at the frame's first header byte). Never reads past
// data[available - 1].
Em_FrameCut Em_CutFrame(Em_FrameKind kind, const BYTE* data, DWORD available);

// End of an NMEA sentence: the first i (0..maxI) where data[i] is '*', or
// data[i+3] is CR, or data[i+4] is LF, looking only at positions below
// `bound`. Returns -1 when there is none. The sentence is i + 5 bytes.
// Three memchr scans, each bounded by the end found before it.
LONG Em_FindNmeaEnd(const BYTE* data, DWORD bound, DWORD maxI);

// NMEA message id of a sentence (its five characters after "$"), -1 for a
// sentence not in the table. `length` may be shorter than six.
LONG Em_NmeaMessageId(const BYTE* sentence, DWORD length);

// Checks of complete frames; each reads only inside the frame it checks.
bool Em_DcolChecksumOk(const BYTE* packet, DWORD dataLength);   // packet of dataLength + 6
bool Em_Rtcm3CrcOk(const BYTE* frame, DWORD payloadLength);     // frame of payloadLength + 6
bool Em_NovatelCrcOk(const BYTE* log, DWORD crcOffset);         // CRC-32 LE at crcOffset
bool Em_BinChecksumOk(const BYTE* block, DWORD dataLength);     // block of dataLength + 12
bool Em_UbxChecksumOk(const BYTE* frame, DWORD payloadLength);  // frame of payloadLength + 8

// Message number of a correction frame: the 12 bits from bit 24. A frame
// shorter than 5 bytes has no room for it and gives 0.
DWORD Em_CorrectionMessageNumber(const BYTE* frame, DWORD length);

}  // namespace VnParse
}  // namespace Tessary2011
