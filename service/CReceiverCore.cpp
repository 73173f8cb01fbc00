/*
 * The receiver core owns the device engine object. It opens and initialises the port, sends board
 * commands, and turns the engine's parser notifications into snapshot updates of the receiver
 * state. The device is a shared_ptr guarded by m_deviceLock, and every user takes a copy through
 * Device(), so a close that swaps it out leaves callbacks still holding their copy alive. The
 * engine's static callbacks reach the core through the atomic Current, which the constructor sets
 * and the destructor clears. OnGnssData walks kDataSteps in order: each flagged step's reader
 * fills m_latest, Update hands it to the state, and the walk ends once the device has changed
 * under an event handler.
 */
#include "service/CReceiverCore.h"

#include <cstring>

#include "platform/text.h"
#include "platform/thread.h"
#include "service/BoardCommandLine.h"
#include "service/CorrectionCommands.h"
#include "service/EmGnss_Receiver.h"
#include "service/ReceiverTexts.h"
#include "service/ReceiverValueRules.h"

using namespace Tessary2011::VnParse;
using Tessary2011::VnDevice::EmGnss_Receiver;

// The one core the static device callbacks reach. Each constructor overwrites it, so with several
// cores only the last constructed one gets callbacks.
std::atomic<CReceiverCore*> CReceiverCore::Current{nullptr};

namespace {

// Trimble boards: initialisation packet sent after the port opens.
constexpr const char16_t* kTrimbleInitPacket = u"02 00 A2 02 1A 02 C0 03";

// The engine's PPK file name and header calls take narrow strings in the system code page.
std::string ToNarrow(std::u16string_view text) { return ToSystemCodePage(text); }

}  // namespace

// Registering here makes this core the one every device callback finds from now on.
CReceiverCore::CReceiverCore() : m_state(m_masks, m_profile) { Current.store(this); }

CReceiverCore::~CReceiverCore()
{
    // Callbacks still running on device threads find no core from here on.
    CReceiverCore* self = this;
    // Current is cleared only if it still points at this core; a core constructed later stays
    // current.
    Current.compare_exchange_strong(self, nullptr);
    // CloseDevice drains the queued commands before it closes the port.
    if (Device()) {
        CloseDevice();
    }
}

void CReceiverCore::ApplyConfig(const ReceiverConfigValues& values)
{
    m_masks.hdop = values.hdopMask;
    m_masks.vdop = values.vdopMask;
    m_masks.horizontal = values.hMask;
    m_masks.vertical = values.vMask;
    // executeInit is atomic because ReinitBoard reads it on a device thread, through
    // OnDeviceState.
    m_executeInit.store(values.executeInit);
    m_registerObject = values.registerObject;
}

void CReceiverCore::SetEventSink(ReceiverEventSink* sink)
{
    // The client sink is kept apart from the state's, so StopTracking can restore it after
    // RestoreDefaultSink, and port-loss and device-type errors can reach the client directly.
    m_clientSink.store(sink);
    m_state.SetEventSink(sink);
}

std::shared_ptr<EmGnss_Receiver> CReceiverCore::Device() const
{
    // The copy is taken under the lock, so the caller holds the object for its whole use even if
    // CloseDevice swaps it out on another thread.
    std::lock_guard<std::mutex> lock(m_deviceLock);
    return m_device;
}

void CReceiverCore::Pause(DWORD ms) const
{
    // A timing of 0 skips the Sleep call, so those steps run back to back.
    if (ms != 0) {
        Sleep(ms);
    }
}

std::u16string CReceiverCore::PortText(const char* verb, bool ok) const
{
    // For example "Open Port:3 Baud:115200 Manufacturer:1 OEM:2 OK"; the profile values are
    // printed as plain integers.
    return tessary::FormatWide("%s Port:%d Baud:%d Manufacturer:%d OEM:%d %s",
                               verb,
                               static_cast<int>(m_profile.port),
                               static_cast<int>(m_profile.baud),
                               static_cast<int>(m_profile.manufacturer),
                               static_cast<int>(m_profile.oemType),
                               ok ? "OK" : "Failed");
}

