#include "corrections/CQIROInternetSetting.h"

#include "corrections/CDGPSSettings.h"

MadeCorrectionSource MakeQIROInternetSettingSource()
{
    CComObject<CQIROInternetSetting>* object = nullptr;
    if (FAILED(CComObject<CQIROInternetSetting>::CreateInstance(&object)) || !object)
        return {};
    object->AddRef();
    return {object, object->SourceUnknown()};
}

ReceiverErrorCode CQIROInternetSetting::CheckSettings()
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    if (ReceiverErrorCode code = CheckServerAddress(m_server); code != ErrorCodeSuccess)
        return code;
    if (ReceiverErrorCode code = CheckServerPort(m_port); code != ErrorCodeSuccess)
        return code;
    return m_baseId.empty() ? InvalidMountpoint : ErrorCodeSuccess;
}

HRESULT CQIROInternetSetting::get_ServerName(BSTR* pVal)
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    return CopyCorrectionText(m_server, pVal);
}

HRESULT CQIROInternetSetting::put_ServerName(BSTR newVal)
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    m_server = CorrectionText(newVal);
    return S_OK;
}

HRESULT CQIROInternetSetting::get_ServerPort(LONG* pVal)
{
    if (!pVal)
        return E_POINTER;
    std::lock_guard<std::mutex> guard(m_settingsLock);
    *pVal = m_port;
    return S_OK;
}

HRESULT CQIROInternetSetting::put_ServerPort(LONG newVal)
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    m_port = static_cast<uint16_t>(static_cast<uint32_t>(newVal) & 0xFFFFu);  // low 16 bits
    return S_OK;
}

HRESULT CQIROInternetSetting::get_LocalID(BSTR* pVal)
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    return CopyCorrectionText(m_localId, pVal);
}

HRESULT CQIROInternetSetting::put_LocalID(BSTR newVal)
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    m_localId = CorrectionText(newVal);
    return S_OK;
}

HRESULT CQIROInternetSetting::get_BaseID(BSTR* pVal)
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    return CopyCorrectionText(m_baseId, pVal);
}

HRESULT CQIROInternetSetting::put_BaseID(BSTR newVal)
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    m_baseId = CorrectionText(newVal);
    return S_OK;
}

HRESULT CQIROInternetSetting::get_Station(BSTR* pVal)
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    return CopyCorrectionText(std::u16string_view(&m_station, 1), pVal);
}

HRESULT CQIROInternetSetting::put_Station(BSTR newVal)
{
    const std::u16string text = CorrectionText(newVal);
    std::lock_guard<std::mutex> guard(m_settingsLock);
    if (!text.empty())
        m_station = text[0];  // an empty text leaves it as it was
    return S_OK;
}

HRESULT CQIROInternetSetting::get_SelectedMountpoint(BSTR* pVal)
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    return CopyCorrectionText(m_format, pVal);
}

HRESULT CQIROInternetSetting::put_SelectedMountpoint(BSTR newVal)
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    m_format = CorrectionText(newVal);
    return S_OK;
}

HRESULT CQIROInternetSetting::LoadConfigFromFile(BSTR, VARIANT_BOOL* bReturn) { return NoSettingsFile(bReturn); }

HRESULT CQIROInternetSetting::SaveConfigToFile(BSTR, VARIANT_BOOL* bReturn) { return NoSettingsFile(bReturn); }

HRESULT CQIROInternetSetting::GetMountpoint(ULONG MountpointIndex, BSTR* Mountpoint) { return FormatAt(MountpointIndex, Mountpoint); }

HRESULT CQIROInternetSetting::get_NumberOfMountpoins(ULONG* pVal) { return FormatCount(pVal); }
