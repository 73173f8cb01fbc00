// The caster address check on arbitrary text: never reads past the text,
// and whatever it accepts is four dot-joined numbers of at most three digits.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/hostname.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2)
        text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    if (tessary::IsDottedIPv4(text)) {
        size_t dots = 0;
        for (char16_t c : text) {
            if (c == u'.')
                ++dots;
            else if (c < u'0' || c > u'9')
                __builtin_trap();
        }
        if (dots != 3 || text.size() > 15)
            __builtin_trap();
    }
    return 0;
}
