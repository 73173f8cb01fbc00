// Worker threads that can always be stopped in bounded time.
//
// Every worker has a stop event, set by a stop and reset only by the next
// start: no wait can use a stop up. While a worker runs, Sleep() on that thread
// and the waits of WorkerThread::Wait end as soon as the stop event is set,
// so a close or stop never waits out a long sleep. No thread is ever killed:
// Stop() sets the stop event and waits for the body to return. A worker
// that stops itself (a client closing a device from an event handler that
// runs on the device's own thread) is not joined: it ends when its body
// returns. Nor is one whose body returned on its own: a stop may never
// come for it, so it hands itself to the thread reaper, which joins it.
#pragma once

#include <functional>
#include <memory>

#include "platform/event.h"

// Sleeps `milliseconds`; on a worker thread, returns early once the worker
// is asked to stop. With a sleep hook installed (tests), the hook is called
// instead of waiting.
void Sleep(DWORD milliseconds);

namespace tessary {

// Sleeps like Sleep(); false when it ended because the calling worker was
// asked to stop (also when that happened before the call).
bool SleepInterruptible(DWORD milliseconds);

// Tests replace the waiting part of Sleep() to walk through long periods
// (typically advancing their own tick source). nullptr restores real sleeps.
using SleepHook = void (*)(DWORD milliseconds);
void SetSleepHook(SleepHook hook);

// Whether the calling thread is a worker that has been asked to stop.
bool StopRequestedHere();

// On a worker thread: whether it has been asked to stop, waiting up to
// `milliseconds` for that (0: no wait). A stop stays asked for until the
// worker starts anew, so every wait after it sees it too. Unlike Sleep, it
// waits on real time whatever sleep hook is installed. Off a worker it
// waits the time out and answers false.
bool WaitForStopHere(DWORD milliseconds);

class WorkerThread {
public:
    WorkerThread();
    // Stops and joins the thread (see Stop).
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts `body` on a new thread. false when a thread of this object is
    // still running or no thread can be created.
    bool Start(std::function<void()> body);

    // Sets the stop event; the body sees it through StopRequested() and its
    // sleeps and waits end. It stays set until the next Start.
    void RequestStop();
    // For a body that runs its work once more after a stop ended the
    // previous run (a new start was asked for while that run was ending):
    // withdraws the stop, as Start does for a new thread.
    void ClearStopForNextRun();
    // Asks the thread to stop and waits for it: true when it ended within
    // `graceMs`. After the grace period it waits on until the body returns
    // (every sleep and wait of the body has already been cut short). Called
    // on the worker itself it only asks, and returns true at once.
    bool Stop(DWORD graceMs = INFINITE);

    bool IsRunning() const;
    bool StopRequested() const;
    // Signalled once the body has returned; stays valid while this object
    // lives, for WaitForSingleObject and WaitWithMessagePump. The object
    // owns it: do not close it.
    HANDLE Handle() const;
    // Manual-reset event set by RequestStop; reset by Start.
    HANDLE StopEvent() const;

    // Waits for any of `handles` or the stop event: WAIT_OBJECT_0 + i for
    // handle i, WAIT_TIMEOUT, or kStopped when the stop event is set (it
    // wins over handles signalled at the same time). At most 63 handles.
    DWORD Wait(DWORD count, const HANDLE* handles, DWORD milliseconds);
    static constexpr DWORD kStopped = 0xFFFFFFFEu;

    // The worker running the calling thread, or nullptr.
    static WorkerThread* Current();

    struct State;

private:
    std::shared_ptr<State> m_state;
};

}  // namespace tessary
