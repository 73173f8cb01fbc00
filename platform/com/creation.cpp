/*
 * Carries out object creation with dlopen: a class identifier is looked up under the classes key,
 * its InprocServer32 value names a shared library, and that library's DllGetClassObject yields the
 * class factory. Loaded libraries are cached by registered path in one map guarded by a recursive
 * mutex; CoGetClassObject loads and calls into them under that lock, and CoFreeUnusedLibraries
 * closes those whose DllCanUnloadNow answers S_OK. CoCreateInstance is CoGetClassObject for
 * IClassFactory followed by CreateInstance. Initialization is only a per-thread count and
 * threading model.
 */
#include "platform/com/creation.h"

#include <dlfcn.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/class_factory.h"
#include "platform/com/class_registry.h"
#include "platform/text.h"

namespace tessary::com {

namespace {

using GetClassObjectFunction = HRESULT (*)(REFCLSID, REFIID, void**);
using CanUnloadNowFunction = HRESULT (*)();

struct LoadedServer {
    void* handle;
    GetClassObjectFunction getClassObject;
    CanUnloadNowFunction canUnloadNow;  // optional
};

// Server libraries loaded so far, by the path they were registered with.
// Recursive: a server's DllGetClassObject may itself create objects.
std::recursive_mutex g_serversLock;
std::map<std::u16string, LoadedServer>& Servers()
{
    // Never deleted, so the map is still there while other static objects are destroyed at exit.
    static auto* servers = new std::map<std::u16string, LoadedServer>();  // lives as long as the libraries
    return *servers;
}

thread_local int t_initCount = 0;
thread_local DWORD t_initModel = COINIT_MULTITHREADED;

// Where to look for a server library. A name ending in ".dll" is the
// Windows-style name of the shared library "lib<name in lower case>.so":
// with a folder it is looked for in that folder; bare, beside this module
// first and then on the standard library path. Any other path is used as
// it stands (backslashes read as slashes).
std::vector<std::string> Candidates(const std::u16string& registered)
{
    std::string path = Utf16ToUtf8(registered);
    for (char& c : path)
        if (c == '\\')
            c = '/';
    const size_t slash = path.rfind('/');
    std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    std::string lower = name;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    // Names of four characters or fewer, such as ".dll" alone, are used as they stand. Example:
    // "\opt\tools\Receiver.DLL" becomes "/opt/tools/Receiver.DLL", its lower-case name
    // "receiver.dll" gives "libreceiver.so", and since a folder is present the one candidate is
    // "/opt/tools/libreceiver.so".
    if (lower.size() <= 4 || lower.compare(lower.size() - 4, 4, ".dll") != 0)
        return {path};
    const std::string so = "lib" + lower.substr(0, lower.size() - 4) + ".so";
    if (slash != std::string::npos)
        return {path.substr(0, slash + 1) + so};
    std::vector<std::string> out;
    Dl_info info{};
    // dladdr on a function of this module yields the file it was loaded from, so a bare
    // "Receiver.dll" tries "<that folder>/libreceiver.so" first and then "libreceiver.so" through
    // dlopen's own search.
    if (dladdr(reinterpret_cast<const void*>(&Candidates), &info) && info.dli_fname) {
        std::string own(info.dli_fname);
        size_t ownSlash = own.rfind('/');
        if (ownSlash != std::string::npos)
            out.push_back(own.substr(0, ownSlash + 1) + so);
    }
    out.push_back(so);
    return out;
}

void* OpenLibrary(const std::u16string& path)
{
    // The first candidate that opens wins; RTLD_NOW resolves every symbol at load, so unresolved
    // references fail here rather than at a later call.
    for (const std::string& candidate : Candidates(path))
        if (void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL))
            return handle;
    return nullptr;
}

// The loaded server of `registered`, loading it the first time.
HRESULT LoadServer(const std::u16string& registered, LoadedServer& server)
{
    // Callers hold g_serversLock around this lookup and insert. A failed load is not cached, so
    // the next call tries again.
    auto& servers = Servers();
    auto it = servers.find(registered);
    if (it != servers.end()) {
        server = it->second;
        return S_OK;
    }
    void* handle = OpenLibrary(registered);
    if (!handle)
        return CO_E_DLLNOTFOUND;
    auto get = reinterpret_cast<GetClassObjectFunction>(dlsym(handle, "DllGetClassObject"));
    if (!get) {
        dlclose(handle);
        return CO_E_ERRORINDLL;
    }
    auto canUnload = reinterpret_cast<CanUnloadNowFunction>(dlsym(handle, "DllCanUnloadNow"));
    server = LoadedServer{handle, get, canUnload};
    servers.emplace(registered, server);
    return S_OK;
}

HRESULT ServerPathOf(REFCLSID clsid, std::u16string& path)
{
    const std::u16string key = u"CLSID\\" + GuidToString(clsid);
    // The default value of CLSID\{...}\InprocServer32; an empty path counts as not registered.
    if (!ReadClassesValue(key + u"\\InprocServer32", u"", path) || path.empty())
        return REGDB_E_CLASSNOTREG;
    return S_OK;
}

HRESULT ProgIdToClsid(const std::u16string& progId, CLSID& clsid, int depth)
{
    if (!IsValidProgId(progId))
        return CO_E_CLASSSTRING;
    std::u16string text;
    // At most one hop through CurVer, and never to itself: "App.Receiver" with CurVer
    // "App.Receiver.1" resolves through the latter's CLSID value, but a CurVer found at depth 1 is
    // not followed.
    if (ReadClassesValue(progId + u"\\CLSID", u"", text))
        return ParseGuid(text, &clsid) ? S_OK : CO_E_CLASSSTRING;
    // A version-independent ProgID may name its class only through CurVer.
    if (depth == 0 && ReadClassesValue(progId + u"\\CurVer", u"", text) && text != progId)
        return ProgIdToClsid(text, clsid, depth + 1);
    return CO_E_CLASSSTRING;
}

}  // namespace

