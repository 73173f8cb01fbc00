// The one bounded wait of the tests: polls a condition until it holds or the
// bound passes, so a fault fails the test instead of hanging it.
#pragma once

#include <chrono>
#include <functional>

namespace tessary::test {

// How long the tests await what must happen: far more than it takes on a
// busy machine; only a fault runs it out.
constexpr std::chrono::milliseconds kDefaultWait{10000};
constexpr int kDefaultWaitMs = static_cast<int>(kDefaultWait.count());

// True as soon as `condition` holds; false when it still does not after
// `bound` (checked once more at the end). `between` runs between two checks
// (the default sleeps a millisecond; a UI test pumps its events there).
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds bound = kDefaultWait,
             const std::function<void()>& between = {});

// Waits like WaitFor; when `condition` still does not hold after `bound`,
// the test program ends at once with a message that names `what`: a thread
// stuck for good in the test's objects (a deadlock) cannot be taken back,
// and the program would otherwise hang until the suite's time-out.
void MustHappen(const std::function<bool()>& condition, const char* what,
                std::chrono::milliseconds bound = kDefaultWait);

// Runs `call` (a stop, a close) on a thread of its own and waits up to
// `bound` for it to return. A call still running then cannot be taken back
// (it uses the test's objects): the test program ends at once with a
// message that names `what`, rather than hanging until the suite's time-out.
void ReturnsWithin(const std::function<void()>& call, const char* what, std::chrono::milliseconds bound = kDefaultWait);

}  // namespace tessary::test
