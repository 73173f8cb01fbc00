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

// Creates `path` and every missing parent folder. Returns 0 or an errno.
int MakeDirectories(const std::string& path, int mode = 0700);

// Maps an errno value to the platform's error code (ERROR_FILE_NOT_FOUND ...).
DWORD ErrorFromErrno(int err);

}  // namespace tessary
