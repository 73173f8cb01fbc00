// A temporary folder that also holds the registry store for the object's
// lifetime: $TESSARY_REGISTRY points at <folder>/registry, and is put back
// afterwards.
#pragma once

#include <string>

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

namespace tessary::test {

class TempRegistryFolder {
public:
    explicit TempRegistryFolder(const std::string& prefix = "tessary-test");

    const std::string& path() const { return m_folder.path(); }
    std::string file(const std::string& name) const { return m_folder.file(name); }
    std::u16string wide(const std::string& name) const { return m_folder.wide(name); }
    // The registry store's folder.
    std::string registry() const { return m_folder.file("registry"); }

private:
    TempFolder m_folder;  // made before the variable points into it, removed after it is put back
    ScopedEnv m_registry;
};

}  // namespace tessary::test
