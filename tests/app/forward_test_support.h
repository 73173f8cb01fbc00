// Fixtures of the data forwarding tests: a port name of the registry store
// that leads to a pseudo-terminal (or to a device that is not there).
#pragma once

#include <string>

#include "platform/registry.h"
#include "platform/text.h"

namespace forward_test {

// COMn -> `device` in the registry store of the test.
inline bool MapPort(const char16_t* name, const std::string& device) {
  return tessary::RegPutString(HKEY_LOCAL_MACHINE, u"Software\\Tessary\\Ports", name,
                               tessary::Utf8ToUtf16(device)) == ERROR_SUCCESS;
}

}  // namespace forward_test
