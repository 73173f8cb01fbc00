#include "tests/support/Wait.h"

#include <thread>

namespace tessary::test {

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds bound,
             const std::function<void()>& between)
{
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return condition();
        if (between)
            between();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace tessary::test
