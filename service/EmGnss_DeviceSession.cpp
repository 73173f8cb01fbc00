/*
 * Backs the session's coordination with Win32 events, one mutex and atomic thread states. Threads
 * block in WaitForStart until Start and are woken by DataArrived/WaitForData and
 * ParseRan/WaitForParse. Each thread pauses through an atomic state and an automatic-reset resume
 * event. RequestStop sets m_stop, the exit event and m_progress, so the threads' sleeps, the
 * writer's WaitAnyEvent and a drain's wait all end. The writer reports each run in this order:
 * WriterRunStarts, then WriterTook and WriterDone per record, then WriterRunEnds. WriterLatenessUs
 * reads that account under the same lock.
 */
#include "service/EmGnss_DeviceSession.h"

#include <algorithm>

#include "platform/timed_mutex.h"
#include "service/CommPort.h"
#include "service/PortFactory.h"

namespace Tessary2011 {
namespace VnDevice {

namespace {

// The pause handshake looks at both states this often [ms].
constexpr DWORD kPausePollMs = 5;

// Manual reset, unsignalled at first and unnamed: once set, it stays set until ResetEvent, so
// every waiter sees it.
HANDLE ManualEvent() { return CreateEventW(nullptr, TRUE, FALSE, nullptr); }

}  // namespace

// ended stays set after the thread's last act, so a WaitEnded that starts later still returns at
// once; resume is automatic reset.
EmGnss_DeviceSession::Worker::Worker() : ended(ManualEvent()), resume(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

EmGnss_DeviceSession::Worker::~Worker()
{
    CloseHandle(ended);
    CloseHandle(resume);
}

EmGnss_DeviceSession::EmGnss_DeviceSession(VnComm::CommPort* port, int32_t portKind)
    : m_port(port),
      m_portKind(portKind),
      m_stop(ManualEvent()),
      m_data(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      m_parsed(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      m_started(ManualEvent()),
      m_progress(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{
    for (HANDLE& e : m_events)
        e = ManualEvent();
}

EmGnss_DeviceSession::~EmGnss_DeviceSession()
{
    // The port is closed before it goes back to the factory, through a local copy, with the member
    // cleared first.
    if (m_port != nullptr) {
        m_port->Close();
        VnComm::CommPort* port = m_port;
        m_port = nullptr;
        ::ExitPortInstance(&port);
    }
    for (HANDLE e : m_events)
        CloseHandle(e);
    CloseHandle(m_stop);
    CloseHandle(m_data);
    CloseHandle(m_parsed);
    CloseHandle(m_started);
    CloseHandle(m_progress);
}

void EmGnss_DeviceSession::SetEvent(Event e) { ::SetEvent(m_events[e]); }

void EmGnss_DeviceSession::ResetEvent(Event e) { ::ResetEvent(m_events[e]); }

EmGnss_DeviceSession::Event EmGnss_DeviceSession::WaitAnyEvent()
{
    DWORD r = WaitForMultipleObjects(kEventCount, m_events, FALSE, INFINITE);
    // With wait-any, the lowest signalled index is reported, so an exit (0) set together with a
    // write (1) is seen first; failed or abandoned results fall outside the range.
    if (r < WAIT_OBJECT_0 + kEventCount)
        return static_cast<Event>(r - WAIT_OBJECT_0);
    return kExitEvent;  // a failed wait ends the writer rather than spinning
}

bool EmGnss_DeviceSession::IsSet(Event e) const { return WaitForSingleObject(m_events[e], 0) == WAIT_OBJECT_0; }

// True on time-out, false as soon as m_stop is set; ms 0 only polls.
bool EmGnss_DeviceSession::Sleep(DWORD ms) { return WaitForSingleObject(m_stop, ms) == WAIT_TIMEOUT; }

namespace {
// Waits for `event` or the stop event, at most ms; false when stopping.
bool WaitOrStop(HANDLE event, HANDLE stop, DWORD ms)
{
    HANDLE handles[2] = {stop, event};
    // Stop is listed first, so when both are signalled the result is WAIT_OBJECT_0 and false.
    return WaitForMultipleObjects(2, handles, FALSE, ms) != WAIT_OBJECT_0;
}
}  // namespace

void EmGnss_DeviceSession::DataArrived() { ::SetEvent(m_data); }

bool EmGnss_DeviceSession::WaitForData(DWORD ms) { return WaitOrStop(m_data, m_stop, ms); }

void EmGnss_DeviceSession::ParseRan()
{
    // The exchange clears the flag, so a run with no reader waiting sets nothing and one wait gets
    // one signal.
    if (m_awaitParse.exchange(false))
        ::SetEvent(m_parsed);
}

bool EmGnss_DeviceSession::WaitForParse(DWORD ms)
{
    // The flag is set before the wait, so a run that ends in between still signals, and the
    // automatic-reset event keeps that signal.
    m_awaitParse = true;
    return WaitOrStop(m_parsed, m_stop, ms);
}

bool EmGnss_DeviceSession::Stopping() const { return WaitForSingleObject(m_stop, 0) == WAIT_OBJECT_0; }

void EmGnss_DeviceSession::RequestStop()
{
    for (Worker* w : {&reader, &parser, &writer})
        w->state = kThreadStop;
    ::SetEvent(m_stop);
    ::SetEvent(m_events[kExitEvent]);
    ::SetEvent(m_progress);
}

void EmGnss_DeviceSession::WriterProgress() { ::SetEvent(m_progress); }

bool EmGnss_DeviceSession::WaitWriterProgress(DWORD ms) { return WaitWithMessagePump(m_progress, ms); }

namespace {
// Time beyond `portUs` from `since` to `now` [us], never negative.
uint64_t Overrun(std::chrono::steady_clock::time_point since, uint64_t portUs,
                 std::chrono::steady_clock::time_point now)
{
    const int64_t tookUs = std::chrono::duration_cast<std::chrono::microseconds>(now - since).count();
    // For example, since at 0, now at 12 ms and portUs 10000 give 2000 us; a shorter or negative
    // span gives 0.
    return tookUs > 0 && static_cast<uint64_t>(tookUs) > portUs ? static_cast<uint64_t>(tookUs) - portUs : 0;
}
}  // namespace

void EmGnss_DeviceSession::WriterRunStarts(std::chrono::steady_clock::time_point now)
{
    std::lock_guard<std::mutex> lock(m_accountLock);
    m_inRun = true;
    m_since = now;
    m_portUs = 0;
}

void EmGnss_DeviceSession::WriterTook(uint64_t portUs)
{
    std::lock_guard<std::mutex> lock(m_accountLock);
    m_portUs = portUs;
}

void EmGnss_DeviceSession::WriterDone(std::chrono::steady_clock::time_point now)
{
    std::lock_guard<std::mutex> lock(m_accountLock);
    // A record with port time 0 adds nothing, but the next record's time still starts at now.
    if (m_inRun && m_portUs > 0)
        m_lateUs += Overrun(m_since, m_portUs, now);
    m_since = now;
    m_portUs = 0;
}

void EmGnss_DeviceSession::WriterRunEnds(std::chrono::steady_clock::time_point now)
{
    WriterDone(now);
    // WriterDone takes and releases the lock itself, so it is locked again here rather than
    // nested.
    std::lock_guard<std::mutex> lock(m_accountLock);
    m_inRun = false;
}

uint64_t EmGnss_DeviceSession::WriterLatenessUs(std::chrono::steady_clock::time_point now)
{
    std::lock_guard<std::mutex> lock(m_accountLock);
    // Between records m_portUs is 0, so the whole time since m_since counts.
    return m_lateUs + (m_inRun ? Overrun(m_since, m_portUs, now) : 0);
}

void EmGnss_DeviceSession::WaitForStart()
{
    HANDLE handles[2] = {m_started, m_stop};
    // The result is ignored: each thread's loop checks the stop itself.
    WaitForMultipleObjects(2, handles, FALSE, INFINITE);
}

void EmGnss_DeviceSession::Start() { ::SetEvent(m_started); }

void EmGnss_DeviceSession::PausePoint(Worker& w)
{
    int32_t expected = kThreadPauseRequested;
    // Only a requested pause (2) becomes paused; a running or stopping thread returns at once.
    if (!w.state.compare_exchange_strong(expected, kThreadPaused))
        return;
    HANDLE handles[2] = {w.resume, m_stop};
    // A resume that came before this wait left the event set, so it is never lost.
    while (w.state.load() == kThreadPaused) {
        // A stale resume event wakes the loop while the state is still 3, and it waits again; a
        // stop or a failed wait ends it.
        if (WaitForMultipleObjects(2, handles, FALSE, INFINITE) != WAIT_OBJECT_0)
            break;
    }
}

void EmGnss_DeviceSession::RequestPause(Worker& w)
{
    int32_t expected = kThreadRunning;
    if (w.state.compare_exchange_strong(expected, kThreadPauseRequested))
        ::SetEvent(m_progress);
}

void EmGnss_DeviceSession::Resume(Worker& w)
{
    int32_t s = w.state.load();
    // On failure compare_exchange_weak reloads s, so the loop ends once the state is 1, or once it
    // is 4, which is never overwritten. The event is set anyway, so a thread not yet waiting finds
    // it.
    while ((s == kThreadPaused || s == kThreadPauseRequested) && !w.state.compare_exchange_weak(s, kThreadRunning)) {
    }
    ::SetEvent(w.resume);
}

bool EmGnss_DeviceSession::WaitBothPaused(const Worker& a, const Worker& b, DWORD ms)
{
    // With ms 12 it checks after 0, 5 and 10 ms (the last sleep is 2 ms) and again at a counted
    // 15, then returns false.
    for (DWORD waited = 0;; waited += kPausePollMs) {
        if (IsPaused(a) && IsPaused(b))
            return true;
        if (waited >= ms || !Sleep(std::min(kPausePollMs, ms - waited)))
            return false;
    }
}

EmGnss_DeviceSession::Worker* EmGnss_DeviceSession::CurrentWorker()
{
    for (Worker* w : {&reader, &parser, &writer}) {
        if (IsCurrentThread(*w))
            return w;
    }
    return nullptr;
}

void EmGnss_DeviceSession::MarkEnded(Worker& w) { ::SetEvent(w.ended); }

bool EmGnss_DeviceSession::WaitEnded(Worker& w, DWORD ms) { return WaitWithMessagePump(w.ended, ms); }

}  // namespace VnDevice
}  // namespace Tessary2011
