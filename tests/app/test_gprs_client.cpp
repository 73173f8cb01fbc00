// The program's cellular client: registered cellular server over a scripted
// connection manager (TESSARY_CONNMGR_FAKE), and a handheld without it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/cellular/CGprsClient.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "tests/com/com_test_support.h"
#include "tests/support/Wait.h"

namespace {

class GprsClient : public ::testing::Test {
protected:
    void TearDown() override
    {
        CGprsClient::DestroyInstance();
        unsetenv("TESSARY_CONNMGR_FAKE");
        unsetenv("TESSARY_CELLHORN_TIMINGS");
    }
    void Register()
    {
        ASSERT_EQ(tessary::com::CallServerRegistration(tessary::Utf8ToUtf16(CELLHORN_LIBRARY)), S_OK);
        // API ready 100 ms, sync 300 ms, connected check 300 ms, polling 5 ms.
        setenv("TESSARY_CELLHORN_TIMINGS", "100,300,300,5", 1);
    }
    void Script(const std::string& state, const std::string& more = "")
    {
        const std::string path = registry.path() + "/script-" + state;
        std::ofstream script(path);
        script << more << "destination " << state << " aaaaaaaa-0000-4000-8000-000000000001 The Internet\n";
        setenv("TESSARY_CONNMGR_FAKE", path.c_str(), 1);
    }
    TemporaryRegistry registry;
};

TEST_F(GprsClient, WithoutTheCellularServerProceedsAsConnected)
{
    CGprsClient* client = CGprsClient::GetInstance();
    EXPECT_FALSE(client->HasManager());
    EXPECT_EQ(client->ConnectSync(), GPRSManagerSuccess);
    EXPECT_EQ(CGprsClient::GetInstance(), client);  // one client per process
}

TEST_F(GprsClient, AnswersTheServersCode)
{
    Register();
    const struct {
        const char* state;
        GPRSManagerErrorCode expected;
    } cases[] = {
        {"refused", GPRSManagerFailed},
        {"connected", GPRSManagerSuccess},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        Script(c.state);
        CGprsClient* client = CGprsClient::GetInstance();
        ASSERT_TRUE(client->HasManager());
        EXPECT_EQ(client->ConnectSync(), c.expected);
        CGprsClient::DestroyInstance();
    }
}

TEST_F(GprsClient, CallsFromTwoThreadsTakeTurns)
{
    Register();
    // The connection service never gets ready: each request waits the 100 ms
    // given for that and fails.
    Script("connected", "ready no\n");
    CGprsClient* client = CGprsClient::GetInstance();
    ASSERT_TRUE(client->HasManager());
    std::atomic<int> ready{0};
    std::vector<GPRSManagerErrorCode> codes(2, GPRSManagerSuccess);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> callers;
    for (size_t i = 0; i < 2; ++i)
        callers.emplace_back([&, i] {
            ++ready;
            while (ready.load() < 2)
                std::this_thread::yield();
            codes[i] = client->ConnectSync();
        });
    for (auto& caller : callers)
        caller.join();
    const auto took_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(codes[0], GPRSManagerFailed);
    EXPECT_EQ(codes[1], GPRSManagerFailed);
    // One after the other: at least the two waits together (a lower bound only).
    EXPECT_GE(took_ms, 200);
}

// A worker waiting for its turn while another caller holds it through a
// long connect stops waiting when it is asked to stop (the program's exit
// closing the caster screen), and does not connect.
TEST_F(GprsClient, AWorkerAskedToStopGivesUpItsWaitForTheTurn)
{
    Register();
    // The connection service never gets ready: the first request holds the
    // turn for a minute unless it is stopped.
    setenv("TESSARY_CELLHORN_TIMINGS", "60000,300,300,5", 1);
    Script("connected", "ready no\n");
    CGprsClient* client = CGprsClient::GetInstance();
    ASSERT_TRUE(client->HasManager());

    std::atomic<bool> firstCalling{false};
    std::atomic<bool> secondCalling{false};
    GPRSManagerErrorCode second = GPRSManagerSuccess;
    tessary::WorkerThread holder;
    tessary::WorkerThread waiter;
    ASSERT_TRUE(holder.Start([&] {
        firstCalling = true;
        client->ConnectSync();
    }));
    ASSERT_TRUE(tessary::test::WaitFor([&] { return firstCalling.load(); }));
    ASSERT_TRUE(waiter.Start([&] {
        secondCalling = true;
        second = client->ConnectSync();
    }));
    ASSERT_TRUE(tessary::test::WaitFor([&] { return secondCalling.load(); }));
    waiter.RequestStop();
    // Far less than the minute the holder keeps the turn.
    EXPECT_EQ(WaitForSingleObject(waiter.Handle(), 20000), WAIT_OBJECT_0);
    EXPECT_TRUE(holder.IsRunning()) << "the holder still has the turn";
    waiter.Stop();
    EXPECT_EQ(second, GPRSManagerFailed);
    // The holder's own wait for the service sees its stop.
    EXPECT_TRUE(holder.Stop(20000));
}

}  // namespace
