// VARIANT: the tagged value that carries arguments and results through
// IDispatch::Invoke.
//
//   offset  size  field
//   0       2     vt: type tag (VT_...), VT_BYREF (0x4000) added for a pointer
//   2       6     reserved
//   8       8     the value, or a pointer to it for VT_BYREF
//
// Types carried: VT_EMPTY, VT_NULL, VT_I1/I2/I4/I8, VT_UI1/UI2/UI4/UI8,
// VT_INT, VT_UINT, VT_R4, VT_R8, VT_DATE, VT_BSTR, VT_BOOL, VT_ERROR,
// VT_DISPATCH, VT_UNKNOWN, and every one of these by reference, plus
// VT_VARIANT by reference. Arrays, records, currency and decimals are not
// carried (DISP_E_BADVARTYPE).
#pragma once

#include <type_traits>

#include "platform/com/bstr.h"
#include "platform/com/com_types.h"
#include "platform/oledate.h"

struct IDispatch;

// 16-bit truth value: VARIANT_TRUE is -1 (all bits set), VARIANT_FALSE 0.
// A distinct type so that it travels as VT_BOOL, not as a 16-bit integer;
// any other value (for example 1) is representable and is NOT VARIANT_TRUE.
enum VARIANT_BOOL : int16_t { VARIANT_FALSE = 0, VARIANT_TRUE = -1 };

// DATE (platform/oledate.h): days since 1899-12-30 00:00, the fraction
// being the time of day.
using VARTYPE = USHORT;
using FLOAT = float;
using DOUBLE = double;

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        int64_t llVal;
        uint64_t ullVal;
        LONG lVal;
        ULONG ulVal;
        INT intVal;
        UINT uintVal;
        SHORT iVal;
        USHORT uiVal;
        CHAR cVal;
        BYTE bVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;

        int64_t* pllVal;
        uint64_t* pullVal;
        LONG* plVal;
        ULONG* pulVal;
        INT* pintVal;
        UINT* puintVal;
        SHORT* piVal;
        USHORT* puiVal;
        CHAR* pcVal;
        BYTE* pbVal;
        FLOAT* pfltVal;
        DOUBLE* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        DATE* pdate;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        VARIANT* pvarVal;
        void* byref;
    };
};
static_assert(sizeof(VARIANT) == 16, "VARIANT is a 2-byte tag, 6 reserved bytes and 8 bytes of value");

using VARIANTARG = VARIANT;
using LPVARIANT = VARIANT*;
using LPVARIANTARG = VARIANT*;

// Flags of VariantChangeType (accepted; the conversions below do not
// depend on them).
#define VARIANT_NOVALUEPROP 0x01
#define VARIANT_ALPHABOOL 0x02

void VariantInit(VARIANTARG* v);
// Frees what the variant owns (a BSTR, a reference on an interface) and
// leaves it VT_EMPTY. By-reference variants own nothing.
HRESULT VariantClear(VARIANTARG* v);
// dest := a copy of src (dest is cleared first; a BSTR is duplicated, an
// interface gains a reference). dest may equal src.
HRESULT VariantCopy(VARIANTARG* dest, const VARIANTARG* src);
// As VariantCopy, but a by-reference src is copied as the value it points to.
HRESULT VariantCopyInd(VARIANT* dest, const VARIANTARG* src);
// Converts to `vt` (never a by-reference type). Numbers convert among
// themselves with range checks (DISP_E_OVERFLOW; reals round half to even),
// to and from VT_BOOL (non-zero is VARIANT_TRUE), and to and from BSTR text
// in the C locale ("True"/"False" for booleans). VT_EMPTY converts to 0 or
// an empty text; VT_UNKNOWN and VT_DISPATCH convert into each other by
// QueryInterface. Everything else is DISP_E_TYPEMISMATCH. dest may equal src.
HRESULT VariantChangeType(VARIANTARG* dest, const VARIANTARG* src, USHORT flags, VARTYPE vt);

