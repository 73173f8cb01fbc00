// The machine's own network, as the connection manager's internet
// destination ("The Internet").
//
// With NetworkManager running, the machine is online when a connection
// other than loopback is activated and NetworkManager finds full
// connectivity (or cannot tell, with its state "connected"); then nothing
// is brought up or down. Offline, bringing the link up activates the first
// inactive profile that comes up, in this order: the profiles named
// "Internet 设置" and "The Internet" (leading blanks ignored), the mobile
// broadband profiles (gsm, cdma), the profiles that connect automatically
// (not loopback, VPN, WireGuard or dummy). Only a profile this link asked
// for is ever taken down (its NmOwnProfiles, platform/nmcli.h).
//
// Without NetworkManager (no nmcli, or no daemon answering it) the machine
// is online when the kernel has a usable default route, IPv4 or IPv6;
// there is nothing to bring up.
//
// Output of nmcli that does not parse is "offline", never an error.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/nmcli.h"

namespace tessary {

// The kernel's route tables; tests point them at files of their own.
struct RouteTables {
    std::string ipv4 = "/proc/net/route";
    std::string ipv6 = "/proc/net/ipv6_route";
};

class InternetLink {
public:
    // The destination's identifier and description in the connection
    // manager's list.
    static constexpr GUID kDestinationId = com::GuidFromText("6C1E0F52-93A4-4B7D-8E25-3F0A9D4C71B8");
    static constexpr const char16_t* kDescription = u"The Internet";

    explicit InternetLink(Nmcli nmcli = Nmcli(), RouteTables routes = RouteTables());
    InternetLink(const InternetLink&) = delete;
    InternetLink& operator=(const InternetLink&) = delete;

    // Whether the machine is online now; changes nothing.
    bool Online();
    // Online already, or one of ours activated: true, nothing activated.
    // One of ours activating: true for a caller that does not wait, else
    // NetworkManager's answer for it within `timeoutMs`. Otherwise
    // activates the profiles in order until one comes up within what is
    // left of `timeoutMs`; with `wait` false each is only asked for (nmcli
    // does not wait) and the first accepted request counts. True when one
    // did.
    bool BringUp(DWORD timeoutMs, bool wait);
    // Up when online or when one of ours is activated, Coming while one of
    // ours is activating, else Down.
    NmLink Status();
    // Takes down those of ours that are active or on their way; nothing
    // else. None is ours afterwards.
    void Release();
    // The profiles asked for here and not released since, in the order
    // asked.
    std::vector<GUID> Ours() const;

    // NetworkManager's view: an activated connection (not loopback) with
    // connectivity.
    static bool OnlineByNetworkManager(const NmGeneral& general, const std::vector<NmProfile>& profiles);
    // The inactive profiles worth activating, best first.
    static std::vector<NmProfile> BringUpOrder(const std::vector<NmProfile>& profiles);
    // A default route that is up, not a reject route and not on loopback,
    // in the text of /proc/net/route or /proc/net/ipv6_route.
    static bool DefaultRouteV4(const std::string& table);
    static bool DefaultRouteV6(const std::string& table);

private:
    enum class Manager { Absent, Failed, Answered };
    Manager Query(NmGeneral& general, std::vector<NmProfile>& profiles);
    bool DefaultRoute() const;

    Nmcli m_nmcli;
    RouteTables m_routes;
    std::mutex m_work;     // one bring-up or release at a time
    NmOwnProfiles m_ours;  // asked for here, not released since
};

}  // namespace tessary
