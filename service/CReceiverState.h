// The receiver component's shared state: the latest values the receiver
// reported, the GPS and DGPS status, the event sink through which changes
// reach the client, the debug log and the DGPS settings object, all guarded
// by one recursive mutex. The parser thread hands every change to
// UpdateData; the GPS status monitor inside it holds updates back while the
// status says so and turns the four masks into statuses.
//
// Update codes (one per update; the state's own record collects them):
//
//   code   carries                         code    carries
//   1      latitude, longitude, height     64      GLONASS satellites
//   2      position type                   128     COMPASS satellites
//   4      horizontal/vertical precision   256     SBAS satellites
//   8      time                            16384   Galileo satellites
//   16     PDOP, HDOP, VDOP                512     GGA sentence
//   32     GPS satellites                  1024    course and speed
//
// Lock order: the state mutex is the outer one. The event sink is called
// with it held; a client must not wait for the state while holding, on
// another thread, a lock that its event handlers take.
#pragma once

#include <string>
#include <string_view>

#include "engine/Em_Records.h"
#include "platform/oledate.h"
#include "platform/wintypes.h"
#include "service/DebugLogFile.h"
#include "service/ReceiverEventSink.h"
#include "service/ReceiverTypes.h"

struct DeviceProfile;

// One receiver's values; also the record of one update.
struct ReceiverData {
    using Time_Str = Tessary2011::VnParse::Time_Str;
    using Dops = Tessary2011::VnParse::Dops;
    using SATLLITE_STR = Tessary2011::VnParse::SATLLITE_STR;
    static constexpr int kSystems = 5;  // GPS, GLONASS, COMPASS, SBAS, Galileo
    static constexpr int kTableSize = Tessary2011::VnParse::EM_MAX_SAT;
    static constexpr size_t kGgaBytes = 260;

    double latitude;    // [deg]
    double longitude;   // [deg]
    double height;      // [m]
    DWORD posType;      // engine position type
    double hPrecision;  // [m] already scaled by the profile scale
    double vPrecision;  // [m]
    double speed;       // as the engine gives it
    double course;      // [deg]
    Time_Str time;
    alignas(8) Dops dops;
    DWORD satCount[kSystems];
    SATLLITE_STR satTable[kSystems][kTableSize];
    char gga[kGgaBytes];  // zero-terminated
    // An update: the ReceiverUpdateCode it carries. The state's record: the
    // codes received so far.
    DWORD update;
};

// The four limits of the GPS status monitor (owned by the receiver core).
struct ReceiverMasks {
    double hdop = 100.0;
    double vdop = 100.0;
    double horizontal = 100.0;  // [m]
    double vertical = 100.0;    // [m]
};

// The DGPS settings object as the state holds it (one reference).
class DGPSSettingsLink {
public:
    virtual ReceiverDGPSSource GetSource() = 0;
    // Selects a source; the object reports the new DGPS status itself.
    virtual void SetSource(ReceiverDGPSSource source) = 0;
    virtual void StopWork() = 0;
    virtual void Release() = 0;

protected:
    ~DGPSSettingsLink() = default;
};
using DGPSSettingsFactory = DGPSSettingsLink* (*)();

// Results of CheckMasks.
enum class MaskResult : int {
    Pass = 0,
    HighHdop = 1,
    HighVdop = 2,
    HighHorizontal = 3,
    HighVertical = 4,
};

class TESSARY_EXPORT CReceiverState {
public:
    using Time_Str = Tessary2011::VnParse::Time_Str;

    // `masks` and `profile` (its GST flag) belong to the receiver core and
    // outlive the state.
    CReceiverState(ReceiverMasks& masks, const DeviceProfile& profile);
    ~CReceiverState();
    CReceiverState(const CReceiverState&) = delete;
    CReceiverState& operator=(const CReceiverState&) = delete;

    // The sink that reports changes (nullptr: updates are dropped);
    // RestoreDefaultSink switches to the sink that reports nothing.
    void SetEventSink(ReceiverEventSink* sink);
    void RestoreDefaultSink();

