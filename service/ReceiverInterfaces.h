// The receiver component's type library as C++: identifiers, the
// interfaces in their virtual-table order, and the DISPIDs that late-bound
// callers use.
//
//   library Rovina 1.0  {C28C59B7-2177-40ED-95EE-FB838A8CDFA7}  "Rovina 1.0 TypeLib"
//   coclass Receiver         {0EDF3C10-125A-4334-A43C-953E803CE4BC}  IReceiver, [source] _IReceiverEvents
//   coclass GPSPosition      {561524B9-6FE7-46BD-A9B6-5C147C1260E0}  IGPSPosition (made by the receiver only)
//   coclass GPSConstellation {1D586038-5222-46CA-A398-C979BD985835}  IGPSConstellation (made by the receiver only)
//   coclass DGPSSettings     {F2462CC8-B865-44AC-9A45-762974DC1983}  IDGPSSettings (made by the receiver only)
//
// Widths: "unsigned long" of the type library is ULONG (32 bits), "long"
// is LONG (32 bits), enumerations are 32-bit, DATE is a double (days since
// 1899-12-30), texts are BSTR (UTF-16).
#pragma once

#include "platform/com/com.h"
#include "service/ReceiverTypes.h"

inline constexpr GUID LIBID_Rovina = tessary::com::GuidFromText("C28C59B7-2177-40ED-95EE-FB838A8CDFA7");
inline constexpr GUID APPID_Rovina = tessary::com::GuidFromText("6D3B9E6A-44E1-4F0B-9C57-2E8A0B5F7C31");
inline constexpr CLSID CLSID_Receiver = tessary::com::GuidFromText("0EDF3C10-125A-4334-A43C-953E803CE4BC");
inline constexpr CLSID CLSID_GPSPosition = tessary::com::GuidFromText("561524B9-6FE7-46BD-A9B6-5C147C1260E0");
inline constexpr CLSID CLSID_GPSConstellation = tessary::com::GuidFromText("1D586038-5222-46CA-A398-C979BD985835");
inline constexpr CLSID CLSID_DGPSSettings = tessary::com::GuidFromText("F2462CC8-B865-44AC-9A45-762974DC1983");
// The event dispinterface: a sink answers it with its IDispatch.
inline constexpr IID DIID__IReceiverEvents = tessary::com::GuidFromText("4C60C639-22A1-44C3-AB84-C0EAE5940DCA");

inline constexpr const OLECHAR* kReceiverProgId = u"Rovina.Receiver.1";
inline constexpr const OLECHAR* kReceiverIndependentProgId = u"Rovina.Receiver";

// ---------------------------------------------------------------------------
// One position fix with its quality values: read-only properties.

struct IGPSPosition : IDispatch {
    virtual HRESULT get_Altitude(double* pVal) = 0;                               // 1 [m]
    virtual HRESULT get_Latitude(double* pVal) = 0;                               // 2 [deg]
    virtual HRESULT get_Longitude(double* pVal) = 0;                              // 3 [deg]
    virtual HRESULT get_GPSTime(DATE* pVal) = 0;                                  // 4
    virtual HRESULT get_GSPQualityIndicator(ReceiverQualityIndicator* pVal) = 0;  // 5
    virtual HRESULT get_HDOP(double* pVal) = 0;                                   // 6
    virtual HRESULT get_VDOP(double* pVal) = 0;                                   // 7
    virtual HRESULT get_HRMS(double* pVal) = 0;                                   // 8 [m]
    virtual HRESULT get_VRSM(double* pVal) = 0;                                   // 9 [m] vertical precision
    virtual HRESULT get_Speed(double* pVal) = 0;                                  // 10
    virtual HRESULT get_Course(double* pVal) = 0;                                 // 11 [deg]
    virtual HRESULT get_PDOP(double* pVal) = 0;                                   // 12
    virtual HRESULT get_SatCount(LONG* pVal) = 0;                                 // 13 GPS+GLONASS+COMPASS+SBAS
};
TESSARY_INTERFACE_ID(IGPSPosition, "2AE5B8D9-48EF-4D37-8D39-82CB575F1D6E")

