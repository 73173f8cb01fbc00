// The plain TCP correction source against a scripted server on 127.0.0.1:
// the GGA sentence before and at the first data, the events of the first
// block, every block in order, silence, a closing server, stop and restart.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "corrections/CTCPDirectInternetSetting.h"
#include "tests/corrections/ntrip_test_host.h"
#include "tests/corrections/scripted_tcp_source.h"
#include "tests/corrections/two_loopback_hosts.h"
#include "tests/corrections/unanswering_host.h"
#include "tests/support/Wait.h"

namespace {

const std::string kGga = "$GPGGA,092750.000,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,*76\r\n";

class TcpDirectSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CComObject<CTCPDirectInternetSetting>::CreateInstance(&m_tcp)));
        m_tcp->AddRef();
        host.source = TCPDirectInternetDGPSSource;
        host.SetGGA(kGga);
        m_tcp->SetHost(&host);
        timings.connectMs = 10000;
        timings.ioTimeoutMs = 60000;  // never reached by a working exchange; the test of silence sets its own
        timings.ggaPeriodMs = 60000;
        timings.sliceMs = 5;
        m_tcp->SetSessionTimings(timings);
        m_tcp->put_ServerName(CComBSTR(u"127.0.0.1"));
        m_tcp->put_ServerPort(server.Port());
        m_tcp->put_SelectedMountpoint(CComBSTR(u"RTCM3"));
    }
    void TearDown() override
    {
        m_tcp->Shutdown();
        m_tcp->Release();
    }
    void SetTimings() { m_tcp->SetSessionTimings(timings); }
    // Another host for the next session; it lives as long as the source,
    // which may still be ending its last session when a test returns.
    RecordingHost& UseAnotherHost()
    {
        RecordingHost& other = m_others.emplace_back();
        other.source = TCPDirectInternetDGPSSource;
        m_tcp->SetHost(&other);
        return other;
    }

    ScriptedTcpSource server;
    RecordingHost host;
    std::deque<RecordingHost> m_others;
    tcpdirect::SessionTimings timings;
    CComObject<CTCPDirectInternetSetting>* m_tcp = nullptr;
};

}  // namespace

TEST_F(TcpDirectSourceTest, OnlyTheGgaGoesOutBeforeDataThenOneAtTheFirstBlock)
{
    timings.ggaPeriodMs = 150;
    SetTimings();
    ASSERT_EQ(m_tcp->DGPSStartWork(), ErrorCodeSuccess);
    ASSERT_TRUE(server.WaitFor(kGga, 2));
    EXPECT_TRUE(host.Events().empty());
    EXPECT_EQ(host.Count("commands RTCM3"), 0u);

    // The period is long from here on: the next GGA comes with the first block.
    timings.ggaPeriodMs = 60000;
    m_tcp->DGPSStopWork();
    SetTimings();
    RecordingHost& streaming = UseAnotherHost();
    streaming.SetGGA(kGga);
    ASSERT_EQ(m_tcp->DGPSStartWork(), ErrorCodeSuccess);
    ASSERT_TRUE(server.WaitForConnections(2));
    EXPECT_EQ(server.Received(1), "");
    server.Send("first block");
    ASSERT_TRUE(server.WaitFor(kGga, 1, 1));
    ASSERT_TRUE(streaming.WaitForBlocks(1));
    m_tcp->DGPSStopWork();
    EXPECT_EQ(server.Received(1), kGga);  // exactly one, unchanged

    std::vector<std::string> calls = streaming.Calls();
    ASSERT_GE(calls.size(), 5u);
    EXPECT_EQ(calls[0], "commands RTCM3");
    const std::vector<std::string> events = {"error 8", "status 1", "error 10 Received 11 bytes, 100% %s", "status 2"};
    EXPECT_EQ(streaming.Events(), events);
    EXPECT_EQ(streaming.Count("log UpdateGPGGA " + kGga), 1u);
    EXPECT_EQ(streaming.Count("autonomous"), 1u);
}

// The source reads from the host the start check read: "127.0.0.010" is
// 127.0.0.10, never 127.0.0.8 (the octal reading of the last part).
TEST_F(TcpDirectSourceTest, ConnectsToTheHostOfTheDecimalReading)
{
    auto hosts = OnTwoLoopbackHosts<ScriptedTcpSource>(
        [](const Poco::Net::SocketAddress& at) { return std::make_unique<ScriptedTcpSource>(at); });
    m_tcp->put_ServerName(CComBSTR(u"127.0.0.010"));
    m_tcp->put_ServerPort(hosts.Port());
    ASSERT_EQ(m_tcp->DGPSStartWork(), ErrorCodeSuccess);
    ASSERT_TRUE(hosts.ten->WaitForConnections(1));
    hosts.ten->Send("from ten");
    ASSERT_TRUE(host.WaitForBlocks(1));
    m_tcp->DGPSStopWork();
    EXPECT_EQ(host.Data(), "from ten");
    EXPECT_EQ(hosts.eight->Connections(), 0u);
}

