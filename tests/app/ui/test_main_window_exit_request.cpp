// The main window's exit without the question (what a termination signal
// asks for): the exit steps of "确定" run once and the window ends with 1,
// whatever is open over it (each screen, the exit question, a box that
// refuses to close for a while), with the window hidden in the tray, when
// the request comes before the window opens, and when it comes inside a
// wait of one of the window's own handlers (the exit then follows that
// handler instead of running inside it).
// The program's headers first: they reach the component runtime, whose
// templates name a member "slots", which Qt's keyword macro would erase.
#include "app/dialogs/CConnectionDlg.h"
#include "app/dialogs/CCorsDlg.h"
#include "app/dialogs/CDeviceInfoDlg.h"
#include "app/dialogs/CExitDlg.h"
#include "app/dialogs/CIOConfigDlg.h"
#include "app/dialogs/CMainWndDlg.h"
#include "app/dialogs/CServerSettingsDlg.h"
#include "app/dialogs/CSkyplotDlg.h"
#include "app/dialogs/CTransportationDlg.h"
#include "main_window_fixture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/ui/MessageBox.h"
#include "platform/ui/UiThread.h"
#include "ui_test_util.h"

namespace {

using Lines = std::vector<std::string>;

class MainWindowExit : public mainwnd_test::MainWindowOnFakes {
protected:
    void SetUp() override
    {
        MainWindowOnFakes::SetUp();
        // The reset at exit is part of the steps looked for.
        receiver.oem_type = 2;
        board.SetCorrectionsUsed(true);
    }
    // A window whose exit question must not be asked.
    CMainWndDlg& MakeWithoutQuestion()
    {
        CMainWndDlg& w = Make();
        w.SetExitQuestion([this](QWidget*) {
            journal.Add("question");
            return CExitDlg::kButtonOk;
        });
        return w;
    }
    // The exit steps ran once, in order, after `before` (when given) and
    // with nothing of the question.
    void ExpectExitStepsOnce(const std::string& before = std::string())
    {
        const Lines calls = journal.Calls();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "question"), 0);
        ASSERT_EQ(std::count(calls.begin(), calls.end(), "DGPSStopWork"), 1) << ::testing::PrintToString(calls);
        const auto stop = std::find(calls.begin(), calls.end(), "DGPSStopWork");
        EXPECT_EQ(std::count(stop, calls.end(), "board break"), 2) << "the log/unlog board is reset after the stop";
        EXPECT_NE(std::find(stop, calls.end(), "board baud 115200"), calls.end()) << "and its baud rate restored";
        if (!before.empty()) {
            const auto earlier = std::find(calls.begin(), calls.end(), before);
            EXPECT_LT(earlier - calls.begin(), stop - calls.begin()) << before << " comes first";
        }
        EXPECT_FALSE(window->Tray().IsShown());
        EXPECT_FALSE(window->IsOpen());
    }
};

// Asks for the exit once something modal stands over the window.
class RequestOnceCovered {
public:
    explicit RequestOnceCovered(CMainWndDlg& window) : m_window(window)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* top = QApplication::activeModalWidget();
            if (top && top != &m_window) {
                m_timer.stop();
                m_covered = &typeid(*top);
                m_window.RequestExit();
            }
        });
        m_timer.start(5);
    }
    // The type of what stood over the window (void when nothing did).
    const std::type_info& Covered() const { return *m_covered; }

private:
    CMainWndDlg& m_window;
    QTimer m_timer;
    const std::type_info* m_covered = &typeid(void);
};

// A box that refuses to be closed until it has been asked `refusals` times.
class StubbornBox : public QDialog {
public:
    explicit StubbornBox(int refusals, QWidget* parent) : QDialog(parent), m_refusals(refusals) {}
    int Asked() const { return m_asked; }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        ++m_asked;
        if (m_asked <= m_refusals) {
            event->ignore();
            return;
        }
        QDialog::closeEvent(event);
    }

private:
    int m_refusals;
    int m_asked = 0;
};

}  // namespace

