// The connection manager layer: identifiers, nmcli's output and argument
// vectors, the Linux backend over a stand-in nmcli, the scripted backend,
// and the calls over them.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/connmgr.h"
#include "platform/event.h"
#include "tests/platform/fake_nmcli.h"
#include "tests/platform/temp_folder.h"

using tessary::ConnMgrDestination;
using tessary::FakeConnMgrBackend;
using tessary::Nmcli;
using tessary::NmcliConnMgrBackend;
using tessary::NmGeneral;
using tessary::NmProfile;

namespace {

constexpr GUID kWork = tessary::com::GuidFromText("11111111-2222-3333-4444-555555555555");
constexpr GUID kInternet = tessary::com::GuidFromText("5B9C4F0E-2F1A-4D7E-9C61-0A8F3B2D1E47");
constexpr GUID kSlow = tessary::com::GuidFromText("0000000A-000B-000C-0D0E-0F1011121314");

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

TEST(NmcliOutput, ProfileList)
{
    // As `nmcli -t -f NAME,UUID,TYPE,AUTOCONNECT,STATE connection show`
    // prints it: a ':' or '\' inside a name is escaped with '\'.
    const std::string text =
        "Wired connection 1:11111111-2222-3333-4444-555555555555:802-3-ethernet:yes:activated\n"
        " The Internet:5b9c4f0e-2f1a-4d7e-9c61-0a8f3b2d1e47:gsm:no:\r\n"
        "Odd\\:Name\\\\x:0000000a-000b-000c-0d0e-0f1011121314:802-11-wireless:yes:activating\n"
        "no fields at all\n"
        "Short:5b9c4f0e-2f1a-4d7e-9c61-0a8f3b2d1e47:gsm:no\n"             // four fields
        "Long:5b9c4f0e-2f1a-4d7e-9c61-0a8f3b2d1e47:gsm:no::\n"            // six fields
        "Unescaped:colon:5b9c4f0e-2f1a-4d7e-9c61-0a8f3b2d1e47:gsm:no:\n"  // six fields
        "Bad uuid:5b9c4f0e-2f1a-4d7e-9c61-0a8f3b2d1e4z:gsm:no:\n"
        "Bad flag:5b9c4f0e-2f1a-4d7e-9c61-0a8f3b2d1e47:gsm:maybe:\n"
        "\n"
        "Internet \xE8\xAE\xBE\xE7\xBD\xAE:11111111-2222-3333-4444-555555555555:cdma:no:";  // no line end
    std::vector<NmProfile> list = Nmcli::ParseProfiles(text);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].name, "Wired connection 1");
    EXPECT_EQ(list[0].id, kWork);
    EXPECT_EQ(list[0].type, "802-3-ethernet");
    EXPECT_TRUE(list[0].autoconnect);
    EXPECT_EQ(list[0].state, "activated");
    EXPECT_EQ(list[1].name, " The Internet");
    EXPECT_EQ(list[1].id, kInternet);
    EXPECT_FALSE(list[1].autoconnect);
    EXPECT_EQ(list[1].state, "");
    EXPECT_EQ(list[2].name, "Odd:Name\\x");
    EXPECT_EQ(list[2].id, kSlow);
    EXPECT_EQ(list[2].state, "activating");
    EXPECT_EQ(list[3].name, "Internet \xE8\xAE\xBE\xE7\xBD\xAE");
    EXPECT_EQ(list[3].type, "cdma");

    // Output that is nothing like it gives no profiles, and no crash.
    std::string junk(300, '\0');
    for (size_t i = 0; i < junk.size(); ++i)
        junk[i] = static_cast<char>(i * 7 + 3);
    const char* garbage[] = {"", "\\", ":::::", "\\:\\:\\:\\:", "Error: NetworkManager is not running.\n"};
    for (const char* g : garbage)
        EXPECT_TRUE(Nmcli::ParseProfiles(g).empty()) << g;
    EXPECT_TRUE(Nmcli::ParseProfiles(junk).empty());
}

