// Interfaces of the test server library (libtest_com_server.so): one
// creatable class Widget with a dual interface and an event dispinterface,
// shaped like a receiver object that reports positions, statuses, times
// and satellite tables.
#pragma once

#include "platform/com/com.h"

inline constexpr CLSID CLSID_TestWidget = tessary::com::GuidFromText("5B0C1E2A-7D3F-4C61-9A84-0E2F6B7C8D91");
inline constexpr GUID LIBID_TestWidget = tessary::com::GuidFromText("5B0C1E2A-7D3F-4C61-9A84-0E2F6B7C8D92");
inline constexpr GUID APPID_TestWidget = tessary::com::GuidFromText("5B0C1E2A-7D3F-4C61-9A84-0E2F6B7C8D93");
// Event dispinterface.
inline constexpr IID DIID__ITestWidgetEvents = tessary::com::GuidFromText("5B0C1E2A-7D3F-4C61-9A84-0E2F6B7C8D94");

inline constexpr const char16_t* kWidgetProgId = u"TessaryTest.Widget.1";
inline constexpr const char16_t* kWidgetIndependentProgId = u"TessaryTest.Widget";

enum WidgetStatus : int32_t { WidgetIdle = 0, WidgetBusy = 1, WidgetBroken = 2 };

// Event DISPIDs of _ITestWidgetEvents.
enum : DISPID {
    kEventPosition = 1,       // (double lat, double lon, double height)
    kEventStatus = 2,         // (WidgetStatus status, BSTR text)
    kEventTime = 3,           // (DATE time)
    kEventConstellation = 4,  // (IDispatch* table): valid during the call only
};

// Table of satellites handed to kEventConstellation, readable by Invoke:
// DISPID 1 Count (property get, LONG), DISPID 2 GetPrn(LONG index, [out] LONG* prn).
struct ITestTable : IDispatch {
    virtual HRESULT get_Count(LONG* count) = 0;
    virtual HRESULT GetPrn(LONG index, LONG* prn) = 0;
};
TESSARY_INTERFACE_ID(ITestTable, "5B0C1E2A-7D3F-4C61-9A84-0E2F6B7C8D95")

struct ITestWidget : IDispatch {
    // DISPID 1: a plain number.
    virtual HRESULT get_Count(ULONG* value) = 0;
    virtual HRESULT put_Count(ULONG value) = 0;
    // DISPID 2: [out] the stored position's latitude, [out,retval] whether one is stored.
    virtual HRESULT GetLatitude(double* latitude, VARIANT_BOOL* result) = 0;
    // DISPID 3: the name given at StoreName, [out,retval].
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT put_Name(BSTR name) = 0;
    // Firing (vtable only): each fires one event on every sink.
    virtual HRESULT FirePosition(double lat, double lon, double height) = 0;
    virtual HRESULT FireStatus(WidgetStatus status, BSTR text) = 0;
    virtual HRESULT FireTime(DATE time) = 0;
    virtual HRESULT FireConstellation(LONG count) = 0;
};
TESSARY_INTERFACE_ID(ITestWidget, "5B0C1E2A-7D3F-4C61-9A84-0E2F6B7C8D96")