// ---------------------------------------------------------------------------
// Tracking
// ---------------------------------------------------------------------------

bool CReceiverCore::StartTracking()
{
    // A profile with nameplate 0 is refused before any port work, and the error event goes
    // straight to the client sink on the caller's thread.
    if (m_profile.nameplate == 0) {
        std::u16string text;
        GetErrorCodeString(text, DeviceTypeError);
        if (ReceiverEventSink* sink = m_clientSink.load()) {
            sink->Event_GPSErrorCode(DeviceTypeError, text.c_str());
        }
        return false;
    }
    // A restart first stops the DGPS work and closes any open port, so an old device cannot refill
    // the snapshot after ClearData.
    StopTracking();
    m_state.ClearData();
    m_state.ResetDGPS();
    bool ok = OpenAndInitBoard();
    m_state.WriteDebugLog(PortText("Open", ok));
    return ok;
}

bool CReceiverCore::StopTracking()
{
    // The correction work stops before the port closes.
    if (DGPSSettingsLink* dgps = m_state.DGPSSettings()) {
        dgps->StopWork();
    }
    // Events raised while the device closes go to the default sink; the client sink is put back
    // only after the close.
    m_state.RestoreDefaultSink();
    // False when no device existed, because StopDevice returns false without one.
    bool closed = StopDevice();
    std::u16string text = PortText("Close", closed);
    m_state.SetEventSink(m_clientSink.load());
    m_state.WriteDebugLog(text);
    return closed;
}

bool CReceiverCore::IsPortOpen()
{
    auto device = Device();
    return device && device->IsPortOpen();
}

bool CReceiverCore::CreateDevice()
{
    // An existing device is closed (queue drained, port closed) before the new one replaces it.
    if (Device()) {
        CloseDevice();
    }
    std::shared_ptr<EmGnss_Receiver> device;
    try {
        device = std::make_shared<EmGnss_Receiver>(m_profile.manufacturer, m_profile.oemType);
    } catch (...) {
        // A constructor exception becomes false, which OpenAndInitBoard and StartTracking report
        // as failure.
        return false;
    }
    _CALLBACKS_RECEIVER callbacks{};
    callbacks.msgCallback = &CReceiverCore::OnDeviceMessage;
    callbacks.deviceStateCallback = &CReceiverCore::OnDeviceState;
    // The raw and frame callbacks are registered only when a client address was set before the
    // device is made. An address set later takes effect at the next StartTracking.
    callbacks.rawDataCallback = (m_rawCallbackSet.load() && m_rawCallback.load()) ? &CReceiverCore::OnRawData : nullptr;
    callbacks.frameCallback =
        (m_frameCallbackSet.load() && m_frameCallback.load()) ? &CReceiverCore::OnFrameData : nullptr;
    device->RegisterCbs_Receiver(&callbacks, nullptr);
    std::lock_guard<std::mutex> lock(m_deviceLock);
    // The device is published only after its callbacks are registered. Until then, Device()
    // returns the previous value.
    m_device = std::move(device);
    return true;
}

bool CReceiverCore::OpenAndInitBoard()
{
    if (!CreateDevice()) {
        return false;
    }
    auto device = Device();
    Tessary2011::VnComm::PARAM_BT param{};
    // The port number is cut to a byte. The framing values below are passed in the engine's own
    // coding.
    param.Port = static_cast<BYTE>(m_profile.port);
    param.BaudRate = m_profile.baud;
    param.DataBits = 8;
    param.Parity = 0;
    param.StopBits = 0;
    param.RxQueue = 1024;
    param.TxQueue = 1024;
    if (!device->Port_Open(param)) {
        return false;
    }
    // Each init step is followed by initStepMs of pause before the next command.
    Pause(m_timings.initStepMs);
    // A nonzero isReceiver selects mode 2; otherwise mode 1 is sent.
    device->Send_TmMdl(m_profile.isReceiver != 0 ? 2 : 1);
    Pause(m_timings.initStepMs);
    device->Send_Gnss_Init();
    Pause(m_timings.initStepMs);
    device->Set_GNSS_ParseNmea(true);
    if (m_profile.oemType == MAINBD_TRIMBLE) {
        // This goes as hex, since SendBoardCommand picks hex for Trimble boards.
        SendBoardCommand(kTrimbleInitPacket);
    }
    return true;
}

