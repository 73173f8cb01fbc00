// The connection screen (dialog 180) on the offscreen platform over a
// recording receiver and command channel: the opening selections, a good
// connection (stored choice, board type, output programming), a refused
// one, and the disconnect steps in their order.
#include "app/dialogs/CConnectionDlg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/command/CCommandChannel.h"
#include "app/config/CAppConfig.h"
#include "app/dialogs/CMainWndDlg.h"
#include "app/forward/CDataForwarding.h"
#include "connection_dlg_support.h"
#include "main_window_support.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UiThread.h"
#include "tests/app/app_test_util.h"
#include "ui_test_util.h"

using mainwnd_test::FakeReceiver;
using mainwnd_test::Journal;
using mainwnd_test::JournalChannel;
using uitest::U;

namespace {

using Dlg = CConnectionDlg;
using Lines = std::vector<std::string>;

class ConnectionScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        tessary::ui::SetScreenSize(480, 640);
        config.Load(folder.wide("Appconfig.xml").c_str());
        window = std::make_unique<CMainWndDlg>();
        window->SetEnvironment(U(folder.path().c_str()), &config, QRect(0, 500, 480, 140));
        window->SetReceiver(&receiver);
        window->SetCommandChannel(&channel);
        channel.oem_type = 4;
        dlg.SetMainWindow(window.get());
        dlg.SetReceiver(&receiver);
        dlg.SetSettleWait(0);
        previous = tessary::ui::SetMessageBoxInterceptor([this](const tessary::ui::MessageBoxCall& call) {
            boxes.push_back(tessary::Utf16ToUtf8(call.text) + " / " + tessary::Utf16ToUtf8(call.caption));
            return tessary::ui::IDOK;
        });
    }
    void TearDown() override
    {
        if (dlg.IsOpen())
            dlg.DestroyModeless();
        tessary::ui::SetMessageBoxInterceptor(previous);
        CTransportationDlg::StopForwarding();
    }
    void Open() { ASSERT_TRUE(dlg.CreateModeless()); }
    void Click(int id) { dlg.ItemAs<QAbstractButton>(id)->click(); }
    void Choose(int id, const char* text)
    {
        QComboBox* box = dlg.ItemAs<QComboBox>(id);
        const int row = box->findText(QString::fromUtf8(text));
        ASSERT_GE(row, 0) << text;
        box->setCurrentIndex(row);
    }
    std::string Selected(int id) const { return tessary::Utf16ToUtf8(dlg.ComboText(id, dlg.ComboSelected(id))); }
    void ExpectConnectedState(bool connected) { connection_test::ExpectConnectedState(dlg, connected); }

    AppFolder folder;
    Journal journal;
    FakeReceiver receiver{journal};
    JournalChannel channel{journal};
    CAppConfig config;
    std::unique_ptr<CMainWndDlg> window;
    std::vector<std::string> boxes;
    tessary::ui::MessageBoxInterceptor previous;
    Dlg dlg;
};

