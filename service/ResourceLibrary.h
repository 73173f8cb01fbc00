// The receiver component's resource library ("Drumlin.dll", on this
// platform libdrumlin.so beside the component): its texts and dialog
// templates. Loaded once by the first receiver object and kept for the life
// of the process; without it no receiver object can be created.
#pragma once

#include <mutex>
#include <string>

#include "platform/wintypes.h"

class TESSARY_EXPORT ResourceLibrary {
public:
    static constexpr const char16_t* kComponentLibrary = u"Drumlin.dll";

    ResourceLibrary() = default;
    ResourceLibrary(const ResourceLibrary&) = delete;
    ResourceLibrary& operator=(const ResourceLibrary&) = delete;
    // The library stays loaded: texts handed out may still be in use.
    ~ResourceLibrary() = default;

    // Loads the library by its name (bare name: the module's own folder,
    // then the standard library path). True at once when one is loaded.
    bool Load(const char16_t* name = kComponentLibrary);
    // The module handle; nullptr before a successful Load.
    HINSTANCE Instance() const;
    // The text of string `id`; empty when the library is not loaded or has
    // no such string.
    std::u16string String(UINT id) const;

    // The component's resource instance, shared by all receiver objects.
    static ResourceLibrary& Component();

private:
    mutable std::mutex m_lock;
    HINSTANCE m_instance = nullptr;
};
