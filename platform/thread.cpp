#include "platform/thread.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/thread_reaper.h"

struct tessary::WorkerThread::State {
    std::mutex lock;  // guards `thread` and `owner`
    std::thread thread;
    WorkerThread* owner = nullptr;
    HANDLE stop = nullptr;  // manual reset, set by RequestStop
    HANDLE done = nullptr;  // manual reset, signalled while no body runs
    std::atomic<bool> running{false};

    State()
    {
        stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        done = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    }
    ~State()
    {
        CloseHandle(stop);
        CloseHandle(done);
    }
};

namespace {
thread_local std::shared_ptr<tessary::WorkerThread::State> t_current;
std::atomic<tessary::SleepHook> g_sleepHook{nullptr};
}  // namespace

void Sleep(DWORD milliseconds) { tessary::SleepInterruptible(milliseconds); }

namespace tessary {

bool SleepInterruptible(DWORD milliseconds)
{
    if (StopRequestedHere())
        return false;
    if (SleepHook hook = g_sleepHook.load()) {
        hook(milliseconds);
        return !StopRequestedHere();
    }
    if (t_current)
        return WaitForSingleObject(t_current->stop, milliseconds) != WAIT_OBJECT_0;
    if (milliseconds == INFINITE) {
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(24));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return true;
}

void SetSleepHook(SleepHook hook) { g_sleepHook.store(hook); }

bool StopRequestedHere() { return t_current && WaitForSingleObject(t_current->stop, 0) == WAIT_OBJECT_0; }

bool WaitForStopHere(DWORD milliseconds)
{
    if (t_current)
        return WaitForSingleObject(t_current->stop, milliseconds) == WAIT_OBJECT_0;
    if (milliseconds != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return false;
}

WorkerThread::WorkerThread() : m_state(std::make_shared<State>()) { m_state->owner = this; }

WorkerThread::~WorkerThread()
{
    Stop();
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->owner = nullptr;
}

bool WorkerThread::Start(std::function<void()> body)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    if (m_state->running.load())
        return false;  // the previous body still runs
    if (m_state->thread.joinable())
        m_state->thread.join();  // ended, not yet joined
    ResetEvent(m_state->stop);
    ResetEvent(m_state->done);
    m_state->running = true;
    try {
        m_state->thread = std::thread([state = m_state, body = std::move(body)]() mutable {
            t_current = state;
            try {
                body();
            } catch (...) {
                // A worker never takes the process down; what it was doing
                // simply ends.
            }
            body = nullptr;  // what the body holds goes before its end is told
            {
                // A body that ended on its own may never be stopped: the
                // thread hands itself to the reaper rather than wait for a
                // join. A stop that comes after finds nothing to join.
                // Its end is told under the same lock a start takes, so it
                // can never be taken for the end of a later run.
                std::lock_guard<std::mutex> guard(state->lock);
                if (state->thread.joinable())
                    ThreadReaper::Adopt(std::move(state->thread));
                state->running = false;
                SetEvent(state->done);
            }
            t_current.reset();
        });
    } catch (const std::system_error&) {
        m_state->running = false;
        SetEvent(m_state->done);
        return false;
    }
    return true;
}

void WorkerThread::RequestStop() { SetEvent(m_state->stop); }

void WorkerThread::ClearStopForNextRun() { ResetEvent(m_state->stop); }

bool WorkerThread::Stop(DWORD graceMs)
{
    RequestStop();
    // Stopped from its own body, it ends once the body returns, and the
    // reaper joins it.
    const bool self = t_current == m_state;
    const bool inTime =
        self || !m_state->running.load() || WaitForSingleObject(m_state->done, graceMs) == WAIT_OBJECT_0;
    // Joined without the lock, which the thread takes as it ends.
    std::thread thread;
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        thread = std::move(m_state->thread);
    }
    ThreadReaper::JoinOrAdopt(thread);
    return inTime;
}

bool WorkerThread::IsRunning() const { return m_state->running.load(); }

bool WorkerThread::StopRequested() const { return WaitForSingleObject(m_state->stop, 0) == WAIT_OBJECT_0; }

HANDLE WorkerThread::Handle() const { return m_state->done; }

HANDLE WorkerThread::StopEvent() const { return m_state->stop; }

DWORD WorkerThread::Wait(DWORD count, const HANDLE* handles, DWORD milliseconds)
{
    if (count >= MAXIMUM_WAIT_OBJECTS || (count && !handles)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    // The stop event comes first, so that it wins over work that is also
    // pending.
    HANDLE all[MAXIMUM_WAIT_OBJECTS];
    all[0] = m_state->stop;
    for (DWORD i = 0; i < count; ++i)
        all[i + 1] = handles[i];
    DWORD rc = WaitForMultipleObjects(count + 1, all, FALSE, milliseconds);
    if (rc == WAIT_OBJECT_0)
        return kStopped;
    if (rc > WAIT_OBJECT_0 && rc <= WAIT_OBJECT_0 + count)
        return rc - 1;
    return rc;
}

WorkerThread* WorkerThread::Current()
{
    if (!t_current)
        return nullptr;
    std::lock_guard<std::mutex> guard(t_current->lock);
    return t_current->owner;
}

}  // namespace tessary
