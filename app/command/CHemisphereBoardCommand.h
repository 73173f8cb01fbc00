// Command set of board type 4: ASCII "$J" commands ending in CR LF, one
// command per record (value 50), e.g.
//   "$JASC,GPGGA,0.2\r\n"    Set_Gnss_Nmea, GGA, rate code 5 (output in Hz)
//   "$JBAUD,115200\r\n"      Set_GNSS_OEMBaud
// Rates are written with a decimal point, whatever the process locale.
#pragma once

#include "app/command/CBoardCommand.h"

class CHemisphereBoardCommand : public CBoardCommand {
public:
    CHemisphereBoardCommand() = default;

    void Get_Gnss_Inite(CmdList& list) override;
    void Set_Gnss_PosFrq(CmdList& list, int rate) override;
    void Send_Gnss_Obs(CmdList& list, int rate) override;
    void Send_Gnss_Ephemeris(CmdList& list, int rate) override;
    void Send_Gnss_EphemSat(CmdList& list, int satellite) override;
    void Set_Gnss_ElevDgre(CmdList& list, int degrees, int system) override;
    void Set_Gnss_SatUse(CmdList& list, int satellite, int release) override;
    void Set_Gnss_Nmea(CmdList& list, uint32_t mask, int rate) override;
    void Get_Gnss_ElevMask(CmdList& list) override;
    void Send_Gnss_UnlogData(CmdList& list) override;
    void Get_Gnss_StartBase(CmdList& list) override;
    void Get_Gnss_StartRover(CmdList& list) override;
    void Get_Gnss_Reset(CmdList& list) override;
    void Set_GNSS_OEMBaud(CmdList& list, int baud) override;
    void Set_Gnss_SaveCfg(CmdList& list) override;
    void Get_Gnss_Version(CmdList& list) override;
    void Set_Gnss_BinOut(CmdList& list) override;
};