// A VARIANT that clears itself; usable wherever a VARIANT* is expected.
class CComVariant : public VARIANT {
public:
    CComVariant() { VariantInit(this); }
    ~CComVariant() { VariantClear(this); }
    CComVariant(const VARIANT& src);
    CComVariant(const CComVariant& src) : CComVariant(static_cast<const VARIANT&>(src)) {}
    CComVariant(CComVariant&& src) noexcept;
    CComVariant& operator=(const VARIANT& src);
    CComVariant& operator=(const CComVariant& src) { return *this = static_cast<const VARIANT&>(src); }
    CComVariant& operator=(CComVariant&& src) noexcept;

    CComVariant(bool value) { Set(VT_BOOL).boolVal = value ? VARIANT_TRUE : VARIANT_FALSE; }
    CComVariant(VARIANT_BOOL value) { Set(VT_BOOL).boolVal = value; }
    CComVariant(int8_t value) { Set(VT_I1).cVal = static_cast<CHAR>(value); }
    CComVariant(uint8_t value) { Set(VT_UI1).bVal = value; }
    CComVariant(int16_t value) { Set(VT_I2).iVal = value; }
    CComVariant(uint16_t value) { Set(VT_UI2).uiVal = value; }
    CComVariant(int32_t value) { Set(VT_I4).lVal = value; }
    CComVariant(uint32_t value) { Set(VT_UI4).ulVal = value; }
    CComVariant(int64_t value) { Set(VT_I8).llVal = value; }
    CComVariant(uint64_t value) { Set(VT_UI8).ullVal = value; }
    CComVariant(float value) { Set(VT_R4).fltVal = value; }
    // `vt` VT_DATE makes an OLE date of the number.
    CComVariant(double value, VARTYPE vt = VT_R8) { Set(vt == VT_DATE ? VT_DATE : VT_R8).dblVal = value; }
    // Enumerations travel as VT_I4.
    template <class E, std::enable_if_t<std::is_enum_v<E> && !std::is_same_v<E, VARIANT_BOOL>, int> = 0>
    CComVariant(E value)
    {
        static_assert(sizeof(E) <= sizeof(LONG), "enumerations travel as 32-bit values");
        Set(VT_I4).lVal = static_cast<LONG>(value);
    }
    // A copy of the text up to its first NUL (nullptr: an empty BSTR).
    CComVariant(const OLECHAR* text);
    // A copy of the whole string, embedded NULs included.
    CComVariant(const CComBSTR& text);
    CComVariant(std::u16string_view text);
    // Takes a reference on the interface.
    CComVariant(IDispatch* value);
    CComVariant(IUnknown* value);

    HRESULT Clear() { return VariantClear(this); }
    HRESULT Copy(const VARIANT* src) { return VariantCopy(this, src); }
    HRESULT ChangeType(VARTYPE vt, const VARIANT* src = nullptr)
    {
        return VariantChangeType(this, src ? src : this, 0, vt);
    }
    // Hands the value over to `dest` (not cleared first) and leaves this empty.
    HRESULT Detach(VARIANT* dest);

private:
    VARIANT& Set(VARTYPE type)
    {
        VariantInit(this);
        vt = type;
        return *this;
    }
};
static_assert(sizeof(CComVariant) == sizeof(VARIANT), "CComVariant arrays pass as VARIANT arrays");

namespace tessary::com {

// A by-reference variant that points at a caller's variable, for [out]
// arguments of IDispatch::Invoke:
//   double hdop = 0; CComVariant out = ByRef(&hdop);   // VT_BYREF|VT_R8
VARIANT ByRef(LONG* p);
VARIANT ByRef(ULONG* p);
VARIANT ByRef(SHORT* p);
VARIANT ByRef(DOUBLE* p);
VARIANT ByRef(FLOAT* p);
VARIANT ByRef(VARIANT_BOOL* p);
VARIANT ByRef(BSTR* p);
VARIANT ByRef(IDispatch** p);
VARIANT ByRef(IUnknown** p);
VARIANT ByRef(VARIANT* p);
// VT_BYREF|VT_DATE over a double.
VARIANT ByRefDate(DATE* p);

}  // namespace tessary::com
