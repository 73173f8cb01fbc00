// The registry: a file-backed key/value store with the calls the system's
// code makes (root keys, keys with sub-keys, string, 32-bit and binary
// values). Every change is written to disk at once, atomically, so that
// another process reading the store sees either the old or the new state.
//
// The store lives in one folder: $TESSARY_REGISTRY when set, else
// $XDG_CONFIG_HOME/tessary/registry, else ~/.config/tessary/registry. Each
// root key is one text file there (HKEY_LOCAL_MACHINE.reg, ...):
//
//   tessary-registry 1
//   [Software\Tessary\Ports]
//   COM1=sz:/dev/ttyUSB0
//   Baud=dword:00002580
//   Blob=hex:01,02,ff
//
// Names compare without regard to ASCII case and keep the case they were
// created with. Deleting a key deletes its sub-keys with it.
//
// Lines that do not parse are skipped on reading. A change to such a file
// first keeps it as <name>.reg.bad; a store file that cannot be read at all
// is never written over (the change fails with ERROR_CANTREAD).
#pragma once

#include <string>

#include "platform/winerror.h"
#include "platform/wintypes.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u)))

// Value types.
#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7

// Access rights. A handle opened with 0 (the handheld platform ignored the
// argument) may read and write.
#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_ALL_ACCESS 0xF003F

#define REG_OPTION_NON_VOLATILE 0
#define REG_CREATED_NEW_KEY 1
#define REG_OPENED_EXISTING_KEY 2

LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions, REGSAM samDesired,
                     LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult, LPDWORD lpdwDisposition);
LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData);
LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData, DWORD cbData);
LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);
LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved, LPWSTR lpClass,
                   LPDWORD lpcchClass, PFILETIME lpftLastWriteTime);
LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                   LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
LONG RegFlushKey(HKEY hKey);
LONG RegCloseKey(HKEY hKey);

namespace tessary {

// The folder that holds the store (see above); read anew on every call.
std::string RegistryFolder();

// Short forms for our own code: one value under root\subKey.
// A string value read this way loses its terminating NUL.
bool RegGetString(HKEY root, const std::u16string& subKey, const std::u16string& name, std::u16string& out);
bool RegGetDword(HKEY root, const std::u16string& subKey, const std::u16string& name, DWORD& out);
LONG RegPutString(HKEY root, const std::u16string& subKey, const std::u16string& name, const std::u16string& value);
LONG RegPutDword(HKEY root, const std::u16string& subKey, const std::u16string& name, DWORD value);

// The text of a store file as it is written back after reading `text`:
// lines that do not parse dropped, names escaped, values in their written
// form. Reading the result gives the same keys and values.
std::string NormaliseRegistryText(const std::string& text);

// Names of the root keys as the store files and the command-line tool spell
// them; nullptr / false for anything else.
const char* RootKeyName(HKEY root);
bool RootKeyFromName(const std::string& name, HKEY& root);

}  // namespace tessary
