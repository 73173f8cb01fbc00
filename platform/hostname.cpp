#include "platform/hostname.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

namespace tessary {

namespace {

// The four parts of a dotted decimal IPv4 text (the rule of
// IsNumericAddress); every part is read as a decimal number.
bool ReadDottedDecimal(std::u16string_view text, int (&parts)[4])
{
    size_t i = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (i >= text.size() || text[i] != u'.')
                return false;
            ++i;
        }
        int value = 0;
        size_t digits = 0;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
            if (++digits > 3)
                return false;
            value = value * 10 + (text[i] - u'0');
            ++i;
        }
        if (digits == 0 || value > 255)
            return false;
        parts[part] = value;
    }
    return i == text.size();
}

// An IPv4 address of the rule of IsNumericAddress: a dotted decimal text
// that is not the unspecified address 0.0.0.0, which a socket would take
// for this machine.
bool ReadIPv4Text(std::u16string_view text, int (&parts)[4])
{
    return ReadDottedDecimal(text, parts) && (parts[0] | parts[1] | parts[2] | parts[3]) != 0;
}

std::string DottedText(const int (&parts)[4])
{
    char text[16];
    std::snprintf(text, sizeof(text), "%d.%d.%d.%d", parts[0], parts[1], parts[2], parts[3]);
    return text;
}

// The IPv6 unspecified address "::", and the IPv4 one written as an
// IPv4-mapped address ("::ffff:0.0.0.0"): a socket connects either to this
// machine.
bool IsUnspecified(const in6_addr& address)
{
    if (IN6_IS_ADDR_UNSPECIFIED(&address))
        return true;
    static const uint8_t kMappedUnspecified[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0};
    return std::memcmp(address.s6_addr, kMappedUnspecified, sizeof(kMappedUnspecified)) == 0;
}

// Longer than any IPv6 text with a zone (45 characters, "%", an interface
// name of at most IF_NAMESIZE - 1 bytes).
constexpr size_t kMaxIPv6Text = 64;

// An IPv6 text (the rule of IsNumericAddress) as inet_ntop writes the
// address, with "%" and the zone as given.
bool ReadIPv6Text(std::u16string_view text, std::string* canonical)
{
    if (text.empty() || text.size() > kMaxIPv6Text)
        return false;
    std::string narrow;
    for (char16_t c : text) {
        if (c <= u' ' || c >= 0x7F)  // no NUL, blank or control character, ASCII only
            return false;
        narrow += static_cast<char>(c);
    }
    const size_t percent = narrow.find('%');
    const std::string address = narrow.substr(0, percent);
    in6_addr parsed;
    if (inet_pton(AF_INET6, address.c_str(), &parsed) != 1 || IsUnspecified(parsed))
        return false;
    std::string zone;
    if (percent != std::string::npos) {
        zone = narrow.substr(percent + 1);
        if (zone.empty() || if_nametoindex(zone.c_str()) == 0)
            return false;
    }
    char written[INET6_ADDRSTRLEN];
    if (!inet_ntop(AF_INET6, &parsed, written, sizeof(written)))
        return false;
    *canonical = written;
    if (percent != std::string::npos)
        *canonical += "%" + zone;
    return true;
}

// Whether the resolver takes `name` as an IPv4 address without looking
// it up (its own numeric forms, octal and hexadecimal parts included).
bool ResolverReadsAsNumber(const std::string& name)
{
    addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    hints.ai_flags = AI_NUMERICHOST;
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    const bool numeric = getaddrinfo(name.c_str(), nullptr, &hints, &result) == 0;
    if (result)
        freeaddrinfo(result);
    return numeric;
}

}  // namespace

bool ResolveHostIPv4(const std::string& name, std::string* dotted)
{
    if (name.empty() || name.find('\0') != std::string::npos)
        return false;
    int parts[4];
    if (ReadIPv4Text(std::u16string(name.begin(), name.end()), parts)) {
        if (dotted)
            *dotted = DottedText(parts);
        return true;
    }
    if (ResolverReadsAsNumber(name))
        return false;
    addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    hints.ai_flags = AI_PASSIVE;
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = 0;
    addrinfo* result = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &result) != 0 || !result) {
        if (result)
            freeaddrinfo(result);
        return false;
    }
    bool found = false;
    if (result->ai_family == AF_INET && result->ai_addr && result->ai_addrlen >= sizeof(sockaddr_in)) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(result->ai_addr);
        const auto* b = reinterpret_cast<const unsigned char*>(&in->sin_addr.s_addr);
        const int octets[4] = {b[0], b[1], b[2], b[3]};
        // A name that stands for 0.0.0.0 (as blocking resolvers answer)
        // names no server: a socket would connect to this machine.
        found = (octets[0] | octets[1] | octets[2] | octets[3]) != 0;
        if (found && dotted)
            *dotted = DottedText(octets);
    }
    freeaddrinfo(result);
    return found;
}

bool IsNumericAddress(std::u16string_view text) { return CanonicalAddress(text, nullptr); }

bool CanonicalAddress(std::u16string_view text, std::string* canonical)
{
    std::string address;
    int parts[4];
    if (ReadIPv4Text(text, parts))
        address = DottedText(parts);
    else if (!ReadIPv6Text(text, &address))
        return false;
    if (canonical)
        *canonical = std::move(address);
    return true;
}

}  // namespace tessary
