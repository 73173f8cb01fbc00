// GPRSManager from a client program: registration, choice of destination,
// connection requests and releases, the connected check and its time-out.
// The connection manager behind the library is scripted: every test writes
// its destinations to a file named by TESSARY_CONNMGR_FAKE and reads back
// the journal of calls the library made.
#include <gtest/gtest.h>

#include <limits.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>

#include "cellular/Cellhorn.h"
#include "platform/connmgr.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "tests/com/com_test_support.h"
#include "tests/platform/fake_nmcli.h"

namespace {

const std::u16string kLibrary = tessary::Utf8ToUtf16(CELLHORN_LIBRARY);
const std::u16string kClassKey = u"CLSID\\{B609F81F-F207-4936-A184-2F69B4E34AD6}";
const std::u16string kGprsConnection =
    u"Comm\\ConnMgr\\Providers\\{7C4B7A38-5FF7-4bc1-80F6-5DA7870BB1AA}\\Connections\\Gprs Connection";

// Injected waits: API ready 100 ms, sync 300 ms, connected check 300 ms,
// polling every 5 ms.
constexpr DWORD kConnectedMs = 300;
const char kTimings[] = "100,300,300,5";

// Destination identifiers: destination i of a script has Uuid(i).
std::string Uuid(int i) { return "aaaaaaaa-0000-4000-8000-00000000000" + std::to_string(i); }

std::u16string Value(HKEY root, const std::u16string& key, const std::u16string& name = u"")
{
    std::u16string value;
    if (!tessary::RegGetString(root, key, name, value))
        return u"<missing>";
    return value;
}

class Cellhorn : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(registry.path().empty());
        ASSERT_EQ(tessary::com::CallServerRegistration(kLibrary), S_OK);
        setenv("TESSARY_CELLHORN_TIMINGS", kTimings, 1);
    }
    void TearDown() override
    {
        unsetenv("TESSARY_CONNMGR_FAKE");
        unsetenv("TESSARY_CELLHORN_TIMINGS");
    }

    // Destinations in order ("connected", "pending" or "refused" and the
    // description), then further script lines.
    void Script(const std::vector<std::pair<std::string, std::string>>& destinations, const std::string& more = "")
    {
        ++m_scripts;
        m_journal = registry.path() + "/journal-" + std::to_string(m_scripts);
        std::string path = registry.path() + "/script-" + std::to_string(m_scripts);
        std::ofstream script(path);
        script << "journal " << m_journal << "\n" << more;
        for (size_t i = 0; i < destinations.size(); ++i)
            script << "destination " << destinations[i].first << " " << Uuid(static_cast<int>(i)) << " "
                   << destinations[i].second << "\n";
        script.close();
        setenv("TESSARY_CONNMGR_FAKE", path.c_str(), 1);
    }

    std::vector<std::string> Journal() const
    {
        std::ifstream in(m_journal);
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line))
            lines.push_back(line);
        return lines;
    }
    // The journal without enumeration and mapping lines.
    std::vector<std::string> Requests() const
    {
        std::vector<std::string> lines;
        for (const std::string& line : Journal())
            if (line.rfind("activate", 0) == 0 || line.rfind("deactivate", 0) == 0)
                lines.push_back(line);
        return lines;
    }
    int Count(const std::string& prefix) const
    {
        int n = 0;
        for (const std::string& line : Journal())
            n += line.rfind(prefix, 0) == 0;
        return n;
    }

    CComPtr<IGPRSManager> Create()
    {
        CLSID clsid{};
        EXPECT_EQ(CLSIDFromProgID(u"Cellhorn.GPRSManager", &clsid), S_OK);
        CComPtr<IGPRSManager> gprs;
        EXPECT_EQ(gprs.CoCreateInstance(clsid, nullptr, 23), S_OK);
        return gprs;
    }

    static GPRSManagerErrorCode Connect(IGPRSManager* gprs, const std::u16string& url, bool sync)
    {
        GPRSManagerErrorCode code = GPRSManagerNoSIM;
        CComBSTR text(static_cast<UINT>(url.size()), url.c_str());
        HRESULT hr = sync ? gprs->ConnectSync(text, &code) : gprs->Connect(text, &code);
        EXPECT_EQ(hr, S_OK);
        return code;
    }
    static bool IsConnect(IGPRSManager* gprs)
    {
        VARIANT_BOOL up = static_cast<VARIANT_BOOL>(1);  // neither answer
        EXPECT_EQ(gprs->get_IsConnect(&up), S_OK);
        EXPECT_TRUE(up == VARIANT_TRUE || up == VARIANT_FALSE);
        return up == VARIANT_TRUE;
    }

    TemporaryRegistry registry;

