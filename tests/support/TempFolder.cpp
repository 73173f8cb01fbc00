/*
 * Makes a uniquely named folder under the temporary base and, on destruction, removes the whole
 * tree below it, deepest entries first.
 */
#include "tests/support/TempFolder.h"

#include <ftw.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>

namespace tessary::test {

namespace {

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }

}  // namespace

TempFolder::TempFolder(const std::string& prefix)
{
    std::string pattern = Pattern(prefix);
    // mkdtemp fills in the XXXXXX in place; on failure m_path stays empty and the destructor
    // removes nothing.
    if (::mkdtemp(pattern.data()))
        m_path = pattern;
}

TempFolder::~TempFolder()
{
    if (!m_path.empty())
        ::nftw(m_path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::u16string TempFolder::wide(const std::string& name) const
{
    const std::string narrow = file(name);
    // Widens byte by byte, which is right only for ASCII paths.
    return std::u16string(narrow.begin(), narrow.end());
}

std::string TempFolder::Base()
{
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR falls back to /tmp as well.
    return tmp && *tmp ? tmp : "/tmp";
}

std::string TempFolder::Pattern(const std::string& prefix) { return Base() + "/" + prefix + "-XXXXXX"; }

}  // namespace tessary::test
