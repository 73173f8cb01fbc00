// Character classes and small UTF-16 helpers shared by the XML scanner,
// escaping and conversion.
#pragma once

#include <string>

#include "platform/wintypes.h"

inline bool XmlIsBlank(WCHAR c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

inline bool XmlIsAsciiLetter(WCHAR c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

inline WCHAR XmlFoldAscii(WCHAR c) { return (c >= 'A' && c <= 'Z') ? static_cast<WCHAR>(c + ('a' - 'A')) : c; }

// Value of a hexadecimal or decimal digit, -1 for other units.
inline int XmlDigitValue(WCHAR c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One code point as one UTF-16 unit or, from 0x10000 up, a surrogate pair.
inline void XmlAppendCodePoint(std::u16string& out, uint32_t cp)
{
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
}

// True when `c` is one of the units of the null-terminated `set`.
inline bool XmlIsOneOf(WCHAR c, const char* set)
{
    for (; *set; ++set) {
        if (c == static_cast<unsigned char>(*set))
            return true;
    }
    return false;
}
