#include "platform/thread_reaper.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <vector>

namespace tessary {

namespace {

// One joiner thread takes the handed-over threads in turn. The state is
// never freed: a joiner left waiting at the end of the process (a thread
// that did not end in time) never meets a destroyed object.
struct Reaper {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::thread> waiting;
    std::vector<std::thread::id> pending;  // handed over, not yet joined
    std::thread joiner;
    bool closing = false;

    // Under the lock: threads pending other than the caller.
    size_t OthersPending() const
    {
        const auto self = std::this_thread::get_id();
        return static_cast<size_t>(
            std::count_if(pending.begin(), pending.end(), [self](const std::thread::id& id) { return id != self; }));
    }

    void Run()
    {
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            changed.wait(guard, [this] { return closing || !waiting.empty(); });
            if (waiting.empty())
                return;
            std::thread thread = std::move(waiting.front());
            waiting.pop_front();
            const std::thread::id id = thread.get_id();
            guard.unlock();
            thread.join();
            guard.lock();
            pending.erase(std::find(pending.begin(), pending.end(), id));
            changed.notify_all();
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
    r.waiting.push_back(std::move(thread));
    r.changed.notify_all();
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
