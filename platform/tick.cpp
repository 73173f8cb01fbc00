#include "platform/tick.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/thread.h"

namespace {
std::atomic<tessary::TickSource> g_source{nullptr};
std::atomic<DWORD> g_manual{0};

DWORD ManualSource() { return g_manual.load(); }
void ManualSleep(DWORD milliseconds)
{
    g_manual.fetch_add(milliseconds == 0xFFFFFFFFu ? 0 : milliseconds);
    std::this_thread::yield();  // other threads still get their turn
}
}  // namespace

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

namespace tessary {
void ManualTick::Install(DWORD start)
{
    g_manual.store(start);
    SetTickSource(ManualSource);
    SetSleepHook(ManualSleep);
}

void ManualTick::Uninstall()
{
    SetSleepHook(nullptr);
    SetTickSource(nullptr);
}

void ManualTick::Advance(DWORD milliseconds) { g_manual.fetch_add(milliseconds); }

DWORD ManualTick::Now() { return g_manual.load(); }
}  // namespace tessary
