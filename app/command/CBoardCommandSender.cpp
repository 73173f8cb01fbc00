/*
 * Composes board commands with the command set chosen by board type and sends them over a command
 * channel, either the injected one or the receiver client's. SendOutputCommands reads the output
 * record (or its defaults) and calls ResetOutput, then ApplyOutputSettings. ApplyOutputSettings
 * creates m_command and sets its port index. It then gathers records into one CmdList through
 * PrepareNovatelBoard and BuildNmeaOutput and sends a copy through SendCommands, keeping the
 * unsent original for the output command file. Terminal entries take another path: BuildCommand
 * uses the main window's set in m_env rather than m_command, and GetCommandText shows only the
 * first record it builds.
 */
#include "app/command/CBoardCommandSender.h"

#include "app/command/CCommandChannel.h"
#include "app/command/CHemisphereBoardCommand.h"
#include "app/command/CNovatelBoardCommand.h"
#include "app/command/COutputCommandFile.h"
#include "app/command/CTrimBoardCommand.h"
#include "app/command/CommandText.h"
#include "app/config/CAppConfig.h"
#include "app/config/CNmeaOutputInfo.h"
#include "platform/thread.h"

namespace {

// Board type values; only these three get a command set from CreateBoardCommand and are accepted
// by GetCommandText.
constexpr int kBinaryBoard = 1;
constexpr int kLogUnlogBoard = 2;
constexpr int kDollarJBoard = 4;
// The connection port whose board port index is 1.
constexpr int kSecondBoardPort = 6;
// Both waits go through Wait, so an injected sleep function replaces the blocking Sleep for them.
constexpr DWORD kWaitBeforeUnlog = 200;
constexpr DWORD kWaitAfterUnlog = 300;
// Raw observations of the log/unlog board before the sentences.
constexpr int kObsRate5s = 5;

// The sentences in the order of the output record, with their mask bit.
struct SentenceField {
    uint32_t bit;
    // Pointers to members let the single loop in BuildNmeaOutput read the on flag and the rate
    // combo index of every sentence from one CNmeaOutputInfo.
    int CNmeaOutputInfo::*isOutput;
    int CNmeaOutputInfo::*rate;
};
// The table order fixes the order of the Set_Gnss_Nmea calls and so of the records sent. Each call
// passes a single bit, so a command set sees one sentence per call.
const SentenceField kSentenceFields[] = {
    {kNmeaGGA, &CNmeaOutputInfo::IsOutputGGA, &CNmeaOutputInfo::OutputRateGGA},
    {kNmeaGSV, &CNmeaOutputInfo::IsOutputGSV, &CNmeaOutputInfo::OutputRateGSV},
    {kNmeaRMC, &CNmeaOutputInfo::IsOutputRMC, &CNmeaOutputInfo::OutputRateRMC},
    {kNmeaGLL, &CNmeaOutputInfo::IsOutputGLL, &CNmeaOutputInfo::OutputRateGLL},
    {kNmeaVTG, &CNmeaOutputInfo::IsOutputVTG, &CNmeaOutputInfo::OutputRateVTG},
    {kNmeaZDA, &CNmeaOutputInfo::IsOutputZDA, &CNmeaOutputInfo::OutputRateZDA},
    {kNmeaGST, &CNmeaOutputInfo::IsOutputGST, &CNmeaOutputInfo::OutputRateGST},
    {kNmeaGRS, &CNmeaOutputInfo::IsOutputGRS, &CNmeaOutputInfo::OutputRateGRS},
    {kNmeaGSA, &CNmeaOutputInfo::IsOutputGSA, &CNmeaOutputInfo::OutputRateGSA},
    {kNmeaGNS, &CNmeaOutputInfo::IsOutputGNS, &CNmeaOutputInfo::OutputRateGNS},
    {kNmeaRRE, &CNmeaOutputInfo::IsOutputRRE, &CNmeaOutputInfo::OutputRateRRE},
    {kNmeaALM, &CNmeaOutputInfo::IsOutputALM, &CNmeaOutputInfo::OutputRateALM},
    {kNmeaRMB, &CNmeaOutputInfo::IsOutputRMB, &CNmeaOutputInfo::OutputRateRMB},
    {kNmeaPJK, &CNmeaOutputInfo::IsOutputPJK, &CNmeaOutputInfo::OutputRatePJK},
    {kNmeaPJT, &CNmeaOutputInfo::IsOutputPJT, &CNmeaOutputInfo::OutputRatePJT},
};

// GLONASS in Set_Gnss_SysTrack.
constexpr int kGlonass = 1;

}  // namespace

