#include "platform/thread_reaper.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

namespace tessary {

namespace {

// Each thread handed over gets a watcher of its own, a small thread that
// joins it and then reports itself finished; the one joiner thread joins
// the finished watchers, which by then only have to return. So a thread is
// joined the moment it ends, however long the threads handed over before
// it still run. The state is never freed: a watcher or joiner left waiting
// at the end of the process (a thread that did not end in time) never
// meets a destroyed object.
struct Reaper {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::thread::id> pending;  // handed over, not yet joined
    std::list<std::thread> watchers;       // watching a thread handed over
    std::deque<std::thread> finished;      // watchers whose thread has been joined
    std::deque<std::thread> unwatched;     // no watcher could be made: the joiner joins these in turn
    std::thread joiner;
    bool closing = false;

    // Under the lock: threads pending other than the caller.
    size_t OthersPending() const
    {
        const auto self = std::this_thread::get_id();
        return static_cast<size_t>(
            std::count_if(pending.begin(), pending.end(), [self](const std::thread::id& id) { return id != self; }));
    }

    // Under the lock: the thread `id` has been joined.
    void Joined(std::thread::id id)
    {
        pending.erase(std::find(pending.begin(), pending.end(), id));
        changed.notify_all();
    }

    void Watch(std::thread thread)
    {
        const std::thread::id id = thread.get_id();
        thread.join();
        std::lock_guard<std::mutex> guard(lock);  // taken once Adopt has stored this watcher
        Joined(id);
        const auto self = std::this_thread::get_id();
        const auto me =
            std::find_if(watchers.begin(), watchers.end(), [self](const std::thread& w) { return w.get_id() == self; });
        finished.push_back(std::move(*me));
        watchers.erase(me);
    }

    void Run()
    {
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            changed.wait(guard, [this] { return closing || !finished.empty() || !unwatched.empty(); });
            if (!finished.empty()) {
                std::thread watcher = std::move(finished.front());
                finished.pop_front();
                guard.unlock();
                watcher.join();
                guard.lock();
            } else if (!unwatched.empty()) {
                std::thread thread = std::move(unwatched.front());
                unwatched.pop_front();
                const std::thread::id id = thread.get_id();
                guard.unlock();
                thread.join();
                guard.lock();
                Joined(id);
            } else {
                return;  // closing, nothing finished left to join
            }
        }
    }

    bool WaitForOthers(std::unique_lock<std::mutex>& guard, DWORD ms)
    {
        auto none = [this] { return OthersPending() == 0; };
        if (ms == INFINITE) {
            changed.wait(guard, none);
            return true;
        }
        return changed.wait_for(guard, std::chrono::milliseconds(ms), none);
    }
};

Reaper& TheReaper()
{
    static Reaper* reaper = new Reaper;
    return *reaper;
}

// Made with the first thread handed over, so it goes before every static
// object made earlier: the threads end while what they use still exists.
struct ExitWait {
    ~ExitWait()
    {
        Reaper& r = TheReaper();
        std::unique_lock<std::mutex> guard(r.lock);
        const bool allJoined = r.WaitForOthers(guard, ThreadReaper::kExitWaitMs);
        r.closing = true;
        r.changed.notify_all();
        guard.unlock();
        if (!r.joiner.joinable())
            return;
        if (allJoined && r.joiner.get_id() != std::this_thread::get_id())
            r.joiner.join();
        else
            r.joiner.detach();  // a thread that does not end: the process ends without it
    }
};

}  // namespace

void ThreadReaper::Adopt(std::thread thread)
{
    if (!thread.joinable())
        return;
    static ExitWait exitWait;
    Reaper& r = TheReaper();
    std::lock_guard<std::mutex> guard(r.lock);
    if (r.closing) {
        thread.detach();  // the process is ending: nobody is left to join it
        return;
    }
    if (!r.joiner.joinable()) {
        try {
            r.joiner = std::thread([&r] { r.Run(); });
        } catch (const std::system_error&) {
            thread.detach();  // no joiner can be made: the thread ends on its own
            return;
        }
    }
    r.pending.push_back(thread.get_id());
    // The thread stays ours until its watcher exists.
    auto held = std::make_shared<std::thread>(std::move(thread));
    try {
        r.watchers.emplace_back([&r, held] { r.Watch(std::move(*held)); });
    } catch (const std::system_error&) {
        r.unwatched.push_back(std::move(*held));  // no watcher: the joiner joins it in turn
    }
    r.changed.notify_all();
}

void ThreadReaper::JoinOrAdopt(std::thread& thread)
{
    if (!thread.joinable())
        return;
    if (thread.get_id() == std::this_thread::get_id())
        Adopt(std::move(thread));
    else
        thread.join();
}

bool ThreadReaper::JoinAll(DWORD ms)
{
    Reaper& r = TheReaper();
    std::unique_lock<std::mutex> guard(r.lock);
    return r.WaitForOthers(guard, ms);
}

size_t ThreadReaper::Pending()
{
    Reaper& r = TheReaper();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.pending.size();
}

}  // namespace tessary
