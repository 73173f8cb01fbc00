// The UDP correction service source against a scripted service on
// 127.0.0.1: the login on the wire, the acceptance, the corrections that
// reach the board, keep-alives, strangers and oversize datagrams, silence,
// stop and restart, and a login key that does not unseal.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "corrections/CQIROInternetSetting.h"
#include "platform/secret/secret.h"
#include "tests/app/app_test_util.h"
#include "tests/corrections/ntrip_test_host.h"
#include "tests/corrections/qiro_test_packets.h"
#include "tests/corrections/scripted_udp_service.h"
#include "tests/corrections/two_loopback_hosts.h"

namespace {

// The login the source must send to `port`, assembled here; `address` is
// the address field (127.0.0.1 unless given: its octets last first).
std::string ExpectedLogin(uint16_t port, const std::string& key = "QuinceMarbleTwig",
                          const std::string& address = Bytes({0x01, 0x00, 0x00, 0x7F}))
{
    std::string p = Bytes({0x24, 0x03, 0xFC, 0x39, 0x00}) + "HANDHELD01" + std::string(6, '\0');
    p += key.substr(0, 16) + std::string(16 - std::min<size_t>(key.size(), 16), '\0');
    p += address + Bytes({port & 0xFF, port >> 8, 0x00, 0x00, 'R'});
    p += "BASE7" + std::string(11, '\0');
    unsigned char x = 0;
    for (char c : p)
        x ^= static_cast<unsigned char>(c);
    return p + static_cast<char>(x) + "\r\n";
}

std::string Payload(size_t n, int seed)
{
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += static_cast<char>((i * 31 + seed) & 0xFF);
    return s;
}

class QiroSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CComObject<CQIROInternetSetting>::CreateInstance(&m_udp)));
        m_udp->AddRef();
        m_udp->SetHost(&host);
        m_udp->SetStopGraceMs(0);
        host.source = QIROInternetDGPSSource;
        timings.keepAliveMs = 60000;
        timings.silenceMs = 10000;
        timings.sendTimeoutMs = 2000;
        timings.sliceMs = 5;
        m_udp->SetSessionTimings(timings);
        m_udp->put_ServerName(CComBSTR(u"127.0.0.1"));
        m_udp->put_ServerPort(service.Port());
        m_udp->put_LocalID(CComBSTR(u"HANDHELD01"));
        m_udp->put_BaseID(CComBSTR(u"BASE7"));
        m_udp->put_Station(CComBSTR(u"Z"));  // the login carries "R" whatever it holds
        m_udp->put_SelectedMountpoint(CComBSTR(u"RTCM3"));
    }
    void TearDown() override
    {
        m_udp->Shutdown();
        m_udp->Release();
    }
    void SetTimings() { m_udp->SetSessionTimings(timings); }
    // Starts and waits for the login at the service.
    void StartAndLogin(size_t logins = 1)
    {
        ASSERT_EQ(m_udp->DGPSStartWork(), ErrorCodeSuccess);
        ASSERT_TRUE(service.WaitFor(logins, ExpectedLogin(service.Port())));
    }
    // The n-th acceptance of this host's sessions.
    void Accept(size_t n = 1)
    {
        service.Reply(kQiroAcceptance);
        ASSERT_TRUE(WaitUntil([&] { return host.Count("status 1") == n; }));
        ASSERT_TRUE(service.WaitFor(n, kQiroKeepAlive));
    }
    // Another host for the next session; it lives as long as the source,
    // which may still be ending its last session when a test returns.
    RecordingHost& UseAnotherHost()
    {
        RecordingHost& other = m_others.emplace_back();
        other.source = QIROInternetDGPSSource;
        m_udp->SetHost(&other);
        return other;
    }

    ScriptedUdpService service;
    RecordingHost host;
    std::deque<RecordingHost> m_others;
    qiro::SessionTimings timings;
    CComObject<CQIROInternetSetting>* m_udp = nullptr;
};

}  // namespace

