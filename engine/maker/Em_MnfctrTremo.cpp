#include "engine/maker/Em_MnfctrTremo.h"

#include <cstdio>
#include <cstring>

#include "engine/Em_BoardFrame.h"
#include "engine/Em_WireBytes.h"
#include "engine/novatel/Em_CmdNovatel.h"
#include "engine/trimble/Em_CmdTrimble.h"

namespace Tessary2011 {
namespace VnParse {

namespace {

constexpr Msg_Type kNoMessage = static_cast<Msg_Type>(0);

}  // namespace

Em_MnfctrTremo::Em_MnfctrTremo()
    : Em_Mnfctr(2),
      m_radio(std::make_unique<Em_TremoRadio>()),
      m_modem(std::make_unique<Em_TremoModem>()),
      m_module(new BYTE[kModuleSize]())
{
    Em_InitDeviceStr(m_device);
}

Em_MnfctrTremo::~Em_MnfctrTremo() = default;

// Board object by board type, with the settings of our receivers:
//   1 Trimble    builder variant switch: 1 on board variant 1, 0 on 2
//   2 NovAtel    general and GPS/GLONASS/BDS raw presence on; builder variant
//   3 own raw board
//   4 Hemisphere GPS raw presence on
//   other        NovAtel
// The builder addresses port word 1 on every board.
bool Em_MnfctrTremo::Reset_GnsMd(MAINBD_OEM_TYPE type)
{
    const bool known = type >= MAINBD_TRIMBLE && type <= MAINBD_HEMISPHERE;
    ReplaceBoard(Em_Board::Create(known ? type : MAINBD_NOVATEL));
    Em_Parser* parser = Parser();
    Cmd()->SetPort(1);
    switch (m_board->GetType()) {
    case MAINBD_TRIMBLE:
        parser->m_isTrimble = false;
        if (m_boardVariant == 1 || m_boardVariant == 2) {
            static_cast<Em_CmdTrimble*>(Cmd())->m_family =
                m_boardVariant == 1 ? EM_BOARD_VARIANT_1 : EM_BOARD_VARIANT_OTHER;
        }
        break;
    case MAINBD_NOVATEL:
        parser->m_rawAny = true;
        parser->m_rawGps = true;
        parser->m_rawGlonass = true;
        parser->m_rawBds = true;
        static_cast<Em_CmdNovatel*>(Cmd())->m_family = static_cast<DWORD>(m_boardVariant);
        break;
    case MAINBD_HEMISPHERE: parser->m_rawGps = true; break;
    default: break;
    }
    return true;
}

// ---- receiving ------------------------------------------------------------------------

// One framing step; non-zero when the caller should call again:
//   "$$" frame complete          -> decoded, 1
//   "$$" frame with a bad XOR    -> one byte dropped (resynchronise), 1
//   incomplete frame or log      -> nothing consumed, 0
//   NovAtel-format log (own raw board only) -> to the board
//   any other byte               -> skipped, 1
DWORD Em_MnfctrTremo::Parse_Buffer()
{
    m_buffer.CompactIfAbove();
    m_msgType = kNoMessage;
    m_flags = 0;
    m_frameLength = 0;
    if (m_board) {
        m_board->SetCallbacks(m_callbacks);
    }
    enum class Seen { Nothing, Dollar, Log, Other };
    struct Peek {
        Seen seen;
        uint32_t generation;
    };
    const Peek peek = m_buffer.Inspect([&](const Em_MnfctrBuffer::View& v) {
        if (v.length == 0) {
            return Peek{Seen::Nothing, v.generation};
        }
        if (v.data[0] == '$') {
            return Peek{Seen::Dollar, v.generation};
        }
        if (v.data[0] == 0xAA) {
            if (v.length < 3) {
                return Peek{Seen::Nothing, v.generation};  // wait for the next two bytes
            }
            if (v.data[1] == 0x44 && v.data[2] == 0x12) {
                return Peek{Seen::Log, v.generation};
            }
        }
        return Peek{Seen::Other, v.generation};
    });
    switch (peek.seen) {
    case Seen::Nothing: return 0;
    case Seen::Dollar: return TakeDollarFrame();
    case Seen::Log:
        if (m_board && m_board->GetType() == MAINBD_TREMO) {
            return TakeDirectLog();
        }
        break;
    case Seen::Other: break;
    }
    m_buffer.Consume(1, peek.generation);
    return 1;
}

Em_MnfctrTremo::FrameAtHead Em_MnfctrTremo::CutFrameAtHead(Em_FrameKind kind)
{
    return m_buffer.Inspect([&](const Em_MnfctrBuffer::View& v) {
        const Em_FrameCut cut = Em_CutFrame(kind, v.data, v.length);
        if (cut.result == EM_FRAME_ACCEPTED) {
            std::memcpy(m_frame, v.data, cut.frameLength);
        }
        return FrameAtHead{cut, v.generation};
    });
}

// A "$$" frame, cut like every other frame kind (Em_BoardFrame): complete
// -> copied into the frame area and dispatched; bad XOR -> one byte dropped;
// incomplete -> nothing consumed.
DWORD Em_MnfctrTremo::TakeDollarFrame()
{
    const FrameAtHead r = CutFrameAtHead(Em_FrameKind::TremoDollar);
    if (r.cut.result == EM_FRAME_INCOMPLETE) {
        return 0;
    }
    m_buffer.Consume(r.cut.taken, r.generation);
    if (r.cut.result != EM_FRAME_ACCEPTED) {
        return 1;
    }
    m_frameLength = r.cut.frameLength;
    const DWORD n = m_frame[5];
    // The frame area may be reused by the decoders; work on a copy.
    BYTE data[256];
    std::memcpy(data, m_frame + 6, n);
    DispatchReply(m_frame[2], m_frame[3], data, n);
    return 1;
}

// A NovAtel-format log sent straight by our own raw board, cut like every
// other frame kind (Em_BoardFrame): complete -> copied into the frame area
// and handed to the board; incomplete -> nothing consumed; a log that cannot
// be framed -> one byte dropped (resynchronise), as for a bad "$$" frame.
DWORD Em_MnfctrTremo::TakeDirectLog()
{
    const FrameAtHead r = CutFrameAtHead(Em_FrameKind::NovatelLog);
    if (r.cut.result == EM_FRAME_INCOMPLETE) {
        return 0;
    }
    if (r.cut.result != EM_FRAME_ACCEPTED) {
        m_buffer.Consume(1, r.generation);
        return 1;
    }
    m_buffer.Consume(r.cut.taken, r.generation);
    m_board->FrameBuffer().Clear();
    m_board->AppendFrame(m_frame, r.cut.frameLength);
    if (m_board->Decode_Frame() == 0) {
        return 0;
    }
    m_msgType = MSG_TYPE_GNSS;
    m_flags = Parser()->GetStatusFlags();
    return 1;
}

const Em_MnfctrTremo::ReplyRow Em_MnfctrTremo::kReplies[] = {
    {"RG", 128, &Em_MnfctrTremo::DecodeBoardData, 0},
    {"RK", 129, nullptr, 0},
    {"RZ", 130, nullptr, 0},
    {"RX", 133, &Em_MnfctrTremo::DecodeDiffInfo, EM_DEV_DIFFINFO},
    {"RC", 134, nullptr, 0},
    {"RR", 135, nullptr, 0},
    {"RS", 136, nullptr, 0},
    {"ST", 137, &Em_MnfctrTremo::DecodeCloseAck, 0},
    {"VS", 138, nullptr, 0},
    {"VD", 139, &Em_MnfctrTremo::IgnoreReply, 0},
    {"VC", 140, nullptr, 0},
    {"VF", 141, nullptr, 0},
    {"VR", 142, nullptr, 0},
    {"VI", 143, &Em_MnfctrTremo::DecodeModuleReply, 0},
    {"VL", 144, &Em_MnfctrTremo::IgnoreReply, 0},
    {"RH", 145, &Em_MnfctrTremo::DecodeSatReport, 0},
    {"SD", 146, &Em_MnfctrTremo::DecodeBattery, 0},
    {"SI", 147, &Em_MnfctrTremo::CollectSystemInfo, 0},
    {"SC", 149, nullptr, EM_DEV_SC},
    {"SX", 150, nullptr, EM_DEV_SX},
    {"SS", 151, &Em_MnfctrTremo::DecodeSettings, EM_DEV_SETTINGS},
    {"VY", 152, &Em_MnfctrTremo::DecodeFirmwareDebug, EM_DEV_DEBUG},
};

const Em_MnfctrTremo::ReplyRow* Em_MnfctrTremo::FindReply(BYTE first, BYTE second)
{
    for (const ReplyRow& row : kReplies) {
        if (static_cast<BYTE>(row.code[0]) == first && static_cast<BYTE>(row.code[1]) == second) {
            return &row;
        }
    }
    return nullptr;
}

int Em_MnfctrTremo::ReplyId(BYTE first, BYTE second)
{
    const ReplyRow* row = FindReply(first, second);
    return row ? row->id : first * 256 + second;
}

void Em_MnfctrTremo::DispatchReply(BYTE first, BYTE second, const BYTE* data, DWORD n)
{
    const ReplyRow* row = FindReply(first, second);
    if (!row || (!row->decode && row->flag == 0)) {
        ModuleClear();
        return;
    }
    if (row->decode) {
        (this->*row->decode)(data, n);
    }
    if (row->flag != 0) {
        SetReply(row->flag);
    }
}

void Em_MnfctrTremo::DecodeDiffInfo(const BYTE* data, DWORD n)
{
    m_diffInfoLength = static_cast<int32_t>(n < kDiffInfoSize ? n : kDiffInfoSize);
    std::memset(m_diffInfo, 0, sizeof m_diffInfo);
    std::memcpy(m_diffInfo, data, static_cast<size_t>(m_diffInfoLength));
}

// Data bytes 0-3 (LE), 5-10 and 12-21, as far as the reply goes.
void Em_MnfctrTremo::DecodeSettings(const BYTE* data, DWORD n)
{
    BYTE d[22] = {};
    std::memcpy(d, data, n < sizeof d ? n : sizeof d);
    m_settings.value = wire::Le32(d);
    std::memcpy(m_settings.bytes6, d + 5, 6);
    std::memcpy(m_settings.bytes10, d + 12, 10);
}

void Em_MnfctrTremo::DecodeFirmwareDebug(const BYTE* data, DWORD n)
{
    FIRMWARE_DEBUG record{};
    std::memcpy(record.data, data, n < sizeof record.data ? n : sizeof record.data);
    m_debug[kDebugKey] = record;
}

void Em_MnfctrTremo::ModuleAppend(const BYTE* data, DWORD n)
{
    if (m_moduleCount + n > kModuleSize) {
        m_moduleCount = 0;
        return;
    }
    std::memcpy(m_module.get() + m_moduleCount, data, n);
    m_moduleCount += n;
}

// ---- board commands -------------------------------------------------------------------

template <class F>
void Em_MnfctrTremo::BoardSlot(CmdList& cmds, F&& build)
{
    if (!m_board) {
        return;
    }
    if (m_board->GetType() == MAINBD_TREMO) {
        build(cmds);
        return;
    }
    CmdList board;
    build(board);
    TunnelBoardCmds(board, cmds);
}

void Em_MnfctrTremo::Get_Gnss_Inite(CmdList& cmds)
{
    BoardSlot(cmds, [this](CmdList& l) { m_board->InitialCommands(l); });
}

// Boards 1 and 4: "RG,B0" at the head, "SJ,B96,B3", the board's base start.
// Board 2: "RK,B0" (3 s) at the head, the board's base start, "SJ,B96,B3",
// and "ST,B1" when the base output port is 0. Board 3: its own start.
void Em_MnfctrTremo::Get_Gnss_StartBase(CmdList& cmds)
{
    if (!m_board) {
        return;
    }
    const DWORD kDelayRestart = 3000;
    switch (m_board->GetType()) {
    case MAINBD_TREMO: m_board->Get_Gnss_StartBase(cmds); break;
    case MAINBD_NOVATEL:
        AppendTextCmd(cmds, "RK,B0", kDelayRestart, true);
        BoardSlot(cmds, [this](CmdList& l) { m_board->Get_Gnss_StartBase(l); });
        AppendTextCmd(cmds, "SJ,B96,B3", EM_DELAY_DEVICE);
        if (m_basePort == 0) {
            AppendTextCmd(cmds, "ST,B1", EM_DELAY_DATA);
        }
        break;
    default:
        AppendTextCmd(cmds, "RG,B0", EM_DELAY_DATA, true);
        AppendTextCmd(cmds, "SJ,B96,B3", EM_DELAY_DEVICE);
        BoardSlot(cmds, [this](CmdList& l) { m_board->Get_Gnss_StartBase(l); });
        break;
    }
}

// Board 2: the elevation cutoff, then "RM,B<format code | cutoff>" (2 s):
//   correction format 3 -> 32, 4 -> 64, 5 -> 160, 7 -> 96, other -> 128;
//   cutoff from the rover settings when below 91, else 13.
void Em_MnfctrTremo::Get_Gnss_StartRover(CmdList& cmds)
{
    if (!m_board) {
        return;
    }
    const Rover_Config& rover = Cmd()->RoverConfig();
    switch (m_board->GetType()) {
    case MAINBD_TREMO: m_board->Get_Gnss_StartRover(cmds); break;
    case MAINBD_NOVATEL: {
        int code;
        switch (rover.format) {
        case 3: code = 32; break;
        case 4: code = 64; break;
        case 5: code = 160; break;
        case 7: code = 96; break;
        default: code = 128; break;
        }
        const int elevation = rover.elev_mask < 91 ? rover.elev_mask : 13;
        Set_Gnss_ElevDgre(cmds, static_cast<DWORD>(elevation), 5.0, 4);
        char text[32];
        std::snprintf(text, sizeof text, "RM,B%d", code | elevation);
        AppendTextCmd(cmds, text, 2000);
        break;
    }
    default:
        BoardSlot(cmds, [this](CmdList& l) { m_board->Get_Gnss_StartRover(l); });
        Set_Gnss_ElevDgre(cmds, rover.elev_mask, 5.0, 4);
        break;
    }
}

void Em_MnfctrTremo::Get_Gnss_Reset(CmdList& cmds)
{
    if (!m_board) {
        return;
    }
    const DWORD kDelayRestart = 3000;
    switch (m_board->GetType()) {
    case MAINBD_TRIMBLE:
    case MAINBD_HEMISPHERE: BoardSlot(cmds, [this](CmdList& l) { m_board->Get_Gnss_Reset(l); }); break;
    case MAINBD_TREMO:
        m_board->Get_Gnss_Reset(cmds);
        AppendTextCmd(cmds, "RK,B255", kDelayRestart, true);
        break;
    default: AppendTextCmd(cmds, "RK,B255", kDelayRestart, true); break;
    }
}

void Em_MnfctrTremo::Set_Gnss_ElevDgre(CmdList& cmds, DWORD degrees, double, int systems)
{
    BoardSlot(cmds, [&](CmdList& l) { m_board->Set_Gnss_ElevDgre(l, degrees, systems); });
}

void Em_MnfctrTremo::Set_Gnss_PosFrq(CmdList& cmds, GNSS_FRQ frq)
{
    BoardSlot(cmds, [&](CmdList& l) { m_board->Set_Gnss_PosFrq(l, frq); });
}

void Em_MnfctrTremo::Set_Gnss_Nmea(CmdList& cmds, DWORD sentenceMask, GNSS_FRQ frq)
{
    BoardSlot(cmds, [&](CmdList& l) { m_board->Set_Gnss_Nmea(l, sentenceMask, frq); });
}

void Em_MnfctrTremo::Get_Gnss_ElevMask(CmdList& cmds)
{
    BoardSlot(cmds, [&](CmdList& l) { m_board->Get_Gnss_ElevMask(l); });
}

void Em_MnfctrTremo::Send_Gnss_UnlogData(CmdList& cmds)
{
    BoardSlot(cmds, [&](CmdList& l) { m_board->Send_Gnss_UnlogData(l); });
}

}  // namespace VnParse
}  // namespace Tessary2011
