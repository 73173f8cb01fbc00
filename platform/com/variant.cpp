/*
 * Implements the VARIANT functions and CComVariant members of this runtime. Each public function
 * first checks the type tag against the supported set, follows a by-reference value one level
 * through Dereference, and only then copies or converts. A conversion reads the source into a
 * Number (signed, unsigned or real) and then range-checks it into the target type. Ownership
 * follows the tag: a BSTR is freed and an interface released on clear, and copied or AddRef'd on
 * copy. The ByRef helpers build variants that point at caller storage and own nothing.
 */
#include "platform/com/variant.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "platform/com/dispatch.h"
#include "platform/text.h"

namespace {

// These are the by-value types; VT_VARIANT is not among them, since it is allowed only by
// reference.
bool IsSimpleType(VARTYPE t)
{
    switch (t) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_INT:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_UINT:
    case VT_R4:
    case VT_R8:
    case VT_DATE:
    case VT_BSTR:
    case VT_BOOL:
    case VT_ERROR:
    case VT_DISPATCH:
    case VT_UNKNOWN: return true;
    default: return false;
    }
}

// Whether `vt` is a type this runtime carries (by value or by reference).
bool IsValidType(VARTYPE vt)
{
    if (vt & VT_BYREF) {
        VARTYPE base = vt & ~VT_BYREF;
        // For example, VT_BYREF|VT_I4 and VT_BYREF|VT_VARIANT are valid, but VT_BYREF|VT_EMPTY is
        // not.
        return base == VT_VARIANT || (IsSimpleType(base) && base != VT_EMPTY && base != VT_NULL);
    }
    return IsSimpleType(vt);
}

// Reads a by-reference variant as the value it points to (one level; a
// VT_BYREF|VT_VARIANT is followed to the variant it names).
HRESULT Dereference(const VARIANT& src, VARIANT& out)
{
    // A by-value source is copied shallowly: out shares its BSTR or interface pointer and takes no
    // ownership.
    if (!(src.vt & VT_BYREF)) {
        out = src;
        return S_OK;
    }
    // byref shares the union with every typed pointer, pvarVal included, so this one check covers
    // them all.
    if (!src.byref)
        return E_POINTER;
    VARTYPE base = src.vt & ~VT_BYREF;
    VariantInit(&out);
    out.vt = base;
    switch (base) {
    case VT_I1: out.cVal = *src.pcVal; break;
    case VT_UI1: out.bVal = *src.pbVal; break;
    case VT_I2: out.iVal = *src.piVal; break;
    case VT_UI2: out.uiVal = *src.puiVal; break;
    case VT_I4: out.lVal = *src.plVal; break;
    case VT_UI4: out.ulVal = *src.pulVal; break;
    case VT_INT: out.intVal = *src.pintVal; break;
    case VT_UINT: out.uintVal = *src.puintVal; break;
    case VT_I8: out.llVal = *src.pllVal; break;
    case VT_UI8: out.ullVal = *src.pullVal; break;
    case VT_R4: out.fltVal = *src.pfltVal; break;
    case VT_R8: out.dblVal = *src.pdblVal; break;
    case VT_DATE: out.date = *src.pdate; break;
    case VT_BOOL: out.boolVal = *src.pboolVal; break;
    case VT_ERROR: out.scode = *src.pscode; break;
    // Strings and interfaces are copied as raw pointers, with no allocation or AddRef. out borrows
    // them, and a caller that must own the value copies it with VariantCopy.
    case VT_BSTR: out.bstrVal = *src.pbstrVal; break;
    case VT_DISPATCH: out.pdispVal = *src.ppdispVal; break;
    case VT_UNKNOWN: out.punkVal = *src.ppunkVal; break;
    case VT_VARIANT:
        if (src.pvarVal->vt & VT_BYREF)
            return DISP_E_BADVARTYPE;  // no chains of references
        out = *src.pvarVal;
        break;
    default: return DISP_E_BADVARTYPE;
    }
    return S_OK;
}

// A number on its way from one type to another.
struct Number {
    // Only the field chosen by kind is meaningful.
    enum Kind { Signed, Unsigned, Real } kind = Signed;
    int64_t s = 0;
    uint64_t u = 0;
    double d = 0.0;
};

