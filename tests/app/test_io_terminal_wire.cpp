// The command terminal against the real receiver component on the
// simulated board (a pseudo-terminal): the bytes "发送" puts on the wire as
// text and as hex, the option request answered by an option reply that
// opens the option list, the save file holding the received bytes as the
// board sent them, and the firmware upgrade taking the port from the
// component. The board's stream is quiet, so that every block the
// terminal gets is one the test sent.
// The component runtime first: Qt's keyword macros would rewrite names
// inside its templates.
#include "tests/app/rover_client_fixture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <algorithm>
#include <fstream>
#include <memory>
#include <string>

#include "app/command/CBoardCommandSender.h"
#include "app/config/CAppConfig.h"
#include "app/dialogs/CIOCommandDlg.h"
#include "app/dialogs/CReceiverOptions.h"
#include "app/log/CRawDataFile.h"
#include "app/upgrade/CFirmwareUpgrade.h"
#include "platform/ui/FileChooser.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UiThread.h"
#include "tests/app/ui/main_window_support.h"
#include "tests/support/TempFolder.h"

using namespace client_test;
using Dlg = CIOCommandDlg;
using tessary::sim::Bytes;

namespace {

Bytes B(std::initializer_list<int> v)
{
    Bytes out;
    for (int b : v)
        out.push_back(static_cast<uint8_t>(b));
    return out;
}
Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

class TerminalOnTheWire : public RoverClientFixture {
protected:
    TerminalOnTheWire() : RoverClientFixture(TeardownOrder::PumpThenClient, RoverBoard::Quiet) {}
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(RoverClientFixture::SetUp());
        config.ConnectPort = static_cast<int>(kSimulatedPort);
        config.ConnectBaud = 115200;
    }
    void CloseScreens() override
    {
        if (page && page->IsOpen())
            page->DestroyModeless();
        page.reset();
    }
    Dlg& Open(int boardType)
    {
        boardCommand = CBoardCommandSender::CreateBoardCommand(boardType);
        Dlg::Context c;
        c.commands.boardType = boardType;
        c.commands.boardCommand = boardCommand.get();
        c.commands.config = &config;
        c.boardName = u"Dovelan";
        c.rawFile = &rawFile;
        c.terminal = &terminal;
        page = std::make_unique<Dlg>(c);
        EXPECT_TRUE(page->CreateModeless());
        return *page;
    }
    void Choose(const char* text)
    {
        auto* combo = page->ItemAs<QComboBox>(Dlg::kComboCommand);
        const int row = combo->findText(QString::fromUtf8(text));
        ASSERT_GE(row, 0) << text;
        combo->setCurrentIndex(row);
        Q_EMIT combo->activated(row);
    }
    void Click(int id) { page->ItemAs<QAbstractButton>(id)->click(); }
    // What the board received after `count` bytes arrived (bounded wait).
    Bytes Wire(size_t count)
    {
        EXPECT_TRUE(rover.simulator.WaitForReceived(count, std::chrono::seconds(10)));
        return rover.simulator.Received();
    }

    CAppConfig config;
    CRawDataFile rawFile;
    Dlg::TerminalState terminal;
    std::unique_ptr<CBoardCommand> boardCommand;
    std::unique_ptr<Dlg> page;
};

TEST_F(TerminalOnTheWire, TextGoesOutWithCrLf)
{
    Open(2);
    Choose("BESTPOSB");
    Choose("PSRDOPB");
    rover.simulator.ClearReceived();
    Click(Dlg::kBtnSend);
    const std::string expected = "LOG BESTPOSB ONTIME 1\r\nLOG PSRDOPB ONTIME 1\r\n";
    EXPECT_EQ(Wire(expected.size()), B(expected));
    EXPECT_EQ(page->CommandText(), tessary::Utf8ToUtf16(expected));
}

TEST_F(TerminalOnTheWire, HexGoesOutAsTheNineteenBytes)
{
    Open(1);
    Choose("复位");
    Choose("主板信息");
    page->SetChecked(Dlg::kCheckHexSend, true);
    rover.simulator.ClearReceived();
    Click(Dlg::kBtnSend);
    const Bytes expected = B({0x02,
                              0x00,
                              0x58,
                              0x07,
                              0xFF,
                              0x03,
                              0x52,
                              0x45,
                              0x53,
                              0x45,
                              0x54,
                              0xE4,
                              0x03,
                              0x02,
                              0x28,
                              0x6F,
                              0x00,
                              0x97,
                              0x03});
    EXPECT_EQ(Wire(expected.size()), expected);
}

