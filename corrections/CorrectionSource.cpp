#include "corrections/CorrectionSource.h"

#include <chrono>
#include <system_error>
#include <vector>

#include "platform/event.h"
#include "platform/hostname.h"
#include "platform/text.h"
#include "platform/thread_reaper.h"

ReceiverErrorCode CheckServerAddress(std::u16string_view server)
{
    return tessary::IsNumericAddress(server) ? ErrorCodeSuccess : InvalidServerIP;
}

ReceiverErrorCode CheckServerPort(LONG port)
{
    const auto value = static_cast<uint32_t>(port);
    return value == 0 || value > 65535u ? InvalidServerPort : ErrorCodeSuccess;
}

std::u16string CorrectionText(BSTR text) { return tessary::com::BstrText(text); }

HRESULT CopyCorrectionText(std::u16string_view text, BSTR* out)
{
    if (!out)
        return E_POINTER;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// ---------------------------------------------------------------------------

CorrectionSource::CorrectionSource(ReceiverDGPSSource kind, CorrectionHost* host)
    : m_kind(kind), m_host(host ? host : &ReceiverCorrectionHost())
{
}

CorrectionSource::~CorrectionSource()
{
    // The owner shuts the source down first; a derived worker body cannot
    // run any more here, so this is the last guard only.
    CancelRestart();
    std::lock_guard<std::mutex> guard(m_startStop);
    m_worker.Stop();
}

ReceiverErrorCode CorrectionSource::StartChecks()
{
    CorrectionHost& host = Host();
    if (!host.IsPortOpen())
        return GPSDisconnected;
    if (host.GetDGPSSource() != m_kind)
        return InternetDGSPSourceNoSelected;
    return CheckSettings();
}

bool CorrectionSource::RestartAfterThisSession(ReceiverErrorCode& code)
{
    code = StartChecks();
    if (code != ErrorCodeSuccess)
        return true;
    std::lock_guard<std::mutex> guard(m_restartLock);
    if (!m_inSessions)
        return false;
    m_restart = true;
    return true;
}

void CorrectionSource::CancelRestart()
{
    std::lock_guard<std::mutex> guard(m_restartLock);
    m_restart = false;
}

bool CorrectionSource::TakeRestart()
{
    std::lock_guard<std::mutex> guard(m_restartLock);
    const bool restart = m_restart;
    m_restart = false;
    m_inSessions = restart;
    if (restart) {
        // A stop asked for before this start is over; one asked for after
        // it cancelled the restart first.
        m_worker.ClearStopForNextRun();
        m_running.store(true);
    }
    return restart;
}

ReceiverErrorCode CorrectionSource::DGPSStartWork()
{
    ReceiverErrorCode code = ErrorCodeSuccess;
    if (OnWorkerThread() && RestartAfterThisSession(code))
        return code;
    std::lock_guard<std::mutex> guard(m_startStop);
    const bool inSessions = InSessions();
    if (inSessions && !m_worker.StopRequested())
        return ErrorCodeSuccess;
    if (inSessions && Host().CallerHoldsSessionLocks() && RestartAfterThisSession(code))
        return code;
    m_worker.Stop();  // a worker that ended on its own, or is ending on a stop

    if (code = StartChecks(); code != ErrorCodeSuccess)
        return code;

    BeforeLaunch();
    SetInSessions(true);
    m_running.store(true);  // set before the thread so a start is seen at once
    const bool started = m_worker.Start([this] {
        RunWorker();
        // The owner's reference, when it went while the sessions ran: the
        // source may go here, and nothing of it is touched after.
        if (IUnknown* reference = m_releaseAfterWorker.exchange(nullptr))
            reference->Release();
    });
    if (!started) {
        SetInSessions(false);
        m_running.store(false);
    }
    AfterLaunch(started);
    return started ? ErrorCodeSuccess : CreateThreadFailed;
}

void CorrectionSource::RunWorker()
{
    m_running.store(true);
    Work();
    m_running.store(false);
    // A start asked for where the worker could not be waited for: the new
    // session runs here, around the same launch steps as a thread start.
    while (TakeRestart()) {
        BeforeLaunch();
        AfterLaunch(true);
        Work();
        m_running.store(false);
    }
}

bool CorrectionSource::InSessions() const
{
    std::lock_guard<std::mutex> guard(m_restartLock);
    return m_inSessions;
}

void CorrectionSource::SetInSessions(bool in)
{
    std::lock_guard<std::mutex> guard(m_restartLock);
    m_inSessions = in;
}

bool CorrectionSource::CannotWaitForWorker() const
{
    return OnWorkerThread() || (InSessions() && Host().CallerHoldsSessionLocks());
}

void CorrectionSource::DGPSStopWork()
{
    CancelRestart();
    if (OnWorkerThread()) {
        if (Host().IsPortOpen())
            m_worker.RequestStop();
        return;
    }
    std::lock_guard<std::mutex> guard(m_startStop);
    if (!Host().IsPortOpen() || !IsWorking())
        return;
    m_worker.RequestStop();
    if (CannotWaitForWorker())
        return;  // it ends once its caller returns; the next start or shutdown waits for it
    if (DWORD grace = m_stopGraceMs.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(grace));
    m_worker.Stop();
}

void CorrectionSource::ReleaseOwnerReference(IUnknown* reference)
{
    if (!reference)
        return;
    {
        std::lock_guard<std::mutex> guard(m_restartLock);
        if (m_inSessions) {
            if (IUnknown* earlier = m_releaseAfterWorker.exchange(reference))
                earlier->Release();  // not ours to keep twice
            return;
        }
    }
    reference->Release();
}

bool CorrectionSource::IsWorking() const { return m_worker.IsRunning() && m_running.load(); }

void CorrectionSource::Shutdown()
{
    CancelRestart();
    m_worker.RequestStop();
    if (CannotWaitForWorker())
        return;  // the owner's reference goes once the worker has ended
    std::lock_guard<std::mutex> guard(m_startStop);
    m_worker.Stop();
}

HRESULT CorrectionSource::QuerySourceInterface(REFIID iid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    IUnknown* unknown = SourceUnknown();
    return unknown ? unknown->QueryInterface(iid, ppv) : E_NOINTERFACE;
}

HRESULT CorrectionSource::FormatCount(ULONG* count)
{
    if (!count)
        return E_POINTER;
    *count = static_cast<ULONG>(Host().CorrectionFormats().size());
    return S_OK;
}

HRESULT CorrectionSource::FormatAt(ULONG index, BSTR* format)
{
    if (!format)
        return E_POINTER;
    const std::vector<std::u16string> formats = Host().CorrectionFormats();
    return CopyCorrectionText(index < formats.size() ? std::u16string_view(formats[index]) : std::u16string_view(),
                              format);
}

bool CorrectionSource::WaitForStop(DWORD ms) { return tessary::WaitForStopHere(ms); }
