/*
 * Remembers the variable's old value, or that it had none, so the destructor can put back exactly
 * that.
 */
#include "tests/support/ScopedEnv.h"

#include <stdlib.h>

#include <cstdlib>

namespace tessary::test {

ScopedEnv::ScopedEnv(const std::string& name, const std::string& value) : m_name(name)
{
    const char* old = std::getenv(name.c_str());
    // A variable set to an empty string still counts as present and is restored rather than unset.
    m_hadOld = old != nullptr;
    if (old)
        m_old = old;
    ::setenv(name.c_str(), value.c_str(), 1);
}

ScopedEnv::~ScopedEnv()
{
    if (m_hadOld)
        ::setenv(m_name.c_str(), m_old.c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}

}  // namespace tessary::test
