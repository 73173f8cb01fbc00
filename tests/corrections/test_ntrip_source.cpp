// The NTRIP source object: its properties, start checks, source table
// through the interface, the settings file by path, and a stream run as
// the source's worker against the scripted caster.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "corrections/CInternetSettings.h"
#include "platform/thread.h"
#include "tests/app/app_test_util.h"
#include "tests/corrections/ntrip_source_fixture.h"
#include "tests/corrections/ntrip_test_host.h"
#include "tests/corrections/scripted_caster.h"
#include "tests/corrections/two_loopback_hosts.h"
#include "tests/support/Wait.h"

namespace {

// Handed to CreateTestNtripSource along with the host as the receiver's position sentence.
// StopWhileTheStreamWaitsForAPositionEndsTheWorker replaces it through host.SetGGA with a sentence
// that has no position.
const std::string kGga = "$GPGGA,092750.000,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,*76\r\n";
// A whole reply with two STR records and the end marker. Record 0 is OPEN and record 1 is LOCKED.
// The tests expect OPEN to need no authentication and to ask for NMEA, and LOCKED to need
// authentication, each following what its record carries in those positions.
const char kTable[] = "SOURCETABLE 200 OK\r\n\r\n"
                      "STR;OPEN;Lisbon;RTCM 3.0;1004(1);2;GPS;NET;PRT;38.72;-9.14;1;0;gen;none;N;N;9600;misc\r\n"
                      "STR;LOCKED;Porto;RTCM 2.x;1(1);0;GPS;NET;PRT;41.1;-8.6;0;0;gen;none;B;N;9600;misc\r\n"
                      "ENDSOURCETABLE\r\n";

// Owns a BSTR for the length of one call. The put_ calls below get a temporary, and its destructor
// frees the string at the end of the full expression that passed it.
class Bstr {
public:
    // The length comes from size(), so the BSTR holds exactly the string's characters, embedded
    // zeros included, rather than stopping at a terminator.
    explicit Bstr(const std::u16string& text) : m_b(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
    ~Bstr() { SysFreeString(m_b); }
    operator BSTR() const { return m_b; }

private:
    BSTR m_b;
};

// Turns a BSTR handed out by the object into a u16string and frees it, so each GetMountpoint
// result is released once the test has read it.
std::u16string Take(BSTR b)
{
    std::u16string text = tessary::com::BstrText(b);
    SysFreeString(b);
    return text;
}

class NtripSourceTest : public ::testing::Test {
protected:
    // Each test gets a fresh source bound to its own RecordingHost. The ASSERT_NE in SetUp ends
    // the test before its body runs if creation failed.
    void SetUp() override
    {
        m_object = CreateTestNtripSource(host, kGga);
        ASSERT_NE(m_object, nullptr);
    }
    // Pairs with CreateTestNtripSource in SetUp.
    void TearDown() override { ReleaseTestNtripSource(m_object); }
    // All five settings are written on every call, so a row in StartChecksInOrder never keeps a
    // field from the row before it.
    void Configure(const std::u16string& server, LONG port, const std::u16string& user, const std::u16string& password,
                   const std::u16string& mountpoint)
    {
        m_object->put_NTRIPServerName(Bstr(server));
        m_object->put_NTRIPServerPort(port);
        m_object->put_UserID(Bstr(user));
        m_object->put_Password(Bstr(password));
        m_object->put_NTRIPSelectedMountpoint(Bstr(mountpoint));
    }
    // Fetches the table from a caster on 127.0.0.1. The call itself is expected to answer S_OK,
    // and the outcome comes back through code, which the caller checks.
    ReceiverErrorCode LoadTable(int32_t port)
    {
        m_object->put_NTRIPServerName(Bstr(u"127.0.0.1"));
        m_object->put_NTRIPServerPort(port);
        ReceiverErrorCode code = InvalidServerIP;
        EXPECT_EQ(m_object->LoadMountpoints(&code), S_OK);
        return code;
    }

