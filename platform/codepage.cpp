// Code-page conversion over iconv. Every call converts its whole input in one
// pass into a local buffer, so the counting call and the converting call give
// the same length.
#include "platform/codepage.h"

#include "platform/text.h"

#include <iconv.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::atomic<UINT> g_systemCodePage{0};

// Platform code page -> iconv character set name. One row per code page the
// platform knows; the charset table of the XML document maps names onto these.
struct CodePageRow {
    UINT codePage;
    const char* iconvName;
};

const CodePageRow kCodePages[] = {
    {37, "IBM037"},
    {437, "IBM437"},
    {500, "IBM500"},
    {708, "ISO-8859-6"},
    {737, "CP737"},
    {775, "IBM775"},
    {850, "IBM850"},
    {852, "IBM852"},
    {855, "IBM855"},
    {857, "IBM857"},
    {858, "IBM858"},
    {860, "IBM860"},
    {861, "IBM861"},
    {862, "IBM862"},
    {863, "IBM863"},
    {864, "IBM864"},
    {865, "IBM865"},
    {866, "IBM866"},
    {869, "IBM869"},
    {870, "IBM870"},
    {874, "CP874"},
    {875, "CP875"},
    {932, "CP932"},
    {936, "CP936"},
    {949, "CP949"},
    {950, "CP950"},
    {1026, "IBM1026"},
    {1047, "IBM1047"},
    {1140, "IBM1140"},
    {1141, "IBM1141"},
    {1142, "IBM1142"},
    {1143, "IBM1143"},
    {1144, "IBM1144"},
    {1145, "IBM1145"},
    {1146, "IBM1146"},
    {1147, "IBM1147"},
    {1148, "IBM1148"},
    {1149, "IBM1149"},
    {1200, "UTF-16LE"},
    {1201, "UTF-16BE"},
    {1250, "CP1250"},
    {1251, "CP1251"},
    {1252, "CP1252"},
    {1253, "CP1253"},
    {1254, "CP1254"},
    {1255, "CP1255"},
    {1256, "CP1256"},
    {1257, "CP1257"},
    {1258, "CP1258"},
    {1361, "JOHAB"},
    {10000, "MACINTOSH"},
    {10007, "MAC-CYRILLIC"},
    {10029, "MAC-CENTRALEUROPE"},
    {10079, "MAC-IS"},
    {12000, "UTF-32LE"},
    {12001, "UTF-32BE"},
    {20127, "ASCII"},
    {20273, "IBM273"},
    {20277, "IBM277"},
    {20278, "IBM278"},
    {20280, "IBM280"},
    {20284, "IBM284"},
    {20285, "IBM285"},
    {20290, "IBM290"},
    {20297, "IBM297"},
    {20420, "IBM420"},
    {20423, "IBM423"},
    {20424, "IBM424"},
    {20866, "KOI8-R"},
    {20871, "IBM871"},
    {20880, "IBM880"},
    {20905, "IBM905"},
    {20932, "EUC-JP"},
    {20936, "GB2312"},
    {21025, "IBM1025"},
    {21866, "KOI8-U"},
    {28591, "ISO-8859-1"},
    {28592, "ISO-8859-2"},
    {28593, "ISO-8859-3"},
    {28594, "ISO-8859-4"},
    {28595, "ISO-8859-5"},
    {28596, "ISO-8859-6"},
    {28597, "ISO-8859-7"},
    {28598, "ISO-8859-8"},
    {28599, "ISO-8859-9"},
    {28603, "ISO-8859-13"},
    {28605, "ISO-8859-15"},
    {38598, "ISO-8859-8"},
    {50220, "ISO-2022-JP"},
    {50221, "ISO-2022-JP"},
    {50222, "ISO-2022-JP"},
    {50225, "ISO-2022-KR"},
    {50227, "ISO-2022-CN"},
    {51932, "EUC-JP"},
    {51936, "EUC-CN"},
    {51949, "EUC-KR"},
    {54936, "GB18030"},
    {65000, "UTF-7"},
    {65001, "UTF-8"},
};

UINT ResolveCodePage(UINT codePage)
{
    if (codePage == CP_ACP || codePage == CP_OEMCP)
        return GetACP();
    return codePage;
}

