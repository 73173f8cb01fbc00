// The library's entry points: class factory, registration and unloading.
#include "cellular/GPRSManager.h"
#include "platform/registry.h"

namespace {

const tessary::com::ClassRegistration kClasses[] = {
    tessary::com::ClassEntry<CGPRSManager>(kGPRSManagerProgId, kGPRSManagerIndependentProgId, u"GPRSManager Class"),
};

const tessary::com::ServerModule g_module({u"Cellhorn",
                                           &APPID_Cellhorn,
                                           &LIBID_Cellhorn,
                                           kClasses,
                                           sizeof kClasses / sizeof kClasses[0],
                                           u"Cellhorn 1.0 Type Library",
                                           u"1.0"});

// The GPRS connection of the connection manager's provider; RequirePw 0
// keeps it from asking the user for a password. Kept on unregistration.
const char16_t kGprsConnectionKey[] =
    u"Comm\\ConnMgr\\Providers\\{7C4B7A38-5FF7-4bc1-80F6-5DA7870BB1AA}\\Connections\\Gprs Connection";

}  // namespace

extern "C" TESSARY_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** ppv)
{
    return g_module.GetClassObject(clsid, iid, ppv);
}

extern "C" TESSARY_EXPORT HRESULT DllCanUnloadNow() { return g_module.CanUnloadNow(); }

extern "C" TESSARY_EXPORT HRESULT DllRegisterServer()
{
    HRESULT hr = g_module.RegisterServer();
    if (FAILED(hr))
        return hr;
    LONG rc = tessary::RegPutDword(HKEY_LOCAL_MACHINE, kGprsConnectionKey, u"RequirePw", 0);
    return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(rc));
}

extern "C" TESSARY_EXPORT HRESULT DllUnregisterServer() { return g_module.UnregisterServer(); }
