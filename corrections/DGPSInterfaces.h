// The correction sources' interfaces in their virtual-table order, with
// their class identifiers and DISPIDs. The IIDs are declared with the
// receiver's interfaces (service/ReceiverInterfaces.h).
//
//   coclass InternetSettings         {ADDDC1DB-2D09-4F87-BC9A-BEF7C399E241}  IInternetSettings
//   coclass QIROInternetSetting      {ADDDC1DB-2D09-4F87-BC9A-BEF7C399E341}  IQIROInternetSetting
//   coclass TCPDirectInternetSetting {ADDDC1DB-2D09-4F87-BC9A-BEF7C399F341}  ITCPDirectInternetSetting
//
// All three are made by the DGPS settings object only.
#pragma once

#include "platform/com/com.h"
#include "service/ReceiverInterfaces.h"

inline constexpr CLSID CLSID_InternetSettings = tessary::com::GuidFromText("ADDDC1DB-2D09-4F87-BC9A-BEF7C399E241");
inline constexpr CLSID CLSID_QIROInternetSetting = tessary::com::GuidFromText("ADDDC1DB-2D09-4F87-BC9A-BEF7C399E341");
inline constexpr CLSID CLSID_TCPDirectInternetSetting =
    tessary::com::GuidFromText("ADDDC1DB-2D09-4F87-BC9A-BEF7C399F341");

// DISPIDs of IDGPSSettings.
enum DGPSSettingsDispId : LONG {
    DISPID_DGPS_Source = 1,
    DISPID_DGPS_InternetSettings = 2,
    DISPID_DGPS_DGPSStartWork = 3,
    DISPID_DGPS_DGPSStopWork = 4,
    DISPID_DGPS_QIROInternetSettings = 5,
    DISPID_DGPS_TCPDirectInternetSettings = 6,
    DISPID_DGPS_IsDGPSWorking = 7,
};

// The NTRIP caster source. The trailing number is the DISPID.
struct IInternetSettings : IDispatch {
    virtual HRESULT get_NeedsAuthentication(VARIANT_BOOL* pVal) = 0;             // 1
    virtual HRESULT get_SendNMEA(VARIANT_BOOL* pVal) = 0;                        // 2
    virtual HRESULT get_NTRIPServerName(BSTR* pVal) = 0;                         // 3
    virtual HRESULT put_NTRIPServerName(BSTR newVal) = 0;                        // 3
    virtual HRESULT get_NTRIPServerPort(LONG* pVal) = 0;                         // 4
    virtual HRESULT put_NTRIPServerPort(LONG newVal) = 0;                        // 4
    virtual HRESULT get_UserID(BSTR* pVal) = 0;                                  // 5
    virtual HRESULT put_UserID(BSTR newVal) = 0;                                 // 5
    virtual HRESULT get_Password(BSTR* pVal) = 0;                                // 6
    virtual HRESULT put_Password(BSTR newVal) = 0;                               // 6
    virtual HRESULT get_NumberOfMountpoins(ULONG* pVal) = 0;                     // 7
    virtual HRESULT GetMountpoint(ULONG MountpointIndex, BSTR* Mountpoint) = 0;  // 8
    virtual HRESULT LoadMountpoints(ReceiverErrorCode* pVal) = 0;                // 9
    virtual HRESULT ShowPropertyDialog(VARIANT_BOOL* bReturn) = 0;               // 10
    virtual HRESULT get_NTRIPSelectedMountpoint(BSTR* pVal) = 0;                 // 11
    virtual HRESULT put_NTRIPSelectedMountpoint(BSTR newVal) = 0;                // 11
    virtual HRESULT LoadConfigFromFile(BSTR newVal, VARIANT_BOOL* bReturn) = 0;  // 12
    virtual HRESULT SaveConfigToFile(BSTR newVal, VARIANT_BOOL* bReturn) = 0;    // 13
};

// The UDP correction service source.
struct IQIROInternetSetting : IDispatch {
    virtual HRESULT get_ServerName(BSTR* pVal) = 0;                              // 1
    virtual HRESULT put_ServerName(BSTR newVal) = 0;                             // 1
    virtual HRESULT get_ServerPort(LONG* pVal) = 0;                              // 2
    virtual HRESULT put_ServerPort(LONG newVal) = 0;                             // 2
    virtual HRESULT get_LocalID(BSTR* pVal) = 0;                                 // 3
    virtual HRESULT put_LocalID(BSTR newVal) = 0;                                // 3
    virtual HRESULT get_BaseID(BSTR* pVal) = 0;                                  // 4
    virtual HRESULT put_BaseID(BSTR newVal) = 0;                                 // 4
    virtual HRESULT get_Station(BSTR* pVal) = 0;                                 // 5
    virtual HRESULT put_Station(BSTR newVal) = 0;                                // 5
    virtual HRESULT LoadConfigFromFile(BSTR newVal, VARIANT_BOOL* bReturn) = 0;  // 6
    virtual HRESULT SaveConfigToFile(BSTR newVal, VARIANT_BOOL* bReturn) = 0;    // 7
    virtual HRESULT GetMountpoint(ULONG MountpointIndex, BSTR* Mountpoint) = 0;  // 8
    virtual HRESULT get_NumberOfMountpoins(ULONG* pVal) = 0;                     // 9
    virtual HRESULT get_SelectedMountpoint(BSTR* pVal) = 0;                      // 10
    virtual HRESULT put_SelectedMountpoint(BSTR newVal) = 0;                     // 10
};

// The plain TCP source.
struct ITCPDirectInternetSetting : IDispatch {
    virtual HRESULT get_ServerName(BSTR* pVal) = 0;                              // 1
    virtual HRESULT put_ServerName(BSTR newVal) = 0;                             // 1
    virtual HRESULT get_ServerPort(LONG* pVal) = 0;                              // 2
    virtual HRESULT put_ServerPort(LONG newVal) = 0;                             // 2
    virtual HRESULT get_SelectedMountpoint(BSTR* pVal) = 0;                      // 3
    virtual HRESULT put_SelectedMountpoint(BSTR newVal) = 0;                     // 3
    virtual HRESULT LoadConfigFromFile(BSTR newVal, VARIANT_BOOL* bReturn) = 0;  // 4
    virtual HRESULT SaveConfigToFile(BSTR newVal, VARIANT_BOOL* bReturn) = 0;    // 5
    virtual HRESULT GetMountpoint(ULONG MountpointIndex, BSTR* Mountpoint) = 0;  // 6
    virtual HRESULT get_NumberOfMountpoins(ULONG* pVal) = 0;                     // 7
};
