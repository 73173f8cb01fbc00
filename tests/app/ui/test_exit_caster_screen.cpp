// The program's exit without the question (a termination signal) while the
// caster screen runs "获取" or "登陆" over the main window, in each of their
// long steps: the cellular connection, a host name's resolution, the
// source-table request, the start of the corrections and the login's wait
// after it. Each step here waits as the real one does, for its worker's
// stop or a minute, except the resolution, which nothing cuts short (it
// waits for the test or a minute). The exit is asked for once the step
// runs: the window ends with 1 well within the minute, its exit steps run
// once, after the step has returned, no step after it starts, no box
// comes, and the wait box goes with the screen.
// The program's headers first: they reach the component runtime, whose
// templates name a member "slots", which Qt's keyword macro would erase.
#include "app/dialogs/CCorsDlg.h"
#include "app/dialogs/CMainWndDlg.h"
#include "caster_screen_support.h"
#include "main_window_fixture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/thread.h"
#include "platform/thread_reaper.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UiThread.h"
#include "ui_test_util.h"

namespace {

using Clock = std::chrono::steady_clock;
using Lines = std::vector<std::string>;

// How long a step waits when nothing ends it, and how soon the window must
// have ended after the request: far apart, whatever the machine's load.
constexpr DWORD kStepMs = 60000;
constexpr int64_t kExitBoundMs = 15000;

// The receiver whose source-table request runs as the component's does on
// the screen's worker: until that worker is asked to stop, at most kStepMs.
class ReceiverWithSlowTable : public mainwnd_test::FakeReceiver {
public:
    using FakeReceiver::FakeReceiver;
    std::function<void()> on_load;  // runs inside LoadMountpoints
    ReceiverErrorCode LoadMountpoints() override
    {
        if (on_load)
            on_load();
        return FakeReceiver::LoadMountpoints();
    }
};

class CasterScreenExit : public mainwnd_test::MainWindowOnFakes {
protected:
    void SetUp() override
    {
        MainWindowOnFakes::SetUp();
        // The screen's waits keep the interface alive, as in the program.
        EXPECT_TRUE(tessary::ui::InstallUiPump());
        slow.tracking = true;
        slow.stored = {u"caster.example", 2101, u"user", u"secret", u"MOUNT"};
        slow.caster_table = {u"MOUNT"};
        // The login's checks pass: NMEA with GGA on the connection port (and
        // a usable GGA sentence, MakeWindow).
        SetGgaOutput(config, 3);
    }
    void TearDown() override
    {
        // A resolution left running ends now, and its thread is joined.
        released = true;
        EXPECT_TRUE(tessary::ThreadReaper::JoinAll(10000));
        MainWindowOnFakes::TearDown();
        tessary::ui::RemoveUiPump();
    }

    // A window on `slow`, its connect answering at once, the resolver
    // answering "caster.example" at once.
    CMainWndDlg& MakeWindow()
    {
        CMainWndDlg& w = Make();
        w.SetReceiver(&slow);
        w.SetConnectCall([this] {
            journal.Add("ConnectSync");
            return GPRSManagerSuccess;
        });
        w.CorsDlg().SetResolver([this](const std::u16string& name, std::u16string& dotted) {
            journal.Add("resolve");
            dotted = u"192.0.2.7";
            return name == u"caster.example";
        });
        w.SetGgaValid(TRUE);
        return w;
    }

    // Asks for the exit from the interface thread (the step's thread posts
    // it, once the step runs).
    void RequestExitNow()
    {
        journal.Add("exit requested");
        tessary::ui::PostToUi(window.get(), [this] {
            requested = Clock::now();
            window->RequestExit();
        });
    }
    // A step that waits as the component's waits do: until its worker is
    // asked to stop, at most kStepMs; "<name> returns" once it has.
    void StepUntilStopped(const std::string& name)
    {
        RequestExitNow();
        tessary::WaitForStopHere(kStepMs);
        journal.Add(name + " returns");
    }

    CMainWndDlg::ConnectCall ConnectUntilStopped()
    {
        return [this] {
            StepUntilStopped("connect");
            return GPRSManagerSuccess;
        };
    }
    // The resolution: nothing but the test ends it (at most kStepMs).
    CCorsDlg::Resolver ResolveOnceReleased()
    {
        return [this](const std::u16string&, std::u16string& dotted) {
            RequestExitNow();
            tessary::test::WaitFor([this] { return released.load(); }, std::chrono::milliseconds(kStepMs));
            dotted = u"192.0.2.7";
            return true;
        };
    }

