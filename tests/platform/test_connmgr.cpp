// The connection manager layer: identifiers, nmcli's output and argument
// vectors, the scripted backend, and the calls over it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/connmgr.h"
#include "platform/event.h"
#include "tests/platform/temp_folder.h"

using tessary::ConnMgrDestination;
using tessary::FakeConnMgrBackend;
using tessary::NmcliConnMgrBackend;

namespace {

constexpr GUID kWork = tessary::com::GuidFromText("11111111-2222-3333-4444-555555555555");
constexpr GUID kInternet = tessary::com::GuidFromText("5B9C4F0E-2F1A-4D7E-9C61-0A8F3B2D1E47");
constexpr GUID kSlow = tessary::com::GuidFromText("0000000A-000B-000C-0D0E-0F1011121314");

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Installs a backend for one test and puts the default choice back after.
class Installed {
public:
    explicit Installed(std::shared_ptr<tessary::ConnMgrBackend> backend) { tessary::SetConnMgrBackend(backend); }
    ~Installed() { tessary::SetConnMgrBackend(nullptr); }
};

CONNMGR_CONNECTIONINFO Request(const GUID& id)
{
    CONNMGR_CONNECTIONINFO info{};
    info.cbSize = sizeof info;
    info.dwParams = CONNMGR_PARAM_GUIDDESTNET;
    info.guidDestNet = id;
    return info;
}

}  // namespace

TEST(ConnMgrIdentifiers, UuidTextBothWays)
{
    // Data1..Data3 print most significant digit first, Data4 byte by byte.
    EXPECT_EQ(tessary::UuidText(kInternet), "5b9c4f0e-2f1a-4d7e-9c61-0a8f3b2d1e47");
    EXPECT_EQ(tessary::UuidText(kSlow), "0000000a-000b-000c-0d0e-0f1011121314");
    GUID back{};
    ASSERT_TRUE(tessary::UuidFromText("5B9C4F0E-2F1A-4D7E-9C61-0A8F3B2D1E47", back));
    EXPECT_EQ(back, kInternet);

    const char* bad[] = {
        "",
        "5b9c4f0e-2f1a-4d7e-9c61-0a8f3b2d1e4",    // one digit short
        "5b9c4f0e-2f1a-4d7e-9c61-0a8f3b2d1e470",  // one digit over
        "5b9c4f0e_2f1a-4d7e-9c61-0a8f3b2d1e47",   // wrong separator
        "5b9c4f0e-2f1a-4d7e-9c61-0a8f3b2d1e4g",   // not a hex digit
        "{5b9c4f0e-2f1a-4d7e-9c61-0a8f3b2d1e4}",  // braces
    };
    for (const char* text : bad) {
        GUID id{};
        EXPECT_FALSE(tessary::UuidFromText(text, id)) << text;
    }
}

TEST(ConnMgrNmcli, ProfileListParsing)
{
    const std::string text =
        "My Work Network:11111111-2222-3333-4444-555555555555\n"
        " The Internet:5b9c4f0e-2f1a-4d7e-9c61-0a8f3b2d1e47\r\n"
        "Odd\\:Name\\\\x:0000000a-000b-000c-0d0e-0f1011121314\n"  // escaped ':' and '\'
        "no uuid here\n"
        "Extra:field:5b9c4f0e-2f1a-4d7e-9c61-0a8f3b2d1e47\n"  // three fields
        "Bad:5b9c4f0e-2f1a-4d7e-9c61-0a8f3b2d1e4z\n"
        "Internet \xE8\xAE\xBE\xE7\xBD\xAE:11111111-2222-3333-4444-555555555555";
    std::vector<ConnMgrDestination> list = NmcliConnMgrBackend::ParseProfileList(text);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].description, u"My Work Network");
    EXPECT_EQ(list[0].id, kWork);
    EXPECT_EQ(list[1].description, u" The Internet");
    EXPECT_EQ(list[1].id, kInternet);
    EXPECT_EQ(list[2].description, u"Odd:Name\\x");
    EXPECT_EQ(list[2].id, kSlow);
    EXPECT_EQ(list[3].description, u"Internet \u8BBE\u7F6E");
}

