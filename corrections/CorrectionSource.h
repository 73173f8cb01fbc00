// What the three correction sources share: the host through which they
// and their sessions reach the receiver (CorrectionHost.h), the start
// checks common to all of them, and the worker thread with its running
// flag and stop request.
//
// Start checks, first failing row wins, nothing started on a failure:
//
//   step  check                                         code
//   1     the source's worker runs and no stop is asked  27 ErrorCodeSuccess
//   2     receiver port not open                        22 GPSDisconnected
//   3     the selected source is not this source        23 InternetDGSPSourceNoSelected
//   4..8  the source's own settings (CheckSettings)     0, 1, 2, 3, 4
//   9     worker thread cannot be created               11 CreateThreadFailed
//   10    worker started                                27 ErrorCodeSuccess
//
// A stop, once asked for, stays asked for until the next session starts:
// every wait of the session sees it, however many waits come after it. A
// worker that ended on its own (network error, refused login) or is ending
// on a stop is waited for before a new one starts. Start, stop and shutdown
// of one source are serialised by the source's own lock.
//
// Two callers cannot wait for the worker: the worker itself (an event
// handler of its session), and a thread that holds a lock the session needs
// to end (an event handler of the receiver, which fires with its state
// held: CorrectionHost::CallerHoldsSessionLocks). There a stop only asks;
// the session ends once the caller returns, and the next start or shutdown
// waits for it. A start there makes the checks of steps 2 to 9 and, when
// they pass, answers 27 and runs a new session on the same thread once the
// current one has ended (a later stop or shutdown cancels it).
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

#include "corrections/CorrectionHost.h"
#include "platform/com/com.h"
#include "platform/thread.h"
#include "platform/wintypes.h"
#include "service/ReceiverTypes.h"

// Step 4 and 5: a server text that is empty or not a numeric address
// (`tessary::IsNumericAddress`: no name resolution) gives InvalidServerIP;
// else ErrorCodeSuccess.
TESSARY_EXPORT ReceiverErrorCode CheckServerAddress(std::u16string_view server);
// Step 6: port 0 (no server can listen there) and a port that, taken as
// unsigned 32-bit, is above 65535 give InvalidServerPort; else
// ErrorCodeSuccess.
TESSARY_EXPORT ReceiverErrorCode CheckServerPort(LONG port);

// BSTR helpers of the sources' properties: a null BSTR is the empty
// text; an out-text that cannot be allocated is E_OUTOFMEMORY.
TESSARY_EXPORT std::u16string CorrectionText(BSTR text);
TESSARY_EXPORT HRESULT CopyCorrectionText(std::u16string_view text, BSTR* out);

class TESSARY_EXPORT CorrectionSource {
public:
    CorrectionSource(ReceiverDGPSSource kind, CorrectionHost* host);
    virtual ~CorrectionSource();
    CorrectionSource(const CorrectionSource&) = delete;
    CorrectionSource& operator=(const CorrectionSource&) = delete;

    ReceiverDGPSSource Kind() const { return m_kind; }
    // nullptr: the receiver's host.
    void SetHost(CorrectionHost* host) { m_host.store(host ? host : &ReceiverCorrectionHost()); }
    CorrectionHost& Host() const { return *m_host.load(); }

    // The four operations the DGPS settings object uses. A source that
    // runs its worker by other means may replace them all, keeping the
    // same rules (one worker at most, an ended one joined, start, stop and
    // shutdown serialised).
    //
    // The start checks and the worker's start (table above).
    virtual ReceiverErrorCode DGPSStartWork();
    // Only while the receiver port is open and the worker runs: asks the
    // worker to stop, waits the grace period, then waits for the worker
    // (where it can: see above).
    virtual void DGPSStopWork();
    // The worker runs and the running flag is set.
    virtual bool IsWorking() const;
    // Stops and waits for any worker, whatever the port and the flag (where
    // it can: see above): the owner's last step before the source goes.
    virtual void Shutdown();
    // Lets the owner's reference go: at once, or, while the worker still
    // runs a session (the owner going from an event handler of the session
    // or of the receiver), once the worker has left it: a source never goes
    // while its worker still runs in it.
    void ReleaseOwnerReference(IUnknown* reference);

    // The source as a COM object (its identity, no reference added).
    virtual IUnknown* SourceUnknown() = 0;
    // The source's own interface with one reference, or nullptr.
    virtual HRESULT QuerySourceInterface(REFIID iid, void** ppv);

    // The format list of the UDP and TCP sources: the number of formats,
    // and the format at an index (an index beyond the list gives the
    // empty text).
    HRESULT FormatCount(ULONG* count);
    HRESULT FormatAt(ULONG index, BSTR* format);

    // Wait after the stop is asked for before the worker is waited for [ms].
    void SetStopGraceMs(DWORD ms) { m_stopGraceMs.store(ms); }

protected:
    // Steps 4 to 8: ErrorCodeSuccess, or the code of the first failing check.
    virtual ReceiverErrorCode CheckSettings() = 0;
    // Around the thread's creation (the NTRIP source pauses the board
    // reading here). AfterLaunch gets whether the thread was created.
    virtual void BeforeLaunch() {}
    virtual void AfterLaunch(bool /*started*/) {}
    // The worker's body; the running flag is set when it is called and
    // cleared when it returns.
    virtual void Work() {}

    // For the worker: whether a stop was asked for, waiting up to `ms` for
    // it (0: tested without waiting). A stop is never used up by a wait.
    static bool WaitForStop(DWORD ms);
    // For the worker: clears the running flag before it ends.
    void ClearRunning() { m_running.store(false); }
    bool Running() const { return m_running.load(); }

private:
    bool OnWorkerThread() const { return tessary::WorkerThread::Current() == &m_worker; }
    // Steps 2 to 9 of the start checks.
    ReceiverErrorCode StartChecks();
    // A start where the worker cannot be waited for: a new session runs on
    // the worker once the current one has ended. false when the worker is
    // already past its last session (it can then be waited for).
    bool RestartAfterThisSession(ReceiverErrorCode& code);
    // Any stop or shutdown: a pending restart is dropped.
    void CancelRestart();
    // At the end of a session: whether a restart was asked for; when so the
    // stop is withdrawn and the running flag set again at once, so that a
    // stop sees the new session.
    bool TakeRestart();
    void RunWorker();
    // Whether the worker still runs (or is about to run) a session; past
    // its last one it has ended, though its thread may still be returning.
    bool InSessions() const;
    void SetInSessions(bool in);
    // The worker itself, or a caller holding a lock its session needs.
    bool CannotWaitForWorker() const;

    const ReceiverDGPSSource m_kind;
    std::atomic<CorrectionHost*> m_host;
    mutable std::mutex m_startStop;
    std::atomic<bool> m_running{false};
    std::atomic<DWORD> m_stopGraceMs{0};
    mutable std::mutex m_restartLock;  // the restart request against stops
    bool m_restart = false;
    bool m_inSessions = false;  // the worker runs (or is about to run) a session (guarded by m_restartLock)
    std::atomic<IUnknown*> m_releaseAfterWorker{nullptr};  // the owner's reference, let go on the worker's way out
    tessary::WorkerThread m_worker;                        // last: it goes first, waiting for the worker
};
