// The main window's screen buttons follow the receiver as soon as its
// tracking changes, not only when the window is painted again: at the
// opening, when the receiver is unplugged (the component's status and
// error events, from its own thread), and after a connection or a
// disconnection made on the "连接" screen. A user's first click then does
// what the buttons show.
// The program's headers first: they reach the component runtime, whose
// templates name a member "slots", which Qt's keyword macro would erase.
#include "app/dialogs/CConnectionDlg.h"
#include "app/dialogs/CDeviceInfoDlg.h"
#include "app/dialogs/CMainWndDlg.h"
#include "app/dialogs/CSkyplotDlg.h"
#include "main_window_fixture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <thread>

#include "platform/ui/MessageBox.h"
#include "ui_test_util.h"

using mainwnd_test::JournalChannel;
using mainwnd_test::OpenScreenAndGoBack;
using mainwnd_test::WhenShown;

namespace {

class MainWindowButtons : public mainwnd_test::MainWindowOnFakes {
protected:
    void SetUp() override
    {
        MainWindowOnFakes::SetUp();
        channel.oem_type = 4;
    }
    CMainWndDlg& OpenWithChannel()
    {
        CMainWndDlg& w = Make();
        w.SetCommandChannel(&channel);
        EXPECT_TRUE(w.CreateModeless());
        return w;
    }
    // Every tracking-only button is `enabled`, the others always.
    void ExpectButtons(bool enabled)
    {
        for (int id : mainwnd_test::kTrackingButtons)
            EXPECT_EQ(window->IsItemEnabled(id), enabled) << id;
        for (int id : {CMainWndDlg::kBtnConnect, CMainWndDlg::kBtnExit, CMainWndDlg::kBtnClose, CMainWndDlg::kBtnHide})
            EXPECT_TRUE(window->IsItemEnabled(id)) << id;
    }
    bool ButtonsAre(bool enabled) const { return mainwnd_test::TrackingButtonsAre(*window, enabled); }
    // What the component reports on its own thread when the receiver's port
    // is lost: the status drops, then GPSDisconnected.
    void UnplugFromComponent()
    {
        receiver.tracking = false;
        std::thread component([this] {
            CComBSTR none(u"");
            window->OnGPSStatus(NoOperation, none);
            CComBSTR text(u"GPS未连接");
            window->OnGPSErrorCode(GPSDisconnected, text);
        });
        component.join();
    }

    JournalChannel channel{journal};
    tessary::ui::ScopedMessageBoxRecorder boxes;
};

}  // namespace

TEST_F(MainWindowButtons, TheyShowTheTrackingStateAtTheOpeningBeforeAnyPaint)
{
    for (bool tracking : {true, false}) {
        SCOPED_TRACE(tracking);
        receiver.tracking = tracking;
        OpenWithChannel();
        ExpectButtons(tracking);
        window.reset();
    }
}

TEST_F(MainWindowButtons, AnUnpluggedReceiverGreysThemAtOnceAndTheFirstClickOpensNothing)
{
    receiver.tracking = true;
    CMainWndDlg& w = OpenWithChannel();
    mainwnd_test::WaitUntilPainted(w);
    ASSERT_TRUE(ButtonsAre(true));

    UnplugFromComponent();
    EXPECT_TRUE(uitest::WaitUntil([&] { return ButtonsAre(false); })) << "without waiting for a repaint";
    ExpectButtons(false);
    WhenShown<CDeviceInfoDlg> device([](CDeviceInfoDlg* screen) { screen->End(tessary::ui::IDCANCEL); });
    w.ItemAs<QAbstractButton>(CMainWndDlg::kBtnDevice)->click();
    uitest::WaitUntil([] { return false; }, 100);
    EXPECT_FALSE(device.Seen()) << "a grey button opens nothing";
    ExpectButtons(false);
}

TEST_F(MainWindowButtons, AConnectionOnTheConnectionScreenEnablesThemAndTheFirstClickOnTheSkyPlotOpensIt)
{
    CMainWndDlg& w = OpenWithChannel();
    mainwnd_test::WaitUntilPainted(w);
    ASSERT_TRUE(ButtonsAre(false));

    ASSERT_TRUE(mainwnd_test::UseConnectionScreen(w, CConnectionDlg::kBtnConnect));
    ASSERT_TRUE(receiver.tracking.load());
    // Right after the screen: no event has run since, no paint among them.
    ExpectButtons(true);
    EXPECT_TRUE(OpenScreenAndGoBack(w, CMainWndDlg::kBtnSkyplot, w.SkyplotDlg(), CSkyplotDlg::kBtnBack))
        << "the first click opens the sky plot";

    ASSERT_TRUE(mainwnd_test::UseConnectionScreen(w, CConnectionDlg::kBtnDisconnect));
    ASSERT_FALSE(receiver.tracking.load());
    ExpectButtons(false);
}
