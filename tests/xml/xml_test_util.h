// Helpers shared by the XML document tests.
#pragma once

#include <string>

#include "platform/text.h"

// UTF-16 text shown as UTF-8 in assertion messages.
inline std::string U8(const std::u16string& s)
{
    return tessary::Utf16ToUtf8(s);
}

inline std::u16string U16(const std::string& s)
{
    return tessary::Utf8ToUtf16(s);
}