TEST(NmcliOutput, GeneralLine)
{
    struct {
        const char* text;
        bool parses;
        const char* state;
        const char* connectivity;
    } const cases[] = {
        {"connected:full\n", true, "connected", "full"},
        {"connected (site only):limited\r\n", true, "connected (site only)", "limited"},
        {"disconnected:none", true, "disconnected", "none"},
        {"", false, "", ""},
        {"\n", false, "", ""},
        {"connected", false, "", ""},
        {"connected:full:extra", false, "", ""},
        {":full", false, "", ""},
        {"connected:", false, "", ""},
        {"connected:full\nconnected:full\n", false, "", ""},
        {"<html><body>captive</body></html>", false, "", ""},
    };
    for (const auto& c : cases) {
        NmGeneral general;
        EXPECT_EQ(Nmcli::ParseGeneral(c.text, general), c.parses) << c.text;
        if (c.parses) {
            EXPECT_EQ(general.state, c.state);
            EXPECT_EQ(general.connectivity, c.connectivity);
        }
    }
}

TEST(ConnMgrNmcli, StateWords)
{
    struct {
        const char* state;
        DWORD status;
    } const cases[] = {
        {"activated", CONNMGR_STATUS_CONNECTED},
        {"activating", CONNMGR_STATUS_WAITINGCONNECTION},
        {"deactivating", CONNMGR_STATUS_DISCONNECTED},
        {"", CONNMGR_STATUS_DISCONNECTED},  // a profile that is not active has no state
        {"something new", CONNMGR_STATUS_UNKNOWN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NmcliConnMgrBackend::StatusOf(tessary::LinkOf(c.state)), c.status) << c.state;
}

namespace {

const std::string kWorkText = "11111111-2222-3333-4444-555555555555";
const std::string kInternetText = "5b9c4f0e-2f1a-4d7e-9c61-0a8f3b2d1e47";
const std::string kSlowText = "0000000a-000b-000c-0d0e-0f1011121314";

// An empty route table: tests never read the host's own routes.
class NoRoutes {
public:
    NoRoutes()
    {
        std::ofstream(m_folder.file("route")) << "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\n";
        std::ofstream(m_folder.file("ipv6_route")) << "";
    }
    tessary::RouteTables Tables() const { return {m_folder.file("route"), m_folder.file("ipv6_route")}; }

private:
    TempFolder m_folder;
};

}  // namespace

TEST(NmcliCalls, ArgumentVectorsAndAnswers)
{
    FakeNmcli fake;
    ASSERT_TRUE(fake.Ready());
    fake.General("connected:full\n");
    fake.Connections("Wired:" + kWorkText + ":802-3-ethernet:yes:activated\n");
    fake.UpStatus(kSlowText, 4);  // "Connection activation failed"
    Nmcli nm;                     // found on PATH

    NmGeneral general;
    EXPECT_EQ(nm.General(general), Nmcli::Answer::Done);
    EXPECT_EQ(general.connectivity, "full");
    std::vector<NmProfile> profiles;
    EXPECT_EQ(nm.Profiles(profiles), Nmcli::Answer::Done);
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_TRUE(nm.Up(kInternet, 2500));  // whole seconds, rounded up
    EXPECT_TRUE(nm.Up(kInternet, 2000));
    EXPECT_TRUE(nm.Up(kInternet, 0));  // does not wait
    EXPECT_FALSE(nm.Up(kSlow, 1000));
    EXPECT_TRUE(nm.Down(kInternet));
    EXPECT_EQ(fake.Calls(),
              (std::vector<std::string>{
                  "-t -f STATE,CONNECTIVITY general",
                  "-t -f NAME,UUID,TYPE,AUTOCONNECT,STATE connection show",
                  "--wait 3 connection up uuid " + kInternetText,
                  "--wait 2 connection up uuid " + kInternetText,
                  "--wait 0 connection up uuid " + kInternetText,
                  "--wait 1 connection up uuid " + kSlowText,
                  "connection down uuid " + kInternetText,
              }));
}

TEST(NmcliCalls, AbsentFailedAndGarbage)
{
    struct {
        const char* legend;
        const char* output;
        int status;
        Nmcli::Answer answer;
    } const cases[] = {
        {"daemon not running", "Error: NetworkManager is not running.\n", 8, Nmcli::Answer::Absent},
        {"other failure", "Error: something.\n", 1, Nmcli::Answer::Failed},
        {"garbage with success", "\x01\x02\xff\xfe", 0, Nmcli::Answer::Failed},
        {"empty with success", "", 0, Nmcli::Answer::Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        FakeNmcli fake;
        ASSERT_TRUE(fake.Ready());
        fake.General(c.output, c.status);
        NmGeneral general;
        EXPECT_EQ(Nmcli().General(general), c.answer);
    }
    FakeNmcli fake;
    fake.Absent();
    NmGeneral general;
    std::vector<NmProfile> profiles;
    EXPECT_EQ(Nmcli().General(general), Nmcli::Answer::Absent);
    EXPECT_EQ(Nmcli().Profiles(profiles), Nmcli::Answer::Absent);
    EXPECT_FALSE(Nmcli().Up(kInternet, 0));
}

// The one rule for bringing a profile up, whoever asks: one up, or coming
// up for a caller that does not wait, is left as it is; one coming up is
// waited for, at least the one second nmcli can wait; any other is asked
// for and is ours from then on, whatever nmcli answers.
TEST(NmcliOwnProfiles, BringUpAsksOnlyForWhatIsNotUpAndKeepsWhatItAskedFor)
{
    struct {
        const char* legend;
        const char* state;
        bool wait;
        DWORD waitMs;
        int upStatus;      // nmcli's exit status for the up call
        const char* call;  // the up call, "" when none
        bool result;
        bool ours;
    } const cases[] = {
        {"up, caller waits", "activated", true, 5000, 0, "", true, false},
        {"up, caller does not wait", "activated", false, 0, 0, "", true, false},
        {"coming, caller does not wait", "activating", false, 0, 0, "", true, false},
        {"coming, caller waits", "activating", true, 2500, 0, "--wait 3", true, false},
        {"coming, caller waits 0", "activating", true, 0, 0, "--wait 1", true, false},
        {"coming, fails", "activating", true, 1000, 4, "--wait 1", false, false},
        {"down, caller does not wait", "", false, 5000, 0, "--wait 0", true, true},
        {"down, caller waits", "", true, 2000, 0, "--wait 2", true, true},
        {"down, caller waits 0", "", true, 0, 0, "--wait 1", true, true},
        {"deactivating", "deactivating", true, 1000, 0, "--wait 1", true, true},
        {"a state word not known", "pondering", false, 0, 0, "--wait 0", true, true},
        {"down, nmcli fails", "", true, 1000, 4, "--wait 1", false, true},
        {"down, nmcli times out", "", true, 1000, 3, "--wait 1", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        FakeNmcli fake;
        ASSERT_TRUE(fake.Ready());
        fake.UpStatus(kSlowText, c.upStatus);
        tessary::NmOwnProfiles ours{Nmcli()};
        NmProfile profile{"Slow", kSlow, "gsm", false, c.state};
        EXPECT_EQ(ours.BringUp(profile, c.wait, c.waitMs), c.result);
        std::vector<std::string> expected;
        if (*c.call)
            expected.push_back(std::string(c.call) + " connection up uuid " + kSlowText);
        EXPECT_EQ(fake.Calls(), expected);
        EXPECT_EQ(ours.Ids(), c.ours ? std::vector<GUID>{kSlow} : std::vector<GUID>{});
    }
}

// A profile stays ours while the list shows it active in any way; a list
// that shows it inactive or without it ends that for good, and a later
// release leaves it alone whoever brought it up again. A list that cannot
// be read changes nothing.
TEST(NmcliOwnProfiles, AReadingThatFindsOneOfOursDownForgetsIt)
{
    FakeNmcli fake;
    ASSERT_TRUE(fake.Ready());
    tessary::NmOwnProfiles ours{Nmcli()};
    const GUID ids[] = {kWork, kInternet, kSlow};
    const std::string texts[] = {kWorkText, kInternetText, kSlowText};
    for (const GUID& id : ids)
        ASSERT_TRUE(ours.BringUp(NmProfile{"P", id, "gsm", false, ""}, false, 0));
    EXPECT_EQ(ours.Ids(), (std::vector<GUID>{kWork, kInternet, kSlow}));

    auto list = [&](const char* work, const char* internet, bool slowListed) {
        std::string text =
            "Work:" + kWorkText + ":gsm:no:" + work + "\n" + "Net:" + kInternetText + ":gsm:no:" + internet + "\n";
        if (slowListed)
            text += "Slow:" + kSlowText + ":gsm:no:activated\n";
        return text;
    };
    std::vector<NmProfile> profiles;
    fake.Connections(list("activating", "deactivating", true));
    ASSERT_EQ(ours.Profiles(profiles), Nmcli::Answer::Done);
    EXPECT_EQ(profiles.size(), 3u);
    EXPECT_EQ(ours.Ids(), (std::vector<GUID>{kWork, kInternet, kSlow}));
    // The first of ours that is up, else the first coming up.
    ASSERT_NE(ours.FirstActive(profiles), nullptr);
    EXPECT_EQ(ours.FirstActive(profiles)->id, kSlow);

    fake.Connections("Error: timeout\n", 3);
    EXPECT_EQ(ours.Profiles(profiles), Nmcli::Answer::Failed);
    EXPECT_EQ(ours.Ids(), (std::vector<GUID>{kWork, kInternet, kSlow}));

    // The network went down; the slow one has gone from the list.
    fake.Connections(list("activating", "", false));
    ASSERT_EQ(ours.Profiles(profiles), Nmcli::Answer::Done);
    EXPECT_EQ(ours.Ids(), std::vector<GUID>{kWork});
    ASSERT_NE(ours.FirstActive(profiles), nullptr);
    EXPECT_EQ(ours.FirstActive(profiles)->id, kWork);

    // The user brings the network up again: it is not ours to take down.
    fake.Connections(list("activated", "activated", true));
    ours.Release(kInternet);
    ours.Release(kSlow);
    EXPECT_TRUE(fake.Changes().size() == 3u) << "the three requests, nothing taken down";
    ours.ReleaseAll();
    std::vector<std::string> changes = fake.Changes();
    ASSERT_EQ(changes.size(), 4u);
    EXPECT_EQ(changes.back(), "connection down uuid " + kWorkText);
    EXPECT_TRUE(ours.Ids().empty());
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(changes[i], "--wait 0 connection up uuid " + texts[i]);
}

// The Linux backend installed over a stand-in nmcli on PATH, no routes.
class NmcliBackend : public ::testing::Test {
protected:
    NmcliBackend() : m_installed(std::make_shared<NmcliConnMgrBackend>("nmcli", 5000, m_routes.Tables())) {}
    void SetUp() override { ASSERT_TRUE(m_nmcli.Ready()); }
    FakeNmcli m_nmcli;
    NoRoutes m_routes;
    Installed m_installed;
};

TEST_F(NmcliBackend, TheInternetComesFirstThenEveryProfile)
{
    m_nmcli.General("connected:full\n");
    m_nmcli.Connections("My Work Network:" + kWorkText + ":802-3-ethernet:yes:activated\n" +  //
                        " The Internet:" + kInternetText + ":gsm:no:\n");
    CONNMGR_DESTINATION_INFO info{};
    ASSERT_EQ(ConnMgrEnumDestinations(0, &info), S_OK);
    EXPECT_EQ(std::u16string(info.szDescription), u"The Internet");
    EXPECT_EQ(info.guid, tessary::InternetLink::kDestinationId);
    ASSERT_EQ(ConnMgrEnumDestinations(1, &info), S_OK);
    EXPECT_EQ(std::u16string(info.szDescription), u"My Work Network");
    ASSERT_EQ(ConnMgrEnumDestinations(2, &info), S_OK);
    EXPECT_EQ(info.guid, kInternet);
    EXPECT_EQ(ConnMgrEnumDestinations(3, &info), E_FAIL);

    // Without NetworkManager the machine's network is still there.
    m_nmcli.Absent();
    ASSERT_EQ(ConnMgrEnumDestinations(0, &info), S_OK);
    EXPECT_EQ(info.guid, tessary::InternetLink::kDestinationId);
    EXPECT_EQ(ConnMgrEnumDestinations(1, &info), E_FAIL);
}

TEST_F(NmcliBackend, OnlyAProfileActivatedHereIsDeactivated)
{
    m_nmcli.General("disconnected:none\n");
    m_nmcli.Connections("Work:" + kWorkText + ":802-3-ethernet:yes:activated\n" +  //
                        "Slow:" + kSlowText + ":802-11-wireless:no:\n");

    // The user's active profile: accepted as it is, and left up on release.
    CONNMGR_CONNECTIONINFO work = Request(kWork);
    HANDLE connection = nullptr;
    ASSERT_EQ(ConnMgrEstablishConnection(&work, &connection), S_OK);
    DWORD status = 0;
    ASSERT_EQ(ConnMgrConnectionStatus(connection, &status), S_OK);
    EXPECT_EQ(status, static_cast<DWORD>(CONNMGR_STATUS_CONNECTED));
    EXPECT_EQ(ConnMgrReleaseConnection(connection, 0), S_OK);
    EXPECT_TRUE(m_nmcli.Changes().empty());

    // An inactive profile is activated here; two handles hold it, the
    // second release takes it down.
    CONNMGR_CONNECTIONINFO slow = Request(kSlow);
    HANDLE first = nullptr, second = nullptr;
    ASSERT_EQ(ConnMgrEstablishConnection(&slow, &first), S_OK);
    ASSERT_EQ(ConnMgrEstablishConnectionSync(&slow, &second, 1500, &status), S_OK);
    EXPECT_EQ(ConnMgrReleaseConnection(first, 0), S_OK);
    EXPECT_EQ(m_nmcli.Changes(),
              (std::vector<std::string>{"--wait 0 connection up uuid " + kSlowText,
                                        "--wait 2 connection up uuid " + kSlowText}));
    m_nmcli.Connections("Work:" + kWorkText + ":802-3-ethernet:yes:activated\n" +  //
                        "Slow:" + kSlowText + ":802-11-wireless:no:activated\n");
    EXPECT_EQ(ConnMgrReleaseConnection(second, 0), S_OK);
    EXPECT_EQ(m_nmcli.Changes().back(), "connection down uuid " + kSlowText);

    // A profile nmcli does not know is refused.
    m_nmcli.Connections("");
    EXPECT_EQ(ConnMgrEstablishConnection(&slow, &connection), E_FAIL);
}

// A profile brought up here as a destination of its own that then went down
// by itself is no longer ours: when the user brings it up again, the last
// release leaves it up, as the internet destination leaves its own.
TEST_F(NmcliBackend, AProfileThatWentDownByItselfIsLeftToTheUser)
{
    const std::string work = "Work:" + kWorkText + ":802-3-ethernet:yes:activated\n";
    m_nmcli.General("disconnected:none\n");
    m_nmcli.Connections(work + "Slow:" + kSlowText + ":802-11-wireless:no:\n");
    m_nmcli.AfterUp(kSlowText, work + "Slow:" + kSlowText + ":802-11-wireless:no:activated\n");

    CONNMGR_CONNECTIONINFO slow = Request(kSlow);
    HANDLE connection = nullptr;
    DWORD status = 0;
    ASSERT_EQ(ConnMgrEstablishConnectionSync(&slow, &connection, 0, &status), S_OK);
    ASSERT_EQ(ConnMgrConnectionStatus(connection, &status), S_OK);
    EXPECT_EQ(status, static_cast<DWORD>(CONNMGR_STATUS_CONNECTED));

    // The link drops; the status query sees it down. The user then brings
    // the profile up by hand.
    m_nmcli.Connections(work + "Slow:" + kSlowText + ":802-11-wireless:no:\n");
    ASSERT_EQ(ConnMgrConnectionStatus(connection, &status), S_OK);
    EXPECT_EQ(status, static_cast<DWORD>(CONNMGR_STATUS_DISCONNECTED));
    m_nmcli.Connections(work + "Slow:" + kSlowText + ":802-11-wireless:no:activated\n");
    EXPECT_EQ(ConnMgrReleaseConnection(connection, 0), S_OK);
    // A wait of 0 still waits the one second nmcli can wait.
    EXPECT_EQ(m_nmcli.Changes(), std::vector<std::string>{"--wait 1 connection up uuid " + kSlowText});
}

// nmcli gives up waiting (status 3, "Timeout expired") while NetworkManager
// goes on: the failed request is withdrawn, and that takes down what it
// asked for when it came up after all, the internet destination's profile
// as well as a profile asked for by name. A profile on its way up before
// the request, and the user's active one, are left alone.
TEST_F(NmcliBackend, ARequestThatTimedOutIsTakenDownWhenItCameUpAfterAll)
{
    const std::string work = "Work:" + kWorkText + ":802-3-ethernet:yes:activated\n";
    struct {
        const char* legend;
        GUID destination;
        std::string slowBefore;  // the state of the slow modem before the request
        std::string slowAfter;   // and once it was asked for
        bool takenDown;
    } const cases[] = {
        {"the internet, activated after all", tessary::InternetLink::kDestinationId, "", "activated", true},
        {"the internet, still activating", tessary::InternetLink::kDestinationId, "", "activating", true},
        {"the internet, failed after all", tessary::InternetLink::kDestinationId, "", "", false},
        {"by name, activated after all", kSlow, "", "activated", true},
        {"by name, still activating", kSlow, "", "activating", true},
        {"by name, failed after all", kSlow, "", "", false},
        {"by name, on its way before the request", kSlow, "activating", "activated", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        FakeNmcli nmcli;
        ASSERT_TRUE(nmcli.Ready());
        nmcli.General("connected (local only):none\n");
        nmcli.Connections(work + "Slow:" + kSlowText + ":gsm:no:" + c.slowBefore + "\n");
        nmcli.UpStatus(kSlowText, 3);
        nmcli.AfterUp(kSlowText, work + "Slow:" + kSlowText + ":gsm:no:" + c.slowAfter + "\n");

        // Half a minute: the internet's queries before the request never use
        // it up on a busy machine.
        CONNMGR_CONNECTIONINFO request = Request(c.destination);
        HANDLE connection = INVALID_HANDLE_VALUE;
        DWORD status = 0;
        EXPECT_EQ(ConnMgrEstablishConnectionSync(&request, &connection, 30000, &status), E_FAIL);
        EXPECT_EQ(connection, nullptr);
        std::vector<std::string> changes = nmcli.Changes();
        ASSERT_FALSE(changes.empty());
        changes[0] = FakeNmcli::WithoutWait(changes[0]);
        std::vector<std::string> expected{"connection up uuid " + kSlowText};
        if (c.takenDown)
            expected.push_back("connection down uuid " + kSlowText);
        EXPECT_EQ(changes, expected);
    }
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
        {"destination connected 5b9c4f0e-2f1a-4d7e-9c61-0a8f3b2d1e47",
         "line 1: destination takes a behaviour, a uuid and a description"},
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
    EXPECT_EQ(fake->Journal(),
              (std::vector<std::string>{
                  "activate " + u, "status " + u, "deactivate " + u, "activate " + u, "deactivate " + u}));
}

TEST_F(ConnMgrLayer, AConnectionStaysWhileAHandleHoldsIt)
{
    const std::string u = tessary::UuidText(kInternet);
    CONNMGR_CONNECTIONINFO request = Request(kInternet);
    HANDLE first = nullptr, second = nullptr;
    ASSERT_EQ(ConnMgrEstablishConnection(&request, &first), S_OK);
    ASSERT_EQ(ConnMgrEstablishConnection(&request, &second), S_OK);
    EXPECT_EQ(ConnMgrReleaseConnection(first, 0), S_OK);
    EXPECT_EQ(fake->Journal(), (std::vector<std::string>{"activate " + u, "activate " + u}));
    DWORD status = 0;
    ASSERT_EQ(ConnMgrConnectionStatus(second, &status), S_OK);
    EXPECT_EQ(status, static_cast<DWORD>(CONNMGR_STATUS_CONNECTED));

    // A synchronous request that fails while a handle holds the destination
    // leaves it up.
    const std::string s = tessary::UuidText(kSlow);
    CONNMGR_CONNECTIONINFO slow = Request(kSlow);
    HANDLE held = nullptr, failed = nullptr;
    ASSERT_EQ(ConnMgrEstablishConnection(&slow, &held), S_OK);
    EXPECT_EQ(ConnMgrEstablishConnectionSync(&slow, &failed, 250, &status), E_FAIL);
    EXPECT_EQ(fake->Journal().back(), "activate-wait " + s + " 250");

    EXPECT_EQ(ConnMgrReleaseConnection(second, 0), S_OK);
    EXPECT_EQ(ConnMgrReleaseConnection(held, 0), S_OK);
    std::vector<std::string> journal = fake->Journal();
    EXPECT_EQ(std::vector<std::string>(journal.end() - 2, journal.end()),
              (std::vector<std::string>{"deactivate " + u, "deactivate " + s}));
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