const char* IconvNameOf(UINT codePage)
{
    codePage = ResolveCodePage(codePage);
    for (const CodePageRow& row : kCodePages) {
        if (row.codePage == codePage)
            return row.iconvName;
    }
    return nullptr;
}

// One iconv descriptor for the length of a call.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (ok())
            iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts [in, in + inLen) and appends to `out`. Stops at an undecodable
    // or incomplete input sequence and returns its errno (0 when all went).
    int Run(const char*& in, size_t& inLen, std::string& out)
    {
        char buffer[4096];
        while (inLen > 0) {
            char* dst = buffer;
            size_t room = sizeof(buffer);
            size_t r = iconv(m_cd, const_cast<char**>(&in), &inLen, &dst, &room);
            out.append(buffer, dst - buffer);
            if (r == static_cast<size_t>(-1) && errno != E2BIG)
                return errno;
        }
        // Flush any shift state (ISO-2022, UTF-7).
        char* dst = buffer;
        size_t room = sizeof(buffer);
        iconv(m_cd, nullptr, nullptr, &dst, &room);
        out.append(buffer, dst - buffer);
        return 0;
    }

    void Reset() { iconv(m_cd, nullptr, nullptr, nullptr, nullptr); }

private:
    iconv_t m_cd;
};

void AppendUnitLe(std::string& out, char16_t unit)
{
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>(unit >> 8));
}

// Copies a finished conversion into the caller's buffer: a capacity of 0
// only counts; a buffer that is too small fails (0).
template <typename Unit, typename Out>
int Deliver(const std::basic_string<Unit>& out, Out* destination, int capacity)
{
    if (out.size() > static_cast<size_t>(INT32_MAX))
        return 0;
    if (capacity == 0)
        return static_cast<int>(out.size());
    if (out.size() > static_cast<size_t>(capacity))
        return 0;
    std::memcpy(destination, out.data(), out.size() * sizeof(Unit));
    return static_cast<int>(out.size());
}

}  // namespace

namespace tessary {

void SetSystemCodePage(UINT codePage) { g_systemCodePage.store(codePage); }

}  // namespace tessary

UINT GetACP()
{
    UINT cp = g_systemCodePage.load();
    if (cp != 0)
        return cp;
    if (const char* env = std::getenv("TESSARY_ACP")) {
        char* end = nullptr;
        unsigned long value = std::strtoul(env, &end, 10);
        if (end != env && *end == '\0' && value > 1 && value < 65536)
            return static_cast<UINT>(value);
    }
    return 936;
}

UINT GetOEMCP() { return GetACP(); }

BOOL IsValidCodePage(UINT codePage)
{
    if (codePage == CP_ACP || codePage == CP_OEMCP)
        return FALSE;
    const char* name = IconvNameOf(codePage);
    if (!name)
        return FALSE;
    Converter probe("UTF-16LE", name);
    return probe.ok() ? TRUE : FALSE;
}

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR bytes, int byteCount, LPWSTR wide, int wideCapacity)
{
    if (!bytes || wideCapacity < 0 || (wideCapacity > 0 && !wide))
        return 0;
    size_t inLen = byteCount < 0 ? std::strlen(bytes) + 1 : static_cast<size_t>(byteCount);
    if (inLen == 0)
        return 0;
    if (ResolveCodePage(codePage) == CP_UTF8 && !(flags & MB_ERR_INVALID_CHARS)) {
        // UTF-8 is decoded here: the same U+FFFD per bad byte, without iconv's cost.
        return Deliver(tessary::Utf8ToUtf16(std::string_view(bytes, inLen)), wide, wideCapacity);
    }
    const char* name = IconvNameOf(codePage);
    if (!name)
        return 0;
    Converter conv("UTF-16LE", name);
    if (!conv.ok())
        return 0;
    std::string out;
    out.reserve(inLen * 2);
    const char* in = bytes;
    while (inLen > 0) {
        int err = conv.Run(in, inLen, out);
        if (err == 0)
            break;
        // An undecodable byte (or an incomplete sequence at the end) becomes
        // U+FFFD and decoding goes on after it.
        if (flags & MB_ERR_INVALID_CHARS)
            return 0;
        AppendUnitLe(out, 0xFFFD);
        if (err == EINVAL) {
            break;
        }
        ++in;
        --inLen;
        conv.Reset();
    }
    std::u16string units(out.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) {
        units[i] =
            static_cast<char16_t>(static_cast<uint8_t>(out[2 * i]) | (static_cast<uint8_t>(out[2 * i + 1]) << 8));
    }
    return Deliver(units, wide, wideCapacity);
}

