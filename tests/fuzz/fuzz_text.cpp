// UTF-8 from files and servers converts to UTF-16 and back without faults,
// and valid text survives the round trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string in(reinterpret_cast<const char*>(data), size);
    std::u16string wide = tessary::Utf8ToUtf16(in);
    std::string back = tessary::Utf16ToUtf8(wide);
    if (tessary::Utf8ToUtf16(back) != wide)
        abort();
    tessary::ParseDouble(in);
    tessary::ParseInt(in);
    return 0;
}
