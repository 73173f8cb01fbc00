/*
 * One module handle guarded by a mutex, so any thread may call Load, Instance or String; the first
 * successful load is kept for good.
 */
#include "service/ResourceLibrary.h"

#include "platform/library.h"

bool ResourceLibrary::Load(const char16_t* name)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_instance)
        return true;
    if (!name)
        return false;
    m_instance = LoadLibraryW(name);
    return m_instance != nullptr;
}

HINSTANCE ResourceLibrary::Instance() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_instance;
}

std::u16string ResourceLibrary::String(UINT id) const
{
    // The lock is released once Instance returns, so it is not held while the text is read.
    const HINSTANCE instance = Instance();
    if (!instance)
        return {};
    return tessary::LoadResourceString(instance, id);
}

ResourceLibrary& ResourceLibrary::Component()
{
    // Never deleted, so no destructor runs at exit.
    static auto* component = new ResourceLibrary();  // lives as long as the texts it hands out
    return *component;
}
