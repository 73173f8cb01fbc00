// "$$" frames toward the receiver: the text notation, binary frames, module
// packets and the splitting of longer records into tunnelled pieces.
#include <cstring>

#include "engine/maker/Em_MnfctrTremo.h"

namespace Tessary2011 {
namespace VnParse {

namespace {

constexpr DWORD kTextMax = 1023;  // characters of the notation read
constexpr DWORD kDataEnd = 256;   // write position where data stop (250 bytes)

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Address byte, length, XOR of bytes 2 to p - 1 at p, CR LF; the length.
DWORD Finish(BYTE* out, DWORD p, int variant, BYTE kind)
{
    out[4] = static_cast<BYTE>(16 * variant + kind);
    out[5] = static_cast<BYTE>(p - 6);
    BYTE x = 0;
    for (DWORD i = 2; i < p; ++i) {
        x ^= out[i];
    }
    out[p] = x;
    out[p + 1] = 0x0D;
    out[p + 2] = 0x0A;
    return p + 3;
}

// Puts `record`'s bytes into a cleared record as `frame` of `length` bytes.
void Replace(_STR_CMD& record, const BYTE* frame, DWORD length)
{
    std::memset(record.data, 0, sizeof record.data);
    std::memcpy(record.data, frame, length);
    record.length = length;
}

}  // namespace

int Em_MnfctrTremo::LinkVariant(Com_Status status)
{
    switch (status) {
    case COM_STATUS_CABLE: return 1;
    case COM_STATUS_BLUETOOTH: return 3;
    default: return 0;
    }
}

DWORD Em_MnfctrTremo::EncodeCmdText(const char* text, BYTE* out, int variant, BYTE kind)
{
    return EncodeCmdText(text, text != nullptr ? static_cast<DWORD>(std::strlen(text)) : 0, out, variant, kind);
}

DWORD Em_MnfctrTremo::EncodeCmdText(const char* text, DWORD length, BYTE* out, int variant, BYTE kind)
{
    out[0] = out[1] = '$';
    DWORD p = 2;
    if (text == nullptr) {
        length = 0;
    }
    if (length > kTextMax) {
        length = kTextMax;
    }
    bool armed = false;
    for (DWORD i = 0; i < length && text[i] != 0 && p < kDataEnd; ++i) {
        const char c = text[i];
        if (p < 6) {
            if (IsLetter(c)) {
                out[p++] = static_cast<BYTE>(c);
                if (p == 4) {
                    p = 6;
                }
            }
            continue;
        }
        if (c == ',' || c == ' ') {
            armed = true;
            continue;
        }
        if (!armed) {
            continue;
        }
        const char u = static_cast<char>(c & ~0x20);
        if (u == 'S') {
            for (++i; i < length && text[i] != 0 && p < kDataEnd; ++i) {
                out[p++] = static_cast<BYTE>(text[i]);
            }
            break;
        }
        int bytes = u == 'B' ? 1 : (u == 'W' ? 2 : (u == 'L' ? 4 : 0));
        if (bytes == 0) {
            continue;  // any other character is ignored
        }
        // The decimal number after the letter; only its low bits are kept.
        DWORD k = i + 1;
        bool negative = false;
        if (k < length && text[k] == '-') {
            negative = true;
            ++k;
        }
        DWORD value = 0;
        for (; k < length && text[k] >= '0' && text[k] <= '9'; ++k) {
            value = value * 10 + static_cast<DWORD>(text[k] - '0');
        }
        if (negative) {
            value = 0 - value;
        }
        for (int b = 0; b < bytes && p < kDataEnd; ++b) {
            out[p++] = static_cast<BYTE>(value >> (8 * b));
        }
        armed = false;  // the digits that follow are passed over
    }
    if (p < 6) {
        // No code: the degenerate frame without address and length.
        BYTE x = 0;
        for (DWORD i = 2; i < p; ++i) {
            x ^= out[i];
        }
        out[p] = x;
        out[p + 1] = 0x0D;
        out[p + 2] = 0x0A;
        return p + 3;
    }
    return Finish(out, p, variant, kind);
}

DWORD Em_MnfctrTremo::EncodeCmdBinary(const char* code, const BYTE* data, DWORD n, BYTE* out, int variant, BYTE kind)
{
    if (n > kMaxData || (n > 0 && data == nullptr)) {
        return 0;
    }
    out[0] = out[1] = '$';
    out[2] = static_cast<BYTE>(code[0]);
    out[3] = static_cast<BYTE>(code[1]);
    if (n > 0) {
        std::memcpy(out + 6, data, n);
    }
    return Finish(out, 6 + n, variant, kind);
}

// The packet travels as the data of a VS frame, frame kind 11. Building the
// frame from the packet bytes gives the same frame as the notation
// "VS,B64 B<c> B<255-c> ..." without its 1023-character limit.
DWORD Em_MnfctrTremo::BuildModulePacket(BYTE letter, const BYTE* data, DWORD n, BYTE* out, int variant)
{
    if (n > kMaxModuleData || (n > 0 && data == nullptr)) {
        return 0;
    }
    BYTE packet[kMaxData];
    packet[0] = 0x40;
    packet[1] = letter;
    packet[2] = static_cast<BYTE>(255 - letter);
    packet[3] = static_cast<BYTE>(n & 0xFF);
    packet[4] = static_cast<BYTE>(n >> 8);
    if (n > 0) {
        std::memcpy(packet + 5, data, n);
    }
    BYTE x = 0;
    for (DWORD i = 0; i < 5 + n; ++i) {
        x ^= packet[i];
    }
    packet[5 + n] = x;
    return EncodeCmdBinary("VS", packet, n + 6, out, variant, kKindModule);
}

bool Em_MnfctrTremo::AppendTextCmd(CmdList& cmds, const char* text, DWORD delay, bool atHead)
{
    _STR_CMD record{};
    record.delay = delay;
    const int variant = LinkVariant(m_comStatus);
    if (variant != 0) {
        record.length = EncodeCmdText(text, record.data, variant, kKindPlain);
    }
    cmds.insert(atHead ? cmds.begin() : cmds.end(), record);
    return true;
}

bool Em_MnfctrTremo::AppendBinaryCmd(CmdList& cmds, const char* code, const BYTE* data, DWORD n, DWORD delay)
{
    if (n > kMaxData) {
        return false;
    }
    _STR_CMD record{};
    record.delay = delay;
    const int variant = LinkVariant(m_comStatus);
    if (variant != 0) {
        record.length = EncodeCmdBinary(code, data, n, record.data, variant);
    }
    cmds.push_back(record);
    return true;
}

bool Em_MnfctrTremo::AppendModuleCmd(CmdList& cmds, BYTE letter, const BYTE* data, DWORD n, DWORD delay)
{
    if (n > kMaxModuleData) {
        return false;  // never cut: a cut packet would carry a wrong length
    }
    _STR_CMD record{};
    record.delay = delay;
    const int variant = LinkVariant(m_comStatus);
    if (variant != 0) {
        record.length = BuildModulePacket(letter, data, n, record.data, variant);
    }
    cmds.push_back(record);
    return true;
}

void Em_MnfctrTremo::WrapFrame(const char* code, _STR_CMD& cmd) const
{
    BYTE frame[kMaxData + 16];
    DWORD length = 0;
    const int variant = LinkVariant(m_comStatus);
    const DWORD n = cmd.length < EM_CMD_DATA_SIZE ? cmd.length : EM_CMD_DATA_SIZE;
    if (variant != 0) {
        if (code[0] == 'V' && code[1] == 'L') {
            char text[4 + EM_CMD_DATA_SIZE];
            std::memcpy(text, "VL,S", 4);
            std::memcpy(text + 4, cmd.data, n);
            length = EncodeCmdText(text, 4 + n, frame, variant, kKindModule);
        } else {
            length = EncodeCmdBinary(code, cmd.data, n, frame, variant);
        }
    }
    Replace(cmd, frame, length);
}

namespace {

// Records below 56 bytes whole with their delay; longer ones in 55-byte
// pieces, delay `pieceDelay` each (the last piece holds the rest).
template <class Wrap>
void Split(const Em_CmdList& in, Em_CmdList& out, DWORD pieceDelay, bool keepShortDelay, Wrap&& wrap)
{
    for (const _STR_CMD& r : in) {
        const DWORD n = r.length < EM_CMD_DATA_SIZE ? r.length : EM_CMD_DATA_SIZE;
        if (n <= Em_MnfctrTremo::kPiece) {
            _STR_CMD piece = r;
            if (!keepShortDelay) {
                piece.delay = pieceDelay;
            }
            wrap(piece);
            out.push_back(piece);
            continue;
        }
        for (DWORD at = 0; at < n; at += Em_MnfctrTremo::kPiece) {
            const DWORD len = n - at < Em_MnfctrTremo::kPiece ? n - at : Em_MnfctrTremo::kPiece;
            _STR_CMD piece{};
            std::memcpy(piece.data, r.data + at, len);
            piece.length = len;
            piece.delay = pieceDelay;
            wrap(piece);
            out.push_back(piece);
        }
    }
}

}  // namespace

void Em_MnfctrTremo::TunnelBoardCmds(const CmdList& board, CmdList& cmds) const
{
    Split(board, cmds, EM_DELAY_DATA, true, [this](_STR_CMD& r) { WrapFrame("RZ", r); });
}

void Em_MnfctrTremo::TunnelModemText(const CmdList& text, CmdList& cmds) const
{
    Split(text, cmds, EM_DELAY_DATA, true, [this](_STR_CMD& r) { WrapFrame("VL", r); });
}

void Em_MnfctrTremo::Send_DiffDataToGnss(CmdList& cmds, const BYTE* data, DWORD length)
{
    if (data == nullptr) {
        return;
    }
    constexpr DWORD kDelayCorrection = 10;
    for (DWORD at = 0; at < length; at += kPiece) {
        _STR_CMD piece{};
        const DWORD len = length - at < kPiece ? length - at : kPiece;
        std::memcpy(piece.data, data + at, len);
        piece.length = len;
        piece.delay = kDelayCorrection;
        WrapFrame("VD", piece);
        cmds.push_back(piece);
    }
}

}  // namespace VnParse
}  // namespace Tessary2011