bool CReceiverCore::CloseDevice()
{
    std::shared_ptr<EmGnss_Receiver> device;
    {
        std::lock_guard<std::mutex> lock(m_deviceLock);
        // The swap happens under the lock, and the drain and close happen outside it, so Device()
        // callers are not blocked for the port time the drain takes.
        device.swap(m_device);
    }
    if (device && device->IsPortOpen()) {
        // What was queued for the board (the output programming of a stop,
        // a last command) is written before the port closes, within the
        // port time it needs.
        if (!device->Cmds_Drain()) {
            m_state.WriteDebugLog(u"Close Port: queued commands not all written");
        }
        device->Port_Close();
    }
    // The object goes with the last holder: here, or at the end of a
    // callback that still reads from it.
    return true;
}

bool CReceiverCore::StopDevice()
{
    // Unlike CloseDevice, which always returns true, this reports false when there was no device.
    if (!Device()) {
        return false;
    }
    return CloseDevice();
}

void CReceiverCore::SetRawDataCallback(void* address)
{
    m_rawCallback.store(reinterpret_cast<ReceiverRawDataCallback>(address));
    // The set flag stays true once any address is given; a null address still registers nothing,
    // because CreateDevice checks both.
    m_rawCallbackSet.store(true);
}

void CReceiverCore::SetFrameCallback(void* address)
{
    m_frameCallback.store(reinterpret_cast<ReceiverFrameCallback>(address));
    m_frameCallbackSet.store(true);
}

// ---------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------

void CReceiverCore::SendCommandLine(std::u16string_view text, bool hex)
{
    // An empty line, or no device, sends nothing and logs nothing.
    if (text.empty()) {
        return;
    }
    auto device = Device();
    if (!device) {
        return;
    }
    // When conversion yields no bytes, nothing is written to the port, but a text command is still
    // logged.
    std::string bytes = hex ? HexCommandBytes(text) : TextCommandBytes(text);
    if (!bytes.empty()) {
        device->Send_DataToPort(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<unsigned>(bytes.size()));
    }
    // Hex command lines are never written to the debug log.
    if (!hex) {
        m_state.WriteDebugLog(u"Command " + FromSystemCodePage(bytes));
    }
}

void CReceiverCore::SendBoardCommand(std::u16string_view text)
{
    // Trimble boards take command lines as hex, all others as text.
    SendCommandLine(text, m_profile.oemType == MAINBD_TRIMBLE);
}

void CReceiverCore::SendAutonomousCommands()
{
    // The last corrections still queued go to the board before it returns to
    // autonomous positioning, up to 1 s of the port's time; an older backlog
    // would only hold the commands up.
    if (auto device = Device()) {
        NoteDroppedCorrections(device->Flush_DiffData(), kBeforeAutonomous);
    }
    // The profile's autonomous lines are sent in order, after the flush above.
    for (const auto& line : m_profile.autonomousCommands) {
        SendBoardCommand(line);
    }
}

void CReceiverCore::SendCorrectionCommands(std::u16string_view format)
{
    // CorrectionCommandLines picks the profile lines for the given correction format.
    for (const auto& line : CorrectionCommandLines(m_profile.correctionCommands, format)) {
        SendBoardCommand(line);
    }
}

void CReceiverCore::ReinitBoard(bool skipUnlog)
{
    auto device = Device();
    if (!device) {
        return;
    }
    // With executeInit 0, the unlog and init commands are skipped, but NMEA parsing and the
    // autonomous commands are still set.
    if (m_executeInit.load() != 0) {
        if (!skipUnlog) {
            device->Send_Gnss_UnlogData();
            Pause(m_timings.commandPauseMs);
        }
        device->Send_Gnss_Init();
        Pause(m_timings.commandPauseMs);
    }
    device->Set_GNSS_ParseNmea(true);
    SendAutonomousCommands();
}

