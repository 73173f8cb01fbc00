// Code-page conversion between UTF-16 text and byte encodings, with the
// argument lists of the handheld platform's conversion calls. Code pages are
// the platform's numbers (936 = simplified Chinese GBK, 65001 = UTF-8, 1252 =
// Western European ...); the conversion itself runs over iconv.
//
// The "system code page" (CP_ACP, what GetACP returns) is a setting:
//   - tessary::SetSystemCodePage(cp) when a program or test has called it,
//   - else the environment variable TESSARY_ACP (a decimal code page number),
//   - else 936, the code page of the handhelds the system was written for.
#pragma once

#include <string>
#include <string_view>

#include "platform/wintypes.h"

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_UTF7 65000
#define CP_UTF8 65001

// Flags of MultiByteToWideChar: 8 = fail on an undecodable sequence
// instead of replacing it by U+FFFD.
#define MB_PRECOMPOSED 0x00000001
#define MB_ERR_INVALID_CHARS 0x00000008

// Flags of WideCharToMultiByte accepted for their argument lists; the
// conversion always replaces an unmappable character by the default one.
#define WC_COMPOSITECHECK 0x00000200
#define WC_DEFAULTCHAR 0x00000040
#define WC_NO_BEST_FIT_CHARS 0x00000400

// The system code page: see the top of this file.
UINT GetACP();
UINT GetOEMCP();
// 1 when the platform can convert this code page.
BOOL IsValidCodePage(UINT codePage);

// Bytes in `codePage` to UTF-16. `byteCount` -1 = up to and including the
// terminating zero byte. `wideCapacity` 0 = only count. Returns the units
// written (or needed), 0 on failure (unknown code page, destination too
// small, or an undecodable sequence under MB_ERR_INVALID_CHARS).
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR bytes, int byteCount, LPWSTR wide, int wideCapacity);

// UTF-16 to bytes in `codePage`. `wideCount` -1 = up to and including the
// terminating zero unit. `byteCapacity` 0 = only count. A character that
// the code page cannot hold (or a lone surrogate) becomes `defaultChar`
// ("?" when null) and sets *usedDefaultChar. As on the original platform,
// asking for the report (`usedDefaultChar` or `defaultChar` not null) with
// UTF-7 or UTF-8 fails. Returns the bytes written (or needed), 0 on failure.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideCount, LPSTR bytes, int byteCapacity,
                        LPCSTR defaultChar, LPBOOL usedDefaultChar);

namespace tessary {

// Overrides the system code page for this process; 0 returns to the
// environment setting / default.
void SetSystemCodePage(UINT codePage);

// UTF-16 text to bytes in `codePage` (CP_ACP: the system code page); a
// character the code page cannot hold becomes "?". False (and `out` empty)
// when the code page cannot be converted or the text is longer than the
// conversion calls take; an empty text gives true and nothing.
bool WideToCodePage(std::u16string_view text, std::string& out, UINT codePage = CP_ACP);
// Bytes in `codePage` to UTF-16; bytes that do not decode become U+FFFD.
// False (and `out` empty) as above.
bool CodePageToWide(std::string_view bytes, std::u16string& out, UINT codePage = CP_ACP);

// The same for the system code page, with an empty result for a failure.
std::string ToSystemCodePage(std::u16string_view text);
std::u16string FromSystemCodePage(std::string_view bytes);

}  // namespace tessary