HRESULT ParseText(BSTR text, Number& n)
{
    // A null BSTR reads as empty text, which fails below as a type mismatch.
    std::string narrow = tessary::Utf16ToUtf8(std::u16string_view(text ? text : u"", SysStringLen(text)));
    size_t first = narrow.find_first_not_of(" \t");
    size_t last = narrow.find_last_not_of(" \t");
    // Text that is empty or only spaces and tabs is a mismatch.
    if (first == std::string::npos)
        return DISP_E_TYPEMISMATCH;
    std::string_view body(narrow.data() + first, last - first + 1);
    auto lower = [](std::string_view s) {
        std::string r(s);
        for (char& c : r)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return r;
    };
    std::string word = lower(body);
    if (word == "true" || word == "false") {
        n.kind = Number::Signed;
        // Matches the VARIANT_BOOL convention, where true is -1.
        n.s = word == "true" ? -1 : 0;
        return S_OK;
    }
    size_t consumed = 0;
    // The whole trimmed body must parse: " 12 " passes, "12abc" fails. Parsed text is always Real,
    // even "12", so integer targets round it.
    double d = tessary::ParseDouble(body, &consumed);
    if (consumed != body.size())
        return DISP_E_TYPEMISMATCH;
    n.kind = Number::Real;
    n.d = d;
    return S_OK;
}

HRESULT ReadNumber(const VARIANT& v, Number& n)
{
    switch (v.vt) {
    case VT_EMPTY:
        n.kind = Number::Signed;
        n.s = 0;
        return S_OK;
    case VT_I1:
        n.kind = Number::Signed;
        n.s = static_cast<signed char>(v.cVal);
        return S_OK;
    case VT_I2:
        n.kind = Number::Signed;
        n.s = v.iVal;
        return S_OK;
    case VT_I4:
        n.kind = Number::Signed;
        n.s = v.lVal;
        return S_OK;
    case VT_INT:
        n.kind = Number::Signed;
        n.s = v.intVal;
        return S_OK;
    case VT_I8:
        n.kind = Number::Signed;
        n.s = v.llVal;
        return S_OK;
    case VT_BOOL:
        n.kind = Number::Signed;
        // Any non-zero boolean reads as -1.
        n.s = v.boolVal ? -1 : 0;
        return S_OK;
    case VT_UI1:
        n.kind = Number::Unsigned;
        n.u = v.bVal;
        return S_OK;
    case VT_UI2:
        n.kind = Number::Unsigned;
        n.u = v.uiVal;
        return S_OK;
    case VT_UI4:
        n.kind = Number::Unsigned;
        n.u = v.ulVal;
        return S_OK;
    case VT_UINT:
        n.kind = Number::Unsigned;
        n.u = v.uintVal;
        return S_OK;
    case VT_UI8:
        n.kind = Number::Unsigned;
        n.u = v.ullVal;
        return S_OK;
    case VT_R4:
        n.kind = Number::Real;
        n.d = v.fltVal;
        return S_OK;
    case VT_R8:
        n.kind = Number::Real;
        n.d = v.dblVal;
        return S_OK;
    case VT_DATE:
        n.kind = Number::Real;
        // A date is carried as its plain double value.
        n.d = v.date;
        return S_OK;
    case VT_BSTR: return ParseText(v.bstrVal, n);
    default: return DISP_E_TYPEMISMATCH;
    }
}

