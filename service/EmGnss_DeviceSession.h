// One open period of a device object: from Port_Open to Port_Close. It holds
// the port, the four writer events (exit, write, board reset, maker reset),
// the stop event that ends every sleep and wait of the three threads, each
// thread's state and end event, the pause handshake, and the writer's
// progress signal and account of its lateness that a drain before the close
// waits on.
//
// The threads hold the session (and the engine's core) by shared ownership,
// so a thread that is still inside a client callback when the port closes
// keeps what it uses alive and ends on its own.
//
// Thread states: 1 running, 2 pause requested, 3 paused, 4 stop.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/event.h"
#include "platform/wintypes.h"

namespace Tessary2011 {
namespace VnComm {
class CommPort;
}
namespace VnDevice {

enum EmGnss_ThreadState : int32_t {
    kThreadRunning = 1,
    kThreadPauseRequested = 2,
    kThreadPaused = 3,
    kThreadStop = 4,
};

class EmGnss_DeviceSession {
public:
    // Writer events, in the order a wait-any reports them.
    enum Event { kExitEvent = 0, kWriteEvent = 1, kBoardResetEvent = 2, kMakerResetEvent = 3, kEventCount = 4 };

    // One of the three threads.
    struct Worker {
        Worker();
        ~Worker();
        std::thread thread;
        std::thread::id id;  // the thread's, set before the session is shared and never changed
        std::atomic<int32_t> state{kThreadRunning};
        HANDLE ended;   // manual reset: set by the thread as its last act
        HANDLE resume;  // automatic reset: wakes the thread at its pause point
    };

    EmGnss_DeviceSession(VnComm::CommPort* port, int32_t portKind);
    // Closes and destroys the port when the last owner lets go.
    ~EmGnss_DeviceSession();
    EmGnss_DeviceSession(const EmGnss_DeviceSession&) = delete;
    EmGnss_DeviceSession& operator=(const EmGnss_DeviceSession&) = delete;

    VnComm::CommPort* Port() const { return m_port; }
    int32_t PortKind() const { return m_portKind; }

    // Manual-reset writer events.
    void SetEvent(Event e);
    void ResetEvent(Event e);
    // Blocks until a writer event is set; the lowest set event wins.
    Event WaitAnyEvent();
    // Whether the event is signalled, without waiting or resetting it.
    bool IsSet(Event e) const;

    // Sleeps ms milliseconds; returns false at once when the session stops.
    bool Sleep(DWORD ms);
    // The reader's signal that it handed bytes to the engine: the parser's
    // wait ends at once.
    void DataArrived();
    // The parser's pause between two runs: until bytes arrived, ms passed or
    // the session stops (false).
    bool WaitForData(DWORD ms);
    // The parser's signal after each run, and the reader's wait for it while
    // the engine's input buffer has no room (false when the session stops).
    // Only a run that the reader waits for is signalled: every event set
    // wakes the process's waiting threads.
    void ParseRan();
    bool WaitForParse(DWORD ms);
    bool Stopping() const;
    // Sets the stop and exit events, marks every thread 4 and wakes a drain.
    void RequestStop();

    // Drain. The writer signals after each record's wait and when it has
    // nothing more to write; the reader when the port is lost. One waiter:
    // a second drain at the same time may miss a signal and end by its bound.
    void WriterProgress();
    // Waits up to ms for the next signal, keeping a user interface that calls
    // from its own thread responsive; true when one came.
    bool WaitWriterProgress(DWORD ms);

    // The writer's account of how late it runs against the port time of the
    // records it writes, which a drain's bound grows by. While the writer
    // runs through the queue, its time is counted without a gap: each
    // record's from the end of the one before it (or the start of the run)
    // until its own wait is over, and what it took beyond its port time is
    // its lateness, never less than nothing (the sleeps' overshoot, a write
    // the port held up, a thread scheduled late). A record without port time
    // (no bytes, no delay) has no pace to be late against and adds none, so
    // records queued without end never hold a drain for ever. Outside a run
    // (waiting for records, a reset, a client callback) nothing is counted:
    // a drain's margin covers the writer's wake-up for a run.
    void WriterRunStarts(std::chrono::steady_clock::time_point now);
    // The writer took a record of this port time [us].
    void WriterTook(uint64_t portUs);
    // The record in hand is done at `now` (its wait is over): its lateness
    // joins the account, and the next record's time begins.
    void WriterDone(std::chrono::steady_clock::time_point now);
    // The run ends at `now`: the record in hand, if any, is done.
    void WriterRunEnds(std::chrono::steady_clock::time_point now);
    // The lateness of every record done so far, and of the run's time since
    // the last one as it stands at `now` beyond the port time of the record
    // in hand [us]. Between two records (or while one without port time is
    // in hand) the whole time since the last one counts, until the next
    // record's port time is known.
    uint64_t WriterLatenessUs(std::chrono::steady_clock::time_point now);

    // Threads wait here after they start, until Start() lets them run.
    void WaitForStart();
    void Start();

    // Pause handshake.
    // The thread's pause point: on a pending request it marks itself paused
    // and waits until resumed (state back to 1) or stopped.
    void PausePoint(Worker& w);
    // Asks a running thread to pause (1 -> 2); a stopping thread stays stopped.
    // A drain waiting on that thread learns of it at once (WriterProgress).
    void RequestPause(Worker& w);
    // Resumes a thread that is paused or asked to pause (-> 1, never from 4).
    void Resume(Worker& w);
    bool IsPaused(const Worker& w) const { return w.state.load() == kThreadPaused; }
    // Waits up to ms until both threads are paused; false on time-out or stop.
    bool WaitBothPaused(const Worker& a, const Worker& b, DWORD ms);

    // A thread's last act: marks it ended.
    void MarkEnded(Worker& w);
    // Waits up to ms for the thread to end, keeping a user interface that
    // calls from its own thread responsive; true when it has ended.
    bool WaitEnded(Worker& w, DWORD ms);
    bool IsCurrentThread(const Worker& w) const { return w.id == std::this_thread::get_id(); }
    // The worker that runs the calling thread; null for any other thread.
    Worker* CurrentWorker();

    Worker reader;
    Worker parser;
    Worker writer;

private:
    VnComm::CommPort* m_port;
    int32_t m_portKind;
    HANDLE m_events[kEventCount];
    HANDLE m_stop;                          // manual reset, never reset: the session is closing
    HANDLE m_data;                          // automatic reset: bytes arrived for the parser
    HANDLE m_parsed;                        // automatic reset: the parser finished a run ...
    std::atomic<bool> m_awaitParse{false};  // ... that the reader waits for
    HANDLE m_started;                       // manual reset: the threads may run
    HANDLE m_progress;                      // automatic reset: the writer's progress, for a drain

    // The writer's account, under m_accountLock.
    std::mutex m_accountLock;
    uint64_t m_lateUs = 0;                            // lateness of the records done [us]
    bool m_inRun = false;                             // the writer runs through the queue ...
    std::chrono::steady_clock::time_point m_since{};  // ... and turned to the next record then
    uint64_t m_portUs = 0;                            // port time of the record in hand, 0 for none [us]
};

}  // namespace VnDevice
}  // namespace Tessary2011
