// BSTR: the length-prefixed UTF-16 string of the object model.
//
// Memory layout of one string of n characters:
//
//   offset  size    field
//   0       4       byte length (2 * n), little-endian host order
//   4       2 * n   the characters (may hold NULs)
//   4+2n    2       terminating NUL (not counted)
//
// The BSTR value points at offset 4, so it reads as a NUL-terminated
// `char16_t` string too. A null BSTR is a valid empty string.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/com_types.h"

using BSTR = OLECHAR*;
using LPBSTR = BSTR*;

// The platform's calls. The allocators return nullptr when out of memory or
// when the length is beyond what a BSTR can describe.
BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
// `length` bytes copied as they are (a narrow string kept in a BSTR).
BSTR SysAllocStringByteLen(const char* bytes, UINT length);
INT SysReAllocString(BSTR* bstr, const OLECHAR* text);
INT SysReAllocStringLen(BSTR* bstr, const OLECHAR* text, UINT length);
void SysFreeString(BSTR bstr);
UINT SysStringLen(BSTR bstr);
UINT SysStringByteLen(BSTR bstr);

namespace tessary::com {
// The characters a BSTR holds, NULs included; empty for a null BSTR.
inline std::u16string BstrText(BSTR text) { return text ? std::u16string(text, SysStringLen(text)) : std::u16string(); }
}  // namespace tessary::com

// Owns one BSTR; frees it when it goes.
class CComBSTR {
public:
    CComBSTR() = default;
    CComBSTR(const OLECHAR* text) : m_str(SysAllocString(text)) {}
    CComBSTR(UINT length, const OLECHAR* text) : m_str(SysAllocStringLen(text, length)) {}
    CComBSTR(std::u16string_view text) : m_str(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
    CComBSTR(const std::u16string& text) : CComBSTR(std::u16string_view(text)) {}
    CComBSTR(const CComBSTR& other) : m_str(other.Copy()) {}
    CComBSTR(CComBSTR&& other) noexcept : m_str(other.m_str) { other.m_str = nullptr; }
    ~CComBSTR() { SysFreeString(m_str); }

    CComBSTR& operator=(const CComBSTR& other);
    CComBSTR& operator=(CComBSTR&& other) noexcept;
    CComBSTR& operator=(const OLECHAR* text);

    operator BSTR() const { return m_str; }
    // Address for an [out] BSTR argument: the string held so far is freed
    // first, so that filling the same CComBSTR twice leaks nothing.
    BSTR* operator&()
    {
        Empty();
        return &m_str;
    }
    bool operator!() const { return m_str == nullptr; }

    UINT Length() const { return SysStringLen(m_str); }
    UINT ByteLength() const { return SysStringByteLen(m_str); }
    // A new BSTR with the same characters (nullptr for an empty one).
    BSTR Copy() const;
    HRESULT CopyTo(BSTR* out) const;
    void Attach(BSTR src);
    BSTR Detach();
    void Empty();
    HRESULT Append(const OLECHAR* text, UINT length);
    HRESULT Append(std::u16string_view text) { return Append(text.data(), static_cast<UINT>(text.size())); }
    CComBSTR& operator+=(std::u16string_view text)
    {
        Append(text);
        return *this;
    }

    std::u16string_view View() const { return std::u16string_view(m_str ? m_str : u"", Length()); }
    std::u16string ToString() const { return std::u16string(View()); }
    bool operator==(std::u16string_view text) const { return View() == text; }
    bool operator!=(std::u16string_view text) const { return View() != text; }
    bool operator==(const OLECHAR* text) const { return View() == std::u16string_view(text ? text : u""); }
    bool operator!=(const OLECHAR* text) const { return !(*this == text); }

    BSTR m_str = nullptr;
};
