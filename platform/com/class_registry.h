// Where class registrations live in the registry store, shared by the
// registering (server) and the creating (client) side.
//
// Classes are looked up first per user, under
// HKEY_CURRENT_USER\Software\Classes, then machine-wide under
// HKEY_CLASSES_ROOT, the way the merged classes view answers.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/com_types.h"

namespace tessary::com {

inline constexpr const char16_t* kPerUserClasses = u"Software\\Classes\\";

// A ProgID is a key name directly under the classes root: not empty, at
// most 39 characters, no backslash (it must not reach into other keys).
bool IsValidProgId(std::u16string_view progId);

// Value `name` (u"" for the default value) of `key`, a path below the
// classes root: per user first, then machine-wide.
bool ReadClassesValue(const std::u16string& key, const std::u16string& name, std::u16string& value);
bool ClassesKeyExists(const std::u16string& key);

}  // namespace tessary::com
