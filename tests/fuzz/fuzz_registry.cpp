// The registry store's text files, as a hand edit or a damaged disk may
// leave them: reading never fails, and what is written back reads back to
// the same keys and values (writing it again changes nothing).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string once = tessary::NormaliseRegistryText(text);
    std::string twice = tessary::NormaliseRegistryText(once);
    if (once != twice)
        abort();
    return 0;
}
