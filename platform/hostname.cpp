#include "platform/hostname.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>

namespace tessary {

namespace {

bool IsDottedDecimal(std::u16string_view text)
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
    }
    return i == text.size();
}

// Longer than any IPv6 text with a zone (45 characters, "%", an interface
// name of at most IF_NAMESIZE - 1 bytes).
constexpr size_t kMaxIPv6Text = 64;

bool IsIPv6Text(std::u16string_view text)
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
    if (inet_pton(AF_INET6, address.c_str(), &parsed) != 1 || IN6_IS_ADDR_UNSPECIFIED(&parsed))
        return false;
    if (percent == std::string::npos)
        return true;
    const std::string zone = narrow.substr(percent + 1);
    return !zone.empty() && if_nametoindex(zone.c_str()) != 0;
}

}  // namespace

bool ResolveHostIPv4(const std::string& name, std::string* dotted)
{
    if (name.empty() || name.find('\0') != std::string::npos)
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
        char text[16];
        std::snprintf(text, sizeof(text), "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
        if (dotted)
            *dotted = text;
        found = true;
    }
    freeaddrinfo(result);
    return found;
}

bool IsNumericAddress(std::u16string_view text) { return IsDottedDecimal(text) || IsIPv6Text(text); }

}  // namespace tessary