// ---------------------------------------------------------------------------
// Outputs and recording
// ---------------------------------------------------------------------------

void CReceiverCore::SetNmeaOutput(DWORD elevationMask, DWORD rate)
{
    if (auto device = Device()) {
        // rate is taken as a GNSS_FRQ value as it stands.
        device->Set_Gnss_Nmea(elevationMask, static_cast<GNSS_FRQ>(rate));
    }
}

void CReceiverCore::SetRawOutput()
{
    if (auto device = Device()) {
        device->Set_Gnss_RawData();
        Pause(m_timings.commandPauseMs);
    }
}

void CReceiverCore::UnlogAll()
{
    if (auto device = Device()) {
        device->Send_Gnss_UnlogData();
        Pause(m_timings.commandPauseMs);
    }
}

bool CReceiverCore::BreakBoard()
{
    auto device = Device();
    if (!device) {
        return false;
    }
    // The line break is held for breakMs and then cleared, followed by afterBreakMs of pause. The
    // call fails only when there is no device.
    device->SetBreak();
    Pause(m_timings.breakMs);
    device->ClearBreak();
    Pause(m_timings.afterBreakMs);
    return true;
}

bool CReceiverCore::SetPPKRecording(bool on, std::u16string_view fileName)
{
    auto device = Device();
    if (!device) {
        return true;
    }
    return device->Set_RcrdPPKData(on, ToNarrow(fileName).c_str());
}

bool CReceiverCore::IsPPKRecording()
{
    auto device = Device();
    // False without a device.
    return device && device->Get_IsRcrdPPKData();
}

void CReceiverCore::SetPPKHeader(std::u16string_view oemType, std::u16string_view receiverId,
                                 std::u16string_view fileTime, std::u16string_view model, std::u16string_view height,
                                 std::u16string_view antennaType, std::u16string_view measuredTo)
{
    auto device = Device();
    if (!device) {
        return;
    }
    // The narrow temporaries live until the full call ends, so each c_str pointer stays valid for
    // the call.
    device->Set_RcrdPPKHeadData(ToNarrow(oemType).c_str(),
                                ToNarrow(receiverId).c_str(),
                                ToNarrow(fileTime).c_str(),
                                ToNarrow(model).c_str(),
                                ToNarrow(height).c_str(),
                                ToNarrow(antennaType).c_str(),
                                ToNarrow(measuredTo).c_str());
}

bool CReceiverCore::SavePPKData(std::u16string_view fileName, bool start)
{
    // On start, recording is switched on, 2 s observations are requested twice with ppkRepeatMs
    // between, and 30 s ephemeris is requested; the result is the recording call's.
    if (start) {
        bool ok = SetPPKRecording(true, fileName);
        if (auto device = Device()) {
            device->Send_Gnss_Obs(GNSS_FRQ_2S);
            Pause(m_timings.ppkRepeatMs);
            device->Send_Gnss_Obs(GNSS_FRQ_2S);
            device->Send_Gnss_Ephemeris(GNSS_FRQ_30S);
        }
        return ok;
    }
    // On stop, NovAtel boards keep 5 s observations and other boards turn them off. The stop
    // always reports true.
    SetPPKRecording(false, fileName);
    if (auto device = Device()) {
        device->Send_Gnss_Obs(m_profile.oemType == MAINBD_NOVATEL ? GNSS_FRQ_5S : GNSS_FRQ_OFF);
        device->Send_Gnss_Ephemeris(GNSS_FRQ_OFF);
    }
    return true;
}

void CReceiverCore::SetReadData(bool on)
{
    if (auto device = Device()) {
        device->IsReadData(on);
    }
}

void CReceiverCore::SendDiffData(const BYTE* data, DWORD length)
{
    if (auto device = Device()) {
        // The engine returns the bytes it dropped past its backlog bound, and those are logged.
        NoteDroppedCorrections(device->Send_DiffDataToGnss(data, length), kPastBacklogBound);
    }
}