TEST_F(TcpDirectSourceTest, EveryBlockReachesTheBoardUnchangedAndInOrder)
{
    ASSERT_EQ(m_tcp->DGPSStartWork(), ErrorCodeSuccess);
    ASSERT_TRUE(server.WaitForConnections(1));
    std::string sent;
    size_t blocks = 0;
    for (int i = 0; i < 20; ++i) {
        std::string block;
        for (int j = 0; j < 100 + i * 37; ++j)
            block += static_cast<char>((i * 13 + j) & 0xFF);
        server.Send(block);
        sent += block;
        // One block at a time, so that each has its own report.
        ASSERT_TRUE(WaitUntil([&] { return host.Data().size() == sent.size(); }));
        blocks = host.Blocks();
    }
    m_tcp->DGPSStopWork();
    EXPECT_EQ(host.Data(), sent);
    size_t reports = 0;
    size_t bytes = 0;
    for (const std::string& e : host.Events()) {
        if (e.rfind("error 10 Received ", 0) == 0) {
            ++reports;
            bytes += std::stoul(e.substr(18));
        }
    }
    EXPECT_EQ(reports, blocks);  // one per forwarded block, with its size
    EXPECT_EQ(bytes, sent.size());
    EXPECT_EQ(host.Count("commands RTCM3"), 1u);
}

TEST_F(TcpDirectSourceTest, EndsOfASession)
{
    struct Case {
        const char* legend;
        DWORD ioTimeoutMs;
        bool data;
        std::function<void(ScriptedTcpSource&, CTCPDirectInternetSetting&)> end;
        std::vector<std::string> events;
    } cases[] = {
        {"a server that never sends",
         200,
         false,
         [](ScriptedTcpSource&, CTCPDirectInternetSetting&) {},
         {"status 2", "error 9"}},
        {"the server closes",
         60000,
         true,
         [](ScriptedTcpSource& s, CTCPDirectInternetSetting&) { s.CloseClient(); },
         {"error 8", "status 1", "error 10 Received 4 bytes, 100% %s", "status 2", "error 9"}},
        {"the server closes before any data",
         60000,
         false,
         [](ScriptedTcpSource& s, CTCPDirectInternetSetting&) { s.CloseClient(); },
         {"status 2", "error 9"}},
        {"a stop while the server is silent",
         60000,
         true,
         [](ScriptedTcpSource&, CTCPDirectInternetSetting& t) { t.DGPSStopWork(); },
         {"error 8", "status 1", "error 10 Received 4 bytes, 100% %s", "status 2"}},
    };
    size_t connections = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        RecordingHost& h = UseAnotherHost();
        timings.ioTimeoutMs = c.ioTimeoutMs;
        SetTimings();
        // A start after any end connects afresh.
        ASSERT_EQ(m_tcp->DGPSStartWork(), ErrorCodeSuccess);
        ASSERT_TRUE(server.WaitForConnections(++connections));
        if (c.data) {
            server.Send("RTCM");
            ASSERT_TRUE(h.WaitForBlocks(1));
        }
        c.end(server, *m_tcp);
        ASSERT_TRUE(h.WaitFor("autonomous"));
        ASSERT_TRUE(WaitUntil([&] { return !m_tcp->IsWorking(); }));
        EXPECT_EQ(h.Events(), c.events);
        EXPECT_EQ(h.Count("autonomous"), 1u);
    }
}

TEST_F(TcpDirectSourceTest, NoConnectionIsCreateNetFailed)
{
    int32_t closedPort;
    {
        ScriptedTcpSource gone;
        closedPort = gone.Port();
    }
    m_tcp->put_ServerPort(closedPort);
    ASSERT_EQ(m_tcp->DGPSStartWork(), ErrorCodeSuccess);
    ASSERT_TRUE(host.WaitFor("autonomous"));
    const std::vector<std::string> events = {"error 5"};
    EXPECT_EQ(host.Events(), events);
    EXPECT_TRUE(WaitUntil([&] { return !m_tcp->IsWorking(); }));
}

TEST_F(TcpDirectSourceTest, AStopEndsAConnectThatIsNotAnswered)
{
    UnansweringHost silent;
    ASSERT_TRUE(silent.Ready());
    timings.connectMs = 120000;  // only a stop can end the connect within the test's bound
    SetTimings();
    m_tcp->put_ServerPort(silent.Port());
    ASSERT_EQ(m_tcp->DGPSStartWork(), ErrorCodeSuccess);
    tessary::test::ReturnsWithin([&] { m_tcp->DGPSStopWork(); }, "the stop of a source that is connecting");
    EXPECT_FALSE(m_tcp->IsWorking());
    const std::vector<std::string> events = {"status 2"};
    EXPECT_EQ(host.Events(), events);
    EXPECT_EQ(host.Count("autonomous"), 1u);
}
