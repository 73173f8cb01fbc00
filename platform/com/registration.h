// The server side of an in-process COM server: what its four exported
// entry points do.
//
//   static const tessary::com::ClassRegistration kClasses[] = {
//       tessary::com::ClassEntry<CReceiver>(u"Rovina.Receiver.1", u"Rovina.Receiver", u"Receiver Class"),
//   };
//   static const tessary::com::ServerModule g_module({u"Rovina", &APPID_Rovina, &LIBID_Rovina, kClasses, 1});
//
//   extern "C" TESSARY_EXPORT HRESULT DllGetClassObject(REFCLSID c, REFIID i, void** p)
//   { return g_module.GetClassObject(c, i, p); }
//   extern "C" TESSARY_EXPORT HRESULT DllCanUnloadNow() { return g_module.CanUnloadNow(); }
//   extern "C" TESSARY_EXPORT HRESULT DllRegisterServer() { return g_module.RegisterServer(); }
//   extern "C" TESSARY_EXPORT HRESULT DllUnregisterServer() { return g_module.UnregisterServer(); }
//
// What registration writes, under HKEY_CLASSES_ROOT (or, per user, under
// HKEY_CURRENT_USER\Software\Classes); "(default)" is the key's unnamed
// value, every value a string:
//
//   AppID\{appid}                      (default) = server name
//   AppID\<name>.DLL                   AppID = {appid}
//   <ProgID>                           (default) = description
//   <ProgID>\CLSID                     (default) = {clsid}
//   <VersionIndependentProgID>         (default) = description
//   <VersionIndependentProgID>\CLSID   (default) = {clsid}
//   <VersionIndependentProgID>\CurVer  (default) = <ProgID>
//   CLSID\{clsid}                      (default) = description  (replaced as a whole)
//   CLSID\{clsid}\ProgID               (default) = <ProgID>
//   CLSID\{clsid}\VersionIndependentProgID  (default) = <VersionIndependentProgID>
//   CLSID\{clsid}\Programmable         (empty key)
//   CLSID\{clsid}\InprocServer32       (default) = full path of the shared library,
//                                      ThreadingModel = "Free"
//   CLSID\{clsid}\TypeLib              (default) = {libid}
//   TypeLib\{libid}\<version>          (default) = help string
//   TypeLib\{libid}\<version>\0\win32  (default) = full path of the shared library
//   TypeLib\{libid}\<version>\FLAGS    (default) = "0"
//   TypeLib\{libid}\<version>\HELPDIR  (default) = folder of the shared library
//
// Unregistration removes these keys again; the parent keys AppID, CLSID
// and TypeLib stay (TypeLib\{libid} goes when no other version is left),
// and a ProgID key that names another class is left alone.
#pragma once

#include <string>

#include "platform/com/class_factory.h"

namespace tessary::com {

struct ClassRegistration {
    const CLSID* clsid;
    CreatorFunction create;
    const OLECHAR* progId;                    // "Rovina.Receiver.1"; nullptr: none
    const OLECHAR* versionIndependentProgId;  // "Rovina.Receiver"; nullptr: none
    const OLECHAR* description;               // "Receiver Class"
    const OLECHAR* threadingModel;            // "Free"
};

// The row of class T (a CComCoClass with its CLSID).
template <class T>
ClassRegistration ClassEntry(const OLECHAR* progId, const OLECHAR* versionIndependentProgId, const OLECHAR* description,
                             const OLECHAR* threadingModel = u"Free")
{
    return {&T::GetObjectCLSID(), &CreateComObject<T>, progId, versionIndependentProgId, description, threadingModel};
}

struct ServerDescription {
    const OLECHAR* name;  // "Rovina": the AppID's text and the "Rovina.DLL" key
    const GUID* appId;    // nullptr: no AppID keys
    const GUID* libId;    // nullptr: no TypeLib value
    const ClassRegistration* classes;
    size_t classCount;
    // The type library (a resource of the library, id 1), registered when
    // both are given: "Rovina 1.0 TypeLib", "1.0".
    const OLECHAR* typeLibHelpString = nullptr;
    const OLECHAR* typeLibVersion = nullptr;
};

class ServerModule {
public:
    explicit ServerModule(const ServerDescription& description) : m_description(description) {}

    // DllGetClassObject: a class factory of a class of this server;
    // CLASS_E_CLASSNOTAVAILABLE for any other CLSID.
    HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** ppv) const;
    // DllCanUnloadNow: S_OK when no object, factory or server lock of this
    // library is alive, else S_FALSE.
    HRESULT CanUnloadNow() const;
    // DllRegisterServer / DllUnregisterServer. A registry failure comes
    // back as HRESULT_FROM_WIN32 of its code.
    HRESULT RegisterServer(bool perUser = false) const;
    HRESULT UnregisterServer(bool perUser = false) const;
    // DllInstall: install registers (and unregisters again when that
    // fails), uninstall unregisters; a command line beginning with "user"
    // (any case) registers per user.
    HRESULT Install(BOOL install, LPCOLESTR commandLine) const;

    // Full path of the shared library (or program) this module is part of.
    std::u16string ModulePath() const;

private:
    bool HasTypeLibrary() const;
    std::u16string TypeLibKey() const;

    ServerDescription m_description;
};

}  // namespace tessary::com
