#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/winerror.h"

namespace tessary {

int OpenRegularFile(const std::string& path, FileAccess access, int& fd, bool followLinks, int createMode)
{
    fd = -1;
    // Non-blocking, so that a FIFO without a writer (or a device waiting for
    // its line) cannot hold the open; the type is then told from the opened
    // descriptor itself.
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    flags |= access == FileAccess::Read ? O_RDONLY : O_WRONLY | O_CREAT;
    if (!followLinks)
        flags |= O_NOFOLLOW;
    int opened;
    do {
        opened = ::open(path.c_str(), flags, static_cast<mode_t>(createMode));
    } while (opened < 0 && errno == EINTR);
    if (opened < 0)
        return errno;
    int err = 0;
    struct stat st {};
    if (::fstat(opened, &st) != 0)
        err = errno;
    else if (!S_ISREG(st.st_mode))
        err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    if (!err) {
        // Only the open had to be kept from waiting.
        const int status = ::fcntl(opened, F_GETFL);
        if (status < 0 || ::fcntl(opened, F_SETFL, status & ~O_NONBLOCK) != 0)
            err = errno;
    }
    if (!err && access == FileAccess::WriteEmptied && ::ftruncate(opened, 0) != 0)
        err = errno;
    if (err) {
        ::close(opened);
        return err;
    }
    fd = opened;
    return 0;
}

int WriteToFile(int fd, std::string_view bytes)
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

int CloseFile(int fd) { return ::close(fd) == 0 ? 0 : errno; }

int ReadWholeFile(const std::string& path, std::string& out, size_t maxBytes)
{
    out.clear();
    int fd = -1;
    if (const int err = OpenRegularFile(path, FileAccess::Read, fd))
        return err;
    // The size is only a first guess: files of /proc say 0, and a file may
    // grow while it is read. At most one byte beyond the bound is read.
    const size_t limit = maxBytes < SIZE_MAX ? maxBytes + 1 : maxBytes;
    int err = 0;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        if (static_cast<unsigned long long>(st.st_size) > maxBytes)
            err = EFBIG;
        else
            out.reserve(static_cast<size_t>(st.st_size));
    }
    char buffer[8192];
    while (!err) {
        const size_t want = std::min(sizeof buffer, limit - out.size());
        const ssize_t got = ::read(fd, buffer, want);
        if (got < 0) {
            if (errno != EINTR)
                err = errno;
            continue;
        }
        if (got == 0)
            break;
        out.append(buffer, static_cast<size_t>(got));
        if (out.size() > maxBytes)
            err = EFBIG;
    }
    ::close(fd);
    if (err) {
        out.clear();
        out.shrink_to_fit();
    }
    return err;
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
        err = WriteToFile(fd, bytes);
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
    int fd = -1;
    if (OpenRegularFile(path, FileAccess::Read, fd) != 0)
        return false;
    CloseFile(fd);
    return true;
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
        {EFBIG, ERROR_FILE_TOO_LARGE},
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
