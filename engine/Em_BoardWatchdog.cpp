#include "engine/Em_BoardWatchdog.h"

#include <chrono>
#include <condition_variable>

#include "platform/thread_reaper.h"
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

// What the thread shares with its object, kept by the thread until it ends.
struct Em_BoardWatchdog::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    DWORD passes = 0;
    std::function<void()> pass;
};

Em_BoardWatchdog::Em_BoardWatchdog() : m_shared(std::make_shared<Shared>()) {}

Em_BoardWatchdog::~Em_BoardWatchdog() { Stop(); }

void Em_BoardWatchdog::Start(DWORD periodMs, std::function<void()> pass)
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    if (m_thread.joinable()) {
        return;
    }
    m_shared->stop = false;
    m_shared->pass = std::move(pass);
    m_thread = std::thread(&Em_BoardWatchdog::Run, m_shared, periodMs);
}

void Em_BoardWatchdog::Stop()
{
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->stop = true;
        thread = std::move(m_thread);
    }
    m_shared->wake.notify_all();
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) {
        thread.join();
    } else if (thread.joinable()) {
        tessary::ThreadReaper::Adopt(std::move(thread));  // stopped from its own pass
    }
}

bool Em_BoardWatchdog::IsRunning() const
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_thread.joinable();
}

DWORD Em_BoardWatchdog::Passes() const
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->passes;
}

void Em_BoardWatchdog::Run(std::shared_ptr<Shared> shared, DWORD periodMs)
{
    std::unique_lock<std::mutex> lock(shared->mutex);
    for (;;) {
        if (shared->wake.wait_for(lock, std::chrono::milliseconds(periodMs), [&shared] { return shared->stop; })) {
            return;
        }
        std::function<void()> pass = shared->pass;
        lock.unlock();
        pass();
        lock.lock();
        ++shared->passes;
    }
}

}  // namespace VnParse
}  // namespace Tessary2011
