// Saves of a settings file that fail while a FailingSaves lives, in the
// ways a handheld meets them. Each way fails for the superuser too, except
// the read-only folder, which the superuser writes anyway: Possible() is
// false then, and nothing was changed.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

enum class SaveFailure {
    // No file grows beyond a few bytes: the process's file-size limit, which
    // binds the superuser as well, fails a write the way a full disk does.
    DiskFull,
    // The program folder cannot be written.
    ReadOnlyFolder,
    // A folder stands at the file's path: a finished file cannot be renamed
    // over it, whoever renames. The file waits beside it meanwhile.
    FolderInPlace,
};

inline const char* NameOf(SaveFailure way)
{
    switch (way) {
    case SaveFailure::DiskFull: return "full disk";
    case SaveFailure::ReadOnlyFolder: return "read-only program folder";
    case SaveFailure::FolderInPlace: return "a folder in the file's place";
    }
    return "?";
}

constexpr SaveFailure kSaveFailures[] = {
    SaveFailure::DiskFull, SaveFailure::ReadOnlyFolder, SaveFailure::FolderInPlace};

class FailingSaves {
public:
    // `path`: the settings file (it exists).
    FailingSaves(SaveFailure way, const std::string& path) : m_way(way), m_path(path)
    {
        switch (way) {
        case SaveFailure::DiskFull: {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            ::sigaction(SIGXFSZ, &ignore, &m_signal);
            ::getrlimit(RLIMIT_FSIZE, &m_limit);
            rlimit small = m_limit;
            small.rlim_cur = 16;
            m_possible = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
            break;
        }
        case SaveFailure::ReadOnlyFolder: m_possible = ::geteuid() != 0 && ::chmod(Folder().c_str(), 0500) == 0; break;
        case SaveFailure::FolderInPlace:
            m_possible = std::rename(m_path.c_str(), Held().c_str()) == 0 && ::mkdir(m_path.c_str(), 0700) == 0;
            break;
        }
    }
    ~FailingSaves()
    {
        switch (m_way) {
        case SaveFailure::DiskFull:
            ::setrlimit(RLIMIT_FSIZE, &m_limit);
            ::sigaction(SIGXFSZ, &m_signal, nullptr);
            break;
        case SaveFailure::ReadOnlyFolder:
            if (m_possible)
                ::chmod(Folder().c_str(), 0700);
            break;
        case SaveFailure::FolderInPlace:
            ::rmdir(m_path.c_str());
            std::rename(Held().c_str(), m_path.c_str());
            break;
        }
    }
    FailingSaves(const FailingSaves&) = delete;
    FailingSaves& operator=(const FailingSaves&) = delete;

    bool Possible() const { return m_possible; }

private:
    std::string Folder() const { return m_path.substr(0, m_path.find_last_of('/')); }
    std::string Held() const { return m_path + ".held"; }

    SaveFailure m_way;
    std::string m_path;
    bool m_possible = false;
    struct sigaction m_signal {};
    rlimit m_limit{};
};