TEST(ConnMgrNmcli, StateWords)
{
    struct {
        const char* state;
        DWORD status;
    } const cases[] = {
        {"activated\n", CONNMGR_STATUS_CONNECTED},
        {"activating\n", CONNMGR_STATUS_WAITINGCONNECTION},
        {"deactivating\n", CONNMGR_STATUS_DISCONNECTED},
        {"", CONNMGR_STATUS_DISCONNECTED},  // a profile that is not active has no state
        {"something new\n", CONNMGR_STATUS_UNKNOWN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NmcliConnMgrBackend::StatusFromState(c.state), c.status) << c.state;
}

// A stand-in nmcli that writes its arguments to a file, one per line, a
// line "--" after each run, and answers like NetworkManager.
class FakeNmcli : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder.path().empty());
        program = folder.path() + "/nmcli";
        log = folder.path() + "/arguments";
        std::ofstream script(program);
        script << "#!/bin/sh\n"
                  "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" << log << "'\n"
                  "echo -- >> '" << log << "'\n"
                  "case \"$*\" in\n"
                  "'-t -f NAME,UUID connection show')\n"
                  "  printf '%s\\n' 'My Work Network:11111111-2222-3333-4444-555555555555'\n"
                  "  printf '%s\\n' ' The Internet:5b9c4f0e-2f1a-4d7e-9c61-0a8f3b2d1e47' ;;\n"
                  "'-g GENERAL.STATE connection show uuid 5b9c4f0e-2f1a-4d7e-9c61-0a8f3b2d1e47') echo activated ;;\n"
                  "*'uuid 11111111-2222-3333-4444-555555555555') echo 'Error: failed' >&2; exit 4 ;;\n"
                  "esac\n";
        script.close();
        ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    }
    TempFolder folder;
    std::string program;
    std::string log;
};

TEST_F(FakeNmcli, ArgumentVectorsAndAnswers)
{
    NmcliConnMgrBackend nm(program);
    EXPECT_TRUE(nm.ApiReady());
    DWORD index = 7;
    EXPECT_FALSE(nm.MapUrl(u"http://example.com/", index));

    std::vector<ConnMgrDestination> list = nm.Destinations();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].description, u" The Internet");
    EXPECT_TRUE(nm.Activate(kInternet));
    EXPECT_TRUE(nm.ActivateAndWait(kInternet, 2500));  // rounded up to whole seconds
    EXPECT_EQ(nm.Status(kInternet), static_cast<DWORD>(CONNMGR_STATUS_CONNECTED));
    nm.Deactivate(kInternet);
    // nmcli failing for a profile: refused, unknown state.
    EXPECT_FALSE(nm.Activate(kWork));
    EXPECT_FALSE(nm.ActivateAndWait(kWork, 1000));
    EXPECT_EQ(nm.Status(kWork), static_cast<DWORD>(CONNMGR_STATUS_UNKNOWN));

    const std::string u = "5b9c4f0e-2f1a-4d7e-9c61-0a8f3b2d1e47";
    const std::string w = "11111111-2222-3333-4444-555555555555";
    EXPECT_EQ(ReadFile(log),
              "-t\n-f\nNAME,UUID\nconnection\nshow\n--\n"
              "--wait\n0\nconnection\nup\nuuid\n" + u + "\n--\n"
              "--wait\n3\nconnection\nup\nuuid\n" + u + "\n--\n"
              "-g\nGENERAL.STATE\nconnection\nshow\nuuid\n" + u + "\n--\n"
              "connection\ndown\nuuid\n" + u + "\n--\n"
              "--wait\n0\nconnection\nup\nuuid\n" + w + "\n--\n"
              "--wait\n1\nconnection\nup\nuuid\n" + w + "\n--\n"
              "-g\nGENERAL.STATE\nconnection\nshow\nuuid\n" + w + "\n--\n");
}

