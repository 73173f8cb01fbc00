// IDispatch: calls by number (DISPID) with VARIANT arguments, and the
// table that maps those numbers onto C++ member functions.
//
// Arguments travel in DISPPARAMS in REVERSE order: for a call
// NewPosition(dB, dL, dH) the caller fills
//
//   rgvarg[0] = dH   (VT_R8)
//   rgvarg[1] = dL   (VT_R8)
//   rgvarg[2] = dB   (VT_R8)
//
// A property put passes its value as the one named argument
// DISPID_PROPERTYPUT. [out] arguments are by-reference variants
// (VT_BYREF | type) that point at the caller's variables; an [out,retval]
// argument is not passed at all and comes back in pVarResult.
//
// An object answers Invoke from a table of rows, one per DISPID and kind:
//
//   class CSink : public CComObjectRootEx<CComMultiThreadModel>,
//                 public IDispatchImpl<IDispatch, CSink> {
//   public:
//       BEGIN_DISPATCH_TABLE(CSink)
//           DISP_METHOD(1, u"NewPosition", &CSink::OnNewPosition)   // (double, double, double)
//           DISP_METHOD(13, u"NewGPGGA", &CSink::OnNewGPGGA)        // (BSTR)
//       END_DISPATCH_TABLE()
//       ...
//   };
//
// Parameter types map onto variant types: int32_t/LONG VT_I4,
// uint32_t/ULONG VT_UI4, int16_t VT_I2, uint16_t VT_UI2, uint8_t VT_UI1,
// int64_t VT_I8, uint64_t VT_UI8, float VT_R4, double VT_R8 (DATE is a
// double: a by-reference VT_DATE is taken for a double* as well),
// VARIANT_BOOL VT_BOOL, 32-bit enumerations VT_I4, BSTR VT_BSTR,
// IDispatch* VT_DISPATCH, other interface pointers VT_UNKNOWN or
// VT_DISPATCH (queried for the parameter's interface), const VARIANT& as
// given. A pointer to any of these is an [out] argument. In-arguments of
// another type are converted as VariantChangeType converts them.
// Members return HRESULT or nothing (S_OK). A member with a parameter of
// another type (a void* callback address, say) has no row: it is reached
// through its interface only, and Invoke answers DISP_E_MEMBERNOTFOUND.
//
// Deviations from a type-library Invoke, where nothing here can know
// better: a member's own failure code is returned as it is (not wrapped in
// DISP_E_EXCEPTION); a C++ exception out of a member becomes
// DISP_E_EXCEPTION with EXCEPINFO.scode E_FAIL and its text;
// pVarResult is overwritten without being cleared first.
#pragma once

#include <cstring>
#include <exception>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/com_types.h"
#include "platform/com/variant.h"

using DISPID = LONG;
using MEMBERID = DISPID;

#define DISPID_UNKNOWN (-1)
#define DISPID_VALUE 0
#define DISPID_PROPERTYPUT (-3)

#define DISPATCH_METHOD 0x1
#define DISPATCH_PROPERTYGET 0x2
#define DISPATCH_PROPERTYPUT 0x4
#define DISPATCH_PROPERTYPUTREF 0x8

#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_SYSTEM_DEFAULT 0x0800

struct DISPPARAMS {
    VARIANTARG* rgvarg;         // arguments, last one first
    DISPID* rgdispidNamedArgs;  // DISPIDs of the named arguments (the first cNamedArgs of rgvarg)
    UINT cArgs;
    UINT cNamedArgs;
};

struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void* pvReserved;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

// Type information is not provided by this runtime: GetTypeInfoCount
// answers 0 and the dispatch tables stand in for type libraries.
struct ITypeInfo;

struct IDispatch : IUnknown {
    virtual HRESULT GetTypeInfoCount(UINT* pctinfo) = 0;
    virtual HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
    virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) = 0;
    virtual HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                           VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;
};
TESSARY_INTERFACE_ID(IDispatch, "00020400-0000-0000-C000-000000000046")

using LPDISPATCH = IDispatch*;