    // Records the source's calls and events as strings that the tests count, wait for and compare.
    RecordingHost host;
    CComObject<CInternetSettings>* m_object = nullptr;
};

}  // namespace

TEST_F(NtripSourceTest, SourceTableThroughTheInterface)
{
    // Sends the whole table on each connection and then returns, which ends that connection.
    ScriptedCaster caster([](ScriptedCaster::Connection& c, const std::string&, int) { c.Send(kTable); });
    ASSERT_EQ(LoadTable(caster.Port()), ErrorCodeSuccess);
    ULONG count = 0;
    ASSERT_EQ(m_object->get_NumberOfMountpoins(&count), S_OK);
    EXPECT_EQ(count, 2u);
    BSTR name = nullptr;
    // The index is zero-based, so 1 is the second record, LOCKED.
    m_object->GetMountpoint(1, &name);
    EXPECT_EQ(Take(name), u"LOCKED");
    m_object->GetMountpoint(2, &name);  // beyond the list
    EXPECT_EQ(Take(name), u"");
    // Each log line is expected once: the success message, then the names joined by a space in
    // table order.
    EXPECT_EQ(host.Count("log Load Mountpoints OK"), 1u);
    EXPECT_EQ(host.Count("log Mountpoints OPEN LOCKED"), 1u);

    // Both are seeded with the opposite of the expected answer, so each check shows that the
    // getter wrote its output.
    VARIANT_BOOL needs = VARIANT_TRUE, nmea = VARIANT_FALSE;
    m_object->put_NTRIPSelectedMountpoint(Bstr(u"OPEN"));
    m_object->get_NeedsAuthentication(&needs);
    m_object->get_SendNMEA(&nmea);
    EXPECT_EQ(needs, VARIANT_FALSE);
    EXPECT_EQ(nmea, VARIANT_TRUE);
    m_object->put_NTRIPSelectedMountpoint(Bstr(u"LOCKED"));
    m_object->get_NeedsAuthentication(&needs);
    EXPECT_EQ(needs, VARIANT_TRUE);

    // A failed download is logged with the text of its code.
    ScriptedCaster silent([](ScriptedCaster::Connection& c, const std::string&, int) { c.HoldUntilClosed(); });
    // Applied before the silent caster's fetch, so the fetch ends through these timings rather
    // than the defaults.
    m_object->SetSourceTableTimings(kSilentCasterTimings);
    EXPECT_EQ(LoadTable(silent.Port()), GetMountpointsFailed);
    EXPECT_EQ(host.Count("log Load Mountpoints Failed text"), 1u);
    m_object->get_NumberOfMountpoins(&count);
    EXPECT_EQ(count, 2u);  // the old list stays after a network failure
}

// The source table as the caster screen asks for it, on a worker of its
// own: a stop of that worker ends a fetch from a caster that sends its
// table a byte a second at once, as a failure that keeps the list (left
// alone, the fetch would run to its 60 s bound).
TEST_F(NtripSourceTest, AStopOfTheCallingWorkerEndsTheSourceTableRequest)
{
    ScriptedCaster caster([](ScriptedCaster::Connection& c, const std::string&, int) { c.Send(kTable); });
    // A first successful load fills the list with two entries, so the end of the test can show
    // that a stopped fetch leaves them in place.
    ASSERT_EQ(LoadTable(caster.Port()), ErrorCodeSuccess);
    ScriptedCaster trickling([](ScriptedCaster::Connection& c, const std::string&, int) { c.SendTrickling(kTable); });
    m_object->put_NTRIPServerPort(trickling.Port());
    // Starts as success, so the final check proves that the stopped fetch wrote the failure.
    ReceiverErrorCode code = ErrorCodeSuccess;
    tessary::WorkerThread worker;
    // The fetch runs on this worker, so a stop of the worker is what ends it. The lambda captures
    // code and m_object by reference; both outlive the worker, which has ended by worker.Stop
    // below.
    ASSERT_TRUE(worker.Start([&] { EXPECT_EQ(m_object->LoadMountpoints(&code), S_OK); }));
    // Waiting for the request puts the fetch inside the trickle when the stop comes, rather than
    // before its connect.
    ASSERT_TRUE(trickling.WaitForRequests(1, tessary::test::kDefaultWaitMs));
    const auto stopped = std::chrono::steady_clock::now();
    worker.RequestStop();
    // The handle gets 30 s and the measured time must stay under 15 s, both well short of the 60 s
    // bound the fetch would otherwise run to.
    EXPECT_EQ(WaitForSingleObject(worker.Handle(), 30000), WAIT_OBJECT_0);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopped).count(),
              15000);
    worker.Stop();
    EXPECT_EQ(code, GetMountpointsFailed);
    EXPECT_EQ(host.Count("log Load Mountpoints Failed text"), 1u);
    ULONG count = 0;
    m_object->get_NumberOfMountpoins(&count);
    EXPECT_EQ(count, 2u);
    // A single request means no fall-back was sent after the stop.
    EXPECT_EQ(trickling.Requests().size(), 1u);
}

