// Cellhorn: the cellular data connection server. What a client needs to
// create and call its one class, GPRSManager (ProgID "Cellhorn.GPRSManager").
//
//   CComPtr<IGPRSManager> gprs;
//   gprs.CoCreateInstance(CLSID_GPRSManager, nullptr, 23);
//   GPRSManagerErrorCode code = GPRSManagerFailed;
//   gprs->ConnectSync(CComBSTR(u""), &code);      // GPRSManagerSuccess when up within 10 s
//
// Every member returns S_OK; the outcome is the out value.
//
//   member        DISPID  kind          arguments / result
//   Connect       1       method        [in] BSTR url, [out,retval] GPRSManagerErrorCode
//   DisConnect    2       method        none
//   IsConnect     3       property get  [out,retval] VARIANT_BOOL (true when up within 30 s)
//   ConnectSync   4       method        [in] BSTR url, [out,retval] GPRSManagerErrorCode
#pragma once

#include "platform/com/com.h"

inline constexpr GUID LIBID_Cellhorn = tessary::com::GuidFromText("D9337975-E8B1-4E2A-8F1F-A272C2A06289");
inline constexpr GUID APPID_Cellhorn = tessary::com::GuidFromText("697FF614-E782-4BAA-ADC8-B8A49662B40A");
inline constexpr CLSID CLSID_GPRSManager = tessary::com::GuidFromText("B609F81F-F207-4936-A184-2F69B4E34AD6");

inline constexpr const char16_t* kGPRSManagerProgId = u"Cellhorn.GPRSManager.1";
inline constexpr const char16_t* kGPRSManagerIndependentProgId = u"Cellhorn.GPRSManager";

enum GPRSManagerErrorCode : int32_t {
    GPRSManagerNoSIM = 0,  // declared for clients; never returned
    GPRSManagerSuccess = 1,
    GPRSManagerFailed = 2,
};

enum : DISPID {
    DISPID_GPRSManager_Connect = 1,
    DISPID_GPRSManager_DisConnect = 2,
    DISPID_GPRSManager_IsConnect = 3,
    DISPID_GPRSManager_ConnectSync = 4,
};

// "IGPRSManager Interface"
struct IGPRSManager : IDispatch {
    virtual HRESULT Connect(BSTR strURL, GPRSManagerErrorCode* ErrorCode) = 0;
    virtual HRESULT DisConnect() = 0;
    virtual HRESULT get_IsConnect(VARIANT_BOOL* pVal) = 0;
    virtual HRESULT ConnectSync(BSTR strURL, GPRSManagerErrorCode* ErrorCode) = 0;
};
TESSARY_INTERFACE_ID(IGPRSManager, "5DA04F5D-3165-4FA0-B2BC-B6CF13D34A05")
