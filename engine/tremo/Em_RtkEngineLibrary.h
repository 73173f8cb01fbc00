// Where the software RTK engine comes from: its shared library, named by a
// setting, registered when a board object of the own raw board is created
// and asked for an engine object through its class factory.
//
// Setting (registry store):
//
//   HKEY_LOCAL_MACHINE\Software\Tessary\Rovina
//     RtkEngineLibrary = sz:/opt/tessary/VnTest/libsolvane.so   (the default)
//
// Only an absolute path is taken; an empty, relative or bare name falls
// back to the default, so the engine is never looked up on the library
// search path.
#pragma once

#include <string>

#include "engine/tremo/RtkEngine.h"

namespace Tessary2011 {
namespace VnParse {

class Em_RtkEngineLibrary {
public:
    static constexpr const char16_t* kSettingKey = u"Software\\Tessary\\Rovina";
    static constexpr const char16_t* kSettingValue = u"RtkEngineLibrary";
    static constexpr const char16_t* kDefaultPath = u"/opt/tessary/VnTest/libsolvane.so";

    Em_RtkEngineLibrary() = default;
    ~Em_RtkEngineLibrary();
    Em_RtkEngineLibrary(const Em_RtkEngineLibrary&) = delete;
    Em_RtkEngineLibrary& operator=(const Em_RtkEngineLibrary&) = delete;

    // The library path: the setting when it is absolute, else the default.
    static std::u16string LibraryPath();

    // Loads the library, calls its DllRegisterServer and unloads it again.
    // False (and nothing registered) when the library or the entry point is
    // missing or registration fails.
    static bool Register();

    // Loads the library and creates an engine through the class factory of
    // its DllGetClassObject. On success the library stays loaded for as
    // long as this object lives; on failure nothing stays loaded.
    HRESULT Create(IRtkEngine** engine);

    // Lets the library go: unloaded when its DllCanUnloadNow answers S_OK,
    // else kept loaded for the life of the process.
    void Unload();

private:
    void* m_library = nullptr;
};

}  // namespace VnParse
}  // namespace Tessary2011
