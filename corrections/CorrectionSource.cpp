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
    m_stopEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);  // auto-reset, unsignalled
}

CorrectionSource::~CorrectionSource()
{
    // The owner shuts the source down first; a derived worker body cannot
    // run any more here, so this is the last guard only.
    CancelRestart();
    {
        std::lock_guard<std::mutex> guard(m_startStop);
        if (m_stopEvent)
            SetEvent(m_stopEvent);
        JoinWorker();
    }
    if (m_stopEvent)
        CloseHandle(m_stopEvent);
}

ReceiverErrorCode CorrectionSource::StartChecks()
{
    CorrectionHost& host = Host();
    if (!host.IsPortOpen())
        return GPSDisconnected;
    if (host.GetDGPSSource() != m_kind)
        return InternetDGSPSourceNoSelected;
    if (ReceiverErrorCode code = CheckSettings(); code != ErrorCodeSuccess)
        return code;
    if (!m_stopEvent)
        return CreateThreadFailed;
    return ErrorCodeSuccess;
}

ReceiverErrorCode CorrectionSource::RestartFromWorker()
{
    if (ReceiverErrorCode code = StartChecks(); code != ErrorCodeSuccess)
        return code;
    std::lock_guard<std::mutex> guard(m_restartLock);
    m_restart = true;
    ResetEvent(m_stopEvent);  // a stop asked for before this start is over
    return ErrorCodeSuccess;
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
    if (restart)
        m_running.store(true);
    return restart;
}

ReceiverErrorCode CorrectionSource::DGPSStartWork()
{
    if (OnWorkerThread())
        return RestartFromWorker();
    std::lock_guard<std::mutex> guard(m_startStop);
    if (m_hasWorker.load() && !m_ended.load())
        return ErrorCodeSuccess;
    JoinWorker();  // a worker that ended on its own

    if (ReceiverErrorCode code = StartChecks(); code != ErrorCodeSuccess)
        return code;

    BeforeLaunch();
    ResetEvent(m_stopEvent);
    m_ended.store(false);
    m_running.store(true);  // set before the thread so a start is seen at once
    bool started = true;
    try {
        m_worker = std::thread([this] {
            RunWorker();
            // The owner's reference, when it went from a handler on this
            // thread: the source may go here, and nothing of it is touched
            // after.
            if (IUnknown* reference = m_releaseAfterWorker.exchange(nullptr))
                reference->Release();
        });
    } catch (const std::system_error&) {
        started = false;
        m_running.store(false);
        m_ended.store(true);
    }
    m_hasWorker.store(started);
    AfterLaunch(started);
    return started ? ErrorCodeSuccess : CreateThreadFailed;
}

void CorrectionSource::RunWorker()
{
    m_workerId.store(std::this_thread::get_id());
    m_running.store(true);
    Work();
    m_running.store(false);
    // A start asked for by an event handler of the session that ended: the
    // new session runs here, around the same launch steps as a thread start.
    while (TakeRestart()) {
        BeforeLaunch();
        AfterLaunch(true);
        Work();
        m_running.store(false);
    }
    m_workerId.store(std::thread::id());
    m_ended.store(true);
}

void CorrectionSource::DGPSStopWork()
{
    CancelRestart();
    if (OnWorkerThread()) {
        if (Host().IsPortOpen())
            SetEvent(m_stopEvent);
        return;
    }
    std::lock_guard<std::mutex> guard(m_startStop);
    if (!Host().IsPortOpen() || !IsWorking())
        return;
    SetEvent(m_stopEvent);
    if (DWORD grace = m_stopGraceMs.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(grace));
    JoinWorker();
}

void CorrectionSource::ReleaseOwnerReference(IUnknown* reference)
{
    if (!reference)
        return;
    if (OnWorkerThread()) {
        if (IUnknown* earlier = m_releaseAfterWorker.exchange(reference))
            earlier->Release();  // not ours to keep twice
        return;
    }
    reference->Release();
}

bool CorrectionSource::IsWorking() const { return m_stopEvent && m_hasWorker.load() && m_running.load(); }

void CorrectionSource::Shutdown()
{
    CancelRestart();
    if (OnWorkerThread()) {
        SetEvent(m_stopEvent);
        return;
    }
    std::lock_guard<std::mutex> guard(m_startStop);
    if (m_stopEvent)
        SetEvent(m_stopEvent);
    JoinWorker();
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

bool CorrectionSource::WaitForStop(DWORD ms)
{
    return m_stopEvent && WaitForSingleObject(m_stopEvent, ms) == WAIT_OBJECT_0;
}

void CorrectionSource::JoinWorker()
{
    if (m_worker.joinable() && m_worker.get_id() != std::this_thread::get_id())
        m_worker.join();
    else if (m_worker.joinable())
        tessary::ThreadReaper::Adopt(std::move(m_worker));  // a worker letting its own source go
    m_hasWorker.store(false);
}
