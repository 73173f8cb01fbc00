// Small file helpers over the POSIX calls: whole-file reads, atomic
// replacement of settings files and creation of folder chains.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/wintypes.h"

namespace tessary {

// Settings, profiles, keys and texts are read from regular files only, and
// a file is never opened in a way that waits: a FIFO, a device, a socket or
// a folder in the file's place (or a link to one) is refused at once, with
// EISDIR for a folder and EINVAL for the rest, so that no program stops in
// open() or reads a device without end. A link to a regular file is
// followed unless the caller asks otherwise.
enum class FileAccess {
    Read,
    Write,         // created (with the given mode) when missing
    WriteEmptied,  // the same, and emptied
};
constexpr bool kFollowLinks = true;
constexpr bool kNoLinks = false;  // a link at the name fails with ELOOP
// Opens `path`; 0 and the descriptor in `fd` (close it with CloseFile), or
// the errno of the failure (`fd` is -1 then).
int OpenRegularFile(const std::string& path, FileAccess access, int& fd, bool followLinks = kFollowLinks,
                    int createMode = 0600);
// Writes all of `bytes` at the descriptor's position: 0, or the errno of the
// failure (a full disk gives ENOSPC; part of the bytes may be written then).
int WriteToFile(int fd, std::string_view bytes);
// Closes a descriptor of OpenRegularFile: 0, or the errno of the failure.
int CloseFile(int fd);

// The largest file ReadWholeFile takes unless its caller names a bound of
// its own kind.
constexpr size_t kWholeFileLimit = size_t{16} << 20;
// Reads the whole of a regular file (see OpenRegularFile) into `out`, at
// most `maxBytes`: a longer file is refused with EFBIG. Returns 0, or the
// errno of the failure (`out` is empty then).
int ReadWholeFile(const std::string& path, std::string& out, size_t maxBytes = kWholeFileLimit);

// Replaces `path` by a file holding exactly `bytes`: the bytes go to a
// temporary file in the same folder, are flushed to the disk, and the
// temporary file is then renamed over `path`. A reader sees either the old
// or the new content, never a part. Returns 0, or the errno of the failure
// (the old file is then left as it was).
int WriteFileAtomically(const std::string& path, std::string_view bytes, int mode = 0600);

// A settings file that could not be read is never written over without a
// copy: these keep it beside itself and report the damage on the standard
// error stream. Copies never replace one another: the first damage is kept
// as `<path>.bad`, the next ones as `<path>.bad.1` ... `<path>.bad.9`, each
// under the first of these names that is free. With all ten taken, the
// newest damage replaces `<path>.bad.9`, so the earliest copies stay and the
// latest is always there.
constexpr int kDamagedCopies = 10;
// The name of copy `index` (0: `<path>.bad`, n: `<path>.bad.n`).
std::string DamagedCopyName(const std::string& path, int index);
// MoveDamagedFile renames the file to the next copy name; true when nothing
// is left at `path` (also when there was no file). Only a file that can be
// read is moved: a folder, or a file that cannot be opened at the moment,
// stays where it is (false).
bool MoveDamagedFile(const std::string& path);
// KeepDamagedCopy writes `bytes` (the file as read) under the next copy name,
// mode 0600. Returns 0 or the errno of the failure.
int KeepDamagedCopy(const std::string& path, std::string_view bytes);

// True when nothing at all is at `path` (no file, folder or link); false
// also when that cannot be told.
bool PathIsFree(const std::string& path);

// Creates `path` and every missing parent folder. Returns 0 or an errno.
int MakeDirectories(const std::string& path, int mode = 0700);

// Maps an errno value to the platform's error code (ERROR_FILE_NOT_FOUND ...).
DWORD ErrorFromErrno(int err);

}  // namespace tessary