private:
    int m_scripts = 0;
    std::string m_journal;
};

}  // namespace

TEST_F(Cellhorn, RegistrationKeys)
{
    char resolved[PATH_MAX];
    const std::u16string path = tessary::Utf8ToUtf16(realpath(CELLHORN_LIBRARY, resolved) ? resolved : "");
    const std::u16string clsid = u"{B609F81F-F207-4936-A184-2F69B4E34AD6}";
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, u"AppID\\{697FF614-E782-4BAA-ADC8-B8A49662B40A}"), u"Cellhorn");
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, u"AppID\\Cellhorn.DLL", u"AppID"), u"{697FF614-E782-4BAA-ADC8-B8A49662B40A}");
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, u"Cellhorn.GPRSManager.1"), u"GPRSManager Class");
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, u"Cellhorn.GPRSManager.1\\CLSID"), clsid);
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, u"Cellhorn.GPRSManager"), u"GPRSManager Class");
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, u"Cellhorn.GPRSManager\\CLSID"), clsid);
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, u"Cellhorn.GPRSManager\\CurVer"), u"Cellhorn.GPRSManager.1");
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, kClassKey), u"GPRSManager Class");
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, kClassKey + u"\\ProgID"), u"Cellhorn.GPRSManager.1");
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, kClassKey + u"\\VersionIndependentProgID"), u"Cellhorn.GPRSManager");
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, kClassKey + u"\\InprocServer32"), path);
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, kClassKey + u"\\InprocServer32", u"ThreadingModel"), u"Free");
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, kClassKey + u"\\TypeLib"), u"{D9337975-E8B1-4E2A-8F1F-A272C2A06289}");
    HKEY programmable = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, (kClassKey + u"\\Programmable").c_str(), 0, KEY_READ, &programmable),
              ERROR_SUCCESS);
    if (programmable)
        RegCloseKey(programmable);
    DWORD requirePw = 99;
    ASSERT_TRUE(tessary::RegGetDword(HKEY_LOCAL_MACHINE, kGprsConnection, u"RequirePw", requirePw));
    EXPECT_EQ(requirePw, 0u);

    // Registering again (every start of the main program does) changes nothing.
    ASSERT_EQ(tessary::com::CallServerRegistration(kLibrary), S_OK);
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, kClassKey + u"\\InprocServer32"), path);

    // Unregistration removes the class and keeps the GPRS connection's value.
    ASSERT_EQ(tessary::com::CallServerRegistration(kLibrary, true), S_OK);
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, kClassKey), u"<missing>");
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, u"Cellhorn.GPRSManager"), u"<missing>");
    requirePw = 99;
    EXPECT_TRUE(tessary::RegGetDword(HKEY_LOCAL_MACHINE, kGprsConnection, u"RequirePw", requirePw));
    EXPECT_EQ(requirePw, 0u);
    CLSID clsidBack{};
    EXPECT_NE(CLSIDFromProgID(u"Cellhorn.GPRSManager", &clsidBack), S_OK);
}

namespace {

struct DestinationCase {
    const char* legend;
    std::vector<std::string> descriptions;  // all "connected"
    std::string more;                       // further script lines
    std::u16string url;
    int expected;  // index of the destination asked for, -1: none
};

const char* const kChinese = "Internet \xE8\xAE\xBE\xE7\xBD\xAE";  // "Internet 设置"

const DestinationCase kDestinationCases[] = {
    {"work network and, with a leading blank, The Internet", {"My Work Network", " The Internet"}, "", u"", 1},
    {"the Chinese description", {"My Work Network", kChinese}, "", u"", 1},
    {"first match in list order, whichever text", {"The Internet", kChinese}, "", u"", 0},
    {"blanks and a tab before", {"Work", " \t The Internet"}, "", u"", 1},
    {"case differs", {"the internet", "THE INTERNET"}, "", u"", -1},
    {"trailing blank", {"The Internet "}, "", u"", -1},
    {"other descriptions only", {"My Work Network", "WAP"}, "", u"", -1},
    {"no destinations", {}, "", u"", -1},
    {"URL mapped above 0",
     {"Work", "Other", "The Internet"},
     "map 1 http://work.example/\n",
     u"http://work.example/",
     1},
    {"URL mapped to 0: by description",
     {"Work", "The Internet"},
     "map 0 http://work.example/\n",
     u"http://work.example/",
     1},
    {"URL not mapped: by description", {"Work", "The Internet"}, "", u"http://elsewhere.example/", 1},
    {"empty URL is never mapped", {"Work", "Other", "The Internet"}, "map 1 \n", u"", 2},
    {"service not ready", {"The Internet"}, "ready no\n", u"", -1},
};

}  // namespace

