/*
 * Converts GUIDs to and from the braced 38-character text form and orders them for sorted
 * containers. On top of these it provides the platform's task-memory allocator and GUID string
 * calls. Formatting writes each field as uppercase hex digits, most significant first. Parsing
 * checks the fixed positions of braces and hyphens, then reads the same fields back.
 */
#include "platform/com/com_types.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tessary::com {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

template <class Char>
void AppendHex(std::basic_string<Char>& out, uint32_t value, int digits)
{
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out.push_back(static_cast<Char>(kHex[(value >> shift) & 0xF]));
}

template <class Char>
std::basic_string<Char> Format(REFGUID g)
{
    std::basic_string<Char> s;
    s.reserve(38);
    s.push_back('{');
    AppendHex(s, g.Data1, 8);
    s.push_back('-');
    AppendHex(s, g.Data2, 4);
    s.push_back('-');
    AppendHex(s, g.Data3, 4);
    s.push_back('-');
    // The first two Data4 bytes form the fourth group and the other six form the last, two digits
    // per byte.
    AppendHex(s, g.Data4[0], 2);
    AppendHex(s, g.Data4[1], 2);
    s.push_back('-');
    for (int i = 2; i < 8; ++i)
        AppendHex(s, g.Data4[i], 2);
    s.push_back('}');
    return s;
}

// Callers check the text length first, so at + digits stays inside the text. A unit at or above
// 0x80 is rejected before narrowing, so a truncated value cannot pass as an ASCII digit.
bool ReadHex(std::u16string_view text, size_t at, int digits, uint32_t& value)
{
    value = 0;
    for (int i = 0; i < digits; ++i) {
        char16_t c = text[at + i];
        int d = c < 0x80 ? detail::HexDigit(static_cast<char>(c)) : -1;
        if (d < 0)
            return false;
        value = (value << 4) | static_cast<uint32_t>(d);
    }
    return true;
}

// The caller owns the result and frees it with CoTaskMemFree. *text stays null on failure.
HRESULT DupToTaskMemory(REFGUID guid, LPOLESTR* text)
{
    if (!text)
        return E_POINTER;
    *text = nullptr;
    std::u16string s = GuidToString(guid);
    auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((s.size() + 1) * sizeof(OLECHAR)));
    if (!out)
        return E_OUTOFMEMORY;
    std::memcpy(out, s.c_str(), (s.size() + 1) * sizeof(OLECHAR));
    *text = out;
    return S_OK;
}

}  // namespace

ComError::ComError(HRESULT hr) : m_hr(hr)
{
    std::snprintf(m_text, sizeof m_text, "COM error 0x%08X", static_cast<unsigned>(hr));
}

std::u16string GuidToString(REFGUID guid) { return Format<char16_t>(guid); }

std::string GuidToNarrowString(REFGUID guid) { return Format<char>(guid); }

bool ParseGuid(std::u16string_view text, GUID* out)
{
    // Fixed layout: braces at 0 and 37, hyphens at 9, 14, 19 and 24. For example, Data2 is read
    // from positions 10 to 13.
    if (!out || text.size() != 38 || text[0] != u'{' || text[37] != u'}')
        return false;
    if (text[9] != u'-' || text[14] != u'-' || text[19] != u'-' || text[24] != u'-')
        return false;
    // Built in a local, so *out is written only when the whole text parses.
    GUID g{};
    uint32_t v = 0;
    if (!ReadHex(text, 1, 8, v))
        return false;
    g.Data1 = v;
    if (!ReadHex(text, 10, 4, v))
        return false;
    g.Data2 = static_cast<uint16_t>(v);
    if (!ReadHex(text, 15, 4, v))
        return false;
    g.Data3 = static_cast<uint16_t>(v);
    for (int i = 0; i < 2; ++i) {
        if (!ReadHex(text, 20 + 2 * i, 2, v))
            return false;
        g.Data4[i] = static_cast<uint8_t>(v);
    }
    for (int i = 0; i < 6; ++i) {
        if (!ReadHex(text, 25 + 2 * i, 2, v))
            return false;
        g.Data4[2 + i] = static_cast<uint8_t>(v);
    }
    *out = g;
    return true;
}

bool GuidLess::operator()(const GUID& a, const GUID& b) const
{
    if (a.Data1 != b.Data1)
        return a.Data1 < b.Data1;
    if (a.Data2 != b.Data2)
        return a.Data2 < b.Data2;
    if (a.Data3 != b.Data3)
        return a.Data3 < b.Data3;
    // Data4 is compared byte by byte as unsigned values, completing an ordering usable as a map
    // comparator.
    return std::memcmp(a.Data4, b.Data4, sizeof a.Data4) < 0;
}

}  // namespace tessary::com

// A zero-size request still gets a one-byte block.
void* CoTaskMemAlloc(size_t size) { return std::malloc(size ? size : 1); }

void CoTaskMemFree(void* block) { std::free(block); }

int StringFromGUID2(REFGUID guid, LPOLESTR text, int cchMax)
{
    // 39 units are the 38 characters plus the terminator, and the return value counts the
    // terminator too.
    if (!text || cchMax < 39)
        return 0;
    std::u16string s = tessary::com::GuidToString(guid);
    std::memcpy(text, s.c_str(), (s.size() + 1) * sizeof(OLECHAR));
    return 39;
}

HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text) { return tessary::com::DupToTaskMemory(clsid, text); }

HRESULT StringFromIID(REFIID iid, LPOLESTR* text) { return tessary::com::DupToTaskMemory(iid, text); }

HRESULT IIDFromString(LPCOLESTR text, LPIID iid)
{
    if (!text || !iid)
        return E_POINTER;
    std::u16string_view view(text);
    return tessary::com::ParseGuid(view, iid) ? S_OK : E_INVALIDARG;
}
