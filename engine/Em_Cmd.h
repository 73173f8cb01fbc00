// Command builder base. Every board family derives its builder from Em_Cmd:
// each operation appends the commands of one task as _STR_CMD records to a
// vector the caller owns (nothing is ever sent from here). The builder also
// keeps the base and rover settings and the board port the commands address.
#pragma once

#include <vector>

#include "engine/Em_Records.h"

namespace Tessary2011 {
namespace VnParse {

using Em_CmdList = std::vector<_STR_CMD>;

// The board variant the Trimble and NovAtel builders build for (their family
// flag, m_family). A board object starts its builder on variant 1; on our own
// receivers the board's hardware code names variant 1 or 2 (Em_MnfctrTremo),
// which the Trimble builder keeps only as variant 1 or not.
enum Em_BoardVariant : DWORD {
    EM_BOARD_VARIANT_OTHER = 0,  // not variant 1: the Trimble builder on variant 2
    EM_BOARD_VARIANT_1 = 1,      // Trimble: the rover start sends packet 0x53;
                                 // NovAtel: RTCM 3 rover input on its own interface mode
    EM_BOARD_VARIANT_2 = 2,      // NovAtel: the RTCM 3 base sends 1004, 1012, 1006, 1008, 1033
};

class Em_Cmd {
public:
    Em_Cmd();
    virtual ~Em_Cmd();
    Em_Cmd(const Em_Cmd&) = delete;
    Em_Cmd& operator=(const Em_Cmd&) = delete;

    // Every family answers these; an empty operation appends nothing.
    virtual void Get_Gnss_Inite(Em_CmdList& cmds) = 0;
    virtual void Set_Gnss_PosFrq(Em_CmdList& cmds, GNSS_FRQ frq) = 0;
    virtual void Send_Gnss_Obs(Em_CmdList& cmds, GNSS_FRQ frq) = 0;
    virtual void Send_Gnss_Ephemeris(Em_CmdList& cmds, GNSS_FRQ frq) = 0;
    virtual void Send_Gnss_EphemSat(Em_CmdList& cmds, int satellite) = 0;
    // systems: 1 GPS, 2 GLONASS, 3 or 4 both (the engine always passes 4).
    virtual void Set_Gnss_ElevDgre(Em_CmdList& cmds, DWORD degrees, int systems) = 0;
    virtual void Set_Gnss_SatUse(Em_CmdList& cmds, int satellite, bool use, int system) = 0;
    virtual void Set_Gnss_Nmea(Em_CmdList& cmds, DWORD sentenceMask, GNSS_FRQ frq) = 0;
    virtual void Get_Gnss_ElevMask(Em_CmdList& cmds) = 0;
    virtual void Send_Gnss_UnlogData(Em_CmdList& cmds) = 0;
    virtual void Get_Gnss_StartBase(Em_CmdList& cmds) = 0;
    virtual void Get_Gnss_StartRover(Em_CmdList& cmds) = 0;
    virtual void Get_Gnss_Reset(Em_CmdList& cmds) = 0;
    // Families that have them override these; the base appends nothing.
    virtual void Get_Cmd_PassCom(Em_CmdList& cmds, DWORD port);
    virtual void Set_GNSS_OEMBaud(Em_CmdList& cmds, DWORD baud);
    virtual void Set_Cmd_RawData(Em_CmdList& cmds);

    // Board port index the commands address (families that number ports from
    // 1 write it as index + 1).
    DWORD GetPort() const { return m_port; }
    void SetPort(DWORD port) { m_port = port; }

    Base_Config& BaseConfig() { return m_base; }
    const Base_Config& BaseConfig() const { return m_base; }
    Rover_Config& RoverConfig() { return m_rover; }
    const Rover_Config& RoverConfig() const { return m_rover; }

    // Appends a NUL-terminated text as one record (delay 50 ms) when it holds
    // 1 to 512 characters; an empty or longer text appends nothing. True when
    // a record was appended.
    static bool AppendText(Em_CmdList& cmds, const char* text);
    // Appends `length` bytes (1 to 512) as one record with the given delay;
    // anything else appends nothing. True when a record was appended.
    static bool AppendBytes(Em_CmdList& cmds, const BYTE* data, DWORD length, DWORD delay);

protected:
    DWORD m_port = 0;
    Base_Config m_base;
    Rover_Config m_rover;
};

// A builder with no commands: every task appends nothing. The listen-only
// boards use it as it is; families derive from it and override the tasks
// their boards have commands for.
class Em_CmdSilent : public Em_Cmd {
public:
    void Get_Gnss_Inite(Em_CmdList&) override {}
    void Set_Gnss_PosFrq(Em_CmdList&, GNSS_FRQ) override {}
    void Send_Gnss_Obs(Em_CmdList&, GNSS_FRQ) override {}
    void Send_Gnss_Ephemeris(Em_CmdList&, GNSS_FRQ) override {}
    void Send_Gnss_EphemSat(Em_CmdList&, int) override {}
    void Set_Gnss_ElevDgre(Em_CmdList&, DWORD, int) override {}
    void Set_Gnss_SatUse(Em_CmdList&, int, bool, int) override {}
    void Set_Gnss_Nmea(Em_CmdList&, DWORD, GNSS_FRQ) override {}
    void Get_Gnss_ElevMask(Em_CmdList&) override {}
    void Send_Gnss_UnlogData(Em_CmdList&) override {}
    void Get_Gnss_StartBase(Em_CmdList&) override {}
    void Get_Gnss_StartRover(Em_CmdList&) override {}
    void Get_Gnss_Reset(Em_CmdList&) override {}
};

}  // namespace VnParse
}  // namespace Tessary2011