size_t CReceiverCore::QueuedCorrectionBytes() const
{
    auto device = Device();
    // 0 when no device is open.
    return device ? device->Queued_DiffData() : 0;
}

void CReceiverCore::NoteDroppedCorrections(size_t bytes, CorrectionDrop why)
{
    // Nothing was dropped, so no log line is written.
    if (bytes == 0) {
        return;
    }
    if (why == kPastBacklogBound) {
        m_state.WriteDebugLog(
            tessary::FormatWide("Corrections dropped: %zu bytes (backlog over 5 s of the port)", bytes));
    } else {
        m_state.WriteDebugLog(tessary::FormatWide(
            "Corrections dropped before the autonomous commands: %zu bytes (backlog over 1 s of the port)", bytes));
    }
}

// ---------------------------------------------------------------------------
// Device callbacks
// ---------------------------------------------------------------------------

void CReceiverCore::OnDeviceMessage(Msg_Type type, DWORD flags, void*)
{
    // The engine calls this statically, so the core is found through Current, which is null once
    // the core is destroyed.
    CReceiverCore* core = Current.load();
    if (!core) {
        return;
    }
    if (type == MSG_TYPE_GNSS) {
        core->OnGnssData(flags);
        return;
    }
    if (type == Tessary2011::VnDevice::EMGNSS_MSG_PORT_LOST) {
        core->OnPortLost();
        return;
    }
    // Of the device messages, only those carrying the device-info flag are handled.
    if (type != MSG_TYPE_DEVICE || (flags & EM_DEVSTATUS_DEVICEINFO) == 0) {
        return;
    }
    auto device = core->Device();
    if (!device) {
        return;
    }
    DEVICE_STR info{};
    // The structure is initialised by Em_InitDeviceStr before the engine fills it.
    Em_InitDeviceStr(info);
    device->GetInfo_DevcInfo(info);
    MAINBD_OEM_TYPE board = info.board;
    // A board outside the enum range Trimble..Hemisphere leaves the parse mode unchanged and the
    // request flag as it was.
    if (board < MAINBD_TRIMBLE || board > MAINBD_HEMISPHERE) {
        return;
    }
    device->ReSetGnsMd(board);
    // Trimble boards are also set to 1 Hz positions with Send_200Data enabled.
    if (board == MAINBD_TRIMBLE) {
        device->Set_Gnss_PosFrq(GNSS_FRQ_1HZ);
        device->Send_200Data(true);
    }
    // With the flag false, the next state callback only arms it again, and the one after that
    // sends a new device-info request.
    core->m_deviceInfoRequested.store(false);
}

// The receiver was unplugged or its line hung up: the port is closed already;
// StartTracking opens it again.
void CReceiverCore::OnPortLost()
{
    // This runs on the thread that delivered the message. Both events go to the client sink
    // directly, not through the state.
    m_state.WriteDebugLog(PortText("Lost", false));
    std::u16string text;
    GetErrorCodeString(text, GPSDisconnected);
    if (ReceiverEventSink* sink = m_clientSink.load()) {
        sink->Event_GPSStatus(NoOperation);
        sink->Event_GPSErrorCode(GPSDisconnected, text.c_str());
    }
}

void CReceiverCore::OnDeviceState(bool, void*)
{
    CReceiverCore* core = Current.load();
    if (!core) {
        return;
    }
    // When the profile is not a receiver, every state callback reinitialises the board, and the
    // unlog step is skipped once a raw callback address has been set.
    if (core->m_profile.isReceiver == 0) {
        core->ReinitBoard(core->m_rawCallbackSet.load());
        return;
    }
    // Otherwise, state callbacks alternate: one arms the flag, the next sends Send_DeviceInfo,
    // until device info arrives and OnDeviceMessage clears it.
    if (core->m_deviceInfoRequested.load()) {
        if (auto device = core->Device()) {
            device->Send_DeviceInfo();
        }
    } else {
        core->m_deviceInfoRequested.store(true);
    }
}

