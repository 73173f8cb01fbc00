// The Receiver COM object (ProgID "Rovina.Receiver.1"): the client's view
// of the receiver. IReceiver sets the port and masks, starts and stops
// tracking, reads snapshots and sends commands; _IReceiverEvents reports
// every change as it arrives. The methods are thin: the receiver core does
// the work, the receiver state keeps the values.
//
// Creation (FinalConstruct), in this order:
//   1. device profile: Receiver.dat beside the program, Device.dat beside
//      the program, Device.dat in the system folder, the registry value
//   2. Config.xml beside the program (created with the defaults when missing)
//   3. the resource library (libdrumlin.so); without it creation fails (E_FAIL)
//   4. this object becomes the state's event sink
//   5. the DGPS settings object (S_FALSE when none could be made)
//
// Events fire on the thread that produced the change, with the receiver
// state's mutex held:
//   parser thread      NewPosition, NewConstellationInformation, NewCourseAndSpeed,
//                      NewHDOP/NewVDOP, NewHRMS/NewVRMS, NewQualityIndicator,
//                      NewGPSStatus, NewGPSTime, NewGPGGA
//   correction worker  NewDGPSStatus, NewGPSErrorCode of the sources
//   caller             NewGPSErrorCode(DeviceTypeError) from StartTracking,
//                      NewDGPSStatus from StartTracking's reset of the source
//
// The constellation handed with NewConstellationInformation is a
// reference-counted object: a client may keep it past the event (it holds
// the table of that moment).
//
// The two callback addresses (SetCallBackFun, SetCallBackFunSglGNSS) are
// taken through the IReceiver interface only; IDispatch::Invoke does not
// answer their DISPIDs 34 and 40, so a late-bound caller cannot hand the
// component an address to jump to.
#pragma once

#include <string>

#include "platform/com/com.h"
#include "platform/wintypes.h"
#include "service/CGPSConstellation.h"
#include "service/CGPSPosition.h"
#include "service/CReceiverCore.h"
#include "service/ReceiverEventSink.h"
#include "service/ReceiverInterfaces.h"

// How the receiver makes its DGPS settings object and hands out its
// interface. The component's module entry sets these to the correction
// sources' (rovina/RovinaModule.cpp); until then no object is made and the
// DGPSSettings property answers null.
struct DGPSSettingsHooks {
    DGPSSettingsFactory create = nullptr;
    // The object's IDGPSSettings with a reference for the caller.
    IDGPSSettings* (*query)(DGPSSettingsLink* object) = nullptr;
};
TESSARY_EXPORT void SetDGPSSettingsHooks(const DGPSSettingsHooks& hooks);

template <class T>
class CProxy_IReceiverEvents : public IConnectionPointImpl<T, &DIID__IReceiverEvents> {
public:
    HRESULT Fire_NewPosition(double dB, double dL, double dH)
    {
        return this->FireEvent(DISPID_NewPosition, dB, dL, dH);
    }
    HRESULT Fire_NewConstellationInformation(IGPSConstellation* constellation)
    {
        return this->FireEvent(DISPID_NewConstellationInformation, static_cast<IDispatch*>(constellation));
    }
    HRESULT Fire_NewCourseAndSpeed(double course, double speed)
    {
        return this->FireEvent(DISPID_NewCourseAndSpeed, course, speed);
    }
    HRESULT Fire_NewHDOP(double hdop) { return this->FireEvent(DISPID_NewHDOP, hdop); }
    HRESULT Fire_NewVDOP(double vdop) { return this->FireEvent(DISPID_NewVDOP, vdop); }
    HRESULT Fire_NewHRMS(double hrms) { return this->FireEvent(DISPID_NewHRMS, hrms); }
    HRESULT Fire_NewVRMS(double vrms) { return this->FireEvent(DISPID_NewVRMS, vrms); }
    HRESULT Fire_NewQualityIndicator(ReceiverQualityIndicator indicator, const std::u16string& text)
    {
        return this->FireEvent(DISPID_NewQualityIndicator, static_cast<LONG>(indicator), CComBSTR(text));
    }
    HRESULT Fire_NewGPSStatus(ReceiverGPSStatus status, const std::u16string& text)
    {
        return this->FireEvent(DISPID_NewGPSStatus, static_cast<LONG>(status), CComBSTR(text));
    }
    HRESULT Fire_NewDGPSStatus(ReceiverDGPSStatus status, const std::u16string& text)
    {
        return this->FireEvent(DISPID_NewDGPSStatus, static_cast<LONG>(status), CComBSTR(text));
    }
    HRESULT Fire_NewGPSErrorCode(ReceiverErrorCode code, const std::u16string& text)
    {
        return this->FireEvent(DISPID_NewGPSErrorCode, static_cast<LONG>(code), CComBSTR(text));
    }
    HRESULT Fire_NewGPSTime(DATE time) { return this->FireEvent(DISPID_NewGPSTime, CComVariant(time, VT_DATE)); }
    HRESULT Fire_NewGPGGA(const std::u16string& gga) { return this->FireEvent(DISPID_NewGPGGA, CComBSTR(gga)); }
};