// The satellite table of one satellite system.
struct IGPSConstellation : IDispatch {
    // DISPID 1 (property get): entries in the table.
    virtual HRESULT get_NumberOfSatellitesInList(LONG* pVal) = 0;
    // DISPID 2: entry 0 .. count - 1; any other index answers S_OK and
    // leaves the outputs as they were. Elevation and azimuth [deg], SNR [dB-Hz].
    virtual HRESULT GetSatelliteInformation(LONG SatelliteListIndex, LONG* nPrn, ReceiverGNSSType* SatelliteType,
                                            double* ElevationAngle, double* Azimuth, double* L1SNR, double* L2SNR,
                                            VARIANT_BOOL* IsUsed) = 0;
};
TESSARY_INTERFACE_ID(IGPSConstellation, "448E5B42-B46E-46F0-B5D7-C1326178BD4C")

// ---------------------------------------------------------------------------
// The DGPS settings object and its correction sources (their interfaces
// are declared with the correction sources).

struct IInternetSettings;
struct IQIROInternetSetting;
struct ITCPDirectInternetSetting;
TESSARY_INTERFACE_ID(IInternetSettings, "6A26DBDA-ACFC-42D1-AEBC-A802BB306E6F")
TESSARY_INTERFACE_ID(IQIROInternetSetting, "6A26DBDA-ACFC-42D1-AEBC-A802BB306E8F")
TESSARY_INTERFACE_ID(ITCPDirectInternetSetting, "6A26DBDA-ACFC-42D1-AEBC-A802BB306F8F")

struct IDGPSSettings : IDispatch {
    virtual HRESULT get_Source(ReceiverDGPSSource* pVal) = 0;                             // 1
    virtual HRESULT put_Source(ReceiverDGPSSource newVal) = 0;                            // 1
    virtual HRESULT get_InternetSettings(IInternetSettings** pVal) = 0;                   // 2
    virtual HRESULT DGPSStartWork(BSTR* ErrorCodeString, ReceiverErrorCode* pVal) = 0;    // 3
    virtual HRESULT DGPSStopWork() = 0;                                                   // 4
    virtual HRESULT get_QIROInternetSettings(IQIROInternetSetting** pVal) = 0;            // 5
    virtual HRESULT get_TCPDirectInternetSettings(ITCPDirectInternetSetting** pVal) = 0;  // 6
    virtual HRESULT IsDGPSWorking(VARIANT_BOOL* pResult) = 0;                             // 7
};
TESSARY_INTERFACE_ID(IDGPSSettings, "CFD97868-E734-4C1D-B7B0-CA74703D363C")

// ---------------------------------------------------------------------------
// The receiver. Every member answers S_OK; outcomes come through the
// [out,retval] VARIANT_BOOL. VARIANT_BOOL inputs count as on only when they
// are exactly VARIANT_TRUE (-1).