TEST_F(QiroSourceTest, LoginAcceptanceAndCorrectionsToTheBoard)
{
    StartAndLogin();
    EXPECT_TRUE(m_udp->IsWorking());
    EXPECT_EQ(service.Datagrams().size(), 1u);  // the login alone
    Accept();
    std::vector<std::string> calls = host.Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], "commands RTCM3");
    EXPECT_EQ(calls[1], "error 8");
    EXPECT_EQ(calls[2], "status 1");

    // 200 payload bytes (length C8 00), then a datagram whose header does
    // not agree (type 6, complement F8): it goes to the board whole.
    const std::string corrections = Payload(200, 3);
    service.Reply(QiroTestPacket(6, corrections));
    ASSERT_TRUE(host.WaitForBlocks(1));
    EXPECT_EQ(host.Data(), corrections);
    const std::string noHeader = Bytes({0x24, 0x06, 0xF8, 0x02, 0x00, 'h', 'i', 0x00, 0x0D, 0x0A});
    service.Reply(noHeader);
    ASSERT_TRUE(host.WaitForBlocks(2));
    EXPECT_EQ(host.Data(), corrections + noHeader);

    // Type 8 and a damaged packet give nothing; two sound packets of one
    // datagram go in order with one progress report for both.
    std::string damaged = QiroTestPacket(6, "lost");
    damaged[damaged.size() - 3] ^= 0x40;
    service.Reply(QiroTestPacket(8, "news"));
    service.Reply(damaged);
    service.Reply(QiroTestPacket(6, "first") + QiroTestPacket(6, "second!"));
    ASSERT_TRUE(host.WaitForBlocks(3));
    EXPECT_EQ(host.Data(), corrections + noHeader + "firstsecond!");

    m_udp->DGPSStopWork();
    EXPECT_FALSE(m_udp->IsWorking());
    const std::vector<std::string> events = {"error 8",
                                             "status 1",
                                             "error 10 Received 200 bytes, 100% %s",
                                             "error 10 Received 10 bytes, 100% %s",
                                             "error 10 Received 12 bytes, 100% %s",
                                             "status 2"};
    EXPECT_EQ(host.Events(), events);  // a stop: no NetError
    EXPECT_EQ(host.Count("autonomous"), 1u);
    EXPECT_EQ(host.Count("commands RTCM3"), 1u);
}

// The login goes to the host the start check read and carries that address:
// "127.0.0.010" is 127.0.0.10 (0A 00 00 7F, last octet first), never
// 127.0.0.8 (the octal reading of the last part).
TEST_F(QiroSourceTest, LoginReachesAndNamesTheHostOfTheDecimalReading)
{
    auto hosts = OnTwoLoopbackHosts<ScriptedUdpService>(
        [](const Poco::Net::SocketAddress& at) { return std::make_unique<ScriptedUdpService>(at); });
    m_udp->put_ServerName(CComBSTR(u"127.0.0.010"));
    m_udp->put_ServerPort(hosts.Port());
    ASSERT_EQ(m_udp->DGPSStartWork(), ErrorCodeSuccess);
    const std::string login = ExpectedLogin(hosts.Port(), "QuinceMarbleTwig", Bytes({0x0A, 0x00, 0x00, 0x7F}));
    ASSERT_TRUE(hosts.ten->WaitFor(1, login));
    m_udp->DGPSStopWork();
    EXPECT_EQ(hosts.ten->Datagrams(), std::vector<std::string>{login});
    EXPECT_TRUE(hosts.eight->Datagrams().empty());
}

TEST_F(QiroSourceTest, UnframedBytesBeforeAnyAcceptanceLogInSilently)
{
    StartAndLogin();
    service.Reply(QiroTestPacket(8, "not yet"));  // nothing, still waiting
    service.Reply(QiroTestPacket(4, ""));         // acceptance of type 4 ...
    ASSERT_TRUE(host.WaitFor("status 1"));
    EXPECT_EQ(host.Count("commands RTCM3"), 1u);
    m_udp->DGPSStopWork();

    // ... but unframed bytes first: logged in silently.
    RecordingHost& silent = UseAnotherHost();
    StartAndLogin(2);
    service.Reply(QiroTestPacket(8, "not yet"));
    const std::string raw = Bytes({0xD3, 0x00, 0x13}) + "raw RTCM without framing";
    service.Reply(raw);
    ASSERT_TRUE(silent.WaitForBlocks(1));
    service.Reply(kQiroAcceptance);  // once logged in, an acceptance is nothing
    service.Reply(raw);
    ASSERT_TRUE(silent.WaitForBlocks(2));
    m_udp->DGPSStopWork();
    EXPECT_EQ(silent.Data(), raw + raw);
    EXPECT_EQ(silent.Count("commands RTCM3"), 0u);
    const std::vector<std::string> events = {
        "error 10 Received 27 bytes, 100% %s", "error 10 Received 27 bytes, 100% %s", "status 2"};
    EXPECT_EQ(silent.Events(), events);
    EXPECT_EQ(service.Count(kQiroKeepAlive), 1u);  // the one after the first session's acceptance
}