namespace tessary::com {

enum class DispKind : WORD {
    Method = DISPATCH_METHOD,
    PropertyGet = DISPATCH_PROPERTYGET,
    PropertyPut = DISPATCH_PROPERTYPUT,
};

template <class T>
using DispatchInvoker = HRESULT (*)(T* self, const DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep, UINT* argErr,
                                    VARTYPE resultType);

// One row: a DISPID of one kind, its name for GetIDsOfNames, and the member
// that serves it.
template <class T>
struct DispatchEntry {
    DISPID dispid;
    const OLECHAR* name;
    DispKind kind;
    VARTYPE resultType;  // VT_EMPTY: from the member's last parameter
    DispatchInvoker<T> invoke;
};

template <class T>
struct DispatchTable {
    const DispatchEntry<T>* rows;
    size_t count;
};

namespace detail {

// --- Variant type of each parameter type ----------------------------------

template <class S, class = void>
struct Scalar;

#define TESSARY_DISP_SCALAR(Type, Vt, field, pfield)                                                                   \
    template <>                                                                                                        \
    struct Scalar<Type> {                                                                                              \
        static constexpr VARTYPE vt = Vt;                                                                              \
        static Type Read(const VARIANT& v) { return v.field; }                                                         \
        static void Write(VARIANT& v, Type x) { v.field = x; }                                                         \
        static void* Ref(const VARIANT& v) { return v.pfield; }                                                        \
    };
TESSARY_DISP_SCALAR(uint8_t, VT_UI1, bVal, pbVal)
TESSARY_DISP_SCALAR(int16_t, VT_I2, iVal, piVal)
TESSARY_DISP_SCALAR(uint16_t, VT_UI2, uiVal, puiVal)
TESSARY_DISP_SCALAR(int32_t, VT_I4, lVal, plVal)
TESSARY_DISP_SCALAR(uint32_t, VT_UI4, ulVal, pulVal)
TESSARY_DISP_SCALAR(int64_t, VT_I8, llVal, pllVal)
TESSARY_DISP_SCALAR(uint64_t, VT_UI8, ullVal, pullVal)
TESSARY_DISP_SCALAR(float, VT_R4, fltVal, pfltVal)
TESSARY_DISP_SCALAR(double, VT_R8, dblVal, pdblVal)
TESSARY_DISP_SCALAR(VARIANT_BOOL, VT_BOOL, boolVal, pboolVal)
#undef TESSARY_DISP_SCALAR

template <class E>
struct Scalar<E, std::enable_if_t<std::is_enum_v<E> && !std::is_same_v<E, VARIANT_BOOL>>> {
    static_assert(sizeof(E) == sizeof(LONG), "enumerations travel as 32-bit values");
    static constexpr VARTYPE vt = VT_I4;
    static E Read(const VARIANT& v) { return static_cast<E>(v.lVal); }
    static void Write(VARIANT& v, E x) { v.lVal = static_cast<LONG>(x); }
    static void* Ref(const VARIANT& v) { return v.plVal; }
};

template <class S, class = void>
struct IsScalar : std::false_type {
};
template <class S>
struct IsScalar<S, std::void_t<decltype(Scalar<S>::vt)>> : std::true_type {
};

// Types that share one representation: a by-reference variant of either
// serves a pointer parameter.
constexpr bool SameRepresentation(VARTYPE a, VARTYPE b)
{
    auto canon = [](VARTYPE t) -> VARTYPE {
        if (t == VT_DATE)
            return VT_R8;
        if (t == VT_INT)
            return VT_I4;
        if (t == VT_UINT)
            return VT_UI4;
        return t;
    };
    return canon(a) == canon(b);
}

template <class P>
constexpr bool IsText = std::is_same_v<P, BSTR> || std::is_same_v<P, const OLECHAR*>;

template <class P>
constexpr bool IsInterface = std::is_pointer_v<P>&& std::is_base_of_v<IUnknown, std::remove_pointer_t<P>>;

template <class I>
constexpr VARTYPE InterfaceVt = std::is_base_of_v<IDispatch, I> ? VT_DISPATCH : VT_UNKNOWN;

// Follows VT_BYREF|VT_VARIANT to the variant it names.
inline const VARIANT& Plain(const VARIANT& v)
{
    return (v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal) ? *v.pvarVal : v;
}

// --- Argument slots: In (by value), Out (pointer, by-reference variant),
//     Ret (pointer, comes back in pVarResult) -----------------------------

template <class P, class = void>
struct In;

template <class S>
struct In<S, std::enable_if_t<IsScalar<S>::value>> {
    S value{};
    HRESULT Load(const VARIANT& arg)
    {
        CComVariant converted;
        HRESULT hr = VariantChangeType(&converted, &arg, 0, Scalar<S>::vt);
        if (FAILED(hr))
            return hr == DISP_E_OVERFLOW ? hr : DISP_E_TYPEMISMATCH;
        value = Scalar<S>::Read(converted);
        return S_OK;
    }
    S Get() { return value; }
    void Store() {}
};

template <class P>
struct In<P, std::enable_if_t<IsText<P>>> {
    BSTR value = nullptr;
    CComVariant converted;
    HRESULT Load(const VARIANT& arg)
    {
        const VARIANT& v = Plain(arg);
        if (v.vt == VT_BSTR) {
            value = v.bstrVal;
            return S_OK;
        }
        if (v.vt == (VT_BYREF | VT_BSTR)) {
            value = v.pbstrVal ? *v.pbstrVal : nullptr;
            return S_OK;
        }
        if (FAILED(VariantChangeType(&converted, &v, 0, VT_BSTR)))
            return DISP_E_TYPEMISMATCH;
        value = converted.bstrVal;
        return S_OK;
    }
    P Get() { return value; }
    void Store() {}
};

template <class P>
struct In<P, std::enable_if_t<IsInterface<P>>> {
    using I = std::remove_pointer_t<P>;
    CComPtr<I> value;
    HRESULT Load(const VARIANT& arg)
    {
        const VARIANT& v = Plain(arg);
        IUnknown* from = nullptr;
        switch (v.vt) {
        case VT_EMPTY: return S_OK;
        case VT_DISPATCH: from = v.pdispVal; break;
        case VT_UNKNOWN: from = v.punkVal; break;
        case VT_BYREF | VT_DISPATCH: from = v.ppdispVal ? *v.ppdispVal : nullptr; break;
        case VT_BYREF | VT_UNKNOWN: from = v.ppunkVal ? *v.ppunkVal : nullptr; break;
        default: return DISP_E_TYPEMISMATCH;
        }
        if (from && FAILED(from->QueryInterface(IidOf<I>(), reinterpret_cast<void**>(&value.p))))
            return DISP_E_TYPEMISMATCH;
        return S_OK;
    }
    P Get() { return value.p; }
    void Store() {}
};

template <class P>
struct In<P, std::enable_if_t<std::is_same_v<P, VARIANT>>> {
    const VARIANT* value = nullptr;
    HRESULT Load(const VARIANT& arg)
    {
        value = &Plain(arg);
        return S_OK;
    }
    const VARIANT& Get() { return *value; }
    void Store() {}
};

template <class Q, class = void>
struct Out;

template <class S>
struct Out<S, std::enable_if_t<IsScalar<S>::value>> {
    S value{};
    void* target = nullptr;     // the caller's variable, same representation
    VARIANT* holder = nullptr;  // or the caller's variant (VT_BYREF|VT_VARIANT)
    HRESULT Load(const VARIANT& arg)
    {
        if (!(arg.vt & VT_BYREF) || !arg.byref)
            return DISP_E_TYPEMISMATCH;
        VARTYPE base = arg.vt & ~VT_BYREF;
        if (base == VT_VARIANT) {
            holder = arg.pvarVal;
            CComVariant current;
            if (SUCCEEDED(VariantChangeType(&current, holder, 0, Scalar<S>::vt)))
                value = Scalar<S>::Read(current);
            return S_OK;
        }
        if (!SameRepresentation(base, Scalar<S>::vt))
            return DISP_E_TYPEMISMATCH;
        target = arg.byref;
        std::memcpy(&value, target, sizeof value);
        return S_OK;
    }
    S* Get() { return &value; }
    void Store()
    {
        if (target) {
            std::memcpy(target, &value, sizeof value);
        } else if (holder) {
            VariantClear(holder);
            holder->vt = Scalar<S>::vt;
            Scalar<S>::Write(*holder, value);
        }
    }
};

template <class Q>
struct Out<Q, std::enable_if_t<std::is_same_v<Q, BSTR>>> {
    BSTR value = nullptr;
    BSTR* target = nullptr;
    VARIANT* holder = nullptr;
    HRESULT Load(const VARIANT& arg)
    {
        if (arg.vt == (VT_BYREF | VT_BSTR) && arg.pbstrVal) {
            target = arg.pbstrVal;
            value = *target;
            return S_OK;
        }
        if (arg.vt == (VT_BYREF | VT_VARIANT) && arg.pvarVal) {
            holder = arg.pvarVal;
            return S_OK;
        }
        return DISP_E_TYPEMISMATCH;
    }
    BSTR* Get() { return &value; }
    void Store()
    {
        if (target) {
            *target = value;
        } else if (holder) {
            VariantClear(holder);
            holder->vt = VT_BSTR;
            holder->bstrVal = value;
        }
    }
};

template <class Q>
struct Out<Q, std::enable_if_t<IsInterface<Q>>> {
    using I = std::remove_pointer_t<Q>;
    I* value = nullptr;
    void** target = nullptr;
    VARTYPE targetVt = VT_EMPTY;
    VARIANT* holder = nullptr;
    HRESULT Load(const VARIANT& arg)
    {
        if (arg.vt == (VT_BYREF | VT_VARIANT) && arg.pvarVal) {
            holder = arg.pvarVal;
            return S_OK;
        }
        if ((arg.vt == (VT_BYREF | VT_UNKNOWN) ||
             (arg.vt == (VT_BYREF | VT_DISPATCH) && InterfaceVt<I> == VT_DISPATCH)) &&
            arg.byref) {
            target = static_cast<void**>(arg.byref);
            targetVt = arg.vt & ~VT_BYREF;
            return S_OK;
        }
        return DISP_E_TYPEMISMATCH;
    }
    Q* Get() { return &value; }
    void Store()
    {
        if (!value)
            return;  // nothing handed out: the caller's variable stays as it was
        if (target) {
            if (targetVt == VT_DISPATCH)
                *reinterpret_cast<IDispatch**>(target) = AsDispatch(value);
            else
                *reinterpret_cast<IUnknown**>(target) = value;
        } else if (holder) {
            VariantClear(holder);
            holder->vt = InterfaceVt<I>;
            if (InterfaceVt<I> == VT_DISPATCH)
                holder->pdispVal = AsDispatch(value);
            else
                holder->punkVal = value;
        }
    }
    static IDispatch* AsDispatch(I* p)
    {
        if constexpr (std::is_base_of_v<IDispatch, I>)
            return p;
        else
            return nullptr;
    }
};

template <class Q>
struct Out<Q, std::enable_if_t<std::is_same_v<Q, VARIANT>>> {
    VARIANT* value = nullptr;
    HRESULT Load(const VARIANT& arg)
    {
        if (arg.vt != (VT_BYREF | VT_VARIANT) || !arg.pvarVal)
            return DISP_E_TYPEMISMATCH;
        value = arg.pvarVal;
        return S_OK;
    }
    VARIANT* Get() { return value; }
    void Store() {}
};

// [out,retval]: a local the member fills, then moved into pVarResult.
template <class Q>
struct Ret {
    using Value = std::conditional_t<IsInterface<Q>, Q, std::conditional_t<std::is_same_v<Q, VARIANT>, CComVariant, Q>>;
    Value value{};
    Value* Get() { return &value; }
    void Store(VARIANT& result, VARTYPE vt)
    {
        VariantInit(&result);
        if constexpr (std::is_same_v<Q, VARIANT>) {
            value.Detach(&result);
        } else if constexpr (IsText<Q>) {
            result.vt = VT_BSTR;
            result.bstrVal = value;
        } else if constexpr (IsInterface<Q>) {
            using I = std::remove_pointer_t<Q>;
            result.vt = InterfaceVt<I>;
            if constexpr (std::is_base_of_v<IDispatch, I>)
                result.pdispVal = value;
            else
                result.punkVal = value;
        } else {
            static_assert(IsScalar<Q>::value, "unsupported [out,retval] type");
            result.vt = vt != VT_EMPTY ? vt : Scalar<Q>::vt;
            Scalar<Q>::Write(result, value);
        }
    }
};

// --- Member function signatures -------------------------------------------

template <class F>
struct MemberTraits;
template <class C, class R, class... A>
struct MemberTraits<R (C::*)(A...)> {
    using Class = C;
    using Result = R;
    using Args = std::tuple<std::decay_t<A>...>;
    static constexpr size_t arity = sizeof...(A);
};
template <class C, class R, class... A>
struct MemberTraits<R (C::*)(A...) const> : MemberTraits<R (C::*)(A...)> {
};

// Slot type of parameter P: a pointer (other than text or an interface) is
// an [out] argument, everything else an in-argument.
template <class P, bool IsRetval>
struct SlotFor {
    static constexpr bool isOut = std::is_pointer_v<P> && !IsText<P> && !IsInterface<P>;
    using Pointee = std::remove_pointer_t<P>;
    using type = std::conditional_t<IsRetval, Ret<Pointee>, std::conditional_t<isOut, Out<Pointee>, In<P>>>;
};

template <class Slot>
struct IsRetSlot : std::false_type {
};
template <class Q>
struct IsRetSlot<Ret<Q>> : std::true_type {
};

template <class Slot>
HRESULT LoadSlot(Slot& slot, const DISPPARAMS* params, UINT position, UINT inArgs, UINT* argErr)
{
    if constexpr (IsRetSlot<Slot>::value) {
        return S_OK;
    } else {
        const UINT index = inArgs - 1 - position;  // arguments travel last first
        HRESULT hr = slot.Load(params->rgvarg[index]);
        if (FAILED(hr) && argErr)
            *argErr = index;
        return hr;
    }
}

template <class Slot>
void StoreSlot(Slot& slot, VARIANT* result, VARTYPE resultType)
{
    if constexpr (IsRetSlot<Slot>::value)
        slot.Store(*result, resultType);
    else
        slot.Store();
}

void FillException(EXCEPINFO* excep, SCODE code, const char* what);

template <class T, auto M, bool HasRetval, size_t... I>
HRESULT InvokeMemberImpl(T* self, const DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep, UINT* argErr,
                         VARTYPE resultType, std::index_sequence<I...>)
{
    using Traits = MemberTraits<decltype(M)>;
    using Args = typename Traits::Args;
    constexpr size_t arity = Traits::arity;
    static_assert(!HasRetval || arity > 0, "an [out,retval] member needs a pointer parameter");
    static_assert(std::is_same_v<typename Traits::Result, HRESULT> || std::is_void_v<typename Traits::Result>,
                  "dispatched members return HRESULT or nothing");
    constexpr UINT inArgs = static_cast<UINT>(HasRetval ? arity - 1 : arity);
    if (params->cArgs != inArgs)
        return DISP_E_BADPARAMCOUNT;
    if (inArgs && !params->rgvarg)
        return E_POINTER;
    try {
        std::tuple<typename SlotFor<std::tuple_element_t<I, Args>, HasRetval && I + 1 == arity>::type...> argSlots;
        HRESULT hr = S_OK;
        // In declaration order; the first argument that does not fit ends the call.
        bool loaded =
            (SUCCEEDED(hr = LoadSlot(std::get<I>(argSlots), params, static_cast<UINT>(I), inArgs, argErr)) && ...);
        if (!loaded)
            return hr;
        auto* target = static_cast<typename Traits::Class*>(self);
        if constexpr (std::is_void_v<typename Traits::Result>) {
            (target->*M)(std::get<I>(argSlots).Get()...);
            hr = S_OK;
        } else {
            hr = (target->*M)(std::get<I>(argSlots).Get()...);
        }
        CComVariant discard;
        VARIANT* into = result ? result : &discard;
        (StoreSlot(std::get<I>(argSlots), into, resultType), ...);
        (void)into;  // a member without parameters stores nothing
        (void)argErr;
        (void)resultType;
        return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::exception& e) {
        FillException(excep, E_FAIL, e.what());
        return DISP_E_EXCEPTION;
    } catch (...) {
        FillException(excep, E_FAIL, nullptr);
        return DISP_E_EXCEPTION;
    }
}

template <class T, auto M, bool HasRetval>
HRESULT InvokeMember(T* self, const DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep, UINT* argErr,
                     VARTYPE resultType)
{
    return InvokeMemberImpl<T, M, HasRetval>(
        self, params, result, excep, argErr, resultType, std::make_index_sequence<MemberTraits<decltype(M)>::arity>{});
}

// Checks that hold for every call: IID_NULL, known flags, named arguments
// only for a property put's value.
HRESULT CheckCall(REFIID riid, WORD flags, const DISPPARAMS* params);
// Names compare without regard to ASCII case.
bool SameName(const OLECHAR* a, const OLECHAR* b);

}  // namespace detail

// Row factories: Dispatch<CReceiver>::PropGet<&IReceiver::get_CommPort>(1, u"CommPort").
template <class T>
struct Dispatch {
    // A method without [out,retval]; pointer parameters are [out] arguments.
    template <auto M>
    static constexpr DispatchEntry<T> Method(DISPID id, const OLECHAR* name)
    {
        return {id, name, DispKind::Method, VT_EMPTY, &detail::InvokeMember<T, M, false>};
    }
    // A method whose last parameter is [out,retval].
    template <auto M>
    static constexpr DispatchEntry<T> MethodRetval(DISPID id, const OLECHAR* name, VARTYPE resultType = VT_EMPTY)
    {
        return {id, name, DispKind::Method, resultType, &detail::InvokeMember<T, M, true>};
    }
    // A property get: one [out,retval] parameter (resultType VT_DATE for a DATE).
    template <auto M>
    static constexpr DispatchEntry<T> PropGet(DISPID id, const OLECHAR* name, VARTYPE resultType = VT_EMPTY)
    {
        return {id, name, DispKind::PropertyGet, resultType, &detail::InvokeMember<T, M, true>};
    }
    // A property put: one in-parameter.
    template <auto M>
    static constexpr DispatchEntry<T> PropPut(DISPID id, const OLECHAR* name)
    {
        static_assert(detail::MemberTraits<decltype(M)>::arity == 1, "a property put takes one value");
        return {id, name, DispKind::PropertyPut, VT_EMPTY, &detail::InvokeMember<T, M, false>};
    }
};

// The row that serves `dispid` called with `flags`: a put goes to the
// PropertyPut row; a method call to the Method row, and to the PropertyGet
// row when DISPATCH_PROPERTYGET is set as well.
template <class T>
const DispatchEntry<T>* FindDispatchRow(const DispatchTable<T>& table, DISPID dispid, WORD flags)
{
    const DispatchEntry<T>* method = nullptr;
    const DispatchEntry<T>* get = nullptr;
    const DispatchEntry<T>* put = nullptr;
    for (size_t i = 0; i < table.count; ++i) {
        const DispatchEntry<T>& row = table.rows[i];
        if (row.dispid != dispid)
            continue;
        const DispatchEntry<T>** slot = row.kind == DispKind::Method        ? &method
                                        : row.kind == DispKind::PropertyGet ? &get
                                                                            : &put;
        if (!*slot)
            *slot = &row;
    }
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))
        return put;
    if ((flags & DISPATCH_METHOD) && method)
        return method;
    if (flags & DISPATCH_PROPERTYGET)
        return get;
    return nullptr;
}

