/*
 * Wraps the component's Receiver object for the whole program: the constructor makes itself the
 * process's one client, creates the object and links the inner event sink to it, and from then on
 * each receiver event and each raw-data block the component hands back is fanned out to the
 * registered listeners under a mutex taken with a pumping wait. Events reach listeners only
 * between a successful creation or StartTracking and the next StopTracking. Until the receiver
 * reports an RMS of its own, HRMS and VRMS are derived from the DOPs, in both the events and
 * GetPositionInfo. The DGPS and NTRIP calls fetch the settings objects anew on each call and
 * answer a missing object or a failed call with an empty or failed result.
 */
#include "app/client/CReceiverClient.h"

#include <algorithm>
#include <mutex>
#include <new>

#include "corrections/DGPSInterfaces.h"
#include "platform/termination_hold.h"
#include "platform/timed_mutex.h"

namespace {

// Creation of the Receiver object: in-process server, in-process handler,
// local server and remote server.
constexpr DWORD kReceiverClassContext = 23;
// Above this an RMS derived from a DOP is shown as out of range.
constexpr double kRmsLimit = 100.0;
// A derived RMS above the limit becomes this value: a DOP of 40 gives 120, which is shown as 101,
// while a DOP of 2.5 gives 7.5 unchanged.
constexpr double kRmsOutOfRange = 101.0;
constexpr double kRmsPerDop = 3.0;

// Set by the constructor only while no client is registered, and cleared by the destructor only
// when it still points to that client, so a second client never replaces the first.
std::atomic<CReceiverClient*> g_instance{nullptr};
// Guards the stop hook both when it is replaced and while StopTracking runs it.
std::mutex g_hookLock;
// Read only by StartTracking: a callback set later takes effect at the next start.
std::atomic<CReceiverClient::FrameCallback> g_frameCallback{nullptr};
// A function-local static, built on first use, so it exists before any caller needs it.
std::function<void()>& StopRawOutputHook()
{
    static std::function<void()> hook;
    return hook;
}

// Only VARIANT_TRUE counts as true; any other value, including another nonzero one, gives FALSE.
BOOL IsTrue(VARIANT_BOOL value) { return value == VARIANT_TRUE ? TRUE : FALSE; }
VARIANT_BOOL ToVariantBool(BOOL value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

}  // namespace

// ---------------------------------------------------------------------------
// The event sink: _IReceiverEvents answered through IDispatch by DISPID. It
// lives inside the client and takes no reference on it.

class CReceiverClient::EventSink : public CComObjectRootEx<CComMultiThreadModel>,
                                   public IDispatchImpl<IDispatch, CReceiverClient::EventSink> {
public:
    // The event interface's IID is answered with the IDispatch entry, so the connection point's
    // query for DIID__IReceiverEvents finds the sink.
    BEGIN_COM_MAP(EventSink)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY_IID(DIID__IReceiverEvents, IDispatch)
    END_COM_MAP()

    BEGIN_DISPATCH_TABLE(EventSink)
    DISP_METHOD(DISPID_NewPosition, u"", &EventSink::NewPosition)
    DISP_METHOD(DISPID_NewConstellationInformation, u"", &EventSink::NewConstellationInformation)
    DISP_METHOD(DISPID_NewCourseAndSpeed, u"", &EventSink::NewCourseAndSpeed)
    DISP_METHOD(DISPID_NewHDOP, u"", &EventSink::NewHDOP)
    DISP_METHOD(DISPID_NewVDOP, u"", &EventSink::NewVDOP)
    DISP_METHOD(DISPID_NewHRMS, u"", &EventSink::NewHRMS)
    DISP_METHOD(DISPID_NewVRMS, u"", &EventSink::NewVRMS)
    DISP_METHOD(DISPID_NewQualityIndicator, u"", &EventSink::NewQualityIndicator)
    DISP_METHOD(DISPID_NewGPSStatus, u"", &EventSink::NewGPSStatus)
    DISP_METHOD(DISPID_NewDGPSStatus, u"", &EventSink::NewDGPSStatus)
    DISP_METHOD(DISPID_NewGPSErrorCode, u"", &EventSink::NewGPSErrorCode)
    DISP_METHOD(DISPID_NewGPSTime, u"", &EventSink::NewGPSTime)
    DISP_METHOD(DISPID_NewGPGGA, u"", &EventSink::NewGPGGA)
    END_DISPATCH_TABLE()

    void SetOwner(CReceiverClient* owner) { m_owner = owner; }

    // Each handler forwards to the owner, which the constructor sets before the sink is advised,
    // so no event arrives with a null owner.
    void NewPosition(double b, double l, double h) { m_owner->OnNewPosition(b, l, h); }
    void NewConstellationInformation(IDispatch* c) { m_owner->OnNewConstellationInformation(c); }
    void NewCourseAndSpeed(double course, double speed) { m_owner->OnNewCourseAndSpeed(course, speed); }
    void NewHDOP(double v) { m_owner->OnNewHDOP(v); }
    void NewVDOP(double v) { m_owner->OnNewVDOP(v); }
    void NewHRMS(double v) { m_owner->OnNewHRMS(v); }
    void NewVRMS(double v) { m_owner->OnNewVRMS(v); }
    void NewQualityIndicator(LONG v, BSTR text) { m_owner->OnNewQualityIndicator(v, text); }
    void NewGPSStatus(LONG v, BSTR text) { m_owner->OnNewGPSStatus(v, text); }
    void NewDGPSStatus(LONG v, BSTR text) { m_owner->OnNewDGPSStatus(v, text); }
    void NewGPSErrorCode(LONG v, BSTR text) { m_owner->OnNewGPSErrorCode(v, text); }
    void NewGPSTime(DATE t) { m_owner->OnNewGPSTime(t); }
    void NewGPGGA(BSTR sentence) { m_owner->OnNewGPGGA(sentence); }

private:
    // Not counted: the owner deletes the sink in its destructor after unadvising it.
    CReceiverClient* m_owner = nullptr;
};

// Holds the listener mutex for one scope (taken with the pumping wait).
class CReceiverClient::ListenerLock {
public:
    // m_held is false when the wait fails; the destructor then releases nothing, and users check
    // Held before touching the list.
    explicit ListenerLock(HANDLE mutex) : m_mutex(mutex), m_held(WaitForLock(mutex, INFINITE) != FALSE) {}
    ~ListenerLock()
    {
        if (m_held)
            ReleaseMutex(m_mutex);
    }
    ListenerLock(const ListenerLock&) = delete;
    ListenerLock& operator=(const ListenerLock&) = delete;
    bool Held() const { return m_held; }

private:
    HANDLE m_mutex;
    bool m_held;
};

// ---------------------------------------------------------------------------
// Creation

CReceiverClient* CReceiverClient::CreateInstance()
{
    // The registered client is handed back as is; otherwise a new one is made, which is null only
    // when the allocation fails.
    CReceiverClient* client = g_instance.load();
    if (client)
        return client;
    client = new (std::nothrow) CReceiverClient();
    return client;  // the constructor made it the process's client
}

CReceiverClient* CReceiverClient::GetInstance() { return g_instance.load(); }

// Order matters: the mutex and the sink with its owner come first, and the client is registered
// before the receiver is created, so the raw-data callback can find it as soon as tracking runs.
CReceiverClient::CReceiverClient()
{
    m_listenerMutex = CreateMutexW(nullptr, FALSE, nullptr);
    m_sink = new CComObjectGlobal<EventSink>();
    m_sink->SetOwner(this);
    CReceiverClient* none = nullptr;
    g_instance.compare_exchange_strong(none, this);
    // Events are enabled only when the object was created and the sink advised; otherwise the
    // client still exists and every receiver call answers as if there were no object.
    if (CreateReceiver())
        m_eventsEnabled.store(1);
}

CReceiverClient::~CReceiverClient()
{
    // Tracking is stopped and the debug log switched off while the object and its advice still
    // exist.
    if (m_receiver) {
        if (IsTracking())
            StopTracking();
        DisableDebugLog();
    }
    // Events are disabled before the sink is unadvised, so an event arriving meanwhile is dropped
    // instead of reaching listeners.
    m_eventsEnabled.store(0);
    Unadvise();
    m_receiver.Release();
    // Balanced only with this object's own CoInitializeEx, which counts as done when it succeeded,
    // S_FALSE included.
    if (m_comInitialised)
        CoUninitialize();
    {
        ListenerLock lock(m_listenerMutex);
        m_listeners.clear();
    }
    CReceiverClient* self = this;
    g_instance.compare_exchange_strong(self, nullptr);
    // The sink goes last, after nothing can call it any more.
    delete static_cast<CComObjectGlobal<EventSink>*>(m_sink);
    if (m_listenerMutex)
        CloseHandle(m_listenerMutex);
}

BOOL CReceiverClient::CreateReceiver()
{
    // COM is initialised once per client; a failure such as a thread already in another apartment
    // model is not treated as fatal, and later calls try again.
    if (!m_comInitialised) {
        const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        m_comInitialised = SUCCEEDED(init);
    }
    // Any previous object is unadvised and released before a new one is created.
    Unadvise();
    m_receiver.Release();
    CComPtr<IReceiver> receiver;
    // A failed creation leaves m_receiver empty, so all later calls answer as for a missing
    // object.
    if (FAILED(receiver.CoCreateInstance(CLSID_Receiver, nullptr, kReceiverClassContext)) || !receiver)
        return FALSE;
    return AttachReceiver(receiver);
}

// The object is kept even when advising fails: commands still work, but no events arrive, and the
// cookie stays 0.
BOOL CReceiverClient::AttachReceiver(IReceiver* receiver)
{
    Unadvise();
    m_receiver = receiver;
    if (!m_receiver)
        return FALSE;
    DWORD cookie = 0;
    if (FAILED(tessary::com::AdviseSink(m_receiver, m_sink->GetUnknown(), DIID__IReceiverEvents, &cookie)))
        return FALSE;
    m_cookie = cookie;
    return TRUE;
}

void CReceiverClient::Unadvise()
{
    // A cookie of 0 means the sink is not advised, so there is nothing to undo.
    if (m_receiver && m_cookie)
        tessary::com::UnadviseSink(m_receiver, DIID__IReceiverEvents, m_cookie);
    m_cookie = 0;
}

IDispatch* CReceiverClient::GetIDispatch() { return m_sink; }

// ---------------------------------------------------------------------------
// Listeners

BOOL CReceiverClient::WaitForLock(HANDLE mutex, DWORD timeout)
{
    // A pumping wait: the waiting thread keeps handling its messages, so a user-interface caller
    // does not freeze while a fan-out holds the lock.
    return WaitWithMessagePump(mutex, timeout) ? TRUE : FALSE;
}

// Duplicates are kept: a listener added twice is called twice per event, and RemoveListener then
// takes out every copy.
BOOL CReceiverClient::AddListener(CReceiverListener* listener)
{
    ListenerLock lock(m_listenerMutex);
    m_listeners.push_back(listener);
    return TRUE;
}

BOOL CReceiverClient::RemoveListener(CReceiverListener* listener)
{
    ListenerLock lock(m_listenerMutex);
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
    return TRUE;
}

// The lock is held for the whole fan-out, so listeners added or removed from another thread wait
// until the event has been delivered; when the lock cannot be taken the event is dropped.
template <class Call>
void CReceiverClient::FanOut(Call&& call)
{
    ListenerLock lock(m_listenerMutex);
    if (!lock.Held())
        return;
    try {
        // By index: a listener that removes itself (or another) during the
        // call leaves the loop on valid entries.
        for (size_t i = 0; i < m_listeners.size(); ++i) {
            // Null entries are skipped rather than called.
            if (CReceiverListener* listener = m_listeners[i])
                call(listener);
        }
    } catch (...) {
        // A listener that throws ends the fan-out of this event.
    }
}

// Example: an HDOP of 1.2 gives 3.6; an HDOP of 35 gives 105, above the limit, so 101.
double CReceiverClient::SubstituteRms(double dop)
{
    const double value = dop * kRmsPerDop;
    return value > kRmsLimit ? kRmsOutOfRange : value;
}

// While events are disabled (before a start, after a stop, or when the object could not be
// created) every event handler drops its event.
void CReceiverClient::OnNewPosition(double latitude, double longitude, double height)
{
    if (!EventsEnabled())
        return;
    FanOut([&](CReceiverListener* l) { l->OnPosition(latitude, longitude, height); });
}

void CReceiverClient::OnNewConstellationInformation(IDispatch* constellation)
{
    if (!EventsEnabled())
        return;
    FanOut([&](CReceiverListener* l) { l->OnConstellation(constellation); });
}

void CReceiverClient::OnNewCourseAndSpeed(double course, double speed)
{
    if (!EventsEnabled())
        return;
    FanOut([&](CReceiverListener* l) { l->OnCourseAndSpeed(course, speed); });
}

void CReceiverClient::OnNewHDOP(double hdop)
{
    if (!EventsEnabled())
        return;
    // Each listener gets the DOP and, while no real RMS has come, the derived RMS right after it,
    // so both values arrive together.
    FanOut([&](CReceiverListener* l) {
        l->OnHDOP(hdop);
        if (!RmsReported())
            l->OnHRMS(SubstituteRms(hdop));
    });
}

void CReceiverClient::OnNewVDOP(double vdop)
{
    if (!EventsEnabled())
        return;
    FanOut([&](CReceiverListener* l) {
        l->OnVDOP(vdop);
        if (!RmsReported())
            l->OnVRMS(SubstituteRms(vdop));
    });
}

void CReceiverClient::OnNewHRMS(double hrms)
{
    // Set before the enabled check, so an RMS reported while events are off still ends the
    // substitution; nothing in this code sets it back, and from then on neither HRMS nor VRMS is
    // derived in the events or in GetPositionInfo.
    m_rmsReported.store(1);
    if (!EventsEnabled())
        return;
    FanOut([&](CReceiverListener* l) { l->OnHRMS(hrms); });
}

void CReceiverClient::OnNewVRMS(double vrms)
{
    m_rmsReported.store(1);
    if (!EventsEnabled())
        return;
    FanOut([&](CReceiverListener* l) { l->OnVRMS(vrms); });
}

void CReceiverClient::OnNewQualityIndicator(LONG value, BSTR text)
{
    if (!EventsEnabled())
        return;
    FanOut([&](CReceiverListener* l) { l->OnQualityIndicator(value, text); });
}

void CReceiverClient::OnNewGPSStatus(LONG value, BSTR text)
{
    if (!EventsEnabled())
        return;
    FanOut([&](CReceiverListener* l) { l->OnGPSStatus(value, text); });
}

void CReceiverClient::OnNewDGPSStatus(LONG value, BSTR text)
{
    if (!EventsEnabled())
        return;
    FanOut([&](CReceiverListener* l) { l->OnDGPSStatus(value, text); });
}

void CReceiverClient::OnNewGPSErrorCode(LONG code, BSTR text)
{
    if (!EventsEnabled())
        return;
    FanOut([&](CReceiverListener* l) { l->OnGPSErrorCode(code, text); });
}

void CReceiverClient::OnNewGPSTime(DATE time)
{
    if (!EventsEnabled())
        return;
    FanOut([&](CReceiverListener* l) { l->OnGPSTime(time); });
}

void CReceiverClient::OnNewGPGGA(BSTR sentence)
{
    if (!EventsEnabled())
        return;
    FanOut([&](CReceiverListener* l) { l->OnGPGGA(sentence); });
}

// A plain function so the component can call it through a pointer; it finds the client through
// g_instance, ignores its last two arguments, and is not gated by the enabled flag, so raw data
// fans out whenever the component delivers it.
void CReceiverClient::RawDataCallback(const BYTE* data, uintptr_t length, const void*, void*)
{
    CReceiverClient* client = g_instance.load();
    if (!client || !data)
        return;
    const UINT count = static_cast<UINT>(length);
    client->FanOut([&](CReceiverListener* l) { l->OnRawData(data, count); });
}

void CReceiverClient::SetFrameCallback(FrameCallback callback) { g_frameCallback.store(callback); }

// An empty function removes the hook; taking the lock waits for a hook call in StopTracking to
// finish.
void CReceiverClient::SetStopRawOutputHook(std::function<void()> hook)
{
    std::lock_guard<std::mutex> guard(g_hookLock);
    StopRawOutputHook() = std::move(hook);
}

// ---------------------------------------------------------------------------
// Receiver calls. A failed call answers like a missing object.

void CReceiverClient::SetCommPort(ULONG port)
{
    if (m_receiver)
        m_receiver->put_CommPort(port);
}

void CReceiverClient::SetCommBaud(ULONG baud)
{
    if (m_receiver)
        m_receiver->put_CommBaud(baud);
}

int CReceiverClient::GetOEMType()
{
    if (!m_receiver)
        return 0;
    OEM_TYPE type = OEM_TYPE_UNKONWTYPE;
    if (FAILED(m_receiver->get_GetOEMType(&type)))
        return 0;
    return static_cast<int>(type);
}

// The raw-data and frame callbacks are registered before tracking starts so the first data reaches
// them; events are enabled even when the start fails, and the result is TRUE only for a successful
// call that reported VARIANT_TRUE.
BOOL CReceiverClient::StartTracking()
{
    if (!m_receiver)
        return FALSE;
    m_receiver->SetCallBackFun(reinterpret_cast<void*>(&CReceiverClient::RawDataCallback));
    m_receiver->SetCallBackFunSglGNSS(reinterpret_cast<void*>(g_frameCallback.load()));
    VARIANT_BOOL started = VARIANT_FALSE;
    const HRESULT hr = m_receiver->StartTracking(&started);
    m_eventsEnabled.store(1);
    m_receiver->put_UpdateAllStarData(VARIANT_TRUE);
    return SUCCEEDED(hr) ? IsTrue(started) : FALSE;
}

BOOL CReceiverClient::StopTracking()
{
    // Events are disabled first, even without an object, so events that arrive during the
    // switch-off are dropped.
    m_eventsEnabled.store(0);
    if (!m_receiver)
        return FALSE;
    // What the switch-off queues, and whatever else is queued for the board,
    // goes out before the port closes: a termination signal meanwhile only
    // asks for the exit again.
    tessary::TerminationHold hold;
    {
        // Called under the lock, so that a hook removed by its owner is no
        // longer running when the removal returns.
        std::lock_guard<std::mutex> guard(g_hookLock);
        if (StopRawOutputHook())
            StopRawOutputHook()();
    }
    // The hold lasts until the method returns, so it also covers the component's own stop call.
    VARIANT_BOOL stopped = VARIANT_FALSE;
    if (FAILED(m_receiver->StopTracking(&stopped)))
        return FALSE;
    return IsTrue(stopped);
}

BOOL CReceiverClient::IsTracking()
{
    if (!m_receiver)
        return FALSE;
    VARIANT_BOOL tracking = VARIANT_FALSE;
    if (FAILED(m_receiver->IsTracking(&tracking)))
        return FALSE;
    return IsTrue(tracking);
}

BOOL CReceiverClient::DisableDebugLog()
{
    if (!m_receiver)
        return FALSE;
    VARIANT_BOOL done = VARIANT_FALSE;
    if (FAILED(m_receiver->DisableDebugLog(&done)))
        return FALSE;
    return IsTrue(done);
}

void CReceiverClient::SetUpdateAllStarData(BOOL on)
{
    if (m_receiver)
        m_receiver->put_UpdateAllStarData(ToVariantBool(on));
}

void CReceiverClient::SetGnssBin(BOOL on)
{
    if (m_receiver)
        m_receiver->SetGnssBin(ToVariantBool(on));
}

void CReceiverClient::SendGnssUnlogData()
{
    if (m_receiver)
        m_receiver->SendGnssUnlogData();
}

void CReceiverClient::BreakBoad()
{
    if (m_receiver)
        m_receiver->BreakBoad();
}

// The text goes to the component unchanged; hex tells it to treat the text as hexadecimal bytes.
void CReceiverClient::SendCommand(const std::u16string& text, BOOL hex)
{
    if (!m_receiver)
        return;
    CComBSTR command(text);
    m_receiver->SendCommand(command, ToVariantBool(hex));
}

BOOL CReceiverClient::GetPositionInfo(CPositionInfo& info)
{
    // Cleared first, so every FALSE leaves a zeroed snapshot rather than stale values.
    info = CPositionInfo{};
    if (!m_receiver)
        return FALSE;
    CComPtr<IGPSPosition> position;
    VARIANT_BOOL usable = VARIANT_FALSE;
    if (FAILED(m_receiver->GetPosition(&position, &usable)) || !position || usable != VARIANT_TRUE)
        return FALSE;
    CPositionInfo read;
    // All thirteen reads are made, even after an earlier one fails, into a local copy; any failure
    // then gives FALSE, and info is filled only when every read succeeded.
    const HRESULT results[] = {
        position->get_Altitude(&read.altitude),
        position->get_Latitude(&read.latitude),
        position->get_Longitude(&read.longitude),
        position->get_GPSTime(&read.gpsTime),
        position->get_GSPQualityIndicator(&read.quality),
        position->get_HDOP(&read.hdop),
        position->get_VDOP(&read.vdop),
        position->get_HRMS(&read.hrms),
        position->get_VRSM(&read.vrms),
        position->get_Speed(&read.speed),
        position->get_Course(&read.course),
        position->get_PDOP(&read.pdop),
        position->get_SatCount(&read.satCount),
    };
    for (HRESULT hr : results)
        if (FAILED(hr))
            return FALSE;
    // The same rule as the events: with an HDOP of 0.9 and a VDOP of 1.5, the snapshot carries an
    // HRMS of 2.7 and a VRMS of 4.5.
    if (!RmsReported()) {
        read.hrms = SubstituteRms(read.hdop);
        read.vrms = SubstituteRms(read.vdop);
    }
    info = read;
    return TRUE;
}

// ---------------------------------------------------------------------------
// DGPS and NTRIP settings

CComPtr<IDGPSSettings> CReceiverClient::DGPSSettings()
{
    // Null when there is no object or the call fails; the Release drops anything the failed call
    // may have set.
    CComPtr<IDGPSSettings> settings;
    if (!m_receiver || FAILED(m_receiver->get_DGPSSettings(&settings)))
        settings.Release();
    return settings;
}

// Reached through the DGPS settings, both fetched anew on each call, so a recreated object is seen
// at once.
CComPtr<IInternetSettings> CReceiverClient::InternetSettings()
{
    CComPtr<IInternetSettings> internet;
    CComPtr<IDGPSSettings> settings = DGPSSettings();
    if (!settings || FAILED(settings->get_InternetSettings(&internet)))
        internet.Release();
    return internet;
}

void CReceiverClient::SetDGPSSource(ReceiverDGPSSource source)
{
    if (CComPtr<IDGPSSettings> settings = DGPSSettings())
        settings->put_Source(source);
}

ReceiverErrorCode CReceiverClient::LoadMountpoints()
{
    CComPtr<IInternetSettings> internet = InternetSettings();
    // LoadFailed covers both a missing settings object and a failed call; otherwise the
    // component's own code is passed on.
    if (!internet)
        return LoadFailed;
    ReceiverErrorCode code = LoadFailed;
    if (FAILED(internet->LoadMountpoints(&code)))
        return LoadFailed;
    return code;
}

ULONG CReceiverClient::GetMountpointCount()
{
    CComPtr<IInternetSettings> internet = InternetSettings();
    ULONG count = 0;
    // A failure reads as 0, the same as a caster with no mountpoints.
    if (!internet || FAILED(internet->get_NumberOfMountpoins(&count)))
        return 0;
    return count;
}

std::u16string CReceiverClient::GetMountpoint(ULONG index)
{
    CComPtr<IInternetSettings> internet = InternetSettings();
    CComBSTR name;
    // A failure or a missing object gives an empty name.
    if (!internet || FAILED(internet->GetMountpoint(index, &name)))
        return std::u16string();
    return name.ToString();
}

ReceiverErrorCode CReceiverClient::DGPSStartWork(std::u16string& errorText)
{
    CComPtr<IDGPSSettings> settings = DGPSSettings();
    if (!settings)
        return LoadFailed;
    CComBSTR text;
    ReceiverErrorCode code = LoadFailed;
    if (FAILED(settings->DGPSStartWork(&text, &code)))
        return LoadFailed;
    // errorText is left as it was when the component returns no text or the call fails.
    if (text.m_str)
        errorText = text.ToString();
    return code;
}

void CReceiverClient::DGPSStopWork()
{
    if (CComPtr<IDGPSSettings> settings = DGPSSettings())
        settings->DGPSStopWork();
}

BOOL CReceiverClient::IsDGPSWorking()
{
    CComPtr<IDGPSSettings> settings = DGPSSettings();
    VARIANT_BOOL working = VARIANT_FALSE;
    if (!settings || FAILED(settings->IsDGPSWorking(&working)))
        return FALSE;
    return IsTrue(working);
}

void CReceiverClient::SetNtripServer(const CCorsLoginInfo& login)
{
    CComPtr<IInternetSettings> internet = InternetSettings();
    if (!internet)
        return;
    // Following CCorsLoginInfo's rule, only non-empty texts and a nonzero port are written; the
    // results of the writes are not checked.
    if (!login.server.empty())
        internet->put_NTRIPServerName(CComBSTR(login.server));
    if (login.port != 0)
        internet->put_NTRIPServerPort(static_cast<LONG>(login.port));
    if (!login.user.empty())
        internet->put_UserID(CComBSTR(login.user));
    if (!login.password.empty())
        internet->put_Password(CComBSTR(login.password));
    if (!login.mountpoint.empty())
        internet->put_NTRIPSelectedMountpoint(CComBSTR(login.mountpoint));
}

void CReceiverClient::GetNtripServer(CCorsLoginInfo& login)
{
    // Cleared first; the reads stop at the first failure, and since nothing is copied before all
    // five succeed, a single failure leaves the whole login empty.
    login = CCorsLoginInfo{};
    CComPtr<IInternetSettings> internet = InternetSettings();
    if (!internet)
        return;
    CComBSTR server, user, password, mountpoint;
    LONG port = 0;
    if (FAILED(internet->get_NTRIPServerName(&server)) || FAILED(internet->get_NTRIPServerPort(&port)) ||
        FAILED(internet->get_UserID(&user)) || FAILED(internet->get_Password(&password)) ||
        FAILED(internet->get_NTRIPSelectedMountpoint(&mountpoint)))
        return;
    login.server = server.ToString();
    login.port = static_cast<int>(port);
    login.user = user.ToString();
    login.password = password.ToString();
    login.mountpoint = mountpoint.ToString();
}

BOOL CReceiverClient::LoadNtripConfig(const std::u16string& path)
{
    // An empty path is refused without asking the component; SaveNtripConfig passes any path on.
    if (path.empty())
        return FALSE;
    CComPtr<IInternetSettings> internet = InternetSettings();
    VARIANT_BOOL loaded = VARIANT_FALSE;
    if (!internet || FAILED(internet->LoadConfigFromFile(CComBSTR(path), &loaded)))
        return FALSE;
    return IsTrue(loaded);
}

BOOL CReceiverClient::SaveNtripConfig(const std::u16string& path)
{
    CComPtr<IInternetSettings> internet = InternetSettings();
    VARIANT_BOOL saved = VARIANT_FALSE;
    if (!internet || FAILED(internet->SaveConfigToFile(CComBSTR(path), &saved)))
        return FALSE;
    return IsTrue(saved);
}
