#include "engine/Em_BoardWatchdog.h"

#include <chrono>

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

Em_BoardWatchdog::~Em_BoardWatchdog() { Stop(); }

void Em_BoardWatchdog::Start(DWORD periodMs, std::function<void()> pass)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_thread.joinable()) {
        return;
    }
    m_stop = false;
    m_pass = std::move(pass);
    m_thread = std::thread(&Em_BoardWatchdog::Run, this, periodMs);
}

void Em_BoardWatchdog::Stop()
{
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        thread = std::move(m_thread);
    }
    m_wake.notify_all();
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) {
        thread.join();
    } else if (thread.joinable()) {
        thread.detach();
    }
}

bool Em_BoardWatchdog::IsRunning() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_thread.joinable();
}

DWORD Em_BoardWatchdog::Passes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_passes;
}

void Em_BoardWatchdog::Run(DWORD periodMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (m_wake.wait_for(lock, std::chrono::milliseconds(periodMs), [this] { return m_stop; })) {
            return;
        }
        lock.unlock();
        m_pass();
        lock.lock();
        ++m_passes;
    }
}

}  // namespace VnParse
}  // namespace Tessary2011
