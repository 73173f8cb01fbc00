// The output settings page against the real receiver component on the
// simulated board (a pseudo-terminal): "设置" on the dollar-J board puts its
// sentences and the save command on the wire after the receiver-side stop,
// and the receiver client's tracking stop runs the page's raw-output
// switch-off through its hook until the main window takes the hook away.
// The component runtime first: Qt's keyword macros would rewrite names
// inside its templates.
#include "tests/app/rover_client_fixture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <chrono>
#include <memory>
#include <string>

#include "app/command/CCommandChannel.h"
#include "app/config/CAppConfig.h"
#include "app/dialogs/CIONmeaConfigDlg.h"
#include "app/dialogs/CMainWndDlg.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UiThread.h"
#include "tests/app/ui/main_window_support.h"
#include "tests/support/TempFolder.h"

using namespace client_test;
using Page = CIONmeaConfigDlg;
using Lines = std::vector<std::string>;

namespace {

// The receiver client's channel, each call written into the journal first.
class RecordedClientChannel : public CCommandChannel {
public:
    explicit RecordedClientChannel(mainwnd_test::Journal& journal) : m_journal(journal) {}
    void SendGnssUnlogData() override
    {
        m_journal.Add("SendGnssUnlogData");
        Client().SendGnssUnlogData();
    }
    void SetGnssBin(BOOL on) override
    {
        m_journal.Add(on ? "SetGnssBin 1" : "SetGnssBin 0");
        Client().SetGnssBin(on);
    }
    void SendCommand(const std::u16string& text, BOOL hex) override
    {
        m_journal.Add((hex ? "hex " : "text ") + tessary::Utf16ToUtf8(text));
        Client().SendCommand(text, hex);
    }
    int GetOEMType() override { return Client().GetOEMType(); }

private:
    static CCommandChannel& Client() { return CReceiverClientChannel::Instance(); }
    mainwnd_test::Journal& m_journal;
};

class NmeaPageOnTheWire : public RoverClientFixture {
protected:
    NmeaPageOnTheWire() : RoverClientFixture(TeardownOrder::PumpThenClient, RoverBoard::Quiet) {}
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(RoverClientFixture::SetUp());
        config.Load(folder.wide("Appconfig.xml").c_str());
        config.ConnectPort = static_cast<int>(kSimulatedPort);
        config.ConnectBaud = 115200;
        window = std::make_unique<CMainWndDlg>();
        window->SetEnvironment(folder.wide(""), &config, QRect(0, 500, 480, 140));
        window->SetCommandChannel(&channel);
    }
    void CloseScreens() override
    {
        if (window && Page().IsOpen())
            Page().DestroyModeless();
        window.reset();
    }
    CIONmeaConfigDlg& Page() { return window->NmeaConfigDlg(); }
    void SetBoardType(int boardType)
    {
        window->SetBoardType(boardType);
        window->CreateBoardCommand();
    }
    void Click(int id) { Page().ItemAs<QAbstractButton>(id)->click(); }
    std::string Wire() const
    {
        const tessary::sim::Bytes bytes = rover.simulator.Received();
        return std::string(bytes.begin(), bytes.end());
    }
    bool WireHas(const std::string& text, int timeoutMs = 10000)
    {
        return tessary::ui::WaitWithUiPump([&] { return Wire().find(text) != std::string::npos; }, timeoutMs);
    }

    tessary::test::TempFolder folder{"tessary-nmea-wire"};
    CAppConfig config;
    mainwnd_test::Journal journal;
    RecordedClientChannel channel{journal};
    std::unique_ptr<CMainWndDlg> window;
};