// Each row fails one check while passing every check before it, so the expected codes show the
// order: receiver port, selected source, server address, port, mountpoint, user, then password.
TEST_F(NtripSourceTest, StartChecksInOrder)
{
    ScriptedCaster caster([](ScriptedCaster::Connection& c, const std::string&, int) { c.Send(kTable); });
    ASSERT_EQ(LoadTable(caster.Port()), ErrorCodeSuccess);
    struct Row {
        const char* name;
        bool portOpen;
        ReceiverDGPSSource source;
        std::u16string server;
        LONG port;
        std::u16string user, password, mountpoint;
        ReceiverErrorCode code;
    };
    // Only literal addresses pass, so a host name and each spelling of the unspecified address
    // give InvalidServerIP. Ports 0 and 65536 are refused. Because the mountpoint goes into the
    // request line, one with CR LF or a blank is refused. The last two rows pick LOCKED, the
    // record that needs a user and password; the earlier rows use OPEN, which needs neither.
    const Row rows[] = {
        {"port closed", false, InternetDGPSSource, u"", 0, u"", u"", u"", GPSDisconnected},
        {"other source", true, TCPDirectInternetDGPSSource, u"", 0, u"", u"", u"", InternetDGSPSourceNoSelected},
        {"no server", true, InternetDGPSSource, u"", 2101, u"u", u"p", u"OPEN", InvalidServerIP},
        {"host name", true, InternetDGPSSource, u"caster.example", 2101, u"u", u"p", u"OPEN", InvalidServerIP},
        {"unspecified address", true, InternetDGPSSource, u"0.0.0.0", 2101, u"u", u"p", u"OPEN", InvalidServerIP},
        {"unspecified", true, InternetDGPSSource, u"000.000.000.000", 2101, u"u", u"p", u"OPEN", InvalidServerIP},
        {"unspecified, 0.0.0.00", true, InternetDGPSSource, u"0.0.0.00", 2101, u"u", u"p", u"OPEN", InvalidServerIP},
        {"port", true, InternetDGPSSource, u"10.0.0.1", 65536, u"u", u"p", u"OPEN", InvalidServerPort},
        {"port 0", true, InternetDGPSSource, u"10.0.0.1", 0, u"u", u"p", u"OPEN", InvalidServerPort},
        {"no mountpoint", true, InternetDGPSSource, u"10.0.0.1", 2101, u"u", u"p", u"", InvalidMountpoint},
        {"CR LF", true, InternetDGPSSource, u"10.0.0.1", 2101, u"u", u"p", u"OPEN\r\nX-Injected: 1", InvalidMountpoint},
        {"blank", true, InternetDGPSSource, u"10.0.0.1", 2101, u"u", u"p", u"OPEN HTTP/1.1", InvalidMountpoint},
        {"no user", true, InternetDGPSSource, u"10.0.0.1", 2101, u"", u"p", u"LOCKED", InvalidUserID},
        {"no password", true, InternetDGPSSource, u"10.0.0.1", 2101, u"u", u"", u"LOCKED", InvalidPassword},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The host's port state and chosen correction source are what the first two checks read.
        host.portOpen = row.portOpen;
        host.source = row.source;
        Configure(row.server, row.port, row.user, row.password, row.mountpoint);
        EXPECT_EQ(m_object->DGPSStartWork(), row.code);
        // Every failed start must leave no worker running.
        EXPECT_FALSE(m_object->IsWorking());
    }
    EXPECT_EQ(host.Count("read off"), 0u);  // a failed check starts nothing
}

