#include "service/CReceiver.h"

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/codepage.h"
#include "platform/event.h"
#include "platform/folders.h"
#include "platform/text.h"
#include "platform/thread_reaper.h"
#include "service/DeviceProfile.h"
#include "service/DialogLibrary.h"
#include "service/ReceiverConfigFile.h"
#include "service/ReceiverPropertyValues.h"
#include "service/ReceiverTexts.h"
#include "service/ResourceLibrary.h"

namespace {

std::mutex g_hooksLock;
DGPSSettingsHooks g_hooks;

DGPSSettingsHooks Hooks()
{
    std::lock_guard<std::mutex> guard(g_hooksLock);
    return g_hooks;
}

VARIANT_BOOL AsVariantBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// BSTR in: a null BSTR is the empty text.
using tessary::com::BstrText;

// A newly allocated BSTR for an out-argument.
BSTR NewText(const std::u16string& text) { return SysAllocStringLen(text.data(), static_cast<UINT>(text.size())); }

}  // namespace

void SetDGPSSettingsHooks(const DGPSSettingsHooks& hooks)
{
    std::lock_guard<std::mutex> guard(g_hooksLock);
    g_hooks = hooks;
}

// ---------------------------------------------------------------------------
// Creation and release

HRESULT CReceiver::FinalConstruct()
{
    const std::u16string folder = GetMoudlePath();
    LoadDeviceInfo(folder + u"Device.dat");
    LoadConfig(folder + u"Config.xml");
    if (!ResourceLibrary::Component().Load())
        return E_FAIL;
    m_core.SetEventSink(this);
    return m_core.State().CreateDGPSSettings(Hooks().create) ? S_OK : S_FALSE;
}

void CReceiver::FinalRelease()
{
    m_core.State().ReleaseDGPSSettings();
    // Nothing is fired into this object while the device goes down with
    // the core.
    m_core.SetEventSink(nullptr);
    m_core.StopDevice();
}

void CReceiver::LoadDeviceInfo(const std::u16string& path)
{
    CReceiverState& state = m_core.State();
    DeviceProfileLoader loader(m_core.Profile(),
                               DeviceProfileLoader::DefaultPlaces(),
                               [&state](const std::u16string& line) { state.WriteDebugLog(line); });
    loader.LoadSingle(path);
}

void CReceiver::LoadDeviceInfo(const std::u16string& path, const std::u16string& deviceName)
{
    CReceiverState& state = m_core.State();
    DeviceProfileLoader loader(m_core.Profile(),
                               DeviceProfileLoader::DefaultPlaces(),
                               [&state](const std::u16string& line) { state.WriteDebugLog(line); });
    loader.LoadMulti(path, deviceName);
}

void CReceiver::LoadConfig(const std::u16string& path)
{
    ReceiverConfigValues values;
    values.hdopMask = m_core.State().GetHDOPMask();
    values.vdopMask = m_core.State().GetVDOPMask();
    values.hMask = m_core.State().GetHMask();
    values.vMask = m_core.State().GetVMask();
    values.executeInit = m_core.ExecuteInit();
    values.registerObject = m_core.RegisterObject();
    ReceiverConfigFile::Load(path, values);
    m_core.ApplyConfig(values);
}

std::u16string CReceiver::GetMoudlePath() { return tessary::Utf8ToUtf16(tessary::ProgramFolder() + "/"); }

// ---------------------------------------------------------------------------
// Texts

ReceiverQualityIndicator CReceiver::PosType2QualityIndicator(DWORD posType, std::u16string& text)
{
    return PosTypeToQualityIndicator(posType, text);
}

std::u16string CReceiver::GetGPSStatusString(int32_t status) { return GPSStatusText(status); }

std::u16string CReceiver::GetDGPSStatusString(int32_t status) { return DGPSStatusText(status); }

// ---------------------------------------------------------------------------
// Exported helpers

bool CReceiver::StopTracingFunc(CReceiver* receiver)
{
    VARIANT_BOOL result = VARIANT_FALSE;
    if (receiver)
        receiver->StopTracking(&result);
    return result == VARIANT_TRUE;
}

HANDLE CReceiver::StopTrackingInOtherThread()
{
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!done)
        return nullptr;
    // The thread holds a reference, so the object outlives the stop.
    IUnknown* self = GetUnknown();
    self->AddRef();
    try {
        tessary::ThreadReaper::Adopt(std::thread([this, self, done]() {
            StopTracingFunc(this);
            self->Release();
            SetEvent(done);
        }));
    } catch (...) {
        self->Release();
        CloseHandle(done);
        return nullptr;
    }
    return done;
}