int ThreadInitCount() { return t_initCount; }

void* OpenServerLibrary(const std::u16string& path) { return OpenLibrary(path); }

void* ServerEntry(void* library, const char* name) { return library && name ? dlsym(library, name) : nullptr; }

void CloseServerLibrary(void* library)
{
    if (library)
        dlclose(library);
}

HRESULT CallServerRegistration(const std::u16string& path, bool unregister)
{
    // Neither looked up in nor added to the server map, so CoFreeUnusedLibraries never sees this
    // handle.
    void* handle = OpenLibrary(path);
    if (!handle)
        return CO_E_DLLNOTFOUND;
    // The library stays loaded for the life of the process.
    using Entry = HRESULT (*)();
    auto entry = reinterpret_cast<Entry>(dlsym(handle, unregister ? "DllUnregisterServer" : "DllRegisterServer"));
    if (!entry)
        return CO_E_ERRORINDLL;
    return entry();
}

size_t LoadedServerCount()
{
    std::lock_guard<std::recursive_mutex> guard(g_serversLock);
    return Servers().size();
}

}  // namespace tessary::com

using namespace tessary::com;

HRESULT CoInitializeEx(void* reserved, DWORD coInit)
{
    if (reserved)
        return E_INVALIDARG;
    // Only the apartment bit of coInit is kept. The first call on a thread answers S_OK and later
    // ones with the same model S_FALSE, each raising the count; a call with the other model while
    // the count is above zero gives RPC_E_CHANGED_MODE and counts nothing.
    const DWORD model = coInit & COINIT_APARTMENTTHREADED;
    if (t_initCount > 0 && model != t_initModel)
        return RPC_E_CHANGED_MODE;
    t_initModel = model;
    return t_initCount++ == 0 ? S_OK : S_FALSE;
}

HRESULT CoInitialize(void* reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize()
{
    // Extra calls leave the count at zero; no library is unloaded and no object released here.
    if (t_initCount > 0)
        --t_initCount;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* /*serverInfo*/, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // There is no initialization check: creation works whether or not CoInitializeEx ran on this
    // thread.
    if (!(context & CLSCTX_INPROC))
        return REGDB_E_CLASSNOTREG;  // only in-process servers exist here
    std::u16string path;
    HRESULT hr = ServerPathOf(clsid, path);
    if (FAILED(hr))
        return hr;
    std::lock_guard<std::recursive_mutex> guard(g_serversLock);
    LoadedServer server{};
    hr = LoadServer(path, server);
    if (FAILED(hr))
        return hr;
    // Called under the lock, so that CoFreeUnusedLibraries cannot unload
    // the library in between; the factory then locks its module.
    return server.getClassObject(clsid, iid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    CComPtr<IClassFactory> factory;
    HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr))
        return hr;
    // A server may report success yet leave the pointer null; that becomes a failure instead of a
    // call through null. The factory's reference is dropped when `factory` goes out of scope.
    if (!factory)
        return E_UNEXPECTED;
    return factory->CreateInstance(outer, iid, object);
}

HRESULT CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid)
{
    if (!progId || !clsid)
        return E_POINTER;
    *clsid = CLSID_NULL;
    CLSID found{};
    HRESULT hr = ProgIdToClsid(progId, found, 0);
    if (SUCCEEDED(hr))
        *clsid = found;
    return hr;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId)
{
    if (!progId)
        return E_POINTER;
    *progId = nullptr;
    std::u16string text;
    if (!ReadClassesValue(u"CLSID\\" + GuidToString(clsid) + u"\\ProgID", u"", text) || text.empty())
        return REGDB_E_CLASSNOTREG;
    // The copy includes the terminating NUL; the caller frees it with CoTaskMemFree.
    auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
    if (!out)
        return E_OUTOFMEMORY;
    std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(OLECHAR));
    *progId = out;
    return S_OK;
}

HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid)
{
    if (!text || !clsid)
        return E_POINTER;
    // Text opening with a brace must be the full registry form; anything else is taken as a
    // ProgID.
    if (text[0] == u'{')
        return ParseGuid(text, clsid) ? S_OK : CO_E_CLASSSTRING;
    return CLSIDFromProgID(text, clsid);
}

void CoFreeUnusedLibraries()
{
    std::lock_guard<std::recursive_mutex> guard(g_serversLock);
    auto& servers = Servers();
    for (auto it = servers.begin(); it != servers.end();) {
        // Libraries that do not export DllCanUnloadNow are never closed; erase returns the next
        // entry, so the walk goes on after a removal.
        if (it->second.canUnloadNow && it->second.canUnloadNow() == S_OK) {
            dlclose(it->second.handle);
            it = servers.erase(it);
        } else {
            ++it;
        }
    }
}
