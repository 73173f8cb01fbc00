/*
 * Holds the out-of-line parts of the dispatch machinery: the argument checks InvokeFromTable runs
 * before looking up a row, case-blind name matching for GetIDsOfNames, exception text for members
 * that throw, and client calls that get or put a property through Invoke.
 */
#include "platform/com/dispatch.h"

#include "platform/text.h"

namespace tessary::com {

namespace detail {

HRESULT CheckCall(REFIID riid, WORD flags, const DISPPARAMS* params)
{
    if (riid != IID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    if (!params)
        return E_POINTER;
    constexpr WORD kKnown = DISPATCH_METHOD | DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF;
    // At least one known flag and no others: METHOD|PROPERTYGET (0x3) passes, while 0x10 or 0x11
    // fails.
    if (!(flags & kKnown) || (flags & ~kKnown))
        return E_INVALIDARG;
    if (params->cArgs && !params->rgvarg)
        return E_POINTER;
    if (params->cNamedArgs > params->cArgs)
        return E_INVALIDARG;
    if (params->cNamedArgs) {
        const bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
        // Only a put may name an argument, and only its value as DISPID_PROPERTYPUT;
        // InvokeFromTable then passes it on as positional.
        if (!put || params->cNamedArgs != 1 || !params->rgdispidNamedArgs ||
            params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
            return DISP_E_NONAMEDARGS;
    }
    return S_OK;
}

bool SameName(const OLECHAR* a, const OLECHAR* b)
{
    // Only ASCII lower case is folded, so u"newposition" matches u"NewPosition".
    auto fold = [](OLECHAR c) -> OLECHAR { return (c >= u'a' && c <= u'z') ? static_cast<OLECHAR>(c - 32) : c; };
    for (; *a && *b; ++a, ++b)
        if (fold(*a) != fold(*b))
            return false;
    // Equal only when both strings end together, so a prefix never matches.
    return *a == *b;
}

void FillException(EXCEPINFO* excep, SCODE code, const char* what)
{
    if (!excep)
        return;
    *excep = EXCEPINFO{};
    excep->scode = code;
    if (what) {
        std::u16string text = Utf8ToUtf16(what);
        excep->bstrDescription = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    }
}

}  // namespace detail

HRESULT GetProperty(IDispatch* target, DISPID dispid, VARIANT* result)
{
    if (!target || !result)
        return E_POINTER;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    return target->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, result, nullptr, nullptr);
}

HRESULT PutProperty(IDispatch* target, DISPID dispid, const VARIANT& value)
{
    if (!target)
        return E_POINTER;
    CComVariant arg(value);
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&arg, &named, 1, 1};
    return target->Invoke(
        dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
}

}  // namespace tessary::com