DWORD CReceiver::GetSatCount()
{
    ReceiverData data{};
    if (!m_core.State().GetData(UpdateGpsSatellites, data))
        return 0;
    return data.satCount[0];
}

bool CReceiver::GetPosition(double* latitude, double* longitude, double* height)
{
    if (!latitude || !longitude || !height || !m_core.IsPortOpen())
        return false;
    ReceiverData data{};
    if (!m_core.State().GetData(UpdatePosition, data))
        return false;
    *latitude = data.latitude;
    *longitude = data.longitude;
    *height = data.height;
    return true;
}

// ---------------------------------------------------------------------------
// IReceiver: settings

HRESULT CReceiver::get_CommPort(ULONG* pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = m_core.Profile().port;
    return S_OK;
}

HRESULT CReceiver::put_CommPort(ULONG newVal)
{
    m_core.Profile().port = newVal;
    m_core.State().WriteDebugLog(tessary::FormatWide("NewPort %d", static_cast<int>(newVal)));
    return S_OK;
}

HRESULT CReceiver::get_CommBaud(ULONG* pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = m_core.Profile().baud;
    return S_OK;
}

HRESULT CReceiver::put_CommBaud(ULONG newVal)
{
    m_core.Profile().baud = newVal;
    m_core.State().WriteDebugLog(tessary::FormatWide("NewBaud %d", static_cast<int>(newVal)));
    return S_OK;
}

HRESULT CReceiver::get_MaximumHDOPMask(double* pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = m_core.State().GetHDOPMask();
    return S_OK;
}

HRESULT CReceiver::put_MaximumHDOPMask(double newVal)
{
    m_core.State().SetHDOPMask(newVal);
    m_core.State().WriteDebugLog(tessary::FormatWide("NewHDOPMask %.1f", newVal));
    return S_OK;
}

HRESULT CReceiver::get_MaximumVDOPMask(double* pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = m_core.State().GetVDOPMask();
    return S_OK;
}

HRESULT CReceiver::put_MaximumVDOPMask(double newVal)
{
    m_core.State().SetVDOPMask(newVal);
    m_core.State().WriteDebugLog(tessary::FormatWide("NewVDOPMask %.1f", newVal));
    return S_OK;
}

HRESULT CReceiver::get_MaximumHMask(double* pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = m_core.State().GetHMask();
    return S_OK;
}

HRESULT CReceiver::put_MaximumHMask(double newVal)
{
    m_core.State().SetHMask(newVal);
    m_core.State().WriteDebugLog(tessary::FormatWide("NewHMask %.1f", newVal));
    return S_OK;
}

HRESULT CReceiver::get_MaximumVMask(double* pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = m_core.State().GetVMask();
    return S_OK;
}

HRESULT CReceiver::put_MaximumVMask(double newVal)
{
    m_core.State().SetVMask(newVal);
    m_core.State().WriteDebugLog(tessary::FormatWide("NewVMask %.1f", newVal));
    return S_OK;
}

HRESULT CReceiver::get_DeviceID(BSTR* pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = NewText(m_core.Profile().productionName);
    return S_OK;
}

HRESULT CReceiver::get_IsUpdateData(VARIANT_BOOL* pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = AsVariantBool(m_core.IsUpdateEnabled());
    return S_OK;
}

HRESULT CReceiver::put_IsUpdateData(VARIANT_BOOL newVal)
{
    m_core.SetUpdateEnabled(newVal == VARIANT_TRUE);
    return S_OK;
}

HRESULT CReceiver::get_UpdateAllStarData(VARIANT_BOOL* pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = AsVariantBool(m_core.State().GetUpdateAllSatellites());
    return S_OK;
}

HRESULT CReceiver::put_UpdateAllStarData(VARIANT_BOOL newVal)
{
    m_core.State().SetUpdateAllSatellites(newVal == VARIANT_TRUE);
    return S_OK;
}

HRESULT CReceiver::get_GetOEMType(OEM_TYPE* pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = static_cast<OEM_TYPE>(m_core.Profile().oemType);
    return S_OK;
}

HRESULT CReceiver::Init(BSTR strDeviceName)
{
    LoadDeviceInfo(GetMoudlePath() + u"Device.xml", BstrText(strDeviceName));
    return S_OK;
}

// ---------------------------------------------------------------------------
// IReceiver: tracking and snapshots

