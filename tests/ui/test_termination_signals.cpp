// The signals that ask a program to end, turned into calls on the interface
// thread: SIGTERM, SIGINT and SIGHUP each reach the handler once, raised on
// the interface thread or sent to the process from another thread, also
// while a modal dialog runs; a second one of a kind ends the program the
// default way, except while a termination hold is in place (then it is one
// more call, and only a signal after the hold ends the program); a signal
// ignored at the start stays ignored; the previous actions come back when
// the object goes; a second object takes nothing over.
//
// A signal is only sent once the object watches it: a fault then fails the
// test instead of ending the test program.
#include <gtest/gtest.h>

#include <QDialog>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/termination_hold.h"
#include "platform/ui/TerminationSignals.h"
#include "ui_test_util.h"

using tessary::ui::TerminationSignals;

namespace {

struct Call {
    int signal;
    bool onUiThread;
};

// What the handler saw.
class Calls {
public:
    TerminationSignals::Handler Handler()
    {
        return [this](int signal) { m_calls.push_back({signal, QThread::currentThread() == qApp->thread()}); };
    }
    size_t Count() const { return m_calls.size(); }
    const std::vector<Call>& All() const { return m_calls; }

private:
    std::vector<Call> m_calls;
};

bool Watches(const TerminationSignals& watcher, int signal)
{
    const std::vector<int> watched = watcher.Watched();
    return std::find(watched.begin(), watched.end(), signal) != watched.end();
}

// The action of `signal` now: SIG_DFL, SIG_IGN or a handler.
void (*ActionOf(int signal))(int)
{
    struct sigaction current {};
    sigaction(signal, nullptr, &current);
    return current.sa_handler;
}

// Puts the action of a signal back after a test.
class KeepAction {
public:
    explicit KeepAction(int signal) : m_signal(signal) { sigaction(signal, nullptr, &m_kept); }
    ~KeepAction() { sigaction(m_signal, &m_kept, nullptr); }
    KeepAction(const KeepAction&) = delete;
    KeepAction& operator=(const KeepAction&) = delete;

private:
    int m_signal;
    struct sigaction m_kept {};
};

extern "C" void TestOwnHandler(int) {}

}  // namespace

TEST(TerminationSignals, EachSignalReachesTheHandlerOnceOnTheInterfaceThread)
{
    const int kinds[] = {SIGTERM, SIGINT, SIGHUP};
    for (int signal : kinds) {
        SCOPED_TRACE(signal);
        KeepAction kept(signal);
        Calls calls;
        TerminationSignals watcher(calls.Handler());
        ASSERT_TRUE(Watches(watcher, signal));
        ASSERT_EQ(raise(signal), 0);
        // Nothing runs inside the signal itself; the call comes from the loop.
        EXPECT_EQ(calls.Count(), 0u);
        ASSERT_TRUE(uitest::WaitUntil([&] { return calls.Count() > 0; }));
        uitest::WaitUntil([] { return false; }, 50);
        ASSERT_EQ(calls.Count(), 1u);
        EXPECT_EQ(calls.All()[0].signal, signal);
        EXPECT_TRUE(calls.All()[0].onUiThread);
    }
}

// The second signal of a kind ends the program as that signal does by
// default; one of another kind is still a call. Run in a child process.
TEST(TerminationSignalsDeathTest, TheSecondSignalOfAKindEndsTheProgramTheDefaultWay)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const int kinds[] = {SIGTERM, SIGINT, SIGHUP};
    for (int signal : kinds) {
        SCOPED_TRACE(signal);
        EXPECT_EXIT(
            {
                Calls calls;
                TerminationSignals watcher(calls.Handler());
                const int other = signal == SIGTERM ? SIGINT : SIGTERM;
                raise(signal);
                raise(other);
                uitest::WaitUntil([&] { return calls.Count() == 2; });
                std::fprintf(stderr, "calls before the second: %zu\n", calls.Count());
                raise(signal);
                std::fprintf(stderr, "still running\n");
                std::exit(0);
            },
            ::testing::KilledBySignal(signal),
            "calls before the second: 2");
    }
}

// While a hold is in place, further signals of a kind are calls like the
// first; once it is let go, the next one ends the program.
TEST(TerminationSignalsDeathTest, DuringAHoldFurtherSignalsAreCallsAndTheNextOneAfterItEndsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Calls calls;
            TerminationSignals watcher(calls.Handler());
            bool heldAfterNested = false;
            {
                tessary::TerminationHold hold;
                {
                    tessary::TerminationHold nested;
                }
                heldAfterNested = tessary::TerminationHold::Held();
                raise(SIGTERM);
                raise(SIGTERM);
                raise(SIGTERM);
                uitest::WaitUntil([&] { return calls.Count() == 3; });
            }
            std::fprintf(stderr,
                         "calls during the hold: %zu, held after a nested one: %d, held after: %d\n",
                         calls.Count(),
                         heldAfterNested ? 1 : 0,
                         tessary::TerminationHold::Held() ? 1 : 0);
            raise(SIGTERM);
            std::fprintf(stderr, "still running\n");
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGTERM),
        "calls during the hold: 3, held after a nested one: 1, held after: 0");
}