    // On the window made last: opens the caster screen, presses `button`,
    // and checks the exit that its slow step asks for; gives the time from
    // the request to the window's end. `after` is the slow step's last line,
    // which comes before the steps return ("": none awaited), `never` the
    // steps that must not start.
    std::chrono::milliseconds ExitDuringSteps(int button, const std::string& after, const Lines& never)
    {
        CMainWndDlg& w = *window;
        tessary::ui::ScopedMessageBoxRecorder boxes;
        WaitBoxWatch watch(w.CorsDlg());
        mainwnd_test::WhenShown<CCorsDlg> press([&](CCorsDlg* screen) {
            journal.Clear();
            screen->ItemAs<QAbstractButton>(button)->click();  // returns when the steps have
            journal.Add("steps returned");
        });
        QTimer::singleShot(0, [&] { w.ItemAs<QAbstractButton>(CMainWndDlg::kBtnNtrip)->click(); });
        requested = Clock::time_point{};
        EXPECT_EQ(w.RunModal(), 1);
        const Clock::time_point ended = Clock::now();

        EXPECT_NE(requested, Clock::time_point{}) << "the step ran and asked for the exit";
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(ended - requested);
        EXPECT_LT(took.count(), kExitBoundMs);
        EXPECT_TRUE(watch.Closed());
        EXPECT_FALSE(watch.SeenAfterClose()) << "the wait box stayed after the screen";
        EXPECT_TRUE(boxes.Calls().empty()) << tessary::Utf16ToUtf8(boxes.Calls().front().text);

        const Lines lines = journal.Lines();
        const Lines calls = journal.Calls();
        const auto at = [&lines](const std::string& line) {
            return std::find(lines.begin(), lines.end(), line) - lines.begin();
        };
        EXPECT_EQ(journal.Count("ui DGPSStopWork"), 1u) << ::testing::PrintToString(lines);
        EXPECT_LT(at("ui steps returned"), at("ui DGPSStopWork")) << "the exit follows the screen's steps";
        if (!after.empty()) {
            EXPECT_LT(at(after), at("ui steps returned")) << after;
        }
        for (const std::string& step : never)
            EXPECT_EQ(std::count(calls.begin(), calls.end(), step), 0) << step;
        EXPECT_FALSE(w.IsOpen());
        EXPECT_FALSE(w.Tray().IsShown());
        return took;
    }

    ReceiverWithSlowTable slow{journal};
    std::atomic<bool> released{false};
    Clock::time_point requested{};
};

}  // namespace

TEST_F(CasterScreenExit, AnExitDuringALongStepEndsTheWindowAtOnceWithoutFurtherStepsOrBoxes)
{
    const struct {
        const char* legend;
        int button;
        std::function<void()> slowStep;
        const char* after;  // the step's last line, before the steps returned ("": none awaited)
        Lines never;        // steps that must not start
    } cases[] = {
        {"获取: the cellular connection",
         CCorsDlg::kBtnGetSources,
         [this] { window->SetConnectCall(ConnectUntilStopped()); },
         "worker connect returns",
         {"resolve", "LoadMountpoints"}},
        {"获取: the host name's resolution",
         CCorsDlg::kBtnGetSources,
         [this] { window->CorsDlg().SetResolver(ResolveOnceReleased()); },
         "",
         {"LoadMountpoints"}},
        {"获取: the source table",
         CCorsDlg::kBtnGetSources,
         [this] { slow.on_load = [this] { StepUntilStopped("table"); }; },
         "worker table returns",
         {}},
        {"登陆: the cellular connection",
         CCorsDlg::kBtnLogin,
         [this] { window->SetConnectCall(ConnectUntilStopped()); },
         "worker connect returns",
         {"resolve", "DGPSStartWork"}},
        {"登陆: the host name's resolution",
         CCorsDlg::kBtnLogin,
         [this] { window->CorsDlg().SetResolver(ResolveOnceReleased()); },
         "",
         {"DGPSStartWork"}},
        // The component's start pauses the port reading with Sleeps.
        {"登陆: the start of the corrections",
         CCorsDlg::kBtnLogin,
         [this] {
             slow.on_start_work = [this] {
                 RequestExitNow();
                 Sleep(kStepMs);
                 journal.Add("start returns");
             };
         },
         "worker start returns",
         {}},
        // The 2 s wait for the caster's answer after the start: the request
        // is posted as the start returns, and the screen takes it in that
        // wait (or, should it pump before it sees the start's end, at the
        // end of the start; the outcome is the same).
        {"登陆: the wait after the start",
         CCorsDlg::kBtnLogin,
         [this] { slow.on_start_work = [this] { RequestExitNow(); }; },
         "worker DGPSStartWork",
         {}},
    };
    int row = 0;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.legend);
        MakeWindow();
        k.slowStep();
        const std::chrono::milliseconds took = ExitDuringSteps(k.button, k.after, k.never);
        RecordProperty("exit" + std::to_string(row++), k.legend + (": " + std::to_string(took.count()) + " ms"));
        released = true;
        EXPECT_TRUE(tessary::ThreadReaper::JoinAll(10000));
        released = false;
        slow.on_load = nullptr;
        slow.on_start_work = nullptr;
        window.reset();
    }
}
