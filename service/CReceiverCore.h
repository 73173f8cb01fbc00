// The working part of the Receiver object: it owns the device profile, the
// settings of Config.xml, the device object while tracking and the receiver
// state. It starts and stops tracking, takes the device layer's callbacks,
// reads each changed value from the data engine and hands it to the state,
// re-initialises the board, sends command lines, and offers the operations
// that the correction sources call.
//
// Start of tracking, with a device profile:
//   1. StopTracking (also stops DGPS work)
//   2. GPS status NoOperation, record cleared; DGPS status NoDGPSSource, no source
//   3. device object for the profile's maker and board type, callbacks registered
//   4. port COMn at the profile's baud, 8N1, queues of 1024 bytes
//   5. mode switch (2 for our own receivers, else 1), board initialisation,
//      NMEA decoding on; Trimble boards also get the packet 02 00 A2 02 1A 02 C0 03
//   6. debug log "Open Port:%d Baud:%d Manufacturer:%d OEM:%d OK" (or "Failed")
// Without a profile it reports false and fires NewGPSErrorCode(DeviceTypeError)
// on the caller's thread, and does nothing else.
//
// Stop of tracking (and every close of the device: a restart, the core's
// end): the device is taken from the core, what is queued for the board is
// written (EmGnss_Receiver::Cmds_Drain, bounded by the port time of the
// queue and the writer's lateness; not on the writer thread, nor for a lost
// port), then the port closes, sending what it still holds when the drain
// completed. A drain that gave up leaves "Close Port: queued commands not all
// written" in the debug log.
//
// Device callbacks reach the newest core through CReceiverCore::Current,
// never through their context argument. Current names the core most recently
// constructed and is cleared when that core is destroyed; every user checks
// it for null.
//
// Threads: the callbacks run on the device's parser (data, frames), reader
// (raw bytes) and writer (board re-initialisation) threads; tracking and
// commands on the client's thread; the correction-source operations on their
// worker threads. A client may stop tracking from an event handler that runs
// on the parser thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/Em_Records.h"
#include "platform/wintypes.h"
#include "service/CReceiverState.h"
#include "service/DeviceProfile.h"
#include "service/ReceiverConfigFile.h"

namespace Tessary2011 {
namespace VnDevice {
class EmGnss_Receiver;
}
}  // namespace Tessary2011

// Client callbacks, passed as plain addresses (four word-sized arguments, no
// result). The bytes belong to the device layer and are valid during the
// call only.
//   raw data: every block read from the port (reader thread)
//   frame:    every frame before it is parsed (parser thread); the message
//             id is the NMEA sentence number, -1 for a binary frame
using ReceiverRawDataCallback = void (*)(const BYTE* data, uintptr_t length, const void* context, void* core);
using ReceiverFrameCallback = void (*)(const BYTE* frame, uintptr_t length, intptr_t messageId, const void* context);

// Pauses of the core [ms]. Tests shorten them.
struct ReceiverCoreTimings {
    DWORD initStepMs = 100;      // between the steps of opening and initialising the board
    DWORD commandPauseMs = 200;  // after unlog, initialisation and raw-output commands
    DWORD breakMs = 300;         // line break held
    DWORD afterBreakMs = 500;    // after the break is cleared
    DWORD ppkRepeatMs = 50;      // between the two observation-rate commands of a PPK start
};

class TESSARY_EXPORT CReceiverCore {
public:
    // The newest core; null once it is destroyed.
    static std::atomic<CReceiverCore*> Current;

    CReceiverCore();
    ~CReceiverCore();
    CReceiverCore(const CReceiverCore&) = delete;
    CReceiverCore& operator=(const CReceiverCore&) = delete;

    DeviceProfile& Profile() { return m_profile; }
    const DeviceProfile& Profile() const { return m_profile; }
    ReceiverMasks& Masks() { return m_masks; }
    CReceiverState& State() { return m_state; }
    // Config.xml values: the four masks and the two flags.
    void ApplyConfig(const ReceiverConfigValues& values);
    DWORD ExecuteInit() const { return m_executeInit.load(); }
    DWORD RegisterObject() const { return m_registerObject; }

    void SetTimings(const ReceiverCoreTimings& timings) { m_timings = timings; }

    // The client's event sink (the Receiver object). StopTracking switches
    // the state to the empty sink while the device goes down and back to
    // this one afterwards.
    void SetEventSink(ReceiverEventSink* sink);
    // The client's sink as set last (null before); the correction sources
    // report their status and errors through it.
    ReceiverEventSink* EventSink() const { return m_clientSink.load(); }

    // Tracking.
    bool StartTracking();
    bool StopTracking();
    bool IsPortOpen();

    bool CreateDevice();
    bool OpenAndInitBoard();
    bool CloseDevice();
    bool StopDevice();

    // Client callbacks: used from the next StartTracking on; null registers none.
    void SetRawDataCallback(void* address);
    void SetFrameCallback(void* address);
    bool IsUpdateEnabled() const { return m_updateEnabled.load(); }
    void SetUpdateEnabled(bool on) { m_updateEnabled.store(on); }

