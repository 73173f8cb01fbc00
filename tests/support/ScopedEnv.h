// Sets an environment variable for the object's lifetime and puts back what
// was there before (the value, or no variable at all).
#pragma once

#include <string>

namespace tessary::test {

class ScopedEnv {
public:
    ScopedEnv(const std::string& name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::string m_old;
    bool m_hadOld = false;
};

}  // namespace tessary::test
