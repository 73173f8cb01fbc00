// The main window's screen buttons over the real receiver client and
// component, as a user meets them: the receiver connected on the "连接"
// screen (a simulated board on COM6), then unplugged (its pseudo-terminal
// goes away): the buttons grey at once, without a repaint; plugged in again
// and connected on the screen: the first click on "星空图" opens the sky plot.
// And "断开" on that screen: the log/unlog board's output programming that
// stopping tracking sends reaches the board whole before the port closes.
//
// The component reads its profile from the program folder, so this program
// lives in the receiver-client tests' folder and takes turns in it.
// The component runtime first: Qt's keyword macros would rewrite names
// inside its templates.
#include "tests/app/rover_client_fixture.h"

#include "app/config/CAppConfig.h"
#include "app/dialogs/CConnectionDlg.h"
#include "app/dialogs/CMainWndDlg.h"
#include "app/dialogs/CSkyplotDlg.h"
#include "tests/app/ui/main_window_fixture.h"
#include "tests/platform/temp_folder.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <memory>

#include "platform/ui/MessageBox.h"
#include "ui_test_util.h"

using namespace client_test;

namespace {

class MainWindowOnTheComponent : public RoverClientFixture {
protected:
    MainWindowOnTheComponent()
        : RoverClientFixture(TeardownOrder::PumpThenClient, RoverBoard::Playing, ClientTracking::NotStarted)
    {
    }
    void MapPorts() override { ASSERT_NO_FATAL_FAILURE(PlugIn()); }
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(RoverClientFixture::SetUp());
        ASSERT_FALSE(client->IsTracking());
        const std::string program = folder.path() + "/";
        config.Load(tessary::Utf8ToUtf16(program + "Appconfig.xml").c_str());
        window = std::make_unique<CMainWndDlg>();
        window->SetEnvironment(tessary::Utf8ToUtf16(program), &config, QRect(0, 500, 480, 140));
        window->SetConnectCall([] { return GPRSManagerFailed; });
        ASSERT_TRUE(window->CreateModeless());
    }
    void CloseScreens() override
    {
        if (window && window->IsOpen())
            window->DestroyModeless();
    }
    // The window outlives the last pump.
    void ReleaseBeforeClient() override { window.reset(); }

    // A board on a pseudo-terminal of its own, COM6.
    void PlugIn()
    {
        board = std::make_unique<tessary::sim::ReceiverSimulator>();
        ASSERT_TRUE(board->Open());
        ASSERT_EQ(
            tessary::RegPutString(
                HKEY_LOCAL_MACHINE, u"Software\\Tessary\\Ports", u"COM6", tessary::Utf8ToUtf16(board->DevicePath())),
            ERROR_SUCCESS);
        const std::string epoch = RoverEpoch(false);
        board->SetStream(
            tessary::sim::Bytes(epoch.begin(), epoch.end()), {tessary::sim::Pacing::Kind::EpochsPerSecond, 20.0}, true);
        board->Start();
    }
    // What the board on COM6 received so far, as text.
    std::string Wire() const
    {
        const tessary::sim::Bytes bytes = board->Received();
        return std::string(bytes.begin(), bytes.end());
    }
    // "连接" on the connection screen with COM6.
    bool Connect()
    {
        return mainwnd_test::UseConnectionScreen(*window, CConnectionDlg::kBtnConnect, [](CConnectionDlg* screen) {
            QComboBox* ports = screen->ItemAs<QComboBox>(CConnectionDlg::kListPort);
            const int row = ports->findText(QStringLiteral("COM6"));
            ASSERT_GE(row, 0);
            ports->setCurrentIndex(row);
            Q_EMIT ports->activated(row);
        });
    }

    TempFolder folder;
    CAppConfig config;
    std::unique_ptr<tessary::sim::ReceiverSimulator> board;
    std::unique_ptr<CMainWndDlg> window;
    tessary::ui::ScopedMessageBoxRecorder boxes;
};

}  // namespace

TEST_F(MainWindowOnTheComponent, TheButtonsFollowAnUnpluggedAndReconnectedReceiver)
{
    CMainWndDlg& w = *window;
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(client->IsTracking());
    EXPECT_TRUE(mainwnd_test::TrackingButtonsAre(w, true)) << "right after the screen";
    mainwnd_test::WaitUntilPainted(w);

    board.reset();  // unplugged: the far end of the line goes
    EXPECT_TRUE(uitest::WaitUntil([&] { return mainwnd_test::TrackingButtonsAre(w, false); }, 20000))
        << "the lost port greys the buttons without a repaint";
    EXPECT_FALSE(client->IsTracking());

    ASSERT_NO_FATAL_FAILURE(PlugIn());
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(client->IsTracking());
    EXPECT_TRUE(mainwnd_test::TrackingButtonsAre(w, true));
    EXPECT_TRUE(mainwnd_test::OpenScreenAndGoBack(w, CMainWndDlg::kBtnSkyplot, w.SkyplotDlg(), CSkyplotDlg::kBtnBack))
        << "the first click opens the sky plot";
}

// The log/unlog board's default output record (GGA, GSV at 0.2 Hz, RMC, VTG,
// GST and GSA) as lines, worked out by hand from the record, then the save.
const std::string kOutputProgramming = "UNLOGALL THISPORT\r\n"
                                       "RTKTIMEOUT 10\r\n"
                                       "PSRDIFFTIMEOUT 10\r\n"
                                       "LOG RANGECMPB ONTIME 5.000000\r\n"
                                       "LOG GPGGA ONTIME 1.0\r\n"
                                       "LOG GPGSV ONTIME 5.0\r\n"
                                       "LOG GPRMC ONTIME 1.0\r\n"
                                       "LOG GPVTG ONTIME 1.0\r\n"
                                       "LOG GPGST ONTIME 1.0\r\n"
                                       "LOG GPGSA ONTIME 1.0\r\n"
                                       "SAVECONFIG\r\n";

// "断开" with the main window open and raw output off: stopping tracking
// sends the output programming again and then switches raw observations
// off; all of it reaches the board before the port closes, the save and the
// switch-off included. The board is programmed at the connection first.
TEST_F(MainWindowOnTheComponent, TheDisconnectLetsTheBoardKeepItsWholeProgramming)
{
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(client->IsTracking());
    ASSERT_TRUE(uitest::WaitUntil([&] { return Wire().find(kOutputProgramming) != std::string::npos; }, 20000))
        << "programmed at the connection: " << Wire();
    board->ClearReceived();

    ASSERT_TRUE(mainwnd_test::UseConnectionScreen(*window, CConnectionDlg::kBtnDisconnect));
    EXPECT_FALSE(client->IsTracking());
    const std::string expected = kOutputProgramming + "UNLOG RANGECMPB\r\n";
    EXPECT_TRUE(uitest::WaitUntil([&] { return Wire().find(expected) != std::string::npos; }))
        << "after the disconnect the board received: " << Wire();
}
