// A fresh folder under $TMPDIR for one test, removed with its content.
#pragma once

#include <cstdlib>
#include <ftw.h>
#include <string>
#include <unistd.h>

class TempFolder {
public:
    TempFolder()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tessary-test-XXXXXX";
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~TempFolder()
    {
        if (!m_path.empty())
            ::nftw(m_path.c_str(), Remove, 16, FTW_DEPTH | FTW_PHYS);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return m_path; }

private:
    static int Remove(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }
    std::string m_path;
};