// IDispatch::Invoke over the table of T (T::GetDispatchTable()).
template <class T>
HRESULT InvokeFromTable(T* self, DISPID dispid, REFIID riid, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* excep, UINT* argErr)
{
    HRESULT hr = detail::CheckCall(riid, flags, params);
    if (FAILED(hr))
        return hr;
    const DispatchEntry<T>* entry = FindDispatchRow(T::GetDispatchTable(), dispid, flags);
    if (!entry)
        return DISP_E_MEMBERNOTFOUND;
    if (entry->kind == DispKind::PropertyPut) {
        // The value comes as the named argument DISPID_PROPERTYPUT (or
        // positional); the member sees one positional argument.
        DISPPARAMS positional = *params;
        positional.cNamedArgs = 0;
        positional.rgdispidNamedArgs = nullptr;
        return entry->invoke(self, &positional, result, excep, argErr, entry->resultType);
    }
    return entry->invoke(self, params, result, excep, argErr, entry->resultType);
}

// IDispatch::GetIDsOfNames over the table of T: the first name is the
// member's; parameter names are not known (DISP_E_UNKNOWNNAME for them).
template <class T>
HRESULT NamesFromTable(LPOLESTR* names, UINT cNames, DISPID* ids)
{
    if (!names || !ids)
        return E_POINTER;
    if (cNames == 0)
        return E_INVALIDARG;
    for (UINT i = 0; i < cNames; ++i)
        ids[i] = DISPID_UNKNOWN;
    const DispatchTable<T>& table = T::GetDispatchTable();
    for (size_t i = 0; i < table.count; ++i) {
        if (table.rows[i].name && names[0] && detail::SameName(table.rows[i].name, names[0])) {
            ids[0] = table.rows[i].dispid;
            return cNames == 1 ? S_OK : DISP_E_UNKNOWNNAME;
        }
    }
    return DISP_E_UNKNOWNNAME;
}