// The pointers in the environment (boardCommand, config, channel) are not owned and are
// dereferenced later, so they must outlive the sender.
CBoardCommandSender::CBoardCommandSender(Environment environment) : m_env(std::move(environment)) {}

CBoardCommandSender::~CBoardCommandSender() = default;

// Returns a fresh owned set, or null for any other type (e.g. 0 or 3), which makes
// ApplyOutputSettings stop before building anything.
std::unique_ptr<CBoardCommand> CBoardCommandSender::CreateBoardCommand(int boardType)
{
    switch (boardType) {
    case kBinaryBoard: return std::make_unique<CTrimBoardCommand>();
    case kLogUnlogBoard: return std::make_unique<CNovatelBoardCommand>();
    case kDollarJBoard: return std::make_unique<CHemisphereBoardCommand>();
    default: return nullptr;
    }
}

// Example: index 3 ("5s") gives code 5 and index 0 ("2Hz") gives 11, while -1 or 5 give 0. For
// code 0 the log/unlog set writes UNLOG and the "$J" set writes 1 Hz.
int CBoardCommandSender::RateIndexToCode(int index)
{
    static const int kCodes[] = {11, 3, 4, 5, 6};
    return index >= 0 && index < 5 ? kCodes[index] : 0;
}

// Used only by the kCmdDefaultBaud terminal entry.
int CBoardCommandSender::GetDefaultBaud(int boardType)
{
    if (boardType == kBinaryBoard)
        return 38400;
    if (boardType == kLogUnlogBoard)
        return 115200;
    return 9600;
}

// Resolved on every call; when no channel is injected it falls back to the process-wide receiver
// client channel.
CCommandChannel& CBoardCommandSender::Channel() const
{
    return m_env.channel ? *m_env.channel : CReceiverClientChannel::Instance();
}

void CBoardCommandSender::Wait(DWORD ms) const
{
    if (m_env.sleep)
        m_env.sleep(ms);
    else
        ::Sleep(ms);
}

// SendOutputCommands runs this before the IsOutputNMEA check, so output is stopped and raw mode
// set even when no sentence commands follow. Any nonzero IsOutputRaw turns raw mode on.
void CBoardCommandSender::ResetOutput(const CNmeaOutputInfo& info)
{
    Wait(kWaitBeforeUnlog);
    Channel().SendGnssUnlogData();
    Wait(kWaitAfterUnlog);
    Channel().SetGnssBin(info.IsOutputRaw != 0 ? TRUE : FALSE);
}

// Does nothing until ApplyOutputSettings has created m_command. It is called only for board type
// 2, so these records come before the sentence commands in the list.
void CBoardCommandSender::PrepareNovatelBoard(CmdList& list)
{
    if (!m_command)
        return;
    m_command->Send_Gnss_UnlogData(list);
    m_command->Get_Gnss_Inite(list);
    m_command->Send_Gnss_Obs(list, kObsRate5s);
}

// A sentence gets a record only when its flag is nonzero. The save command is appended even when
// every flag is off, so an all-off record still yields that one command.
void CBoardCommandSender::BuildNmeaOutput(const CNmeaOutputInfo& info, CmdList& list)
{
    if (!m_command)
        return;
    for (const SentenceField& f : kSentenceFields)
        if (info.*f.isOutput)
            m_command->Set_Gnss_Nmea(list, f.bit, RateIndexToCode(info.*f.rate));
    m_command->Set_Gnss_SaveCfg(list);
}

// Board type 1 records go as hex digits without blanks (CommandAsHex with false) and the hex flag
// set; every other type goes as text. Swapping with a temporary releases the list's storage
// instead of only clearing it.
void CBoardCommandSender::SendCommands(CmdList& list)
{
    const bool binary = m_env.boardType == kBinaryBoard;
    for (const CmdRecord& record : list) {
        if (binary)
            Channel().SendCommand(CommandAsHex(record, false), TRUE);
        else
            Channel().SendCommand(CommandAsText(record), FALSE);
    }
    CmdList().swap(list);
}

