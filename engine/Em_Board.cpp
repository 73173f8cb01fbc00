/*
 * Em_Board turns one framed byte run at a time into parser calls. Decode_Frame matches the frame's
 * leading bytes against the family's header table and picks a decoder by frame kind. The decoder
 * checks length and checksum, reports the frame to the registered callback and hands it to the
 * parser; RTCM 3 and CMR go to the correction store without the callback. Commands are forwarded
 * unchanged to the family's command builder. A watchdog, started with the initial commands, checks
 * on each pass whether the parser's observation tick moved and sets raw presence from that.
 */
#include "engine/Em_Board.h"
#include "engine/Em_WireBytes.h"

#include <cstring>

#include "engine/common/Em_BoardCommon.h"
#include "engine/hemisphere/Em_BoardHemisphere.h"
#include "engine/novatel/Em_BoardNovatel.h"
#include "engine/tremo/Em_BoardTremo.h"
#include "engine/trimble/Em_BoardTrimble.h"
#include "engine/unicore/Em_BoardUnicore.h"

namespace Tessary2011 {
namespace VnParse {

namespace {
using wire::Le16;

// A plain byte search for text without its NUL; a text longer than n is never found.
bool Contains(const BYTE* d, DWORD n, const char* text)
{
    const DWORD len = static_cast<DWORD>(std::strlen(text));
    for (DWORD i = 0; i + len <= n; ++i) {
        if (std::memcmp(d + i, text, len) == 0) {
            return true;
        }
    }
    return false;
}
}  // namespace

void Em_BoardFrameBuffer::Append(const BYTE* data, DWORD length)
{
    if (data == nullptr || length == 0) {
        return;
    }
    // An append that would pass EM_FRAME_MAX empties the buffer and drops the new bytes too, so
    // the next frame starts from nothing.
    if (static_cast<DWORD>(m_write) + length > EM_FRAME_MAX) {
        Clear();
        return;
    }
    std::memcpy(m_data + m_write, data, length);
    m_write += static_cast<int32_t>(length);
}

Em_Board::Em_Board(MAINBD_OEM_TYPE type, std::unique_ptr<Em_Parser> parser, std::unique_ptr<Em_Cmd> cmd,
                   const Em_FrameHeader* table, size_t rows, DWORD noMatch)
    : m_type(type), m_cmd(std::move(cmd)), m_parser(std::move(parser)), m_table(table), m_rows(rows), m_noMatch(noMatch)
{
}

// The watchdog writes into the parser, so it stops before anything is freed.
Em_Board::~Em_Board() { StopWatchdog(); }

// Maps the OEM type to its family's board; an unknown type gives nullptr.
std::unique_ptr<Em_Board> Em_Board::Create(MAINBD_OEM_TYPE type)
{
    switch (type) {
    case MAINBD_TRIMBLE: return std::make_unique<Em_BoardTrimble>();
    case MAINBD_NOVATEL: return std::make_unique<Em_BoardNovatel>();
    case MAINBD_TREMO: return std::make_unique<Em_BoardTremo>();
    case MAINBD_HEMISPHERE: return std::make_unique<Em_BoardHemisphere>();
    case MAINBD_COMMON: return std::make_unique<Em_BoardCommon>();
    case MAINBD_UNICORE: return std::make_unique<Em_BoardUnicore>();
    default: return nullptr;
    }
}

DWORD Em_Board::Decode_Frame()
{
    const BYTE* d = m_frame.Data();
    const DWORD n = m_frame.Size();
    // m_sentenceLength is a one-shot hint. It marks the frame as a complete NMEA sentence only
    // when it equals the bytes held now, and it is cleared on every call.
    m_knownSentence = m_sentenceLength != 0 && m_sentenceLength == n;
    m_sentenceLength = 0;
    // Fewer than three bytes cannot be matched, so they are kept and 0 is returned.
    if (n < 3) {
        return 0;
    }
    const Em_FrameKind kind = Em_MatchFrameHeader(m_table, m_rows, d);
    // Unmatched bytes are discarded, and the family's m_noMatch value is returned instead of 0 or
    // 1.
    if (kind == Em_FrameKind::None) {
        m_frame.Clear();
        return m_noMatch;
    }
    switch (DecodeKind(kind, d, n)) {
    case EM_FRAME_INCOMPLETE: return 0;  // keep the bytes: more may follow
    case EM_FRAME_ACCEPTED: m_frame.Clear(); return 1;
    // Any other result (checksum, length, overrun or rejection) drops the bytes and returns 0.
    default: m_frame.Clear(); return 0;
    }
}

Em_FrameResult Em_Board::DecodeKind(Em_FrameKind kind, const BYTE* d, DWORD n)
{
    switch (kind) {
    case Em_FrameKind::Dcol: return DecodeDcol(d, n);
    case Em_FrameKind::Cmr: return DecodeCorrection(d, n, CORR_KIND_CMR);
    case Em_FrameKind::Rtcm3: return DecodeRtcm3(d, n);
    case Em_FrameKind::Nmea: return DecodeNmea(d, n);
    case Em_FrameKind::NovatelLog: return DecodeNovatel(d, n);
    case Em_FrameKind::HemisphereBin: return DecodeBin(d, n);
    case Em_FrameKind::HemisphereReply: return DecodeReply(d, n);
    case Em_FrameKind::Ubx: return DecodeUbx(d, n);
    case Em_FrameKind::TremoDollar:  // our own receivers' controller: cut and decoded by its maker
    case Em_FrameKind::None: break;
    }
    return EM_FRAME_REJECTED;
}

void Em_Board::ReportFrame(const BYTE* frame, DWORD length, LONG msgId)
{
    if (m_callbacks.table.frameCallback != nullptr) {
        m_callbacks.table.frameCallback(frame, length, msgId, m_callbacks.context);
    }
}

// DCOL packet: STX, status, type, length L, L data bytes, checksum, ETX.
Em_FrameResult Em_Board::DecodeDcol(const BYTE* d, DWORD n)
{
    // With L = 10 in d[3] the packet needs 16 bytes. The n < 4 test comes first so that d[3] is
    // read only once it exists.
    if (n < 4 || n < d[3] + 6u) {
        return EM_FRAME_INCOMPLETE;
    }
    const DWORD length = d[3] + 6u;
    if (!Em_DcolChecksumOk(d, d[3])) {
        return EM_FRAME_CHECKSUM;
    }
    ReportFrame(d, length, -1);
    // d[2], the packet type, serves as the message id.
    return Parse_Frame(d, d[2], length) != 0 ? EM_FRAME_ACCEPTED : EM_FRAME_REJECTED;
}

// RTCM 3 and CMR frames go to the parser's correction store; the frame
// callback does not see them.
Em_FrameResult Em_Board::DecodeCorrection(const BYTE* d, DWORD n, int kind)
{
    if (n > 0) {
        m_parser->Parse_CorrMsg(Em_CorrectionMessageNumber(d, n), d, static_cast<int>(n), kind);
    }
    return EM_FRAME_ACCEPTED;
}

Em_FrameResult Em_Board::DecodeRtcm3(const BYTE* d, DWORD n)
{
    // The 10-bit length is the low two bits of byte 1 plus all of byte 2. Three header and three
    // CRC bytes make the frame payload + 6, so a payload of 19 needs 25 bytes. Decode_Frame's n of
    // at least 3 makes d[2] readable.
    const DWORD payload = ((d[1] & 0x03u) << 8) | d[2];
    if (n < payload + 6) {
        return EM_FRAME_INCOMPLETE;
    }
    if (!Em_Rtcm3CrcOk(d, payload)) {
        return EM_FRAME_CHECKSUM;
    }
    return DecodeCorrection(d, n, CORR_KIND_RTCM3);
}

Em_FrameResult Em_Board::DecodeNmea(const BYTE* d, DWORD n)
{
    // A sentence longer than EM_NMEA_MAX is refused before any search for its end.
    if (n > EM_NMEA_MAX) {
        return EM_FRAME_OVERRUN;
    }
    if (n < 5) {
        return EM_FRAME_INCOMPLETE;
    }
    DWORD length = n;  // the framer's sentence, end included
    // Without the framer's length hint the end is searched for, and the length becomes the found
    // position plus 5.
    if (!m_knownSentence) {
        const LONG end = Em_FindNmeaEnd(d, n, n - 5);
        if (end < 0) {
            return EM_FRAME_INCOMPLETE;
        }
        length = static_cast<DWORD>(end) + 5;
    }
    const LONG msgId = Em_NmeaMessageId(d, length);
    ReportFrame(d, length, msgId);
    m_parser->Parse_Nmea(msgId, d, static_cast<int>(length));
    return EM_FRAME_ACCEPTED;
}

// NovAtel log: 28-byte header (header length at 3, message id at 4-5,
// message length M at 8-9, little-endian), M body bytes, CRC-32.
Em_FrameResult Em_Board::DecodeNovatel(const BYTE* d, DWORD n)
{
    if (n < EM_NOVATEL_HEADER) {
        return EM_FRAME_INCOMPLETE;
    }
    // Any header length other than EM_NOVATEL_HEADER is a length error.
    if (d[3] != EM_NOVATEL_HEADER) {
        return EM_FRAME_LENGTH;
    }
    // M = 100 gives 100 + EM_NOVATEL_HEADER + 4 bytes. The frame must be exactly that long: fewer
    // bytes wait for more, and extra bytes are an overrun.
    const DWORD length = Le16(d + 8) + EM_NOVATEL_HEADER + 4;
    if (n < length) {
        return EM_FRAME_INCOMPLETE;
    }
    if (n > length) {
        return EM_FRAME_OVERRUN;
    }
    if (!Em_NovatelCrcOk(d, length - 4)) {
        return EM_FRAME_CHECKSUM;
    }
    ReportFrame(d, length, -1);
    // The message id is read from bytes 4-5, little-endian.
    return Parse_Frame(d, static_cast<LONG>(Le16(d + 4)), length) != 0 ? EM_FRAME_ACCEPTED : EM_FRAME_REJECTED;
}

// $BIN block: "$BIN", block id, data length N, N data bytes, checksum word
// (16-bit sum of the data bytes), CR LF.
Em_FrameResult Em_Board::DecodeBin(const BYTE* d, DWORD n)
{
    if (n < 8) {
        return EM_FRAME_INCOMPLETE;
    }
    // N + 12 counts eight header bytes, the checksum word and CR LF, so N = 52 needs 64 bytes. The
    // earlier n of at least 8 makes bytes 6-7 readable.
    const DWORD length = Le16(d + 6) + 12;
    if (length > EM_FRAME_MAX) {
        return EM_FRAME_LENGTH;
    }
    if (n < length) {
        return EM_FRAME_INCOMPLETE;
    }
    // The checksum covers only the N data bytes.
    if (!Em_BinChecksumOk(d, length - 12)) {
        return EM_FRAME_CHECKSUM;
    }
    ReportFrame(d, length, -1);
    return Parse_Frame(d, static_cast<LONG>(Le16(d + 4)), length) != 0 ? EM_FRAME_ACCEPTED : EM_FRAME_REJECTED;
}

// "$>JSHOW..." goes to the family's reply decoder; "$>JI..." is accepted as
// it is; other replies are refused.
Em_FrameResult Em_Board::DecodeReply(const BYTE* d, DWORD n)
{
    if (n < 7) {
        return EM_FRAME_INCOMPLETE;
    }
    // Both searches look only at the first seven bytes, which the n of at least 7 makes readable.
    if (Contains(d, 7, "JSHOW")) {
        return DecodeShowReply(d, n) != 0 ? EM_FRAME_ACCEPTED : EM_FRAME_REJECTED;
    }
    if (Contains(d, 7, "JI")) {
        // m_status is written under the parser's data lock, held until the return.
        Em_CrtSect_Lock lock(m_parser->DataLock());
        m_parser->m_status = 0;
        return EM_FRAME_ACCEPTED;
    }
    return EM_FRAME_REJECTED;
}

// This version clears m_status and returns 0, which DecodeReply turns into a rejection.
DWORD Em_Board::DecodeShowReply(const BYTE*, DWORD)
{
    Em_CrtSect_Lock lock(m_parser->DataLock());
    m_parser->m_status = 0;
    return 0;
}

// UBX frame: B5 62, class, id, payload length P (little-endian), payload,
// two Fletcher checksum bytes (checked when the frame was cut).
Em_FrameResult Em_Board::DecodeUbx(const BYTE* d, DWORD n)
{
    if (n < 6) {
        return EM_FRAME_INCOMPLETE;
    }
    // P + 8 counts six header bytes and two checksum bytes, so P = 40 needs 48 bytes.
    const DWORD length = Le16(d + 4) + 8;
    if (length > EM_FRAME_MAX) {
        return EM_FRAME_LENGTH;
    }
    if (n < length) {
        return EM_FRAME_INCOMPLETE;
    }
    ReportFrame(d, length, -1);
    // UBX frames are passed with message id 0.
    return Parse_Frame(d, 0, length) != 0 ? EM_FRAME_ACCEPTED : EM_FRAME_REJECTED;
}

DWORD Em_Board::Parse_Frame(const BYTE* frame, LONG msgId, DWORD length)
{
    return m_parser->Decode_Binary(frame, msgId, length);
}

DWORD Em_Board::GetInfo_Gnss_ElevMask() { return m_parser->m_elevMask; }

void Em_Board::Get_Gnss_StartBase(Em_CmdList& cmds) { m_cmd->Get_Gnss_StartBase(cmds); }
void Em_Board::Get_Gnss_StartRover(Em_CmdList& cmds) { m_cmd->Get_Gnss_StartRover(cmds); }
void Em_Board::Get_Gnss_Reset(Em_CmdList& cmds) { m_cmd->Get_Gnss_Reset(cmds); }
void Em_Board::Set_Gnss_ElevDgre(Em_CmdList& cmds, DWORD degrees, int systems)
{
    m_cmd->Set_Gnss_ElevDgre(cmds, degrees, systems);
}
void Em_Board::Set_Gnss_SatUse(Em_CmdList& cmds, int satellite, bool use, int system)
{
    m_cmd->Set_Gnss_SatUse(cmds, satellite, use, system);
}
void Em_Board::Set_Gnss_Nmea(Em_CmdList& cmds, DWORD sentenceMask, GNSS_FRQ frq)
{
    m_cmd->Set_Gnss_Nmea(cmds, sentenceMask, frq);
}
void Em_Board::Set_Gnss_PosFrq(Em_CmdList& cmds, GNSS_FRQ frq) { m_cmd->Set_Gnss_PosFrq(cmds, frq); }
void Em_Board::Send_Gnss_Obs(Em_CmdList& cmds, GNSS_FRQ frq) { m_cmd->Send_Gnss_Obs(cmds, frq); }
void Em_Board::Send_Gnss_Ephemeris(Em_CmdList& cmds, GNSS_FRQ frq) { m_cmd->Send_Gnss_Ephemeris(cmds, frq); }
void Em_Board::Send_Gnss_EphemSat(Em_CmdList& cmds, int satellite) { m_cmd->Send_Gnss_EphemSat(cmds, satellite); }
void Em_Board::Get_Gnss_ElevMask(Em_CmdList& cmds) { m_cmd->Get_Gnss_ElevMask(cmds); }
void Em_Board::Send_Gnss_UnlogData(Em_CmdList& cmds) { m_cmd->Send_Gnss_UnlogData(cmds); }
void Em_Board::Get_Cmd_PassCom(Em_CmdList& cmds, DWORD port) { m_cmd->Get_Cmd_PassCom(cmds, port); }
void Em_Board::Set_GNSS_OEMBaud(Em_CmdList& cmds, DWORD baud) { m_cmd->Set_GNSS_OEMBaud(cmds, baud); }
void Em_Board::Set_Cmd_RawData(Em_CmdList& cmds) { m_cmd->Set_Cmd_RawData(cmds); }

// Building the initial command list also starts the watchdog, so its first pass compares against
// the tick taken then.
void Em_Board::InitialCommands(Em_CmdList& cmds)
{
    m_cmd->Get_Gnss_Inite(cmds);
    StartWatchdog();
}

void Em_Board::StartWatchdog() { StartWatchdog(Em_BoardWatchdog::Defaults().periodMs); }

void Em_Board::StartWatchdog(DWORD periodMs)
{
    m_lastObsTick = Em_BoardWatchdog::Tick();
    m_watchdog.Start(periodMs, [this] { WatchdogPass(); });
}

void Em_Board::StopWatchdog() { m_watchdog.Stop(); }

// Raw-presence flags stay set while observation logs keep arriving and fall
// within one period of the last one. The first pass compares against the
// tick taken when the initial commands were built, so it reports a change.
void Em_Board::WatchdogPass()
{
    const DWORD tick = m_parser->m_rawTick.load();
    // exchange stores the new tick and returns the old one in one step, so each pass compares
    // against the previous one. With the tick at 500 on two passes in a row, the second pass
    // clears raw presence.
    const bool changed = tick != m_lastObsTick.exchange(tick);
    m_parser->SetRawPresence(changed);
}

}  // namespace VnParse
}  // namespace Tessary2011
