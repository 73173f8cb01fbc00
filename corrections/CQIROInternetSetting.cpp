#include "corrections/CQIROInternetSetting.h"

#include "corrections/CDGPSSettings.h"
#include "corrections/MountpointInfo.h"
#include "corrections/SourceSettingsXml.h"

MadeCorrectionSource MakeQIROInternetSettingSource()
{
    CComObject<CQIROInternetSetting>* object = nullptr;
    if (FAILED(CComObject<CQIROInternetSetting>::CreateInstance(&object)) || !object)
        return {};
    object->AddRef();
    return {object, object->SourceUnknown()};
}

CQIROInternetSetting::CQIROInternetSetting() : CorrectionSource(QIROInternetDGPSSource, nullptr)
{
    SetStopGraceMs(kStopGraceMs);
}

CQIROInternetSetting::~CQIROInternetSetting() { Shutdown(); }

void CQIROInternetSetting::SetSessionTimings(const qiro::SessionTimings& timings)
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    m_timings = timings;
}

QiroSettings CQIROInternetSetting::SettingsCopy() const
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    return m_settings;
}

ReceiverErrorCode CQIROInternetSetting::CheckSettings()
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    if (ReceiverErrorCode code = CheckServerAddress(m_settings.server); code != ErrorCodeSuccess)
        return code;
    if (ReceiverErrorCode code = CheckServerPort(m_settings.port); code != ErrorCodeSuccess)
        return code;
    return m_settings.baseId.empty() ? InvalidMountpoint : ErrorCodeSuccess;
}

void CQIROInternetSetting::Work()
{
    qiro::SessionLogin login;
    qiro::SessionTimings timings;
    {
        std::lock_guard<std::mutex> guard(m_settingsLock);
        login.fields.localId = ntrip::ToSystemNarrow(m_settings.localId);
        login.fields.baseId = ntrip::ToSystemNarrow(m_settings.baseId);
        login.fields.server = m_settings.server;
        login.fields.port = m_settings.port;
        if (m_settings.loginKey.kind == QiroLoginKey::Kind::Set)
            login.fields.loginKey = ntrip::ToSystemNarrow(m_settings.loginKey.value);
        login.keyUnreadable = m_settings.loginKey.kind == QiroLoginKey::Kind::Unreadable;
        login.format = m_settings.format;
        timings = m_timings;
    }
    qiro::RunQiroSession(Host(), login, timings, [this](DWORD ms) { return WaitForStop(ms); });
    ClearRunning();
}

HRESULT CQIROInternetSetting::get_ServerName(BSTR* pVal)
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    return CopyCorrectionText(m_settings.server, pVal);
}

HRESULT CQIROInternetSetting::put_ServerName(BSTR newVal)
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    m_settings.server = CorrectionText(newVal);
    return S_OK;
}

HRESULT CQIROInternetSetting::get_ServerPort(LONG* pVal)
{
    if (!pVal)
        return E_POINTER;
    std::lock_guard<std::mutex> guard(m_settingsLock);
    *pVal = m_settings.port;
    return S_OK;
}

HRESULT CQIROInternetSetting::put_ServerPort(LONG newVal)
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    m_settings.port = static_cast<uint16_t>(static_cast<uint32_t>(newVal) & 0xFFFFu);  // low 16 bits
    return S_OK;
}

HRESULT CQIROInternetSetting::get_LocalID(BSTR* pVal)
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    return CopyCorrectionText(m_settings.localId, pVal);
}

HRESULT CQIROInternetSetting::put_LocalID(BSTR newVal)
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    m_settings.localId = CorrectionText(newVal);
    return S_OK;
}

HRESULT CQIROInternetSetting::get_BaseID(BSTR* pVal)
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    return CopyCorrectionText(m_settings.baseId, pVal);
}

HRESULT CQIROInternetSetting::put_BaseID(BSTR newVal)
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    m_settings.baseId = CorrectionText(newVal);
    return S_OK;
}

HRESULT CQIROInternetSetting::get_Station(BSTR* pVal)
{
    char station;
    {
        std::lock_guard<std::mutex> guard(m_settingsLock);
        station = m_settings.station;
    }
    return CopyCorrectionText(ntrip::FromSystemNarrow(std::string(1, station)), pVal);
}

HRESULT CQIROInternetSetting::put_Station(BSTR newVal)
{
    const std::string text = ntrip::ToSystemNarrow(CorrectionText(newVal));
    std::lock_guard<std::mutex> guard(m_settingsLock);
    if (!text.empty())
        m_settings.station = text[0];  // the first character; an empty text leaves it as it was
    return S_OK;
}

HRESULT CQIROInternetSetting::get_SelectedMountpoint(BSTR* pVal)
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    return CopyCorrectionText(m_settings.format, pVal);
}

HRESULT CQIROInternetSetting::put_SelectedMountpoint(BSTR newVal)
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    m_settings.format = CorrectionText(newVal);
    return S_OK;
}

HRESULT CQIROInternetSetting::LoadConfigFromFile(BSTR newVal, VARIANT_BOOL* bReturn)
{
    if (!bReturn)
        return E_POINTER;
    const std::u16string path = CorrectionText(newVal);
    std::lock_guard<std::mutex> guard(m_settingsLock);
    return SettingsFileAnswer(LoadQiroXml(m_settings, path.c_str()), bReturn);
}

HRESULT CQIROInternetSetting::SaveConfigToFile(BSTR newVal, VARIANT_BOOL* bReturn)
{
    if (!bReturn)
        return E_POINTER;
    const std::u16string path = CorrectionText(newVal);
    return SettingsFileAnswer(SaveQiroXml(SettingsCopy(), path.c_str()), bReturn);
}

HRESULT CQIROInternetSetting::GetMountpoint(ULONG MountpointIndex, BSTR* Mountpoint)
{
    return FormatAt(MountpointIndex, Mountpoint);
}

HRESULT CQIROInternetSetting::get_NumberOfMountpoins(ULONG* pVal) { return FormatCount(pVal); }
