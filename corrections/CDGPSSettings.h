// The DGPS settings object: selects one of the three correction sources,
// hands out their settings interfaces, starts and stops the selected one
// and reports whether it runs.
//
//   Source  selected  DGPSStartWork            DGPSStopWork                     IsDGPSWorking
//   0       none      24 NoDGPSSourceSelected  autonomous commands if port open false
//   1       NTRIP     the source's start       source stop, then as for 0       the source's running test
//   2       UDP       the source's start       source stop, then as for 0       the source's running test
//   3       TCP       the source's start       source stop, then as for 0       the source's running test
//   other   -         24 NoDGPSSourceSelected  nothing                          false
//
// The object's final release stops and joins every source's worker before
// any source is let go, whatever the selection and the port.
#pragma once

#include <atomic>

#include "corrections/CorrectionSource.h"
#include "corrections/DGPSInterfaces.h"
#include "platform/com/com.h"
#include "service/CReceiverState.h"
#include "service/ReceiverInterfaces.h"

// A source object made for the DGPS settings object, with one reference
// held through `unknown`.
struct MadeCorrectionSource {
    CorrectionSource* source = nullptr;
    IUnknown* unknown = nullptr;
};
// The three sources, each defined with its class.
MadeCorrectionSource MakeInternetSettingsSource();
MadeCorrectionSource MakeQIROInternetSettingSource();
MadeCorrectionSource MakeTCPDirectInternetSettingSource();

// How the DGPS settings object makes its three sources.
struct CorrectionSourceMakers {
    MadeCorrectionSource (*internet)() = &MakeInternetSettingsSource;
    MadeCorrectionSource (*qiro)() = &MakeQIROInternetSettingSource;
    MadeCorrectionSource (*tcp)() = &MakeTCPDirectInternetSettingSource;
};

class TESSARY_EXPORT CDGPSSettings : public CComObjectRootEx<CComMultiThreadModel>,
                                     public IDispatchImpl<IDGPSSettings, CDGPSSettings> {
public:
    BEGIN_COM_MAP(CDGPSSettings)
    COM_INTERFACE_ENTRY(IDGPSSettings)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    BEGIN_DISPATCH_TABLE(CDGPSSettings)
    DISP_PROPGET(1, u"Source", &IDGPSSettings::get_Source)
    DISP_PROPPUT(1, u"Source", &IDGPSSettings::put_Source)
    DISP_PROPGET(2, u"InternetSettings", &IDGPSSettings::get_InternetSettings)
    DISP_METHOD_RETVAL(3, u"DGPSStartWork", &IDGPSSettings::DGPSStartWork)
    DISP_METHOD(4, u"DGPSStopWork", &IDGPSSettings::DGPSStopWork)
    DISP_PROPGET(5, u"QIROInternetSettings", &IDGPSSettings::get_QIROInternetSettings)
    DISP_PROPGET(6, u"TCPDirectInternetSettings", &IDGPSSettings::get_TCPDirectInternetSettings)
    DISP_METHOD_RETVAL(7, u"IsDGPSWorking", &IDGPSSettings::IsDGPSWorking)
    END_DISPATCH_TABLE()

    // A new object with one reference, its sources made by `makers` and
    // reporting to `host` (nullptr: the receiver); nullptr when the object,
    // its UDP or its TCP source cannot be made.
    static CComObject<CDGPSSettings>* Create(CorrectionHost* host = nullptr,
                                             const CorrectionSourceMakers& makers = CorrectionSourceMakers());
    // The factory and query the receiver state and the Receiver object use.
    static DGPSSettingsLink* CreateLink();
    static IDGPSSettings* QueryLink(DGPSSettingsLink* link);

    void FinalRelease();

    // IDGPSSettings
    HRESULT get_Source(ReceiverDGPSSource* pVal) override;
    HRESULT put_Source(ReceiverDGPSSource newVal) override;
    HRESULT get_InternetSettings(IInternetSettings** pVal) override;
    HRESULT DGPSStartWork(BSTR* ErrorCodeString, ReceiverErrorCode* pVal) override;
    HRESULT DGPSStopWork() override;
    HRESULT get_QIROInternetSettings(IQIROInternetSetting** pVal) override;
    HRESULT get_TCPDirectInternetSettings(ITCPDirectInternetSetting** pVal) override;
    HRESULT IsDGPSWorking(VARIANT_BOOL* pResult) override;

    // The receiver state's view of the object; its Release lets the
    // state's reference go.
    DGPSSettingsLink* Link() { return &m_link; }

    // The source object of a selection 1..3; nullptr for any other.
    CorrectionSource* SourceFor(ReceiverDGPSSource source) const;
    CorrectionHost& Host() const { return *m_host; }

private:
    class StateLink final : public DGPSSettingsLink {
    public:
        explicit StateLink(CDGPSSettings& owner) : m_owner(owner) {}
        ReceiverDGPSSource GetSource() override { return m_owner.m_source.load(); }
        void SetSource(ReceiverDGPSSource source) override { m_owner.put_Source(source); }
        void StopWork() override { m_owner.DGPSStopWork(); }
        void Release() override;
        CDGPSSettings& m_owner;
    };

    bool MakeSources(const CorrectionSourceMakers& makers);
    void UseHost(CorrectionHost* host);

    StateLink m_link{*this};

    std::atomic<ReceiverDGPSSource> m_source{NoneDGPSSource};
    MadeCorrectionSource m_internet;
    MadeCorrectionSource m_qiro;
    MadeCorrectionSource m_tcp;
    CorrectionHost* m_host = &ReceiverCorrectionHost();
};
