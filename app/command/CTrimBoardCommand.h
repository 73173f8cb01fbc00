// Command set of board type 1: binary packets, one packet per record.
//
// Packet: STX 0x02, status 0x00, type, length n, n data bytes, checksum
// (sum of status, type, length and data, modulo 256), ETX 0x03; n + 6 bytes.
//   Get_Gnss_Reset  02 00 58 07 FF 03 52 45 53 45 54 E4 03
//
// Most settings travel in the application-file packet (type 0x64): a 7-byte
// header 00 00 00 03 06 01 <flag> and a run of records (type, length L,
// L bytes). One NMEA sentence at 1 Hz on port 0, e.g. GGA:
//   02 00 64 0D | 00 00 00 03 06 01 00 | 07 04 06 00 03 00 | 8F 03
//
// Record value 100 per packet; the rover set-up's own packets take 50 and
// the last of them 500.
#pragma once

#include "app/command/CBoardCommand.h"

class CTrimBoardCommand : public CBoardCommand {
public:
    CTrimBoardCommand() = default;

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
    void Send_Gnss_Rt17(CmdList& list) override;
    void Send_Gnss_PosTime(CmdList& list) override;
    void Send_Gnss_Pos(CmdList& list) override;
    void Send_Gnss_Delta(CmdList& list) override;
    void Send_Gnss_Pdop(CmdList& list) override;
    void Send_Gnss_Position(CmdList& list) override;
    void Send_Gnss_PoSigma(CmdList& list) override;
    void Send_Gnss_ScInfo(CmdList& list) override;
    void Get_Gnss_RcvOption(CmdList& list) override;
    void Set_Gnss_SysTrack(CmdList& list, int system, int idle) override;

    // Frames `data` as one packet of `type` and appends it (n at most 255).
    static void BuildPacket(CmdList& list, uint8_t type, const uint8_t* data, size_t n, DWORD value);

    // Whether the rover set-up ends with its 0x53 packet (1 from construction).
    void SetRoverEndPacket(int on) { m_roverEndPacket = on; }

private:
    int m_roverEndPacket = 1;
};
