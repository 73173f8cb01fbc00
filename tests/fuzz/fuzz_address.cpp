// The numeric-address check on arbitrary text: never reads past the text,
// and whatever it accepts is either four dot-joined decimal numbers of at
// most three digits, each at most 255, or an IPv6 text (hex digits, colons
// and dots, at least two colons, at most 45 characters), perhaps with a
// non-empty "%" zone of printable ASCII. The canonical text agrees with the
// check, is itself accepted and canonical, and for IPv4 holds the same four
// numbers read as decimal, written without leading zeros.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/hostname.h"

namespace {

bool IsDottedQuad(const std::u16string& text)
{
    size_t dots = 0;
    int value = 0;
    size_t digits = 0;
    for (char16_t c : text) {
        if (c == u'.') {
            if (digits == 0)
                return false;
            ++dots;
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
    return dots == 3 && digits > 0;
}

bool IsIPv6Shape(const std::u16string& text)
{
    const size_t percent = text.find(u'%');
    const std::u16string address = text.substr(0, percent);
    if (address.size() > 45)
        return false;
    size_t colons = 0;
    for (char16_t c : address) {
        if (c == u':')
            ++colons;
        else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F') || c == u'.'))
            return false;
    }
    if (colons < 2)
        return false;
    if (percent == std::u16string::npos)
        return true;
    const std::u16string zone = text.substr(percent + 1);
    if (zone.empty())
        return false;
    for (char16_t c : zone) {
        if (c <= u' ' || c >= 0x7F)
            return false;
    }
    return true;
}

// The dot-separated parts of `text` read as decimal numbers (the text is
// a dotted quad already).
template <class Text>
std::vector<int> DecimalParts(const Text& text)
{
    std::vector<int> parts(1, 0);
    for (auto c : text) {
        if (c == '.')
            parts.push_back(0);
        else
            parts.back() = parts.back() * 10 + (c - '0');
    }
    return parts;
}

bool WithoutLeadingZeros(const std::string& dotted)
{
    for (size_t i = 0; i + 1 < dotted.size(); ++i) {
        if (dotted[i] == '0' && (i == 0 || dotted[i - 1] == '.') && dotted[i + 1] != '.')
            return false;
    }
    return true;
}

void CheckCanonical(const std::u16string& text)
{
    std::string canonical;
    const bool accepted = tessary::CanonicalAddress(text, &canonical);
    if (accepted != tessary::IsNumericAddress(text))
        __builtin_trap();
    if (!accepted)
        return;
    const std::u16string wide(canonical.begin(), canonical.end());
    std::string again;
    if (!tessary::CanonicalAddress(wide, &again) || again != canonical)
        __builtin_trap();
    if (IsDottedQuad(text) && (!WithoutLeadingZeros(canonical) || DecimalParts(canonical) != DecimalParts(text)))
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2)
        text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    if (tessary::IsNumericAddress(text) && !IsDottedQuad(text) && !IsIPv6Shape(text))
        __builtin_trap();
    CheckCanonical(text);
    return 0;
}
