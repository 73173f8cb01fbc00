/*
 * Loads the dialog library on first lookup under a lock and finds its entries; the shared instance
 * is the file beside the module holding Component.
 */
#include "service/DialogLibrary.h"

#include "platform/folders.h"
#include "platform/text.h"

DialogLibrary::DialogLibrary(std::string path) : m_path(std::move(path)) {}

FARPROC DialogLibrary::Find(const char* name)
{
    if (!name)
        return nullptr;
    HMODULE module = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_module && !m_path.empty())
            m_module = LoadLibraryW(tessary::Utf8ToUtf16(m_path).c_str());
        module = m_module;
    }
    // GetProcAddress runs outside the lock, since m_module is only ever set from null to a loaded
    // module and is never freed here.
    return module ? GetProcAddress(module, name) : nullptr;
}

DialogLibrary& DialogLibrary::Component()
{
    // Never freed: the toolkit it loads must not go before the program ends.
    static auto* component = new DialogLibrary(
        tessary::ModuleFolder(reinterpret_cast<const void*>(&DialogLibrary::Component)) + "/" + kFileName);
    return *component;
}
