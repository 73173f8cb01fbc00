#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/winerror.h"

namespace tessary {

int ReadWholeFile(const std::string& path, std::string& out)
{
    out.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    char buffer[8192];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            int err = errno;
            ::close(fd);
            return err;
        }
        if (got == 0)
            break;
        out.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return 0;
}

static int WriteAll(int fd, std::string_view bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += static_cast<size_t>(put);
    }
    return 0;
}

namespace {

std::string FolderOfFile(const std::string& path)
{
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Writes `bytes` to a new temporary file beside `path`, flushed to the disk,
// with `mode`. Gives its name in `temp`; on failure nothing is left.
int WriteTemporaryFile(const std::string& path, std::string_view bytes, int mode, std::string& temp)
{
    temp = path + ".tmp.XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    int err = 0;
    if (::fchmod(fd, static_cast<mode_t>(mode)) != 0)
        err = errno;
    if (!err)
        err = WriteAll(fd, bytes);
    if (!err && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && !err)
        err = errno;
    if (err)
        ::unlink(temp.c_str());
    return err;
}

// Makes a rename durable.
void SyncFolderOf(const std::string& path)
{
    int dir = ::open(FolderOfFile(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// Renames `from` to `to` unless something is at `to` already (EEXIST).
int RenameWithoutReplacing(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    // A file system without the flag: look first.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0)
        return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Moves `from` to the first free copy name of `path`, the last one replaced
// when all are taken. Gives the name used in `copy`.
int PlaceDamagedCopy(const std::string& from, const std::string& path, std::string& copy)
{
    for (int index = 0; index < kDamagedCopies; ++index) {
        copy = DamagedCopyName(path, index);
        if (index == kDamagedCopies - 1)
            return ::rename(from.c_str(), copy.c_str()) == 0 ? 0 : errno;
        const int err = RenameWithoutReplacing(from, copy);
        if (err != EEXIST)
            return err;
    }
    return EEXIST;
}

// True for a file whose bytes can be read now: what fails to load then is
// its content. A folder of that name, or a file that cannot be opened this
// moment (no permission, no descriptors left), is not damaged.
bool ReadableRegularFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular;
}

void ReportDamagedFile(const std::string& path, const std::string& copy)
{
    std::fprintf(stderr, "tessary: %s could not be read; kept as %s\n", path.c_str(), copy.c_str());
}

}  // namespace

int WriteFileAtomically(const std::string& path, std::string_view bytes, int mode)
{
    std::string temp;
    if (int err = WriteTemporaryFile(path, bytes, mode, temp))
        return err;
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        return err;
    }
    SyncFolderOf(path);
    return 0;
}

std::string DamagedCopyName(const std::string& path, int index)
{
    return index <= 0 ? path + ".bad" : path + ".bad." + std::to_string(index);
}

bool MoveDamagedFile(const std::string& path)
{
    if (PathIsFree(path))
        return true;
    if (!ReadableRegularFile(path))
        return false;
    std::string copy;
    if (PlaceDamagedCopy(path, path, copy) != 0)
        return false;
    SyncFolderOf(path);
    ReportDamagedFile(path, copy);
    return true;
}

int KeepDamagedCopy(const std::string& path, std::string_view bytes)
{
    std::string temp;
    if (int err = WriteTemporaryFile(path, bytes, 0600, temp))
        return err;
    std::string copy;
    if (int err = PlaceDamagedCopy(temp, path, copy)) {
        ::unlink(temp.c_str());
        return err;
    }
    SyncFolderOf(path);
    ReportDamagedFile(path, copy);
    return 0;
}

bool PathIsFree(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

int MakeDirectories(const std::string& path, int mode)
{
    if (path.empty())
        return ENOENT;
    std::string partial;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t next = path.find('/', pos);
        if (next == std::string::npos)
            next = path.size();
        partial = path.substr(0, next);
        pos = next + 1;
        if (partial.empty())
            continue;
        if (::mkdir(partial.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
            return errno;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

DWORD ErrorFromErrno(int err)
{
    struct Row {
        int err;
        DWORD code;
    };
    static const Row rows[] = {
        {0, ERROR_SUCCESS},
        {ENOENT, ERROR_FILE_NOT_FOUND},
        {ENOTDIR, ERROR_PATH_NOT_FOUND},
        {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
        {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
        {EACCES, ERROR_ACCESS_DENIED},
        {EPERM, ERROR_ACCESS_DENIED},
        {EROFS, ERROR_ACCESS_DENIED},
        {EBADF, ERROR_INVALID_HANDLE},
        {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
        {EBUSY, ERROR_SHARING_VIOLATION},
        {EEXIST, ERROR_ALREADY_EXISTS},
        {EINVAL, ERROR_INVALID_PARAMETER},
        {ENOSPC, ERROR_DISK_FULL},
        {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
        {ENXIO, ERROR_DEV_NOT_EXIST},
        {ENODEV, ERROR_DEV_NOT_EXIST},
        {EIO, ERROR_GEN_FAILURE},
        {EPIPE, ERROR_BROKEN_PIPE},
        {ETIMEDOUT, ERROR_TIMEOUT},
        {EAGAIN, ERROR_IO_PENDING},
        {ENOTSUP, ERROR_NOT_SUPPORTED},
        {ENOTTY, ERROR_INVALID_FUNCTION},
    };
    for (const auto& row : rows)
        if (row.err == err)
            return row.code;
    return ERROR_GEN_FAILURE;
}

}  // namespace tessary
