// The component's entry points as an in-process COM server:
//
//   DllGetClassObject    class factory of Receiver ("Rovina.Receiver.1")
//   DllCanUnloadNow      S_OK when no object, factory or server lock is alive
//   DllRegisterServer    writes the AppID, ProgID, CLSID and TypeLib keys
//   DllUnregisterServer  removes them again (AppID and CLSID parents stay)
//   DllInstall           install: register (unregister again on failure);
//                        uninstall: unregister; "user..." registers per user
//
// GPSPosition, GPSConstellation and DGPSSettings are made by the receiver
// only and have no class factory. The receiver makes its DGPS settings
// object through the correction sources; that is wired here, once, before
// the first class object is handed out.
#include <mutex>

#include "corrections/CDGPSSettings.h"
#include "platform/com/com.h"
#include "service/CReceiver.h"
#include "service/ReceiverInterfaces.h"

namespace {

const tessary::com::ClassRegistration kClasses[] = {
    tessary::com::ClassEntry<CReceiver>(kReceiverProgId, kReceiverIndependentProgId, u"Receiver Class"),
};

const tessary::com::ServerModule g_module({u"Rovina",
                                           &APPID_Rovina,
                                           &LIBID_Rovina,
                                           kClasses,
                                           sizeof kClasses / sizeof kClasses[0],
                                           u"Rovina 1.0 TypeLib",
                                           u"1.0"});

void WireDGPSSettings()
{
    static std::once_flag once;
    std::call_once(once, [] {
        DGPSSettingsHooks hooks;
        hooks.create = &CDGPSSettings::CreateLink;
        hooks.query = &CDGPSSettings::QueryLink;
        SetDGPSSettingsHooks(hooks);
    });
}

}  // namespace

extern "C" TESSARY_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** ppv)
{
    WireDGPSSettings();
    return g_module.GetClassObject(clsid, iid, ppv);
}

extern "C" TESSARY_EXPORT HRESULT DllCanUnloadNow() { return g_module.CanUnloadNow(); }

extern "C" TESSARY_EXPORT HRESULT DllRegisterServer() { return g_module.RegisterServer(); }

extern "C" TESSARY_EXPORT HRESULT DllUnregisterServer() { return g_module.UnregisterServer(); }

extern "C" TESSARY_EXPORT HRESULT DllInstall(BOOL install, LPCOLESTR commandLine)
{
    return g_module.Install(install, commandLine);
}
