#include "corrections/CInternetSettings.h"

#include "corrections/CDGPSSettings.h"
#include "platform/thread.h"
#include "service/DialogLibrary.h"
#include "service/ReceiverTexts.h"
#include "service/ResourceLibrary.h"

MadeCorrectionSource MakeInternetSettingsSource()
{
    CComObject<CInternetSettings>* object = nullptr;
    if (FAILED(CComObject<CInternetSettings>::CreateInstance(&object)) || !object)
        return {};
    object->AddRef();
    return {object, object->SourceUnknown()};
}

namespace {
HRESULT PutBool(bool value, VARIANT_BOOL* out)
{
    if (!out)
        return E_POINTER;
    *out = value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}
}  // namespace

CInternetSettings::CInternetSettings() : CorrectionSource(InternetDGPSSource, nullptr) {}

CInternetSettings::~CInternetSettings() { Shutdown(); }

void CInternetSettings::SetSourceTableTimings(const ntrip::SourceTableTimings& timings)
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    m_tableTimings = timings;
}

void CInternetSettings::SetStreamTimings(const ntrip::StreamTimings& timings)
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    m_streamTimings = timings;
}

NtripSettings CInternetSettings::SettingsCopy() const
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    return m_settings;
}

ReceiverErrorCode CInternetSettings::CheckSettings()
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    if (ReceiverErrorCode code = CheckServerAddress(m_settings.server); code != ErrorCodeSuccess)
        return code;
    if (ReceiverErrorCode code = CheckServerPort(m_settings.port); code != ErrorCodeSuccess)
        return code;
    if (!ntrip::IsValidMountpointText(m_settings.selectedMountpoint))
        return InvalidMountpoint;
    if (m_settings.NeedsAuthentication()) {
        if (m_settings.user.empty())
            return InvalidUserID;
        if (m_settings.password.empty())
            return InvalidPassword;
    }
    return ErrorCodeSuccess;
}

void CInternetSettings::BeforeLaunch()
{
    Host().SetReadData(false);
    DWORD pause;
    {
        std::lock_guard<std::mutex> guard(m_settingsLock);
        pause = m_streamTimings.pauseBeforeMs;
    }
    Sleep(pause);
}

void CInternetSettings::AfterLaunch(bool started)
{
    if (started) {
        DWORD pause;
        {
            std::lock_guard<std::mutex> guard(m_settingsLock);
            pause = m_streamTimings.pauseAfterMs;
        }
        Sleep(pause);
    }
    Host().SetReadData(true);
}

void CInternetSettings::Work()
{
    ntrip::StreamLogin login;
    ntrip::StreamTimings timings;
    {
        std::lock_guard<std::mutex> guard(m_settingsLock);
        login.server = m_settings.server;
        login.port = m_settings.port;
        login.user = m_settings.user;
        login.password = m_settings.password;
        login.mountpoint = m_settings.selectedMountpoint;
        login.format = m_settings.SelectedFormat();
        timings = m_streamTimings;
    }
    ntrip::RunStreamSession(Host(), login, timings, [this](DWORD ms) { return WaitForStop(ms); });
    ClearRunning();
}

HRESULT CInternetSettings::get_NeedsAuthentication(VARIANT_BOOL* pVal)
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    return PutBool(m_settings.NeedsAuthentication(), pVal);
}

HRESULT CInternetSettings::get_SendNMEA(VARIANT_BOOL* pVal)
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    return PutBool(m_settings.SendNMEA(), pVal);
}

HRESULT CInternetSettings::get_NTRIPServerName(BSTR* pVal)
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    return CopyCorrectionText(m_settings.server, pVal);
}

HRESULT CInternetSettings::put_NTRIPServerName(BSTR newVal)
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    m_settings.server = CorrectionText(newVal);
    return S_OK;
}

HRESULT CInternetSettings::get_NTRIPServerPort(LONG* pVal)
{
    if (!pVal)
        return E_POINTER;
    std::lock_guard<std::mutex> guard(m_settingsLock);
    *pVal = m_settings.port;
    return S_OK;
}

HRESULT CInternetSettings::put_NTRIPServerPort(LONG newVal)
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    m_settings.port = newVal;  // checked at start
    return S_OK;
}

HRESULT CInternetSettings::get_UserID(BSTR* pVal)
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    return CopyCorrectionText(m_settings.user, pVal);
}

HRESULT CInternetSettings::put_UserID(BSTR newVal)
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    m_settings.user = CorrectionText(newVal);
    return S_OK;
}

HRESULT CInternetSettings::get_Password(BSTR* pVal)
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    return CopyCorrectionText(m_settings.password, pVal);
}

HRESULT CInternetSettings::put_Password(BSTR newVal)
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    m_settings.password = CorrectionText(newVal);
    return S_OK;
}

HRESULT CInternetSettings::get_NumberOfMountpoins(ULONG* pVal)
{
    if (!pVal)
        return E_POINTER;
    std::lock_guard<std::mutex> guard(m_settingsLock);
    *pVal = static_cast<ULONG>(m_settings.mountpoints.size());
    return S_OK;
}

HRESULT CInternetSettings::GetMountpoint(ULONG MountpointIndex, BSTR* Mountpoint)
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    if (MountpointIndex >= m_settings.mountpoints.size())
        return CopyCorrectionText(u"", Mountpoint);
    return CopyCorrectionText(m_settings.mountpoints[MountpointIndex].Name, Mountpoint);
}

