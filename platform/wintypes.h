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
