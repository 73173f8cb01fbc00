#include "corrections/CTCPDirectInternetSetting.h"

#include "corrections/CDGPSSettings.h"

MadeCorrectionSource MakeTCPDirectInternetSettingSource()
{
    CComObject<CTCPDirectInternetSetting>* object = nullptr;
    if (FAILED(CComObject<CTCPDirectInternetSetting>::CreateInstance(&object)) || !object)
        return {};
    object->AddRef();
    return {object, object->SourceUnknown()};
}

ReceiverErrorCode CTCPDirectInternetSetting::CheckSettings()
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    if (ReceiverErrorCode code = CheckServerAddress(m_server); code != ErrorCodeSuccess)
        return code;
    return CheckServerPort(m_port);
}

HRESULT CTCPDirectInternetSetting::get_ServerName(BSTR* pVal)
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    return CopyCorrectionText(m_server, pVal);
}

HRESULT CTCPDirectInternetSetting::put_ServerName(BSTR newVal)
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    m_server = CorrectionText(newVal);
    return S_OK;
}

HRESULT CTCPDirectInternetSetting::get_ServerPort(LONG* pVal)
{
    if (!pVal)
        return E_POINTER;
    std::lock_guard<std::mutex> guard(m_settingsLock);
    *pVal = m_port;
    return S_OK;
}

HRESULT CTCPDirectInternetSetting::put_ServerPort(LONG newVal)
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    m_port = newVal;  // checked at start
    return S_OK;
}

HRESULT CTCPDirectInternetSetting::get_SelectedMountpoint(BSTR* pVal)
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    return CopyCorrectionText(m_format, pVal);
}

HRESULT CTCPDirectInternetSetting::put_SelectedMountpoint(BSTR newVal)
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    m_format = CorrectionText(newVal);
    return S_OK;
}

HRESULT CTCPDirectInternetSetting::LoadConfigFromFile(BSTR, VARIANT_BOOL* bReturn) { return NoSettingsFile(bReturn); }

HRESULT CTCPDirectInternetSetting::SaveConfigToFile(BSTR, VARIANT_BOOL* bReturn) { return NoSettingsFile(bReturn); }

HRESULT CTCPDirectInternetSetting::GetMountpoint(ULONG MountpointIndex, BSTR* Mountpoint) { return FormatAt(MountpointIndex, Mountpoint); }

HRESULT CTCPDirectInternetSetting::get_NumberOfMountpoins(ULONG* pVal) { return FormatCount(pVal); }