void CReceiverCore::OnRawData(const BYTE* data, DWORD length, void*)
{
    CReceiverCore* core = Current.load();
    if (!core) {
        return;
    }
    if (ReceiverRawDataCallback callback = core->m_rawCallback.load()) {
        // The raw callback gets the core as its last argument; the frame callback below gets null.
        callback(data, length, nullptr, core);
    }
}

void CReceiverCore::OnFrameData(const BYTE* frame, DWORD length, LONG messageId, void*)
{
    CReceiverCore* core = Current.load();
    if (!core) {
        return;
    }
    if (ReceiverFrameCallback callback = core->m_frameCallback.load()) {
        callback(frame, length, messageId, nullptr);
    }
}

bool CReceiverCore::Update(DWORD code, const EmGnss_Receiver* device)
{
    // The code tells the state which value changed; UpdateData raises the matching event.
    m_latest.update = code;
    m_state.UpdateData(m_latest);
    // A client that stopped (or restarted) tracking from its event handler
    // gets nothing more from this update.
    return Device().get() == device;
}

// Row order is the order the events fire within one notification. Each row holds the flag, the
// update code, the reader, an optional after-step, the engine system, and the satTable row (0 to
// 4) that the readers fill.
const CReceiverCore::DataStep CReceiverCore::kDataSteps[] = {
    {EM_STATUS_POSITION, UpdatePosition, &CReceiverCore::ReadPosition, &CReceiverCore::LogDifferentialAge, 0, 0},
    {EM_STATUS_POSTYPE, UpdatePositionType, &CReceiverCore::ReadPositionType, nullptr, 0, 0},
    {EM_STATUS_PRECISION, UpdatePrecision, &CReceiverCore::ReadPrecision, nullptr, 0, 0},
    {EM_STATUS_TIME, UpdateTime, &CReceiverCore::ReadTime, nullptr, 0, 0},
    {EM_STATUS_DOPS, UpdateDops, &CReceiverCore::ReadDops, nullptr, 0, 0},
    {EM_STATUS_GPS_SAT, UpdateGpsSatellites, &CReceiverCore::ReadSatellites, nullptr, EM_SYS_GPS, 0},
    {EM_STATUS_GLONASS_SAT, UpdateGlonassSatellites, &CReceiverCore::ReadSatellites, nullptr, EM_SYS_GLONASS, 1},
    {EM_STATUS_BDS_SAT, UpdateCompassSatellites, &CReceiverCore::ReadSatellites, nullptr, EM_SYS_BDS, 2},
    {EM_STATUS_SBAS_SAT, UpdateSbasSatellites, &CReceiverCore::ReadSatellites, nullptr, EM_SYS_SBAS, 3},
    {EM_STATUS_GALILEO_SAT, UpdateGalileoSatellites, &CReceiverCore::ReadSatellites, nullptr, EM_SYS_GALILEO, 4},
    {EM_STATUS_GGA_TEXT, UpdateGga, &CReceiverCore::ReadGga, nullptr, 0, 0},
    {EM_STATUS_SPEED, UpdateCourseAndSpeed, &CReceiverCore::ReadCourseAndSpeed, nullptr, 0, 0},
};

void CReceiverCore::OnGnssData(DWORD flags)
{
    // While updates are disabled, notifications are dropped whole and m_latest is not touched.
    if (!m_updateEnabled.load()) {
        return;
    }
    // Held for the whole update: a client that stops tracking from an event
    // handler leaves the object alive until the update ends.
    auto device = Device();
    if (!device) {
        return;
    }
    // What is still parsed after the port was lost or closed would follow
    // the loss's NoOperation with a status of a receiver that is gone.
    if (!device->IsPortOpen()) {
        return;
    }
    for (const DataStep& step : kDataSteps) {
        // A reader that returns false, such as a system with no satellites, produces no update for
        // that step.
        if ((flags & step.flag) == 0 || !(this->*step.read)(*device, step)) {
            continue;
        }
        const bool current = Update(step.code, device.get());
        // The after-step runs even when the device just changed, so the differential age is logged
        // after every position update.
        if (step.after) {
            (this->*step.after)();
        }
        if (!current) {
            return;
        }
    }
}

