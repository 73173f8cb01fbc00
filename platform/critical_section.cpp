/*
 * Backs each Win32 critical section with a heap std::recursive_mutex, so the thread holding it may
 * enter again; calls on a null or uninitialized section do nothing.
 */
#include "platform/critical_section.h"

void InitializeCriticalSection(LPCRITICAL_SECTION cs)
{
    // Initializing twice keeps the first mutex.
    if (cs && !cs->impl)
        cs->impl = new std::recursive_mutex;
}

void DeleteCriticalSection(LPCRITICAL_SECTION cs)
{
    if (cs) {
        delete cs->impl;
        cs->impl = nullptr;
    }
}

void EnterCriticalSection(LPCRITICAL_SECTION cs)
{
    if (cs && cs->impl)
        cs->impl->lock();
}

void LeaveCriticalSection(LPCRITICAL_SECTION cs)
{
    if (cs && cs->impl)
        cs->impl->unlock();
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) { return (cs && cs->impl && cs->impl->try_lock()) ? TRUE : FALSE; }
