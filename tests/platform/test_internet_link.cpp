// The machine's own network as the connection manager's internet
// destination: the kernel's default routes, NetworkManager's view of being
// online, the order in which profiles are brought up, and that only what
// was brought up here is ever taken down. NetworkManager is a stand-in
// nmcli on PATH; route tables are files of the test.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/internet_link.h"
#include "tests/platform/fake_nmcli.h"
#include "tests/platform/temp_folder.h"

using tessary::InternetLink;
using tessary::NmGeneral;
using tessary::NmLink;
using tessary::NmProfile;

namespace {

// /proc/net/route as the kernel writes it: addresses in hex, in the byte
// order of the machine (little-endian here), so 192.0.2.1 is 010200C0.
const char kV4Header[] = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
const char kV4Default[] = "eth0\t00000000\t010200C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";
const char kV4Subnet[] = "eth0\t000200C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n";

// /proc/net/ipv6_route: destination, prefix length, source, prefix length,
// next hop, metric, reference count, use, flags, device.
const char kV6Default[] =
    "00000000000000000000000000000000 00 00000000000000000000000000000000 00 fd000000000000000000000000000001 "
    "00000400 00000002 00000000 00000003     eth0\n";
// The kernel's own "unreachable" default on loopback (flags: reject, up
// cleared): present on every machine with IPv6, reachable or not.
const char kV6LoopbackReject[] =
    "00000000000000000000000000000000 00 00000000000000000000000000000000 00 00000000000000000000000000000000 "
    "ffffffff 00000001 00000000 00200200       lo\n";
const char kV6Subnet[] =
    "fd000000000000000000000000000000 40 00000000000000000000000000000000 00 00000000000000000000000000000000 "
    "00000100 00000001 00000000 00000001     eth0\n";

}  // namespace

