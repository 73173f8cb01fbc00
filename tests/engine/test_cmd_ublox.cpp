// u-blox command builder: the CFG-MSG frames that switch the raw measurement
// and subframe messages on, byte for byte, and nothing for every other task.
#include <gtest/gtest.h>

#include <string>

#include "engine/common/Em_CmdCommon.h"
#include "tests/engine/family_support.h"
#include "tests/engine/ubx_builder.h"

using namespace family_test;

namespace {

// CFG-MSG turning RXM-RAW on for both UARTs; the checksum worked by hand over
// 06 01 08 00 02 10 00 01 01 00 00 00:
//   CK_A = 0x06+0x01+0x08+0x02+0x10+0x01+0x01           = 0x23
//   CK_B = 06+07+0F+0F+11+21+21+22+23+23+23+23 (mod 256) = 0x2C
const Bytes kCfgMsgRaw = {
    0xB5, 0x62, 0x06, 0x01, 0x08, 0x00, 0x02, 0x10, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x23, 0x2C};
// The same for RXM-SFRB (id 0x11): CK_A = 0x24, CK_B = 0x33.
const Bytes kCfgMsgSfrb = {
    0xB5, 0x62, 0x06, 0x01, 0x08, 0x00, 0x02, 0x11, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x24, 0x33};

Bytes RecordBytes(const _STR_CMD& cmd) { return Bytes(cmd.data, cmd.data + cmd.length); }

// The CFG-MSG payload: RXM class, message id, rate per port.
Bytes CfgMsgPayload(uint8_t id)
{
    Bytes payload(8, 0);
    payload[0] = 0x02;
    payload[1] = id;
    payload[3] = 1;  // UART1
    payload[4] = 1;  // UART2
    return payload;
}

TEST(UbxBuilder, FletcherChecksumMatchesTheHandWorkedFrame)
{
    EXPECT_EQ(Ubx(0x06, 0x01, CfgMsgPayload(0x10)), kCfgMsgRaw);
    EXPECT_EQ(Ubx(0x06, 0x01, CfgMsgPayload(0x11)), kCfgMsgSfrb);
}

TEST(CmdUblox, RawMeasurementsAndSubframesThroughTheEngine)
{
    const struct {
        const char* legend;
        void (Em_Gnss::*op)(Em_Gnss::CmdList&, GNSS_FRQ);
        Bytes expected;
    } cases[] = {
        {"observations: RXM-RAW", &Em_Gnss::Send_Gnss_Obs, kCfgMsgRaw},
        {"ephemeris: RXM-SFRB", &Em_Gnss::Send_Gnss_Ephemeris, kCfgMsgSfrb},
    };
    for (const auto& c : cases) {
        for (GNSS_FRQ frq : {GNSS_FRQ_OFF, GNSS_FRQ_1HZ, GNSS_FRQ_30S}) {
            SCOPED_TRACE(std::string(c.legend) + " rate " + std::to_string(frq));
            Em_Gnss gnss(GNSS_MANUFACTURER_OTHER, MAINBD_COMMON);
            Em_Gnss::CmdList cmds;
            (gnss.*c.op)(cmds, frq);
            ASSERT_EQ(cmds.size(), 1u);
            EXPECT_EQ(cmds[0].length, 16u);
            EXPECT_EQ(cmds[0].delay, 100u);
            EXPECT_EQ(RecordBytes(cmds[0]), c.expected);
            for (size_t i = 16; i < sizeof cmds[0].data; ++i)
                ASSERT_EQ(cmds[0].data[i], 0) << i;
        }
    }
}

TEST(CmdUblox, BuildCfgMsgForAnyRxmMessage)
{
    Em_CmdList cmds;
    Em_CmdCommon::BuildCfgMsg(cmds, 0x31);
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(RecordBytes(cmds[0]), Ubx(0x06, 0x01, CfgMsgPayload(0x31)));
}

TEST(CmdUblox, EveryOtherTaskBuildsNothing)
{
    Em_Gnss gnss(GNSS_MANUFACTURER_OTHER, MAINBD_COMMON);
    Em_Gnss::CmdList cmds;
    EveryTaskButRawOutput(gnss, cmds);
    EXPECT_TRUE(cmds.empty());
}

}  // namespace