// Each call replaces m_command, so Current() returns the newest set, even when no records follow.
void CBoardCommandSender::ApplyOutputSettings(const CNmeaOutputInfo& info)
{
    if (info.IsOutputNMEA == 0)
        return;
    m_command = CreateBoardCommand(m_env.boardType);
    if (!m_command)
        return;
    // Without a config the port counts as 0. Example: ConnectPort 6 gives board port index 1; any
    // other port, e.g. 5, gives 0.
    const int connectPort = m_env.config ? m_env.config->ConnectPort : 0;
    m_command->SetPortIndex(connectPort == kSecondBoardPort ? 1 : 0);

    CmdList list;
    if (m_env.boardType == kLogUnlogBoard)
        PrepareNovatelBoard(list);
    BuildNmeaOutput(info, list);

    // SendCommands empties the copy it receives; list keeps the records for the save below.
    CmdList sent = list;
    SendCommands(sent);

    // Only log/unlog lines are kept, and only when the component drives that
    // board too: a profile of another board would store them as text of the
    // wrong kind.
    if (m_env.boardType == kLogUnlogBoard && Channel().GetOEMType() == kLogUnlogBoard)
        COutputCommandFile::GetInstance().Save(m_env.programFolder + kOutputCommandFile, list, kLogUnlogBoard);
}

// With a config, Port is set before GetNmeaOutputInfo fills the record, and that record is then
// used. Without a config, InitNmeaOutputInfo supplies defaults.
void CBoardCommandSender::SendOutputCommands()
{
    CNmeaOutputInfo info{};
    if (m_env.config) {
        info.Port = m_env.config->ConnectPort;
        m_env.config->GetNmeaOutputInfo(info);
    } else {
        InitNmeaOutputInfo(info);
    }
    ResetOutput(info);
    ApplyOutputSettings(info);
}

// Works on m_env.boardCommand, not on the set made by ApplyOutputSettings. With no set, or for ids
// 23, 24 and unknown ids, the list comes back empty; otherwise it holds whatever the set's method
// appends.
CmdList CBoardCommandSender::BuildCommand(int id)
{
    CmdList list;
    CBoardCommand* set = m_env.boardCommand;
    if (!set)
        return list;
    switch (id) {
    case kCmdReset: set->Get_Gnss_Reset(list); break;
    case kCmdVersion: set->Get_Gnss_Version(list); break;
    case kCmdUnlog: set->Send_Gnss_UnlogData(list); break;
    case kCmdDefaultBaud: set->Set_GNSS_OEMBaud(list, GetDefaultBaud(m_env.boardType)); break;
    case kCmdBaud115200: set->Set_GNSS_OEMBaud(list, 115200); break;
    case kCmdSaveConfig: set->Set_Gnss_SaveCfg(list); break;
    case kCmdSbas: set->Set_Gnss_Sbas(list); break;
    case kCmdBinOut: set->Set_Gnss_BinOut(list); break;
    case kCmdBestPos: set->Send_Gnss_BestPos(list); break;
    case kCmdRangeCmp: set->Send_Gnss_RangeCmp(list); break;
    case kCmdPsrDop: set->Send_Gnss_PsrDop(list); break;
    case kCmdNmeaTalker: set->Set_Gnss_NmeaTalker(list); break;
    case kCmdRt17: set->Send_Gnss_Rt17(list); break;
    case kCmdPosTime: set->Send_Gnss_PosTime(list); break;
    case kCmdPos: set->Send_Gnss_Pos(list); break;
    case kCmdDelta: set->Send_Gnss_Delta(list); break;
    case kCmdPdop: set->Send_Gnss_Pdop(list); break;
    case kCmdPosition: set->Send_Gnss_Position(list); break;
    case kCmdPoSigma: set->Send_Gnss_PoSigma(list); break;
    case kCmdScInfo: set->Send_Gnss_ScInfo(list); break;
    case kCmdInit: set->Get_Gnss_Inite(list); break;
    case kCmdRcvOption: set->Get_Gnss_RcvOption(list); break;
    // System 1 picks GLONASS in the set; the last argument 0 asks for normal tracking and 1 for
    // idle.
    case kCmdGlonassOn: set->Set_Gnss_SysTrack(list, kGlonass, 0); break;
    case kCmdGlonassIdle: set->Set_Gnss_SysTrack(list, kGlonass, 1); break;
    default: break;  // 23 (firmware upgrade), 24 and unknown ids: nothing
    }
    return list;
}

// Returns empty for other board types, a missing set, or an id that yields no records. Only the
// first record is shown even when an entry builds several. Example: kCmdReset on board type 4
// gives "$JRESET\r\n".
std::u16string CBoardCommandSender::GetCommandText(int id)
{
    const int type = m_env.boardType;
    if (!m_env.boardCommand || (type != kBinaryBoard && type != kLogUnlogBoard && type != kDollarJBoard))
        return std::u16string();
    const CmdList list = BuildCommand(id);
    if (list.empty())
        return std::u16string();
    if (type == kBinaryBoard)
        return CommandAsHex(list.front(), true) + u"\r\r\n";
    return CommandAsText(list.front());
}
