/*
 * Keeps one count of live objects and locks for each shared library, and answers QueryInterface by
 * walking a class's interface table. The first row of that table doubles as the object's identity,
 * and the count is what the server's unload check reads.
 */
#include "platform/com/object.h"

namespace tessary::com {

namespace {
// Hidden (the library is built with hidden visibility): one count per
// shared library, even where several link this runtime.
std::atomic<LONG> g_moduleLocks{0};
}  // namespace

void ModuleLock() { ++g_moduleLocks; }

void ModuleUnlock() { --g_moduleLocks; }

LONG ModuleLockCount() { return g_moduleLocks.load(); }

HRESULT QueryInterfaceFromTable(void* object, const InterfaceEntry* entries, REFIID iid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // A table whose first row is already the terminator answers nothing, not even IUnknown.
    if (!object || !entries || !entries[0].iid)
        return E_NOINTERFACE;
    const InterfaceEntry* hit = nullptr;
    // IUnknown always maps to the first row, so every IUnknown query on an object yields the same
    // identity pointer, whatever order the other rows are in.
    if (iid == IID_IUnknown) {
        hit = &entries[0];
    } else {
        for (const InterfaceEntry* e = entries; e->iid; ++e) {
            if (*e->iid == iid) {
                hit = e;
                break;
            }
        }
    }
    if (!hit)
        return E_NOINTERFACE;
    void* p = hit->cast(object);
    // The interface handed back carries one new reference, which the caller must Release.
    static_cast<IUnknown*>(p)->AddRef();
    *ppv = p;
    return S_OK;
}

IUnknown* IdentityFromTable(void* object, const InterfaceEntry* entries)
{
    if (!object || !entries || !entries[0].iid)
        return nullptr;
    return static_cast<IUnknown*>(entries[0].cast(object));
}

}  // namespace tessary::com