struct IReceiver : IDispatch {
    virtual HRESULT get_CommPort(ULONG* pVal) = 0;
    virtual HRESULT put_CommPort(ULONG newVal) = 0;
    virtual HRESULT get_CommBaud(ULONG* pVal) = 0;
    virtual HRESULT put_CommBaud(ULONG newVal) = 0;
    virtual HRESULT get_MaximumHDOPMask(double* pVal) = 0;
    virtual HRESULT put_MaximumHDOPMask(double newVal) = 0;
    virtual HRESULT get_MaximumVDOPMask(double* pVal) = 0;
    virtual HRESULT put_MaximumVDOPMask(double newVal) = 0;
    virtual HRESULT get_MaximumHMask(double* pVal) = 0;
    virtual HRESULT put_MaximumHMask(double newVal) = 0;
    virtual HRESULT get_MaximumVMask(double* pVal) = 0;
    virtual HRESULT put_MaximumVMask(double newVal) = 0;
    virtual HRESULT get_DeviceID(BSTR* pVal) = 0;
    virtual HRESULT StartTracking(VARIANT_BOOL* pResult) = 0;
    virtual HRESULT StopTracking(VARIANT_BOOL* pResult) = 0;
    virtual HRESULT IsTracking(VARIANT_BOOL* pResult) = 0;
    virtual HRESULT GetHDOP(double* HDOP, VARIANT_BOOL* pResult) = 0;
    virtual HRESULT GetVDOP(double* VDOP, VARIANT_BOOL* pResult) = 0;
    virtual HRESULT GetHRMS(double* HRMS, VARIANT_BOOL* pResult) = 0;
    virtual HRESULT GetVRMS(double* VRMS, VARIANT_BOOL* pResult) = 0;
    virtual HRESULT GetGPSStatus(ReceiverGPSStatus* Status, BSTR* StatusText, VARIANT_BOOL* pResult) = 0;
    virtual HRESULT GetGPSQualityIndicator(ReceiverQualityIndicator* Indicator, BSTR* IndicatorText,
                                           VARIANT_BOOL* pResult) = 0;
    virtual HRESULT GetPosition(IGPSPosition** Position, VARIANT_BOOL* pResult) = 0;
    virtual HRESULT GetConstellationInformation(ReceiverGNSSType type, IGPSConstellation** Constellation,
                                                VARIANT_BOOL* pResult) = 0;
    virtual HRESULT get_DGPSSettings(IDGPSSettings** pVal) = 0;
    virtual HRESULT GetDGPSStatus(ReceiverDGPSStatus* Status, BSTR* StatusText, VARIANT_BOOL* pResult) = 0;
    virtual HRESULT ShowPropertyDialog(VARIANT_BOOL* pResult) = 0;
    virtual HRESULT EnableDebugLog(BSTR strLogPath, VARIANT_BOOL* pResult) = 0;
    virtual HRESULT DisableDebugLog(VARIANT_BOOL* pResult) = 0;
    virtual HRESULT GetPDOP(double* PDOP, VARIANT_BOOL* pResult) = 0;
    virtual HRESULT get_IsUpdateData(VARIANT_BOOL* pVal) = 0;
    virtual HRESULT put_IsUpdateData(VARIANT_BOOL newVal) = 0;
    virtual HRESULT get_UpdateAllStarData(VARIANT_BOOL* pVal) = 0;
    virtual HRESULT put_UpdateAllStarData(VARIANT_BOOL newVal) = 0;
    virtual HRESULT SetSavePPKData(BSTR PPKFileName, VARIANT_BOOL pRcrd, VARIANT_BOOL* pResult) = 0;
    virtual HRESULT GetSavePPKData(VARIANT_BOOL* pResult) = 0;
    virtual HRESULT get_GetOEMType(OEM_TYPE* pVal) = 0;
    virtual HRESULT SetPPKFileHead(BSTR OEMType, BSTR ReceiverID, BSTR FileTime, BSTR Model, BSTR High, BSTR antType,
                                   BSTR measureTo) = 0;
    // The address of a plain function with four word-sized arguments:
    // (bytes, count, null context, receiver core), called on the reader
    // thread for every block read. Reached through this interface only.
    virtual HRESULT SetCallBackFun(void* pCallBackFun) = 0;
    virtual HRESULT SendCommand(BSTR strCommand, VARIANT_BOOL IsHeax) = 0;
    virtual HRESULT Init(BSTR strDeviceName) = 0;
    virtual HRESULT SetGnssNmea(ULONG nElevMask, ULONG frq) = 0;
    virtual HRESULT SetGnssBin(VARIANT_BOOL bOutPut) = 0;
    virtual HRESULT SendGnssUnlogData() = 0;
    // The address of a plain function with four word-sized arguments:
    // (frame bytes, count, message id or -1 for a binary frame, null
    // context), called on the parser thread for every frame. Reached
    // through this interface only.
    virtual HRESULT SetCallBackFunSglGNSS(void* pCallBackFun) = 0;
    virtual HRESULT BreakBoad() = 0;
};
TESSARY_INTERFACE_ID(IReceiver, "D9ED1A54-000E-4E59-8BA5-41C2ED082851")