class TESSARY_EXPORT CReceiver : public IDispatchImpl<IReceiver, CReceiver>,
                                 public ReceiverEventSink,
                                 public IConnectionPointContainerImpl<CReceiver>,
                                 public CProxy_IReceiverEvents<CReceiver>,
                                 public CComObjectRootEx<CComMultiThreadModel>,
                                 public CComCoClass<CReceiver, &CLSID_Receiver> {
public:
    using Time_Str = Tessary2011::VnParse::Time_Str;
    using Dops = Tessary2011::VnParse::Dops;
    using SATLLITE_STR = Tessary2011::VnParse::SATLLITE_STR;

    BEGIN_COM_MAP(CReceiver)
    COM_INTERFACE_ENTRY(IReceiver)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    BEGIN_CONNECTION_POINT_MAP(CReceiver)
    CONNECTION_POINT_ENTRY(DIID__IReceiverEvents)
    END_CONNECTION_POINT_MAP()

    // DISPIDs 34 (SetCallBackFun) and 40 (SetCallBackFunSglGNSS) have no row.
    BEGIN_DISPATCH_TABLE(CReceiver)
    DISP_PROPGET(1, u"CommPort", &IReceiver::get_CommPort)
    DISP_PROPPUT(1, u"CommPort", &IReceiver::put_CommPort)
    DISP_PROPGET(2, u"CommBaud", &IReceiver::get_CommBaud)
    DISP_PROPPUT(2, u"CommBaud", &IReceiver::put_CommBaud)
    DISP_PROPGET(3, u"MaximumHDOPMask", &IReceiver::get_MaximumHDOPMask)
    DISP_PROPPUT(3, u"MaximumHDOPMask", &IReceiver::put_MaximumHDOPMask)
    DISP_PROPGET(4, u"MaximumVDOPMask", &IReceiver::get_MaximumVDOPMask)
    DISP_PROPPUT(4, u"MaximumVDOPMask", &IReceiver::put_MaximumVDOPMask)
    DISP_PROPGET(5, u"MaximumHMask", &IReceiver::get_MaximumHMask)
    DISP_PROPPUT(5, u"MaximumHMask", &IReceiver::put_MaximumHMask)
    DISP_PROPGET(6, u"MaximumVMask", &IReceiver::get_MaximumVMask)
    DISP_PROPPUT(6, u"MaximumVMask", &IReceiver::put_MaximumVMask)
    DISP_PROPGET(7, u"DeviceID", &IReceiver::get_DeviceID)
    DISP_METHOD_RETVAL(9, u"StartTracking", &IReceiver::StartTracking)
    DISP_METHOD_RETVAL(10, u"StopTracking", &IReceiver::StopTracking)
    DISP_METHOD_RETVAL(11, u"IsTracking", &IReceiver::IsTracking)
    DISP_METHOD_RETVAL(12, u"GetHDOP", &IReceiver::GetHDOP)
    DISP_METHOD_RETVAL(13, u"GetVDOP", &IReceiver::GetVDOP)
    DISP_METHOD_RETVAL(14, u"GetHRMS", &IReceiver::GetHRMS)
    DISP_METHOD_RETVAL(15, u"GetVRMS", &IReceiver::GetVRMS)
    DISP_METHOD_RETVAL(16, u"GetGPSStatus", &IReceiver::GetGPSStatus)
    DISP_METHOD_RETVAL(17, u"GetGPSQualityIndicator", &IReceiver::GetGPSQualityIndicator)
    DISP_METHOD_RETVAL(18, u"GetPosition", &IReceiver::GetPosition)
    DISP_METHOD_RETVAL(19, u"GetConstellationInformation", &IReceiver::GetConstellationInformation)
    DISP_PROPGET(20, u"DGPSSettings", &IReceiver::get_DGPSSettings)
    DISP_METHOD_RETVAL(21, u"GetDGPSStatus", &IReceiver::GetDGPSStatus)
    DISP_METHOD_RETVAL(22, u"ShowPropertyDialog", &IReceiver::ShowPropertyDialog)
    DISP_METHOD_RETVAL(23, u"EnableDebugLog", &IReceiver::EnableDebugLog)
    DISP_METHOD_RETVAL(24, u"DisableDebugLog", &IReceiver::DisableDebugLog)
    DISP_METHOD_RETVAL(27, u"GetPDOP", &IReceiver::GetPDOP)
    DISP_PROPGET(28, u"IsUpdateData", &IReceiver::get_IsUpdateData)
    DISP_PROPPUT(28, u"IsUpdateData", &IReceiver::put_IsUpdateData)
    DISP_PROPGET(29, u"UpdateAllStarData", &IReceiver::get_UpdateAllStarData)
    DISP_PROPPUT(29, u"UpdateAllStarData", &IReceiver::put_UpdateAllStarData)
    DISP_METHOD_RETVAL(30, u"SetSavePPKData", &IReceiver::SetSavePPKData)
    DISP_METHOD_RETVAL(31, u"GetSavePPKData", &IReceiver::GetSavePPKData)
    DISP_PROPGET(32, u"GetOEMType", &IReceiver::get_GetOEMType)
    DISP_METHOD(33, u"SetPPKFileHead", &IReceiver::SetPPKFileHead)
    DISP_METHOD(35, u"SendCommand", &IReceiver::SendCommand)
    DISP_METHOD(36, u"Init", &IReceiver::Init)
    DISP_METHOD(37, u"SetGnssNmea", &IReceiver::SetGnssNmea)
    DISP_METHOD(38, u"SetGnssBin", &IReceiver::SetGnssBin)
    DISP_METHOD(39, u"SendGnssUnlogData", &IReceiver::SendGnssUnlogData)
    DISP_METHOD(41, u"BreakBoad", &IReceiver::BreakBoad)
    END_DISPATCH_TABLE()

    CReceiver() = default;
    ~CReceiver() = default;

    HRESULT FinalConstruct();
    void FinalRelease();

    // Profile and settings files.
    void LoadDeviceInfo(const std::u16string& path);
    void LoadDeviceInfo(const std::u16string& path, const std::u16string& deviceName);
    void LoadConfig(const std::u16string& path);
    // The running program's folder with a trailing separator; file names
    // are appended to it.
    static std::u16string GetMoudlePath();

    // Texts of the resource library.
    static ReceiverQualityIndicator PosType2QualityIndicator(DWORD posType, std::u16string& text);
    static std::u16string GetGPSStatusString(int32_t status);
    static std::u16string GetDGPSStatusString(int32_t status);

    // Stops tracking on a thread of its own. The returned handle is
    // signalled when the stop is done; the caller closes it.
    HANDLE StopTrackingInOtherThread();
    // Runs StopTracking; whether it reported true.
    static bool StopTracingFunc(CReceiver* receiver);
    // GPS satellites of the snapshot; 0 when none.
    DWORD GetSatCount();
    // Latitude, longitude [deg] and height [m] of a usable position.
    bool GetPosition(double* latitude, double* longitude, double* height);

    CReceiverCore& Core() { return m_core; }

    // IReceiver
    HRESULT get_CommPort(ULONG* pVal) override;
    HRESULT put_CommPort(ULONG newVal) override;
    HRESULT get_CommBaud(ULONG* pVal) override;
    HRESULT put_CommBaud(ULONG newVal) override;
    HRESULT get_MaximumHDOPMask(double* pVal) override;
    HRESULT put_MaximumHDOPMask(double newVal) override;
    HRESULT get_MaximumVDOPMask(double* pVal) override;
    HRESULT put_MaximumVDOPMask(double newVal) override;
    HRESULT get_MaximumHMask(double* pVal) override;
    HRESULT put_MaximumHMask(double newVal) override;
    HRESULT get_MaximumVMask(double* pVal) override;
    HRESULT put_MaximumVMask(double newVal) override;
    HRESULT get_DeviceID(BSTR* pVal) override;
    HRESULT StartTracking(VARIANT_BOOL* pResult) override;
    HRESULT StopTracking(VARIANT_BOOL* pResult) override;
    HRESULT IsTracking(VARIANT_BOOL* pResult) override;
    HRESULT GetHDOP(double* HDOP, VARIANT_BOOL* pResult) override;
    HRESULT GetVDOP(double* VDOP, VARIANT_BOOL* pResult) override;
    HRESULT GetHRMS(double* HRMS, VARIANT_BOOL* pResult) override;
    HRESULT GetVRMS(double* VRMS, VARIANT_BOOL* pResult) override;
    HRESULT GetGPSStatus(ReceiverGPSStatus* Status, BSTR* StatusText, VARIANT_BOOL* pResult) override;
    HRESULT GetGPSQualityIndicator(ReceiverQualityIndicator* Indicator, BSTR* IndicatorText,
                                   VARIANT_BOOL* pResult) override;
    HRESULT GetPosition(IGPSPosition** Position, VARIANT_BOOL* pResult) override;
    HRESULT GetConstellationInformation(ReceiverGNSSType type, IGPSConstellation** Constellation,
                                        VARIANT_BOOL* pResult) override;
    HRESULT get_DGPSSettings(IDGPSSettings** pVal) override;
    HRESULT GetDGPSStatus(ReceiverDGPSStatus* Status, BSTR* StatusText, VARIANT_BOOL* pResult) override;
    HRESULT ShowPropertyDialog(VARIANT_BOOL* pResult) override;
    HRESULT EnableDebugLog(BSTR strLogPath, VARIANT_BOOL* pResult) override;
    HRESULT DisableDebugLog(VARIANT_BOOL* pResult) override;
    HRESULT GetPDOP(double* PDOP, VARIANT_BOOL* pResult) override;
    HRESULT get_IsUpdateData(VARIANT_BOOL* pVal) override;
    HRESULT put_IsUpdateData(VARIANT_BOOL newVal) override;
    HRESULT get_UpdateAllStarData(VARIANT_BOOL* pVal) override;
    HRESULT put_UpdateAllStarData(VARIANT_BOOL newVal) override;
    HRESULT SetSavePPKData(BSTR PPKFileName, VARIANT_BOOL pRcrd, VARIANT_BOOL* pResult) override;
    HRESULT GetSavePPKData(VARIANT_BOOL* pResult) override;
    HRESULT get_GetOEMType(OEM_TYPE* pVal) override;
    HRESULT SetPPKFileHead(BSTR OEMType, BSTR ReceiverID, BSTR FileTime, BSTR Model, BSTR High, BSTR antType,
                           BSTR measureTo) override;
    HRESULT SetCallBackFun(void* pCallBackFun) override;
    HRESULT SendCommand(BSTR strCommand, VARIANT_BOOL IsHeax) override;
    HRESULT Init(BSTR strDeviceName) override;
    HRESULT SetGnssNmea(ULONG nElevMask, ULONG frq) override;
    HRESULT SetGnssBin(VARIANT_BOOL bOutPut) override;
    HRESULT SendGnssUnlogData() override;
    HRESULT SetCallBackFunSglGNSS(void* pCallBackFun) override;
    HRESULT BreakBoad() override;

    // ReceiverEventSink
    void Event_Pos(double latitude, double longitude, double height) override;
    void Event_QualityIndicator(DWORD posType) override;
    void Event_Precision(double horizontal, double vertical) override;
    void Event_GpsTime(Time_Str time) override;
    void Event_DOPS(Dops dops) override;
    void Event_SAT_INFO(DWORD count, const SATLLITE_STR* table, ReceiverGNSSType& system) override;
    void Event_GPGGA(const char* gga) override;
    void Event_GPSStatus(ReceiverGPSStatus status) override;
    void Event_DGPSStatus(ReceiverDGPSStatus status) override;
    void Event_GPSErrorCode(ReceiverErrorCode code, LPCWSTR text) override;
    void Event_CourseAndSpeed(double course, double speed) override;

private:
    // A snapshot value of `code` through `read`; false (value untouched)
    // when it was never received.
    template <class Read>
    HRESULT Snapshot(DWORD code, VARIANT_BOOL* pResult, Read read);

    CReceiverCore m_core;
};
