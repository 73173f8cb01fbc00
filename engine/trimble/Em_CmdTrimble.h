// Command builder of the Trimble board family (board type 1): binary
// data-collector (DCOL) packets, one _STR_CMD record per packet.
//
//   offset size value
//     0     1   02 (STX)
//     1     1   00 (status)
//     2     1   packet type
//     3     1   data length n
//     4     n   data
//   4+n     1   checksum: (status + type + n + every data byte) mod 256
//   5+n     1   03 (ETX)
//
// Most settings travel as application files (packet type 0x64): transmission
// number, page index and highest page index (0, 0, 0), the file header
// (version 3, device type 6, apply now 1, factory settings 0 or 1) and typed
// records (type, length, data; numbers inside records big-endian).
//
// Every packet is delayed 100 ms unless a task says otherwise.
#pragma once

#include <cstddef>

#include "engine/Em_Cmd.h"

namespace Tessary2011 {
namespace VnParse {

// DCOL packet types sent to the board (the rover start sends a few more,
// listed with their data in Em_CmdTrimble.cpp).
enum Em_DcolCommand : BYTE {
    DCOL_CMD_GETOPT = 0x4A,     // receiver options request (reply 0x4B)
    DCOL_CMD_GETSVDATA = 0x54,  // satellite data request (reply 0x55)
    DCOL_CMD_GETRAW = 0x56,     // raw data request (reply 0x57)
    DCOL_CMD_RESET = 0x58,      // reset command
    DCOL_CMD_APPFILE = 0x64,    // application file
};

class Em_CmdTrimble : public Em_Cmd {
public:
    // Board variant (Em_BoardVariant): 1 from the board object; the maker's
    // receiver class sets it from the board it carries (variant 2 gives
    // EM_BOARD_VARIANT_OTHER). With variant 1 the rover start also sends
    // packet 0x53.
    DWORD m_family = EM_BOARD_VARIANT_OTHER;

    void Get_Gnss_Inite(Em_CmdList& cmds) override;
    void Set_Gnss_PosFrq(Em_CmdList& cmds, GNSS_FRQ frq) override;
    void Send_Gnss_Obs(Em_CmdList& cmds, GNSS_FRQ frq) override;
    void Send_Gnss_Ephemeris(Em_CmdList& cmds, GNSS_FRQ frq) override;
    void Send_Gnss_EphemSat(Em_CmdList& cmds, int satellite) override;
    void Set_Gnss_ElevDgre(Em_CmdList& cmds, DWORD degrees, int systems) override;
    void Set_Gnss_SatUse(Em_CmdList& cmds, int satellite, bool use, int system) override;  // nothing
    void Set_Gnss_Nmea(Em_CmdList& cmds, DWORD sentenceMask, GNSS_FRQ frq) override;
    void Get_Gnss_ElevMask(Em_CmdList& cmds) override;
    void Send_Gnss_UnlogData(Em_CmdList& cmds) override;
    // Sets the base output port to 1 at 38400 baud in the base settings
    // (kept for later calls), then sends one application file.
    void Get_Gnss_StartBase(Em_CmdList& cmds) override;
    // Sets the rover input port to 1 in the rover settings, then sends the
    // rover sequence and the raw-data application file.
    void Get_Gnss_StartRover(Em_CmdList& cmds) override;
    void Get_Gnss_Reset(Em_CmdList& cmds) override;
    void Set_Cmd_RawData(Em_CmdList& cmds) override;

    // The one framing routine: appends a DCOL packet of `type` around `n`
    // data bytes (at most 255) as one record; more than 255 appends nothing.
    static void AppendPacket(Em_CmdList& cmds, BYTE type, const BYTE* data, size_t n, DWORD delay = EM_DELAY_DATA);

    // Baud rate -> the board's baud code; 0 for a rate it does not know.
    static BYTE BaudCode(DWORD baud);
    // Output rate -> frequency code of the raw-data output.
    static BYTE RawFrequencyCode(GNSS_FRQ frq);
};

}  // namespace VnParse
}  // namespace Tessary2011