HRESULT CReceiver::StartTracking(VARIANT_BOOL* pResult)
{
    if (!pResult)
        return E_POINTER;
    *pResult = AsVariantBool(m_core.StartTracking());
    return S_OK;
}

HRESULT CReceiver::StopTracking(VARIANT_BOOL* pResult)
{
    if (!pResult)
        return E_POINTER;
    *pResult = AsVariantBool(m_core.StopTracking());
    return S_OK;
}

HRESULT CReceiver::IsTracking(VARIANT_BOOL* pResult)
{
    if (!pResult)
        return E_POINTER;
    *pResult = AsVariantBool(m_core.IsPortOpen());
    return S_OK;
}

template <class Read>
HRESULT CReceiver::Snapshot(DWORD code, VARIANT_BOOL* pResult, Read read)
{
    if (!pResult)
        return E_POINTER;
    ReceiverData data{};
    const bool ok = m_core.State().GetData(code, data);
    if (ok)
        read(data);
    *pResult = AsVariantBool(ok);
    return S_OK;
}

HRESULT CReceiver::GetHDOP(double* HDOP, VARIANT_BOOL* pResult)
{
    if (!HDOP)
        return E_POINTER;
    return Snapshot(UpdateDops, pResult, [&](const ReceiverData& d) { *HDOP = d.dops.hdop; });
}

HRESULT CReceiver::GetVDOP(double* VDOP, VARIANT_BOOL* pResult)
{
    if (!VDOP)
        return E_POINTER;
    return Snapshot(UpdateDops, pResult, [&](const ReceiverData& d) { *VDOP = d.dops.vdop; });
}

HRESULT CReceiver::GetPDOP(double* PDOP, VARIANT_BOOL* pResult)
{
    if (!PDOP)
        return E_POINTER;
    return Snapshot(UpdateDops, pResult, [&](const ReceiverData& d) { *PDOP = d.dops.pdop; });
}

HRESULT CReceiver::GetHRMS(double* HRMS, VARIANT_BOOL* pResult)
{
    if (!HRMS)
        return E_POINTER;
    return Snapshot(UpdatePrecision, pResult, [&](const ReceiverData& d) { *HRMS = d.hPrecision; });
}

HRESULT CReceiver::GetVRMS(double* VRMS, VARIANT_BOOL* pResult)
{
    if (!VRMS)
        return E_POINTER;
    return Snapshot(UpdatePrecision, pResult, [&](const ReceiverData& d) { *VRMS = d.vPrecision; });
}

HRESULT CReceiver::GetGPSStatus(ReceiverGPSStatus* Status, BSTR* StatusText, VARIANT_BOOL* pResult)
{
    if (!Status || !StatusText || !pResult)
        return E_POINTER;
    const ReceiverGPSStatus status = m_core.State().GetGPSStatus();
    *Status = status;
    *StatusText = NewText(GetGPSStatusString(status));
    *pResult = VARIANT_TRUE;
    return S_OK;
}

HRESULT CReceiver::GetGPSQualityIndicator(ReceiverQualityIndicator* Indicator, BSTR* IndicatorText,
                                          VARIANT_BOOL* pResult)
{
    if (!Indicator || !IndicatorText)
        return E_POINTER;
    return Snapshot(UpdatePositionType, pResult, [&](const ReceiverData& d) {
        std::u16string text;
        *Indicator = PosType2QualityIndicator(d.posType, text);
        *IndicatorText = NewText(text);
    });
}

HRESULT CReceiver::GetPosition(IGPSPosition** Position, VARIANT_BOOL* pResult)
{
    if (!Position || !pResult)
        return E_POINTER;
    *Position = nullptr;
    *pResult = VARIANT_FALSE;
    ReceiverData data{};
    if (!m_core.State().GetData(UpdatePosition, data))
        return S_OK;
    CComObject<CGPSPosition>* object = nullptr;
    if (FAILED(CComObject<CGPSPosition>::CreateInstance(&object)))
        return S_OK;
    object->AddRef();
    GPSPositionValues values;
    values.altitude = data.height;
    values.latitude = data.latitude;
    values.longitude = data.longitude;
    values.gpsTime = CReceiverState::ToOleDate(data.time);
    std::u16string text;
    values.quality = PosType2QualityIndicator(data.posType, text);
    values.hdop = data.dops.hdop;
    values.vdop = data.dops.vdop;
    values.pdop = data.dops.pdop;
    values.hrms = data.hPrecision;
    values.vrms = data.vPrecision;
    values.speed = data.speed;
    values.course = data.course;
    // Galileo satellites are not counted.
    DWORD count = 0;
    for (int system = 0; system < 4; ++system)
        count += data.satCount[system];
    values.satCount = static_cast<LONG>(count);
    object->Fill(values);
    *Position = object;  // the reference taken above goes to the caller
    *pResult = VARIANT_TRUE;
    return S_OK;
}

