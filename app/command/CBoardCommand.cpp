/*
 * Shared parts of the board command base: the constructor loads default base and rover records,
 * optional operations append nothing, and the Append helpers turn text or bytes into one record on
 * the caller's list.
 */
#include "app/command/CBoardCommand.h"

#include <cstring>

using Tessary2011::VnParse::EM_CMD_DATA_SIZE;

CBoardCommand::CBoardCommand()
{
    InitBaseRecord();
    InitRoverRecord();
}

CBoardCommand::~CBoardCommand() = default;

// Unless a board family overrides these, the caller's list comes back unchanged.
void CBoardCommand::Get_Cmd_PassCom(CmdList&, int) {}
void CBoardCommand::Set_GNSS_OEMBaud(CmdList&, int) {}
void CBoardCommand::Get_Gnss_Version(CmdList&) {}
void CBoardCommand::Set_Gnss_Sbas(CmdList&) {}
void CBoardCommand::Set_Gnss_BinOut(CmdList&) {}
void CBoardCommand::Send_Gnss_BestPos(CmdList&) {}
void CBoardCommand::Send_Gnss_RangeCmp(CmdList&) {}
void CBoardCommand::Send_Gnss_PsrDop(CmdList&) {}
void CBoardCommand::Set_Gnss_NmeaTalker(CmdList&) {}
void CBoardCommand::Send_Gnss_Rt17(CmdList&) {}
void CBoardCommand::Send_Gnss_PosTime(CmdList&) {}
void CBoardCommand::Send_Gnss_Pos(CmdList&) {}
void CBoardCommand::Send_Gnss_Delta(CmdList&) {}
void CBoardCommand::Send_Gnss_Pdop(CmdList&) {}
void CBoardCommand::Send_Gnss_Position(CmdList&) {}
void CBoardCommand::Send_Gnss_PoSigma(CmdList&) {}
void CBoardCommand::Send_Gnss_ScInfo(CmdList&) {}
void CBoardCommand::Get_Gnss_RcvOption(CmdList&) {}
void CBoardCommand::Set_Gnss_SysTrack(CmdList&, int, int) {}

// An index outside 0..2, such as 5 or -1, stores 0.
void CBoardCommand::SetPortIndex(int index) { m_portIndex = (index >= 0 && index <= 2) ? index : 0; }

void CBoardCommand::InitBaseRecord() { m_base = Tessary2011::VnParse::Em_DefaultBaseConfig(); }

void CBoardCommand::InitRoverRecord() { m_rover = Tessary2011::VnParse::Em_DefaultRoverConfig(); }

void CBoardCommand::AppendText(CmdList& list, const char* text, DWORD value)
{
    if (!text)
        return;
    // strlen leaves out the terminator, so "" gives length 0 and appends nothing.
    AppendBinary(list, reinterpret_cast<const uint8_t*>(text), std::strlen(text), value);
}

void CBoardCommand::AppendText(CmdList& list, const std::string& text, DWORD value)
{
    AppendText(list, text.c_str(), value);
}

void CBoardCommand::AppendBinary(CmdList& list, const uint8_t* bytes, size_t length, DWORD value)
{
    // The bound keeps memcpy inside the record's fixed data array.
    if (!bytes || length == 0 || length > EM_CMD_DATA_SIZE)
        return;
    // Zero-initialised, so bytes past length stay zero.
    CmdRecord record{};
    std::memcpy(record.data, bytes, length);
    record.delay = value;
    record.length = static_cast<DWORD>(length);
    list.push_back(record);
}
