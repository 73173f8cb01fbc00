// Command builder of the own raw board (board type 3): NovAtel-style ASCII
// commands, one _STR_CMD record each with a delay of 50 ms. Most tasks are
// framed by two device-management frames of the receiver's controller
// (address byte 0x18, data byte 1 before and 2 after the board commands):
//
//   IM1  24 24 49 4D 18 01 01 1C 0D 0A     "$$IM", address, length 1, data 1, XOR, CR LF
//   IM2  24 24 49 4D 18 01 02 1F 0D 0A
#pragma once

#include "engine/Em_Cmd.h"
#include "engine/novatel/Em_CmdNovatel.h"

namespace Tessary2011 {
namespace VnParse {

class Em_CmdTremo : public Em_Cmd {
public:
    void Get_Gnss_Inite(Em_CmdList& cmds) override;
    void Set_Gnss_PosFrq(Em_CmdList& cmds, GNSS_FRQ frq) override;
    void Send_Gnss_Obs(Em_CmdList&, GNSS_FRQ) override {}
    void Send_Gnss_Ephemeris(Em_CmdList&, GNSS_FRQ) override {}
    void Send_Gnss_EphemSat(Em_CmdList&, int) override {}
    // systems 1: GPS ("ecutoff"), anything else: GLONASS ("gloecutoff").
    void Set_Gnss_ElevDgre(Em_CmdList& cmds, DWORD degrees, int systems) override;
    // As the NovAtel board: "lockout" / "unlockout".
    void Set_Gnss_SatUse(Em_CmdList& cmds, int satellite, bool use, int system) override;
    void Set_Gnss_Nmea(Em_CmdList&, DWORD, GNSS_FRQ) override {}
    void Get_Gnss_ElevMask(Em_CmdList& cmds) override;
    void Send_Gnss_UnlogData(Em_CmdList& cmds) override;
    void Get_Gnss_StartBase(Em_CmdList& cmds) override;
    void Get_Gnss_StartRover(Em_CmdList& cmds) override;
    void Get_Gnss_Reset(Em_CmdList& cmds) override;

private:
    Em_CmdNovatel m_novatel;
};

}  // namespace VnParse
}  // namespace Tessary2011