TEST_F(NtripSourceTest, StreamRunsAsTheSourcesWorker)
{
    std::string request;
    // Keeps the request text for the request-line check made after the stop.
    ScriptedCaster caster([&](ScriptedCaster::Connection& c, const std::string& r, int) {
        request = r;
        // Answers the login with the ICY reply and holds the connection, so the stream stays up
        // until the source stops it.
        c.Send("ICY 200 OK\r\n");
        c.HoldUntilClosed();
    });
    // A mountpoint that is not in the list needs no user or password, and
    // the board gets the first entry of its format table (empty format).
    Configure(u"127.0.0.1", caster.Port(), u"", u"", u"ANY");
    ASSERT_EQ(m_object->DGPSStartWork(), ErrorCodeSuccess);
    ASSERT_TRUE(host.WaitFor("status 1"));
    EXPECT_TRUE(m_object->IsWorking());
    EXPECT_EQ(m_object->DGPSStartWork(), ErrorCodeSuccess);  // already running: no second worker
    EXPECT_EQ(caster.Requests().size(), 1u);
    // IsWorking is checked at once after the call, so the stop must have ended the worker before
    // it returns.
    m_object->DGPSStopWork();
    EXPECT_FALSE(m_object->IsWorking());
    // rfind at position 0 is a prefix test: the request starts with the line for the configured
    // mountpoint.
    EXPECT_EQ(request.rfind("GET /ANY HTTP/1.0\r\n", 0), 0u);
    const std::vector<std::string> calls = host.Calls();
    ASSERT_GE(calls.size(), 3u);
    // Turning receiver reads off is the first call the host sees.
    EXPECT_EQ(calls[0], "read off");
    EXPECT_EQ(host.Count("read on"), 1u);
    EXPECT_EQ(host.Count("commands "), 1u);
    // With progress events filtered out, these three events must come in exactly this order.
    const std::vector<std::string> events = {"error 8", "status 1", "status 2"};
    EXPECT_EQ(host.EventsWithoutProgress(), events);
    EXPECT_EQ(host.Count("autonomous"), 1u);
}

// A receiver without a position ("$GPGGA,,,,,,0,00,99.99,,,,,,*48") keeps
// the logged-in stream polling for a usable sentence: the source's stop
// ends it all the same, and a start afterwards runs a new session.
TEST_F(NtripSourceTest, StopWhileTheStreamWaitsForAPositionEndsTheWorker)
{
    host.SetGGA("$GPGGA,,,,,,0,00,99.99,,,,,,*48\r\n");
    // The sentence is looked at after every block: the short one clears
    // what an earlier stream of the process left ready.
    ntrip::StreamTimings t;
    // The zero period and the 10 ms poll make the stream look for a usable sentence every 10 ms.
    // The zero pauses keep each session's start and stop short.
    t.ggaPeriodMs = 0;
    t.ggaPollMs = 10;
    t.pauseBeforeMs = 0;
    t.pauseAfterMs = 0;
    m_object->SetStreamTimings(t);
    ScriptedCaster caster([&](ScriptedCaster::Connection& c, const std::string&, int) {
        c.Send("ICY 200 OK\r\n");
        c.HoldUntilClosed();
    });
    Configure(u"127.0.0.1", caster.Port(), u"", u"", u"ANY");
    // Two sessions on one object: the second start must work after a stop, and each session adds
    // one "status 1" and one "status 2".
    for (int session = 1; session <= 2; ++session) {
        SCOPED_TRACE(session);
        ASSERT_EQ(m_object->DGPSStartWork(), ErrorCodeSuccess);
        ASSERT_TRUE(WaitUntil([&] { return host.Count("status 1") == static_cast<size_t>(session); }));
        // GgaReadyFlag is read through the class rather than an instance. Waiting for it to clear
        // shows the stream has taken this test's sentence, as the comment above describes.
        ASSERT_TRUE(WaitUntil([] { return !ntrip::NtripStream::GgaReadyFlag(); }));
        // The test fails if the stop does not return within ReturnsWithin's bound.
        tessary::test::ReturnsWithin([&] { m_object->DGPSStopWork(); }, "the stop of a stream without a position");
        EXPECT_FALSE(m_object->IsWorking());
        EXPECT_EQ(host.Count("status 2"), static_cast<size_t>(session));
    }
    // One login per session.
    EXPECT_EQ(caster.Requests().size(), 2u);
}

