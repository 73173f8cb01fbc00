/*
 * Bounded waits: WaitFor polls a condition against a steady-clock deadline, MustHappen ends the
 * program when it runs out, and ReturnsWithin runs a call on its own thread and waits on a flag it
 * sets.
 */
#include "tests/support/Wait.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace tessary::test {

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds bound,
             const std::function<void()>& between)
{
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        // One last check after the deadline, so a condition that came true during the final pause
        // still counts.
        if (std::chrono::steady_clock::now() > end)
            return condition();
        if (between)
            between();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void MustHappen(const std::function<bool()>& condition, const char* what, std::chrono::milliseconds bound)
{
    if (WaitFor(condition, bound))
        return;
    std::fprintf(stderr, "FAILED: %s did not happen within %lld ms\n", what, static_cast<long long>(bound.count()));
    std::fflush(stderr);
    // _Exit skips destructors and exit handlers, so nothing tears down objects a stuck thread may
    // still use.
    std::_Exit(1);
}

void ReturnsWithin(const std::function<void()>& call, const char* what, std::chrono::milliseconds bound)
{
    std::atomic<bool> returned{false};
    std::thread caller([&] {
        call();
        returned = true;
    });
    MustHappen([&] { return returned.load(); }, what, bound);
    // Reached only once the call has returned, since MustHappen otherwise ends the program, so the
    // join does not block.
    caller.join();
}

}  // namespace tessary::test