HRESULT CInternetSettings::LoadMountpoints(ReceiverErrorCode* pVal)
{
    if (!pVal)
        return E_POINTER;
    std::u16string server;
    int32_t port;
    std::vector<MountpointInfo> list;
    ntrip::SourceTableTimings timings;
    {
        std::lock_guard<std::mutex> guard(m_settingsLock);
        server = m_settings.server;
        port = m_settings.port;
        list = m_settings.mountpoints;
        timings = m_tableTimings;
    }
    // The exchange runs without the lock; the list is replaced afterwards.
    const ReceiverErrorCode code = ntrip::RequestSourceTable(server, port, list, timings);
    std::u16string names = u"Mountpoints";
    {
        std::lock_guard<std::mutex> guard(m_settingsLock);
        m_settings.mountpoints = std::move(list);
        for (const MountpointInfo& record : m_settings.mountpoints)
            names += u" " + record.Name;
    }
    CorrectionHost& host = Host();
    if (code == ErrorCodeSuccess) {
        host.WriteDebugLog(u"Load Mountpoints OK");
        host.WriteDebugLog(names);
    } else {
        host.WriteDebugLog(u"Load Mountpoints Failed " + host.GetErrorCodeString(GetMountpointsFailed));
    }
    *pVal = code;
    return S_OK;
}

// The source as the property dialog of the dialog library sees it: every
// read and write goes through the object's own interface.
class CInternetSettings::DialogSource final : public NtripDialogSource {
public:
    explicit DialogSource(CInternetSettings& owner) : m_owner(owner) {}

    std::u16string ServerName() override { return Text(&CInternetSettings::get_NTRIPServerName); }
    void SetServerName(const std::u16string& name) override { m_owner.put_NTRIPServerName(CComBSTR(name)); }
    LONG ServerPort() override
    {
        LONG port = 0;
        m_owner.get_NTRIPServerPort(&port);
        return port;
    }
    void SetServerPort(LONG port) override { m_owner.put_NTRIPServerPort(port); }
    std::u16string UserID() override { return Text(&CInternetSettings::get_UserID); }
    void SetUserID(const std::u16string& user) override { m_owner.put_UserID(CComBSTR(user)); }
    std::u16string Password() override { return Text(&CInternetSettings::get_Password); }
    void SetPassword(const std::u16string& password) override { m_owner.put_Password(CComBSTR(password)); }
    std::u16string SelectedMountpoint() override { return Text(&CInternetSettings::get_NTRIPSelectedMountpoint); }
    void SetSelectedMountpoint(const std::u16string& mountpoint) override
    {
        m_owner.put_NTRIPSelectedMountpoint(CComBSTR(mountpoint));
    }
    std::vector<std::u16string> Mountpoints() override
    {
        ULONG count = 0;
        m_owner.get_NumberOfMountpoins(&count);
        std::vector<std::u16string> names;
        for (ULONG i = 0; i < count; ++i) {
            BSTR name = nullptr;
            m_owner.GetMountpoint(i, &name);
            names.push_back(tessary::com::BstrText(name));
            SysFreeString(name);
        }
        return names;
    }
    bool NeedsAuthentication() override
    {
        VARIANT_BOOL needs = VARIANT_FALSE;
        m_owner.get_NeedsAuthentication(&needs);
        return needs != VARIANT_FALSE;
    }
    ReceiverErrorCode LoadMountpoints() override
    {
        ReceiverErrorCode code = GetMountpointsFailed;
        m_owner.LoadMountpoints(&code);
        return code;
    }
    ReceiverErrorCode StartWork() override { return m_owner.DGPSStartWork(); }
    void StopWork() override { m_owner.DGPSStopWork(); }
    std::u16string ErrorCodeText(ReceiverErrorCode code) override
    {
        std::u16string text;
        GetErrorCodeString(text, code);
        return text;
    }
    std::u16string ResourceString(UINT id) override { return ResourceLibrary::Component().String(id); }

private:
    std::u16string Text(HRESULT (CInternetSettings::*get)(BSTR*))
    {
        BSTR value = nullptr;
        (m_owner.*get)(&value);
        std::u16string text = tessary::com::BstrText(value);
        SysFreeString(value);
        return text;
    }
    CInternetSettings& m_owner;
};

HRESULT CInternetSettings::ShowPropertyDialog(VARIANT_BOOL* bReturn)
{
    if (!bReturn)
        return E_POINTER;
    *bReturn = VARIANT_FALSE;
    // The dialog lives in the dialog library; it refuses by itself without a
    // Qt application or off that application's thread.
    auto show = DialogLibrary::Component().Entry<ShowNtripPropertyDialogFunction>(NTRIP_PROPERTY_DIALOG_ENTRY);
    if (!show)
        return S_OK;
    ResourceLibrary::Component().Load();  // the texts of its boxes
    DialogSource source(*this);
    return PutBool(show(&source) == 1, bReturn);
}

HRESULT CInternetSettings::get_NTRIPSelectedMountpoint(BSTR* pVal)
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    return CopyCorrectionText(m_settings.selectedMountpoint, pVal);
}

HRESULT CInternetSettings::put_NTRIPSelectedMountpoint(BSTR newVal)
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    m_settings.selectedMountpoint = CorrectionText(newVal);
    return S_OK;
}

HRESULT CInternetSettings::LoadConfigFromFile(BSTR newVal, VARIANT_BOOL* bReturn)
{
    if (!bReturn)
        return E_POINTER;
    const std::u16string path = CorrectionText(newVal);
    std::lock_guard<std::mutex> guard(m_settingsLock);
    return PutBool(LoadCorsXml(m_settings, path.c_str()).ok, bReturn);
}

HRESULT CInternetSettings::SaveConfigToFile(BSTR newVal, VARIANT_BOOL* bReturn)
{
    if (!bReturn)
        return E_POINTER;
    const std::u16string path = CorrectionText(newVal);
    NtripSettings copy = SettingsCopy();
    return PutBool(SaveCorsXml(copy, path.c_str()), bReturn);
}
