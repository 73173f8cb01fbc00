// Message texts of system errors, for logs that show the platform's own
// wording next to the error code.
#pragma once

#include <string>

namespace tessary {

// The system's message for an errno value ("No such file or directory"),
// as UTF-16; "" when the system has none.
std::u16string ErrnoMessageText(int err);

}  // namespace tessary
