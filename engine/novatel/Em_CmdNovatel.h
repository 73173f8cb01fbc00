// Command builder of the NovAtel board family (board type 2): ASCII commands,
// each ending CR LF, one _STR_CMD record per command with a delay of 50 ms.
#pragma once

#include "engine/Em_Cmd.h"

namespace Tessary2011 {
namespace VnParse {

class Em_CmdNovatel : public Em_Cmd {
public:
    // Board variant (Em_BoardVariant): 1 from the board object; the maker's
    // receiver class sets 1 or 2. It chooses the RTCM 3 logs of a base and
    // the RTCM 3 interface mode of a rover.
    DWORD m_family = EM_BOARD_VARIANT_OTHER;

    void Get_Gnss_Inite(Em_CmdList& cmds) override;
    void Set_Gnss_PosFrq(Em_CmdList& cmds, GNSS_FRQ frq) override;
    void Send_Gnss_Obs(Em_CmdList& cmds, GNSS_FRQ frq) override;
    void Send_Gnss_Ephemeris(Em_CmdList& cmds, GNSS_FRQ frq) override;
    void Send_Gnss_EphemSat(Em_CmdList& cmds, int satellite) override;  // nothing
    void Set_Gnss_ElevDgre(Em_CmdList& cmds, DWORD degrees, int systems) override;
    void Set_Gnss_SatUse(Em_CmdList& cmds, int satellite, bool use, int system) override;
    void Set_Gnss_Nmea(Em_CmdList& cmds, DWORD sentenceMask, GNSS_FRQ frq) override;
    void Get_Gnss_ElevMask(Em_CmdList& cmds) override;
    void Send_Gnss_UnlogData(Em_CmdList& cmds) override;
    void Get_Gnss_StartBase(Em_CmdList& cmds) override;
    void Get_Gnss_StartRover(Em_CmdList& cmds) override;
    void Get_Gnss_Reset(Em_CmdList& cmds) override;
    void Get_Cmd_PassCom(Em_CmdList& cmds, DWORD port) override;
    void Set_GNSS_OEMBaud(Em_CmdList& cmds, DWORD baud) override;
    void Set_Cmd_RawData(Em_CmdList& cmds) override;
};

}  // namespace VnParse
}  // namespace Tessary2011
