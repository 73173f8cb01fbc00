#include "engine/Em_Mnfctr.h"

#include <cstring>

#include "engine/Em_MnfctrGeneric.h"
#include "engine/maker/Em_MnfctrTremo.h"

namespace Tessary2011 {
namespace VnParse {

Em_Mnfctr::Em_Mnfctr(int32_t kind) : m_kind(kind) {}

Em_Mnfctr::~Em_Mnfctr() = default;

std::unique_ptr<Em_Mnfctr> Em_Mnfctr::Create(GNSS_MANUFACTURER maker)
{
    if (maker == GNSS_MANUFACTURER_OTHER) {
        return std::make_unique<Em_MnfctrGeneric>();
    }
    return std::make_unique<Em_MnfctrTremo>();
}

void Em_Mnfctr::ReplaceBoard(std::unique_ptr<Em_Board> board)
{
    m_board.reset();  // stops the old watchdog before the new board exists
    m_board = std::move(board);
}

double Em_Mnfctr::Get_Gnss_Lat() { return m_board ? Parser()->m_lat : 0.0; }
double Em_Mnfctr::Get_Gnss_Lon() { return m_board ? Parser()->m_lon : 0.0; }
double Em_Mnfctr::Get_Gnss_Hgt() { return m_board ? Parser()->m_hgt : 0.0; }
double Em_Mnfctr::Get_Gnss_Rms() { return m_board ? Parser()->m_rms : 0.0; }
double Em_Mnfctr::Get_Gnss_HPrec() { return m_board ? Parser()->m_hPrec : 0.0; }
double Em_Mnfctr::Get_Gnss_VPrec() { return m_board ? Parser()->m_vPrec : 0.0; }
double Em_Mnfctr::Get_Gnss_Pdop() { return m_board ? Parser()->m_pdop : 0.0; }
double Em_Mnfctr::Get_Gnss_Hdop() { return m_board ? Parser()->m_hdop : 0.0; }
double Em_Mnfctr::Get_Gnss_Vdop() { return m_board ? Parser()->m_vdop : 0.0; }
double Em_Mnfctr::Get_Gnss_Tdop() { return m_board ? Parser()->m_tdop : 0.0; }
double Em_Mnfctr::Get_Gnss_Gdop() { return m_board ? Parser()->m_gdop : 0.0; }
double Em_Mnfctr::Get_Gnss_Speed() { return m_board ? Parser()->m_speed : 0.0; }
double Em_Mnfctr::Get_Gnss_Course() { return m_board ? Parser()->m_course : 0.0; }
DWORD Em_Mnfctr::Get_Gnss_PosType() { return m_board ? Parser()->m_posType : 0; }
double Em_Mnfctr::Get_Gnss_DiffAge() { return m_board ? Parser()->m_diffAge : -1.0; }

void Em_Mnfctr::Get_Gnss_Baseinfo(BASEINFO& info)
{
    if (m_board) {
        info = Parser()->m_baseInfo;
    }
}

void Em_Mnfctr::Get_Gnss_Gpgga(bool, BYTE* text, DWORD* length)
{
    if (!m_board || text == nullptr || length == nullptr) {
        return;
    }
    const Em_Parser* parser = Parser();
    DWORD n = parser->m_ggaLength;
    if (n > sizeof parser->m_gga) {
        n = sizeof parser->m_gga;
    }
    std::memcpy(text, parser->m_gga, n);
    *length = n;
}

void Em_Mnfctr::Get_Gnss_Inite(Em_CmdList& cmds)
{
    if (m_board) {
        m_board->InitialCommands(cmds);
    }
}

void Em_Mnfctr::Get_Gnss_StartBase(Em_CmdList& cmds)
{
    if (m_board) {
        m_board->Get_Gnss_StartBase(cmds);
    }
}

void Em_Mnfctr::Get_Gnss_StartRover(Em_CmdList& cmds)
{
    if (m_board) {
        m_board->Get_Gnss_StartRover(cmds);
    }
}

void Em_Mnfctr::Get_Gnss_Reset(Em_CmdList& cmds)
{
    if (m_board) {
        m_board->Get_Gnss_Reset(cmds);
    }
}

void Em_Mnfctr::Set_Gnss_ElevDgre(Em_CmdList& cmds, DWORD degrees, double, int systems)
{
    if (m_board) {
        m_board->Set_Gnss_ElevDgre(cmds, degrees, systems);
    }
}

void Em_Mnfctr::Set_Gnss_PosFrq(Em_CmdList& cmds, GNSS_FRQ frq)
{
    if (m_board) {
        m_board->Set_Gnss_PosFrq(cmds, frq);
    }
}

void Em_Mnfctr::Send_Gnss_Obs(Em_CmdList& cmds, GNSS_FRQ frq)
{
    if (m_board) {
        m_board->Send_Gnss_Obs(cmds, frq);
    }
}

void Em_Mnfctr::Send_Gnss_Ephemeris(Em_CmdList& cmds, GNSS_FRQ frq)
{
    if (m_board) {
        m_board->Send_Gnss_Ephemeris(cmds, frq);
    }
}

void Em_Mnfctr::Send_Gnss_EphemSat(Em_CmdList& cmds, int satellite)
{
    if (m_board) {
        m_board->Send_Gnss_EphemSat(cmds, satellite);
    }
}

void Em_Mnfctr::Set_Gnss_Nmea(Em_CmdList& cmds, DWORD sentenceMask, GNSS_FRQ frq)
{
    if (m_board) {
        m_board->Set_Gnss_Nmea(cmds, sentenceMask, frq);
    }
}

void Em_Mnfctr::Set_Gnss_SatUse(Em_CmdList& cmds, int satellite, bool use, int system)
{
    if (m_board) {
        m_board->Set_Gnss_SatUse(cmds, satellite, use, system);
    }
}

void Em_Mnfctr::Get_Gnss_ElevMask(Em_CmdList& cmds)
{
    if (m_board) {
        m_board->Get_Gnss_ElevMask(cmds);
    }
}

void Em_Mnfctr::Send_Gnss_UnlogData(Em_CmdList& cmds)
{
    if (m_board) {
        m_board->Send_Gnss_UnlogData(cmds);
    }
}

void Em_Mnfctr::Get_PassCom_Char(PASSCOMCHAR& chars)
{
    if (m_board) {
        chars = Parser()->m_passCom;
    }
}

void Em_Mnfctr::Get_Cmd_PassCom(Em_CmdList& cmds, DWORD port)
{
    if (m_board) {
        m_board->Get_Cmd_PassCom(cmds, port);
    }
}

void Em_Mnfctr::Set_GNSS_ParseNmea(bool decode)
{
    if (m_board) {
        Parser()->m_decodeNmea = decode;
    }
}

void Em_Mnfctr::Set_Cmd_RawData(Em_CmdList& cmds)
{
    if (m_board) {
        m_board->Set_Cmd_RawData(cmds);
    }
}

void Em_Mnfctr::Set_GNSS_OEMBaud(Em_CmdList& cmds, DWORD baud)
{
    if (m_board) {
        m_board->Set_GNSS_OEMBaud(cmds, baud);
    }
}

void Em_Mnfctr::Set_RawGps(bool present)
{
    if (m_board) {
        Parser()->m_rawGps = present;
    }
}

void Em_Mnfctr::Set_RawGlonass(bool present)
{
    if (m_board) {
        Parser()->m_rawGlonass = present;
    }
}

void Em_Mnfctr::Set_RawAny(bool present)
{
    if (m_board) {
        Parser()->m_rawAny = present;
    }
}

void Em_Mnfctr::Set_RawBds(bool present)
{
    if (m_board) {
        Parser()->m_rawBds = present;
    }
}

void Em_Mnfctr::Set_RawSbas(bool present)
{
    if (m_board) {
        Parser()->m_rawSbas = present;
    }
}

}  // namespace VnParse
}  // namespace Tessary2011