int WideCharToMultiByte(UINT codePage, DWORD /*flags*/, LPCWSTR wide, int wideCount, LPSTR bytes, int byteCapacity,
                        LPCSTR defaultChar, LPBOOL usedDefaultChar)
{
    if (!wide || byteCapacity < 0 || (byteCapacity > 0 && !bytes))
        return 0;
    UINT cp = ResolveCodePage(codePage);
    if ((cp == CP_UTF7 || cp == CP_UTF8) && (defaultChar || usedDefaultChar))
        return 0;
    size_t units = 0;
    if (wideCount < 0) {
        while (wide[units] != 0)
            ++units;
        ++units;
    } else {
        units = static_cast<size_t>(wideCount);
    }
    if (units == 0)
        return 0;
    if (cp == CP_UTF8) {
        // Every UTF-16 text has a UTF-8 form; a lone surrogate becomes U+FFFD.
        return Deliver(tessary::Utf16ToUtf8(std::u16string_view(wide, units)), bytes, byteCapacity);
    }
    const char* name = IconvNameOf(cp);
    if (!name)
        return 0;
    Converter conv(name, "UTF-16LE");
    if (!conv.ok())
        return 0;
    const std::string replacement = defaultChar ? defaultChar : "?";

    std::string in;
    in.reserve(units * 2);
    for (size_t i = 0; i < units; ++i)
        AppendUnitLe(in, wide[i]);
    std::string out;
    out.reserve(units * 2);
    const char* src = in.data();
    size_t inLen = in.size();
    bool used = false;
    while (inLen > 0) {
        int err = conv.Run(src, inLen, out);
        if (err == 0)
            break;
        // A character the code page cannot hold, or a lone surrogate.
        used = true;
        out += replacement;
        size_t skip = 2;
        if (inLen >= 4) {
            char16_t u0 = static_cast<char16_t>(static_cast<uint8_t>(src[0]) | (static_cast<uint8_t>(src[1]) << 8));
            char16_t u1 = static_cast<char16_t>(static_cast<uint8_t>(src[2]) | (static_cast<uint8_t>(src[3]) << 8));
            if (u0 >= 0xD800 && u0 < 0xDC00 && u1 >= 0xDC00 && u1 < 0xE000)
                skip = 4;
        }
        if (skip > inLen)
            skip = inLen;
        src += skip;
        inLen -= skip;
        conv.Reset();
    }
    if (usedDefaultChar)
        *usedDefaultChar = used ? TRUE : FALSE;
    return Deliver(out, bytes, byteCapacity);
}

namespace tessary {

bool WideToCodePage(std::u16string_view text, std::string& out, UINT codePage)
{
    out.clear();
    if (text.empty())
        return true;
    if (text.size() > static_cast<size_t>(INT32_MAX))
        return false;
    const int units = static_cast<int>(text.size());
    int bytes = WideCharToMultiByte(codePage, 0, text.data(), units, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return false;
    out.resize(static_cast<size_t>(bytes));
    bytes = WideCharToMultiByte(codePage, 0, text.data(), units, out.data(), bytes, nullptr, nullptr);
    out.resize(bytes > 0 ? static_cast<size_t>(bytes) : 0);
    return bytes > 0;
}

bool CodePageToWide(std::string_view bytes, std::u16string& out, UINT codePage)
{
    out.clear();
    if (bytes.empty())
        return true;
    if (bytes.size() > static_cast<size_t>(INT32_MAX))
        return false;
    const int count = static_cast<int>(bytes.size());
    int units = MultiByteToWideChar(codePage, 0, bytes.data(), count, nullptr, 0);
    if (units <= 0)
        return false;
    out.resize(static_cast<size_t>(units));
    units = MultiByteToWideChar(codePage, 0, bytes.data(), count, out.data(), units);
    out.resize(units > 0 ? static_cast<size_t>(units) : 0);
    return units > 0;
}

std::string ToSystemCodePage(std::u16string_view text)
{
    std::string out;
    WideToCodePage(text, out);
    return out;
}

std::u16string FromSystemCodePage(std::string_view bytes)
{
    std::u16string out;
    CodePageToWide(bytes, out);
    return out;
}

}  // namespace tessary