// --- Calling through IDispatch -------------------------------------------

// Calls method `dispid` of `target` with the arguments in their natural
// order (they travel reversed, as COM passes them). Arguments are anything
// CComVariant takes, or ByRef(&variable) for [out] arguments.
template <class... A>
HRESULT InvokeMethod(IDispatch* target, DISPID dispid, VARIANT* result, A&&... args)
{
    if (!target)
        return E_POINTER;
    constexpr UINT n = sizeof...(A);
    CComVariant argv[n ? n : 1];
    UINT k = n;
    ((argv[--k] = CComVariant(std::forward<A>(args))), ...);
    DISPPARAMS params{n ? argv : nullptr, nullptr, n, 0};
    return target->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result, nullptr, nullptr);
}

HRESULT GetProperty(IDispatch* target, DISPID dispid, VARIANT* result);
HRESULT PutProperty(IDispatch* target, DISPID dispid, const VARIANT& value);

}  // namespace tessary::com

// IDispatch of `Interface` (IDispatch itself or a dual interface derived
// from it) answered from T's dispatch table.
template <class Interface, class T>
class IDispatchImpl : public Interface {
public:
    HRESULT GetTypeInfoCount(UINT* pctinfo) override
    {
        if (!pctinfo)
            return E_POINTER;
        *pctinfo = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override
    {
        if (!ppTInfo)
            return E_POINTER;
        *ppTInfo = nullptr;
        return DISP_E_BADINDEX;
    }
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID, DISPID* rgDispId) override
    {
        if (riid != IID_NULL)
            return DISP_E_UNKNOWNINTERFACE;
        return ::tessary::com::NamesFromTable<T>(rgszNames, cNames, rgDispId);
    }
    HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                   EXCEPINFO* pExcepInfo, UINT* puArgErr) override
    {
        return ::tessary::com::InvokeFromTable<T>(
            static_cast<T*>(this), dispIdMember, riid, wFlags, pDispParams, pVarResult, pExcepInfo, puArgErr);
    }
};

