// The NTRIP source of the DGPS settings object (COM object InternetSettings,
// interface IInternetSettings): the caster settings and mountpoint list,
// the source table download, the settings file, and the correction stream
// run as the source's worker.
//
// Start checks after the common ones (worker running 27, port closed 22,
// another source selected 23):
//   0  server empty or not a numeric address   1  port 0 or above 65535
//   2  mountpoint empty, or holding CR, LF, a blank or another control
//      character (nothing can be slipped into the request line)
//   3  user empty, 4 password empty (both only when the mountpoint needs a login)
// Around the worker's start the board reading pauses (500 ms before, 1000 ms after).
#pragma once

#include <mutex>
#include <string>

#include "corrections/CorrectionSource.h"
#include "corrections/DGPSInterfaces.h"
#include "corrections/NtripDialogSource.h"
#include "corrections/NtripSettingsFile.h"
#include "corrections/NtripSourceTable.h"
#include "corrections/NtripStream.h"

class TESSARY_EXPORT CInternetSettings : public CComObjectRootEx<CComMultiThreadModel>,
                                         public IDispatchImpl<IInternetSettings, CInternetSettings>,
                                         public CorrectionSource {
public:
    CInternetSettings();
    ~CInternetSettings() override;

    BEGIN_COM_MAP(CInternetSettings)
    COM_INTERFACE_ENTRY(IInternetSettings)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    BEGIN_DISPATCH_TABLE(CInternetSettings)
    DISP_PROPGET(1, u"NeedsAuthentication", &IInternetSettings::get_NeedsAuthentication)
    DISP_PROPGET(2, u"SendNMEA", &IInternetSettings::get_SendNMEA)
    DISP_PROPGET(3, u"NTRIPServerName", &IInternetSettings::get_NTRIPServerName)
    DISP_PROPPUT(3, u"NTRIPServerName", &IInternetSettings::put_NTRIPServerName)
    DISP_PROPGET(4, u"NTRIPServerPort", &IInternetSettings::get_NTRIPServerPort)
    DISP_PROPPUT(4, u"NTRIPServerPort", &IInternetSettings::put_NTRIPServerPort)
    DISP_PROPGET(5, u"UserID", &IInternetSettings::get_UserID)
    DISP_PROPPUT(5, u"UserID", &IInternetSettings::put_UserID)
    DISP_PROPGET(6, u"Password", &IInternetSettings::get_Password)
    DISP_PROPPUT(6, u"Password", &IInternetSettings::put_Password)
    DISP_PROPGET(7, u"NumberOfMountpoins", &IInternetSettings::get_NumberOfMountpoins)
    DISP_METHOD(8, u"GetMountpoint", &IInternetSettings::GetMountpoint)
    DISP_METHOD_RETVAL(9, u"LoadMountpoints", &IInternetSettings::LoadMountpoints)
    DISP_METHOD_RETVAL(10, u"ShowPropertyDialog", &IInternetSettings::ShowPropertyDialog)
    DISP_PROPGET(11, u"NTRIPSelectedMountpoint", &IInternetSettings::get_NTRIPSelectedMountpoint)
    DISP_PROPPUT(11, u"NTRIPSelectedMountpoint", &IInternetSettings::put_NTRIPSelectedMountpoint)
    DISP_METHOD_RETVAL(12, u"LoadConfigFromFile", &IInternetSettings::LoadConfigFromFile)
    DISP_METHOD_RETVAL(13, u"SaveConfigToFile", &IInternetSettings::SaveConfigToFile)
    END_DISPATCH_TABLE()

    HRESULT get_NeedsAuthentication(VARIANT_BOOL* pVal) override;
    HRESULT get_SendNMEA(VARIANT_BOOL* pVal) override;
    HRESULT get_NTRIPServerName(BSTR* pVal) override;
    HRESULT put_NTRIPServerName(BSTR newVal) override;
    HRESULT get_NTRIPServerPort(LONG* pVal) override;
    HRESULT put_NTRIPServerPort(LONG newVal) override;
    HRESULT get_UserID(BSTR* pVal) override;
    HRESULT put_UserID(BSTR newVal) override;
    HRESULT get_Password(BSTR* pVal) override;
    HRESULT put_Password(BSTR newVal) override;
    HRESULT get_NumberOfMountpoins(ULONG* pVal) override;
    // An index beyond the list gives the empty text.
    HRESULT GetMountpoint(ULONG MountpointIndex, BSTR* Mountpoint) override;
    HRESULT LoadMountpoints(ReceiverErrorCode* pVal) override;
    // The NTRIP dialog of the component's dialog library, loaded at the first
    // call: true when it ended with OK; false (nothing shown) without that
    // library, without a Qt application or off its thread.
    HRESULT ShowPropertyDialog(VARIANT_BOOL* bReturn) override;
    HRESULT get_NTRIPSelectedMountpoint(BSTR* pVal) override;
    HRESULT put_NTRIPSelectedMountpoint(BSTR newVal) override;
    HRESULT LoadConfigFromFile(BSTR newVal, VARIANT_BOOL* bReturn) override;
    HRESULT SaveConfigToFile(BSTR newVal, VARIANT_BOOL* bReturn) override;

    IUnknown* SourceUnknown() override { return static_cast<IInternetSettings*>(this); }

    // Tests: shorter periods (the receiver side is the source's host,
    // SetHost).
    void SetSourceTableTimings(const ntrip::SourceTableTimings& timings);
    void SetStreamTimings(const ntrip::StreamTimings& timings);
    NtripSettings SettingsCopy() const;

protected:
    ReceiverErrorCode CheckSettings() override;
    void BeforeLaunch() override;
    void AfterLaunch(bool started) override;
    void Work() override;

private:
    class DialogSource;

    mutable std::mutex m_settingsLock;
    NtripSettings m_settings;
    ntrip::SourceTableTimings m_tableTimings;
    ntrip::StreamTimings m_streamTimings;
};