HRESULT CReceiver::GetConstellationInformation(ReceiverGNSSType type, IGPSConstellation** Constellation,
                                               VARIANT_BOOL* pResult)
{
    if (!Constellation || !pResult)
        return E_POINTER;
    *Constellation = nullptr;
    *pResult = VARIANT_FALSE;
    // GPS, GLONASS, COMPASS and SBAS only; no snapshot serves Galileo.
    if (type < GNSSGPS || type > GNSSSBAS)
        return S_OK;
    const DWORD code = static_cast<DWORD>(UpdateGpsSatellites) << static_cast<int>(type);
    ReceiverData data{};
    if (!m_core.State().GetData(code, data))
        return S_OK;
    CComObject<CGPSConstellation>* object = nullptr;
    if (FAILED(CComObject<CGPSConstellation>::CreateInstance(&object)))
        return S_OK;
    object->AddRef();
    object->Fill(data.satCount[type], data.satTable[type], type);
    *Constellation = object;
    *pResult = VARIANT_TRUE;
    return S_OK;
}

HRESULT CReceiver::get_DGPSSettings(IDGPSSettings** pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = nullptr;
    const DGPSSettingsHooks hooks = Hooks();
    if (DGPSSettingsLink* object = m_core.State().DGPSSettings(); object && hooks.query)
        *pVal = hooks.query(object);
    return S_OK;
}

HRESULT CReceiver::GetDGPSStatus(ReceiverDGPSStatus* Status, BSTR* StatusText, VARIANT_BOOL* pResult)
{
    if (!Status || !StatusText || !pResult)
        return E_POINTER;
    const ReceiverDGPSStatus status = m_core.State().GetDGPSStatus();
    *Status = status;
    *StatusText = NewText(GetDGPSStatusString(status));
    *pResult = VARIANT_TRUE;
    return S_OK;
}

HRESULT CReceiver::ShowPropertyDialog(VARIANT_BOOL* pResult)
{
    if (!pResult)
        return E_POINTER;
    *pResult = VARIANT_FALSE;
    // The dialog lives in the dialog library; it refuses by itself without a
    // Qt application or off that application's thread.
    auto show = DialogLibrary::Component().Entry<ShowReceiverPropertyDialogFunction>(RECEIVER_PROPERTY_DIALOG_ENTRY);
    if (!show)
        return S_OK;
    ReceiverPropertyValues values{};
    get_CommPort(&values.port);
    get_CommBaud(&values.baud);
    get_MaximumHDOPMask(&values.hdopMask);
    get_MaximumVDOPMask(&values.vdopMask);
    get_MaximumHMask(&values.hMask);
    get_MaximumVMask(&values.vMask);
    if (show(ResourceLibrary::Component().Instance(), &values) != 1)
        return S_OK;  // cancelled or not shown: nothing is written
    // Through the setters, in this order, so that each change is logged.
    put_CommPort(values.port);
    put_CommBaud(values.baud);
    put_MaximumHDOPMask(values.hdopMask);
    put_MaximumVDOPMask(values.vdopMask);
    put_MaximumHMask(values.hMask);
    put_MaximumVMask(values.vMask);
    *pResult = VARIANT_TRUE;
    return S_OK;
}

HRESULT CReceiver::EnableDebugLog(BSTR strLogPath, VARIANT_BOOL* pResult)
{
    if (!pResult)
        return E_POINTER;
    const std::u16string path = BstrText(strLogPath);
    *pResult = AsVariantBool(m_core.State().EnableDebugLog(path.c_str()));
    return S_OK;
}

HRESULT CReceiver::DisableDebugLog(VARIANT_BOOL* pResult)
{
    if (!pResult)
        return E_POINTER;
    m_core.State().DisableDebugLog();
    *pResult = VARIANT_TRUE;
    return S_OK;
}

// ---------------------------------------------------------------------------
// IReceiver: recording and commands

HRESULT CReceiver::SetSavePPKData(BSTR PPKFileName, VARIANT_BOOL pRcrd, VARIANT_BOOL* pResult)
{
    if (!pResult)
        return E_POINTER;
    *pResult = AsVariantBool(m_core.SavePPKData(BstrText(PPKFileName), pRcrd == VARIANT_TRUE));
    return S_OK;
}