// The stream logs in at the host the start check read: "127.0.0.010" is
// 127.0.0.10, never 127.0.0.8 (the octal reading of the last part).
TEST_F(NtripSourceTest, StreamReachesTheHostOfTheDecimalReading)
{
    // Casters on two loopback addresses, ten and eight, so a request that reaches the wrong one is
    // seen.
    auto hosts = OnTwoLoopbackHosts<ScriptedCaster>([](const Poco::Net::SocketAddress& at) {
        return std::make_unique<ScriptedCaster>(
            [](ScriptedCaster::Connection& c, const std::string&, int) {
                c.Send("ICY 200 OK\r\n");
                c.HoldUntilClosed();
            },
            at);
    });
    // The leading zero in the last part is what separates the decimal reading from the octal one.
    Configure(u"127.0.0.010", hosts.Port(), u"", u"", u"ANY");
    ASSERT_EQ(m_object->DGPSStartWork(), ErrorCodeSuccess);
    ASSERT_TRUE(host.WaitFor("status 1"));
    m_object->DGPSStopWork();
    const std::vector<std::string> requests = hosts.ten->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].rfind("GET /ANY HTTP/1.0\r\n", 0), 0u);
    EXPECT_TRUE(hosts.eight->Requests().empty());
}

// A client that reconnects from its NetError handler (on the source's worker
// thread): the new session logs in again once the old one has ended; with
// the receiver port gone the handler's start answers the error instead.
TEST_F(NtripSourceTest, RestartFromTheNetErrorHandlerLogsInAgain)
{
    // index counts the caster's connections. Connection 0 sends the reply and returns, which drops
    // the first session and raises the NetError.
    ScriptedCaster caster([&](ScriptedCaster::Connection& c, const std::string&, int index) {
        c.Send("ICY 200 OK\r\n");
        if (index > 0)
            c.HoldUntilClosed();  // the first session is dropped, the second one stays
    });
    Configure(u"127.0.0.1", caster.Port(), u"", u"", u"ANY");
    // -1 means the handler has not restarted yet, so it restarts only on the first NetError.
    std::atomic<int> handlerAnswer{-1};
    std::atomic<bool> handlerOnCaller{true};
    const std::thread::id testThread = std::this_thread::get_id();
    // Runs on the source's worker thread while the old session is still ending there, and calls
    // DGPSStartWork from that thread.
    host.onError = [&](ReceiverErrorCode code) {
        if (code != NetError || handlerAnswer.load() != -1)
            return;
        handlerOnCaller = std::this_thread::get_id() == testThread;
        handlerAnswer = m_object->DGPSStartWork();
    };
    ASSERT_EQ(m_object->DGPSStartWork(), ErrorCodeSuccess);
    // Waits for the error event of the dropped first session.
    ASSERT_TRUE(host.WaitFor("error 9"));
    // A second "error 8" marks the second login; the handler's session gets up to 10 s to reach
    // it.
    tessary::test::WaitFor([&] { return host.Count("error 8") >= 2; }, std::chrono::seconds(10));
    EXPECT_FALSE(handlerOnCaller.load());
    EXPECT_EQ(handlerAnswer.load(), ErrorCodeSuccess);
    EXPECT_EQ(host.Count("error 8"), 2u) << "logged in again";
    EXPECT_EQ(caster.Requests().size(), 2u);
    // The caster holds the second connection open, so the worker is still running.
    EXPECT_TRUE(m_object->IsWorking());
    m_object->DGPSStopWork();
    EXPECT_FALSE(m_object->IsWorking());
    // Cleared before TearDown releases the object, so no later event reaches a handler whose
    // captured references have gone.
    host.onError = nullptr;
}