TEST_F(FakeNmcli, LayerOverNmcli)
{
    Installed installed(std::make_shared<NmcliConnMgrBackend>(program));
    CONNMGR_DESTINATION_INFO info{};
    ASSERT_EQ(ConnMgrEnumDestinations(0, &info), S_OK);
    EXPECT_EQ(std::u16string(info.szDescription), u"My Work Network");
    ASSERT_EQ(ConnMgrEnumDestinations(1, &info), S_OK);
    EXPECT_EQ(info.guid, kInternet);
    EXPECT_EQ(ConnMgrEnumDestinations(2, &info), E_FAIL);

    CONNMGR_CONNECTIONINFO request = Request(kInternet);
    HANDLE connection = nullptr;
    ASSERT_EQ(ConnMgrEstablishConnection(&request, &connection), S_OK);
    DWORD status = 0;
    EXPECT_EQ(ConnMgrConnectionStatus(connection, &status), S_OK);
    EXPECT_EQ(status, static_cast<DWORD>(CONNMGR_STATUS_CONNECTED));
    EXPECT_EQ(ConnMgrReleaseConnection(connection, 0), S_OK);
}

TEST(ConnMgrNmcliMissing, NoDestinationsAndNothingComesUp)
{
    Installed installed(std::make_shared<NmcliConnMgrBackend>("/nonexistent/folder/nmcli"));
    CONNMGR_DESTINATION_INFO info{};
    EXPECT_EQ(ConnMgrEnumDestinations(0, &info), E_FAIL);
    CONNMGR_CONNECTIONINFO request = Request(kInternet);
    HANDLE connection = nullptr;
    EXPECT_EQ(ConnMgrEstablishConnection(&request, &connection), E_FAIL);
    EXPECT_EQ(connection, nullptr);
}

TEST(ConnMgrScript, Instructions)
{
    FakeConnMgrBackend fake;
    std::string error;
    ASSERT_TRUE(fake.LoadScript("# two destinations\n"
                                "map 1 http://work.example/\r\n"
                                "destination pending 11111111-2222-3333-4444-555555555555 My Work Network\n"
                                "destination connected 5b9c4f0e-2f1a-4d7e-9c61-0a8f3b2d1e47  The Internet\n"
                                "ready no\n",
                                &error))
        << error;
    EXPECT_FALSE(fake.ApiReady());
    std::vector<ConnMgrDestination> list = fake.Destinations();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].description, u"My Work Network");
    EXPECT_EQ(list[1].description, u" The Internet");  // the blank after the uuid separates, the next one stays
    DWORD index = 0;
    EXPECT_TRUE(fake.MapUrl(u"http://work.example/", index));
    EXPECT_EQ(index, 1u);
    EXPECT_FALSE(fake.MapUrl(u"http://other.example/", index));

    struct {
        const char* line;
        const char* error;
    } const bad[] = {
        {"ready maybe", "line 1: ready takes yes or no"},
        {"map x http://a/", "line 1: map takes an index and a URL"},
        {"map -1 http://a/", "line 1: map takes an index and a URL"},
        {"destination connected 5b9c4f0e-2f1a-4d7e-9c61-0a8f3b2d1e47", "line 1: destination takes a behaviour, a uuid and a description"},
        {"destination sleepy 5b9c4f0e-2f1a-4d7e-9c61-0a8f3b2d1e47 X", "line 1: unknown behaviour"},
        {"destination connected not-a-uuid X", "line 1: bad uuid"},
        {"launch rockets", "line 1: unknown instruction"},
    };
    for (const auto& c : bad) {
        FakeConnMgrBackend other;
        std::string why;
        EXPECT_FALSE(other.LoadScript(c.line, &why)) << c.line;
        EXPECT_EQ(why, c.error);
    }
}

