// The client side: initialisation, finding a class by ProgID and creating
// objects of in-process servers registered in the registry store.
//
// CoCreateInstance(clsid) reads CLSID\{clsid}\InprocServer32 (per user
// first, then HKEY_CLASSES_ROOT), loads that shared library once (it stays
// loaded until CoFreeUnusedLibraries finds it unused), asks its exported
// DllGetClassObject for the class factory and lets the factory create the
// object. Servers are free-threaded: no apartments, no marshalling; the
// object is called on whatever thread calls it.
//
// Answers to bad calls:
//   class not registered, or registered without InprocServer32  REGDB_E_CLASSNOTREG
//   only out-of-process contexts asked for                      REGDB_E_CLASSNOTREG
//   server library missing or not loadable                      CO_E_DLLNOTFOUND
//   library without DllGetClassObject                           CO_E_ERRORINDLL
//   server does not serve the class                             CLASS_E_CLASSNOTAVAILABLE
//   ProgID unknown or malformed                                 CO_E_CLASSSTRING
#pragma once

#include <cstddef>
#include <string>

#include "platform/com/com_ptr.h"
#include "platform/com/com_types.h"

#ifndef COINIT_MULTITHREADED
#define COINIT_MULTITHREADED 0x0u
#define COINIT_APARTMENTTHREADED 0x2u
#define COINIT_DISABLE_OLE1DDE 0x4u
#define COINIT_SPEED_OVER_MEMORY 0x8u
#endif

// Counting only: the first call on a thread answers S_OK, later ones
// S_FALSE; a later call with the other threading flag answers
// RPC_E_CHANGED_MODE and counts nothing. `reserved` must be null.
// Creation does not require it (the runtime has no apartments).
HRESULT CoInitializeEx(void* reserved, DWORD coInit);
HRESULT CoInitialize(void* reserved);
void CoUninitialize();

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* serverInfo, REFIID iid, void** object);
// CoCreateInstance is declared in com_ptr.h:
// HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);

// ProgID -> CLSID: the ProgID key's CLSID, or that of its CurVer.
HRESULT CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid);
// CLSID -> ProgID (task memory; free with CoTaskMemFree).
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId);
// Registry-form text, or else a ProgID.
HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid);

// Unloads every loaded server library whose DllCanUnloadNow answers S_OK.
void CoFreeUnusedLibraries();

namespace tessary::com {

// Loads the server library at `path` and calls its DllRegisterServer (or
// DllUnregisterServer); the library stays loaded for the life of the
// process. CO_E_DLLNOTFOUND when it cannot be loaded, CO_E_ERRORINDLL when
// it lacks the entry point, else the entry point's own result. A name
// ending in ".dll" stands for "lib<name in lower case>.so" in the same
// folder (a bare name: beside this module, then the library path).
HRESULT CallServerRegistration(const std::u16string& path, bool unregister = false);

// A server library by the same name rules: loaded (nullptr when it cannot
// be), an exported entry looked up by name, and unloaded again.
void* OpenServerLibrary(const std::u16string& path);
void* ServerEntry(void* library, const char* name);
void CloseServerLibrary(void* library);

// Initialisation count of the calling thread.
int ThreadInitCount();
// Number of server libraries currently loaded by CoGetClassObject.
size_t LoadedServerCount();

}  // namespace tessary::com