bool CReceiverCore::ReadPosition(EmGnss_Receiver& device, const DataStep&)
{
    POS_INFO pos{};
    device.Get_Gnss_Pos(&pos);
    // ReportPosition applies the value rules before the values reach the snapshot.
    ReportedPosition p = ReportPosition(pos.lat, pos.lon, pos.hgt);
    m_latest.latitude = p.latitude;
    m_latest.longitude = p.longitude;
    m_latest.height = p.height;
    m_diffAge = pos.diff_age;
    return true;
}

void CReceiverCore::LogDifferentialAge() { m_state.WriteDebugLog(tessary::FormatWide("差分时延： %f", m_diffAge)); }

bool CReceiverCore::ReadPositionType(EmGnss_Receiver& device, const DataStep&)
{
    POS_INFO pos{};
    device.Get_Gnss_Pos(&pos);
    m_latest.posType = pos.pos_type;
    return true;
}

bool CReceiverCore::ReadPrecision(EmGnss_Receiver& device, const DataStep&)
{
    POS_INFO pos{};
    device.Get_Gnss_Pos(&pos);
    // The profile's scale is applied to both precision values.
    ReportedPrecision p = ReportPrecision(pos.precision.horizontal, pos.precision.vertical, m_profile.scale);
    m_latest.hPrecision = p.horizontal;
    m_latest.vPrecision = p.vertical;
    return true;
}

bool CReceiverCore::ReadTime(EmGnss_Receiver& device, const DataStep&)
{
    POS_INFO pos{};
    device.Get_Gnss_Pos(&pos);
    m_latest.time = pos.time;
    return true;
}

bool CReceiverCore::ReadDops(EmGnss_Receiver& device, const DataStep&)
{
    Dops dops{};
    device.Get_Gnss_Dops(&dops);
    m_latest.dops = ReportDops(dops);
    return true;
}

// A satellite table; nothing to report when the system has no satellite.
bool CReceiverCore::ReadSatellites(EmGnss_Receiver& device, const DataStep& step)
{
    // The scratch buffer is zeroed so that entries past count read as zero.
    std::memset(m_scratch, 0, sizeof m_scratch);
    unsigned count = 0;
    device.Get_Gnss_SatInfo(step.system, &count, m_scratch);
    if (count == 0) {
        return false;
    }
    // More than EM_MAX_SAT reported satellites are cut to EM_MAX_SAT.
    if (count > static_cast<unsigned>(EM_MAX_SAT)) {
        count = EM_MAX_SAT;
    }
    // The row is cleared first, so a table with fewer satellites keeps none of the previous
    // entries.
    std::memset(m_latest.satTable[step.table], 0, sizeof m_latest.satTable[step.table]);
    std::memcpy(m_latest.satTable[step.table], m_scratch, count * sizeof(SATLLITE_STR));
    m_latest.satCount[step.table] = count;
    return true;
}

bool CReceiverCore::ReadGga(EmGnss_Receiver& device, const DataStep&)
{
    unsigned length = 0;
    std::memset(m_gga, 0, sizeof m_gga);
    device.Get_Gnss_Gpgga(reinterpret_cast<BYTE*>(m_gga), &length);
    // Only the sentence the engine reported, terminated: a shorter sentence
    // never keeps the tail of a longer one.
    size_t copy = length < ReceiverData::kGgaBytes - 1 ? length : ReceiverData::kGgaBytes - 1;
    std::memset(m_latest.gga, 0, sizeof m_latest.gga);
    std::memcpy(m_latest.gga, m_gga, copy);
    return true;
}

bool CReceiverCore::ReadCourseAndSpeed(EmGnss_Receiver& device, const DataStep&)
{
    double speed = 0.0;
    double course = 0.0;
    device.Get_Gnss_Gprmc(speed, course);
    m_latest.speed = speed;
    // Speed is stored as read, while the course goes through ReportCourse.
    m_latest.course = ReportCourse(course);
    return true;
}
