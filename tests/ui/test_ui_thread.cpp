// Handing work to the UI thread, and waiting on it with the events pumped
// or asleep in its event loop.
#include <gtest/gtest.h>

#include <QObject>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/timed_mutex.h"
#include "platform/ui/UiThread.h"
#include "tests/support/Wait.h"
#include "ui_test_util.h"

using namespace tessary::ui;
using uitest::WaitUntil;

namespace {

TEST(PostToUi, RunsOnTheUiThreadInOrder)
{
    EXPECT_TRUE(IsUiThread());
    std::vector<int> order;
    std::atomic<int> wrong_thread{0};
    std::thread worker([&] {
        EXPECT_FALSE(IsUiThread());
        for (int i = 0; i < 100; ++i) {
            ASSERT_TRUE(PostToUi([&order, &wrong_thread, i] {
                if (!IsUiThread())
                    ++wrong_thread;
                order.push_back(i);
            }));
        }
    });
    worker.join();
    ASSERT_TRUE(WaitUntil([&] { return order.size() == 100; }));
    EXPECT_EQ(wrong_thread, 0);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[static_cast<size_t>(i)], i);
}

// The UI thread joins a component thread that is posting at that moment (what
// stopping the receiver does): the poster never waits, so the join ends, and
// the posted calls run afterwards.
TEST(PostToUi, PosterNeverWaitsForABusyUiThread)
{
    std::atomic<bool> stop{false};
    std::atomic<int> posted{0};
    int ran = 0;
    std::thread component([&] {
        while (!stop) {
            PostToUi([&ran] { ++ran; });
            ++posted;
        }
    });
    ASSERT_TRUE(WaitUntil([&] { return posted > 50; }));
    stop = true;
    component.join();  // the UI thread is blocked here, not processing anything
    ASSERT_TRUE(WaitUntil([&] { return ran == posted; }));
}

TEST(PostToUi, CallsForAClosedContextAreDropped)
{
    auto context = std::make_unique<QObject>();
    bool ran = false;
    std::thread worker([&] { PostToUi(context.get(), [&ran] { ran = true; }); });
    worker.join();
    context.reset();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
    EXPECT_FALSE(PostToUi(nullptr, [] {}));
}

TEST(PostToUi, DataIsCopiedBeforeTheCallerGoesOn)
{
    std::string seen;
    std::thread worker([&] {
        std::string text = "$GPGGA,1";
        PostToUi([text, &seen] { seen = text; });
        text = "overwritten";
    });
    worker.join();
    ASSERT_TRUE(WaitUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, "$GPGGA,1");
}

TEST(WaitWithUiPump, UiKeepsRunningDuringTheWait)
{
    std::atomic<bool> done{false};
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++ticks == 3)
            done = true;
    });
    timer.start(1);
    // The condition becomes true only through timer ticks on this thread.
    EXPECT_TRUE(WaitWithUiPump([&] { return done.load(); }, 5000));
    EXPECT_GE(ticks, 3);
}

// A component thread holds a mutex and posts to the UI thread before it lets
// go; the UI thread waits for that mutex. With the pump installed the posted
// call runs during the wait and both go on.
TEST(UiPump, PlatformWaitOnTheUiThreadRunsPostedCalls)
{
    ASSERT_TRUE(InstallUiPump());
    HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
    ASSERT_NE(mutex, nullptr);
    std::atomic<bool> owned{false}, delivered{false};
    std::thread component([&] {
        ASSERT_TRUE(WaitForSingleObject(mutex, 10000) == WAIT_OBJECT_0);
        owned = true;
        PostToUi([&] { delivered = true; });
        EXPECT_TRUE(tessary::test::WaitFor([&] { return delivered.load(); }));
        ReleaseMutex(mutex);
    });
    EXPECT_TRUE(tessary::test::WaitFor([&] { return owned.load(); }));
    EXPECT_TRUE(WaitWithMessagePump(mutex, 10000));
    EXPECT_TRUE(delivered);
    ReleaseMutex(mutex);
    component.join();
    CloseHandle(mutex);
    RemoveUiPump();

    bool other_thread_installed = true;
    std::thread([&] { other_thread_installed = InstallUiPump(); }).join();
    EXPECT_FALSE(other_thread_installed);
}