HRESULT CReceiver::GetSavePPKData(VARIANT_BOOL* pResult)
{
    if (!pResult)
        return E_POINTER;
    *pResult = AsVariantBool(m_core.IsPPKRecording());
    return S_OK;
}

HRESULT CReceiver::SetPPKFileHead(BSTR OEMType, BSTR ReceiverID, BSTR FileTime, BSTR Model, BSTR High, BSTR antType,
                                  BSTR measureTo)
{
    m_core.SetPPKHeader(BstrText(OEMType),
                        BstrText(ReceiverID),
                        BstrText(FileTime),
                        BstrText(Model),
                        BstrText(High),
                        BstrText(antType),
                        BstrText(measureTo));
    return S_OK;
}

HRESULT CReceiver::SetCallBackFun(void* pCallBackFun)
{
    m_core.SetRawDataCallback(pCallBackFun);
    return S_OK;
}

HRESULT CReceiver::SetCallBackFunSglGNSS(void* pCallBackFun)
{
    m_core.SetFrameCallback(pCallBackFun);
    return S_OK;
}

HRESULT CReceiver::SendCommand(BSTR strCommand, VARIANT_BOOL IsHeax)
{
    m_core.SendCommandLine(BstrText(strCommand), IsHeax == VARIANT_TRUE);
    return S_OK;
}

HRESULT CReceiver::SetGnssNmea(ULONG nElevMask, ULONG frq)
{
    m_core.SetNmeaOutput(nElevMask, frq);
    return S_OK;
}

HRESULT CReceiver::SetGnssBin(VARIANT_BOOL bOutPut)
{
    if (bOutPut == VARIANT_TRUE)
        m_core.SetRawOutput();
    return S_OK;
}

HRESULT CReceiver::SendGnssUnlogData()
{
    m_core.UnlogAll();
    return S_OK;
}

HRESULT CReceiver::BreakBoad()
{
    m_core.BreakBoard();
    return S_OK;
}

// ---------------------------------------------------------------------------
// ReceiverEventSink: the state's changes as events

void CReceiver::Event_Pos(double latitude, double longitude, double height)
{
    Fire_NewPosition(latitude, longitude, height);
}

void CReceiver::Event_QualityIndicator(DWORD posType)
{
    std::u16string text;
    const ReceiverQualityIndicator indicator = PosType2QualityIndicator(posType, text);
    Fire_NewQualityIndicator(indicator, text);
}

void CReceiver::Event_Precision(double horizontal, double vertical)
{
    Fire_NewHRMS(horizontal);
    Fire_NewVRMS(vertical);
}

void CReceiver::Event_GpsTime(Time_Str time) { Fire_NewGPSTime(CReceiverState::ToOleDate(time)); }

void CReceiver::Event_DOPS(Dops dops)
{
    Fire_NewHDOP(dops.hdop);
    Fire_NewVDOP(dops.vdop);
}

void CReceiver::Event_SAT_INFO(DWORD count, const SATLLITE_STR* table, ReceiverGNSSType& system)
{
    // A heap object: a client that keeps a reference past the event keeps
    // a valid table; the firer's own reference goes when the event is done.
    CComObject<CGPSConstellation>* object = nullptr;
    if (FAILED(CComObject<CGPSConstellation>::CreateInstance(&object)))
        return;
    object->AddRef();
    object->Fill(count, table, system);
    Fire_NewConstellationInformation(object);
    object->Release();
}

void CReceiver::Event_GPGGA(const char* gga) { Fire_NewGPGGA(tessary::FromSystemCodePage(gga ? gga : "")); }

void CReceiver::Event_GPSStatus(ReceiverGPSStatus status)
{
    m_core.State().SetGPSStatus(status);
    Fire_NewGPSStatus(status, GetGPSStatusString(status));
}

void CReceiver::Event_DGPSStatus(ReceiverDGPSStatus status)
{
    m_core.State().SetDGPSStatus(status);
    Fire_NewDGPSStatus(status, GetDGPSStatusString(status));
}

void CReceiver::Event_GPSErrorCode(ReceiverErrorCode code, LPCWSTR text)
{
    std::u16string message;
    if (code == UpdataData || code == QIROUpdataData || code == TCPDirectUpdataData)
        message = text ? std::u16string(text) : std::u16string();  // the source's progress text
    else
        GetErrorCodeString(message, code);
    Fire_NewGPSErrorCode(code, message);
}

void CReceiver::Event_CourseAndSpeed(double course, double speed) { Fire_NewCourseAndSpeed(course, speed); }
