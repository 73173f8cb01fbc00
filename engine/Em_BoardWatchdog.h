// The board watchdog: a thread per board object that wakes every 11 s and
// runs one short pass (the board compares its parser's raw-observation tick
// with the last one it saw). It is one of the platform's worker threads: it
// sleeps on its stop event, so Stop() ends it at once; it is joined, never
// killed. Stopped from its own pass, it is joined by the platform's thread
// reaper once the pass returns; what the thread uses besides the pass lives
// as long as the thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "platform/thread.h"
#include "platform/wintypes.h"

namespace Tessary2011 {
namespace VnParse {

class Em_BoardWatchdog {
public:
    using TickSource = DWORD (*)();

    // Period and tick source of watchdogs started from now on. The defaults
    // (11000 ms, the platform tick) serve the receiver; tests shorten them.
    struct Settings {
        DWORD periodMs = 11000;
        TickSource tick = nullptr;  // nullptr: GetTickCount
    };
    static void SetDefaults(const Settings& settings);
    static Settings Defaults();
    // The tick of the current defaults.
    static DWORD Tick();

    Em_BoardWatchdog();
    ~Em_BoardWatchdog();
    Em_BoardWatchdog(const Em_BoardWatchdog&) = delete;
    Em_BoardWatchdog& operator=(const Em_BoardWatchdog&) = delete;

    // Starts the thread unless it runs: `pass` runs every `periodMs` until Stop.
    void Start(DWORD periodMs, std::function<void()> pass);
    // Signals the stop event and joins the thread (from any thread but its own).
    void Stop();
    bool IsRunning() const;
    // Passes completed so far.
    DWORD Passes() const;

private:
    // Kept by the thread as long as it runs.
    std::shared_ptr<std::atomic<DWORD>> m_passes;
    tessary::WorkerThread m_worker;
};

}  // namespace VnParse
}  // namespace Tessary2011
