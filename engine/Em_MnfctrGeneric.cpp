#include "engine/Em_MnfctrGeneric.h"

#include <array>

namespace Tessary2011 {
namespace VnParse {

namespace {

// Frame headers per board type, as the framing step recognises them; the
// first match wins.
const Em_FrameHeader kTrimble[] = {
    Em_Header1(0x02, Em_FrameKind::Dcol),  // DCOL packet (CMR packets too)
    Em_HeaderText("$GP", Em_FrameKind::Nmea),
    Em_HeaderText("$GL", Em_FrameKind::Nmea),
    Em_HeaderText("$GN", Em_FrameKind::Nmea),
    Em_HeaderText("$GA", Em_FrameKind::Nmea),
    Em_HeaderText("$GB", Em_FrameKind::Nmea),
    Em_HeaderText("$BD", Em_FrameKind::Nmea),
    {{0xD3, 0x00, 0x00}, {0xFF, 0xFC, 0x00}, Em_FrameKind::Rtcm3},  // D3, six zero bits
};

const Em_FrameHeader kNovatel[] = {
    Em_Header3(0xAA, 0x44, 0x12, Em_FrameKind::NovatelLog),
    Em_HeaderText("$GP", Em_FrameKind::Nmea),
    Em_HeaderText("$GL", Em_FrameKind::Nmea),
    Em_HeaderText("$GN", Em_FrameKind::Nmea),
    Em_HeaderText("$BD", Em_FrameKind::Nmea),
    {{0xD3, 0x00, 0x00}, {0xFF, 0xFC, 0x00}, Em_FrameKind::Rtcm3},  // D3, six zero bits
    {{0x02, 0x00, 0x93}, {0xFF, 0x00, 0xFF}, Em_FrameKind::Dcol},   // CMR packet in DCOL framing
    {{0x02, 0x00, 0x98}, {0xFF, 0x00, 0xFF}, Em_FrameKind::Dcol},
};

const Em_FrameHeader kHemisphere[] = {
    Em_HeaderText("$BI", Em_FrameKind::HemisphereBin),    // $BIN block
    Em_HeaderText("$>J", Em_FrameKind::HemisphereReply),  // reply to a $J command
    Em_HeaderText("$GP", Em_FrameKind::Nmea),
    Em_HeaderText("$GL", Em_FrameKind::Nmea),
};

const Em_FrameHeader kCommon[] = {
    Em_Header2(0xB5, 0x62, Em_FrameKind::Ubx),
    Em_HeaderText("$GP", Em_FrameKind::Nmea),
    Em_HeaderText("$GL", Em_FrameKind::Nmea),
    Em_HeaderText("$GN", Em_FrameKind::Nmea),
    Em_HeaderText("$BD", Em_FrameKind::Nmea),
};

const Em_FrameHeader kUnicore[] = {
    Em_HeaderText("$GP", Em_FrameKind::Nmea),
    Em_HeaderText("$GL", Em_FrameKind::Nmea),
    Em_HeaderText("$GN", Em_FrameKind::Nmea),
    Em_HeaderText("$BD", Em_FrameKind::Nmea),
};

// Bytes that can open a frame of a table: the hunt for a header skips every
// other byte in one step.
using Em_Openers = std::array<bool, 256>;

template <size_t N>
Em_Openers OpenersOf(const Em_FrameHeader (&rows)[N])
{
    Em_Openers openers{};
    for (const Em_FrameHeader& row : rows) {
        for (int b = 0; b < 256; ++b) {
            openers[b] = openers[b] || (b & row.mask[0]) == row.bytes[0];
        }
    }
    return openers;
}

const Em_Openers kTrimbleOpeners = OpenersOf(kTrimble);
const Em_Openers kNovatelOpeners = OpenersOf(kNovatel);
const Em_Openers kHemisphereOpeners = OpenersOf(kHemisphere);
const Em_Openers kCommonOpeners = OpenersOf(kCommon);
const Em_Openers kUnicoreOpeners = OpenersOf(kUnicore);

struct HeaderTable {
    const Em_FrameHeader* rows;
    size_t count;
    const Em_Openers* openers;
};

template <size_t N>
HeaderTable Table(const Em_FrameHeader (&rows)[N], const Em_Openers& openers)
{
    return {rows, N, &openers};
}

HeaderTable TableFor(MAINBD_OEM_TYPE type)
{
    switch (type) {
    case MAINBD_TRIMBLE: return Table(kTrimble, kTrimbleOpeners);
    case MAINBD_NOVATEL: return Table(kNovatel, kNovatelOpeners);
    case MAINBD_HEMISPHERE: return Table(kHemisphere, kHemisphereOpeners);
    case MAINBD_COMMON: return Table(kCommon, kCommonOpeners);
    case MAINBD_UNICORE: return Table(kUnicore, kUnicoreOpeners);
    default: return {nullptr, 0, nullptr};
    }
}

// Bytes to skip from an unsynchronised position: up to the next byte after
// the first that can open a frame, or all of them.
DWORD SkipToOpener(const Em_Openers& openers, const BYTE* data, DWORD length)
{
    DWORD i = 1;
    while (i < length && !openers[data[i]]) {
        ++i;
    }
    return i;
}

}  // namespace

Em_MnfctrGeneric::Em_MnfctrGeneric() : Em_Mnfctr(1) {}

// One framing step:
//   - fewer than three unconsumed bytes, or a frame not complete yet: wait (0);
//   - header bytes of no known frame: skip to the next byte that can open a
//     frame and go on (1);
//   - a complete frame: the board checks and parses it; accepted: go on (1),
//     refused: drop it and go on (1);
//   - checksum or length error: drop what was taken and go on (1).
// A parse run therefore ends only where the bytes run out, so a stream with
// bad frames drains as fast as a clean one; the status-flag word of a step
// that parsed nothing is 0, and the facade reports nothing for it.
DWORD Em_MnfctrGeneric::Parse_Buffer()
{
    m_buffer.CompactIfAbove();
    const HeaderTable table = m_board ? TableFor(m_board->GetType()) : HeaderTable{nullptr, 0, nullptr};
    if (table.rows == nullptr) {
        m_buffer.Clear();
        return 0;
    }
    m_board->SetCallbacks(m_callbacks);
    m_flags = 0;

    struct Step {
        Em_FrameCut cut;
        uint32_t generation;
    };
    const Step step = m_buffer.Inspect([&](const Em_MnfctrBuffer::View& view) {
        if (view.length < 3) {
            return Step{{EM_FRAME_INCOMPLETE, 0, 0}, view.generation};
        }
        const Em_FrameKind kind = Em_MatchFrameHeader(table.rows, table.count, view.data);
        if (kind == Em_FrameKind::None) {
            const DWORD skip = SkipToOpener(*table.openers, view.data, view.length);
            return Step{{EM_FRAME_NO_SYNC, skip, 0}, view.generation};
        }
        const Em_FrameCut cut = Em_CutFrame(kind, view.data, view.length);
        if (cut.result == EM_FRAME_ACCEPTED) {
            // The board holds one frame at a time: nothing left over from an
            // earlier attempt may run into this one.
            m_board->FrameBuffer().Clear();
            if (kind == Em_FrameKind::Nmea) {
                m_board->AppendSentence(view.data, cut.frameLength);
            } else {
                m_board->AppendFrame(view.data, cut.frameLength);
            }
        }
        return Step{cut, view.generation};
    });

    switch (step.cut.result) {
    case EM_FRAME_INCOMPLETE: return 0;
    case EM_FRAME_ACCEPTED: break;
    default: m_buffer.Consume(step.cut.taken, step.generation); return step.cut.taken != 0 ? 1 : 0;
    }

    const bool parsed = m_board->Decode_Frame() != 0;
    m_buffer.Consume(step.cut.taken, step.generation);
    if (parsed) {
        m_msgType = MSG_TYPE_GNSS;
        m_flags = Parser()->GetStatusFlags();
    }
    return step.cut.taken != 0 ? 1 : 0;
}

bool Em_MnfctrGeneric::Reset_GnsMd(MAINBD_OEM_TYPE type)
{
    if (type == MAINBD_TREMO || TableFor(type).rows == nullptr) {
        return false;
    }
    ReplaceBoard(Em_Board::Create(type));
    Em_Parser* parser = Parser();
    Em_Cmd* cmd = Cmd();
    switch (type) {
    case MAINBD_TRIMBLE:
        parser->m_isTrimble = true;
        cmd->SetPort(0);
        break;
    case MAINBD_NOVATEL:
        cmd->SetPort(0);
        parser->m_rawAny = false;
        parser->SetRawPresence(false);
        break;
    case MAINBD_HEMISPHERE:
        cmd->SetPort(0);
        parser->m_rawGps = true;
        break;
    case MAINBD_COMMON: cmd->SetPort(1); break;
    default: break;
    }
    return true;
}

void Em_MnfctrGeneric::Set_Gnss_SatUse(Em_CmdList&, int, bool, int) {}

void Em_MnfctrGeneric::Send_DiffDataToGnss(Em_CmdList& cmds, const BYTE* data, DWORD length)
{
    if (data == nullptr) {
        return;
    }
    for (DWORD offset = 0; offset < length; offset += EM_CMD_DATA_SIZE) {
        const DWORD left = length - offset;
        Em_Cmd::AppendBytes(cmds, data + offset, left < EM_CMD_DATA_SIZE ? left : EM_CMD_DATA_SIZE, EM_DELAY_DATA);
    }
}

}  // namespace VnParse
}  // namespace Tessary2011