TEST_F(MainWindowExit, ARequestAtTheWindowsLoopRunsTheExitStepsWithoutTheQuestion)
{
    CMainWndDlg& w = MakeWithoutQuestion();
    QTimer::singleShot(0, [&] {
        journal.Clear();
        w.RequestExit();
    });
    EXPECT_EQ(w.RunModal(), 1);
    ExpectExitStepsOnce();
    EXPECT_FALSE(board.CorrectionsUsed()) << "the board was reset";
}

// The program stepped aside (in the tray, or at its first paint after the
// launcher started it) when the request comes: it ends without putting a
// window on the screen.
TEST_F(MainWindowExit, AHiddenWindowEndsToo)
{
    CMainWndDlg& w = MakeWithoutQuestion();
    int shownOnScreen = 0;
    QTimer::singleShot(0, [&] {
        w.OnBtnMinimize();
        journal.Clear();
        journal.Add(w.isVisible() ? "visible" : "hidden");
        ASSERT_NE(w.windowHandle(), nullptr);
        QObject::connect(w.windowHandle(), &QWindow::visibleChanged, [&](bool visible) {
            if (visible)
                ++shownOnScreen;
        });
        w.RequestExit();
    });
    EXPECT_EQ(w.RunModal(), 1);
    EXPECT_EQ(journal.Calls().front(), "hidden");
    EXPECT_EQ(shownOnScreen, 0) << "no window on the screen while it ends";
    ExpectExitStepsOnce();

    // Opened again, it shows on the screen as before.
    bool onScreen = false;
    QTimer::singleShot(0, [&] {
        onScreen = w.windowHandle() && w.windowHandle()->isVisible();
        w.RequestExit();
    });
    EXPECT_EQ(w.RunModal(), 1);
    EXPECT_TRUE(onScreen);
}

TEST_F(MainWindowExit, EveryScreenOverTheWindowIsClosedFirst)
{
    tessary::ui::ScopedMessageBoxRecorder boxes;
    receiver.tracking = true;  // every screen button enabled
    const struct {
        int button;
        const std::type_info& screen;
    } screens[] = {
        {CMainWndDlg::kBtnConnect, typeid(CConnectionDlg)},
        {CMainWndDlg::kBtnDevice, typeid(CDeviceInfoDlg)},
        {CMainWndDlg::kBtnSkyplot, typeid(CSkyplotDlg)},
        {CMainWndDlg::kBtnNtrip, typeid(CCorsDlg)},
        {CMainWndDlg::kBtnForward, typeid(CTransportationDlg)},
        {CMainWndDlg::kBtnIo, typeid(CIOConfigDlg)},
        {CMainWndDlg::kBtnServers, typeid(CServerSettingsDlg)},
    };
    for (const auto& s : screens) {
        SCOPED_TRACE(s.screen.name());
        board.SetCorrectionsUsed(true);
        CMainWndDlg& w = MakeWithoutQuestion();
        RequestOnceCovered request(w);
        QTimer::singleShot(0, [&] {
            journal.Clear();
            w.ItemAs<QAbstractButton>(s.button)->click();  // returns when the screen has closed
            journal.Add("screen closed");
        });
        EXPECT_EQ(w.RunModal(), 1);
        EXPECT_TRUE(request.Covered() == s.screen) << request.Covered().name();
        ExpectExitStepsOnce("screen closed");
        window.reset();
    }
}

TEST_F(MainWindowExit, TheOpenExitQuestionIsClosedAndTheExitFollows)
{
    CMainWndDlg& w = Make();  // the real question
    RequestOnceCovered request(w);
    QTimer::singleShot(0, [&] {
        journal.Clear();
        w.ItemAs<QAbstractButton>(CMainWndDlg::kBtnClose)->click();  // returns when the question has closed
        journal.Add("question closed");
    });
    EXPECT_EQ(w.RunModal(), 1);
    EXPECT_TRUE(request.Covered() == typeid(CExitDlg)) << request.Covered().name();
    ExpectExitStepsOnce("question closed");
}

