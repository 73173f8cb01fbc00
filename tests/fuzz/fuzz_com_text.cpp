// Text that reaches the component-object runtime from outside: identifiers
// read back from the registry store and BSTR arguments of dispatch calls
// that are converted to numbers, truth values and dates.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/com/com.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2)
        text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));

    GUID guid{};
    if (tessary::com::ParseGuid(text, &guid) && tessary::com::GuidToString(guid).size() != 38)
        __builtin_trap();

    CComVariant source(std::u16string_view{text});
    static const VARTYPE kTargets[] = {VT_I1,
                                       VT_UI1,
                                       VT_I2,
                                       VT_UI2,
                                       VT_I4,
                                       VT_UI4,
                                       VT_I8,
                                       VT_UI8,
                                       VT_INT,
                                       VT_UINT,
                                       VT_R4,
                                       VT_R8,
                                       VT_DATE,
                                       VT_BOOL,
                                       VT_BSTR,
                                       VT_DISPATCH};
    for (VARTYPE vt : kTargets) {
        CComVariant out;
        if (SUCCEEDED(VariantChangeType(&out, &source, 0, vt)) && out.vt != vt)
            __builtin_trap();
        CComVariant back;
        VariantChangeType(&back, &out, 0, VT_BSTR);
    }
    return 0;
}
