// The main window's reconnect thread and its stops: a stop reaches every
// wait the thread makes, those inside the calls it makes among them, and
// stays asked for (a second wait after the first ends at once too); a loop
// told to end while it was connecting leaves the corrections alone.
// The program's headers first: they reach the component runtime, whose
// templates name a member "slots", which Qt's keyword macro would erase.
#include "app/dialogs/CMainWndDlg.h"
#include "main_window_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "platform/thread.h"
#include "ui_test_util.h"

namespace {

class ReconnectThread : public mainwnd_test::MainWindowOnFakes {
protected:
    // The corrections were flowing and the stream was lost: the thread runs.
    void LoseTheStream()
    {
        Error(UpdataData, u"x:1");
        Error(NetError, u"lost");
        ASSERT_TRUE(window->IsReconnectThreadAlive());
    }
    // Closes the thread from another thread; true when that returned within
    // the bound (the thread's own waits are far longer).
    bool ClosesInBound()
    {
        auto closed = std::async(std::launch::async, [&] { window->CloseReconnectThread(); });
        return closed.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    }
};

}  // namespace

// The cellular connect the thread calls waits in the platform's sleeps (as
// the component's calls do): the stop ends the first and the next at once.
TEST_F(ReconnectThread, AStopEndsEveryWaitInsideTheCallsTheThreadMakes)
{
    CMainWndDlg& w = Open();
    std::atomic<int> entered{0};
    std::atomic<int> slept_through{0};
    w.SetConnectCall([&] {
        ++entered;
        for (int i = 0; i < 2; ++i) {
            if (tessary::SleepInterruptible(600 * 1000))
                ++slept_through;
        }
        return GPRSManagerFailed;
    });
    LoseTheStream();
    ASSERT_TRUE(uitest::WaitUntil([&] { return entered.load() == 1; }));
    EXPECT_TRUE(ClosesInBound());
    EXPECT_EQ(slept_through.load(), 0) << "both sleeps ended by the stop";
    EXPECT_FALSE(w.IsReconnectThreadAlive());
    EXPECT_EQ(journal.Count("worker DGPSStopWork"), 0u);
}

// The stream comes back (UpdataData) while the thread connects: the stop
// and start of the corrections are left out, the working stream stays.
TEST_F(ReconnectThread, ALoopToldToEndWhileConnectingLeavesTheCorrectionsAlone)
{
    CMainWndDlg& w = Open();
    std::atomic<bool> inside{false};
    std::atomic<bool> go_on{false};
    w.SetConnectCall([&] {
        inside = true;
        tessary::test::WaitFor([&] { return go_on.load(); }, std::chrono::seconds(60));
        return GPRSManagerSuccess;
    });
    LoseTheStream();
    ASSERT_TRUE(uitest::WaitUntil([&] { return inside.load(); }));
    ErrorFromComponent(UpdataData, u"x:7");  // the stream is back
    go_on = true;
    EXPECT_TRUE(uitest::WaitUntil([&] { return !w.IsReconnectThreadAlive(); }));
    EXPECT_EQ(journal.Count("worker DGPSStopWork"), 0u);
    EXPECT_EQ(journal.Count("worker DGPSStartWork"), 0u);
    EXPECT_TRUE(w.IsCorrectionsFlowing());
    w.CloseReconnectThread();
}

// After a loop that ended, the next loss starts a thread again, at once
// and however quickly it follows: no start is lost to a thread that is
// still returning.
TEST_F(ReconnectThread, EveryLossAfterAnEndedLoopStartsANewThread)
{
    CMainWndDlg& w = Open();
    connect_result = GPRSManagerFailed;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        Error(UpdataData, u"x:1");  // the loop is told to end
        // Right when the loop has ended: its thread may still be returning.
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (w.IsReconnectThreadAlive() && std::chrono::steady_clock::now() < bound)
            std::this_thread::yield();
        ASSERT_FALSE(w.IsReconnectThreadAlive());
        Error(NetError, u"lost");
        ASSERT_TRUE(w.IsReconnectThreadAlive());
        ASSERT_TRUE(w.IsReconnectRunning());
    }
    w.CloseReconnectThread();
    EXPECT_FALSE(w.IsReconnectThreadAlive());
}
