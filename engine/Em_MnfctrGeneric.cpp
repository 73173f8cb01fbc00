#include "engine/Em_MnfctrGeneric.h"

namespace Tessary2011 {
namespace VnParse {

namespace {

// Frame headers per board type, as the framing step recognises them; the
// first match wins.
const Em_FrameHeader kTrimble[] = {
    Em_Header1(0x02, Em_FrameKind::Dcol),         // DCOL packet (CMR packets too)
    Em_HeaderText("$GP", Em_FrameKind::Nmea),
    Em_HeaderText("$GL", Em_FrameKind::Nmea),
    Em_HeaderText("$GN", Em_FrameKind::Nmea),
    Em_HeaderText("$GA", Em_FrameKind::Nmea),
    Em_HeaderText("$GB", Em_FrameKind::Nmea),
    Em_HeaderText("$BD", Em_FrameKind::Nmea),
    Em_Header2(0xD3, 0x00, Em_FrameKind::Rtcm3),  // RTCM 3, payload below 256 bytes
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

struct HeaderTable {
    const Em_FrameHeader* rows;
    size_t count;
};

template <size_t N>
constexpr HeaderTable Table(const Em_FrameHeader (&rows)[N])
{
    return {rows, N};
}

HeaderTable TableFor(MAINBD_OEM_TYPE type)
{
    switch (type) {
    case MAINBD_TRIMBLE: return Table(kTrimble);
    case MAINBD_NOVATEL: return Table(kNovatel);
    case MAINBD_HEMISPHERE: return Table(kHemisphere);
    case MAINBD_COMMON: return Table(kCommon);
    case MAINBD_UNICORE: return Table(kUnicore);
    default: return {nullptr, 0};
    }
}

}  // namespace

Em_MnfctrGeneric::Em_MnfctrGeneric() : Em_Mnfctr(1) {}

// One framing step:
//   - fewer than three unconsumed bytes, or a frame not complete yet: wait (0);
//   - header bytes of no known frame: skip one byte and go on (1);
//   - a complete frame: the board checks and parses it; accepted: go on (1),
//     refused: drop it and end the run (0);
//   - checksum or length error: drop what was taken and end the run (0).
DWORD Em_MnfctrGeneric::Parse_Buffer()
{
    m_buffer.CompactIfAbove();
    const HeaderTable table = m_board ? TableFor(m_board->GetType()) : HeaderTable{nullptr, 0};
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
        const Em_FrameCut cut = Em_CutFrame(kind, view.data, view.length);
        if (cut.result == EM_FRAME_ACCEPTED) {
            // The board holds one frame at a time: nothing left over from an
            // earlier attempt may run into this one.
            m_board->FrameBuffer().Clear();
            m_board->AppendFrame(view.data, cut.frameLength);
        }
        return Step{cut, view.generation};
    });

    switch (step.cut.result) {
    case EM_FRAME_INCOMPLETE: return 0;
    case EM_FRAME_NO_SYNC: m_buffer.Consume(1, step.generation); return 1;
    case EM_FRAME_ACCEPTED: break;
    default: m_buffer.Consume(step.cut.taken, step.generation); return 0;
    }

    const bool parsed = m_board->Decode_Frame() != 0;
    m_buffer.Consume(step.cut.taken, step.generation);
    if (!parsed) {
        return 0;
    }
    m_msgType = MSG_TYPE_GNSS;
    m_flags = Parser()->GetStatusFlags();
    return 1;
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
