// The owner of threads that cannot be joined where they are let go: a
// thread that stops its own owner (a client closing a device or a source
// from an event handler that runs on that thread), or one still inside a
// client callback when its owner stopped waiting for it.
//
// The reaper joins each thread it is handed as soon as that thread ends,
// whatever the order the threads were handed over and end in. When the
// process ends, it waits (bounded) for those still running before the
// program's other static objects go, so that no thread outlives what it
// uses and every thread's own records (the C library's, and the ones Qt
// keeps for a thread that called it) are freed with it.
#pragma once

#include <cstddef>
#include <thread>

#include "platform/event.h"
#include "platform/wintypes.h"

namespace tessary {

class ThreadReaper {
public:
    // Takes the thread; it is joined once it ends. A thread that is not
    // joinable is ignored. The calling thread may hand itself over.
    static void Adopt(std::thread thread);
    // Joins `thread` (when it is joinable), or, called on that very thread,
    // hands it over: a thread that lets its own owner go cannot wait for
    // itself and ends once its caller returns.
    static void JoinOrAdopt(std::thread& thread);
    // Waits up to `ms` until every thread handed over so far has been
    // joined (INFINITE: no bound); true when none is left. Never waits for
    // the calling thread.
    static bool JoinAll(DWORD ms);
    // Threads handed over and not yet joined.
    static size_t Pending();

    // How long the end of the process waits for threads still running [ms].
    static constexpr DWORD kExitWaitMs = 5000;
};

}  // namespace tessary
