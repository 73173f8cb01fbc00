/*
 * Builds the UBX CFG-MSG frame that switches one RXM message on, filling a fixed 16-byte buffer,
 * checksumming it and appending it with the data delay; the two send tasks only choose which
 * message id goes in.
 */
#include "engine/common/Em_CmdCommon.h"

namespace Tessary2011 {
namespace VnParse {

namespace {
constexpr BYTE kSync1 = 0xB5;
constexpr BYTE kSync2 = 0x62;
constexpr BYTE kClassCfg = 0x06;
constexpr BYTE kIdMsg = 0x01;
constexpr BYTE kPayloadLength = 8;
// Output rate per port: I2C, UART1, UART2, USB, SPI, reserved.
constexpr BYTE kPortRates[6] = {0, 1, 1, 0, 0, 0};
}  // namespace

void Em_CmdCommon::BuildCfgMsg(Em_CmdList& cmds, BYTE msgId)
{
    // Bytes 4-5 hold the little-endian payload length 8; the payload starts with class and id at
    // bytes 6-7.
    BYTE frame[EM_UBX_CFG_MSG_SIZE] = {kSync1, kSync2, kClassCfg, kIdMsg, kPayloadLength, 0, EM_UBX_CLASS_RXM, msgId};
    // The six port rates fill payload bytes 8-13, just before the checksum pair.
    for (int i = 0; i < 6; ++i)
        frame[8 + i] = kPortRates[i];
    BYTE a = 0;
    BYTE b = 0;
    for (DWORD i = 2; i < EM_UBX_CFG_MSG_SIZE - 2; ++i) {
        a = static_cast<BYTE>(a + frame[i]);
        b = static_cast<BYTE>(b + a);
    }
    frame[14] = a;
    frame[15] = b;
    AppendBytes(cmds, frame, EM_UBX_CFG_MSG_SIZE, EM_DELAY_DATA);
}

void Em_CmdCommon::Send_Gnss_Obs(Em_CmdList& cmds, GNSS_FRQ) { BuildCfgMsg(cmds, EM_UBX_RXM_RAW); }

void Em_CmdCommon::Send_Gnss_Ephemeris(Em_CmdList& cmds, GNSS_FRQ) { BuildCfgMsg(cmds, EM_UBX_RXM_SFRB); }

}  // namespace VnParse
}  // namespace Tessary2011
