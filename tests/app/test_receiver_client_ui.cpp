// The receiver client and the interface thread (Qt offscreen): listeners
// run on the component's threads and post to the interface thread; the
// interface thread stops tracking and registers listeners meanwhile. None
// of it may deadlock, and the interface thread keeps serving posted calls
// while it waits for the listener mutex.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>

// The component runtime before Qt: Qt's keyword macros ("slots") would
// otherwise rewrite names inside the runtime's templates.
#include "tests/app/rover_client_fixture.h"

#include "platform/ui/UiThread.h"
#include "tests/support/Wait.h"

using namespace client_test;

namespace {

// Ends the program with a message when a step hangs: a deadlock would
// otherwise only show as the test's time-out.
class Watchdog {
public:
    Watchdog(const char* what, std::chrono::seconds limit) : m_what(what)
    {
        m_thread = std::thread([this, limit] {
            std::unique_lock<std::mutex> lock(m_lock);
            if (!m_done.wait_for(lock, limit, [this] { return m_finished; })) {
                std::fprintf(stderr, "deadlock: %s did not finish\n", m_what);
                std::_Exit(3);
            }
        });
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    const char* m_what;
    std::mutex m_lock;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

// Posts every call it hears to the interface thread and counts what ran there.
class PostingListener : public CReceiverListener {
public:
    void OnPosition(double, double, double) override { Post(); }
    void OnGPGGA(BSTR) override { Post(); }
    void OnRawData(const BYTE*, UINT) override { Post(); }

    std::atomic<int> posted{0};
    std::atomic<int> ran{0};
    std::atomic<int> ranOffUi{0};

private:
    void Post()
    {
        ++posted;
        tessary::ui::PostToUi([this] {
            ++ran;
            if (!tessary::ui::IsUiThread())
                ++ranOffUi;
        });
    }
};

// Hands each position to the interface thread and waits (bounded) until it
// was taken there, the way a cross-thread message is answered: it holds the
// listener mutex all that time.
constexpr std::chrono::seconds kAnswerBound{20};

class AnsweredListener : public CReceiverListener {
public:
    void OnPosition(double, double, double) override
    {
        auto taken = std::make_shared<std::atomic<bool>>(false);
        tessary::ui::PostToUi([taken] { *taken = true; });
        // A bound only a fault runs out: on two busy cores under a sanitizer
        // the interface thread may well take seconds to come round.
        if (!tessary::test::WaitFor([taken] { return taken->load(); }, kAnswerBound)) {
            ++unanswered;
            return;
        }
        ++answered;
    }
    std::atomic<int> answered{0};
    std::atomic<int> unanswered{0};
};

class ClientOnUiThread : public RoverClientFixture {
protected:
    ClientOnUiThread()
        : RoverClientFixture(TeardownOrder::ClientThenPump, RoverBoard::Playing, ClientTracking::NotStarted)
    {
    }
    void SetUp() override
    {
        ASSERT_TRUE(tessary::ui::IsUiThread());
        RoverClientFixture::SetUp();
    }
};

TEST_F(ClientOnUiThread, StoppingTrackingWhileListenersPostToTheInterfaceNeverDeadlocks)
{
    PostingListener listener;
    ListenersRemovedAtScopeEnd removal(client, {&listener});
    client->AddListener(&listener);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(client->StartTracking());
        const int before = listener.ran.load();
        ASSERT_TRUE(tessary::ui::WaitWithUiPump([&] { return listener.ran.load() >= before + 5; }, 10000))
            << "posted calls run on the interface thread";
        {
            // The component's threads are busy posting while this thread
            // joins them.
            Watchdog watchdog("StopTracking on the interface thread", std::chrono::seconds(60));
            EXPECT_TRUE(client->StopTracking());
        }
        EXPECT_FALSE(client->IsTracking());
    }
    ASSERT_TRUE(tessary::ui::WaitWithUiPump([&] { return listener.ran.load() == listener.posted.load(); }, 10000))
        << "every call posted before the stop still runs";
    EXPECT_EQ(listener.ranOffUi.load(), 0);
    client->RemoveListener(&listener);
}

TEST_F(ClientOnUiThread, TheInterfaceThreadWaitingForTheListenerMutexKeepsAnsweringListeners)
{
    struct Quiet : CReceiverListener {
    } other;
    AnsweredListener answering;
    ListenersRemovedAtScopeEnd removal(client, {&answering, &other});
    client->AddListener(&answering);
    ASSERT_TRUE(client->StartTracking());
    ASSERT_TRUE(tessary::ui::WaitWithUiPump([&] { return answering.answered.load() >= 2; }, 10000));

    // Registration waits for the mutex that the answering listener holds
    // while it waits for this thread.
    {
        // The loop's 15 s, a registration caught behind a listener's whole
        // wait, and time to spare.
        Watchdog watchdog("listener registration on the interface thread", std::chrono::seconds(60));
        const int start = answering.answered.load();
        tessary::test::WaitFor(
            [&] {
                client->AddListener(&other);
                client->RemoveListener(&other);
                return answering.answered.load() >= start + 10;
            },
            std::chrono::seconds(15),
            [] {});
        EXPECT_GE(answering.answered.load(), start + 10);
    }
    EXPECT_EQ(answering.unanswered.load(), 0) << "a listener waited in vain for the interface thread";
    {
        Watchdog watchdog("StopTracking on the interface thread", std::chrono::seconds(60));
        EXPECT_TRUE(client->StopTracking());
    }
    client->RemoveListener(&answering);
    tessary::ui::PumpUiEvents();
}

}  // namespace
