#include "platform/tick.h"

#include <atomic>
#include <chrono>

namespace {
std::atomic<tessary::TickSource> g_source{nullptr};
}

DWORD GetTickCount()
{
    if (auto source = g_source.load(std::memory_order_acquire))
        return source();
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<DWORD>(static_cast<uint64_t>(ms));
}

namespace tessary {
void SetTickSource(TickSource source) { g_source.store(source, std::memory_order_release); }
}  // namespace tessary