class ConnMgrLayer : public ::testing::Test {
protected:
    ConnMgrLayer() : fake(std::make_shared<FakeConnMgrBackend>()), installed(fake)
    {
        fake->AddDestination({kWork, u"My Work Network", FakeConnMgrBackend::Behaviour::Refused});
        fake->AddDestination({kInternet, u" The Internet", FakeConnMgrBackend::Behaviour::Connected});
        fake->AddDestination({kSlow, std::u16string(200, u'x'), FakeConnMgrBackend::Behaviour::Pending});
    }
    std::shared_ptr<FakeConnMgrBackend> fake;
    Installed installed;
};

TEST_F(ConnMgrLayer, ApiReadyEvent)
{
    HANDLE ready = ConnMgrApiReadyEvent();
    ASSERT_NE(ready, nullptr);
    EXPECT_EQ(WaitForSingleObject(ready, 0), WAIT_OBJECT_0);
    CloseHandle(ready);
    fake->SetReady(false);
    ready = ConnMgrApiReadyEvent();
    ASSERT_NE(ready, nullptr);
    EXPECT_EQ(WaitForSingleObject(ready, 0), WAIT_TIMEOUT);
    CloseHandle(ready);
}

TEST_F(ConnMgrLayer, Enumeration)
{
    CONNMGR_DESTINATION_INFO info{};
    ASSERT_EQ(ConnMgrEnumDestinations(0, &info), S_OK);
    EXPECT_EQ(info.guid, kWork);
    EXPECT_EQ(std::u16string(info.szDescription), u"My Work Network");
    ASSERT_EQ(ConnMgrEnumDestinations(2, &info), S_OK);
    // 200 characters: cut to 127 and terminated.
    EXPECT_EQ(std::u16string(info.szDescription), std::u16string(127, u'x'));
    EXPECT_EQ(ConnMgrEnumDestinations(3, &info), E_FAIL);
    EXPECT_EQ(ConnMgrEnumDestinations(-1, &info), E_INVALIDARG);
    EXPECT_EQ(ConnMgrEnumDestinations(0, nullptr), E_INVALIDARG);
    // Index 0 lists anew, the others use that list.
    std::vector<std::string> journal = fake->Journal();
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "list"), 1);

    DWORD index = 0;
    EXPECT_EQ(ConnMgrMapURL(u"http://a/", &index, nullptr), E_FAIL);
    fake->AddMapping(u"http://a/", 2);
    EXPECT_EQ(ConnMgrMapURL(u"http://a/", &index, nullptr), S_OK);
    EXPECT_EQ(index, 2u);
}

TEST_F(ConnMgrLayer, ConnectionLifecycle)
{
    const std::string u = tessary::UuidText(kInternet);
    CONNMGR_CONNECTIONINFO request = Request(kInternet);
    HANDLE first = nullptr;
    ASSERT_EQ(ConnMgrEstablishConnection(&request, &first), S_OK);
    ASSERT_NE(first, nullptr);
    DWORD status = 0;
    ASSERT_EQ(ConnMgrConnectionStatus(first, &status), S_OK);
    EXPECT_EQ(status, static_cast<DWORD>(CONNMGR_STATUS_CONNECTED));
    EXPECT_EQ(ConnMgrReleaseConnection(first, 0), S_OK);
    // A released handle is gone for good, also after new connections.
    HANDLE second = nullptr;
    ASSERT_EQ(ConnMgrEstablishConnection(&request, &second), S_OK);
    EXPECT_NE(second, first);
    EXPECT_EQ(ConnMgrConnectionStatus(first, &status), E_INVALIDARG);
    EXPECT_EQ(ConnMgrReleaseConnection(first, 0), E_INVALIDARG);
    EXPECT_EQ(ConnMgrReleaseConnection(second, 0), S_OK);
    EXPECT_EQ(fake->Journal(), (std::vector<std::string>{"activate " + u, "status " + u, "deactivate " + u,
                                                          "activate " + u, "deactivate " + u}));
}

