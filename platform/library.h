// Shared libraries loaded at run time, and the string tables they export.
//
// A library is named as the system names it: "Drumlin.dll" is the shared
// library "libdrumlin.so". A bare name is looked up first in the folder of
// the platform library itself (which lies beside the component and the
// program), then on the standard library path; the current directory is
// never searched. A name with a folder is loaded from that folder only; a name
// that does not end in ".dll" is used as it stands.
//
// A resource library exports its string table as one plain-name function:
//
//   extern "C" const char16_t* GetStringResource(UINT id);
//
// returning the NUL-terminated text of `id`, or nullptr when the table has
// no such string. The texts live as long as the library stays loaded.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

using FARPROC = void (*)();

// The name of the string-table export of a resource library.
#define TESSARY_STRING_TABLE_EXPORT "GetStringResource"
using StringTableFunction = const char16_t* (*)(UINT id);

// The library's handle (each load counts; FreeLibrary gives one back), or
// nullptr (GetLastError ERROR_MOD_NOT_FOUND) when it cannot be loaded.
HMODULE LoadLibraryW(LPCWSTR name);
// A plain-name export of a loaded library; nullptr (GetLastError
// ERROR_PROC_NOT_FOUND) when it has none.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);

// The text of string `id` of `instance` (a library handle; nullptr is the
// program itself). With a buffer: copies at most size - 1 units and a NUL,
// returns the units copied, 0 when the string does not exist. With size 0:
// `buffer` receives a read-only pointer to the text (not NUL-terminated
// for the caller's purposes) and the text's length is returned.
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int size);

namespace tessary {

// The text of string `id` of `instance`; empty when it does not exist.
std::u16string LoadResourceString(HINSTANCE instance, UINT id);

// The file names tried, in order, for a library name (see above).
std::vector<std::string> LibraryCandidates(const std::u16string& name);

}  // namespace tessary