TEST_F(NtripSourceTest, RestartFromTheHandlerWithThePortGoneAnswersTheError)
{
    ScriptedCaster caster([&](ScriptedCaster::Connection& c, const std::string&, int) { c.Send("ICY 200 OK\r\n"); });
    Configure(u"127.0.0.1", caster.Port(), u"", u"", u"ANY");
    std::atomic<int> handlerAnswer{-1};
    host.onError = [&](ReceiverErrorCode code) {
        if (code != NetError)
            return;
        // With the port closed, the restart fails the first check, GPSDisconnected, as in
        // StartChecksInOrder's first row.
        host.portOpen = false;  // the receiver went meanwhile
        handlerAnswer = m_object->DGPSStartWork();
    };
    ASSERT_EQ(m_object->DGPSStartWork(), ErrorCodeSuccess);
    ASSERT_TRUE(host.WaitFor("error 9"));
    // This caster never holds a connection, so after the error the worker ends on its own.
    tessary::test::WaitFor([&] { return !m_object->IsWorking(); }, std::chrono::seconds(10));
    EXPECT_EQ(handlerAnswer.load(), GPSDisconnected);
    EXPECT_FALSE(m_object->IsWorking());
    // The refused restart sent no second login.
    EXPECT_EQ(caster.Requests().size(), 1u);
    host.onError = nullptr;
}

TEST_F(NtripSourceTest, SettingsFileByPath)
{
    AppFolder folder;
    ScriptedCaster caster([](ScriptedCaster::Connection& c, const std::string&, int) { c.Send(kTable); });
    // The loaded list is saved with the settings and read back as two mountpoints by the other
    // object.
    ASSERT_EQ(LoadTable(caster.Port()), ErrorCodeSuccess);
    Configure(u"10.1.2.3", 2101, u"rover", u"pw", u"LOCKED");
    VARIANT_BOOL ok = VARIANT_FALSE;
    ASSERT_EQ(m_object->SaveConfigToFile(Bstr(folder.wide("CORSConfig.xml")), &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_TRUE);
    // A path under a missing directory reports failure through ok.
    m_object->SaveConfigToFile(Bstr(folder.wide("no/such/CORSConfig.xml")), &ok);
    EXPECT_EQ(ok, VARIANT_FALSE);

    // A second object with no host, so everything it reads back can only come from the file.
    CComObject<CInternetSettings>* other = nullptr;
    ASSERT_TRUE(SUCCEEDED(CComObject<CInternetSettings>::CreateInstance(&other)));
    // CreateInstance leaves the reference count at zero. This AddRef and the Release at the end
    // own the object and destroy it.
    other->AddRef();
    other->LoadConfigFromFile(Bstr(folder.wide("CORSConfig.xml")), &ok);
    EXPECT_EQ(ok, VARIANT_TRUE);
    const NtripSettings read = other->SettingsCopy();
    EXPECT_EQ(read.server, u"10.1.2.3");
    EXPECT_EQ(read.password, u"pw");
    ASSERT_EQ(read.mountpoints.size(), 2u);
    EXPECT_EQ(read.mountpoints[1].Name, u"LOCKED");
    // A missing file also reports failure through ok.
    other->LoadConfigFromFile(Bstr(folder.wide("absent.xml")), &ok);
    EXPECT_EQ(ok, VARIANT_FALSE);
    other->Release();
}
