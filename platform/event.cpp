/*
 * Implements events and waits over the shared kernel-object registry. Each event's signalled flag
 * is changed and read under WaitLock(), and a wait scans its objects under that lock and sleeps on
 * WaitCondition() until SetEvent calls NotifyWaiters(). Named events sit in a process-wide map of
 * weak pointers, so a name stays shared only while a handle holds its event.
 */
#include "platform/event.h"

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "platform/kernel_object.h"

using namespace tessary::detail;

namespace {

// The thread argument is ignored, so every thread sees and acquires the same flag.
class Event : public KernelObject {
public:
    Event(bool manual, bool signalled) : m_manual(manual), m_signalled(signalled) {}
    bool IsSignalled(std::thread::id) const override { return m_signalled; }
    // Acquiring is what lets an automatic-reset event release one waiter: the first wait that
    // finds it signalled clears it, while a manual one stays set.
    void Acquire(std::thread::id) override
    {
        if (!m_manual)
            m_signalled = false;
    }
    void Set(bool on) { m_signalled = on; }

private:
    bool m_manual;
    bool m_signalled;
};

// Named events of this process, while some handle keeps them (guarded by WaitLock()).
std::map<std::u16string, std::weak_ptr<Event>>& NamedEvents()
{
    // Allocated once and never destroyed, so the map stays usable while static objects are torn
    // down.
    static auto* events = new std::map<std::u16string, std::weak_ptr<Event>>();
    return *events;
}

}  // namespace

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name)
{
    if (!name || !*name)
        return RegisterObject(std::make_shared<Event>(manualReset != FALSE, initialState != FALSE));
    std::shared_ptr<Event> event;
    bool existed = false;
    {
        std::lock_guard<std::mutex> guard(WaitLock());
        // operator[] inserts an empty slot for a new name; an expired slot is reused, giving the
        // name a fresh event with this call's flags.
        std::weak_ptr<Event>& slot = NamedEvents()[name];
        event = slot.lock();
        existed = event != nullptr;
        if (!event) {
            event = std::make_shared<Event>(manualReset != FALSE, initialState != FALSE);
            slot = event;
        }
    }
    HANDLE handle = RegisterObject(event);
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

HANDLE OpenEventW(DWORD, BOOL, LPCWSTR name)
{
    std::shared_ptr<Event> event;
    if (name) {
        std::lock_guard<std::mutex> guard(WaitLock());
        auto found = NamedEvents().find(name);
        if (found != NamedEvents().end()) {
            event = found->second.lock();
            // All handles were closed, so the stale entry is dropped and the name reported as not
            // found.
            if (!event)
                NamedEvents().erase(found);
        }
    }
    if (!event) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return RegisterObject(event);
}

static BOOL SetState(HANDLE handle, bool on)
{
    {
        std::lock_guard<std::mutex> guard(WaitLock());
        auto event = FindObjectAs<Event>(handle);
        if (!event) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        event->Set(on);
    }
    // Waiters are woken after the lock is released; a reset wakes none, since no wait can succeed
    // because of it.
    if (on)
        NotifyWaiters();
    return TRUE;
}

BOOL SetEvent(HANDLE event) { return SetState(event, true); }
BOOL ResetEvent(HANDLE event) { return SetState(event, false); }

BOOL CloseHandle(HANDLE handle)
{
    if (RemoveObject(handle))
        return TRUE;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds)
{
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    const auto me = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(WaitLock());
    // The objects are held for the whole wait, so closing a handle meanwhile
    // does not pull an object from under the waiter.
    std::vector<std::shared_ptr<KernelObject>> objects(count);
    // A single bad handle fails the whole call before anything is acquired.
    for (DWORD i = 0; i < count; ++i) {
        objects[i] = FindObject(handles[i]);
        if (!objects[i]) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
    }
    for (;;) {
        // Nothing is acquired until one scan finds all signalled, so waitAll never takes part of
        // the set.
        if (waitAll) {
            bool all = true;
            for (const auto& object : objects)
                all = all && object->IsSignalled(me);
            if (all) {
                for (auto& object : objects)
                    object->Acquire(me);
                return WAIT_OBJECT_0;
            }
        } else {
            // Scanning from index 0 lets the lowest signalled index win.
            for (DWORD i = 0; i < count; ++i) {
                if (objects[i]->IsSignalled(me)) {
                    objects[i]->Acquire(me);
                    return WAIT_OBJECT_0 + i;
                }
            }
        }
        if (milliseconds == 0)
            return WAIT_TIMEOUT;
        // INFINITE sleeps without a deadline and rescans after any wake-up. With 100 ms and no
        // signal: one scan, a sleep to the deadline, a final scan with milliseconds now 0, then
        // WAIT_TIMEOUT.
        if (milliseconds == INFINITE) {
            WaitCondition().wait(lock);
        } else if (WaitCondition().wait_until(lock, deadline) == std::cv_status::timeout) {
            // One last look: the object may have been signalled just now.
            milliseconds = 0;
        }
    }
}