TEST_F(Cellhorn, DestinationChoice)
{
    for (const auto& c : kDestinationCases) {
        for (bool sync : {false, true}) {
            SCOPED_TRACE(std::string(c.legend) + (sync ? " (ConnectSync)" : " (Connect)"));
            std::vector<std::pair<std::string, std::string>> destinations;
            for (const auto& d : c.descriptions)
                destinations.emplace_back("connected", d);
            Script(destinations, c.more);
            CComPtr<IGPRSManager> gprs = Create();
            ASSERT_TRUE(gprs);
            GPRSManagerErrorCode code = Connect(gprs, c.url, sync);
            if (c.expected < 0) {
                EXPECT_EQ(code, GPRSManagerFailed);
                EXPECT_TRUE(Requests().empty());
            } else {
                EXPECT_EQ(code, GPRSManagerSuccess);
                std::string request =
                    sync ? "activate-wait " + Uuid(c.expected) + " 300" : "activate " + Uuid(c.expected);
                EXPECT_EQ(Requests(), std::vector<std::string>{request});
            }
            // The empty URL is never handed to the mapping.
            EXPECT_EQ(Count("map"), c.url.empty() ? 0 : 1);
            if (std::string(c.legend) == "service not ready") {
                EXPECT_EQ(Count("list"), 0);
            }
            gprs->DisConnect();
        }
    }
}

TEST_F(Cellhorn, ASecondRequestReplacesTheFirst)
{
    // The same destination again: the old handle is given back after the
    // new request, so the link is never released in between.
    Script({{"connected", "The Internet"}});
    CComPtr<IGPRSManager> gprs = Create();
    ASSERT_TRUE(gprs);
    EXPECT_EQ(Connect(gprs, u"", false), GPRSManagerSuccess);
    EXPECT_EQ(Connect(gprs, u"", false), GPRSManagerSuccess);
    EXPECT_EQ(Connect(gprs, u"", true), GPRSManagerSuccess);
    const std::string u = Uuid(0);
    EXPECT_EQ(Requests(), (std::vector<std::string>{"activate " + u, "activate " + u, "activate-wait " + u + " 300"}));
    EXPECT_EQ(gprs->DisConnect(), S_OK);
    EXPECT_EQ(Requests().back(), "deactivate " + u);
    // Nothing held any more: a second DisConnect releases nothing.
    size_t before = Requests().size();
    EXPECT_EQ(gprs->DisConnect(), S_OK);
    EXPECT_EQ(Requests().size(), before);

    // Another destination: the old one is released once the new request
    // has its answer, accepted or refused.
    Script({{"connected", "Work"}, {"connected", "The Internet"}, {"refused", "Refused"}},
           "map 1 http://internet.example/\nmap 2 http://refused.example/\n");
    gprs = Create();
    ASSERT_TRUE(gprs);
    EXPECT_EQ(Connect(gprs, u"http://internet.example/", false), GPRSManagerSuccess);
    EXPECT_EQ(Connect(gprs, u"http://refused.example/", false), GPRSManagerFailed);
    EXPECT_EQ(Requests(),
              (std::vector<std::string>{"activate " + Uuid(1), "activate " + Uuid(2), "deactivate " + Uuid(1)}));
    EXPECT_FALSE(IsConnect(gprs)) << "nothing is held after a refused request";
}