// The number as an integer within [lo, hi]; reals round half to even.
HRESULT ToInteger(const Number& n, int64_t lo, uint64_t hi, bool& negative, uint64_t& magnitude)
{
    switch (n.kind) {
    case Number::Signed:
        // A negative value is compared with lo as a signed number; a non-negative value is
        // compared with hi as an unsigned one, so hi can exceed the int64 range.
        if (n.s < lo || (n.s >= 0 && static_cast<uint64_t>(n.s) > hi))
            return DISP_E_OVERFLOW;
        negative = n.s < 0;
        // Negating in unsigned arithmetic handles the int64 minimum without overflow: its
        // magnitude is 9223372036854775808.
        magnitude = negative ? 0 - static_cast<uint64_t>(n.s) : static_cast<uint64_t>(n.s);
        return S_OK;
    case Number::Unsigned:
        if (n.u > hi)
            return DISP_E_OVERFLOW;
        negative = false;
        magnitude = n.u;
        return S_OK;
    case Number::Real: {
        if (std::isnan(n.d))
            return DISP_E_OVERFLOW;
        // For example, 2.5 gives 2, 3.5 gives 4, and -0.4 gives -0, which is not negative, so its
        // magnitude is 0.
        double r = std::nearbyint(n.d);  // default rounding: half to even
        // The bounds are checked as doubles before any cast to an integer, so the casts below stay
        // within range.
        if (r < static_cast<double>(lo) || r > static_cast<double>(hi) || r >= 18446744073709551616.0)
            return DISP_E_OVERFLOW;
        negative = r < 0;
        if (negative) {
            if (r < -9223372036854775808.0)
                return DISP_E_OVERFLOW;
            magnitude = 0 - static_cast<uint64_t>(static_cast<int64_t>(r));
        } else {
            magnitude = static_cast<uint64_t>(r);
        }
        // hi converted to double may round upward, letting a value just past hi through the double
        // test; this integer check catches it.
        if (!negative && magnitude > hi)
            return DISP_E_OVERFLOW;
        // 0 - lo as unsigned is the magnitude of lo; for example, int8's lo of -128 allows
        // magnitudes up to 128.
        if (negative && magnitude > 0 - static_cast<uint64_t>(lo))
            return DISP_E_OVERFLOW;
        return S_OK;
    }
    }
    return DISP_E_TYPEMISMATCH;
}

template <class T>
HRESULT ToSigned(const Number& n, T& out)
{
    bool negative = false;
    uint64_t magnitude = 0;
    HRESULT hr = ToInteger(
        n, std::numeric_limits<T>::min(), static_cast<uint64_t>(std::numeric_limits<T>::max()), negative, magnitude);
    if (FAILED(hr))
        return hr;
    // Rebuilds the value through unsigned wraparound: for int8, magnitude 128 negated wraps and
    // casts to -128.
    out = negative ? static_cast<T>(0 - magnitude) : static_cast<T>(magnitude);
    return S_OK;
}

template <class T>
HRESULT ToUnsigned(const Number& n, T& out)
{
    bool negative = false;
    uint64_t magnitude = 0;
    // With lo at 0, any value that rounds below zero overflows.
    HRESULT hr = ToInteger(n, 0, std::numeric_limits<T>::max(), negative, magnitude);
    if (FAILED(hr))
        return hr;
    out = static_cast<T>(magnitude);
    return S_OK;
}

// No range check here; the VT_R4 caller checks the float range, and R8 and dates take any double.
double ToReal(const Number& n)
{
    switch (n.kind) {
    case Number::Signed: return static_cast<double>(n.s);
    case Number::Unsigned: return static_cast<double>(n.u);
    case Number::Real: return n.d;
    }
    return 0.0;
}

// NaN counts as non-zero.
bool IsNonZero(const Number& n)
{
    switch (n.kind) {
    case Number::Signed: return n.s != 0;
    case Number::Unsigned: return n.u != 0;
    case Number::Real: return n.d != 0.0;
    }
    return false;
}

HRESULT ToText(const VARIANT& v, BSTR& out)
{
    std::string text;
    switch (v.vt) {
    case VT_EMPTY: break;
    // ParseText reads this text back, since it ignores case.
    case VT_BOOL: text = v.boolVal ? "True" : "False"; break;
    // Uses 7 and 15 significant digits, and %g drops trailing zeros: 0.1f prints as "0.1".
    case VT_R4: text = tessary::FormatNarrow("%.7g", static_cast<double>(v.fltVal)); break;
    case VT_R8: text = tessary::FormatNarrow("%.15g", v.dblVal); break;
    default: {
        Number n;
        HRESULT hr = ReadNumber(v, n);
        // Dates have no text form here, and types that are not numbers fail as a mismatch.
        if (FAILED(hr) || v.vt == VT_DATE)
            return DISP_E_TYPEMISMATCH;
        // Unsigned values print as unsigned, so a VT_UI4 of 4294967295 prints as that number and
        // not as -1.
        text = n.kind == Number::Unsigned ? std::to_string(n.u) : std::to_string(n.s);
        break;
    }
    }
    std::u16string wide = tessary::Utf8ToUtf16(text);
    out = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    return out ? S_OK : E_OUTOFMEMORY;
}

