/*
 * Keeps the receiver's latest values and its GPS and DGPS status behind one Windows mutex, and
 * turns each update the core hands over into events on the current sink. UpdateData takes the
 * mutex, lets the status monitor decide whether the update counts, then StoreUpdate copies the
 * update's primary value into m_data, adds its bit to the kept update word and fires the matching
 * event. GetData reads one kept value back under the same mutex and fails when it was never
 * stored. The mask accessors and status calls also take the mutex; the DGPS settings object and
 * debug-log writes are reached without it.
 */
#include "service/CReceiverState.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/timed_mutex.h"
#include "service/DeviceProfile.h"

// The state mutex for one scope, taken with the message-pumping wait and
// without time-out (an infinite wait returns only with the mutex held).
class CReceiverState::Lock {
public:
    explicit Lock(HANDLE mutex) : m_mutex(mutex), m_held(WaitWithMessagePump(mutex, INFINITE)) {}
    ~Lock()
    {
        // The mutex is released only when the wait reported it acquired, so a failed wait never
        // releases a mutex this thread does not own.
        if (m_held)
            ReleaseMutex(m_mutex);
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    HANDLE m_mutex;
    bool m_held;
};

namespace {

// Satellite updates: code, table index, system reported.
struct SatelliteRow {
    DWORD code;
    int table;
    ReceiverGNSSType system;
};

// Each update code maps to the index of its row in satCount and satTable and to the system named
// in Event_SAT_INFO; Galileo uses table 4.
const SatelliteRow kSatelliteRows[] = {
    {UpdateGpsSatellites, 0, GNSSGPS},
    {UpdateGlonassSatellites, 1, GNSSGLONASS},
    {UpdateCompassSatellites, 2, GNSSCOMPASS},
    {UpdateSbasSatellites, 3, GNSSSBAS},
    {UpdateGalileoSatellites, 4, GALILEO},
};

const SatelliteRow* SatelliteRowOf(DWORD code)
{
    for (const SatelliteRow& row : kSatelliteRows)
        if (row.code == code)
            return &row;
    return nullptr;
}

// Order in which an update's word is matched.
const DWORD kCodeOrder[] = {
    UpdatePosition,
    UpdatePositionType,
    UpdatePrecision,
    UpdateTime,
    UpdateDops,
    UpdateGpsSatellites,
    UpdateGlonassSatellites,
    UpdateCompassSatellites,
    UpdateSbasSatellites,
    UpdateGalileoSatellites,
    UpdateGga,
    UpdateCourseAndSpeed,
};

// Counts from the device are capped at the table size, so copies of a satellite row never run past
// its end.
DWORD ClampedCount(DWORD count) { return std::min<DWORD>(count, ReceiverData::kTableSize); }

}  // namespace

// The masks and profile are references to objects held by the caller, so mask changes made here
// are seen there too; the mutex is unnamed and not owned at creation.
CReceiverState::CReceiverState(ReceiverMasks& masks, const DeviceProfile& profile)
    : m_mutex(CreateMutexW(nullptr, FALSE, nullptr)), m_masks(masks), m_profile(profile)
{
}

CReceiverState::~CReceiverState()
{
    {
        // The sink is cleared under the mutex so that an UpdateData already inside finishes before
        // the handle is closed below.
        Lock lock(m_mutex);
        m_sink = nullptr;
    }
    m_log.Close();
    CloseHandle(m_mutex);
}

void CReceiverState::SetEventSink(ReceiverEventSink* sink)
{
    Lock lock(m_mutex);
    m_sink = sink;
}

void CReceiverState::RestoreDefaultSink()
{
    Lock lock(m_mutex);
    m_sink = &m_defaultSink;
}

void CReceiverState::ClearData()
{
    Lock lock(m_mutex);
    m_gpsStatus = NoOperation;
    m_data = ReceiverData{};
}

void CReceiverState::ResetDGPS()
{
    {
        Lock lock(m_mutex);
        m_dgpsStatus = NoDGPSSource;
    }
    // The DGPS source is changed after the mutex is released; only the status is guarded.
    if (m_dgpsSettings)
        m_dgpsSettings->SetSource(NoneDGPSSource);
}

void CReceiverState::SetGPSStatus(ReceiverGPSStatus status)
{
    Lock lock(m_mutex);
    m_gpsStatus = status;
}

ReceiverGPSStatus CReceiverState::GetGPSStatus() const
{
    Lock lock(m_mutex);
    return m_gpsStatus;
}

void CReceiverState::SetDGPSStatus(ReceiverDGPSStatus status)
{
    Lock lock(m_mutex);
    m_dgpsStatus = status;
}

bool CReceiverState::HeldByCaller() const { return MutexOwnedByCaller(m_mutex); }

ReceiverDGPSStatus CReceiverState::GetDGPSStatus() const
{
    Lock lock(m_mutex);
    return m_dgpsStatus;
}

// Each mask gets a getter and setter that take the mutex and read or write the shared
// ReceiverMasks field.
#define TESSARY_MASK_ACCESSORS(Name, field)                                                                            \
    double CReceiverState::Get##Name() const                                                                           \
    {                                                                                                                  \
        Lock lock(m_mutex);                                                                                            \
        return m_masks.field;                                                                                          \
    }                                                                                                                  \
    void CReceiverState::Set##Name(double value)                                                                       \
    {                                                                                                                  \
        Lock lock(m_mutex);                                                                                            \
        m_masks.field = value;                                                                                         \
    }
TESSARY_MASK_ACCESSORS(HDOPMask, hdop)
TESSARY_MASK_ACCESSORS(VDOPMask, vdop)
TESSARY_MASK_ACCESSORS(HMask, horizontal)
TESSARY_MASK_ACCESSORS(VMask, vertical)
#undef TESSARY_MASK_ACCESSORS

bool CReceiverState::GetUpdateAllSatellites() const
{
    Lock lock(m_mutex);
    return m_updateAllSatellites != 0;
}

void CReceiverState::SetUpdateAllSatellites(bool on)
{
    Lock lock(m_mutex);
    m_updateAllSatellites = on ? 1 : 0;
}

// Comes from the device profile; it decides whether precision values are checked against the H and
// V masks.
bool CReceiverState::GstEnabled() const { return m_profile.gstEnabled != 0; }

// An update is reduced to its first bit in kCodeOrder: for UpdateTime | UpdateDops the result is
// UpdateTime, and the DOP bit is ignored. Zero means no known bit.
DWORD CReceiverState::PrimaryCode(DWORD update)
{
    for (DWORD code : kCodeOrder)
        if (update & code)
            return code;
    return 0;
}

// A zero value counts as failing, and the horizontal value is checked first: hdop 3.5 against a
// mask of 2.0 gives HighHdop whatever vdop is. Precision is checked only with GST on; every other
// kind passes. Callers hold the mutex.
MaskResult CReceiverState::CheckMasks(double h, double v, DWORD kind) const
{
    if (kind == UpdateDops) {
        if (h == 0.0 || h > m_masks.hdop)
            return MaskResult::HighHdop;
        if (v == 0.0 || v > m_masks.vdop)
            return MaskResult::HighVdop;
        return MaskResult::Pass;
    }
    if (kind == UpdatePrecision && GstEnabled()) {
        if (h == 0.0 || h > m_masks.horizontal)
            return MaskResult::HighHorizontal;
        if (v == 0.0 || v > m_masks.vertical)
            return MaskResult::HighVertical;
    }
    return MaskResult::Pass;
}

// Usable needs a position type and DOPs stored since the last ClearData, plus precision when GST
// is on, and the stored values must pass the masks; without GST the precision check always passes.
bool CReceiverState::IsPositionUsable() const
{
    const DWORD have = m_data.update;
    if (!(have & UpdatePositionType) || !(have & UpdateDops))
        return false;
    if (GstEnabled() && !(have & UpdatePrecision))
        return false;
    return CheckMasks(m_data.dops.hdop, m_data.dops.vdop, UpdateDops) == MaskResult::Pass &&
           CheckMasks(m_data.hPrecision, m_data.vPrecision, UpdatePrecision) == MaskResult::Pass;
}

void CReceiverState::CheckMaskStatus(const ReceiverData& update)
{
    // Reading m_sink directly is fine because the only caller, RunStatusMachine, runs under the
    // mutex.
    ReceiverEventSink* sink = m_sink;
    if (!sink)
        return;
    const DWORD code = PrimaryCode(update.update);
    // Only a failure fires an event here; a passing DOP or precision update fires nothing, and the
    // return to CalculatingPositions comes from a later usable position.
    if (code == UpdateDops) {
        switch (CheckMasks(update.dops.hdop, update.dops.vdop, UpdateDops)) {
        case MaskResult::HighHdop: sink->Event_GPSStatus(HighHDOP); break;
        case MaskResult::HighVdop: sink->Event_GPSStatus(HighVDOP); break;
        default: break;
        }
    } else if (code == UpdatePrecision && GstEnabled()) {
        switch (CheckMasks(update.hPrecision, update.vPrecision, UpdatePrecision)) {
        case MaskResult::HighHorizontal: sink->Event_GPSStatus(HighHRMS); break;
        case MaskResult::HighVertical: sink->Event_GPSStatus(HighVRMS); break;
        default: break;
        }
    }
}

// The result says whether UpdateData should store the update. The status is not changed here; it
// changes only through SetGPSStatus or ClearData, which an event handler on this thread can call
// because a Windows mutex can be reacquired by its owner.
bool CReceiverState::RunStatusMachine(const ReceiverData& update)
{
    ReceiverEventSink* sink = m_sink;
    if (!sink)
        return false;
    const DWORD code = PrimaryCode(update.update);
    switch (m_gpsStatus) {
    // The update is dropped, so nothing is stored until the status moves on.
    case NoOperation:
        // The first update after a start only wakes the monitor up.
        sink->Event_GPSStatus(CalculatingPositions);
        return false;
    case WaitingForGPSTime:
        if (code != UpdateTime)
            return false;
        sink->Event_GPSStatus(WaitingForSatellites);
        return true;
    case WaitingForSatellites:
        // Any satellite update but Galileo's moves the status on.
        if (code != UpdateGpsSatellites && code != UpdateGlonassSatellites && code != UpdateCompassSatellites &&
            code != UpdateSbasSatellites)
            return false;
        sink->Event_GPSStatus(CalculatingPositions);
        return true;
    case CalculatingPositions:
    case HighHDOP:
    case HighVDOP:
    case HighHRMS:
    case HighVRMS:
        if (code == UpdateDops || code == UpdatePrecision)
            CheckMaskStatus(update);
        else if (code == UpdatePosition && IsPositionUsable())
            sink->Event_GPSStatus(CalculatingPositions);
        return true;
    case SimulationFromFile: return true;
    // Any other status drops the update.
    default: return false;
    }
}

void CReceiverState::UpdateData(const ReceiverData& update)
{
    // The monitor reads and changes the status, so it runs under the mutex
    // like everything else that touches the state.
    Lock lock(m_mutex);
    if (!m_sink || !RunStatusMachine(update))
        return;
    // An event handler may have switched or cleared the sink.
    if (!m_sink)
        return;
    // An update with no known bit stores nothing and fires no event.
    const DWORD code = PrimaryCode(update.update);
    if (code)
        StoreUpdate(update, code, *m_sink);
}

void CReceiverState::StoreUpdate(const ReceiverData& update, DWORD code, ReceiverEventSink& sink)
{
    ReceiverData& data = m_data;
    // The bit is set before the value is copied, and it stays set until ClearData, so GetData
    // treats the value as present from now on.
    data.update |= code;
    switch (code) {
    case UpdatePosition:
        data.latitude = update.latitude;
        data.longitude = update.longitude;
        data.height = update.height;
        sink.Event_Pos(data.latitude, data.longitude, data.height);
        return;
    case UpdatePositionType:
        data.posType = update.posType;
        sink.Event_QualityIndicator(data.posType);
        return;
    case UpdatePrecision:
        data.hPrecision = update.hPrecision;
        data.vPrecision = update.vPrecision;
        sink.Event_Precision(data.hPrecision, data.vPrecision);
        return;
    case UpdateTime:
        data.time = update.time;
        sink.Event_GpsTime(data.time);
        return;
    case UpdateDops:
        // TDOP and GDOP are not kept.
        data.dops.pdop = update.dops.pdop;
        data.dops.hdop = update.dops.hdop;
        data.dops.vdop = update.dops.vdop;
        sink.Event_DOPS(data.dops);
        return;
    case UpdateGga:
        // The last byte is left at zero, so the kept sentence is always terminated even if the
        // update's fills the buffer.
        std::memset(data.gga, 0, sizeof data.gga);
        std::memcpy(data.gga, update.gga, sizeof data.gga - 1);
        sink.Event_GPGGA(data.gga);
        return;
    case UpdateCourseAndSpeed:
        data.speed = update.speed;
        data.course = update.course;
        sink.Event_CourseAndSpeed(data.course, data.speed);
        return;
    default: break;
    }
    const SatelliteRow* row = SatelliteRowOf(code);
    if (!row)
        return;
    const int t = row->table;
    const DWORD count = ClampedCount(update.satCount[t]);
    data.satCount[t] = count;
    // With m_updateAllSatellites at zero whole rows are copied; otherwise only the used flag of
    // the first count rows is refreshed and the other fields keep their stored values, while the
    // count is replaced either way.
    if (m_updateAllSatellites == 0) {
        std::copy(update.satTable[t], update.satTable[t] + count, data.satTable[t]);
    } else {
        for (DWORD i = 0; i < count; ++i)
            data.satTable[t][i].used = update.satTable[t][i].used;
    }
    ReceiverGNSSType system = row->system;
    sink.Event_SAT_INFO(count, data.satTable[t], system);
}

bool CReceiverState::GetData(DWORD code, ReceiverData& out) const
{
    // The requested code is written to out.update even when the call then reports false.
    out = ReceiverData{};
    out.update = code;
    Lock lock(m_mutex);
    const ReceiverData& data = m_data;
    const DWORD have = data.update;
    switch (code) {
    case UpdatePosition:
        // A stored position of exactly 0, 0, 0 is also refused.
        if (!IsPositionUsable() || (data.latitude == 0.0 && data.longitude == 0.0 && data.height == 0.0))
            return false;
        out.latitude = data.latitude;
        out.longitude = data.longitude;
        out.height = data.height;
        out.posType = data.posType;
        out.hPrecision = data.hPrecision;
        out.vPrecision = data.vPrecision;
        out.speed = data.speed;
        out.course = data.course;
        out.time = data.time;
        out.dops.pdop = data.dops.pdop;
        out.dops.hdop = data.dops.hdop;
        out.dops.vdop = data.dops.vdop;
        // Only the first four satellite counts are copied, not the one at index 4.
        std::copy(data.satCount, data.satCount + 4, out.satCount);
        return true;
    case UpdatePositionType:
        if (!(have & code))
            return false;
        out.posType = data.posType;
        return true;
    case UpdatePrecision:
        if (!(have & code))
            return false;
        out.hPrecision = data.hPrecision;
        out.vPrecision = data.vPrecision;
        return true;
    case UpdateTime:
        if (!(have & code))
            return false;
        out.time = data.time;
        return true;
    case UpdateDops:
        if (!(have & code))
            return false;
        out.dops.pdop = data.dops.pdop;
        out.dops.hdop = data.dops.hdop;
        out.dops.vdop = data.dops.vdop;
        return true;
    case UpdateGpsSatellites:
    case UpdateGlonassSatellites:
    case UpdateCompassSatellites:
    // Only these four systems are served; any other code, Galileo's included, reaches default and
    // reports false.
    case UpdateSbasSatellites: {
        if (!(have & code))
            return false;
        const int t = SatelliteRowOf(code)->table;
        out.satCount[t] = data.satCount[t];
        std::copy(data.satTable[t], data.satTable[t] + ClampedCount(data.satCount[t]), out.satTable[t]);
        return true;
    }
    case UpdateGga:
        if (!(have & code))
            return false;
        std::memcpy(out.gga, data.gga, sizeof out.gga - 1);
        return true;
    default: return false;
    }
}

// Without a settings object the source reads as NoneDGPSSource.
ReceiverDGPSSource CReceiverState::GetDGPSSource() const
{
    return m_dgpsSettings ? m_dgpsSettings->GetSource() : NoneDGPSSource;
}

void CReceiverState::GetLatestGGA(std::string& text) const
{
    Lock lock(m_mutex);
    // strnlen stops at the first zero or at the buffer's end, so the text never runs past the kept
    // sentence.
    text.assign(m_data.gga, strnlen(m_data.gga, sizeof m_data.gga));
}

// The log is written without taking the state mutex.
void CReceiverState::WriteDebugLog(std::u16string_view text) { m_log.WriteTextInPieces(text); }

bool CReceiverState::EnableDebugLog(const WCHAR* path)
{
    Lock lock(m_mutex);
    return m_log.Enable(path);
}

bool CReceiverState::DisableDebugLog()
{
    Lock lock(m_mutex);
    m_log.Close();
    return true;
}

bool CReceiverState::CreateDGPSSettings(DGPSSettingsFactory create)
{
    // An existing settings object is kept and reported as success; a null factory gives false.
    if (m_dgpsSettings)
        return true;
    m_dgpsSettings = create ? create() : nullptr;
    return m_dgpsSettings != nullptr;
}

void CReceiverState::ReleaseDGPSSettings()
{
    // The pointer is cleared before StopWork and Release, so DGPSSettings already returns null
    // while the object shuts down, and a second call does nothing.
    DGPSSettingsLink* settings = m_dgpsSettings;
    m_dgpsSettings = nullptr;
    if (!settings)
        return;
    settings->StopWork();
    settings->Release();
}

DGPSSettingsLink* CReceiverState::DGPSSettings() const { return m_dgpsSettings; }

DATE CReceiverState::ToOleDate(const Time_Str& time)
{
    auto word = [](double value, WORD& out) {
        // Negative, over 65535 and NaN values fail, since every comparison with NaN is false.
        if (!(value >= 0.0 && value <= 65535.0))
            return false;
        // Fractions are dropped: second 59.7 gives 59, so milliseconds are always zero.
        out = static_cast<WORD>(value);  // toward zero
        return true;
    };
    SYSTEMTIME st{};
    if (!word(time.year, st.wYear) || !word(time.month, st.wMonth) || !word(time.day, st.wDay) ||
        !word(time.hour, st.wHour) || !word(time.minute, st.wMinute) || !word(time.second, st.wSecond))
        return 0.0;
    DATE date = 0.0;
    // A field set the conversion rejects, such as month 13, also gives 0.0, the same value as any
    // other failure.
    return SystemTimeToVariantTime(&st, &date) ? date : 0.0;
}