TEST_F(QiroSourceTest, StrangersAndOversizeDatagramsAreDroppedUnseen)
{
    StartAndLogin();
    Accept();

    // The largest datagram taken goes whole; one byte more is dropped.
    const std::string largest = Payload(2046, 5);
    service.Reply(largest);
    ASSERT_TRUE(host.WaitForBlocks(1));
    service.Reply(Payload(2047, 6));
    service.Reply(Payload(4000, 7));
    ASSERT_TRUE(host.WaitFor("log Qiro datagram longer than 2046 bytes dropped"));
    service.ReplyAsStranger(QiroTestPacket(6, "from a stranger"));
    ASSERT_TRUE(host.WaitFor("log Qiro datagrams from other senders dropped: 1"));
    m_udp->DGPSStopWork();
    EXPECT_EQ(host.Data(), largest);
    EXPECT_EQ(host.Blocks(), 1u);
    const std::vector<std::string> events = {
        "error 8", "status 1", "error 10 Received 2046 bytes, 100% %s", "status 2"};
    EXPECT_EQ(host.Events(), events);

    // A stranger that keeps sending does not keep a silent service's link
    // alive, and nothing of it is taken, not even as a login.
    RecordingHost& silent = UseAnotherHost();
    timings.silenceMs = 300;
    SetTimings();
    StartAndLogin(2);
    bool ended = false;
    for (int i = 0; i < 4000 && !ended; ++i) {
        service.ReplyAsStranger(QiroTestPacket(2, "") + "unframed");
        ended = silent.WaitFor("error 9", 5);
    }
    ASSERT_TRUE(ended) << "datagrams of a stranger kept the link alive";
    ASSERT_TRUE(silent.WaitFor("autonomous"));
    EXPECT_EQ(silent.Blocks(), 0u);
    EXPECT_EQ(silent.Count("commands RTCM3"), 0u);
    const std::vector<std::string> ending = {"status 2", "error 9"};
    EXPECT_EQ(silent.Events(), ending);
}

TEST_F(QiroSourceTest, KeepAlivesGoOutOnTimeWhileTheServiceIsSilentAndAStopEndsAsAStop)
{
    timings.keepAliveMs = 100;
    SetTimings();
    StartAndLogin();
    ASSERT_TRUE(service.WaitFor(3, kQiroKeepAlive));  // not logged in, nothing heard
    m_udp->DGPSStopWork();
    const std::vector<std::string> events = {"status 2"};
    EXPECT_EQ(host.Events(), events);
    EXPECT_EQ(host.Count("autonomous"), 1u);
    for (const std::string& d : service.Datagrams())
        EXPECT_TRUE(d == kQiroKeepAlive || d == ExpectedLogin(service.Port()));
}

TEST_F(QiroSourceTest, SilenceEndsWithNetErrorAndAStartAfterAnyEndLogsInAfresh)
{
    timings.silenceMs = 150;
    SetTimings();
    StartAndLogin();
    ASSERT_TRUE(host.WaitFor("autonomous"));
    ASSERT_TRUE(WaitUntil([&] { return !m_udp->IsWorking(); }));
    const std::vector<std::string> events = {"status 2", "error 9"};
    EXPECT_EQ(host.Events(), events);

    timings.silenceMs = 10000;
    SetTimings();
    StartAndLogin(2);  // a fresh login, and a fresh acceptance
    Accept();
    EXPECT_EQ(host.Count("commands RTCM3"), 1u);
    m_udp->DGPSStopWork();
}

TEST_F(QiroSourceTest, LoginKeyOfTheSettingsFile)
{
    AppFolder folder;
    std::string foreign;
    {
        AppFolder other;
        std::optional<std::string> text = tessary::ProtectToText("SomeoneElsesKey!");
        ASSERT_TRUE(text.has_value());
        foreign = *text;
    }
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Qiro><ServerIP>127.0.0.1</ServerIP><ServerPort>" +
        std::to_string(service.Port()) +
        "</ServerPort><LocalID>HANDHELD01</LocalID><BaseID>BASE7</BaseID><Station>R</Station>"
        "<SourceType>RTCM3</SourceType>";
    WriteFile(folder.file("key.xml"), head + "<LoginKey>ThisKeyIsTooLongToFit</LoginKey></Qiro>");
    WriteFile(folder.file("moved.xml"), head + "<LoginKey>" + foreign + "</LoginKey></Qiro>");

    VARIANT_BOOL ok = VARIANT_FALSE;
    ASSERT_EQ(m_udp->LoadConfigFromFile(CComBSTR(folder.wide("key.xml").c_str()), &ok), S_OK);
    ASSERT_EQ(ok, VARIANT_TRUE);
    ASSERT_EQ(m_udp->DGPSStartWork(), ErrorCodeSuccess);
    ASSERT_TRUE(service.WaitFor(1, ExpectedLogin(service.Port(), "ThisKeyIsTooLongToFit")));
    m_udp->DGPSStopWork();

    // A key that does not unseal: no login at all, CreateNetFailed.
    RecordingHost& refused = UseAnotherHost();
    ASSERT_EQ(m_udp->LoadConfigFromFile(CComBSTR(folder.wide("moved.xml").c_str()), &ok), S_OK);
    ASSERT_EQ(ok, VARIANT_TRUE);
    ASSERT_EQ(m_udp->DGPSStartWork(), ErrorCodeSuccess);
    ASSERT_TRUE(refused.WaitFor("autonomous"));
    const std::vector<std::string> events = {"error 5"};
    EXPECT_EQ(refused.Events(), events);
    EXPECT_EQ(service.Datagrams().size(), 1u);  // the first session's login only
    for (const std::string& line : refused.Calls())
        EXPECT_EQ(line.find("SomeoneElses"), std::string::npos);
    for (const std::string& line : host.Calls())
        EXPECT_EQ(line.find("ThisKey"), std::string::npos) << "login key in the debug log";
}
