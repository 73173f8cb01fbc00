// Small file helpers over the POSIX calls: whole-file reads, atomic
// replacement of settings files and creation of folder chains.
#pragma once

#include <string>
#include <string_view>

#include "platform/wintypes.h"

namespace tessary {

// Reads the whole file into `out`. Returns 0, or the errno of the failure.
int ReadWholeFile(const std::string& path, std::string& out);

// Replaces `path` by a file holding exactly `bytes`: the bytes go to a
// temporary file in the same folder, are flushed to the disk, and the
// temporary file is then renamed over `path`. A reader sees either the old
// or the new content, never a part. Returns 0, or the errno of the failure
// (the old file is then left as it was).
int WriteFileAtomically(const std::string& path, std::string_view bytes, int mode = 0600);

// A settings file that could not be read is never written over without a
// copy: these keep it as `<path>.bad` (replacing an older copy) and report
// the damage on the standard error stream.
// MoveDamagedFile renames the file; true when nothing is left at `path`
// (also when there was no file).
bool MoveDamagedFile(const std::string& path);
// KeepDamagedCopy writes `bytes` (the file as read) to `<path>.bad`, mode
// 0600. Returns 0 or the errno of the failure.
int KeepDamagedCopy(const std::string& path, std::string_view bytes);

// Creates `path` and every missing parent folder. Returns 0 or an errno.
int MakeDirectories(const std::string& path, int mode = 0700);

// Maps an errno value to the platform's error code (ERROR_FILE_NOT_FOUND ...).
DWORD ErrorFromErrno(int err);

}  // namespace tessary
