// The event sink of rxmonitor: answers _IReceiverEvents, keeps the latest
// value of every event and turns them into console lines.
//
// Changes of state (GPS status, fix quality, DGPS status, error codes) are
// printed as they arrive, one line each:
//
//   status   CalculatingPositions  正在计算位置
//   quality  Fix  固定
//
// The measured values are collected and printed by the program's own
// thread, at most once per second, as one line:
//
//   2026-03-14 08:00:02  31.23041840 N  121.47376410 E  22.391 m  Fix  HDOP 0.6 VDOP 0.9
//       HRMS 0.018 VRMS 0.024 m  sats GPS 7/8 GLO 4/5 BDS 0/6            (one line)
//
// (date and time, latitude and longitude [deg], height [m], fix quality,
// DOPs, horizontal and vertical precision [m], satellites used/in view).
//
// Satellite counts come from the satellite table handed with each
// NewConstellationInformation event, per system.
#pragma once

#include <array>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/com/com.h"
#include "service/ReceiverInterfaces.h"

class ReceiverMonitor : public CComObjectRootEx<CComMultiThreadModel>, public IDispatch {
public:
    BEGIN_COM_MAP(ReceiverMonitor)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY_IID(DIID__IReceiverEvents, IDispatch)
    END_COM_MAP()

    // Where the lines go (stdout unless set before advising).
    void SetOutput(FILE* out) { m_out = out; }

    HRESULT GetTypeInfoCount(UINT* count) override;
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, UINT* argError) override;

    // Prints the value line when a value arrived since the last one; true
    // when a line was printed.
    bool PrintValues();
    // A line of the program's own ("rxmonitor: ..."), in turn with the
    // event lines.
    void PrintNote(const std::string& text);
    // Whether any position has arrived.
    bool HasPosition();

    // Texts of the type-library enumerations.
    static const char* GpsStatusName(LONG status);
    static const char* QualityName(LONG quality);
    static const char* DgpsStatusName(LONG status);
    // A DATE (days since 1899-12-30) as "YYYY-MM-DD hh:mm:ss"; "" when it
    // is out of range.
    static std::string FormatDate(double date);

private:
    struct SystemCount {
        bool seen = false;
        LONG inView = 0;
        LONG used = 0;
    };
    static constexpr size_t kSystems = 5;  // ReceiverGNSSType GNSSGPS .. GALILEO

    void OnStateEvent(const char* label, DISPID dispid, LONG value, const char* name, BSTR text);
    void OnConstellation(IDispatch* table);
    void Line(const std::string& text);  // m_lock held

    std::mutex m_lock;
    FILE* m_out = stdout;
    bool m_fresh = false;  // a value arrived since the last value line
    bool m_hasPosition = false;
    double m_latitude = 0.0, m_longitude = 0.0, m_height = 0.0;
    bool m_hasTime = false;
    double m_time = 0.0;
    LONG m_quality = -1;
    double m_hdop = -1.0, m_vdop = -1.0, m_hrms = -1.0, m_vrms = -1.0;
    std::array<SystemCount, kSystems> m_systems{};
    // Last state values printed, so that only changes are printed.
    std::array<LONG, 4> m_lastState{{-1, -1, -1, -1}};
};