TEST(DefaultRoute, IPv4Table)
{
    struct {
        const char* legend;
        std::string table;
        bool found;
    } const cases[] = {
        {"default via a gateway", std::string(kV4Header) + kV4Subnet + kV4Default, true},
        {"default without gateway (point to point)",
         std::string(kV4Header) + "ppp0\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n",
         true},
        {"subnet only", std::string(kV4Header) + kV4Subnet, false},
        {"header only", kV4Header, false},
        {"empty", "", false},
        {"default not up",
         std::string(kV4Header) + "eth0\t00000000\t010200C0\t0002\t0\t0\t100\t00000000\t0\t0\t0\n",
         false},
        {"default rejected",
         std::string(kV4Header) + "eth0\t00000000\t00000000\t0201\t0\t0\t0\t00000000\t0\t0\t0\n",
         false},
        {"default on loopback",
         std::string(kV4Header) + "lo\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n",
         false},
        {"zero destination with a mask",
         std::string(kV4Header) + "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t000000FF\t0\t0\t0\n",
         false},
        {"truncated line", std::string(kV4Header) + "eth0\t00000000\t010200C0\t0003\n", false},
        {"not hex", std::string(kV4Header) + "eth0\t0000000G\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n", false},
        {"garbage", "\x01\xff\n:::\n\t\t\t\n", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InternetLink::DefaultRouteV4(c.table), c.found) << c.legend;
}

TEST(DefaultRoute, IPv6Table)
{
    struct {
        const char* legend;
        std::string table;
        bool found;
    } const cases[] = {
        {"default via a router", std::string(kV6Subnet) + kV6Default + kV6LoopbackReject, true},
        {"only the loopback reject default", std::string(kV6Subnet) + kV6LoopbackReject, false},
        {"subnet only", kV6Subnet, false},
        {"empty", "", false},
        {"prefix length not zero",
         "00000000000000000000000000000000 01 00000000000000000000000000000000 00 fd000000000000000000000000000001 "
         "00000400 00000002 00000000 00000003 eth0\n",
         false},
        {"short destination",
         "0000000000000000000000000000000 00 00000000000000000000000000000000 00 fd000000000000000000000000000001 "
         "00000400 00000002 00000000 00000003 eth0\n",
         false},
        {"device missing",
         "00000000000000000000000000000000 00 00000000000000000000000000000000 00 fd000000000000000000000000000001 "
         "00000400 00000002 00000000 00000003\n",
         false},
        {"garbage", "\x01\xff\n:::\n", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InternetLink::DefaultRouteV6(c.table), c.found) << c.legend;
}

TEST(NetworkManagerOnline, ActivatedConnectionWithConnectivity)
{
    const NmProfile ethernet{"Wired", {}, "802-3-ethernet", true, "activated"};
    const NmProfile loopback{"lo", {}, "loopback", false, "activated"};
    const NmProfile coming{"Wi-Fi", {}, "802-11-wireless", true, "activating"};
    struct {
        const char* legend;
        NmGeneral general;
        std::vector<NmProfile> profiles;
        bool online;
    } const cases[] = {
        {"full connectivity", {"connected", "full"}, {loopback, ethernet}, true},
        {"checking off, NetworkManager connected", {"connected", "unknown"}, {ethernet}, true},
        {"not known and only site connected", {"connected (site only)", "unknown"}, {ethernet}, false},
        {"limited", {"connected (site only)", "limited"}, {ethernet}, false},
        {"captive portal", {"connected (site only)", "portal"}, {ethernet}, false},
        {"none", {"connected (local only)", "none"}, {ethernet}, false},
        {"only loopback activated", {"connected", "full"}, {loopback}, false},
        {"only activating", {"connecting", "full"}, {coming}, false},
        {"nothing listed", {"connected", "full"}, {}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InternetLink::OnlineByNetworkManager(c.general, c.profiles), c.online) << c.legend;
}

namespace {

std::string Uuid(int i) { return "bbbbbbbb-0000-4000-8000-00000000000" + std::to_string(i); }

// One line of the profile list; profile i has Uuid(i).
std::string Profile(int i, const std::string& name, const std::string& type, bool autoconnect,
                    const std::string& state = "")
{
    return name + ":" + Uuid(i) + ":" + type + ":" + (autoconnect ? "yes" : "no") + ":" + state + "\n";
}

std::string Up(int i, int seconds) { return "--wait " + std::to_string(seconds) + " connection up uuid " + Uuid(i); }
std::string Down(int i) { return "connection down uuid " + Uuid(i); }

// The profiles the link holds as its own, as UUID text.
std::vector<std::string> Ours(const InternetLink& link)
{
    std::vector<std::string> ours;
    for (const GUID& id : link.Ours())
        ours.push_back(tessary::UuidText(id));
    return ours;
}

// Route tables of the test's own: a default route or none.
class Routes {
public:
    Routes(bool v4, bool v6)
    {
        std::ofstream(m_folder.file("route")) << kV4Header << kV4Subnet << (v4 ? kV4Default : "");
        std::ofstream(m_folder.file("ipv6_route")) << kV6Subnet << (v6 ? kV6Default : "") << kV6LoopbackReject;
    }
    tessary::RouteTables Tables() const { return {m_folder.file("route"), m_folder.file("ipv6_route")}; }

private:
    TempFolder m_folder;
};

class InternetLinkTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_nmcli.Ready()); }
    FakeNmcli m_nmcli;
    Routes m_noRoutes{false, false};
};

}  // namespace

TEST_F(InternetLinkTest, OnlineAsItIsNothingBroughtUpOrDown)
{
    m_nmcli.General("connected:full\n");
    m_nmcli.Connections(Profile(0, "Mobile", "gsm", false) + Profile(1, "Wired", "802-3-ethernet", true, "activated") +
                        Profile(2, "The Internet", "802-11-wireless", true));
    InternetLink link(tessary::Nmcli(), m_noRoutes.Tables());
    EXPECT_TRUE(link.Online());
    EXPECT_TRUE(link.BringUp(10000, true));
    EXPECT_TRUE(link.BringUp(0, false));
    EXPECT_EQ(link.Status(), NmLink::Up);
    EXPECT_TRUE(Ours(link).empty());
    link.Release();
    EXPECT_TRUE(m_nmcli.Changes().empty()) << m_nmcli.Changes().front();
}

