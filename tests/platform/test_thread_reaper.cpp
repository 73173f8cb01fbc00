// The owner of threads let go where they cannot be joined: each is joined
// once it ends, and a wait for them never waits for the thread that asks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/thread_reaper.h"
#include "tests/support/Wait.h"

using tessary::ThreadReaper;

namespace {

constexpr DWORD kBound = 10000;  // a wait expected to succeed long before this

// A gate a thread waits at until the test opens it.
class Gate {
public:
    void Open()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    void Pass()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

}  // namespace

TEST(ThreadReaper, AThreadHandedOverIsJoinedOnceItEnds)
{
    ASSERT_TRUE(ThreadReaper::JoinAll(kBound));
    Gate gate;
    std::atomic<bool> ended{false};
    ThreadReaper::Adopt(std::thread([&] {
        gate.Pass();
        ended = true;
    }));
    EXPECT_EQ(ThreadReaper::Pending(), 1u);
    // Held at the gate, it cannot have ended: the wait runs out.
    EXPECT_FALSE(ThreadReaper::JoinAll(20));
    EXPECT_FALSE(ended.load());

    gate.Open();
    EXPECT_TRUE(ThreadReaper::JoinAll(kBound));
    EXPECT_TRUE(ended.load());
    EXPECT_EQ(ThreadReaper::Pending(), 0u);
}

TEST(ThreadReaper, AThreadMayHandItselfOverAndIsNotWaitedForByItself)
{
    // A client closing its object from a handler that runs on the object's
    // own thread: the thread gives itself away and goes on to its end.
    ASSERT_TRUE(ThreadReaper::JoinAll(kBound));
    std::mutex slotLock;
    std::thread slot;
    Gate started;
    Gate handedOver;
    std::atomic<bool> waitedForOthers{false};
    std::atomic<bool> done{false};
    {
        std::lock_guard<std::mutex> lock(slotLock);
        slot = std::thread([&] {
            started.Pass();
            std::thread self;
            {
                std::lock_guard<std::mutex> lock(slotLock);
                self = std::move(slot);
            }
            ThreadReaper::Adopt(std::move(self));
            handedOver.Open();
            // Pending, but not for itself: nothing else is left to wait for.
            waitedForOthers = ThreadReaper::JoinAll(kBound);
            done = true;
        });
    }
    started.Open();
    handedOver.Pass();
    EXPECT_TRUE(ThreadReaper::JoinAll(kBound));
    EXPECT_TRUE(done.load());
    EXPECT_TRUE(waitedForOthers.load());
    EXPECT_EQ(ThreadReaper::Pending(), 0u);
}

TEST(ThreadReaper, ThreadsEndInAnyOrderAndNoThreadIsIgnored)
{
    ASSERT_TRUE(ThreadReaper::JoinAll(kBound));
    ThreadReaper::Adopt(std::thread());  // nothing to join
    EXPECT_EQ(ThreadReaper::Pending(), 0u);

    // The first handed over ends last: each of the others is joined as soon
    // as it ends, while the first still runs.
    constexpr int kThreads = 8;
    Gate first;
    std::atomic<int> ended{0};
    ThreadReaper::Adopt(std::thread([&] {
        first.Pass();
        ++ended;
    }));
    for (int i = 1; i < kThreads; ++i)
        ThreadReaper::Adopt(std::thread([&] { ++ended; }));
    EXPECT_TRUE(tessary::test::WaitFor([] { return ThreadReaper::Pending() == 1; }, std::chrono::milliseconds(kBound)))
        << ThreadReaper::Pending() << " threads still pending while only the first runs";
    EXPECT_EQ(ended.load(), kThreads - 1);
    EXPECT_FALSE(ThreadReaper::JoinAll(20));
    first.Open();
    EXPECT_TRUE(ThreadReaper::JoinAll(kBound));
    EXPECT_EQ(ended.load(), kThreads);
    EXPECT_EQ(ThreadReaper::Pending(), 0u);
}

TEST(ThreadReaper, JoinOrAdoptJoinsAnotherThreadAndHandsOverItsOwn)
{
    ASSERT_TRUE(ThreadReaper::JoinAll(kBound));
    std::atomic<bool> ran{false};
    std::thread other([&] { ran = true; });
    ThreadReaper::JoinOrAdopt(other);
    EXPECT_FALSE(other.joinable());
    EXPECT_TRUE(ran.load());  // joined here: it has run to its end
    EXPECT_EQ(ThreadReaper::Pending(), 0u);

    // Called on the thread itself: handed over, never waited for by itself.
    std::mutex slotLock;
    std::thread slot;
    Gate started;
    std::atomic<bool> handedOver{false};
    {
        std::lock_guard<std::mutex> lock(slotLock);
        slot = std::thread([&] {
            started.Pass();
            std::lock_guard<std::mutex> lock(slotLock);
            ThreadReaper::JoinOrAdopt(slot);
            handedOver = !slot.joinable();
        });
    }
    started.Open();
    ASSERT_TRUE(tessary::test::WaitFor([&] { return handedOver.load(); }, std::chrono::milliseconds(kBound)));
    EXPECT_TRUE(ThreadReaper::JoinAll(kBound));
    std::lock_guard<std::mutex> lock(slotLock);
    EXPECT_FALSE(slot.joinable());
}
