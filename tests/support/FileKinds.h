// What may stand at a file's name besides a good file, for the tests of the
// readers that take regular files only: a FIFO (with no writer), a link to
// /dev/zero, a folder, a regular file longer than the reader's bound, and a
// good file. A call that reads one runs in a child process with a bound, so
// a reader that waits fails its test instead of hanging it, and the test
// itself never opens a FIFO in a way that waits.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <thread>

#include "tests/support/Wait.h"

namespace tessary::test {

enum class FileKind { Fifo, LinkToDevZero, Folder, TooLong, Good };

struct FileKindCase {
    FileKind kind;
    const char* legend;
};
inline const FileKindCase kFileKinds[] = {
    {FileKind::Fifo, "a FIFO without a writer"},
    {FileKind::LinkToDevZero, "a link to /dev/zero"},
    {FileKind::Folder, "a folder"},
    {FileKind::TooLong, "a regular file beyond the bound"},
    {FileKind::Good, "a good file"},
};

// Makes `kind` at `path` (nothing may be there yet). A good file holds
// `good`; the over-long one is `good` followed by zero bytes up to `bound`
// + 1 bytes (sparse, so a large bound costs no disk).
inline bool MakeFileKind(FileKind kind, const std::string& path, const std::string& good, size_t bound)
{
    switch (kind) {
    case FileKind::Fifo: return ::mkfifo(path.c_str(), 0600) == 0;
    case FileKind::LinkToDevZero: return ::symlink("/dev/zero", path.c_str()) == 0;
    case FileKind::Folder: return ::mkdir(path.c_str(), 0700) == 0;
    case FileKind::TooLong:
    case FileKind::Good: {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        bool ok = ::write(fd, good.data(), good.size()) == static_cast<ssize_t>(good.size());
        if (kind == FileKind::TooLong)
            ok = ok && ::ftruncate(fd, static_cast<off_t>(bound) + 1) == 0;
        return ::close(fd) == 0 && ok;
    }
    }
    return false;
}

// True when `path` still holds what MakeFileKind made there (the kind, not
// the content): a reader left it where it was.
inline bool IsFileKind(FileKind kind, const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return false;
    switch (kind) {
    case FileKind::Fifo: return S_ISFIFO(st.st_mode);
    case FileKind::LinkToDevZero: return S_ISLNK(st.st_mode);
    case FileKind::Folder: return S_ISDIR(st.st_mode);
    case FileKind::TooLong:
    case FileKind::Good: return S_ISREG(st.st_mode);
    }
    return false;
}

// Runs `body` in a child process and gives the exit status it returns
// (0-255), or -1 when the child did not end by itself within `bound` (it is
// killed then), or ended otherwise. An exception in the body gives 255.
inline int RunInChild(const std::function<int()>& body, std::chrono::milliseconds bound = kDefaultWait)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        int code = 255;
        try {
            code = body();
        } catch (const std::exception&) {
        }
        ::_exit(code);
    }
    int status = 0;
    pid_t ended = 0;
    const bool done = WaitFor(
        [&] {
            ended = ::waitpid(child, &status, WNOHANG);
            return ended != 0;
        },
        bound);
    if (!done) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return -1;
    }
    return ended == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Makes `kind` at `path`, runs `body` in a child process (RunInChild) and
// gives its status; 253 when the kind could not be made, 254 when the name
// holds another kind afterwards (a reader replaced what it found there).
inline int RunOnFileKind(FileKind kind, const std::string& path, const std::string& good, size_t bound,
                         const std::function<int()>& body)
{
    if (!MakeFileKind(kind, path, good, bound))
        return 253;
    const int code = RunInChild(body);
    return code == 0 && !IsFileKind(kind, path) ? 254 : code;
}

// The kinds that are no regular file at all.
inline bool IsRegularKind(FileKind kind) { return kind == FileKind::TooLong || kind == FileKind::Good; }

}  // namespace tessary::test