TEST_F(ConnectionScreen, OpeningSelectionsFollowTheStoredValuesAndTheBoardType)
{
    const struct {
        const char* what;
        int stored_port;
        int board_type;
        int stored_device_row;
        int record_baud;  // 0: no record for the port
        const char* port;
        const char* device;
        const char* baud;
    } cases[] = {
        {"port 3 is shown as COM1", 3, 4, 0, 0, "COM1", "Dovel", "9600"},
        {"binary board without a record", 5, 1, 0, 0, "COM5(Virtual)", "Dovelan", "38400"},
        {"log/unlog board without a record", 6, 2, 1, 0, "COM6", "Dovelix", "115200"},
        {"board type 0: the stored row", 4, 0, 2, 0, "COM4(Virtual)", "Dovelan", "9600"},
        {"the record's baud", 4, 4, 0, 57600, "COM4(Virtual)", "Dovel", "57600"},
        {"a record baud not in the list", 1, 2, 0, 1234, "COM1", "Dovelix", "115200"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        config.ConnectPort = c.stored_port;
        config.ConnectDeviceType = c.stored_device_row;
        config.NmeaOutputMap.clear();
        if (c.record_baud) {
            CNmeaOutputInfo info;
            InitNmeaOutputInfo(info);
            info.Port = c.stored_port;
            info.Baud = c.record_baud;
            config.NmeaOutputMap.emplace(c.stored_port, info);
        }
        window->SetBoardType(c.board_type);
        Open();
        EXPECT_EQ(Selected(Dlg::kListPort), c.port);
        EXPECT_EQ(Selected(Dlg::kListDeviceType), c.device);
        EXPECT_EQ(Selected(Dlg::kListBaud), c.baud);
        ExpectConnectedState(false);
        dlg.DestroyModeless();
    }
}

TEST_F(ConnectionScreen, AGoodConnectionStoresTheChoiceAndProgramsThePortsOutputs)
{
    Open();
    EXPECT_TRUE(uitest::SaveScreenshot(&dlg, "CConnectionDlg-not-connected"));
    Choose(Dlg::kListPort, "COM4(Virtual)");
    Choose(Dlg::kListDeviceType, "Dovel");
    EXPECT_EQ(Selected(Dlg::kListBaud), "9600");  // the model's default
    journal.Clear();
    Click(Dlg::kBtnConnect);
    EXPECT_TRUE(boxes.empty());
    const Lines calls = journal.Calls();
    ASSERT_GE(calls.size(), 8u);
    EXPECT_EQ(calls[0], "SetCommPort 4");
    EXPECT_EQ(calls[1], "SetCommBaud 9600");
    EXPECT_EQ(calls[4], "StartTracking");
    // The port's default record: output stopped, then the sentences, saved.
    EXPECT_EQ(calls[5], "SendGnssUnlogData");
    EXPECT_EQ(calls[6], "SetGnssBin 0");
    EXPECT_EQ(calls[7], "text $JASC,GPGGA,1.0\r\n");
    EXPECT_EQ(calls.back(), "text $JSAVE\r\n");
    EXPECT_EQ(window->GetBoardType(), 4);
    ASSERT_NE(window->BoardCommand(), nullptr);
    ExpectConnectedState(true);
    EXPECT_TRUE(uitest::SaveScreenshot(&dlg, "CConnectionDlg-connected"));

    connection_test::ExpectStoredConnection(folder.wide("Appconfig.xml"), 1, 4, 9600);

    // Opened again while tracking: the connected state.
    dlg.DestroyModeless();
    Open();
    ExpectConnectedState(true);
}

TEST_F(ConnectionScreen, APortThatCannotBeOpenedSavesAndSendsNothing)
{
    receiver.start_tracks = false;
    const std::string before = FileExists(folder.file("Appconfig.xml")) ? ReadFile(folder.file("Appconfig.xml")) : "";
    Open();
    Choose(Dlg::kListPort, "COM6");
    journal.Clear();
    Click(Dlg::kBtnConnect);
    EXPECT_EQ(boxes, Lines{"当前端口不存在或已打开！ / 提示"});
    EXPECT_EQ(journal.Calls(),
              (Lines{"SetCommPort 6", "SetCommBaud 9600", "SetCommPort 6", "SetCommBaud 9600", "StartTracking"}));
    EXPECT_EQ(FileExists(folder.file("Appconfig.xml")) ? ReadFile(folder.file("Appconfig.xml")) : "", before);
    EXPECT_TRUE(dlg.IsItemEnabled(Dlg::kBtnConnect));
    ExpectConnectedState(false);
}

TEST_F(ConnectionScreen, DisconnectWhileTrackingStopsEverythingInOrder)
{
    receiver.tracking = true;
    config.IsAutoLogin = 0;
    window->SetCorrectionsFlowing(TRUE);
    CDataForwarding::GetInstance().SetStarted(true);
    dlg.SetClearSatellites([this] { journal.Add("ClearSatellites"); });
    // What the other steps had done when the receiver is stopped.
    bool timer_killed = false, flowing = true, forwarding = true;
    receiver.on_stop_tracking = [&] {
        timer_killed = window->IsAutoLoginTimerKilled();
        flowing = window->IsCorrectionsFlowing() != FALSE;
        forwarding = CDataForwarding::GetInstance().IsStarted();
    };
    Open();
    ExpectConnectedState(true);
    journal.Clear();
    Click(Dlg::kBtnDisconnect);
    EXPECT_EQ(journal.Calls(), (Lines{"ClearSatellites", "StopTracking"}));
    EXPECT_TRUE(timer_killed);
    EXPECT_FALSE(flowing);
    EXPECT_FALSE(forwarding);
    ExpectConnectedState(false);

    // Not tracking: only the refresh.
    journal.Clear();
    Click(Dlg::kBtnDisconnect);
    EXPECT_TRUE(journal.Calls().empty());
    ExpectConnectedState(false);
}

// The component's stop of tracking writes what is queued for the board
// before it lets the port go, pumping the interface meanwhile: so does the
// fake's, and the port refuses a start until it is let go. Whatever the
// screen offers meanwhile is used; it offers nothing, so no start fails on
// the held port, no second stop runs and the screen stays. Once the port is
// let go "连接" connects.
TEST_F(ConnectionScreen, WhileTheStopHoldsThePortTheScreenOffersNothing)
{
    receiver.tracking = true;
    connection_test::Offered during;
    bool used = false;
    receiver.on_stop_tracking = [&] {
        receiver.tracking = false;  // the component's answer from here on
        receiver.start_tracks = false;
        tessary::ui::PostToUi(&dlg, [&] {
            during = connection_test::UseWhatIsOffered(dlg);
            used = true;
        });
        EXPECT_TRUE(tessary::ui::WaitWithUiPump([&] { return used; }, 10000));
        receiver.start_tracks = true;
    };
    Open();
    journal.Clear();
    Click(Dlg::kBtnDisconnect);
    ASSERT_TRUE(used);
    EXPECT_EQ(during.enabled, std::vector<int>{});
    EXPECT_FALSE(during.closed);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(journal.Calls(), Lines{"StopTracking"});
    ASSERT_TRUE(dlg.IsOpen());
    EXPECT_TRUE(dlg.isVisible());
    ExpectConnectedState(false);

    journal.Clear();
    Click(Dlg::kBtnConnect);
    EXPECT_TRUE(boxes.empty());
    const Lines calls = journal.Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "StartTracking"), 1);
    EXPECT_TRUE(receiver.IsTracking());
    ExpectConnectedState(true);
}

TEST_F(ConnectionScreen, PortNumbersAndBoardTypesOfTheRows)
{
    EXPECT_EQ(Dlg::PortNumber(u"COM4(Virtual)"), 4);
    EXPECT_EQ(Dlg::PortNumber(u"COM1"), 1);
    EXPECT_EQ(Dlg::PortNumber(u"COM"), 0);
    EXPECT_EQ(Dlg::BoardTypeOfRow(0), 2);
    EXPECT_EQ(Dlg::BoardTypeOfRow(1), 4);
    EXPECT_EQ(Dlg::BoardTypeOfRow(2), 1);
    EXPECT_EQ(Dlg::BoardTypeOfRow(7), 4);
}

}  // namespace
