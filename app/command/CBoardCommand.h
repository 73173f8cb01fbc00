// The command set of one receiver board family. Every task the program asks
// of a board (outputs, rates, masks, resets, baud changes, the base and
// rover set-ups, the command terminal's entries) is an operation here; each
// family's class builds its own bytes. An operation never talks to the
// receiver: it appends one `_STR_CMD` record per command to the caller's
// list and nothing else.
//
//   board type  class                      commands
//   1           CTrimBoardCommand          binary packets (STX ... ETX)
//   2           CNovatelBoardCommand       ASCII log/unlog lines
//   4           CHemisphereBoardCommand    ASCII "$J" lines
//
// Record value: 50 for text commands and the rover packets of the binary
// board (500 on the last of them), 100 for every other binary packet. The
// composer sends only data and length; the component applies its own delays.
//
// Rate codes (every rate argument):
//   0 off, 1 10 Hz, 2 5 Hz, 3 1 Hz, 4 every 2 s, 5 every 5 s, 6 every 10 s,
//   11 2 Hz, 13 every 30 s (the log/unlog ephemeris log and the binary raw
//   observations only).
// Correction format codes (base and rover records):
//   3 CMR, 4 RTCM 2, 5 RTCA, 6 CMR+, 7 RTCM 3, 8/9/10/12 binary-board
//   correction-output variants, 11 RTCM 2 message 1 only, 13 NovAtel X.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Em_Records.h"

using CmdRecord = Tessary2011::VnParse::_STR_CMD;
using CmdList = std::vector<CmdRecord>;

// NMEA sentence mask: one bit per sentence.
enum NmeaSentenceBit : uint32_t {
    kNmeaGGA = 0x1,
    kNmeaGLL = 0x2,
    kNmeaGSA = 0x10,
    kNmeaGST = 0x20,
    kNmeaGSV = 0x40,
    kNmeaRMC = 0x100,
    kNmeaVTG = 0x200,
    kNmeaZDA = 0x400,
    kNmeaALM = 0x800,
    kNmeaRMB = 0x1000,
    kNmeaGRS = 0x2000,
    kNmeaPJK = 0x4000,
    kNmeaPJT = 0x8000,
    kNmeaGNS = 0x10000,
    kNmeaRRE = 0x20000,
};

// Record values.
constexpr DWORD kCmdValueText = 50;
constexpr DWORD kCmdValuePacket = 100;
constexpr DWORD kCmdValueRoverLast = 500;

class CBoardCommand {
public:
    CBoardCommand();
    virtual ~CBoardCommand();
    CBoardCommand(const CBoardCommand&) = delete;
    CBoardCommand& operator=(const CBoardCommand&) = delete;

    virtual void Get_Gnss_Inite(CmdList& list) = 0;
    virtual void Set_Gnss_PosFrq(CmdList& list, int rate) = 0;
    virtual void Send_Gnss_Obs(CmdList& list, int rate) = 0;
    virtual void Send_Gnss_Ephemeris(CmdList& list, int rate) = 0;
    virtual void Send_Gnss_EphemSat(CmdList& list, int satellite) = 0;
    virtual void Set_Gnss_ElevDgre(CmdList& list, int degrees, int system) = 0;
    virtual void Set_Gnss_SatUse(CmdList& list, int satellite, int release) = 0;
    virtual void Set_Gnss_Nmea(CmdList& list, uint32_t mask, int rate) = 0;
    virtual void Get_Gnss_ElevMask(CmdList& list) = 0;
    virtual void Send_Gnss_UnlogData(CmdList& list) = 0;
    virtual void Get_Gnss_StartBase(CmdList& list) = 0;
    virtual void Get_Gnss_StartRover(CmdList& list) = 0;
    virtual void Get_Gnss_Reset(CmdList& list) = 0;
    virtual void Get_Cmd_PassCom(CmdList& list, int port);
    virtual void Set_GNSS_OEMBaud(CmdList& list, int baud);
    virtual void Set_Gnss_SaveCfg(CmdList& list) = 0;
    virtual void Get_Gnss_Version(CmdList& list);
    virtual void Set_Gnss_Sbas(CmdList& list);
    virtual void Set_Gnss_BinOut(CmdList& list);
    virtual void Send_Gnss_BestPos(CmdList& list);
    virtual void Send_Gnss_RangeCmp(CmdList& list);
    virtual void Send_Gnss_PsrDop(CmdList& list);
    virtual void Set_Gnss_NmeaTalker(CmdList& list);
    virtual void Send_Gnss_Rt17(CmdList& list);
    virtual void Send_Gnss_PosTime(CmdList& list);
    virtual void Send_Gnss_Pos(CmdList& list);
    virtual void Send_Gnss_Delta(CmdList& list);
    virtual void Send_Gnss_Pdop(CmdList& list);
    virtual void Send_Gnss_Position(CmdList& list);
    virtual void Send_Gnss_PoSigma(CmdList& list);
    virtual void Send_Gnss_ScInfo(CmdList& list);
    virtual void Get_Gnss_RcvOption(CmdList& list);
    // system: 0 GPS, 1 GLONASS, 2 BeiDou; idle non-zero switches it off.
    virtual void Set_Gnss_SysTrack(CmdList& list, int system, int idle);

    // The board's own port named by "this port" commands: 0, 1 or 2; any
    // other value stores 0.
    void SetPortIndex(int index);
    int PortIndex() const { return m_portIndex; }

    // Both records back to their defaults (the constructor does this).
    void InitBaseRecord();
    void InitRoverRecord();
    Tessary2011::VnParse::Base_Config& BaseRecord() { return m_base; }
    Tessary2011::VnParse::Rover_Config& RoverRecord() { return m_rover; }

    // One record holding the text (without its terminator) or the bytes.
    // Nothing is appended for an empty command or one over 512 bytes.
    static void AppendText(CmdList& list, const char* text, DWORD value);
    static void AppendText(CmdList& list, const std::string& text, DWORD value);
    static void AppendBinary(CmdList& list, const uint8_t* bytes, size_t length, DWORD value);

protected:
    int m_portIndex = 0;
    Tessary2011::VnParse::Base_Config m_base{};
    Tessary2011::VnParse::Rover_Config m_rover{};
};
