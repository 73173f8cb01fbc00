// Waitable objects behind HANDLE values: events, mutexes and threads share
// one handle table and one wait machinery, so that a single wait can cover
// objects of several kinds (a thread's end and a stop event, say).
//
// Handle values are never reused: a handle that was closed stays invalid
// and never names a newer object.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/wintypes.h"

namespace tessary {
namespace detail {

class KernelObject {
public:
    virtual ~KernelObject() = default;
    // Both are called with WaitLock() held.
    virtual bool IsSignalled(std::thread::id waiter) const = 0;
    // A wait on the object was satisfied for `waiter`: an automatic-reset
    // event resets, a mutex becomes owned.
    virtual void Acquire(std::thread::id waiter) { (void)waiter; }
};

// Guards the state of every waitable object and the handle table.
std::mutex& WaitLock();
// Wakes every waiting thread to test its objects again. Call after a state
// change, with or without WaitLock() held.
void NotifyWaiters();
std::condition_variable& WaitCondition();

// Takes the handle out of the table; false for an unknown handle.
bool RemoveObject(HANDLE handle);

HANDLE RegisterObject(std::shared_ptr<KernelObject> object);
// The object behind a handle (nullptr for an unknown handle). Call with
// WaitLock() held.
std::shared_ptr<KernelObject> FindObject(HANDLE handle);
template <class T>
std::shared_ptr<T> FindObjectAs(HANDLE handle)
{
    return std::dynamic_pointer_cast<T>(FindObject(handle));
}

}  // namespace detail
}  // namespace tessary
