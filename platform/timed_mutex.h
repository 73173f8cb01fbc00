// The recursive, waitable mutex of the platform the system was written for,
// and the wait that keeps the user interface alive while it blocks.
//
// A mutex is taken with WaitForSingleObject (with a time-out if wanted) and
// given back with ReleaseMutex; its owner may take it again, and must give
// it back as often. A thread that ends while owning a mutex gives it up,
// and the next waiter gets it as usual (WAIT_OBJECT_0).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/event.h"

#define ERROR_NOT_OWNER 288

// The name is accepted for the argument list; named mutexes are not shared
// between processes.
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCWSTR name);
// FALSE (GetLastError ERROR_NOT_OWNER) when the calling thread does not own it.
BOOL ReleaseMutex(HANDLE mutex);

// Whether the calling thread owns the mutex (false for any other handle).
// A thread that holds a lock another thread needs must not wait for that
// thread.
bool MutexOwnedByCaller(HANDLE mutex);

// Waits for one handle. On the user-interface thread (once a pump is
// installed) the wait runs in short slices and lets the interface process
// its pending events between them, so that a window stays responsive and an
// event handler that needs the interface thread cannot deadlock the wait.
// Elsewhere it is a plain wait. true when the handle was signalled (and
// acquired), false on a time-out or a bad handle.
bool WaitWithMessagePump(HANDLE handle, DWORD milliseconds);

namespace tessary {

// An in-process mutex with a bounded wait (std::timed_mutex's interface),
// built on a plain mutex and a condition variable so that race detectors
// follow every hand-over.
class TESSARY_EXPORT TimedMutex {
public:
    TimedMutex() = default;
    TimedMutex(const TimedMutex&) = delete;
    TimedMutex& operator=(const TimedMutex&) = delete;

    void lock();
    bool try_lock();
    template <class Rep, class Period>
    bool try_lock_for(const std::chrono::duration<Rep, Period>& wait)
    {
        return try_lock_until(std::chrono::steady_clock::now() + wait);
    }
    bool try_lock_until(std::chrono::steady_clock::time_point deadline);
    void unlock();

private:
    std::mutex m_lock;
    std::condition_variable m_freed;
    bool m_held = false;
};

// Processes the interface's pending events; installed by the interface
// layer, called on the thread that installed it.
using MessagePump = void (*)();
// Installs `pump` for the calling thread (the interface thread); nullptr
// removes it.
void SetMessagePump(MessagePump pump);

}  // namespace tessary