TEST_F(InternetLinkTest, BringUpOrder)
{
    struct {
        const char* legend;
        std::string profiles;
        std::vector<int> order;  // profiles tried, every attempt failing
    } const cases[] = {
        {"named profiles, then mobile broadband, then autoconnect",
         Profile(0, "Home Wi-Fi", "802-11-wireless", true) + Profile(1, "Modem", "gsm", false) +
             Profile(2, " The Internet", "802-3-ethernet", false) + Profile(3, "Office VPN", "vpn", true) +
             Profile(4, "Internet \xE8\xAE\xBE\xE7\xBD\xAE", "802-11-wireless", false) +
             Profile(5, "Spare cable", "802-3-ethernet", false) + Profile(6, "lo", "loopback", true) +
             Profile(7, "CDMA", "cdma", true) + Profile(8, "Tunnel", "wireguard", true) +
             Profile(9, "Wired", "802-3-ethernet", true),
         {4, 2, 1, 7, 0, 9}},
        {"no named profiles: mobile broadband first",
         Profile(0, "Wired", "802-3-ethernet", true) + Profile(1, "Modem", "gsm", true) +
             Profile(2, "Wi-Fi", "802-11-wireless", true),
         {1, 0, 2}},
        {"active profiles are never asked for again",
         Profile(0, "The Internet", "gsm", true, "activated") + Profile(1, "Modem", "gsm", false, "activating") +
             Profile(2, "Old", "802-3-ethernet", true, "deactivating") + Profile(3, "Wi-Fi", "802-11-wireless", true),
         {3}},
        {"nothing suitable", Profile(0, "Spare cable", "802-3-ethernet", false) + Profile(1, "VPN", "vpn", true), {}},
        {"no profiles", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        FakeNmcli nmcli;
        ASSERT_TRUE(nmcli.Ready());
        nmcli.General("disconnected:none\n");
        nmcli.Connections(c.profiles);
        for (int i = 0; i < 10; ++i)
            nmcli.UpStatus(Uuid(i), 4);  // "Connection activation failed"
        InternetLink link(tessary::Nmcli(), m_noRoutes.Tables());
        EXPECT_FALSE(link.BringUp(0, false));
        std::vector<std::string> expected;
        for (int i : c.order)
            expected.push_back(Up(i, 0));
        EXPECT_EQ(nmcli.Changes(), expected);
        EXPECT_EQ(link.Status(), NmLink::Down);
    }
}

TEST_F(InternetLinkTest, ReleaseTakesDownOnlyWhatWasBroughtUpHere)
{
    m_nmcli.General("disconnected:none\n");
    const std::string inactive = Profile(0, "Modem", "gsm", true) + Profile(1, "Wi-Fi", "802-11-wireless", true);
    m_nmcli.Connections(inactive);
    m_nmcli.UpStatus(Uuid(0), 4);
    InternetLink link(tessary::Nmcli(), m_noRoutes.Tables());
    EXPECT_FALSE(link.Online());
    // The modem fails; the Wi-Fi comes up within what is left of the wait
    // (half a minute: the calls before it never use it up on a busy machine).
    ASSERT_TRUE(link.BringUp(30000, true));
    // Both were asked for, so both are ours until released.
    EXPECT_EQ(Ours(link), (std::vector<std::string>{Uuid(0), Uuid(1)}));
    // Each asks for what is left of the half minute.
    std::vector<std::string> changes = m_nmcli.Changes();
    ASSERT_EQ(changes.size(), 2u);
    int first = 0, second = 0;
    EXPECT_EQ(FakeNmcli::WithoutWait(changes[0], &first), "connection up uuid " + Uuid(0));
    EXPECT_EQ(FakeNmcli::WithoutWait(changes[1], &second), "connection up uuid " + Uuid(1));
    EXPECT_LE(first, 30);
    EXPECT_GE(second, 1);
    EXPECT_LE(second, first);

    // Ours is up (connectivity not yet known): asking again brings up
    // nothing more, and the status follows our profile.
    m_nmcli.Connections(Profile(0, "Modem", "gsm", true) + Profile(1, "Wi-Fi", "802-11-wireless", true, "activating"));
    EXPECT_EQ(link.Status(), NmLink::Coming);
    m_nmcli.Connections(Profile(0, "Modem", "gsm", true) + Profile(1, "Wi-Fi", "802-11-wireless", true, "activated"));
    EXPECT_EQ(link.Status(), NmLink::Up);
    EXPECT_TRUE(link.BringUp(30000, true));
    EXPECT_EQ(m_nmcli.Changes().size(), 2u);

    // The modem never came up: only the Wi-Fi is taken down, once.
    link.Release();
    link.Release();
    changes = m_nmcli.Changes();
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[2], Down(1));
    EXPECT_TRUE(Ours(link).empty());
}

