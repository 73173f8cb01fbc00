// The user-interface thread: handing work to it from component threads, and
// waiting on it without freezing the screens.
//
// Rule: a component thread never waits for the UI thread. The UI thread stops
// tracking by joining the component's threads; a component thread blocked on
// the UI thread at that moment would never end. So a component thread copies
// what it has into a call and posts it; the call runs later on the UI thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>

namespace tessary::ui {

// True on the thread that runs the application's event loop.
bool IsUiThread();

// Queues `call` to run on the UI thread; returns at once, from any thread.
// The call captures copies of its data. With a `context`, the call is dropped
// when the context object is gone before it runs (a closed screen). False when
// no application object exists (nothing is queued).
bool PostToUi(std::function<void()> call);
bool PostToUi(QObject* context, std::function<void()> call);

// Lets the UI process pending events once (timers, posted calls, painting).
// Does nothing on other threads.
void PumpUiEvents();

// Waits until `done` gives true or `timeout_ms` passes, in slices of
// `slice_ms`; on the UI thread the events are processed between slices, on
// other threads it just sleeps the slice. True when `done` became true.
bool WaitWithUiPump(const std::function<bool()>& done, uint32_t timeout_ms, uint32_t slice_ms = 10);

// The same for a wait that may last long and must cost next to nothing:
// asleep in between, `done` is asked again only when something may have
// changed. On the UI thread the event loop runs and wakes for the
// application's events (a termination signal's call among them), for `fd`
// becoming readable (when >= 0) and every `check_ms` (`done` is asked at
// the last two); on other threads the wait sleeps on `fd` or for `check_ms`
// at a time. True when `done` became true, false after `timeout_ms`.
bool WaitInEventLoop(const std::function<bool()>& done, uint32_t timeout_ms, uint32_t check_ms, int fd = -1);

// Fills the message-pump hook of the platform's waits (WaitWithMessagePump)
// with PumpUiEvents, so that their waits on the UI thread keep the screens
// alive and let posted calls run. Call on the UI thread once the application
// object exists; false (nothing installed) on any other thread.
bool InstallUiPump();
void RemoveUiPump();

// Qt runs some of its own work (painting large areas, among others) on
// threads of its thread pools. When the application object goes, those
// threads have finished their work but may still be ending: each frees its
// thread record only as it ends, and nobody joins them. A program calls this
// after its application object is gone, before it returns from main, so that
// none of them outlives the program. True when none is left; false when some
// still runs after `timeout_ms`.
bool WaitForQtWorkersToEnd(uint32_t timeout_ms);

}  // namespace tessary::ui