TEST_F(Cellhorn, IsConnectAndItsTimeOut)
{
    Script({{"connected", "The Internet"}});
    CComPtr<IGPRSManager> gprs = Create();
    ASSERT_TRUE(gprs);
    EXPECT_FALSE(IsConnect(gprs)) << "nothing asked for yet";
    EXPECT_EQ(Count("status"), 0);

    ASSERT_EQ(Connect(gprs, u"", false), GPRSManagerSuccess);
    EXPECT_TRUE(IsConnect(gprs));

    gprs->DisConnect();
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(IsConnect(gprs));
    // The answer comes once the whole (injected) wait has run, as the
    // millisecond tick counts it: the tick truncates, so up to 1 ms less.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kConnectedMs - 1));
}

TEST_F(Cellhorn, IsConnectWaitsForTheLinkToComeUpAndAsksOnceMoreAtTheEnd)
{
    // The link reports connecting, connecting, then connected.
    const struct {
        const char* legend;
        const char* timings;
        bool up;
        int queries;
    } cases[] = {
        {"a check that the third query comes well within, however busy the machine", "100,300,10000,5", true, 3},
        {"a check of 1 ms that one poll pause of 5 ms outlasts: asked at once and again after the pause",
         "100,300,1,5",
         false,
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        setenv("TESSARY_CELLHORN_TIMINGS", c.timings, 1);
        Script({{"late", "The Internet"}});
        CComPtr<IGPRSManager> gprs = Create();
        ASSERT_TRUE(gprs);
        ASSERT_EQ(Connect(gprs, u"", false), GPRSManagerSuccess);
        EXPECT_EQ(IsConnect(gprs), c.up);
        EXPECT_EQ(Count("status"), c.queries);
    }
}

// A worker thread asked to stop while the library waits on it (for the
// service to answer, for the link to come up) is not kept waiting: the wait
// ends with the stop, and no status query follows it, whether the stop came
// before the wait began or during it.
TEST_F(Cellhorn, AWorkerAskedToStopIsNotKeptWaiting)
{
    const struct {
        const char* legend;
        const char* timings;  // a minute for the wait in question
        const char* more;
        const char* behaviour;
        bool linkWait;  // IsConnect on a held connection, else Connect
        int queries;    // status queries
    } cases[] = {
        {"waiting for the service to answer", "60000,300,300,5", "ready no\n", "connected", false, 0},
        {"waiting for the link to come up", "100,300,60000,1000", "", "pending", true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        setenv("TESSARY_CELLHORN_TIMINGS", c.timings, 1);
        Script({{c.behaviour, "The Internet"}}, c.more);
        CComPtr<IGPRSManager> gprs = Create();
        ASSERT_TRUE(gprs);
        if (c.linkWait) {
            ASSERT_EQ(Connect(gprs, u"", false), GPRSManagerSuccess);
        }
        std::atomic<bool> answer{true};
        tessary::WorkerThread worker;
        ASSERT_TRUE(worker.Start(
            [&] { answer = c.linkWait ? IsConnect(gprs) : Connect(gprs, u"", false) == GPRSManagerSuccess; }));
        // Ten seconds where the stop needs a few milliseconds and the waits
        // run a minute.
        EXPECT_TRUE(worker.Stop(10000));
        EXPECT_FALSE(answer.load());
        EXPECT_EQ(Count("status"), c.queries);
    }
}

TEST_F(Cellhorn, PendingAndRefusedConnections)
{
    Script({{"refused", "The Internet"}, {"pending", "Internet \xE8\xAE\xBE\xE7\xBD\xAE"}});
    CComPtr<IGPRSManager> gprs = Create();
    ASSERT_TRUE(gprs);

    // The first match is refused: Failed, nothing held.
    EXPECT_EQ(Connect(gprs, u"", false), GPRSManagerFailed);
    EXPECT_FALSE(IsConnect(gprs));
    EXPECT_EQ(Count("status"), 0);

    // A pending destination (first in the list this time): the request is
    // accepted, but the link never comes up.
    Script({{"pending", "The Internet"}});
    gprs = Create();
    ASSERT_TRUE(gprs);
    EXPECT_EQ(Connect(gprs, u"", false), GPRSManagerSuccess);
    EXPECT_FALSE(IsConnect(gprs));
    EXPECT_GE(Count("status"), 2) << "the status is asked for again and again until the time-out";

    // Synchronously it fails, and nothing is held afterwards.
    EXPECT_EQ(Connect(gprs, u"", true), GPRSManagerFailed);
    int queries = Count("status");
    EXPECT_FALSE(IsConnect(gprs));
    EXPECT_EQ(Count("status"), queries);
}

TEST_F(Cellhorn, ReleasingTheObjectKeepsTheConnection)
{
    Script({{"connected", "The Internet"}});
    {
        CComPtr<IGPRSManager> gprs = Create();
        ASSERT_TRUE(gprs);
        ASSERT_EQ(Connect(gprs, u"", false), GPRSManagerSuccess);
    }
    EXPECT_EQ(Count("deactivate"), 0);
}

TEST_F(Cellhorn, CalledThroughIDispatch)
{
    Script({{"connected", "The Internet"}});
    CComPtr<IGPRSManager> gprs = Create();
    ASSERT_TRUE(gprs);
    IDispatch* dispatch = gprs;

    const struct {
        const char16_t* name;
        DISPID dispid;
    } names[] = {{u"Connect", 1}, {u"DisConnect", 2}, {u"IsConnect", 3}, {u"ConnectSync", 4}};
    for (const auto& n : names) {
        DISPID id = -1;
        LPOLESTR name = const_cast<LPOLESTR>(n.name);
        EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
        EXPECT_EQ(id, n.dispid);
    }

    CComVariant result;
    ASSERT_EQ(tessary::com::InvokeMethod(dispatch, 4, &result, CComBSTR(u"")), S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, GPRSManagerSuccess);
    result.Clear();
    ASSERT_EQ(tessary::com::GetProperty(dispatch, 3, &result), S_OK);
    EXPECT_EQ(result.vt, VT_BOOL);
    EXPECT_EQ(result.boolVal, VARIANT_TRUE);
    result.Clear();
    ASSERT_EQ(tessary::com::InvokeMethod(dispatch, 2, nullptr), S_OK);
    ASSERT_EQ(tessary::com::InvokeMethod(dispatch, 1, &result, CComBSTR(u"")), S_OK);
    EXPECT_EQ(result.lVal, GPRSManagerSuccess);
    const std::string u = Uuid(0);
    EXPECT_EQ(Requests(),
              (std::vector<std::string>{"activate-wait " + u + " 300", "deactivate " + u, "activate " + u}));
}

namespace {

// The program's own connection manager (no script) over a stand-in nmcli
// on PATH and route tables of the test.
class CellhornOnLinux : public Cellhorn {
protected:
    void SetUp() override
    {
        Cellhorn::SetUp();
        unsetenv("TESSARY_CONNMGR_FAKE");
        ASSERT_TRUE(m_nmcli.Ready());
    }
    void TearDown() override
    {
        tessary::SetConnMgrBackend(nullptr);
        Cellhorn::TearDown();
    }
    // Routes: a default route or none, IPv4 and IPv6.
    void Install(bool v4, bool v6)
    {
        std::ofstream(m_routes.file("route"))
            << "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
            << (v4 ? "wlan0\t00000000\t0164A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n" : "");
        std::ofstream(m_routes.file("ipv6_route"))
            << (v6 ? "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
                     "fe800000000000000000000000000001 00000400 00000001 00000000 00000003    wlan0\n"
                   : "");
        tessary::SetConnMgrBackend(std::make_shared<tessary::NmcliConnMgrBackend>(
            "nmcli", 5000, tessary::RouteTables{m_routes.file("route"), m_routes.file("ipv6_route")}));
    }
    FakeNmcli m_nmcli;
    TempFolder m_routes;
};

}  // namespace

TEST_F(CellhornOnLinux, WithoutNetworkManagerADefaultRouteIsTheInternet)
{
    m_nmcli.Absent();
    struct {
        const char* legend;
        bool v4;
        bool v6;
        GPRSManagerErrorCode code;
    } const cases[] = {
        {"IPv4 default route", true, false, GPRSManagerSuccess},
        {"IPv6 default route", false, true, GPRSManagerSuccess},
        {"no default route", false, false, GPRSManagerFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        Install(c.v4, c.v6);
        CComPtr<IGPRSManager> gprs = Create();
        ASSERT_TRUE(gprs);
        EXPECT_EQ(Connect(gprs, u"", true), c.code);
        EXPECT_EQ(Connect(gprs, u"", false), c.code);
        if (c.code == GPRSManagerSuccess) {
            EXPECT_TRUE(IsConnect(gprs));
        }
        EXPECT_EQ(gprs->DisConnect(), S_OK);
    }
}

TEST_F(CellhornOnLinux, OnlineAlreadyNothingIsBroughtUpOrDown)
{
    m_nmcli.General("connected:full\n");
    m_nmcli.Connections("Wired connection 1:11111111-2222-3333-4444-555555555555:802-3-ethernet:yes:activated\n"
                        "Modem:0000000a-000b-000c-0d0e-0f1011121314:gsm:no:\n");
    Install(false, false);
    CComPtr<IGPRSManager> gprs = Create();
    ASSERT_TRUE(gprs);
    // The main program's automatic login, then two reconnect attempts.
    for (int attempt = 0; attempt < 3; ++attempt)
        EXPECT_EQ(Connect(gprs, u"", true), GPRSManagerSuccess);
    EXPECT_TRUE(IsConnect(gprs));
    EXPECT_EQ(gprs->DisConnect(), S_OK);
    EXPECT_TRUE(m_nmcli.Changes().empty()) << m_nmcli.Changes().front();
}

TEST_F(CellhornOnLinux, AModemBroughtUpStaysUpAcrossRequestsUntilDisConnect)
{
    const std::string modem = "0000000a-000b-000c-0d0e-0f1011121314";
    m_nmcli.General("disconnected:none\n");
    m_nmcli.Connections("Wired connection 1:11111111-2222-3333-4444-555555555555:802-3-ethernet:yes:\n"
                        "Modem:" +
                        modem + ":gsm:no:\n");
    Install(false, false);
    CComPtr<IGPRSManager> gprs = Create();
    ASSERT_TRUE(gprs);
    // Mobile broadband before the cable that connects automatically, within
    // the ten seconds of ConnectSync.
    ASSERT_EQ(Connect(gprs, u"", true), GPRSManagerSuccess);
    std::vector<std::string> changes = m_nmcli.Changes();
    ASSERT_EQ(changes.size(), 1u);
    int wait = 0;
    EXPECT_EQ(FakeNmcli::WithoutWait(changes[0], &wait), "connection up uuid " + modem);
    EXPECT_GE(wait, 1);
    EXPECT_LE(wait, 10);

    // The modem is up; each reconnect attempt finds it so and leaves it.
    m_nmcli.General("connected:full\n");
    m_nmcli.Connections("Wired connection 1:11111111-2222-3333-4444-555555555555:802-3-ethernet:yes:\n"
                        "Modem:" +
                        modem + ":gsm:no:activated\n");
    for (int attempt = 0; attempt < 3; ++attempt)
        EXPECT_EQ(Connect(gprs, u"", true), GPRSManagerSuccess);
    EXPECT_EQ(m_nmcli.Changes().size(), 1u);

    EXPECT_EQ(gprs->DisConnect(), S_OK);
    changes = m_nmcli.Changes();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1], "connection down uuid " + modem);
}

// nmcli gives up waiting for the modem (status 3, "Timeout expired") while
// NetworkManager goes on activating it: ConnectSync fails, holds nothing,
// and takes the modem down rather than leave a link up that nobody owns.
// The user's cable, active before, stays.
TEST_F(CellhornOnLinux, AModemThatTimedOutIsTakenDownWhenConnectSyncFails)
{
    const std::string modem = "0000000a-000b-000c-0d0e-0f1011121314";
    const std::string cable = "Wired connection 1:11111111-2222-3333-4444-555555555555:802-3-ethernet:yes:activated\n";
    m_nmcli.General("connected (local only):none\n");
    m_nmcli.Connections(cable + "Modem:" + modem + ":gsm:no:\n");
    m_nmcli.UpStatus(modem, 3);
    m_nmcli.AfterUp(modem, cable + "Modem:" + modem + ":gsm:no:activating\n");
    Install(false, false);
    CComPtr<IGPRSManager> gprs = Create();
    ASSERT_TRUE(gprs);
    EXPECT_EQ(Connect(gprs, u"", true), GPRSManagerFailed);
    std::vector<std::string> changes = m_nmcli.Changes();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(FakeNmcli::WithoutWait(changes[0]), "connection up uuid " + modem);
    EXPECT_EQ(changes[1], "connection down uuid " + modem);
    EXPECT_EQ(gprs->DisConnect(), S_OK);
    EXPECT_EQ(m_nmcli.Changes().size(), 2u);
}
