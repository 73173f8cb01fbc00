// The numeric-address check on arbitrary text: never reads past the text,
// and its verdict and canonical text are those worked out here apart from
// it. IPv4 is read by this file's own reader of dotted decimal text (four
// parts of one to three digits, each at most 255, every part decimal, so a
// leading zero changes nothing); IPv6 by the C library's inet_pton, with a
// "%" zone that names an interface the C library knows. The unspecified
// address of either family ("0.0.0.0", "::", "::ffff:0.0.0.0") is no
// address. The canonical text is then the four numbers without leading
// zeros, or inet_ntop's text with the zone, and is itself accepted and
// canonical.
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/hostname.h"

namespace {

// The four numbers of a dotted quad of decimal parts of one to three
// digits, each at most 255; false for any other text.
bool ReadDottedQuad(const std::u16string& text, int (&parts)[4])
{
    int count = 0;
    int value = 0;
    size_t digits = 0;
    for (char16_t c : text) {
        if (c == u'.') {
            if (digits == 0 || count == 3)
                return false;
            parts[count++] = value;
            value = 0;
            digits = 0;
        } else if (c >= u'0' && c <= u'9') {
            value = value * 10 + (c - u'0');
            if (++digits > 3 || value > 255)
                return false;
        } else {
            return false;
        }
    }
    if (count != 3 || digits == 0)
        return false;
    parts[3] = value;
    return true;
}

// The expected canonical text of an IPv6 address with an optional zone;
// false when it is no address of the rule.
bool ExpectedIPv6(const std::u16string& text, std::string* canonical)
{
    std::string narrow;
    for (char16_t c : text) {
        if (c <= u' ' || c >= 0x7F)
            return false;
        narrow += static_cast<char>(c);
    }
    const size_t percent = narrow.find('%');
    in6_addr address;
    if (inet_pton(AF_INET6, narrow.substr(0, percent).c_str(), &address) != 1)
        return false;
    const uint8_t* b = address.s6_addr;
    static const uint8_t kZeros[12] = {};
    const bool v4Zero = b[12] == 0 && b[13] == 0 && b[14] == 0 && b[15] == 0;
    const bool unspecified = std::memcmp(b, kZeros, 12) == 0 && v4Zero;
    const bool mappedUnspecified = std::memcmp(b, kZeros, 10) == 0 && b[10] == 0xFF && b[11] == 0xFF && v4Zero;
    if (unspecified || mappedUnspecified)
        return false;
    char written[INET6_ADDRSTRLEN];
    if (!inet_ntop(AF_INET6, &address, written, sizeof(written)))
        return false;
    *canonical = written;
    if (percent != std::string::npos) {
        const std::string zone = narrow.substr(percent + 1);
        if (zone.empty() || if_nametoindex(zone.c_str()) == 0)
            return false;
        *canonical += "%" + zone;
    }
    return true;
}

// The canonical text the rule gives `text`; false when it gives none.
bool Expected(const std::u16string& text, std::string* canonical)
{
    int parts[4];
    if (!ReadDottedQuad(text, parts))
        return ExpectedIPv6(text, canonical);
    if (parts[0] == 0 && parts[1] == 0 && parts[2] == 0 && parts[3] == 0)
        return false;
    *canonical = std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]) + "." +
                 std::to_string(parts[3]);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2)
        text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    std::string expected;
    const bool valid = Expected(text, &expected);
    std::string canonical = "untouched";
    const bool accepted = tessary::CanonicalAddress(text, &canonical);
    if (accepted != valid || canonical != (valid ? expected : "untouched"))
        __builtin_trap();
    if (tessary::IsNumericAddress(text) != valid)
        __builtin_trap();
    if (!accepted)
        return 0;
    std::string again;
    if (!tessary::CanonicalAddress(std::u16string(canonical.begin(), canonical.end()), &again) || again != canonical)
        __builtin_trap();
    return 0;
}