TEST(WaitWithUiPump, TimesOutWhenNothingHappens)
{
    EXPECT_FALSE(WaitWithUiPump([] { return false; }, 20));
    EXPECT_TRUE(WaitWithUiPump([] { return true; }, 0));
}

TEST(WaitWithUiPump, OtherThreadsSleepInSlices)
{
    std::atomic<bool> flag{false};
    bool result = false;
    std::thread waiter([&] { result = WaitWithUiPump([&] { return flag.load(); }, 5000, 1); });
    flag = true;
    waiter.join();
    EXPECT_TRUE(result);
}

// A pipe whose ends close with the test.
class Pipe {
public:
    Pipe()
    {
        if (::pipe(m_ends) != 0)
            m_ends[0] = m_ends[1] = -1;
    }
    ~Pipe()
    {
        for (int end : m_ends)
            if (end >= 0)
                ::close(end);
    }
    int ReadEnd() const { return m_ends[0]; }
    void Write() const { EXPECT_EQ(::write(m_ends[1], "x", 1), 1); }
    // Takes what is there (the read end is readable, so this does not wait).
    void Take() const
    {
        char byte = 0;
        EXPECT_EQ(::read(m_ends[0], &byte, 1), 1);
    }

private:
    int m_ends[2] = {-1, -1};
};

// The long wait sleeps in the event loop: its condition is asked when the
// descriptor becomes readable, at the checks and at the end, never in a
// busy loop; the application's events run meanwhile. Each case counts how
// often the condition was asked: a scheduler that runs the loop late only
// lowers the count.
TEST(WaitInEventLoop, TheUiThreadSleepsUntilTheDescriptorTheCheckOrTheEnd)
{
    Pipe pipe;
    ASSERT_GE(pipe.ReadEnd(), 0);
    bool readable = false;
    int asked = 0;
    QTimer writer;
    writer.setSingleShot(true);
    QObject::connect(&writer, &QTimer::timeout, [&] { pipe.Write(); });
    writer.start(50);
    // Checks a minute apart: only the descriptor can end this wait early.
    EXPECT_TRUE(WaitInEventLoop(
        [&] {
            ++asked;
            if (asked > 1) {
                pipe.Take();
                readable = true;
            }
            return readable;
        },
        60000,
        60000,
        pipe.ReadEnd()));
    EXPECT_EQ(asked, 2) << "asked at the start and once the pipe was written";

    // Without a descriptor: the checks of 100 ms, and the end.
    asked = 0;
    EXPECT_FALSE(WaitInEventLoop(
        [&] {
            ++asked;
            return false;
        },
        350,
        100));
    EXPECT_GE(asked, 2) << "at the start and the end";
    EXPECT_LE(asked, 5) << "the start, at most three checks, the end";

    // A posted call (what a termination signal's call is) runs in the wait.
    bool called = false;
    PostToUi([&] { called = true; });
    EXPECT_TRUE(WaitInEventLoop([&] { return called; }, 60000, 20));
    EXPECT_FALSE(WaitInEventLoop([] { return false; }, 0, 10)) << "no time: asked once";
}

TEST(WaitInEventLoop, OtherThreadsSleepOnTheDescriptor)
{
    Pipe pipe;
    ASSERT_GE(pipe.ReadEnd(), 0);
    std::atomic<bool> written{false};
    int asked = 0;
    bool result = false;
    std::thread waiter([&] {
        result = WaitInEventLoop(
            [&] {
                ++asked;
                return written.load();
            },
            60000,
            60000,
            pipe.ReadEnd());
    });
    written = true;
    pipe.Write();
    waiter.join();
    EXPECT_TRUE(result);
    EXPECT_LE(asked, 2);
    EXPECT_FALSE(WaitInEventLoop([] { return false; }, 30, 10));
}

}  // namespace
