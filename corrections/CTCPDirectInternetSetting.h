// The plain TCP correction source: a server that sends corrections as a
// raw byte stream, without request or login (the session:
// TcpDirectSession.h). Its settings are the server (numeric IP address),
// the port and the selected correction format (TcpDirectSettingsFile.h).
#pragma once

#include <mutex>
#include <string>

#include "corrections/CorrectionSource.h"
#include "corrections/DGPSInterfaces.h"
#include "corrections/TcpDirectSession.h"
#include "corrections/TcpDirectSettingsFile.h"

class TESSARY_EXPORT CTCPDirectInternetSetting
    : public CComObjectRootEx<CComMultiThreadModel>,
      public IDispatchImpl<ITCPDirectInternetSetting, CTCPDirectInternetSetting>,
      public CorrectionSource {
public:
    CTCPDirectInternetSetting();
    ~CTCPDirectInternetSetting() override;

    BEGIN_COM_MAP(CTCPDirectInternetSetting)
    COM_INTERFACE_ENTRY(ITCPDirectInternetSetting)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    BEGIN_DISPATCH_TABLE(CTCPDirectInternetSetting)
    DISP_PROPGET(1, u"ServerName", &ITCPDirectInternetSetting::get_ServerName)
    DISP_PROPPUT(1, u"ServerName", &ITCPDirectInternetSetting::put_ServerName)
    DISP_PROPGET(2, u"ServerPort", &ITCPDirectInternetSetting::get_ServerPort)
    DISP_PROPPUT(2, u"ServerPort", &ITCPDirectInternetSetting::put_ServerPort)
    DISP_PROPGET(3, u"SelectedMountpoint", &ITCPDirectInternetSetting::get_SelectedMountpoint)
    DISP_PROPPUT(3, u"SelectedMountpoint", &ITCPDirectInternetSetting::put_SelectedMountpoint)
    DISP_METHOD_RETVAL(4, u"LoadConfigFromFile", &ITCPDirectInternetSetting::LoadConfigFromFile)
    DISP_METHOD_RETVAL(5, u"SaveConfigToFile", &ITCPDirectInternetSetting::SaveConfigToFile)
    DISP_METHOD(6, u"GetMountpoint", &ITCPDirectInternetSetting::GetMountpoint)
    DISP_PROPGET(7, u"NumberOfMountpoins", &ITCPDirectInternetSetting::get_NumberOfMountpoins)
    END_DISPATCH_TABLE()

    HRESULT get_ServerName(BSTR* pVal) override;
    HRESULT put_ServerName(BSTR newVal) override;
    HRESULT get_ServerPort(LONG* pVal) override;
    HRESULT put_ServerPort(LONG newVal) override;
    HRESULT get_SelectedMountpoint(BSTR* pVal) override;
    HRESULT put_SelectedMountpoint(BSTR newVal) override;
    // The formats are the keys of the device profile's correction-format
    // table; an index beyond them gives the empty text.
    HRESULT LoadConfigFromFile(BSTR newVal, VARIANT_BOOL* bReturn) override;
    HRESULT SaveConfigToFile(BSTR newVal, VARIANT_BOOL* bReturn) override;
    HRESULT GetMountpoint(ULONG MountpointIndex, BSTR* Mountpoint) override;
    HRESULT get_NumberOfMountpoins(ULONG* pVal) override;

    IUnknown* SourceUnknown() override { return static_cast<ITCPDirectInternetSetting*>(this); }

    // Tests: shorter periods (the receiver side is the source's host,
    // SetHost).
    void SetSessionTimings(const tcpdirect::SessionTimings& timings);
    TcpDirectSettings SettingsCopy() const;

protected:
    // Server address, then the port; the format is not looked at.
    ReceiverErrorCode CheckSettings() override;
    void Work() override;

private:
    mutable std::mutex m_settingsLock;
    TcpDirectSettings m_settings;
    tcpdirect::SessionTimings m_timings;
};