// DISPIDs of IReceiver. 8, 25 and 26 are not used. 34 and 40 (the two
// callback addresses) are not answered by IDispatch::Invoke.
enum ReceiverDispId : DISPID {
    DISPID_Receiver_CommPort = 1,
    DISPID_Receiver_CommBaud = 2,
    DISPID_Receiver_MaximumHDOPMask = 3,
    DISPID_Receiver_MaximumVDOPMask = 4,
    DISPID_Receiver_MaximumHMask = 5,
    DISPID_Receiver_MaximumVMask = 6,
    DISPID_Receiver_DeviceID = 7,
    DISPID_Receiver_StartTracking = 9,
    DISPID_Receiver_StopTracking = 10,
    DISPID_Receiver_IsTracking = 11,
    DISPID_Receiver_GetHDOP = 12,
    DISPID_Receiver_GetVDOP = 13,
    DISPID_Receiver_GetHRMS = 14,
    DISPID_Receiver_GetVRMS = 15,
    DISPID_Receiver_GetGPSStatus = 16,
    DISPID_Receiver_GetGPSQualityIndicator = 17,
    DISPID_Receiver_GetPosition = 18,
    DISPID_Receiver_GetConstellationInformation = 19,
    DISPID_Receiver_DGPSSettings = 20,
    DISPID_Receiver_GetDGPSStatus = 21,
    DISPID_Receiver_ShowPropertyDialog = 22,
    DISPID_Receiver_EnableDebugLog = 23,
    DISPID_Receiver_DisableDebugLog = 24,
    DISPID_Receiver_GetPDOP = 27,
    DISPID_Receiver_IsUpdateData = 28,
    DISPID_Receiver_UpdateAllStarData = 29,
    DISPID_Receiver_SetSavePPKData = 30,
    DISPID_Receiver_GetSavePPKData = 31,
    DISPID_Receiver_GetOEMType = 32,
    DISPID_Receiver_SetPPKFileHead = 33,
    DISPID_Receiver_SetCallBackFun = 34,
    DISPID_Receiver_SendCommand = 35,
    DISPID_Receiver_Init = 36,
    DISPID_Receiver_SetGnssNmea = 37,
    DISPID_Receiver_SetGnssBin = 38,
    DISPID_Receiver_SendGnssUnlogData = 39,
    DISPID_Receiver_SetCallBackFunSglGNSS = 40,
    DISPID_Receiver_BreakBoad = 41,
};

// _IReceiverEvents: methods without result, arguments as listed.
enum ReceiverEventDispId : DISPID {
    DISPID_NewPosition = 1,                  // (VT_R8 dB [deg], VT_R8 dL [deg], VT_R8 dH [m])
    DISPID_NewConstellationInformation = 2,  // (VT_DISPATCH IGPSConstellation)
    DISPID_NewCourseAndSpeed = 3,            // (VT_R8 Course [deg], VT_R8 Speed)
    DISPID_NewHDOP = 4,                      // (VT_R8)
    DISPID_NewVDOP = 5,                      // (VT_R8)
    DISPID_NewHRMS = 6,                      // (VT_R8)
    DISPID_NewVRMS = 7,                      // (VT_R8)
    DISPID_NewQualityIndicator = 8,          // (VT_I4 ReceiverQualityIndicator, VT_BSTR text)
    DISPID_NewGPSStatus = 9,                 // (VT_I4 ReceiverGPSStatus, VT_BSTR text)
    DISPID_NewDGPSStatus = 10,               // (VT_I4 ReceiverDGPSStatus, VT_BSTR text)
    DISPID_NewGPSErrorCode = 11,             // (VT_I4 ReceiverErrorCode, VT_BSTR text)
    DISPID_NewGPSTime = 12,                  // (VT_DATE)
    DISPID_NewGPGGA = 13,                    // (VT_BSTR)
};