TEST_F(InternetLinkTest, OursGoneDownByItselfIsNotOursAnyMore)
{
    m_nmcli.General("disconnected:none\n");
    m_nmcli.Connections(Profile(0, "Modem", "gsm", false));
    InternetLink link(tessary::Nmcli(), m_noRoutes.Tables());
    ASSERT_TRUE(link.BringUp(0, false));
    // The modem dropped; the user then brought up the Wi-Fi.
    m_nmcli.General("connected:full\n");
    m_nmcli.Connections(Profile(0, "Modem", "gsm", false) + Profile(1, "Wi-Fi", "802-11-wireless", true, "activated"));
    EXPECT_TRUE(link.BringUp(0, false));
    m_nmcli.General("disconnected:none\n");
    m_nmcli.Connections(Profile(0, "Modem", "gsm", false) +
                        Profile(1, "Wi-Fi", "802-11-wireless", true, "deactivating"));
    // A request with no time left finds the modem down and forgets it.
    EXPECT_FALSE(link.BringUp(0, true));
    EXPECT_TRUE(Ours(link).empty());
    // Asked for again it is ours again, and it stays down: the release
    // takes nothing down, the user's Wi-Fi least of all.
    m_nmcli.UpStatus(Uuid(0), 4);
    EXPECT_FALSE(link.BringUp(0, false));
    EXPECT_EQ(Ours(link), (std::vector<std::string>{Uuid(0)}));
    link.Release();
    EXPECT_EQ(m_nmcli.Changes(), (std::vector<std::string>{Up(0, 0), Up(0, 0)}));
}

// Ours on its way up counts as up for a caller that does not wait; a caller
// that waits gets NetworkManager's answer for ours, nothing else tried.
TEST_F(InternetLinkTest, OursComingUpIsAwaitedByACallerThatWaits)
{
    m_nmcli.General("disconnected:none\n");
    m_nmcli.Connections(Profile(0, "Modem", "gsm", false) + Profile(1, "Wi-Fi", "802-11-wireless", true));
    InternetLink link(tessary::Nmcli(), m_noRoutes.Tables());
    ASSERT_TRUE(link.BringUp(0, false));
    m_nmcli.Connections(Profile(0, "Modem", "gsm", false, "activating") + Profile(1, "Wi-Fi", "802-11-wireless", true));
    EXPECT_TRUE(link.BringUp(0, false));
    EXPECT_EQ(link.Status(), NmLink::Coming);

    m_nmcli.UpStatus(Uuid(0), 4);  // "Connection activation failed"
    EXPECT_FALSE(link.BringUp(20000, true));
    m_nmcli.UpStatus(Uuid(0), 0);
    EXPECT_TRUE(link.BringUp(20000, true));
    EXPECT_EQ(m_nmcli.Changes(), (std::vector<std::string>{Up(0, 0), Up(0, 20), Up(0, 20)}));
    EXPECT_EQ(Ours(link), (std::vector<std::string>{Uuid(0)}));
}

