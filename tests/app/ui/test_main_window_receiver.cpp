// The main window's screen buttons over the real receiver client and
// component, as a user meets them: the receiver connected on the "连接"
// screen (a simulated board on COM6), then unplugged (its pseudo-terminal
// goes away): the buttons grey at once, without a repaint; plugged in again
// and connected on the screen: the first click on "星空图" opens the sky plot.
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
