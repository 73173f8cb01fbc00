// The UDP correction service source: logs in with its base identifier and
// receives the service's correction packets (the session: QiroSession.h).
// Its settings are the server (numeric IP address), the 16-bit port, the
// local and base identifiers, the station character, the selected
// correction format and the login key of the settings file
// (QiroSettingsFile.h).
#pragma once

#include <mutex>
#include <string>

#include "corrections/CorrectionSource.h"
#include "corrections/DGPSInterfaces.h"
#include "corrections/QiroSession.h"
#include "corrections/QiroSettingsFile.h"

class TESSARY_EXPORT CQIROInternetSetting : public CComObjectRootEx<CComMultiThreadModel>,
                                            public IDispatchImpl<IQIROInternetSetting, CQIROInternetSetting>,
                                            public CorrectionSource {
public:
    // After the stop event is set the worker gets this long before it is
    // waited for [ms].
    static constexpr DWORD kStopGraceMs = 300;

    CQIROInternetSetting();
    ~CQIROInternetSetting() override;

    BEGIN_COM_MAP(CQIROInternetSetting)
    COM_INTERFACE_ENTRY(IQIROInternetSetting)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    BEGIN_DISPATCH_TABLE(CQIROInternetSetting)
    DISP_PROPGET(1, u"ServerName", &IQIROInternetSetting::get_ServerName)
    DISP_PROPPUT(1, u"ServerName", &IQIROInternetSetting::put_ServerName)
    DISP_PROPGET(2, u"ServerPort", &IQIROInternetSetting::get_ServerPort)
    DISP_PROPPUT(2, u"ServerPort", &IQIROInternetSetting::put_ServerPort)
    DISP_PROPGET(3, u"LocalID", &IQIROInternetSetting::get_LocalID)
    DISP_PROPPUT(3, u"LocalID", &IQIROInternetSetting::put_LocalID)
    DISP_PROPGET(4, u"BaseID", &IQIROInternetSetting::get_BaseID)
    DISP_PROPPUT(4, u"BaseID", &IQIROInternetSetting::put_BaseID)
    DISP_PROPGET(5, u"Station", &IQIROInternetSetting::get_Station)
    DISP_PROPPUT(5, u"Station", &IQIROInternetSetting::put_Station)
    DISP_METHOD_RETVAL(6, u"LoadConfigFromFile", &IQIROInternetSetting::LoadConfigFromFile)
    DISP_METHOD_RETVAL(7, u"SaveConfigToFile", &IQIROInternetSetting::SaveConfigToFile)
    DISP_METHOD(8, u"GetMountpoint", &IQIROInternetSetting::GetMountpoint)
    DISP_PROPGET(9, u"NumberOfMountpoins", &IQIROInternetSetting::get_NumberOfMountpoins)
    DISP_PROPGET(10, u"SelectedMountpoint", &IQIROInternetSetting::get_SelectedMountpoint)
    DISP_PROPPUT(10, u"SelectedMountpoint", &IQIROInternetSetting::put_SelectedMountpoint)
    END_DISPATCH_TABLE()

    HRESULT get_ServerName(BSTR* pVal) override;
    HRESULT put_ServerName(BSTR newVal) override;
    HRESULT get_ServerPort(LONG* pVal) override;
    HRESULT put_ServerPort(LONG newVal) override;
    HRESULT get_LocalID(BSTR* pVal) override;
    HRESULT put_LocalID(BSTR newVal) override;
    HRESULT get_BaseID(BSTR* pVal) override;
    HRESULT put_BaseID(BSTR newVal) override;
    HRESULT get_Station(BSTR* pVal) override;
    HRESULT put_Station(BSTR newVal) override;
    // The formats are the keys of the device profile's correction-format
    // table; an index beyond them gives the empty text.
    HRESULT LoadConfigFromFile(BSTR newVal, VARIANT_BOOL* bReturn) override;
    HRESULT SaveConfigToFile(BSTR newVal, VARIANT_BOOL* bReturn) override;
    HRESULT GetMountpoint(ULONG MountpointIndex, BSTR* Mountpoint) override;
    HRESULT get_NumberOfMountpoins(ULONG* pVal) override;
    HRESULT get_SelectedMountpoint(BSTR* pVal) override;
    HRESULT put_SelectedMountpoint(BSTR newVal) override;

    IUnknown* SourceUnknown() override { return static_cast<IQIROInternetSetting*>(this); }

    // Tests: shorter periods (the receiver side is the source's host,
    // SetHost).
    void SetSessionTimings(const qiro::SessionTimings& timings);
    QiroSettings SettingsCopy() const;

protected:
    // Server address, port (16-bit: only 0 fails), base identifier.
    ReceiverErrorCode CheckSettings() override;
    void Work() override;

private:
    mutable std::mutex m_settingsLock;
    QiroSettings m_settings;
    qiro::SessionTimings m_timings;
};
