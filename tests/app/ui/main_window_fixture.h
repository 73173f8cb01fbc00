// The main window's tests on the fakes of main_window_support.h: a program
// folder of the test's own (with Appconfig.xml and the registry store), the
// recording shell, the fake receiver, cellular connect and board, and short
// waits. The timers are left to the tests (they call OnTimer themselves).
// Beside it, what the tests of the screen buttons share with those on the
// real component.
#pragma once

#include "app/config/CAppConfig.h"
#include "app/dialogs/CConnectionDlg.h"
#include "app/dialogs/CMainWndDlg.h"
#include "main_window_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QEvent>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/ui/Screen.h"
#include "platform/ui/Shell.h"
#include "tests/app/app_test_util.h"
#include "ui_test_util.h"

namespace mainwnd_test {

// The buttons enabled only while the receiver tracks.
constexpr int kTrackingButtons[] = {CMainWndDlg::kBtnDevice,
                                    CMainWndDlg::kBtnSkyplot,
                                    CMainWndDlg::kBtnNtrip,
                                    CMainWndDlg::kBtnForward,
                                    CMainWndDlg::kBtnIo,
                                    CMainWndDlg::kBtnServers};

// Every tracking-only button of `window` is `enabled`.
inline bool TrackingButtonsAre(const CMainWndDlg& window, bool enabled)
{
    for (int id : kTrackingButtons) {
        if (window.IsItemEnabled(id) != enabled)
            return false;
    }
    return true;
}

// Counts the paints of a widget.
class PaintCount : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

// The widget on the screen, painted, with nothing more to paint: from here
// on only a change makes it paint again.
inline void WaitUntilPainted(QWidget& widget)
{
    PaintCount paints;
    widget.installEventFilter(&paints);
    EXPECT_TRUE(uitest::WaitUntil([&] { return paints.count > 0; }));
    int seen = -1;
    uitest::WaitUntil([&] {
        const bool settled = paints.count == seen;
        seen = paints.count;
        return settled;
    });
    widget.removeEventFilter(&paints);
}

// "连接" on the main window; on the connection screen `prepare`, then
// `button` ("连接" or "断开"), then "后退". True when the screen showed.
inline bool UseConnectionScreen(CMainWndDlg& window, int button,
                                const std::function<void(CConnectionDlg*)>& prepare = {})
{
    WhenShown<CConnectionDlg> use([&](CConnectionDlg* screen) {
        if (prepare)
            prepare(screen);
        screen->ItemAs<QAbstractButton>(button)->click();
        screen->ItemAs<QAbstractButton>(CConnectionDlg::kBtnBack)->click();
    });
    window.ItemAs<QAbstractButton>(CMainWndDlg::kBtnConnect)->click();  // returns when the screen is closed
    return use.Seen();
}

class MainWindowOnFakes : public ::testing::Test {
protected:
    void SetUp() override
    {
        tessary::ui::SetScreenSize(480, 640);
        tessary::ui::SetShell(&shell);
        config.Load(folder.wide("Appconfig.xml").c_str());
        config.ConnectPort = 3;
        config.ConnectBaud = 115200;
        config.CORSIP = u"caster.example";
        config.CORSPort = 2101;
        config.CORSUserName = u"user";
        config.CORSPassword = u"secret";
        config.CORSSource = u"MOUNT";
    }
    void TearDown() override
    {
        window.reset();
        tessary::ui::SetShell(nullptr);
    }

    // A window with the fakes and short waits; the timers are left to the
    // test (it calls OnTimer itself).
    CMainWndDlg& Make()
    {
        window = std::make_unique<CMainWndDlg>();
        window->SetEnvironment(uitest::U(folder.path().c_str()), &config, QRect(0, 500, 480, 140));
        window->SetReceiver(&receiver);
        window->SetConnectCall([this] {
            journal.Add("ConnectSync");
            return static_cast<GPRSManagerErrorCode>(connect_result.load());
        });
        CMainWndDlg::Timing timing;
        timing.timerPeriodMs = 3600 * 1000;
        timing.reconnectWaitMs = 2;
        timing.settleWaitMs = 0;
        window->SetTiming(timing);
        return *window;
    }
    CMainWndDlg& Open()
    {
        CMainWndDlg& w = Make();
        EXPECT_TRUE(w.CreateModeless());
        return w;
    }

    void Error(LONG code, const std::u16string& text)
    {
        CComBSTR b(text);
        window->OnGPSErrorCode(code, b);
    }
    // The same from a component thread.
    void ErrorFromComponent(LONG code, const std::u16string& text)
    {
        std::thread component([&] { Error(code, text); });
        component.join();
    }
    void Gga(const std::u16string& sentence)
    {
        CComBSTR b(sentence);
        window->OnGPGGA(b);
    }

    AppFolder folder;
    tessary::ui::RecordingShell shell;
    Journal journal;
    FakeReceiver receiver{journal};
    FakeBoardLink link{journal};
    BoardOnFakes board_on_fakes{link};
    std::atomic<int> connect_result{GPRSManagerSuccess};
    CAppConfig config;
    CGnssBoardControl& board = CGnssBoardControl::GetInstance();
    std::unique_ptr<CMainWndDlg> window;
};

}  // namespace mainwnd_test
