#include "platform/errortext.h"

#include <cstring>

#include "platform/text.h"

namespace tessary {

std::u16string ErrnoMessageText(int err)
{
    char buffer[256];
    buffer[0] = '\0';
    // GNU strerror_r returns the text, which may or may not lie in buffer.
    const char* text = strerror_r(err, buffer, sizeof buffer);
    if (!text)
        return std::u16string();
    return Utf8ToUtf16(text);
}

}  // namespace tessary