TEST_F(TerminalOnTheWire, OptionReplyOpensTheListAndBytesAreSavedAsSent)
{
    const std::string path = tessary::ProgramFolder() + "/SortData-wire.txt";
    ASSERT_TRUE(rawFile.Open(tessary::Utf8ToUtf16(path).c_str()));
    // Option request 02 00 4A 01 01 4C 03; reply: cmr input (bit 0) and Glonass (bit 32).
    const Bytes reply = B({0x02, 0x00, 0x4B, 0x15, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                           0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x64, 0x03});
    rover.simulator.AddReply(B({0x02, 0x00, 0x4A, 0x01, 0x01, 0x4C, 0x03}), reply);
    Open(1);
    page->ItemAs<QAbstractButton>(Dlg::kCheckSave)->click();
    page->ItemAs<QAbstractButton>(Dlg::kCheckHexShow)->click();
    Choose("接收机属性");
    page->SetChecked(Dlg::kCheckHexSend, true);
    std::u16string shown;
    {
        mainwnd_test::WhenShown<CReceiverOptions> ok([&](CReceiverOptions* dialog) {
            shown = dialog->ItemText(CReceiverOptions::kText);
            dialog->ItemAs<QAbstractButton>(tessary::ui::IDOK)->click();
        });
        Click(Dlg::kBtnSend);
        ASSERT_TRUE(tessary::ui::WaitWithUiPump([&] { return ok.Seen(); }, 10000));
    }
    EXPECT_NE(shown.find(u"cmr input:enable\n"), std::u16string::npos);
    EXPECT_NE(shown.find(u"Glonass:enable\n"), std::u16string::npos);
    EXPECT_NE(shown.find(u"L1Rtk10Hz:disable\n"), std::u16string::npos);
    // Bytes with zeros, as the board sends them.
    const Bytes more = B(std::string("AB\0CD\r\n\0", 8));
    rover.simulator.Send(more);
    const std::u16string hex = u"41 42 00 43 44 0D 0A 00 ";
    ASSERT_TRUE(tessary::ui::WaitWithUiPump(
        [&] {
            return terminal.text.size() >= hex.size() && terminal.text.substr(terminal.text.size() - hex.size()) == hex;
        },
        10000));
    ASSERT_TRUE(rawFile.Close());
    std::ifstream in(path, std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Bytes expected = reply;
    expected.insert(expected.end(), more.begin(), more.end());
    EXPECT_EQ(Bytes(saved.begin(), saved.end()), expected);
    ::remove(path.c_str());
}

TEST_F(TerminalOnTheWire, ShortReplyOpensNothing)
{
    const Bytes reply25 = B({0x02, 0x00, 0x4B, 0x14, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                             0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x03});
    rover.simulator.AddReply(B({0x02, 0x00, 0x4A, 0x01, 0x01, 0x4C, 0x03}), reply25);
    Open(1);
    page->ItemAs<QAbstractButton>(Dlg::kCheckHexShow)->click();
    Choose("接收机属性");
    page->SetChecked(Dlg::kCheckHexSend, true);
    mainwnd_test::WhenShown<CReceiverOptions> none([&](CReceiverOptions* dialog) { dialog->End(tessary::ui::IDOK); });
    Click(Dlg::kBtnSend);
    ASSERT_TRUE(tessary::ui::WaitWithUiPump([&] { return terminal.text.size() >= 25 * 3; }, 10000));
    tessary::ui::PumpUiEvents();
    EXPECT_FALSE(none.Seen());
}

// "升级板卡固件" with the program's upgrade: tracking stops, the image goes
// to the board over the connection's port (the board's canned answers), the
// result is shown, and tracking stays off.
TEST_F(TerminalOnTheWire, FirmwareUpgradeTakesThePortAndReportsTheBoardsResult)
{
    tessary::test::TempFolder folder("tessary-upgrade");
    Bytes image;
    for (int i = 0; i < 300; ++i)
        image.push_back(static_cast<uint8_t>(i * 5 + 1));
    const std::string path = folder.file("fw.timg");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    tessary::ui::ScopedFileChooserRecorder chooser(tessary::Utf8ToUtf16(path));

    // The packets worked out by hand: a timg image has no header packet, so
    // one data packet of 300 bytes at offset 0 (L = 306 = 01 32).
    const Bytes start = B({0x02, 0x28, 0x9B, 0x00, 0x06, 0x06, 0x02, 0x00, 0x00, 0x00, 0x00, 0xD1, 0x03});
    Bytes data = B({0x02, 0x28, 0x9B, 0x01, 0x32, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00});
    data.insert(data.end(), image.begin(), image.end());
    unsigned sum = 0;
    for (size_t i = 1; i < data.size(); ++i)
        sum += data[i];
    data.push_back(static_cast<uint8_t>(sum & 0xFF));
    data.push_back(0x03);
    const Bytes status = B({0x02, 0x28, 0x9B, 0x00, 0x02, 0x07, 0x00, 0xCC, 0x03});
    // The board's answers: start, chunk and status 6 ("done").
    rover.simulator.AddReply(start, B({0x02, 0x00, 0x9F, 0x00, 0x03, 0x06, 0x02, 0x00, 0xAA, 0x03}));
    rover.simulator.AddReply(data,
                             B({0x02, 0x00, 0x9F, 0x00, 0x07, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xAC, 0x03}));
    rover.simulator.AddReply(status, B({0x02, 0x00, 0x9F, 0x00, 0x04, 0x07, 0x00, 0x00, 0x06, 0xB0, 0x03}));

    // No settling and no flash wait: the canned board answers at once, and
    // always within a reply time-out that a busy machine cannot reach.
    CFirmwareUpgrade::Timing quick;
    quick.settleMs = 0;
    quick.flashWaitMs = 0;
    quick.replyTimeoutMs = 30000;
    CFirmwareUpgrade::GetInstance().SetTiming(quick);
    struct Restore {
        ~Restore() { CFirmwareUpgrade::GetInstance().SetTiming(CFirmwareUpgrade::Timing()); }
    } restore;

    Open(1);
    rover.simulator.ClearReceived();
    tessary::ui::ScopedMessageBoxRecorder boxes(tessary::ui::IDOK);
    Choose("升级板卡固件");

    ASSERT_EQ(boxes.Calls().size(), 2u);
    EXPECT_EQ(boxes.Calls()[1].text, u"done");
    EXPECT_EQ(boxes.Calls()[1].caption, tessary::Utf8ToUtf16("提示"));
    EXPECT_FALSE(client->IsTracking()) << "tracking stopped and not started again";
    const Bytes wire = rover.simulator.Received();
    Bytes expected = start;
    expected.insert(expected.end(), data.begin(), data.end());
    expected.insert(expected.end(), status.begin(), status.end());
    const auto at = std::search(wire.begin(), wire.end(), start.begin(), start.end());
    ASSERT_NE(at, wire.end());
    EXPECT_EQ(Bytes(at, wire.end()), expected);
}

}  // namespace
