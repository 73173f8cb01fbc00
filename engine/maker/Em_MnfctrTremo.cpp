#include "engine/maker/Em_MnfctrTremo.h"

#include <cstdio>
#include <cstring>

#include "engine/novatel/Em_CmdNovatel.h"
#include "engine/trimble/Em_CmdTrimble.h"

namespace Tessary2011 {
namespace VnParse {

namespace {

constexpr Msg_Type kNoMessage = static_cast<Msg_Type>(0);
constexpr DWORD kLogHeader = 28;  // NovAtel-format log header [bytes]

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
            static_cast<Em_CmdTrimble*>(Cmd())->m_family = m_boardVariant == 1 ? 1 : 0;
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

// Copies a complete "$$" frame into the frame area and checks its XOR
// (bytes 0 to 6 + n; the two sync bytes cancel). The second sync byte and
// the CR LF are not checked.
Em_MnfctrTremo::Take Em_MnfctrTremo::ReadDollarFrame()
{
    struct Result {
        Take take;
        uint32_t generation;
        DWORD length;
    };
    const Result r = m_buffer.Inspect([&](const Em_MnfctrBuffer::View& v) {
        if (v.length < 6) {
            return Result{Take::NeedMore, v.generation, 0};
        }
        const DWORD total = static_cast<DWORD>(v.data[5]) + 9;
        if (v.length < total) {
            return Result{Take::NeedMore, v.generation, 0};
        }
        std::memcpy(m_frame, v.data, total);
        return Result{Take::Taken, v.generation, total};
    });
    if (r.take == Take::NeedMore) {
        return r.take;
    }
    BYTE x = 0;
    for (DWORD i = 0; i < r.length - 2; ++i) {
        x ^= m_frame[i];
    }
    if (x != 0) {
        m_buffer.Consume(1, r.generation);
        return Take::Bad;
    }
    m_buffer.Consume(r.length, r.generation);
    m_frameLength = r.length;
    return Take::Taken;
}

DWORD Em_MnfctrTremo::TakeDollarFrame()
{
    switch (ReadDollarFrame()) {
    case Take::NeedMore: return 0;
    case Take::Bad: return 1;
    case Take::Taken: break;
    }
    const DWORD n = m_frame[5];
    // The frame area may be reused by the decoders; work on a copy.
    BYTE data[256];
    std::memcpy(data, m_frame + 6, n);
    DispatchReply(ReplyId(m_frame[2], m_frame[3]), data, n);
    return 1;
}

// A NovAtel-format log sent straight by our own raw board: 28-byte header,
// message length M at header bytes 8-9 (LE), then M bytes and a CRC-32.
DWORD Em_MnfctrTremo::TakeDirectLog()
{
    struct Result {
        int state;  // 0 wait, 1 taken, 2 impossible length
        uint32_t generation;
        DWORD length;
    };
    const Result r = m_buffer.Inspect([&](const Em_MnfctrBuffer::View& v) {
        if (v.length < kLogHeader) {
            return Result{0, v.generation, 0};
        }
        const DWORD total = kLogHeader + (DWORD(v.data[8]) | (DWORD(v.data[9]) << 8)) + 4;
        if (total > kFrameSize) {
            return Result{2, v.generation, 0};
        }
        if (v.length < total) {
            return Result{0, v.generation, 0};
        }
        std::memcpy(m_frame, v.data, total);
        return Result{1, v.generation, total};
    });
    if (r.state == 0) {
        return 0;
    }
    if (r.state == 2) {
        m_buffer.Consume(1, r.generation);  // no such log: resynchronise
        return 1;
    }
    m_buffer.Consume(r.length, r.generation);
    // Header length from byte 3, message length, CRC; never past what was taken.
    DWORD logLength = m_frame[3] + (DWORD(m_frame[8]) | (DWORD(m_frame[9]) << 8)) + 4;
    if (logLength > r.length) {
        logLength = r.length;
    }
    m_board->FrameBuffer().Clear();
    m_board->AppendFrame(m_frame, logLength);
    if (m_board->Decode_Frame() == 0) {
        return 0;
    }
    m_msgType = MSG_TYPE_GNSS;
    m_flags = Parser()->GetStatusFlags();
    return 1;
}

int Em_MnfctrTremo::ReplyId(BYTE first, BYTE second)
{
    struct Row {
        char code[3];
        int id;
    };
    static const Row kIds[] = {
        {"RG", 128}, {"RK", 129}, {"RZ", 130}, {"RX", 133}, {"RC", 134}, {"RR", 135}, {"RS", 136},
        {"ST", 137}, {"VS", 138}, {"VD", 139}, {"VC", 140}, {"VF", 141}, {"VR", 142}, {"VI", 143},
        {"VL", 144}, {"RH", 145}, {"SD", 146}, {"SI", 147}, {"SC", 149}, {"SX", 150}, {"SS", 151},
        {"VY", 152},
    };
    for (const Row& row : kIds) {
        if (static_cast<BYTE>(row.code[0]) == first && static_cast<BYTE>(row.code[1]) == second) {
            return row.id;
        }
    }
    return first * 256 + second;
}

void Em_MnfctrTremo::DispatchReply(int id, const BYTE* data, DWORD n)
{
    switch (id) {
    case 128: DecodeBoardData(data, n); break;
    case 133:
        m_diffInfoLength = static_cast<int32_t>(n < kDiffInfoSize ? n : kDiffInfoSize);
        std::memset(m_diffInfo, 0, sizeof m_diffInfo);
        std::memcpy(m_diffInfo, data, static_cast<size_t>(m_diffInfoLength));
        SetReply(EM_DEV_DIFFINFO);
        break;
    case 137: DecodeCloseAck(data, n); break;
    case 139:  // VD
    case 144:  // VL
        break;
    case 143: DecodeModuleReply(data, n); break;
    case 145: DecodeSatReport(data, n); break;
    case 146: DecodeBattery(data, n); break;
    case 147: CollectSystemInfo(data, n); break;
    case 149: SetReply(EM_DEV_SC); break;
    case 150: SetReply(EM_DEV_SX); break;
    case 151: {
        // Data bytes 0-3 (LE), 5-10 and 12-21, as far as the reply goes.
        BYTE d[22] = {};
        std::memcpy(d, data, n < sizeof d ? n : sizeof d);
        m_settings.value = DWORD(d[0]) | (DWORD(d[1]) << 8) | (DWORD(d[2]) << 16) | (DWORD(d[3]) << 24);
        std::memcpy(m_settings.bytes6, d + 5, 6);
        std::memcpy(m_settings.bytes10, d + 12, 10);
        SetReply(EM_DEV_SETTINGS);
        break;
    }
    case 152: {
        FIRMWARE_DEBUG record{};
        std::memcpy(record.data, data, n < sizeof record.data ? n : sizeof record.data);
        m_debug[kDebugKey] = record;
        SetReply(EM_DEV_DEBUG);
        break;
    }
    default: ModuleClear(); break;  // RK, RZ, RC, RR, RS, VS, VC, VF, VR, unknown codes
    }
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
