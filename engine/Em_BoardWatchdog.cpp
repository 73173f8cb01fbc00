/*
 * Keeps the watchdog defaults for the whole process behind one mutex, and runs each watchdog's
 * pass on a worker thread that waits out the period between passes.
 */
#include "engine/Em_BoardWatchdog.h"

#include <mutex>

#include "platform/tick.h"

namespace Tessary2011 {
namespace VnParse {

namespace {
std::mutex g_defaultsMutex;
Em_BoardWatchdog::Settings g_defaults;
}  // namespace

void Em_BoardWatchdog::SetDefaults(const Settings& settings)
{
    std::lock_guard<std::mutex> lock(g_defaultsMutex);
    g_defaults = settings;
}

Em_BoardWatchdog::Settings Em_BoardWatchdog::Defaults()
{
    std::lock_guard<std::mutex> lock(g_defaultsMutex);
    return g_defaults;
}

DWORD Em_BoardWatchdog::Tick()
{
    const TickSource tick = Defaults().tick;
    return tick != nullptr ? tick() : GetTickCount();
}

Em_BoardWatchdog::Em_BoardWatchdog() : m_passes(std::make_shared<std::atomic<DWORD>>(0)) {}

Em_BoardWatchdog::~Em_BoardWatchdog() { Stop(); }

void Em_BoardWatchdog::Start(DWORD periodMs, std::function<void()> pass)
{
    // The thread captures its own copy of the counter's shared pointer, so the counter stays valid
    // while the thread runs.
    m_worker.Start([periodMs, pass = std::move(pass), passes = m_passes] {
        while (!tessary::WaitForStopHere(periodMs)) {
            pass();
            // The count rises only after the pass returns, so Passes() counts completed passes.
            ++*passes;
        }
    });
}

void Em_BoardWatchdog::Stop() { m_worker.Stop(); }

bool Em_BoardWatchdog::IsRunning() const { return m_worker.IsRunning(); }

DWORD Em_BoardWatchdog::Passes() const { return m_passes->load(); }

}  // namespace VnParse
}  // namespace Tessary2011
