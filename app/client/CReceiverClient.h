// The settings program's one gateway to the receiver component.
//
// The client creates the component's Receiver object, is its event sink
// (_IReceiverEvents answered by DISPID) and hands every event to each
// registered listener in registration order; the raw bytes the component
// reads from the port go to the listeners as well. Its wrappers of the
// receiver, DGPS and NTRIP settings calls answer a neutral value when the
// object is missing or a call fails, so a screen never has to tell the two
// apart.
//
// Events (DISPID -> listener slot; see CReceiverListener.h):
//
//   1 NewPosition (R8, R8, R8)      0      8 NewQualityIndicator (I4, BSTR)  7
//   2 NewConstellationInformation   1      9 NewGPSStatus (I4, BSTR)         8
//     (DISPATCH)                          10 NewDGPSStatus (I4, BSTR)        9
//   3 NewCourseAndSpeed (R8, R8)    2     11 NewGPSErrorCode (I4, BSTR)     10
//   4 NewHDOP (R8)                  3, 5  12 NewGPSTime (DATE)              11
//   5 NewVDOP (R8)                  4, 6  13 NewGPGGA (BSTR)                12
//   6 NewHRMS (R8)                  5
//   7 NewVRMS (R8)                  6
//
// RMS substitution: until the receiver reports a precision (the first
// NewHRMS or NewVRMS), every listener hears HRMS := HDOP x 3 right after its
// OnHDOP and VRMS := VDOP x 3 right after its OnVDOP; a value above 100.0
// becomes 101.0 ("out of range" on the value labels).
//
// Locking: the listener mutex is taken by the event handlers (component
// threads, inside the component's state mutex), by the raw-data fan-out
// (component reader thread) and by AddListener/RemoveListener (interface
// thread). Every wait on it pumps the interface's events, so the interface
// thread keeps running posted calls while a listener holds the mutex. The
// client never calls the component while holding the listener mutex.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/client/CCorsLoginInfo.h"
#include "app/client/CPositionInfo.h"
#include "app/client/CReceiverListener.h"
#include "platform/com/com.h"
#include "platform/wintypes.h"
#include "service/ReceiverInterfaces.h"

struct IDGPSSettings;
struct IInternetSettings;

class CReceiverClient {
public:
    // The component's frame callback: (frame, length, message id or -1 for a
    // binary frame, null context), on its parser thread.
    using FrameCallback = void (*)(const BYTE* frame, uintptr_t length, intptr_t messageId, const void* context);

    // The process-wide client: created (with the Receiver object and its
    // event advice) on the first call. nullptr only when allocation fails.
    static CReceiverClient* CreateInstance();
    // The client without creating it (nullptr before CreateInstance).
    static CReceiverClient* GetInstance();

    // Creates the Receiver object and advises the event sink; the events are
    // enabled when both succeeded.
    CReceiverClient();
    // When the receiver tracks: stops tracking and switches the component's
    // debug log off; then withdraws the advice and releases the object.
    virtual ~CReceiverClient();
    CReceiverClient(const CReceiverClient&) = delete;
    CReceiverClient& operator=(const CReceiverClient&) = delete;

    // (Re)creates the Receiver object (class context 23) and advises the
    // sink. FALSE when the object cannot be created or the advice fails.
    BOOL CreateReceiver();
    // Uses `receiver`, made elsewhere, in place of the current object (a
    // previous advice is withdrawn) and advises the sink at it. FALSE when
    // it is null or the advice fails (the object is kept: calls work, no
    // events arrive).
    BOOL AttachReceiver(IReceiver* receiver);

    // Appends `listener` (duplicates allowed: it then hears every event once
    // per entry). Always TRUE.
    virtual BOOL AddListener(CReceiverListener* listener);
    // Removes every entry of `listener`. Always TRUE.
    virtual BOOL RemoveListener(CReceiverListener* listener);

    // The listener-mutex wait: a wait that keeps the interface thread's
    // events running. TRUE when the mutex was obtained.
    static BOOL WaitForLock(HANDLE mutex, DWORD timeout);