// Converts a by-value `src` into `out` (which owns nothing yet).
HRESULT Convert(const VARIANT& src, VARTYPE vt, VARIANT& out)
{
    VariantInit(&out);
    // The same type is a full owned copy, including strings and interfaces.
    if (src.vt == vt)
        return VariantCopy(&out, &src);
    // Conversion to EMPTY or NULL always succeeds and drops the value.
    if (vt == VT_EMPTY)
        return S_OK;
    if (vt == VT_NULL) {
        out.vt = VT_NULL;
        return S_OK;
    }
    // NULL and ERROR convert only to themselves, EMPTY or NULL.
    if (src.vt == VT_NULL || src.vt == VT_ERROR)
        return DISP_E_TYPEMISMATCH;
    if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
        if (src.vt != VT_DISPATCH && src.vt != VT_UNKNOWN)
            return DISP_E_TYPEMISMATCH;
        IUnknown* from = src.vt == VT_DISPATCH ? static_cast<IUnknown*>(src.pdispVal) : src.punkVal;
        void* p = nullptr;
        // A null interface converts to a null of the target kind. Otherwise QueryInterface
        // supplies a new reference, which out owns through byref, the field shared with pdispVal
        // and punkVal.
        if (from && FAILED(from->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &p)))
            return DISP_E_TYPEMISMATCH;
        out.vt = vt;
        out.byref = p;
        return S_OK;
    }
    if (vt == VT_BSTR) {
        BSTR text = nullptr;
        HRESULT hr = ToText(src, text);
        if (FAILED(hr))
            return hr;
        out.vt = VT_BSTR;
        out.bstrVal = text;
        return S_OK;
    }
    Number n;
    HRESULT hr = ReadNumber(src, n);
    if (FAILED(hr))
        return hr;
    VARIANT r;
    VariantInit(&r);
    r.vt = vt;
    switch (vt) {
    case VT_I1: {
        int8_t x = 0;
        hr = ToSigned(n, x);
        r.cVal = static_cast<CHAR>(x);
        break;
    }
    case VT_I2: hr = ToSigned(n, r.iVal); break;
    case VT_I4: hr = ToSigned(n, r.lVal); break;
    case VT_INT: hr = ToSigned(n, r.intVal); break;
    case VT_I8: hr = ToSigned(n, r.llVal); break;
    case VT_UI1: hr = ToUnsigned(n, r.bVal); break;
    case VT_UI2: hr = ToUnsigned(n, r.uiVal); break;
    case VT_UI4: hr = ToUnsigned(n, r.ulVal); break;
    case VT_UINT: hr = ToUnsigned(n, r.uintVal); break;
    case VT_UI8: hr = ToUnsigned(n, r.ullVal); break;
    case VT_R4: {
        double d = ToReal(n);
        // Infinities and NaN pass through; only finite values beyond float range overflow, as 1e39
        // does.
        if (std::isfinite(d) && std::fabs(d) > FLT_MAX)
            return DISP_E_OVERFLOW;
        r.fltVal = static_cast<float>(d);
        break;
    }
    case VT_R8: r.dblVal = ToReal(n); break;
    case VT_DATE: r.date = ToReal(n); break;
    // For example, text "0.0" reads as Real 0 and gives False, and "-3" gives True.
    case VT_BOOL: r.boolVal = IsNonZero(n) ? VARIANT_TRUE : VARIANT_FALSE; break;
    default: return DISP_E_TYPEMISMATCH;
    }
    if (FAILED(hr))
        return hr;
    // out is written only on success, so a failed conversion leaves it empty from VariantInit.
    out = r;
    return S_OK;
}

}  // namespace

// Overwrites without freeing, so call it only on storage that owns nothing or has just been
// cleared.
void VariantInit(VARIANTARG* v)
{
    if (!v)
        return;
    v->vt = VT_EMPTY;
    v->wReserved1 = v->wReserved2 = v->wReserved3 = 0;
    // Zeroing the widest union member clears every pointer member too.
    v->ullVal = 0;
}

