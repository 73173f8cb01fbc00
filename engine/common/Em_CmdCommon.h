// Command builder of the common u-blox board family (board type 5). It can
// only switch the board's raw measurement and subframe messages on, with a
// UBX CFG-MSG frame each; every other task appends nothing.
//
// CFG-MSG (class 0x06, id 0x01), 8-byte payload:
//   B5 62 06 01 08 00 | msgClass msgId rate[6] | CK_A CK_B
//   rate per port: 0 (I2C), 1 (UART1), 1 (UART2), 0 (USB), 0 (SPI), 0
//   CK_A/CK_B: 8-bit Fletcher over bytes 2..13 (class to end of payload)
// e.g. RXM-RAW on: B5 62 06 01 08 00 02 10 00 01 01 00 00 00 23 2C
#pragma once

#include "engine/Em_Cmd.h"

namespace Tessary2011 {
namespace VnParse {

constexpr BYTE EM_UBX_CLASS_RXM = 0x02;
constexpr BYTE EM_UBX_RXM_RAW = 0x10;   // raw measurements
constexpr BYTE EM_UBX_RXM_SFRB = 0x11;  // subframe buffer
constexpr BYTE EM_UBX_RXM_EPH = 0x31;   // GPS ephemeris
constexpr DWORD EM_UBX_CFG_MSG_SIZE = 16;

class Em_CmdCommon : public Em_CmdSilent {
public:
    // CFG-MSG for RXM-RAW, delay 100 ms (the rate argument is not used).
    void Send_Gnss_Obs(Em_CmdList& cmds, GNSS_FRQ frq) override;
    // CFG-MSG for RXM-SFRB, delay 100 ms (the rate argument is not used).
    void Send_Gnss_Ephemeris(Em_CmdList& cmds, GNSS_FRQ frq) override;

    // Appends the 16-byte CFG-MSG frame that turns RXM message `msgId` on
    // for the two UART ports; delay 100 ms.
    static void BuildCfgMsg(Em_CmdList& cmds, BYTE msgId);
};

}  // namespace VnParse
}  // namespace Tessary2011
