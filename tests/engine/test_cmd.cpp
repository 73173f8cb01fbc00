// The command builder base: records, the text helper, default settings, and
// the families' builders as they stand (appending nothing yet).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/Em_Board.h"
#include "engine/Em_Cmd.h"
#include "engine/novatel/Em_CmdNovatel.h"
#include "engine/trimble/Em_CmdTrimble.h"

using namespace Tessary2011::VnParse;

namespace {

TEST(CommandBuilder, TextHelperKeepsTextsOfOneTo512Characters)
{
    const struct {
        size_t length;
        bool appended;
    } rows[] = {{1, true}, {12, true}, {512, true}, {513, false}, {0, false}, {2000, false}};
    for (const auto& row : rows) {
        const std::string text(row.length, 'x');
        Em_CmdList cmds;
        EXPECT_EQ(Em_Cmd::AppendText(cmds, text.c_str()), row.appended) << row.length;
        ASSERT_EQ(cmds.size(), row.appended ? 1u : 0u);
        if (row.appended) {
            EXPECT_EQ(cmds[0].length, row.length);
            // Text records always carry a 50 delay, whatever their length.
            EXPECT_EQ(cmds[0].delay, 50u);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(cmds[0].data), cmds[0].length), text);
            // The bytes after the text up to EM_CMD_DATA_SIZE must be zero, so a record never
            // carries stale data.
            for (size_t i = row.length; i < EM_CMD_DATA_SIZE; ++i) {
                ASSERT_EQ(cmds[0].data[i], 0) << "unused bytes are zero";
            }
        }
    }
    Em_CmdList cmds;
    EXPECT_FALSE(Em_Cmd::AppendText(cmds, nullptr));
    EXPECT_TRUE(cmds.empty());
}

TEST(CommandBuilder, BytesKeepTheirDelay)
{
    Em_CmdList cmds;
    const BYTE packet[] = {0x02, 0x00, 0x64, 0x00, 0x64, 0x03};
    // AppendBytes keeps the caller's delay (500 here) instead of the fixed 50 given to text; a
    // zero length or a null pointer is refused without appending.
    EXPECT_TRUE(Em_Cmd::AppendBytes(cmds, packet, sizeof packet, 500));
    EXPECT_FALSE(Em_Cmd::AppendBytes(cmds, packet, 0, 100));
    EXPECT_FALSE(Em_Cmd::AppendBytes(cmds, nullptr, 4, 100));
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].delay, 500u);
    EXPECT_EQ(0, std::memcmp(cmds[0].data, packet, sizeof packet));
}

TEST(CommandBuilder, DefaultSettings)
{
    auto board = Em_Board::Create(MAINBD_UNICORE);
    // Unary + makes a copy of the member, so EXPECT_EQ never binds a reference to a possibly
    // misaligned field of a packed record.
    const Em_Cmd& cmd = *board->Cmd();  // byte-packed records: fields read by value (+)
    EXPECT_EQ(cmd.GetPort(), 0u);
    EXPECT_EQ(+cmd.BaseConfig().station_id, 1);
    EXPECT_STREQ(cmd.BaseConfig().station_name, "base");
    EXPECT_EQ(+cmd.BaseConfig().interval, 1);
    EXPECT_EQ(+cmd.BaseConfig().port, 1u);
    EXPECT_EQ(+cmd.BaseConfig().baud, 38400u);
    EXPECT_EQ(+cmd.BaseConfig().format, 3u);
    EXPECT_EQ(+cmd.BaseConfig().elev_mask, 10);
    EXPECT_EQ(+cmd.BaseConfig().pdop_mask, 95);
    EXPECT_EQ(+cmd.RoverConfig().elev_mask, 5);
    // The rover's base id starts empty, so its first character is the terminator.
    EXPECT_EQ(cmd.RoverConfig().base_id[0], '\0');
    EXPECT_EQ(+cmd.RoverConfig().reserved, 1u);
    EXPECT_EQ(+cmd.RoverConfig().baud, 9600u);
    EXPECT_EQ(+cmd.RoverConfig().diff_mode, 2);
}

TEST(CommandBuilder, BoardsSetTheFamilyFlag)
{
    auto trimble = Em_Board::Create(MAINBD_TRIMBLE);
    auto novatel = Em_Board::Create(MAINBD_NOVATEL);
    // Each board's command builder is cast to its family type to read m_family, which both
    // families set to 1.
    EXPECT_EQ(static_cast<Em_CmdTrimble*>(trimble->Cmd())->m_family, 1u);
    EXPECT_EQ(static_cast<Em_CmdNovatel*>(novatel->Cmd())->m_family, 1u);
}

// The listen-only board builds nothing for any request.
TEST(CommandBuilder, ListenOnlyBoardBuildsNothing)
{
    auto board = Em_Board::Create(MAINBD_UNICORE);
    Em_CmdList cmds;
    // Every request below goes to the Unicore board's builder, and none of them may append a
    // record; StopWatchdog takes no list.
    board->InitialCommands(cmds);
    board->StopWatchdog();
    board->Get_Gnss_StartBase(cmds);
    board->Get_Gnss_StartRover(cmds);
    board->Get_Gnss_Reset(cmds);
    board->Set_Gnss_ElevDgre(cmds, 10, 4);
    board->Set_Gnss_SatUse(cmds, 3, false, 1);
    board->Set_Gnss_Nmea(cmds, 0xFF, GNSS_FRQ_1HZ);
    board->Set_Gnss_PosFrq(cmds, GNSS_FRQ_5HZ);
    board->Send_Gnss_Obs(cmds, GNSS_FRQ_1HZ);
    board->Send_Gnss_Ephemeris(cmds, GNSS_FRQ_30S);
    board->Send_Gnss_EphemSat(cmds, 12);
    board->Get_Gnss_ElevMask(cmds);
    board->Send_Gnss_UnlogData(cmds);
    board->Get_Cmd_PassCom(cmds, 2);
    board->Set_GNSS_OEMBaud(cmds, 115200);
    board->Set_Cmd_RawData(cmds);
    EXPECT_TRUE(cmds.empty());
}

}  // namespace