HRESULT VariantClear(VARIANTARG* v)
{
    if (!v)
        return E_INVALIDARG;
    // An unsupported tag is rejected before anything is freed, so the variant is left as it was.
    if (!IsValidType(v->vt))
        return DISP_E_BADVARTYPE;
    // By-reference variants fall to the default case: they own nothing, so only the tag is reset.
    switch (v->vt) {
    case VT_BSTR: SysFreeString(v->bstrVal); break;
    case VT_DISPATCH:
        if (v->pdispVal)
            v->pdispVal->Release();
        break;
    case VT_UNKNOWN:
        if (v->punkVal)
            v->punkVal->Release();
        break;
    default: break;
    }
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANTARG* dest, const VARIANTARG* src)
{
    if (!dest || !src)
        return E_INVALIDARG;
    if (!IsValidType(src->vt))
        return DISP_E_BADVARTYPE;
    if (dest == src)
        return S_OK;
    // The copy is complete before dest is cleared, so an allocation failure leaves dest unchanged.
    VARIANT copy = *src;
    if (src->vt == VT_BSTR && src->bstrVal) {
        // Copying by byte length keeps embedded nulls and the exact length.
        copy.bstrVal =
            SysAllocStringByteLen(reinterpret_cast<const char*>(src->bstrVal), SysStringByteLen(src->bstrVal));
        if (!copy.bstrVal)
            return E_OUTOFMEMORY;
    } else if (src->vt == VT_DISPATCH && src->pdispVal) {
        src->pdispVal->AddRef();
    } else if (src->vt == VT_UNKNOWN && src->punkVal) {
        src->punkVal->AddRef();
    }
    // If dest cannot be cleared, the prepared copy is released so that its new reference or string
    // is not kept.
    HRESULT hr = VariantClear(dest);
    if (FAILED(hr)) {
        VariantClear(&copy);
        return hr;
    }
    *dest = copy;
    return S_OK;
}

HRESULT VariantCopyInd(VARIANT* dest, const VARIANTARG* src)
{
    if (!dest || !src)
        return E_INVALIDARG;
    if (!IsValidType(src->vt))
        return DISP_E_BADVARTYPE;
    // Copying a by-value variant onto itself does nothing; a by-reference one must still be
    // resolved in place.
    if (dest == src && !(src->vt & VT_BYREF))
        return S_OK;
    VARIANT value;
    HRESULT hr = Dereference(*src, value);
    if (FAILED(hr))
        return hr;
    // Here dest held only a reference, which owns nothing, so it is overwritten without a clear.
    if (dest == src) {
        // Dereferenced in place: dest now owns a copy of what it pointed to.
        VARIANT owned;
        VariantInit(&owned);
        hr = VariantCopy(&owned, &value);
        if (FAILED(hr))
            return hr;
        *dest = owned;
        return S_OK;
    }
    // value borrows from what src points to; VariantCopy takes dest's own reference or string.
    return VariantCopy(dest, &value);
}

HRESULT VariantChangeType(VARIANTARG* dest, const VARIANTARG* src, USHORT /*flags*/, VARTYPE vt)
{
    if (!dest || !src)
        return E_INVALIDARG;
    // The target must be a by-value type other than VT_ERROR. A by-reference target reports a type
    // mismatch, and any other unsupported type reports a bad type. The flags are ignored.
    if (!IsValidType(src->vt) || !IsSimpleType(vt) || vt == VT_ERROR)
        return (vt & VT_BYREF) ? DISP_E_TYPEMISMATCH : DISP_E_BADVARTYPE;
    VARIANT value;
    HRESULT hr = Dereference(*src, value);
    if (FAILED(hr))
        return hr;
    VARIANT result;
    hr = Convert(value, vt, result);
    if (FAILED(hr))
        return hr;
    // In place and by value, the old content is cleared only after conversion, since Convert built
    // an owned result from a borrowed view of it. In place and by reference, the old content owns
    // nothing and is simply overwritten.
    if (dest == src && !(src->vt & VT_BYREF)) {
        VariantClear(dest);
    } else if (dest != src) {
        hr = VariantClear(dest);
        // If dest cannot be cleared, the converted result is released and dest is left as it was.
        if (FAILED(hr)) {
            VariantClear(&result);
            return hr;
        }
    }
    *dest = result;
    return S_OK;
}

