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

}  // namespace tessary::test
