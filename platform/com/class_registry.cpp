/*
 * Implements the ProgID check and two registry lookups. Each lookup tries the per-user classes key
 * before HKEY_CLASSES_ROOT and stops at the first hit.
 */
#include "platform/com/class_registry.h"

#include "platform/registry.h"

namespace tessary::com {

bool IsValidProgId(std::u16string_view progId)
{
    return !progId.empty() && progId.size() <= 39 && progId.find(u'\\') == std::u16string_view::npos;
}

bool ReadClassesValue(const std::u16string& key, const std::u16string& name, std::u16string& value)
{
    // A value found under HKEY_CURRENT_USER\Software\Classes hides the machine-wide one for the
    // same key.
    return RegGetString(HKEY_CURRENT_USER, kPerUserClasses + key, name, value) ||
           RegGetString(HKEY_CLASSES_ROOT, key, name, value);
}

bool ClassesKeyExists(const std::u16string& key)
{
    for (auto [root, prefix] : {std::pair<HKEY, std::u16string>{HKEY_CURRENT_USER, kPerUserClasses},
                                std::pair<HKEY, std::u16string>{HKEY_CLASSES_ROOT, u""}}) {
        HKEY handle = nullptr;
        // The handle only probes whether the key exists and is closed at once.
        if (RegOpenKeyExW(root, (prefix + key).c_str(), 0, KEY_READ, &handle) == ERROR_SUCCESS) {
            RegCloseKey(handle);
            return true;
        }
    }
    return false;
}

}  // namespace tessary::com