// nmcli gives up waiting (status 3, "Timeout expired") while NetworkManager
// goes on: the profile is ours all the same, and the release takes it down
// if it came up or is still on its way. The user's cable, activated before
// us (without connectivity), is never touched.
TEST_F(InternetLinkTest, AProfileThatTimedOutIsOursAndTheReleaseTakesItDownIfItCameUp)
{
    const std::string cable = Profile(1, "Wired", "802-3-ethernet", true, "activated");
    struct {
        const char* legend;
        std::string stateAfter;  // the modem's, once asked for
        NmLink status;
        bool takenDown;
    } const cases[] = {
        {"came up after all", "activated", NmLink::Up, true},
        {"still activating", "activating", NmLink::Coming, true},
        {"failed after all", "", NmLink::Down, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        FakeNmcli nmcli;
        ASSERT_TRUE(nmcli.Ready());
        nmcli.General("connected (local only):none\n");
        nmcli.Connections(Profile(0, "Modem", "gsm", false) + cable);
        nmcli.UpStatus(Uuid(0), 3);
        nmcli.AfterUp(Uuid(0), Profile(0, "Modem", "gsm", false, c.stateAfter) + cable);
        InternetLink link(tessary::Nmcli(), m_noRoutes.Tables());

        EXPECT_FALSE(link.BringUp(20000, true));
        EXPECT_EQ(Ours(link), (std::vector<std::string>{Uuid(0)}));
        EXPECT_EQ(link.Status(), c.status);
        link.Release();
        EXPECT_TRUE(Ours(link).empty());

        const std::vector<std::string> changes = nmcli.Changes();
        ASSERT_EQ(changes.size(), c.takenDown ? 2u : 1u);
        EXPECT_EQ(FakeNmcli::WithoutWait(changes[0]), "connection up uuid " + Uuid(0));
        if (c.takenDown) {
            EXPECT_EQ(changes[1], Down(0));
        }
    }
}

// A release whose profile list cannot be read takes every one of ours down
// rather than leave one up; without NetworkManager there is nothing to take
// down.
TEST_F(InternetLinkTest, AReleaseThatCannotReadTheListTakesDownEveryOneOfOurs)
{
    m_nmcli.General("disconnected:none\n");
    m_nmcli.Connections(Profile(0, "Modem", "gsm", false) + Profile(1, "Wi-Fi", "802-11-wireless", true));
    m_nmcli.UpStatus(Uuid(0), 3);
    InternetLink link(tessary::Nmcli(), m_noRoutes.Tables());
    ASSERT_TRUE(link.BringUp(30000, true));
    ASSERT_EQ(Ours(link), (std::vector<std::string>{Uuid(0), Uuid(1)}));
    m_nmcli.Connections("Error: timeout\n", 3);
    link.Release();
    std::vector<std::string> changes = m_nmcli.Changes();
    ASSERT_EQ(changes.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(changes.begin() + 2, changes.end()),
              (std::vector<std::string>{Down(0), Down(1)}));

    m_nmcli.Connections(Profile(0, "Modem", "gsm", false) + Profile(1, "Wi-Fi", "802-11-wireless", true));
    ASSERT_TRUE(link.BringUp(30000, true));
    m_nmcli.Connections("Error: NetworkManager is not running.\n", 8);
    link.Release();
    EXPECT_EQ(m_nmcli.Changes().size(), 6u) << "two more requests, nothing taken down";
    EXPECT_TRUE(Ours(link).empty());
}

TEST_F(InternetLinkTest, WithoutNetworkManagerADefaultRouteIsOnline)
{
    struct {
        const char* legend;
        bool v4;
        bool v6;
        bool online;
    } const cases[] = {
        {"IPv4 default route", true, false, true},
        {"IPv6 default route", false, true, true},
        {"both", true, true, true},
        {"none (the loopback reject route only)", false, false, false},
    };
    for (bool daemonStopped : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.legend) + (daemonStopped ? ", daemon not running" : ", no nmcli"));
            FakeNmcli nmcli;
            ASSERT_TRUE(nmcli.Ready());
            if (daemonStopped) {
                nmcli.General("Error: NetworkManager is not running.\n", 8);
                nmcli.Connections("Error: NetworkManager is not running.\n", 8);
            } else {
                nmcli.Absent();
            }
            Routes routes(c.v4, c.v6);
            InternetLink link(tessary::Nmcli(), routes.Tables());
            EXPECT_EQ(link.Online(), c.online);
            EXPECT_EQ(link.BringUp(10000, true), c.online);
            EXPECT_EQ(link.BringUp(0, false), c.online);
            EXPECT_EQ(link.Status(), c.online ? NmLink::Up : NmLink::Down);
            link.Release();
            EXPECT_TRUE(nmcli.Changes().empty());
        }
    }
    // Route tables that cannot be read: offline.
    FakeNmcli nmcli;
    nmcli.Absent();
    InternetLink link(tessary::Nmcli(), {"/nonexistent/route", "/nonexistent/ipv6_route"});
    EXPECT_FALSE(link.Online());
}

TEST_F(InternetLinkTest, OutputThatDoesNotParseIsOffline)
{
    const std::string modem = Profile(0, "Modem", "gsm", true);
    struct {
        const char* legend;
        std::string general;
        int generalStatus;
        std::string connections;
        int connectionsStatus;
    } const cases[] = {
        {"general is garbage", "\x01\x02garbage\xff", 0, modem, 0},
        {"general is empty", "", 0, modem, 0},
        {"general fails", "Error: Could not create NMClient object.\n", 1, modem, 0},
        {"general answers, the list fails", "disconnected:none\n", 0, "Error: timeout\n", 3},
        {"general answers, the list is garbage", "disconnected:none\n", 0, "\x7f\x80<html>\n:::\n", 0},
        {"full connectivity claimed, the list is garbage", "connected:full\n", 0, "nonsense", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        FakeNmcli nmcli;
        ASSERT_TRUE(nmcli.Ready());
        nmcli.General(c.general, c.generalStatus);
        nmcli.Connections(c.connections, c.connectionsStatus);
        // A default route does not count while NetworkManager is there.
        Routes routes(true, true);
        InternetLink link(tessary::Nmcli(), routes.Tables());
        EXPECT_FALSE(link.Online());
        EXPECT_FALSE(link.BringUp(2000, true));
        EXPECT_EQ(link.Status(), NmLink::Down);
        EXPECT_TRUE(nmcli.Changes().empty());
    }
}
