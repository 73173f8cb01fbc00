// Basic types of the component object model: result codes, 128-bit
// identifiers and the IUnknown interface every object answers.
//
// Identifiers are written and read in registry form, upper-case hex in
// braces, the way they stand under HKEY_CLASSES_ROOT\CLSID:
//
//   {0EDF3C10-125A-4334-A43C-953E803CE4BC}
//    Data1    Data2 Data3 Data4[0..1] Data4[2..7]
//
// Data1..Data3 are printed as numbers (most significant digit first),
// Data4 byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "platform/wintypes.h"

// ---------------------------------------------------------------------------
// Result codes. Bit 31 set means failure.

using HRESULT = int32_t;
using SCODE = int32_t;

#define TESSARY_HR(x) (static_cast<HRESULT>(static_cast<uint32_t>(x)))

#ifndef S_OK
#define S_OK TESSARY_HR(0x00000000u)
#define S_FALSE TESSARY_HR(0x00000001u)
#define E_NOTIMPL TESSARY_HR(0x80004001u)
#define E_NOINTERFACE TESSARY_HR(0x80004002u)
#define E_POINTER TESSARY_HR(0x80004003u)
#define E_ABORT TESSARY_HR(0x80004004u)
#define E_FAIL TESSARY_HR(0x80004005u)
#define E_UNEXPECTED TESSARY_HR(0x8000FFFFu)
#define E_ACCESSDENIED TESSARY_HR(0x80070005u)
#define E_HANDLE TESSARY_HR(0x80070006u)
#define E_OUTOFMEMORY TESSARY_HR(0x8007000Eu)
#define E_INVALIDARG TESSARY_HR(0x80070057u)

#define CLASS_E_NOAGGREGATION TESSARY_HR(0x80040110u)
#define CLASS_E_CLASSNOTAVAILABLE TESSARY_HR(0x80040111u)
#define REGDB_E_READREGDB TESSARY_HR(0x80040150u)
#define REGDB_E_WRITEREGDB TESSARY_HR(0x80040151u)
#define REGDB_E_CLASSNOTREG TESSARY_HR(0x80040154u)
#define CO_E_NOTINITIALIZED TESSARY_HR(0x800401F0u)
#define CO_E_CLASSSTRING TESSARY_HR(0x800401F3u)
#define CO_E_DLLNOTFOUND TESSARY_HR(0x800401F8u)
#define CO_E_ERRORINDLL TESSARY_HR(0x800401F9u)
#define RPC_E_CHANGED_MODE TESSARY_HR(0x80010106u)

#define DISP_E_UNKNOWNINTERFACE TESSARY_HR(0x80020001u)
#define DISP_E_MEMBERNOTFOUND TESSARY_HR(0x80020003u)
#define DISP_E_PARAMNOTFOUND TESSARY_HR(0x80020004u)
#define DISP_E_TYPEMISMATCH TESSARY_HR(0x80020005u)
#define DISP_E_UNKNOWNNAME TESSARY_HR(0x80020006u)
#define DISP_E_NONAMEDARGS TESSARY_HR(0x80020007u)
#define DISP_E_BADVARTYPE TESSARY_HR(0x80020008u)
#define DISP_E_EXCEPTION TESSARY_HR(0x80020009u)
#define DISP_E_OVERFLOW TESSARY_HR(0x8002000Au)
#define DISP_E_BADINDEX TESSARY_HR(0x8002000Bu)
#define DISP_E_BADPARAMCOUNT TESSARY_HR(0x8002000Eu)
#define DISP_E_PARAMNOTOPTIONAL TESSARY_HR(0x8002000Fu)

#define CONNECT_E_NOCONNECTION TESSARY_HR(0x80040200u)
#define CONNECT_E_ADVISELIMIT TESSARY_HR(0x80040201u)
#define CONNECT_E_CANNOTCONNECT TESSARY_HR(0x80040202u)

#define SELFREG_E_TYPELIB TESSARY_HR(0x80040200u)
#define SELFREG_E_CLASS TESSARY_HR(0x80040201u)
#endif

#ifndef SUCCEEDED
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)
#endif

// A platform error code (ERROR_FILE_NOT_FOUND ...) as a result code.
inline constexpr HRESULT HRESULT_FROM_WIN32(DWORD code)
{
    return static_cast<HRESULT>(code) <= 0 ? static_cast<HRESULT>(code)
                                           : TESSARY_HR((code & 0x0000FFFFu) | (7u << 16) | 0x80000000u);
}

// ---------------------------------------------------------------------------
// Identifiers.

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16, "GUID is 16 bytes");

using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using LPGUID = GUID*;
using LPIID = IID*;
using LPCLSID = CLSID*;

inline constexpr bool operator==(const GUID& a, const GUID& b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}
inline constexpr bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
inline constexpr bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
inline constexpr bool IsEqualIID(REFIID a, REFIID b) { return a == b; }
inline constexpr bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }

