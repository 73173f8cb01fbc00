/*
 * Checks the Win32-style wait primitives: events in both reset modes, wait-any and wait-all, named
 * sharing and bad handles. It also covers recursive mutexes, TimedMutex, the message-pump wait,
 * and WorkerThread with its stop request, sleep hook and manual tick. Handle closes its event at
 * scope end, so loops and failed assertions leave no handle open. Worker tests coordinate through
 * events rather than sleeps, and waits that should succeed are bounded by kBound.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/event.h"
#include "platform/thread.h"
#include "platform/thread_reaper.h"
#include "platform/tick.h"
#include "platform/timed_mutex.h"

using namespace tessary;

namespace {

// A handle closed at the end of the scope.
struct Handle {
    explicit Handle(HANDLE h) : h(h) {}
    ~Handle() { CloseHandle(h); }
    // Copies are deleted so no two Handles close the same value.
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    // Converts implicitly, so a Handle can go straight into HANDLE arrays and calls.
    operator HANDLE() const { return h; }
    HANDLE h;
};

// An unnamed event; manual selects manual reset.
HANDLE Event(bool manual, bool signalled) { return CreateEventW(nullptr, manual, signalled, nullptr); }

constexpr DWORD kShort = 20;     // a wait expected to time out
constexpr DWORD kBound = 10000;  // a wait expected to succeed long before this
constexpr DWORD kLong = 60000;   // a sleep or wait that only a stop may end: a fault fails the test, never hangs it

}  // namespace

TEST(Events, ResetModesAndTimeouts)
{
    struct Case {
        const char* legend;
        bool manual;
        bool initial;
        bool setBefore;
        DWORD first, second;  // results of two zero/short waits in a row
    } cases[] = {
        {"manual, signalled, stays signalled", true, true, false, WAIT_OBJECT_0, WAIT_OBJECT_0},
        {"automatic, signalled, releases one wait", false, true, false, WAIT_OBJECT_0, WAIT_TIMEOUT},
        {"manual, not signalled", true, false, false, WAIT_TIMEOUT, WAIT_TIMEOUT},
        {"automatic, set later", false, false, true, WAIT_OBJECT_0, WAIT_TIMEOUT},
        {"manual, set later", true, false, true, WAIT_OBJECT_0, WAIT_OBJECT_0},
    };
    for (const auto& c : cases) {
        Handle e(Event(c.manual, c.initial));
        if (c.setBefore) {
            ASSERT_TRUE(SetEvent(e));
        }
        // The zero wait takes an automatic event's signal, so the following 20 ms wait times out;
        // a manual event stays set for both waits.
        EXPECT_EQ(WaitForSingleObject(e, 0), c.first) << c.legend;
        EXPECT_EQ(WaitForSingleObject(e, kShort), c.second) << c.legend;
        // Reset unconditionally, so every mode ends unsignalled.
        ResetEvent(e);
        EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT) << c.legend << ": after reset";
    }
}

TEST(Events, WaitAnyReturnsTheFirstSignalledAndTakesOnlyThatOne)
{
    Handle a(Event(false, false)), b(Event(false, true)), c(Event(false, true));
    HANDLE list[] = {a, b, c};
    // b is the first signalled event in list order, giving index 1, and only b is reset.
    EXPECT_EQ(WaitForMultipleObjects(3, list, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, list, FALSE, 0), WAIT_OBJECT_0 + 2) << "c was left signalled";
    EXPECT_EQ(WaitForMultipleObjects(3, list, FALSE, kShort), WAIT_TIMEOUT);

    // Wait-all needs every object at once and takes them all.
    SetEvent(a);
    SetEvent(b);
    // c is unset, so wait-all fails and, as the following lines show, takes neither a nor b.
    EXPECT_EQ(WaitForMultipleObjects(3, list, TRUE, 0), WAIT_TIMEOUT);
    SetEvent(c);
    EXPECT_EQ(WaitForMultipleObjects(3, list, TRUE, 0), WAIT_OBJECT_0);
    // All three events were reset by the wait-all.
    EXPECT_EQ(WaitForMultipleObjects(3, list, FALSE, 0), WAIT_TIMEOUT);
}

TEST(Events, AnotherThreadWakesAWaiter)
{
    Handle first(Event(true, false)), second(Event(false, false));
    HANDLE list[] = {first, second};
    std::thread setter([&] { SetEvent(second); });
    // first is never set, so only the setter's event, at index 1, can end this wait.
    EXPECT_EQ(WaitForMultipleObjects(2, list, FALSE, kBound), WAIT_OBJECT_0 + 1);
    setter.join();

    // An automatic-reset event set once releases exactly one of two waiters.
    Handle gate(Event(false, false));
    std::atomic<int> released{0};
    auto waiter = [&] {
        if (WaitForSingleObject(gate, kBound) == WAIT_OBJECT_0)
            ++released;
    };
    std::thread w1(waiter), w2(waiter);
    SetEvent(gate);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBound);
    // Yields until one waiter counts or kBound passes. The auto-reset event stays set until a
    // waiter takes it, so a waiter that starts late still gets it.
    while (released.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(released.load(), 1);
    EXPECT_EQ(WaitForSingleObject(gate, 0), WAIT_TIMEOUT) << "the release reset the event";
    // The second set releases the other waiter, so both joins return and the count reaches 2.
    SetEvent(gate);
    w1.join();
    w2.join();
    EXPECT_EQ(released.load(), 2);
}

TEST(Events, BadHandlesFail)
{
    HANDLE e = Event(true, true);
    ASSERT_TRUE(CloseHandle(e));
    EXPECT_FALSE(CloseHandle(e));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    // A closed value, null and INVALID_HANDLE_VALUE all give WAIT_FAILED.
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_FAILED);
    EXPECT_FALSE(SetEvent(e));
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForSingleObject(INVALID_HANDLE_VALUE, 0), WAIT_FAILED);
    Handle fresh(Event(true, true));
    EXPECT_NE(fresh.h, e) << "a closed handle value is not given out again";
    // A zero handle count fails too.
    EXPECT_EQ(WaitForMultipleObjects(0, nullptr, FALSE, 0), WAIT_FAILED);
}

TEST(Events, NamedEventsAreOneObjectWhileAHandleKeepsThem)
{
    const char16_t* name = u"TEST/NamedEventShared";
    // No event of this name exists yet, so the open fails with ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(OpenEventW(0, FALSE, name), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    HANDLE first = CreateEventW(nullptr, TRUE, FALSE, name);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    // The mode and initial state passed here are ignored: this handle gets the first event, which
    // is manual reset and unsignalled.
    HANDLE again = CreateEventW(nullptr, FALSE, TRUE, name);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_TIMEOUT) << "the existing event, its state and mode kept";
    HANDLE opened = OpenEventW(0, FALSE, name);
    ASSERT_NE(opened, nullptr);
    EXPECT_NE(opened, first) << "a handle of its own";
    // Set through one handle and seen through all of them; as a manual event it stays set for both
    // waits.
    SetEvent(opened);
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_OBJECT_0) << "manual reset, as first created";
    CloseHandle(first);
    CloseHandle(again);
    EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_OBJECT_0) << "the last handle keeps it";
    CloseHandle(opened);
    // Once the last handle is closed the name is free, and the next create makes a new,
    // unsignalled event.
    EXPECT_EQ(OpenEventW(0, FALSE, name), nullptr) << "gone with its last handle";
    HANDLE fresh = CreateEventW(nullptr, TRUE, FALSE, name);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_TIMEOUT) << "a new event";
    CloseHandle(fresh);
    EXPECT_EQ(OpenEventW(0, FALSE, nullptr), nullptr);
}

TEST(Mutexes, RecursiveOwnershipAndTimedWaits)
{
    Handle m(CreateMutexW(nullptr, FALSE, nullptr));
    ASSERT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    ASSERT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0) << "the owner takes it again";

    // Runs one wait on a separate thread and joins it. That thread releases only if it won the
    // mutex, and a release by a non-owner must fail.
    auto otherThreadWait = [&](DWORD ms) {
        DWORD rc = 0;
        std::thread t([&] {
            rc = WaitForSingleObject(m, ms);
            if (rc == WAIT_OBJECT_0)
                ReleaseMutex(m);
            else
                EXPECT_FALSE(ReleaseMutex(m)) << "not the owner";
        });
        t.join();
        return rc;
    };
    EXPECT_EQ(otherThreadWait(kShort), WAIT_TIMEOUT);
    ASSERT_TRUE(ReleaseMutex(m));
    // Taken twice and released once, so the count is still 1.
    EXPECT_EQ(otherThreadWait(kShort), WAIT_TIMEOUT) << "still held once";
    ASSERT_TRUE(ReleaseMutex(m));
    // The count is now 0, so a third release fails with ERROR_NOT_OWNER and the other thread gets
    // the mutex at once.
    EXPECT_FALSE(ReleaseMutex(m)) << "released more often than taken";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_OWNER));
    EXPECT_EQ(otherThreadWait(0), WAIT_OBJECT_0);

    // A waiter blocked on the mutex gets it as soon as the owner lets go.
    Handle owned(CreateMutexW(nullptr, TRUE, nullptr));
    std::atomic<bool> got{false};
    std::thread t([&] {
        got = WaitForSingleObject(owned, kBound) == WAIT_OBJECT_0;
        ReleaseMutex(owned);
    });
    ReleaseMutex(owned);
    t.join();
    EXPECT_TRUE(got.load());
}

TEST(Mutexes, AThreadThatEndsOwningAMutexGivesItUp)
{
    Handle m(CreateMutexW(nullptr, FALSE, nullptr));
    std::thread owner([&] {
        ASSERT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
        ASSERT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
        // ends without releasing, e.g. a worker that stopped on an error
    });
    owner.join();
    // The owner ended holding a count of 2, yet this wait succeeds and starts a count of 1, so one
    // release frees it.
    EXPECT_EQ(WaitForSingleObject(m, kBound), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_FALSE(ReleaseMutex(m)) << "owned once by this thread, not twice";
}

TEST(TimedMutexes, BoundedWaitsAndExclusiveHolding)
{
    TimedMutex m;
    ASSERT_TRUE(m.try_lock());
    EXPECT_FALSE(m.try_lock()) << "not recursive";
    // This thread keeps the mutex until the other has timed out, so nothing
    // but the bound can end that first wait.
    Handle timedOut(Event(true, false));
    std::atomic<bool> gotIt{false};
    std::thread other([&] {
        // The main thread holds m until timedOut is set, so only the 20 ms bound can end this
        // wait.
        const bool early = m.try_lock_for(std::chrono::milliseconds(kShort));
        EXPECT_FALSE(early) << "held elsewhere: the wait times out";
        if (early)
            m.unlock();
        SetEvent(timedOut);
        gotIt = m.try_lock_for(std::chrono::milliseconds(kBound));
        if (gotIt)
            m.unlock();
    });
    EXPECT_EQ(WaitForSingleObject(timedOut, kBound), WAIT_OBJECT_0);
    m.unlock();
    other.join();
    EXPECT_TRUE(gotIt.load()) << "an unlock hands the mutex to a waiter";

    // Counted increments from several threads: the mutex keeps them whole.
    long counter = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                // The lock is deferred, then taken with try_lock_for on odd i and lock() on even
                // i; the comma expression makes lock() count as success. The unique_lock unlocks
                // at the end of each iteration.
                std::unique_lock<TimedMutex> lock(m, std::defer_lock);
                ASSERT_TRUE(i % 2 ? lock.try_lock_for(std::chrono::milliseconds(kBound)) : (lock.lock(), true));
                ++counter;
            }
        });
    for (std::thread& w : workers)
        w.join();
    // 4 workers times 2000 increments; any lost update would show as less than 8000.
    EXPECT_EQ(counter, 8000);
}

namespace {
std::atomic<int> g_pumped{0};
HANDLE g_pumpEvent = nullptr;
// Counts pump calls and sets the event on the third call, so only the pump can end the wait.
void CountingPump()
{
    if (++g_pumped == 3)
        SetEvent(g_pumpEvent);  // the interface's event handler releases the wait
}
}  // namespace

TEST(MessagePump, TheInterfaceThreadKeepsProcessingWhileItWaits)
{
    Handle e(Event(true, false));
    g_pumpEvent = e;
    g_pumped = 0;
    SetMessagePump(CountingPump);
    // The wait pumps on this thread until the third call sets the event, and pumps no more after
    // that.
    EXPECT_TRUE(WaitWithMessagePump(e, kBound)) << "only the pump can set the event";
    EXPECT_EQ(g_pumped.load(), 3);

    ResetEvent(e);
    g_pumped = 0;
    // A thread other than this one waits without pumping and times out after 20 ms.
    std::thread other([&] { EXPECT_FALSE(WaitWithMessagePump(e, kShort)); });
    other.join();
    EXPECT_EQ(g_pumped.load(), 0) << "other threads do not pump";

    SetMessagePump(nullptr);
    // Without a pump the wait still works: it times out here, fails on null, and succeeds at once
    // on a set event.
    EXPECT_FALSE(WaitWithMessagePump(e, kShort));
    EXPECT_FALSE(WaitWithMessagePump(nullptr, 0));
    SetEvent(e);
    EXPECT_TRUE(WaitWithMessagePump(e, 0));
}

TEST(MessagePump, TimesOutWhilePumping)
{
    Handle e(Event(true, false));
    g_pumpEvent = nullptr;
    g_pumped = 0;
    SetMessagePump([] { ++g_pumped; });
    EXPECT_FALSE(WaitWithMessagePump(e, 50));
    // The event is never set, so the 50 ms wait times out after at least one pump call.
    EXPECT_GE(g_pumped.load(), 1);
    SetMessagePump(nullptr);
}

TEST(Workers, StopWakesASleepingWorkerAtOnce)
{
    struct Case {
        const char* legend;
        std::function<void()> body;
    } cases[] = {
        {"Sleep", [] { Sleep(kLong); }},
        {"SleepInterruptible", [] { EXPECT_FALSE(SleepInterruptible(kLong)); }},
        {"Wait on its own events",
         [] {
             HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
             EXPECT_EQ(WorkerThread::Current()->Wait(1, &never, kLong), WorkerThread::kStopped);
             CloseHandle(never);
         }},
    };
    // Each body blocks for up to 60 s. Stop(kBound) ending it sooner shows that Sleep,
    // SleepInterruptible and Wait on a worker are cut short by the stop, with Wait reporting
    // kStopped.
    for (auto& c : cases) {
        WorkerThread worker;
        Handle started(Event(true, false));
        HANDLE s = started;
        auto body = c.body;
        // s and body are copied into the closure, which runs on the worker; started shows the body
        // is under way before the stop.
        ASSERT_TRUE(worker.Start([s, body] {
            SetEvent(s);
            body();
        }));
        ASSERT_EQ(WaitForSingleObject(started, kBound), WAIT_OBJECT_0);
        EXPECT_TRUE(worker.IsRunning());
        // A minute of sleep ends well inside the grace period.
        EXPECT_TRUE(worker.Stop(kBound)) << c.legend;
        EXPECT_FALSE(worker.IsRunning()) << c.legend;
        // The thread handle is signalled once the worker has ended.
        EXPECT_EQ(WaitForSingleObject(worker.Handle(), 0), WAIT_OBJECT_0) << c.legend;
    }
}

TEST(Workers, WaitReportsItsHandlesAndTheStopFirst)
{
    WorkerThread worker;
    Handle work(Event(false, false)), done(Event(true, false));
    std::vector<DWORD> seen;
    HANDLE w = work, d = done;
    ASSERT_TRUE(worker.Start([&seen, w, d] {
        for (;;) {
            // Returns WAIT_OBJECT_0 for its one handle, or kStopped or WAIT_TIMEOUT; the latter
            // two end the loop.
            DWORD rc = WorkerThread::Current()->Wait(1, &w, kLong);
            seen.push_back(rc);
            SetEvent(d);
            if (rc == WorkerThread::kStopped || rc == WAIT_TIMEOUT)
                return;
        }
    }));
    SetEvent(work);
    // The first round saw the work event; done is reset for the next round.
    ASSERT_EQ(WaitForSingleObject(done, kBound), WAIT_OBJECT_0);
    ResetEvent(done);
    // Work and stop pending together: the stop wins.
    SetEvent(work);
    // work is set again and a stop is asked, and the stop is expected as the last result.
    worker.RequestStop();
    EXPECT_TRUE(worker.Stop(kBound));
    EXPECT_EQ(seen.back(), WorkerThread::kStopped);
    EXPECT_EQ(seen.front(), WAIT_OBJECT_0);
}

TEST(Workers, AWorkerMayStopAndDestroyItsOwnObject)
{
    // A client closing the device from an event handler that runs on the
    // device's own thread: the worker is not joined by itself.
    auto* worker = new WorkerThread;
    Handle finished(Event(true, false));
    HANDLE f = finished;
    // The body stops and deletes its own worker. Stop must not join the running thread, a stopped
    // worker's SleepInterruptible returns false at once, and Current is cleared by the delete.
    ASSERT_TRUE(worker->Start([worker, f] {
        EXPECT_EQ(WorkerThread::Current(), worker);
        EXPECT_TRUE(worker->Stop(kBound));
        EXPECT_TRUE(StopRequestedHere());
        EXPECT_FALSE(SleepInterruptible(kLong)) << "a stopped worker does not sleep";
        delete worker;
        EXPECT_EQ(WorkerThread::Current(), nullptr);
        SetEvent(f);
    }));
    EXPECT_EQ(WaitForSingleObject(finished, kBound), WAIT_OBJECT_0);
    // Nobody is left to join it but the reaper, which does.
    EXPECT_TRUE(ThreadReaper::JoinAll(kBound));
}

TEST(Workers, RestartAfterTheBodyEndedAndExceptionsStayInside)
{
    WorkerThread worker;
    std::atomic<int> runs{0};
    ASSERT_TRUE(worker.Start([&] {
        ++runs;
        throw std::runtime_error("bad bytes");
    }));
    // The thrown exception stays inside the worker: its handle is signalled and a new Start is
    // allowed.
    ASSERT_EQ(WaitForSingleObject(worker.Handle(), kBound), WAIT_OBJECT_0);
    ASSERT_TRUE(worker.Start([&] { ++runs; }));
    EXPECT_TRUE(worker.Stop(kBound));
    EXPECT_EQ(runs.load(), 2);

    Handle hold(Event(true, false));
    HANDLE h = hold;
    ASSERT_TRUE(worker.Start([h] { WaitForSingleObject(h, kLong); }));
    EXPECT_FALSE(worker.Start([] {})) << "the first body still runs";
    SetEvent(hold);
    EXPECT_TRUE(worker.Stop(kBound));
}

TEST(Workers, ABodyThatEndsOnItsOwnIsJoinedWithoutAStop)
{
    // A worker that ended on a network error may never be stopped: its
    // thread is joined all the same, and a later stop has nothing to wait for.
    ASSERT_TRUE(ThreadReaper::JoinAll(kBound));
    auto* worker = new WorkerThread;
    ASSERT_TRUE(worker->Start([] {}));
    ASSERT_EQ(WaitForSingleObject(worker->Handle(), kBound), WAIT_OBJECT_0);
    // The ended body's thread is joined without any Stop, so nothing is pending and a later
    // Stop(0) succeeds.
    EXPECT_TRUE(ThreadReaper::JoinAll(kBound));
    EXPECT_EQ(ThreadReaper::Pending(), 0u);
    EXPECT_TRUE(worker->Stop(0));
    ASSERT_TRUE(worker->Start([] {}));  // and it starts again
    delete worker;
}

TEST(Workers, TheEndOfOneRunIsNeverTakenForTheEndOfTheNext)
{
    // A loop that ends on its own and is started again as soon as it said
    // so (the reconnect thread's way): each stop waits for the run it
    // stops, never for a run before it whose thread was still returning.
    WorkerThread worker;
    std::atomic<int> ended{0};
    for (int round = 1; round <= 500; ++round) {
        SCOPED_TRACE(round);
        // Each round waits only until the body has counted, so Start and Stop follow its end as
        // closely as possible. Over 500 rounds, a stop that took one run's end for the next would
        // likely show.
        ASSERT_TRUE(worker.Start([&ended] { ++ended; }));
        // Watched closely: the next start follows the body's end at once.
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (ended.load() != round && std::chrono::steady_clock::now() < bound)
            std::this_thread::yield();
        ASSERT_EQ(ended.load(), round);
        ASSERT_TRUE(worker.Stop(kBound));
        ASSERT_FALSE(worker.IsRunning()) << "a stop returned before its run ended";
    }
}

TEST(Workers, AStopStaysAskedForUntilTheNextStart)
{
    WorkerThread worker;
    std::vector<bool> seen;
    Handle asked(Event(true, false));
    HANDLE a = asked;
    ASSERT_TRUE(worker.Start([&seen, a] {
        // Blocks until asked is set, which happens after RequestStop, so every check below runs
        // with the stop already asked.
        WaitForSingleObject(a, kLong);
        // Every wait after the stop sees it; none uses it up.
        for (int i = 0; i < 3; ++i)
            seen.push_back(WaitForStopHere(i == 0 ? kLong : 0));
        seen.push_back(!SleepInterruptible(kLong));
    }));
    worker.RequestStop();
    SetEvent(asked);
    EXPECT_TRUE(worker.Stop(kBound));
    // All four results are true: three WaitForStopHere calls, the first with kLong, and a
    // SleepInterruptible that returns false.
    EXPECT_EQ(seen, std::vector<bool>(4, true));
    ASSERT_TRUE(worker.Start([&seen] { seen.push_back(WaitForStopHere(0)); }));
    ASSERT_EQ(WaitForSingleObject(worker.Handle(), kBound), WAIT_OBJECT_0);
    EXPECT_FALSE(seen.back()) << "a new start begins without the old stop";
}

namespace {
std::vector<DWORD> g_slept;
// Records each requested duration so the test can compare them.
void RecordSleep(DWORD ms) { g_slept.push_back(ms); }
}  // namespace

TEST(Workers, SleepHookWalksThroughLongPeriods)
{
    g_slept.clear();
    SetSleepHook(RecordSleep);
    Sleep(30000);
    EXPECT_TRUE(SleepInterruptible(120000));
    SetSleepHook(nullptr);
    // Each duration reaches the hook whole, and SleepInterruptible reports true when no stop was
    // asked.
    EXPECT_EQ(g_slept, (std::vector<DWORD>{30000, 120000}));
}

TEST(Workers, ManualTickWalksAWorkerThroughElevenSeconds)
{
    // A watchdog-style loop: check every 50 ms whether 11 s have passed.
    ManualTick::Install(0xFFFFF000u);  // near the 32-bit wrap
    WorkerThread worker;
    std::atomic<int> cycles{0};
    ASSERT_TRUE(worker.Start([&] {
        const DWORD start = GetTickCount();
        // Unsigned subtraction survives the wrap: 0xFFFFF000 + 11000 wraps to 6904, and 6904 -
        // 0xFFFFF000 is still 11000 modulo 2^32.
        while (GetTickCount() - start < 11000) {
            ++cycles;
            Sleep(50);
        }
    }));
    ASSERT_EQ(WaitForSingleObject(worker.Handle(), kBound), WAIT_OBJECT_0);
    worker.Stop();
    // Each Sleep(50) is expected to advance the manual tick by 50. The loop then runs at elapsed
    // 0, 50, ..., 10950, which gives 11000 / 50 = 220 cycles.
    EXPECT_EQ(cycles.load(), 220);
    EXPECT_EQ(GetTickCount(), 0xFFFFF000u + 11000u) << "wrapped past zero";
    ManualTick::Advance(5);
    // Advance moves the tick by exactly 5 ms.
    EXPECT_EQ(ManualTick::Now(), 0xFFFFF000u + 11005u);
    ManualTick::Uninstall();
}
