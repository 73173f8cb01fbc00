#include "corrections/CTCPDirectInternetSetting.h"

#include "corrections/CDGPSSettings.h"
#include "corrections/SourceSettingsXml.h"

MadeCorrectionSource MakeTCPDirectInternetSettingSource()
{
    CComObject<CTCPDirectInternetSetting>* object = nullptr;
    if (FAILED(CComObject<CTCPDirectInternetSetting>::CreateInstance(&object)) || !object)
        return {};
    object->AddRef();
    return {object, object->SourceUnknown()};
}

CTCPDirectInternetSetting::CTCPDirectInternetSetting() : CorrectionSource(TCPDirectInternetDGPSSource, nullptr) {}

CTCPDirectInternetSetting::~CTCPDirectInternetSetting() { Shutdown(); }

void CTCPDirectInternetSetting::SetSessionTimings(const tcpdirect::SessionTimings& timings)
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    m_timings = timings;
}

TcpDirectSettings CTCPDirectInternetSetting::SettingsCopy() const
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    return m_settings;
}

ReceiverErrorCode CTCPDirectInternetSetting::CheckSettings()
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    if (ReceiverErrorCode code = CheckServerAddress(m_settings.server); code != ErrorCodeSuccess)
        return code;
    return CheckServerPort(m_settings.port);
}

void CTCPDirectInternetSetting::Work()
{
    tcpdirect::SessionTarget target;
    tcpdirect::SessionTimings timings;
    {
        std::lock_guard<std::mutex> guard(m_settingsLock);
        target.server = m_settings.server;
        target.port = m_settings.port;
        target.format = m_settings.format;
        timings = m_timings;
    }
    tcpdirect::RunTcpDirectSession(Host(), target, timings, [this](DWORD ms) { return WaitForStop(ms); });
    ClearRunning();
}

HRESULT CTCPDirectInternetSetting::get_ServerName(BSTR* pVal)
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    return CopyCorrectionText(m_settings.server, pVal);
}

HRESULT CTCPDirectInternetSetting::put_ServerName(BSTR newVal)
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    m_settings.server = CorrectionText(newVal);
    return S_OK;
}

HRESULT CTCPDirectInternetSetting::get_ServerPort(LONG* pVal)
{
    if (!pVal)
        return E_POINTER;
    std::lock_guard<std::mutex> guard(m_settingsLock);
    *pVal = m_settings.port;
    return S_OK;
}

HRESULT CTCPDirectInternetSetting::put_ServerPort(LONG newVal)
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    m_settings.port = newVal;  // checked at start
    return S_OK;
}

HRESULT CTCPDirectInternetSetting::get_SelectedMountpoint(BSTR* pVal)
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    return CopyCorrectionText(m_settings.format, pVal);
}

HRESULT CTCPDirectInternetSetting::put_SelectedMountpoint(BSTR newVal)
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    m_settings.format = CorrectionText(newVal);
    return S_OK;
}

HRESULT CTCPDirectInternetSetting::LoadConfigFromFile(BSTR newVal, VARIANT_BOOL* bReturn)
{
    if (!bReturn)
        return E_POINTER;
    const std::u16string path = CorrectionText(newVal);
    std::lock_guard<std::mutex> guard(m_settingsLock);
    return SettingsFileAnswer(LoadTcpDirectXml(m_settings, path.c_str()), bReturn);
}

HRESULT CTCPDirectInternetSetting::SaveConfigToFile(BSTR newVal, VARIANT_BOOL* bReturn)
{
    if (!bReturn)
        return E_POINTER;
    const std::u16string path = CorrectionText(newVal);
    return SettingsFileAnswer(SaveTcpDirectXml(SettingsCopy(), path.c_str()), bReturn);
}

HRESULT CTCPDirectInternetSetting::GetMountpoint(ULONG MountpointIndex, BSTR* Mountpoint)
{
    return FormatAt(MountpointIndex, Mountpoint);
}

HRESULT CTCPDirectInternetSetting::get_NumberOfMountpoins(ULONG* pVal) { return FormatCount(pVal); }
