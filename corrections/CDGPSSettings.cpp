#include "corrections/CDGPSSettings.h"

#include <string>

#include "service/CReceiver.h"
#include "service/ReceiverTexts.h"

namespace {

bool IsSourceValue(ReceiverDGPSSource source)
{
    return source == InternetDGPSSource || source == QIROInternetDGPSSource || source == TCPDirectInternetDGPSSource;
}

// A source whose worker runs the caller (the last reference let go from one
// of its event handlers) goes once that worker has ended.
void ReleaseSource(MadeCorrectionSource& made)
{
    if (made.source)
        made.source->ReleaseOwnerReference(made.unknown);
    else if (made.unknown)
        made.unknown->Release();
    made = {};
}

}  // namespace

CComObject<CDGPSSettings>* CDGPSSettings::Create(CorrectionHost* host, const CorrectionSourceMakers& makers)
{
    CComObject<CDGPSSettings>* object = nullptr;
    if (FAILED(CComObject<CDGPSSettings>::CreateInstance(&object)) || !object)
        return nullptr;
    object->AddRef();
    if (!object->MakeSources(makers)) {
        object->Release();
        return nullptr;
    }
    object->UseHost(host);
    return object;
}

DGPSSettingsLink* CDGPSSettings::CreateLink()
{
    CComObject<CDGPSSettings>* object = Create(nullptr);
    return object ? object->Link() : nullptr;
}

IDGPSSettings* CDGPSSettings::QueryLink(DGPSSettingsLink* link)
{
    if (!link)
        return nullptr;
    CDGPSSettings& owner = static_cast<StateLink*>(link)->m_owner;
    IDGPSSettings* settings = &owner;
    settings->AddRef();
    return settings;
}

void CDGPSSettings::StateLink::Release() { static_cast<IDGPSSettings&>(m_owner).Release(); }

bool CDGPSSettings::MakeSources(const CorrectionSourceMakers& makers)
{
    // NTRIP, UDP service, TCP, in this order. The UDP and TCP sources must
    // exist for the object's whole life; a missing NTRIP source (a maker
    // that made none) leaves its start answering CreateThreadFailed.
    m_internet = makers.internet ? makers.internet() : MadeCorrectionSource();
    m_qiro = makers.qiro ? makers.qiro() : MadeCorrectionSource();
    m_tcp = makers.tcp ? makers.tcp() : MadeCorrectionSource();
    return m_qiro.source && m_tcp.source;  // FinalRelease lets any made one go
}

void CDGPSSettings::FinalRelease()
{
    // Every worker ends before anything goes, whatever is selected and
    // whether the port is open: a worker must not outlive its source.
    for (MadeCorrectionSource* made : {&m_internet, &m_qiro, &m_tcp})
        if (made->source)
            made->source->Shutdown();
    ReleaseSource(m_internet);
    ReleaseSource(m_qiro);
    ReleaseSource(m_tcp);
}

void CDGPSSettings::UseHost(CorrectionHost* host)
{
    m_host = host ? host : &ReceiverCorrectionHost();
    for (MadeCorrectionSource* made : {&m_internet, &m_qiro, &m_tcp})
        if (made->source)
            made->source->SetHost(m_host);
}

CorrectionSource* CDGPSSettings::SourceFor(ReceiverDGPSSource source) const
{
    switch (source) {
    case InternetDGPSSource: return m_internet.source;
    case QIROInternetDGPSSource: return m_qiro.source;
    case TCPDirectInternetDGPSSource: return m_tcp.source;
    default: return nullptr;
    }
}

// ---------------------------------------------------------------------------
// IDGPSSettings

HRESULT CDGPSSettings::get_Source(ReceiverDGPSSource* pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = m_source.load();
    return S_OK;
}

HRESULT CDGPSSettings::put_Source(ReceiverDGPSSource newVal)
{
    // Any value is stored; the source that ran before keeps running.
    m_source.store(newVal);
    if (newVal == NoneDGPSSource)
        Host().Event_DGPSStatus(NoDGPSSource);
    else if (IsSourceValue(newVal))
        Host().Event_DGPSStatus(DGPSNotOperating);
    return S_OK;
}

HRESULT CDGPSSettings::get_InternetSettings(IInternetSettings** pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = nullptr;
    if (m_internet.source)
        m_internet.source->QuerySourceInterface(IID_IInternetSettings, reinterpret_cast<void**>(pVal));
    return S_OK;
}

HRESULT CDGPSSettings::get_QIROInternetSettings(IQIROInternetSetting** pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = nullptr;
    if (m_qiro.source)
        m_qiro.source->QuerySourceInterface(IID_IQIROInternetSetting, reinterpret_cast<void**>(pVal));
    return S_OK;
}

HRESULT CDGPSSettings::get_TCPDirectInternetSettings(ITCPDirectInternetSetting** pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = nullptr;
    if (m_tcp.source)
        m_tcp.source->QuerySourceInterface(IID_ITCPDirectInternetSetting, reinterpret_cast<void**>(pVal));
    return S_OK;
}

HRESULT CDGPSSettings::DGPSStartWork(BSTR* ErrorCodeString, ReceiverErrorCode* pVal)
{
    if (!ErrorCodeString || !pVal)
        return E_POINTER;
    *ErrorCodeString = nullptr;
    ReceiverErrorCode code = NoDGPSSourceSelected;  // none, or a value outside 0..3
    const ReceiverDGPSSource selected = m_source.load();
    if (IsSourceValue(selected)) {
        CorrectionSource* source = SourceFor(selected);
        code = source ? source->DGPSStartWork() : CreateThreadFailed;
    }
    std::u16string text;
    GetErrorCodeString(text, code);
    BSTR out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (!out)
        return E_OUTOFMEMORY;
    *ErrorCodeString = out;
    *pVal = code;
    return S_OK;
}

HRESULT CDGPSSettings::DGPSStopWork()
{
    const ReceiverDGPSSource selected = m_source.load();
    if (selected != NoneDGPSSource && !IsSourceValue(selected))
        return S_OK;
    if (CorrectionSource* source = SourceFor(selected))
        source->DGPSStopWork();
    if (Host().IsPortOpen())
        Host().SendAutonomousCommands();
    return S_OK;
}

HRESULT CDGPSSettings::IsDGPSWorking(VARIANT_BOOL* pResult)
{
    if (!pResult)
        return E_POINTER;
    CorrectionSource* source = SourceFor(m_source.load());
    *pResult = source && source->IsWorking() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}
