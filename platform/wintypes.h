// Integer widths and small handle types of the platform the system was
// written for. Every DWORD/LONG/BOOL that crosses a record, a callback or a
// COM signature is 32 bits here, whatever `long` is on this machine.
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using ULONG = uint32_t;
using LONG = int32_t;
using INT = int32_t;
using SHORT = int16_t;
using USHORT = uint16_t;
using BOOL = int32_t;
using BOOLEAN = uint8_t;
using CHAR = char;
using UCHAR = uint8_t;
using WCHAR = char16_t;
using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPVOID = void*;
using LPCVOID = const void*;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using DWORD_PTR = uintptr_t;
using UINT_PTR = uintptr_t;
using LONG_PTR = intptr_t;
using PBYTE = BYTE*;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;
using LPLONG = LONG*;
using LPBOOL = BOOL*;

// Kernel object handles (events, threads, ports) are opaque pointers of our
// own; INVALID_HANDLE_VALUE is the all-ones value as on the original platform.
using HANDLE = void*;
using LPHANDLE = HANDLE*;
// A loaded module: nullptr for the executable, else a shared library's
// dlopen handle.
using HINSTANCE = void*;
using HMODULE = void*;
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))

// 100-ns intervals since 1601-01-01, split into two 32-bit halves.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
using PFILETIME = FILETIME*;
using LPFILETIME = FILETIME*;

// Accepted for the argument lists of the creating calls; nothing reads it.
struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

static_assert(sizeof(DWORD) == 4 && sizeof(LONG) == 4 && sizeof(BOOL) == 4, "32-bit Win32 widths");
static_assert(sizeof(WORD) == 2 && sizeof(WCHAR) == 2, "16-bit WORD and WCHAR");

// Symbols that leave a shared library (classes exported by decorated name,
// plain-name functions) are marked with this.
#define TESSARY_EXPORT __attribute__((visibility("default")))