    // --- Receiver calls; the value in brackets is the answer without object
    // or when the call fails.
    void SetCommPort(ULONG port);
    void SetCommBaud(ULONG baud);
    int GetOEMType();        // [0]
    BOOL StartTracking();    // [FALSE]
    BOOL StopTracking();     // [FALSE]; events off in any case
    BOOL IsTracking();       // [FALSE]
    BOOL DisableDebugLog();  // [FALSE]
    void SetUpdateAllStarData(BOOL on);
    void SetGnssBin(BOOL on);
    void SendGnssUnlogData();
    void BreakBoad();
    void SendCommand(const std::u16string& text, BOOL hex);
    BOOL GetPositionInfo(CPositionInfo& info);  // [FALSE, record zero]

    // --- DGPS and NTRIP settings calls (sub-objects fetched anew each time).
    void SetDGPSSource(ReceiverDGPSSource source);
    ReceiverErrorCode LoadMountpoints();                         // [LoadFailed]
    ULONG GetMountpointCount();                                  // [0]
    std::u16string GetMountpoint(ULONG index);                   // [empty]
    ReceiverErrorCode DGPSStartWork(std::u16string& errorText);  // [LoadFailed, text untouched]
    void DGPSStopWork();
    BOOL IsDGPSWorking();  // [FALSE]
    void SetNtripServer(const CCorsLoginInfo& login);
    void GetNtripServer(CCorsLoginInfo& login);        // [record cleared]
    BOOL LoadNtripConfig(const std::u16string& path);  // [FALSE]
    BOOL SaveNtripConfig(const std::u16string& path);  // [FALSE]

    // --- Flags.
    // The board-reset code switches the event fan-out off and on around a
    // reset; StopTracking clears it, StartTracking sets it.
    void EnableEvents(bool on) { m_eventsEnabled.store(on ? 1 : 0); }
    bool EventsEnabled() const { return m_eventsEnabled.load() != 0; }
    // Whether the receiver has reported a precision of its own.
    bool RmsReported() const { return m_rmsReported.load() != 0; }
    bool HasReceiver() const { return m_receiver != nullptr; }

    // The client's event-sink dispatch interface (no reference added).
    IDispatch* GetIDispatch();

    // --- Hooks of other screens.
    // Frame callback registered at every StartTracking (the data forwarding).
    static void SetFrameCallback(FrameCallback callback);
    // Called by StopTracking before the receiver stops (the output screen
    // switches the board's raw output off). Setting a hook (or none) waits
    // for a call in progress; the hook must not stop tracking itself.
    static void SetStopRawOutputHook(std::function<void()> hook);

    // Registered with the component: hands each block of bytes read from the
    // port to every listener's OnRawData.
    static void RawDataCallback(const BYTE* data, uintptr_t length, const void* context, void* core);

private:
    class EventSink;
    class ListenerLock;

    // Event handlers, one per DISPID.
    void OnNewPosition(double latitude, double longitude, double height);
    void OnNewConstellationInformation(IDispatch* constellation);
    void OnNewCourseAndSpeed(double course, double speed);
    void OnNewHDOP(double hdop);
    void OnNewVDOP(double vdop);
    void OnNewHRMS(double hrms);
    void OnNewVRMS(double vrms);
    void OnNewQualityIndicator(LONG value, BSTR text);
    void OnNewGPSStatus(LONG value, BSTR text);
    void OnNewDGPSStatus(LONG value, BSTR text);
    void OnNewGPSErrorCode(LONG code, BSTR text);
    void OnNewGPSTime(DATE time);
    void OnNewGPGGA(BSTR sentence);

    // Calls `call` on every listener in list order, under the listener
    // mutex; a listener that throws ends the fan-out of this event.
    template <class Call>
    void FanOut(Call&& call);

    void Unadvise();
    CComPtr<IDGPSSettings> DGPSSettings();
    CComPtr<IInternetSettings> InternetSettings();

    // HDOP or VDOP x 3, 101.0 above 100.0.
    static double SubstituteRms(double dop);

    std::vector<CReceiverListener*> m_listeners;
    CComPtr<IReceiver> m_receiver;
    DWORD m_cookie = 0;
    HANDLE m_listenerMutex = nullptr;
    std::atomic<uint8_t> m_rmsReported{0};
    std::atomic<uint8_t> m_eventsEnabled{0};
    bool m_comInitialised = false;
    EventSink* m_sink = nullptr;  // lives as long as the client
};
