// Command builder of the Hemisphere board family (board type 4): "$J" text
// commands, each ending CR LF, one _STR_CMD record per command with a delay
// of 50 ms. Ephemeris of one satellite, satellite use, starting a base,
// pass-through and the board baud rate have no command here.
#pragma once

#include "engine/Em_Cmd.h"

namespace Tessary2011 {
namespace VnParse {

class Em_CmdHemisphere : public Em_Cmd {
public:
    void Get_Gnss_Inite(Em_CmdList& cmds) override;
    void Set_Gnss_PosFrq(Em_CmdList& cmds, GNSS_FRQ frq) override;
    void Send_Gnss_Obs(Em_CmdList& cmds, GNSS_FRQ frq) override;
    void Send_Gnss_Ephemeris(Em_CmdList& cmds, GNSS_FRQ frq) override;
    void Send_Gnss_EphemSat(Em_CmdList& cmds, int satellite) override;  // nothing
    void Set_Gnss_ElevDgre(Em_CmdList& cmds, DWORD degrees, int systems) override;
    void Set_Gnss_SatUse(Em_CmdList& cmds, int satellite, bool use, int system) override;  // nothing
    void Set_Gnss_Nmea(Em_CmdList& cmds, DWORD sentenceMask, GNSS_FRQ frq) override;
    void Get_Gnss_ElevMask(Em_CmdList& cmds) override;
    void Send_Gnss_UnlogData(Em_CmdList& cmds) override;
    void Get_Gnss_StartBase(Em_CmdList& cmds) override;  // nothing
    // By the rover settings' differential mode: 0 RTK, 1 SBAS, 2 corrections
    // on this port; any other mode appends nothing.
    void Get_Gnss_StartRover(Em_CmdList& cmds) override;
    void Get_Gnss_Reset(Em_CmdList& cmds) override;
    void Set_Cmd_RawData(Em_CmdList& cmds) override;
};

}  // namespace VnParse
}  // namespace Tessary2011