    // Commands (nothing while not tracking).
    void SendCommandLine(std::u16string_view text, bool hex);
    void SendBoardCommand(std::u16string_view text);
    void SendAutonomousCommands();
    void SendCorrectionCommands(std::u16string_view format);
    void ReinitBoard(bool skipUnlog);

    // Outputs and recording.
    void SetNmeaOutput(DWORD elevationMask, DWORD rate);
    void SetRawOutput();
    void UnlogAll();
    bool BreakBoard();
    bool SetPPKRecording(bool on, std::u16string_view fileName);
    bool IsPPKRecording();
    void SetPPKHeader(std::u16string_view oemType, std::u16string_view receiverId, std::u16string_view fileTime,
                      std::u16string_view model, std::u16string_view height, std::u16string_view antennaType,
                      std::u16string_view measuredTo);
    // Start (true) or stop a PPK recording with the observation and
    // ephemeris rates it needs.
    bool SavePPKData(std::u16string_view fileName, bool start);

    // For the correction sources. Correction data go to the board at the
    // port's pace, the backlog bounded to 5 s of the port's time (the oldest
    // dropped past it); SendAutonomousCommands lets the newest 1 s of it go
    // first. Drops are counted in the debug log.
    void SetReadData(bool on);
    void SendDiffData(const BYTE* data, DWORD length);
    // Correction bytes waiting for the port.
    size_t QueuedCorrectionBytes() const;

    // Device callbacks (registered with the device layer).
    static void OnDeviceMessage(Tessary2011::VnParse::Msg_Type type, DWORD flags, void* context);
    static void OnDeviceState(bool changed, void* context);
    void OnPortLost();
    static void OnRawData(const BYTE* data, DWORD length, void* context);
    static void OnFrameData(const BYTE* frame, DWORD length, LONG messageId, void* context);

    // Reads every value that `flags` names and hands it to the state.
    void OnGnssData(DWORD flags);

private:
    std::shared_ptr<Tessary2011::VnDevice::EmGnss_Receiver> Device() const;
    // Correction bytes dropped from the device queue go to the debug log.
    enum CorrectionDrop { kPastBacklogBound, kBeforeAutonomous };
    void NoteDroppedCorrections(size_t bytes, CorrectionDrop why);
    std::u16string PortText(const char* verb, bool ok) const;
    void Pause(DWORD ms) const;
    // Hands m_latest to the state; false when `device` is no longer the
    // core's device.
    bool Update(DWORD code, const Tessary2011::VnDevice::EmGnss_Receiver* device);

    // One value of a data update: its status-flag bit, its update code, how
    // it is read into m_latest (false: nothing to report this time) and what
    // follows its update (optional). Satellite rows name their system and
    // table. OnGnssData walks the rows in order.
    struct DataStep {
        DWORD flag;
        DWORD code;
        bool (CReceiverCore::*read)(Tessary2011::VnDevice::EmGnss_Receiver& device, const DataStep& step);
        void (CReceiverCore::*after)();
        int system;
        int table;
    };
    static const DataStep kDataSteps[];
    bool ReadPosition(Tessary2011::VnDevice::EmGnss_Receiver& device, const DataStep& step);
    bool ReadPositionType(Tessary2011::VnDevice::EmGnss_Receiver& device, const DataStep& step);
    bool ReadPrecision(Tessary2011::VnDevice::EmGnss_Receiver& device, const DataStep& step);
    bool ReadTime(Tessary2011::VnDevice::EmGnss_Receiver& device, const DataStep& step);
    bool ReadDops(Tessary2011::VnDevice::EmGnss_Receiver& device, const DataStep& step);
    bool ReadSatellites(Tessary2011::VnDevice::EmGnss_Receiver& device, const DataStep& step);
    bool ReadGga(Tessary2011::VnDevice::EmGnss_Receiver& device, const DataStep& step);
    bool ReadCourseAndSpeed(Tessary2011::VnDevice::EmGnss_Receiver& device, const DataStep& step);
    void LogDifferentialAge();

    DeviceProfile m_profile;
    mutable std::mutex m_deviceLock;  // guards the pointer only, never held across a device call
    std::shared_ptr<Tessary2011::VnDevice::EmGnss_Receiver> m_device;
    ReceiverMasks m_masks;
    std::atomic<DWORD> m_executeInit{1};
    DWORD m_registerObject = 0;
    std::atomic<ReceiverRawDataCallback> m_rawCallback{nullptr};
    std::atomic<ReceiverFrameCallback> m_frameCallback{nullptr};
    std::atomic<bool> m_updateEnabled{true};
    std::atomic<bool> m_rawCallbackSet{false};
    std::atomic<bool> m_frameCallbackSet{false};
    std::atomic<bool> m_deviceInfoRequested{false};
    char m_gga[1024] = {};
    ReceiverData m_latest{};  // written on the parser thread only
    double m_diffAge = 0.0;   // of the latest position, for the debug log
    Tessary2011::VnParse::SATLLITE_STR m_scratch[Tessary2011::VnParse::EM_MAX_SAT] = {};
    ReceiverCoreTimings m_timings;
    std::atomic<ReceiverEventSink*> m_clientSink{nullptr};
    CReceiverState m_state;
};
