#include "platform/timed_mutex.h"

#include <atomic>
#include <chrono>
#include <vector>

#include "platform/kernel_object.h"

using namespace tessary::detail;

namespace {

class Mutex;

// The mutexes the calling thread owns. When a thread ends while it still
// owns some (a worker that stopped on an error), they are released, so
// that the next waiter gets them instead of waiting forever.
struct Owned {
    std::vector<std::weak_ptr<Mutex>> mutexes;
    ~Owned();
};
thread_local Owned t_owned;

class Mutex : public KernelObject, public std::enable_shared_from_this<Mutex> {
public:
    bool IsSignalled(std::thread::id waiter) const override { return m_count == 0 || m_owner == waiter; }
    void Acquire(std::thread::id waiter) override
    {
        if (m_count++ == 0) {
            m_owner = waiter;
            t_owned.mutexes.push_back(weak_from_this());
        }
    }
    bool Release(std::thread::id caller)
    {
        if (m_count == 0 || m_owner != caller)
            return false;
        if (--m_count == 0)
            Forget();
        return true;
    }
    bool OwnedBy(std::thread::id caller) const { return m_count != 0 && m_owner == caller; }
    // With WaitLock() held, on the owner's thread as it ends.
    void Abandon(std::thread::id caller)
    {
        if (m_count != 0 && m_owner == caller) {
            m_count = 0;
            m_owner = std::thread::id();
        }
    }

private:
    void Forget()
    {
        m_owner = std::thread::id();
        auto& list = t_owned.mutexes;
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (it->lock().get() == this) {
                list.erase(it);
                break;
            }
        }
    }

    std::thread::id m_owner;
    uint32_t m_count = 0;
};

Owned::~Owned()
{
    if (mutexes.empty())
        return;
    {
        std::lock_guard<std::mutex> guard(WaitLock());
        for (auto& weak : mutexes)
            if (auto mutex = weak.lock())
                mutex->Abandon(std::this_thread::get_id());
    }
    NotifyWaiters();
}

struct Pump {
    std::atomic<tessary::MessagePump> pump{nullptr};
    std::atomic<std::thread::id> thread{};
};
Pump g_pump;

// How long the interface may go without processing its events while its
// thread waits.
constexpr DWORD kSliceMs = 10;

}  // namespace

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR)
{
    auto mutex = std::make_shared<Mutex>();
    if (initialOwner)
        mutex->Acquire(std::this_thread::get_id());
    return RegisterObject(std::move(mutex));
}

BOOL ReleaseMutex(HANDLE handle)
{
    bool released = false;
    {
        std::lock_guard<std::mutex> guard(WaitLock());
        auto mutex = FindObjectAs<Mutex>(handle);
        if (!mutex) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        released = mutex->Release(std::this_thread::get_id());
    }
    if (!released) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    NotifyWaiters();
    return TRUE;
}

bool MutexOwnedByCaller(HANDLE handle)
{
    std::lock_guard<std::mutex> guard(WaitLock());
    auto mutex = FindObjectAs<Mutex>(handle);
    return mutex && mutex->OwnedBy(std::this_thread::get_id());
}

bool WaitWithMessagePump(HANDLE handle, DWORD milliseconds)
{
    tessary::MessagePump pump = g_pump.pump.load();
    if (!pump || g_pump.thread.load() != std::this_thread::get_id())
        return WaitForSingleObject(handle, milliseconds) == WAIT_OBJECT_0;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        DWORD slice = kSliceMs;
        if (milliseconds != INFINITE) {
            auto spent =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
            if (spent >= static_cast<long long>(milliseconds))
                slice = 0;
            else if (milliseconds - static_cast<DWORD>(spent) < slice)
                slice = milliseconds - static_cast<DWORD>(spent);
        }
        DWORD rc = WaitForSingleObject(handle, slice);
        if (rc == WAIT_OBJECT_0)
            return true;
        if (rc != WAIT_TIMEOUT || slice == 0)
            return false;
        pump();
    }
}

namespace tessary {

void SetMessagePump(MessagePump pump)
{
    g_pump.thread.store(std::this_thread::get_id());
    g_pump.pump.store(pump);
}

void TimedMutex::lock()
{
    std::unique_lock<std::mutex> guard(m_lock);
    m_freed.wait(guard, [this] { return !m_held; });
    m_held = true;
}

bool TimedMutex::try_lock()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_held)
        return false;
    m_held = true;
    return true;
}

bool TimedMutex::try_lock_until(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock<std::mutex> guard(m_lock);
    if (!m_freed.wait_until(guard, deadline, [this] { return !m_held; }))
        return false;
    m_held = true;
    return true;
}

void TimedMutex::unlock()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_held = false;
    }
    m_freed.notify_one();
}

}  // namespace tessary