    // Status NoOperation and the whole record cleared.
    void ClearData();
    // DGPS status NoDGPSSource; then the DGPS settings object (if any)
    // selects no source.
    void ResetDGPS();

    void SetGPSStatus(ReceiverGPSStatus status);
    ReceiverGPSStatus GetGPSStatus() const;
    void SetDGPSStatus(ReceiverDGPSStatus status);
    ReceiverDGPSStatus GetDGPSStatus() const;

    double GetHDOPMask() const;
    void SetHDOPMask(double value);
    double GetVDOPMask() const;
    void SetVDOPMask(double value);
    double GetHMask() const;
    void SetHMask(double value);
    double GetVMask() const;
    void SetVMask(double value);

    // Off: a satellite update replaces the table; on: only the used flags
    // of its entries change.
    bool GetUpdateAllSatellites() const;
    void SetUpdateAllSatellites(bool on);

    // Snapshot for the client's getters. `out` is cleared and its update
    // word set to `code`; false (nothing copied) when the value was never
    // received or the code serves nothing:
    //   1    usable position with any coordinate non-zero: position, type,
    //        precisions, speed, course, time, PDOP/HDOP/VDOP, the GPS,
    //        GLONASS, COMPASS and SBAS counts
    //   2, 4, 8, 16   the values of that update
    //   32, 64, 128, 256   that system's count and table (Galileo: none)
    //   512  the GGA text
    bool GetData(DWORD code, ReceiverData& out) const;
    // One update from the parser thread: runs the status monitor and, when
    // the update passes, stores it and reports it through the sink.
    void UpdateData(const ReceiverData& update);

    ReceiverDGPSSource GetDGPSSource() const;
    // The latest GGA sentence ("" before any).
    void GetLatestGGA(std::string& text) const;

    // Debug log lines of 500 units at most; does not take the state mutex.
    void WriteDebugLog(std::u16string_view text);
    bool EnableDebugLog(const WCHAR* path);
    bool DisableDebugLog();

    // Creates the DGPS settings object with `create`; false when none came.
    bool CreateDGPSSettings(DGPSSettingsFactory create);
    // Stops its work and lets it go.
    void ReleaseDGPSSettings();
    DGPSSettingsLink* DGPSSettings() const;

    // The update code an update record stands for: the first of 1, 2, 4,
    // 8, 16, 32, 64, 128, 256, 16384, 512, 1024 that its word holds; 0 for
    // none.
    static DWORD PrimaryCode(DWORD update);
    // Whole seconds; 0.0 for a date or time that cannot be converted.
    static DATE ToOleDate(const Time_Str& time);

    // The status monitor's parts (the caller holds the mutex).
    MaskResult CheckMasks(double h, double v, DWORD kind) const;
    bool IsPositionUsable() const;
    void CheckMaskStatus(const ReceiverData& update);
    // Whether the update may pass, by the current status.
    bool RunStatusMachine(const ReceiverData& update);

    // The state mutex (recursive), for WaitWithMessagePump.
    HANDLE Mutex() const { return m_mutex; }
    // Whether the calling thread holds the state mutex (an event handler
    // runs with it held).
    bool HeldByCaller() const;

private:
    class Lock;

    bool GstEnabled() const;
    void StoreUpdate(const ReceiverData& update, DWORD code, ReceiverEventSink& sink);

    BYTE m_updateAllSatellites = 0;
    ReceiverData m_data{};
    ReceiverGPSStatus m_gpsStatus = NoOperation;
    ReceiverDGPSStatus m_dgpsStatus = NoDGPSSource;
    DebugLogFile m_log;
    HANDLE m_mutex = nullptr;
    NullReceiverEventSink m_defaultSink;
    ReceiverEventSink* m_sink = nullptr;
    DGPSSettingsLink* m_dgpsSettings = nullptr;
    ReceiverMasks& m_masks;
    const DeviceProfile& m_profile;
};
