// Helpers of the settings-program tests: a fresh folder with a private
// registry store (and so a private key file) per test, whole-file reads.
#pragma once

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/platform/temp_folder.h"

// A temporary folder that is also the registry store for the test's time.
class AppFolder {
public:
    AppFolder()
    {
        const char* old = std::getenv("TESSARY_REGISTRY");
        m_hadRegistry = old != nullptr;
        if (old)
            m_oldRegistry = old;
        ::setenv("TESSARY_REGISTRY", registry().c_str(), 1);
    }
    ~AppFolder()
    {
        if (m_hadRegistry)
            ::setenv("TESSARY_REGISTRY", m_oldRegistry.c_str(), 1);
        else
            ::unsetenv("TESSARY_REGISTRY");
    }
    std::string path() const { return m_folder.path(); }
    std::string registry() const { return m_folder.path() + "/registry"; }
    std::string file(const char* name) const { return m_folder.path() + "/" + name; }
    std::u16string wide(const char* name) const
    {
        std::string narrow = file(name);
        return std::u16string(narrow.begin(), narrow.end());  // ASCII temp paths
    }

private:
    TempFolder m_folder;
    bool m_hadRegistry = false;
    std::string m_oldRegistry;
};

inline bool FileExists(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return in.good();
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}