TEST(TerminationSignals, ASignalSentFromAnotherThreadReachesTheHandlerDuringAModalDialog)
{
    KeepAction kept(SIGTERM);
    KeepAction keptHup(SIGHUP);
    Calls calls;
    TerminationSignals watcher(calls.Handler());
    ASSERT_TRUE(Watches(watcher, SIGTERM));
    ASSERT_TRUE(Watches(watcher, SIGHUP));

    QDialog dialog;
    int seenInDialog = 0;
    std::atomic<bool> seen{false};
    std::thread sender;
    QTimer::singleShot(0, &dialog, [&] {
        // Two kinds at once, sent to the process as `kill` would; the
        // sending thread takes them itself and stays until they are seen.
        sender = std::thread([&] {
            kill(getpid(), SIGTERM);
            kill(getpid(), SIGHUP);
            tessary::test::WaitFor([&] { return seen.load(); },
                                   std::chrono::milliseconds(tessary::test::kDefaultWaitMs));
        });
    });
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &dialog, [&] {
        if (calls.Count() >= 2) {
            seenInDialog = static_cast<int>(calls.Count());
            dialog.accept();
        }
    });
    watch.start(5);
    QTimer::singleShot(tessary::test::kDefaultWaitMs, &dialog, [&] { dialog.reject(); });
    dialog.exec();
    seen = true;
    if (sender.joinable())
        sender.join();
    EXPECT_EQ(seenInDialog, 2) << "both signals reach the handler inside the dialog's own loop";
    ASSERT_EQ(calls.Count(), 2u);
    std::vector<int> got = {calls.All()[0].signal, calls.All()[1].signal};
    std::sort(got.begin(), got.end());
    std::vector<int> sent = {SIGTERM, SIGHUP};
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(got, sent);
    EXPECT_TRUE(calls.All()[0].onUiThread);
    EXPECT_TRUE(calls.All()[1].onUiThread);
}

TEST(TerminationSignals, ASignalIgnoredAtTheStartStaysIgnored)
{
    KeepAction kept(SIGHUP);
    ASSERT_NE(signal(SIGHUP, SIG_IGN), SIG_ERR);
    Calls calls;
    TerminationSignals watcher(calls.Handler());
    EXPECT_FALSE(Watches(watcher, SIGHUP));
    EXPECT_TRUE(Watches(watcher, SIGTERM));
    EXPECT_EQ(ActionOf(SIGHUP), SIG_IGN);
    ASSERT_EQ(raise(SIGHUP), 0);  // ignored: nothing happens
    uitest::WaitUntil([] { return false; }, 100);
    EXPECT_EQ(calls.Count(), 0u);
}

TEST(TerminationSignals, ThePreviousActionsComeBackAndASecondObjectTakesNothingOver)
{
    KeepAction keptTerm(SIGTERM);
    KeepAction keptInt(SIGINT);
    ASSERT_NE(signal(SIGTERM, &TestOwnHandler), SIG_ERR);
    ASSERT_NE(signal(SIGINT, SIG_DFL), SIG_ERR);
    Calls first;
    Calls second;
    {
        TerminationSignals watcher(first.Handler());
        ASSERT_TRUE(Watches(watcher, SIGTERM));
        EXPECT_NE(ActionOf(SIGTERM), &TestOwnHandler);
        {
            TerminationSignals another(second.Handler());
            EXPECT_TRUE(another.Watched().empty());
        }
        // The second object's end changed nothing: the first still has them.
        ASSERT_TRUE(Watches(watcher, SIGINT));
        ASSERT_EQ(raise(SIGINT), 0);
        ASSERT_TRUE(uitest::WaitUntil([&] { return first.Count() > 0; }));
        EXPECT_EQ(second.Count(), 0u);
    }
    EXPECT_EQ(ActionOf(SIGTERM), &TestOwnHandler);
    EXPECT_EQ(ActionOf(SIGINT), SIG_DFL);

    // Once the first is gone, a new object has them again.
    Calls third;
    TerminationSignals again(third.Handler());
    ASSERT_TRUE(Watches(again, SIGTERM));
    ASSERT_EQ(raise(SIGTERM), 0);
    EXPECT_TRUE(uitest::WaitUntil([&] { return third.Count() == 1; }));
    EXPECT_EQ(first.Count(), 1u);
}
