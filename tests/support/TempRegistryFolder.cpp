#include "tests/support/TempRegistryFolder.h"

#include <sys/stat.h>

namespace tessary::test {

TempRegistryFolder::TempRegistryFolder(const std::string& prefix)
    : m_folder(prefix), m_registry("TESSARY_REGISTRY", m_folder.file("registry"))
{
    // The store's folder exists from the start, as the user's own does.
    if (!m_folder.path().empty())
        ::mkdir(registry().c_str(), 0700);
}

}  // namespace tessary::test