TEST_F(ConnMgrLayer, RefusedTimedOutAndBadRequests)
{
    CONNMGR_CONNECTIONINFO refused = Request(kWork);
    HANDLE connection = INVALID_HANDLE_VALUE;
    EXPECT_EQ(ConnMgrEstablishConnection(&refused, &connection), E_FAIL);
    EXPECT_EQ(connection, nullptr);

    // Not up in time: withdrawn, no handle.
    CONNMGR_CONNECTIONINFO slow = Request(kSlow);
    DWORD status = 0;
    connection = INVALID_HANDLE_VALUE;
    EXPECT_EQ(ConnMgrEstablishConnectionSync(&slow, &connection, 250, &status), E_FAIL);
    EXPECT_EQ(connection, nullptr);
    EXPECT_EQ(status, static_cast<DWORD>(CONNMGR_STATUS_DISCONNECTED));
    const std::string s = tessary::UuidText(kSlow);
    std::vector<std::string> journal = fake->Journal();
    ASSERT_GE(journal.size(), 2u);
    EXPECT_EQ(journal[journal.size() - 2], "activate-wait " + s + " 250");
    EXPECT_EQ(journal.back(), "deactivate " + s);

    CONNMGR_CONNECTIONINFO good = Request(kInternet);
    ASSERT_EQ(ConnMgrEstablishConnectionSync(&good, &connection, 250, &status), S_OK);
    EXPECT_EQ(status, static_cast<DWORD>(CONNMGR_STATUS_CONNECTED));
    EXPECT_EQ(ConnMgrReleaseConnection(connection, 0), S_OK);

    CONNMGR_CONNECTIONINFO wrongSize = good;
    wrongSize.cbSize = 60;
    CONNMGR_CONNECTIONINFO noDestination = good;
    noDestination.dwParams = 0;
    EXPECT_EQ(ConnMgrEstablishConnection(&wrongSize, &connection), E_INVALIDARG);
    EXPECT_EQ(ConnMgrEstablishConnection(&noDestination, &connection), E_INVALIDARG);
    EXPECT_EQ(ConnMgrEstablishConnection(nullptr, &connection), E_INVALIDARG);
    EXPECT_EQ(ConnMgrConnectionStatus(nullptr, &status), E_INVALIDARG);
}

TEST(ConnMgrChoice, ScriptVariableSelectsTheScriptedBackend)
{
    TempFolder folder;
    const std::string script = folder.path() + "/destinations";
    std::ofstream(script) << "destination connected 5b9c4f0e-2f1a-4d7e-9c61-0a8f3b2d1e47 The Internet\n";
    const std::string broken = folder.path() + "/broken";
    std::ofstream(broken) << "destination connected 5b9c4f0e-2f1a-4d7e-9c61-0a8f3b2d1e47 The Internet\nnonsense\n";

    tessary::SetConnMgrBackend(nullptr);
    setenv("TESSARY_CONNMGR_FAKE", script.c_str(), 1);
    EXPECT_TRUE(tessary::ConnMgrScriptedBackendSelected());
    CONNMGR_DESTINATION_INFO info{};
    ASSERT_EQ(ConnMgrEnumDestinations(0, &info), S_OK);
    EXPECT_EQ(std::u16string(info.szDescription), u"The Internet");

    // Another script is read anew; one that does not parse gives no destinations.
    setenv("TESSARY_CONNMGR_FAKE", broken.c_str(), 1);
    EXPECT_TRUE(tessary::ConnMgrScriptedBackendSelected());
    EXPECT_EQ(ConnMgrEnumDestinations(0, &info), E_FAIL);
    setenv("TESSARY_CONNMGR_FAKE", (folder.path() + "/missing").c_str(), 1);
    EXPECT_TRUE(tessary::ConnMgrScriptedBackendSelected());
    EXPECT_EQ(ConnMgrEnumDestinations(0, &info), E_FAIL);

    unsetenv("TESSARY_CONNMGR_FAKE");
    EXPECT_FALSE(tessary::ConnMgrScriptedBackendSelected());
}
