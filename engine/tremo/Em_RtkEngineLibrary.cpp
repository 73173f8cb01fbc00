/*
 * Locates the RTK engine's server library through a registry setting, then either registers it or
 * gets an engine from its class factory. Register opens and closes the library within one call.
 * Create keeps the library handle in m_library on success, first letting go of any earlier handle
 * through Unload, which the destructor also calls.
 */
#include "engine/tremo/Em_RtkEngineLibrary.h"

#include "platform/com/class_factory.h"
#include "platform/com/creation.h"
#include "platform/registry.h"

namespace Tessary2011 {
namespace VnParse {

Em_RtkEngineLibrary::~Em_RtkEngineLibrary() { Unload(); }

std::u16string Em_RtkEngineLibrary::LibraryPath()
{
    std::u16string path;
    // Only a non-empty value starting with '/' counts; a missing, empty or relative value gives
    // kDefaultPath.
    if (tessary::RegGetString(HKEY_LOCAL_MACHINE, kSettingKey, kSettingValue, path) && !path.empty() && path[0] == u'/')
        return path;
    return kDefaultPath;
}

bool Em_RtkEngineLibrary::Register()
{
    void* library = tessary::com::OpenServerLibrary(LibraryPath());
    if (library == nullptr)
        return false;
    const auto entry = reinterpret_cast<RtkDllRegisterServer>(tessary::com::ServerEntry(library, "DllRegisterServer"));
    const bool ok = entry != nullptr && SUCCEEDED(entry());
    // Closed whether registration succeeded or not, since nothing of the library is used
    // afterwards.
    tessary::com::CloseServerLibrary(library);
    return ok;
}

HRESULT Em_RtkEngineLibrary::Create(IRtkEngine** engine)
{
    if (engine == nullptr)
        return E_POINTER;
    *engine = nullptr;
    void* library = tessary::com::OpenServerLibrary(LibraryPath());
    if (library == nullptr)
        return CO_E_DLLNOTFOUND;
    const auto getClass =
        reinterpret_cast<RtkDllGetClassObject>(tessary::com::ServerEntry(library, "DllGetClassObject"));
    if (getClass == nullptr) {
        tessary::com::CloseServerLibrary(library);
        return CO_E_ERRORINDLL;
    }
    IClassFactory* factory = nullptr;
    HRESULT hr = getClass(CLSID_RtkEngine, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    // A success code with a null factory would otherwise be dereferenced on the next line.
    if (SUCCEEDED(hr) && factory == nullptr)
        hr = E_UNEXPECTED;
    if (SUCCEEDED(hr)) {
        hr = factory->CreateInstance(nullptr, IID_IRtkEngine, reinterpret_cast<void**>(engine));
        factory->Release();
        if (SUCCEEDED(hr) && *engine == nullptr)
            hr = E_UNEXPECTED;
    }
    // On any failure the library is closed, so nothing stays loaded and *engine is null.
    if (FAILED(hr)) {
        *engine = nullptr;
        tessary::com::CloseServerLibrary(library);
        return hr;
    }
    // A library kept by an earlier Create is let go before the new handle replaces it.
    Unload();
    m_library = library;
    return S_OK;
}

// As the component runtime does with its servers: a library that does not
// answer DllCanUnloadNow with S_OK (objects or threads of it may still be
// alive) stays loaded for the life of the process.
void Em_RtkEngineLibrary::Unload()
{
    if (m_library == nullptr)
        return;
    using CanUnload = HRESULT (*)();
    const auto canUnload = reinterpret_cast<CanUnload>(tessary::com::ServerEntry(m_library, "DllCanUnloadNow"));
    if (canUnload != nullptr && canUnload() == S_OK)
        tessary::com::CloseServerLibrary(m_library);
    // Forgotten even when it stays loaded, so a second Unload does nothing.
    m_library = nullptr;
}

}  // namespace VnParse
}  // namespace Tessary2011