// Wide text of the object model.
using OLECHAR = WCHAR;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using LCID = DWORD;

namespace tessary::com {

namespace detail {
constexpr int HexDigit(char c)
{
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
}
constexpr uint32_t HexField(const char* text, int digits)
{
    uint32_t v = 0;
    for (int i = 0; i < digits; ++i) {
        int d = HexDigit(text[i]);
        if (d < 0)
            throw "GUID text holds a character that is not a hex digit";
        v = (v << 4) | static_cast<uint32_t>(d);
    }
    return v;
}
}  // namespace detail

// An identifier from its text, evaluated at compile time for constants:
//   inline constexpr CLSID CLSID_Receiver = GuidFromText("0EDF3C10-125A-4334-A43C-953E803CE4BC");
// Accepts the 36-character form with or without braces.
template <size_t N>
constexpr GUID GuidFromText(const char (&text)[N])
{
    static_assert(N == 37 || N == 39, "GUID text is XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX, braces optional");
    const char* t = text + (N == 39 ? 1 : 0);
    if (N == 39 && (text[0] != '{' || text[37] != '}'))
        throw "GUID text with braces must begin with { and end with }";
    if (t[8] != '-' || t[13] != '-' || t[18] != '-' || t[23] != '-')
        throw "GUID text has its dashes at 8, 13, 18 and 23";
    GUID g{};
    g.Data1 = detail::HexField(t, 8);
    g.Data2 = static_cast<uint16_t>(detail::HexField(t + 9, 4));
    g.Data3 = static_cast<uint16_t>(detail::HexField(t + 14, 4));
    g.Data4[0] = static_cast<uint8_t>(detail::HexField(t + 19, 2));
    g.Data4[1] = static_cast<uint8_t>(detail::HexField(t + 21, 2));
    for (int i = 0; i < 6; ++i)
        g.Data4[2 + i] = static_cast<uint8_t>(detail::HexField(t + 24 + 2 * i, 2));
    return g;
}

// Registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (38 characters,
// upper-case).
std::u16string GuidToString(REFGUID guid);
std::string GuidToNarrowString(REFGUID guid);
// Parses the registry form; hex digits of either case. Anything else
// (missing braces, wrong length, stray characters) gives false.
bool ParseGuid(std::u16string_view text, GUID* out);

// Ordering, for identifiers as map keys.
struct GuidLess {
    bool operator()(const GUID& a, const GUID& b) const;
};

// A failed result as a C++ exception, for code that turns failures of COM
// calls into exceptions (and catches them before they cross an interface).
class ComError : public std::exception {
public:
    explicit ComError(HRESULT hr);
    HRESULT Error() const { return m_hr; }
    const char* what() const noexcept override { return m_text; }

private:
    HRESULT m_hr;
    char m_text[32];
};

// Throws ComError when `hr` is a failure; returns it otherwise.
inline HRESULT ThrowIfFailed(HRESULT hr)
{
    if (FAILED(hr))
        throw ComError(hr);
    return hr;
}

// Which interface identifier belongs to an interface type. Each interface
// header declares it next to the type with TESSARY_INTERFACE_ID; asking
// for an interface that has none is a compile error (a base interface's
// identifier is never taken by mistake).
template <class I>
struct TypeTag {
};

template <class I>
constexpr const IID& IidOf()
{
    return TessaryIidOf(TypeTag<I>{});
}

}  // namespace tessary::com

// Declares IID_<Iface> and ties it to the type; place it in the namespace
// of the interface, after the interface's declaration.
#define TESSARY_INTERFACE_ID(Iface, text)                                                                              \
    inline constexpr IID IID_##Iface = ::tessary::com::GuidFromText(text);                                             \
    constexpr const IID& TessaryIidOf(::tessary::com::TypeTag<Iface>) { return IID_##Iface; }

inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr IID IID_NULL = GUID_NULL;
inline constexpr CLSID CLSID_NULL = GUID_NULL;

// ---------------------------------------------------------------------------
// IUnknown: identity, interface navigation and the reference count.

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
};
TESSARY_INTERFACE_ID(IUnknown, "00000000-0000-0000-C000-000000000046")

using LPUNKNOWN = IUnknown*;

// Task memory: the allocator for out-strings handed across interfaces
// (StringFromCLSID, ProgIDFromCLSID).
void* CoTaskMemAlloc(size_t size);
void CoTaskMemFree(void* block);

// Identifier text conversions with the platform's argument lists.
// StringFromGUID2 returns the characters written including the NUL (39),
// or 0 when `cchMax` is too small.
int StringFromGUID2(REFGUID guid, LPOLESTR text, int cchMax);
// *text is task memory; free it with CoTaskMemFree.
HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text);
HRESULT StringFromIID(REFIID iid, LPOLESTR* text);
// Registry form only; E_INVALIDARG for other text, E_POINTER for nulls.
HRESULT IIDFromString(LPCOLESTR text, LPIID iid);