// ---------------------------------------------------------------------------

CComVariant::CComVariant(const VARIANT& src)
{
    // Any copy failure leaves VT_ERROR carrying E_OUTOFMEMORY instead of throwing.
    VariantInit(this);
    if (FAILED(VariantCopy(this, &src))) {
        vt = VT_ERROR;
        scode = E_OUTOFMEMORY;
    }
}

// The move takes the contents as they are and empties the source, so the source's clear frees
// nothing.
CComVariant::CComVariant(CComVariant&& src) noexcept
{
    *static_cast<VARIANT*>(this) = src;
    VariantInit(&src);
}

CComVariant& CComVariant::operator=(const VARIANT& src)
{
    if (FAILED(VariantCopy(this, &src))) {
        VariantClear(this);
        vt = VT_ERROR;
        scode = E_OUTOFMEMORY;
    }
    return *this;
}

CComVariant& CComVariant::operator=(CComVariant&& src) noexcept
{
    // Without this guard a self-move would clear the very value it then copies.
    if (this != &src) {
        VariantClear(this);
        *static_cast<VARIANT*>(this) = src;
        VariantInit(&src);
    }
    return *this;
}

// Null text gives an empty BSTR, not a null one.
CComVariant::CComVariant(const OLECHAR* text) { Set(VT_BSTR).bstrVal = SysAllocString(text ? text : u""); }

CComVariant::CComVariant(const CComBSTR& text)
{
    // An empty CComBSTR, whose m_str is null, gives an empty string.
    Set(VT_BSTR).bstrVal = text.m_str ? text.Copy() : SysAllocString(u"");
}

CComVariant::CComVariant(std::u16string_view text)
{
    // The view's length is used, so embedded nulls are kept.
    Set(VT_BSTR).bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

CComVariant::CComVariant(IDispatch* value)
{
    // The variant takes its own reference, and the caller keeps theirs.
    Set(VT_DISPATCH).pdispVal = value;
    if (value)
        value->AddRef();
}

CComVariant::CComVariant(IUnknown* value)
{
    Set(VT_UNKNOWN).punkVal = value;
    if (value)
        value->AddRef();
}

// dest is overwritten without a clear; ownership moves to dest and this variant becomes empty.
HRESULT CComVariant::Detach(VARIANT* dest)
{
    if (!dest)
        return E_POINTER;
    *dest = *this;
    VariantInit(this);
    return S_OK;
}

namespace tessary::com {

namespace {
// The result points at caller storage and owns nothing: that storage must outlive the variant, and
// clearing the variant frees nothing.
VARIANT MakeRef(VARTYPE base, void* p)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = static_cast<VARTYPE>(VT_BYREF | base);
    v.byref = p;
    return v;
}
}  // namespace

VARIANT ByRef(LONG* p) { return MakeRef(VT_I4, p); }
VARIANT ByRef(ULONG* p) { return MakeRef(VT_UI4, p); }
VARIANT ByRef(SHORT* p) { return MakeRef(VT_I2, p); }
VARIANT ByRef(DOUBLE* p) { return MakeRef(VT_R8, p); }
VARIANT ByRef(FLOAT* p) { return MakeRef(VT_R4, p); }
VARIANT ByRef(VARIANT_BOOL* p) { return MakeRef(VT_BOOL, p); }
VARIANT ByRef(BSTR* p) { return MakeRef(VT_BSTR, p); }
VARIANT ByRef(IDispatch** p) { return MakeRef(VT_DISPATCH, p); }
VARIANT ByRef(IUnknown** p) { return MakeRef(VT_UNKNOWN, p); }
VARIANT ByRef(VARIANT* p) { return MakeRef(VT_VARIANT, p); }
// A separate name keeps this apart from ByRef(DOUBLE*), which a DATE* would select if the two were
// one type.
VARIANT ByRefDate(DATE* p) { return MakeRef(VT_DATE, p); }

}  // namespace tessary::com
