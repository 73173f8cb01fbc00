// Where the program and its components lie.
//
// The program folder is the folder of the running executable; a
// component's own folder is the folder of the shared library that holds a
// given address. Paths that the system writes with backslashes
// ("ReceiveData\SortData.txt") are the same relative paths with '/'.
#pragma once

#include <string>
#include <string_view>

#include "platform/wintypes.h"

// The full path of the executable (module nullptr) or of a shared library
// loaded with dlopen (its handle), as UTF-16 with '/' separators. Returns
// the units written without the NUL; when the buffer is too small the path
// is cut to size - 1 units, NUL-terminated, and size is returned
// (GetLastError ERROR_INSUFFICIENT_BUFFER). 0 on failure.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);

namespace tessary {

// Full path of the running executable ("" when it cannot be read).
std::string ProgramPath();
// Folder of the running executable, without a trailing '/'.
std::string ProgramFolder();
// Folder of the executable or shared library that contains `address`
// (pass the address of a function or object of the module); the program
// folder when it cannot be told.
std::string ModuleFolder(const void* address);

// The folder part of a path, without the trailing separator; "." when the
// path has none. Both '/' and '\' count as separators.
std::string FolderOf(std::string_view path);
// A path as the system writes it (UTF-16, '\' separators) as a file-system
// path (UTF-8, '/').
std::string NativePath(std::u16string_view path);
// `folder` + '/' + `relative` (the latter converted with NativePath).
std::string JoinPath(const std::string& folder, std::u16string_view relative);

}  // namespace tessary