// Table macros, inside the class that derives from IDispatchImpl.
#define BEGIN_DISPATCH_TABLE(cls)                                                                                      \
    static const ::tessary::com::DispatchTable<cls>& GetDispatchTable()                                                \
    {                                                                                                                  \
        using _DispatchClass = cls;                                                                                    \
        using _D [[maybe_unused]] = ::tessary::com::Dispatch<cls>;                                                     \
        static const ::tessary::com::DispatchEntry<cls> _rows[] = {
#define DISP_METHOD(id, name, member) _D::Method<member>(id, name),
#define DISP_METHOD_RETVAL(id, name, member) _D::MethodRetval<member>(id, name),
#define DISP_PROPGET(id, name, member) _D::PropGet<member>(id, name),
#define DISP_PROPGET_VT(id, name, member, vt) _D::PropGet<member>(id, name, vt),
#define DISP_PROPPUT(id, name, member) _D::PropPut<member>(id, name),
#define END_DISPATCH_TABLE()                                                                                           \
    ::tessary::com::DispatchEntry<_DispatchClass> { 0, nullptr, ::tessary::com::DispKind::Method, VT_EMPTY, nullptr }  \
    }                                                                                                                  \
    ;                                                                                                                  \
    static const ::tessary::com::DispatchTable<_DispatchClass> _table{                                                 \
        _rows, sizeof(_rows) / sizeof(_rows[0]) - 1}; /* the last row only ends the list */                            \
    return _table;                                                                                                     \
    }
