#include "platform/internet_link.h"

#include <chrono>
#include <sstream>

#include "platform/files.h"

namespace tessary {

namespace {

// Route flags of the kernel (linux/route.h, linux/ipv6_route.h).
constexpr unsigned long kRouteUp = 0x0001;
constexpr unsigned long kRouteReject = 0x0200;

// Profile names that stand for the internet, best first.
const char* const kInternetNames[] = {
    "Internet \xE8\xAE\xBE\xE7\xBD\xAE",  // "Internet 设置": Chinese for "Internet settings"
    "The Internet",
};

// Profile types that never carry the machine's own way out.
const char* const kNotAWayOut[] = {"loopback", "vpn", "wireguard", "dummy"};

bool IsMobileBroadband(const NmProfile& p) { return p.type == "gsm" || p.type == "cdma"; }

bool IsWayOut(const NmProfile& p)
{
    for (const char* type : kNotAWayOut)
        if (p.type == type)
            return false;
    return true;
}

std::string WithoutLeadingBlanks(const std::string& text)
{
    size_t start = text.find_first_not_of(" \t");
    return start == std::string::npos ? std::string() : text.substr(start);
}

// A hexadecimal field of exactly `digits` digits, or of 1 to `digits`
// digits when `exact` is false.
bool ParseHex(const std::string& text, size_t digits, bool exact, unsigned long& value)
{
    if (text.empty() || text.size() > digits || (exact && text.size() != digits))
        return false;
    value = 0;
    for (char c : text) {
        int d = com::detail::HexDigit(c);
        if (d < 0)
            return false;
        value = value << 4 | static_cast<unsigned long>(d);
    }
    return true;
}

std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    std::string w;
    while (in >> w)
        words.push_back(w);
    return words;
}

// The text of a route table; empty when it cannot be read.
std::string ReadTable(const std::string& path)
{
    std::string text;
    ReadWholeFile(path, text);
    return text;
}

bool Usable(unsigned long flags, const std::string& device)
{
    return (flags & kRouteUp) && !(flags & kRouteReject) && device != "lo";
}

}  // namespace

InternetLink::InternetLink(Nmcli nmcli, RouteTables routes)
    : m_nmcli(nmcli), m_routes(std::move(routes)), m_ours(std::move(nmcli))
{
}

bool InternetLink::DefaultRouteV4(const std::string& table)
{
    // Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT
    std::istringstream lines(table);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> w = Words(line);
        unsigned long destination = 0, flags = 0, mask = 0;
        if (w.size() < 8 || !ParseHex(w[1], 8, true, destination) || !ParseHex(w[3], 8, false, flags) ||
            !ParseHex(w[7], 8, true, mask))
            continue;  // the header, or a line that does not parse
        if (destination == 0 && mask == 0 && Usable(flags, w[0]))
            return true;
    }
    return false;
}

bool InternetLink::DefaultRouteV6(const std::string& table)
{
    // destination prefix-length source prefix-length next-hop metric
    // reference-count use flags device
    std::istringstream lines(table);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> w = Words(line);
        unsigned long prefix = 0, flags = 0;
        if (w.size() != 10 || w[0].size() != 32 || !ParseHex(w[1], 2, true, prefix) || !ParseHex(w[8], 8, true, flags))
            continue;
        if (w[0].find_first_not_of('0') == std::string::npos && prefix == 0 && Usable(flags, w[9]))
            return true;
    }
    return false;
}

bool InternetLink::OnlineByNetworkManager(const NmGeneral& general, const std::vector<NmProfile>& profiles)
{
    bool connectivity =
        general.connectivity == "full" || (general.connectivity == "unknown" && general.state == "connected");
    if (!connectivity)
        return false;
    for (const auto& p : profiles)
        if (p.Link() == NmLink::Up && p.type != "loopback")
            return true;
    return false;
}

std::vector<NmProfile> InternetLink::BringUpOrder(const std::vector<NmProfile>& profiles)
{
    std::vector<NmProfile> order;
    std::vector<bool> taken(profiles.size(), false);
    auto take = [&](auto wanted) {
        for (size_t i = 0; i < profiles.size(); ++i) {
            if (!taken[i] && !profiles[i].Active() && wanted(profiles[i])) {
                taken[i] = true;
                order.push_back(profiles[i]);
            }
        }
    };
    for (const char* name : kInternetNames)
        take([name](const NmProfile& p) { return WithoutLeadingBlanks(p.name) == name; });
    take([](const NmProfile& p) { return IsMobileBroadband(p); });
    take([](const NmProfile& p) { return p.autoconnect && IsWayOut(p); });
    return order;
}

InternetLink::Manager InternetLink::Query(NmGeneral& general, std::vector<NmProfile>& profiles)
{
    switch (m_nmcli.General(general)) {
    case Nmcli::Answer::Absent: return Manager::Absent;
    case Nmcli::Answer::Failed: return Manager::Failed;
    case Nmcli::Answer::Done: break;
    }
    return m_ours.Profiles(profiles) == Nmcli::Answer::Done ? Manager::Answered : Manager::Failed;
}

bool InternetLink::DefaultRoute() const
{
    return DefaultRouteV4(ReadTable(m_routes.ipv4)) || DefaultRouteV6(ReadTable(m_routes.ipv6));
}

bool InternetLink::Online()
{
    NmGeneral general;
    std::vector<NmProfile> profiles;
    switch (Query(general, profiles)) {
    case Manager::Absent: return DefaultRoute();
    case Manager::Failed: return false;
    case Manager::Answered: break;
    }
    return OnlineByNetworkManager(general, profiles);
}

bool InternetLink::BringUp(DWORD timeoutMs, bool wait)
{
    std::lock_guard<std::mutex> work(m_work);
    const auto start = std::chrono::steady_clock::now();
    NmGeneral general;
    std::vector<NmProfile> profiles;
    switch (Query(general, profiles)) {
    case Manager::Absent: return DefaultRoute();
    case Manager::Failed:
        // Whatever NetworkManager is doing, we cannot tell: bring nothing up.
        return false;
    case Manager::Answered: break;
    }
    if (OnlineByNetworkManager(general, profiles))
        return true;

    // Ours up or on its way is the connection: nothing else is brought up
    // beside it, and a caller that waits for the link waits for ours.
    if (const NmProfile* ours = m_ours.FirstActive(profiles))
        return m_ours.BringUp(*ours, wait, timeoutMs);

    for (const NmProfile& candidate : BringUpOrder(profiles)) {
        DWORD waitMs = 0;
        if (wait) {
            auto elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
            if (elapsed >= static_cast<long long>(timeoutMs))
                break;
            waitMs = timeoutMs - static_cast<DWORD>(elapsed);
        }
        if (m_ours.BringUp(candidate, wait, waitMs))
            return true;
    }
    return false;
}

NmLink InternetLink::Status()
{
    NmGeneral general;
    std::vector<NmProfile> profiles;
    switch (Query(general, profiles)) {
    case Manager::Absent: return DefaultRoute() ? NmLink::Up : NmLink::Down;
    case Manager::Failed: return NmLink::Down;
    case Manager::Answered: break;
    }
    if (OnlineByNetworkManager(general, profiles))
        return NmLink::Up;
    const NmProfile* ours = m_ours.FirstActive(profiles);
    return ours ? ours->Link() : NmLink::Down;
}

void InternetLink::Release()
{
    std::lock_guard<std::mutex> work(m_work);
    m_ours.ReleaseAll();
}

std::vector<GUID> InternetLink::Ours() const { return m_ours.Ids(); }

}  // namespace tessary
