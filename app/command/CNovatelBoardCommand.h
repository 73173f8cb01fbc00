// Command set of board type 2: ASCII log/unlog commands, one CR LF line per
// record (value 50), e.g.
//   "log rangecmpb ontime 5.000000\r\n"   Send_Gnss_Obs, rate code 5
//   "UNLOG GPGGA\r\n"                     Set_Gnss_Nmea, GGA, rate code 0
//   "com thisport 115200\r\n"             Set_GNSS_OEMBaud
// Board ports are named "com<n>" with n = port index + 1. Numbers are
// always written with a decimal point, whatever the process locale.
#pragma once

#include "app/command/CBoardCommand.h"

class CNovatelBoardCommand : public CBoardCommand {
public:
    CNovatelBoardCommand() = default;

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
    void Get_Cmd_PassCom(CmdList& list, int port) override;
    void Set_GNSS_OEMBaud(CmdList& list, int baud) override;
    void Set_Gnss_SaveCfg(CmdList& list) override;
    void Get_Gnss_Version(CmdList& list) override;
    void Set_Gnss_Sbas(CmdList& list) override;
    void Send_Gnss_BestPos(CmdList& list) override;
    void Send_Gnss_RangeCmp(CmdList& list) override;
    void Send_Gnss_PsrDop(CmdList& list) override;
    void Set_Gnss_NmeaTalker(CmdList& list) override;
    void Set_Gnss_SysTrack(CmdList& list, int system, int idle) override;

    // 2 selects the extended RTCM 3 message set of the base; in the rover
    // set-up 1 selects interface mode "RTCMV3", other values "AUTO".
    void SetRtcm3Mode(int mode) { m_rtcm3Mode = mode; }
    int Rtcm3Mode() const { return m_rtcm3Mode; }

private:
    int m_rtcm3Mode = 1;
};