TEST_F(MainWindowExit, ABoxThatRefusesToCloseIsAskedAgainUntilItGoes)
{
    CMainWndDlg& w = MakeWithoutQuestion();
    int asked = 0;
    QTimer::singleShot(0, [&] {
        journal.Clear();
        StubbornBox box(3, &w);
        RequestOnceCovered request(w);
        box.exec();
        asked = box.Asked();
        journal.Add("box closed");
    });
    EXPECT_EQ(w.RunModal(), 1);
    EXPECT_EQ(asked, 4) << "three refusals, then the close";
    ExpectExitStepsOnce("box closed");
}

TEST_F(MainWindowExit, ARequestBeforeTheWindowOpensEndsItRightAfterItsOpening)
{
    CMainWndDlg& w = MakeWithoutQuestion();
    w.RequestExit();
    EXPECT_TRUE(w.IsExitRequested());
    EXPECT_EQ(journal.Count("ui DGPSStopWork"), 0u) << "nothing happens before the window opens";
    EXPECT_EQ(w.RunModal(), 1);
    ExpectExitStepsOnce("AddListener");
}

// The request comes inside a wait of the window's own login (timer 11): the
// login ends first, then the exit.
TEST_F(MainWindowExit, ARequestInsideAWaitOfTheWindowsOwnHandlerFollowsThatHandler)
{
    config.IsAutoConnect = 1;  // else timer 11 is killed at the opening
    receiver.tracking = true;
    CMainWndDlg& w = MakeWithoutQuestion();
    receiver.on_start_work = [&] {
        if (!tessary::ui::IsUiThread())
            return;
        w.RequestExit();
        // A wait that lets the interface run, as the component's lock waits do.
        tessary::ui::WaitWithUiPump([] { return false; }, 300);
        journal.Add("login returns");
    };
    QTimer::singleShot(0, [&] {
        journal.Clear();
        config.IsAutoLogin = 1;
        Gga(std::u16string(50, u'g'));  // a usable GGA sentence
        w.OnTimer(CMainWndDlg::kTimerAutoLogin);
    });
    EXPECT_EQ(w.RunModal(), 1);
    EXPECT_EQ(journal.Count("ui DGPSStartWork"), 1u);
    ExpectExitStepsOnce("login returns");
}

TEST_F(MainWindowExit, ASecondRequestOrAnExitInsideTheExitRunsNothingAgain)
{
    CMainWndDlg& w = MakeWithoutQuestion();
    receiver.on_stop_work = [&] {
        if (!tessary::ui::IsUiThread())
            return;
        // Another signal, and a click on "退出", while the exit waits.
        w.RequestExit();
        w.ExitProgram();
        tessary::ui::WaitWithUiPump([] { return false; }, 100);
    };
    QTimer::singleShot(0, [&] {
        journal.Clear();
        w.RequestExit();
        w.RequestExit();
    });
    EXPECT_EQ(w.RunModal(), 1);
    ExpectExitStepsOnce();
    // The next opening exits again on request.
    journal.Clear();
    board.SetCorrectionsUsed(true);
    QTimer::singleShot(0, [&] { w.RequestExit(); });
    EXPECT_EQ(w.RunModal(), 1);
    ExpectExitStepsOnce();
}

// The exit's own waits (the corrections' stop, the board's reset) keep the
// window painted: a tap on its buttons then opens no screen on the port the
// exit lets go and asks nothing again.
TEST_F(MainWindowExit, TheWindowsButtonsDoNothingWhileTheExitRuns)
{
    CMainWndDlg& w = MakeWithoutQuestion();
    mainwnd_test::WhenShown<CConnectionDlg> connection([](CConnectionDlg* screen) { screen->End(0); });
    receiver.on_stop_work = [&] {
        if (!tessary::ui::IsUiThread())
            return;
        for (int id : {CMainWndDlg::kBtnConnect, CMainWndDlg::kBtnExit})
            w.ItemAs<QAbstractButton>(id)->click();
    };
    QTimer::singleShot(0, [&] {
        journal.Clear();
        w.ItemAs<QAbstractButton>(CMainWndDlg::kBtnExit)->click();
    });
    EXPECT_EQ(w.RunModal(), 1);
    const Lines calls = journal.Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "question"), 1) << "the exit's own question only";
    EXPECT_FALSE(connection.Seen()) << "no screen opened during the exit";
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "DGPSStopWork"), 1);
}
