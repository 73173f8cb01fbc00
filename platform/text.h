// Text helpers: UTF-8 <-> UTF-16 and locale-independent number parsing and
// formatting. Wide text in this system is UTF-16 (`std::u16string`).
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

#include "platform/wintypes.h"

namespace tessary {

// Malformed UTF-8 becomes U+FFFD, one per bad byte.
std::u16string Utf8ToUtf16(std::string_view utf8);
// A lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// Length of a NUL-terminated UTF-16 string.
size_t WideLength(const WCHAR* text);

// printf-style formatting into a narrow string, in the C locale.
std::string FormatNarrow(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatNarrowV(const char* format, va_list args);
// The same, converted to UTF-16.
std::u16string FormatWide(const char* format, ...) __attribute__((format(printf, 1, 2)));

// strtod / atof in the C locale, whatever locale the process has set.
// `end` (optional) receives the number of characters consumed.
double ParseDouble(const char* text, size_t* consumed = nullptr);
double ParseDouble(std::string_view text, size_t* consumed = nullptr);
// atoi-style: leading blanks, optional sign, decimal digits; saturates
// instead of overflowing.
int32_t ParseInt(std::string_view text, size_t* consumed = nullptr);

}  // namespace tessary
