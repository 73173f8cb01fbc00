// The board watchdog: its pass logic, its thread with a shortened period,
// and that it ends at once when its board goes away.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/Em_Board.h"
#include "engine/Em_MnfctrGeneric.h"
#include "platform/thread_reaper.h"
#include "tests/support/Wait.h"

using namespace Tessary2011::VnParse;

namespace {

using tessary::test::WaitFor;

DWORD g_tick = 5000;
DWORD FakeTick() { return g_tick; }

struct DefaultsGuard {
    explicit DefaultsGuard(Em_BoardWatchdog::Settings s) : saved(Em_BoardWatchdog::Defaults())
    {
        Em_BoardWatchdog::SetDefaults(s);
    }
    ~DefaultsGuard() { Em_BoardWatchdog::SetDefaults(saved); }
    Em_BoardWatchdog::Settings saved;
};

bool AllRaw(Em_Parser* p) { return p->m_rawGps && p->m_rawGlonass && p->m_rawBds && p->m_rawSbas; }
bool NoRaw(Em_Parser* p) { return !p->m_rawGps && !p->m_rawGlonass && !p->m_rawBds && !p->m_rawSbas; }

TEST(BoardWatchdog, PassReportsWhetherObservationsArrived)
{
    DefaultsGuard guard({3600000, &FakeTick});
    g_tick = 5000;  // another test of this program moves the fake clock
    auto board = Em_Board::Create(MAINBD_NOVATEL);
    Em_Parser* parser = board->Parser();
    board->StartWatchdog();  // tick taken: 5000; the thread sleeps an hour
    EXPECT_EQ(board->LastObsTick(), 5000u);
    board->WatchdogPass();  // first pass: the parser's tick (0) differs
    EXPECT_TRUE(AllRaw(parser));
    board->WatchdogPass();  // no observation log since
    EXPECT_TRUE(NoRaw(parser));
    parser->m_rawTick = 7000;  // an observation log arrived
    board->WatchdogPass();
    EXPECT_TRUE(AllRaw(parser));
    EXPECT_EQ(board->LastObsTick(), 7000u);
    board->WatchdogPass();
    EXPECT_TRUE(NoRaw(parser));
    EXPECT_FALSE(parser->m_rawAny);  // the general flag is not the watchdog's
}

TEST(BoardWatchdog, ThreadRunsItsPassesEveryPeriod)
{
    DefaultsGuard guard({1, &FakeTick});
    auto board = Em_Board::Create(MAINBD_HEMISPHERE);
    Em_Parser* parser = board->Parser();
    parser->m_rawGps = false;
    board->StartWatchdog();
    EXPECT_TRUE(board->Watchdog().IsRunning());
    ASSERT_TRUE(WaitFor([&] { return board->Watchdog().Passes() >= 3; }));
    EXPECT_TRUE(NoRaw(parser));  // observations stopped after the first pass
    board->StopWatchdog();
    EXPECT_FALSE(board->Watchdog().IsRunning());
    const DWORD passes = board->Watchdog().Passes();
    EXPECT_EQ(board->Watchdog().Passes(), passes);
}

// The watchdog sleeps on its stop event: a board destroyed while its
// watchdog waits an hour ends at once (the test would time out otherwise).
TEST(BoardWatchdog, StopsAtOnceWhenTheBoardIsDestroyed)
{
    for (MAINBD_OEM_TYPE type :
         {MAINBD_TRIMBLE, MAINBD_NOVATEL, MAINBD_TREMO, MAINBD_HEMISPHERE, MAINBD_COMMON, MAINBD_UNICORE}) {
        auto board = Em_Board::Create(type);
        ASSERT_NE(board, nullptr);
        board->StartWatchdog(3600000);
        board->StartWatchdog(1);  // a running watchdog is not started twice
        EXPECT_TRUE(board->Watchdog().IsRunning());
        board.reset();
    }
}

TEST(BoardWatchdog, APassMayStopAndDestroyItsOwnWatchdog)
{
    // The thread cannot join itself: it ends once the pass returns, touching
    // nothing of the watchdog that is gone, and the reaper joins it.
    std::atomic<Em_BoardWatchdog*> owned{new Em_BoardWatchdog};
    std::atomic<bool> destroyed{false};
    owned.load()->Start(1, [&] {
        if (Em_BoardWatchdog* dog = owned.exchange(nullptr)) {
            dog->Stop();
            delete dog;
            destroyed = true;
        }
    });
    ASSERT_TRUE(WaitFor([&] { return destroyed.load(); }));
    EXPECT_TRUE(tessary::ThreadReaper::JoinAll(10000));
}

TEST(BoardWatchdog, InitialCommandsStartItAndABoardResetEndsIt)
{
    DefaultsGuard guard({3600000, &FakeTick});
    Em_MnfctrGeneric m;
    ASSERT_TRUE(m.Reset_GnsMd(MAINBD_TRIMBLE));
    EXPECT_FALSE(m.Board()->Watchdog().IsRunning());
    Em_CmdList cmds;
    g_tick = 123456;
    m.Get_Gnss_Inite(cmds);
    EXPECT_TRUE(m.Board()->Watchdog().IsRunning());
    EXPECT_EQ(m.Board()->LastObsTick(), 123456u);
    ASSERT_TRUE(m.Reset_GnsMd(MAINBD_COMMON));  // the old board and its watchdog go
    EXPECT_FALSE(m.Board()->Watchdog().IsRunning());
}

}  // namespace
