// A Receiver object for tests of the program's side of the component. Every
// call gives `m_result`; a VARIANT_BOOL output gets `m_flag`, a number 1,
// an object or text nothing, the board type the log/unlog board. A test
// derives, sets the two answers in its constructor and overrides the calls
// it watches.
#pragma once

#include "platform/com/com.h"
#include "service/ReceiverInterfaces.h"

class ReceiverStub : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<IReceiver, ReceiverStub> {
public:
    BEGIN_COM_MAP(ReceiverStub)
    COM_INTERFACE_ENTRY(IReceiver)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()
    BEGIN_DISPATCH_TABLE(ReceiverStub)
    END_DISPATCH_TABLE()

    HRESULT get_CommPort(ULONG* p) override { return Number(p); }
    HRESULT put_CommPort(ULONG) override { return m_result; }
    HRESULT get_CommBaud(ULONG* p) override { return Number(p); }
    HRESULT put_CommBaud(ULONG) override { return m_result; }
    HRESULT get_MaximumHDOPMask(double* p) override { return Number(p); }
    HRESULT put_MaximumHDOPMask(double) override { return m_result; }
    HRESULT get_MaximumVDOPMask(double* p) override { return Number(p); }
    HRESULT put_MaximumVDOPMask(double) override { return m_result; }
    HRESULT get_MaximumHMask(double* p) override { return Number(p); }
    HRESULT put_MaximumHMask(double) override { return m_result; }
    HRESULT get_MaximumVMask(double* p) override { return Number(p); }
    HRESULT put_MaximumVMask(double) override { return m_result; }
    HRESULT get_DeviceID(BSTR* p) override { return Nothing(p); }
    HRESULT StartTracking(VARIANT_BOOL* p) override { return Flag(p); }
    HRESULT StopTracking(VARIANT_BOOL* p) override { return Flag(p); }
    HRESULT IsTracking(VARIANT_BOOL* p) override { return Flag(p); }
    HRESULT GetHDOP(double*, VARIANT_BOOL* p) override { return Flag(p); }
    HRESULT GetVDOP(double*, VARIANT_BOOL* p) override { return Flag(p); }
    HRESULT GetHRMS(double*, VARIANT_BOOL* p) override { return Flag(p); }
    HRESULT GetVRMS(double*, VARIANT_BOOL* p) override { return Flag(p); }
    HRESULT GetGPSStatus(ReceiverGPSStatus*, BSTR*, VARIANT_BOOL* p) override { return Flag(p); }
    HRESULT GetGPSQualityIndicator(ReceiverQualityIndicator*, BSTR*, VARIANT_BOOL* p) override { return Flag(p); }
    HRESULT GetPosition(IGPSPosition** position, VARIANT_BOOL* p) override
    {
        *position = nullptr;
        return Flag(p);
    }
    HRESULT GetConstellationInformation(ReceiverGNSSType, IGPSConstellation** c, VARIANT_BOOL* p) override
    {
        *c = nullptr;
        return Flag(p);
    }
    HRESULT get_DGPSSettings(IDGPSSettings** p) override { return Nothing(p); }
    HRESULT GetDGPSStatus(ReceiverDGPSStatus*, BSTR*, VARIANT_BOOL* p) override { return Flag(p); }
    HRESULT ShowPropertyDialog(VARIANT_BOOL* p) override { return Flag(p); }
    HRESULT EnableDebugLog(BSTR, VARIANT_BOOL* p) override { return Flag(p); }
    HRESULT DisableDebugLog(VARIANT_BOOL* p) override { return Flag(p); }
    HRESULT GetPDOP(double*, VARIANT_BOOL* p) override { return Flag(p); }
    HRESULT get_IsUpdateData(VARIANT_BOOL* p) override { return Flag(p); }
    HRESULT put_IsUpdateData(VARIANT_BOOL) override { return m_result; }
    HRESULT get_UpdateAllStarData(VARIANT_BOOL* p) override { return Flag(p); }
    HRESULT put_UpdateAllStarData(VARIANT_BOOL) override { return m_result; }
    HRESULT SetSavePPKData(BSTR, VARIANT_BOOL, VARIANT_BOOL* p) override { return Flag(p); }
    HRESULT GetSavePPKData(VARIANT_BOOL* p) override { return Flag(p); }
    HRESULT get_GetOEMType(OEM_TYPE* p) override
    {
        *p = OEM_TYPE_BD_NOVATEL;
        return m_result;
    }
    HRESULT SetPPKFileHead(BSTR, BSTR, BSTR, BSTR, BSTR, BSTR, BSTR) override { return m_result; }
    HRESULT SetCallBackFun(void*) override { return m_result; }
    HRESULT SendCommand(BSTR, VARIANT_BOOL) override { return m_result; }
    HRESULT Init(BSTR) override { return m_result; }
    HRESULT SetGnssNmea(ULONG, ULONG) override { return m_result; }
    HRESULT SetGnssBin(VARIANT_BOOL) override { return m_result; }
    HRESULT SendGnssUnlogData() override { return m_result; }
    HRESULT SetCallBackFunSglGNSS(void*) override { return m_result; }
    HRESULT BreakBoad() override { return m_result; }

protected:
    HRESULT Flag(VARIANT_BOOL* p)
    {
        *p = m_flag;
        return m_result;
    }
    template <class T>
    HRESULT Number(T* p)
    {
        *p = 1;
        return m_result;
    }
    template <class T>
    HRESULT Nothing(T** p)
    {
        *p = nullptr;
        return m_result;
    }

    HRESULT m_result = S_OK;
    VARIANT_BOOL m_flag = VARIANT_FALSE;
};