TEST_F(NmeaPageOnTheWire, SetOnTheDollarJBoardSendsTheSentencesAfterTheStop)
{
    SetBoardType(4);
    Page().SetSleeper([](DWORD) {});
    ASSERT_TRUE(Page().CreateModeless());
    // Only GGA and RMC, both at "2Hz".
    for (int i = 0; i < Page::kSentenceCount; ++i) {
        const Page::Sentence& s = Page::SentenceAt(i);
        const bool want = s.isOutput == &CNmeaOutputInfo::IsOutputGGA || s.isOutput == &CNmeaOutputInfo::IsOutputRMC;
        if (Page().IsChecked(s.check) != want)
            Click(s.check);
        if (want)
            Page().ComboSelect(s.combo, 0);
    }
    rover.simulator.ClearReceived();
    tessary::ui::ScopedMessageBoxRecorder boxes;
    Click(Page::kBtnSet);
    EXPECT_TRUE(boxes.Calls().empty());

    const std::string sentences = "$JASC,GPGGA,2.0\r\n$JASC,GPRMC,2.0\r\n$JSAVE\r\n";
    ASSERT_TRUE(WireHas("$JSAVE\r\n"));
    const std::string wire = Wire();
    ASSERT_GE(wire.size(), sentences.size());
    EXPECT_EQ(wire.substr(wire.size() - sentences.size()), sentences);
    // Before them only what the receiver-side stop put there.
    EXPECT_EQ(wire.find("$J"), wire.size() - sentences.size());
    EXPECT_EQ(journal.Calls(),
              (Lines{"SendGnssUnlogData",
                     "SetGnssBin 0",
                     "text $JASC,GPGGA,2.0\r\n",
                     "text $JASC,GPRMC,2.0\r\n",
                     "text $JSAVE\r\n"}));

    CAppConfig stored;
    ASSERT_TRUE(stored.Load(folder.wide("Appconfig.xml").c_str()));
    stored.ConnectPort = static_cast<int>(kSimulatedPort);
    CNmeaOutputInfo record{};
    ASSERT_TRUE(stored.GetNmeaOutputInfo(record));
    EXPECT_EQ(record.Port, 7);
    EXPECT_EQ(record.Baud, 115200);
    EXPECT_EQ(record.IsOutputNMEA, 1);
    EXPECT_EQ(record.IsOutputRaw, 0);
    EXPECT_EQ(record.IsOutputGGA, 1);
    EXPECT_EQ(record.IsOutputRMC, 1);
    EXPECT_EQ(record.IsOutputGSV, 0);
    EXPECT_EQ(record.OutputRateGGA, 0);
    EXPECT_EQ(record.OutputRateRMC, 0);
}

TEST_F(NmeaPageOnTheWire, TrackingStopSwitchesRawOutputOffUntilTheHookIsRemoved)
{
    SetBoardType(2);
    // The switch-off's last wait lasts until its text is on the wire, while
    // the board still listens.
    bool unlogOnWire = false;
    Page().SetSleeper([&](DWORD ms) {
        if (ms == Page::kRawOffWaitMs)
            unlogOnWire = WireHas("UNLOG RANGECMPB\r\n");
    });
    ASSERT_TRUE(Page().CreateModeless());
    ASSERT_FALSE(Page().IsChecked(Page::kCheckRaw));
    Page().InstallStopRawOutputHook();
    rover.simulator.ClearReceived();
    EXPECT_TRUE(client->StopTracking());
    EXPECT_TRUE(unlogOnWire);
    const Lines calls = journal.Calls();
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls.front(), "SendGnssUnlogData");
    EXPECT_EQ(calls[calls.size() - 2], "text SAVECONFIG\r\n");
    EXPECT_EQ(calls.back(), "text UNLOG RANGECMPB\r\n");
    const std::string wire = Wire();
    const size_t on = wire.find("LOG RANGECMPB ONTIME 5.000000\r\n");
    ASSERT_NE(on, std::string::npos);
    EXPECT_LT(on, wire.find("UNLOG RANGECMPB\r\n"));

    // The main window takes the hook away before it goes: a stop afterwards
    // reaches nothing of it.
    Page().DestroyModeless();
    window.reset();
    journal.Clear();
    ASSERT_TRUE(client->StartTracking());
    EXPECT_TRUE(client->StopTracking());
    EXPECT_TRUE(journal.Lines().empty());
}

}  // namespace
