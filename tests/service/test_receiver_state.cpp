// Receiver state: the GPS status monitor (every transition, mask by mask),
// storing and reporting updates in order, snapshots, satellite tables,
// locking, the DGPS link and the debug log.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/timed_mutex.h"
#include "service/CReceiverState.h"
#include "service/DeviceProfile.h"
#include "tests/platform/temp_folder.h"
#include "tests/service/test_profile_files.h"
#include "tests/support/Wait.h"

namespace {

using Tessary2011::VnParse::Dops;
using Tessary2011::VnParse::SATLLITE_STR;
using Tessary2011::VnParse::Time_Str;

// A value of a packed engine record, copied before it is compared.
template <class T>
T Copy(T value)
{
    // Taking the value by copy gives EXPECT_EQ an aligned local to bind its reference to, instead
    // of a member of a packed record.
    return value;
}

// ---------------------------------------------------------------------------
// Updates as the core hands them over.

ReceiverData Update(DWORD code)
{
    // Value-initialised, so every field a helper does not set is zero. Gga relies on this for the
    // terminator of a short sentence.
    ReceiverData u{};
    u.update = code;
    return u;
}
ReceiverData Position(double lat, double lon, double h)
{
    ReceiverData u = Update(UpdatePosition);
    u.latitude = lat;
    u.longitude = lon;
    u.height = h;
    return u;
}
ReceiverData PositionType(DWORD type)
{
    ReceiverData u = Update(UpdatePositionType);
    u.posType = type;
    return u;
}
ReceiverData Precision(double h, double v)
{
    ReceiverData u = Update(UpdatePrecision);
    u.hPrecision = h;
    u.vPrecision = v;
    return u;
}
ReceiverData TimeOf(int y, int mo, int d, int h, int mi, double s)
{
    ReceiverData u = Update(UpdateTime);
    u.time = Time_Str{y, mo, d, h, mi, s};
    return u;
}
ReceiverData DopsOf(double p, double h, double v)
{
    ReceiverData u = Update(UpdateDops);
    u.dops = Dops{p, h, v, 7.0, 8.0};
    return u;
}
// Maps a satellite update code to its index in satCount and satTable. Any other code, Galileo's
// 16384 included, maps to index 4.
int TableOf(DWORD code)
{
    switch (code) {
    case UpdateGpsSatellites: return 0;
    case UpdateGlonassSatellites: return 1;
    case UpdateCompassSatellites: return 2;
    case UpdateSbasSatellites: return 3;
    default: return 4;
    }
}
// `count` satellites numbered first, first + 1, ...; every other one used.
ReceiverData Satellites(DWORD code, DWORD count, int first = 1, int elevation = 45)
{
    ReceiverData u = Update(code);
    const int t = TableOf(code);
    u.satCount[t] = count;
    // Entries past 32 are not written, because a table holds 32. Even indexes are marked used, so
    // first 10 and count 3 give "10u/11/12u" in the sink's text.
    for (DWORD i = 0; i < count && i < 32; ++i)
        u.satTable[t][i] = SATLLITE_STR{first + static_cast<int>(i), elevation, 180, 40.5f, 0.0f, i % 2 == 0 ? 1u : 0u};
    return u;
}
ReceiverData Gga(const std::string& text)
{
    ReceiverData u = Update(UpdateGga);
    // Copies at most sizeof gga bytes and adds no terminator. A longer text is cut, and a shorter
    // one ends at the zero bytes left by Update.
    std::memcpy(u.gga, text.data(), std::min(text.size(), sizeof u.gga));
    return u;
}
ReceiverData CourseSpeed(double course, double speed)
{
    ReceiverData u = Update(UpdateCourseAndSpeed);
    u.course = course;
    u.speed = speed;
    return u;
}

// ---------------------------------------------------------------------------
// A sink that keeps every call with its arguments and thread, and stores a
// new GPS status in the state as the COM object does. Optionally it checks,
// from another thread, that the state mutex is held during every call.

class RecordingSink : public ReceiverEventSink {
public:
    // The sink keeps the state so that Event_GPSStatus can store each reported status back into
    // it.
    explicit RecordingSink(CReceiverState& state) : m_state(state) {}

    struct Call {
        std::string text;
        std::thread::id thread;
    };

    void Event_Pos(double lat, double lon, double h) override { Add("Pos", lat, lon, h); }
    void Event_QualityIndicator(DWORD type) override { Add("Quality", type); }
    void Event_Precision(double h, double v) override { Add("Precision", h, v); }
    void Event_GpsTime(Time_Str t) override { Add("Time", t.year, t.month, t.day, t.hour, t.minute, t.second); }
    void Event_DOPS(Dops d) override { Add("DOPS", d.pdop, d.hdop, d.vdop); }
    // Formats the table as PRNs joined by '/', each followed by 'u' when it is used, giving for
    // example "Sats(2,0,1u/2)". The second number is the system cast to int.
    void Event_SAT_INFO(DWORD count, const SATLLITE_STR* table, ReceiverGNSSType& system) override
    {
        std::ostringstream prns;
        for (DWORD i = 0; i < count; ++i)
            prns << (i ? "/" : "") << table[i].prn << (table[i].used ? "u" : "");
        Add("Sats", count, static_cast<int>(system), prns.str());
    }
    void Event_GPGGA(const char* gga) override { Add("GGA", std::string(gga)); }
    void Event_GPSStatus(ReceiverGPSStatus status) override
    {
        // Writing the status back is what makes GetGPSStatus show the reported status after
        // UpdateData. RestoreDefaultSink's test shows that without it the monitor stays at
        // NoOperation.
        m_state.SetGPSStatus(status);
        Add("Status", static_cast<int>(status));
    }
    void Event_DGPSStatus(ReceiverDGPSStatus status) override { Add("DGPS", static_cast<int>(status)); }
    void Event_GPSErrorCode(ReceiverErrorCode code, LPCWSTR) override { Add("Error", static_cast<int>(code)); }
    void Event_CourseAndSpeed(double course, double speed) override { Add("Course", course, speed); }

    // Calls may be added from a parser thread, so the list is copied under m_lock.
    std::vector<std::string> Texts() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        std::vector<std::string> out;
        for (const Call& c : m_calls)
            out.push_back(c.text);
        return out;
    }
    std::vector<Call> Calls() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_calls;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_calls.clear();
    }
    void ProbeLock(bool on) { m_probe = on; }
    int UnlockedCalls() const { return m_unlocked; }

private:
    template <class... A>
    void Add(const char* name, A... args)
    {
        if (m_probe) {
            // Another thread must not get the mutex while an event runs.
            DWORD result = 0;
            // The attempt runs on a separate thread with a zero timeout, so the state mutex being
            // held by the thread that made the event call shows up as WAIT_TIMEOUT. Any other
            // result is counted as an event delivered without the lock.
            std::thread probe([&] {
                result = WaitForSingleObject(m_state.Mutex(), 0);
                // If the probe did get the mutex, it releases it at once so the state is not left
                // locked by a thread that has ended.
                if (result == WAIT_OBJECT_0)
                    ReleaseMutex(m_state.Mutex());
            });
            probe.join();
            if (result != WAIT_TIMEOUT)
                ++m_unlocked;
        }
        std::ostringstream s;
        s << name << "(";
        int i = 0;
        ((s << (i++ ? "," : "") << args), ...);
        s << ")";
        std::lock_guard<std::mutex> lock(m_lock);
        m_calls.push_back({s.str(), std::this_thread::get_id()});
    }

    CReceiverState& m_state;
    mutable std::mutex m_lock;
    std::vector<Call> m_calls;
    bool m_probe = false;
    int m_unlocked = 0;
};

// A state with its own masks and profile, as the core holds them.
class StateTest : public testing::Test {
protected:
    // Members are built in declaration order, so masks and profile exist before the state binds
    // them. The masks are filled in afterwards, in the constructor body. The state reads them
    // live, as MaskAccessorsWorkOnTheCoreMasks shows: HDOP mask 2, VDOP mask 3, horizontal 1,
    // vertical 1.5.
    StateTest() : state(masks, profile), sink(state)
    {
        masks.hdop = 2.0;
        masks.vdop = 3.0;
        masks.horizontal = 1.0;
        masks.vertical = 1.5;
        state.SetEventSink(&sink);
    }

    // Fills the record without status changes (simulation passes all).
    void Preload(std::initializer_list<ReceiverData> updates)
    {
        // The simulation status lets every update be stored and reported. The status is left at
        // simulation, so callers must set the status they want afterwards, and the sink is cleared
        // so only the test's own calls remain.
        state.SetGPSStatus(SimulationFromFile);
        for (const ReceiverData& u : updates)
            state.UpdateData(u);
        sink.Clear();
    }
    // Position type, DOPs and precisions within the masks.
    void PreloadUsable() { Preload({PositionType(4), DopsOf(1.5, 1.2, 1.8), Precision(0.5, 0.8)}); }

    ReceiverMasks masks;
    DeviceProfile profile;
    CReceiverState state;
    RecordingSink sink;
};

// ---------------------------------------------------------------------------
// The status machine: one row per transition.

enum class Record { Empty, Usable, HdopHigh, NoPrecision };

// One update applied to a given start status, GST setting and preloaded record, with the expected
// sink texts and the status that follows.
struct StatusRow {
    const char* legend;
    ReceiverGPSStatus start;
    bool gst;
    Record record;
    ReceiverData update;
    std::vector<std::string> calls;  // status reports first, then the stored value's report
    // Kept as an int so the out-of-enumeration statuses 9 and -1 can be compared.
    int statusAfter;
};

// Status numbers in the texts, as the rows show them: 1 waiting for time, 2 waiting for
// satellites, 3 calculating, 4 simulation, 5 high HDOP, 6 high VDOP, 7 high horizontal precision,
// 8 high vertical precision. A zero DOP or precision fails its mask like a high one. When both
// values fail, only the horizontal status is reported.
const StatusRow kStatusRows[] = {
    // The first update after a start is dropped and wakes the monitor.
    {"no operation, position", NoOperation, true, Record::Empty, Position(50, 8, 100), {"Status(3)"}, 3},
    {"no operation, DOPs", NoOperation, true, Record::Empty, DopsOf(1, 1, 1), {"Status(3)"}, 3},
    {"no operation, GGA", NoOperation, true, Record::Empty, Gga("$GPGGA"), {"Status(3)"}, 3},
    // Waiting for the time: only a time update passes.
    {"waiting for time, time",
     WaitingForGPSTime,
     true,
     Record::Empty,
     TimeOf(2024, 5, 6, 7, 8, 9.5),
     {"Status(2)", "Time(2024,5,6,7,8,9.5)"},
     2},
    {"waiting for time, position", WaitingForGPSTime, true, Record::Empty, Position(50, 8, 100), {}, 1},
    {"waiting for time, GPS satellites", WaitingForGPSTime, true, Record::Empty, Satellites(32, 1), {}, 1},
    // Waiting for satellites: the four systems of the snapshots pass.
    {"waiting for satellites, GPS",
     WaitingForSatellites,
     true,
     Record::Empty,
     Satellites(32, 2),
     {"Status(3)", "Sats(2,0,1u/2)"},
     3},
    {"waiting for satellites, GLONASS",
     WaitingForSatellites,
     true,
     Record::Empty,
     Satellites(64, 1, 5),
     {"Status(3)", "Sats(1,1,5u)"},
     3},
    {"waiting for satellites, COMPASS",
     WaitingForSatellites,
     true,
     Record::Empty,
     Satellites(128, 1, 7),
     {"Status(3)", "Sats(1,2,7u)"},
     3},
    {"waiting for satellites, SBAS",
     WaitingForSatellites,
     true,
     Record::Empty,
     Satellites(256, 1, 33),
     {"Status(3)", "Sats(1,3,33u)"},
     3},
    {"waiting for satellites, Galileo", WaitingForSatellites, true, Record::Empty, Satellites(16384, 1), {}, 2},
    {"waiting for satellites, time", WaitingForSatellites, true, Record::Empty, TimeOf(2024, 1, 1, 0, 0, 0), {}, 2},
    // Calculating: DOP masks.
    {"DOPs within", CalculatingPositions, true, Record::Empty, DopsOf(2.5, 2.0, 3.0), {"DOPS(2.5,2,3)"}, 3},
    {"HDOP above", CalculatingPositions, true, Record::Empty, DopsOf(3, 2.5, 1), {"Status(5)", "DOPS(3,2.5,1)"}, 5},
    {"HDOP zero", CalculatingPositions, true, Record::Empty, DopsOf(3, 0, 1), {"Status(5)", "DOPS(3,0,1)"}, 5},
    {"VDOP above", CalculatingPositions, true, Record::Empty, DopsOf(3, 1, 3.5), {"Status(6)", "DOPS(3,1,3.5)"}, 6},
    {"VDOP zero", CalculatingPositions, true, Record::Empty, DopsOf(3, 1, 0), {"Status(6)", "DOPS(3,1,0)"}, 6},
    {"both DOPs above: HDOP first",
     CalculatingPositions,
     true,
     Record::Empty,
     DopsOf(9, 9, 9),
     {"Status(5)", "DOPS(9,9,9)"},
     5},
    // Calculating: precision masks (GST on).
    {"precisions within", CalculatingPositions, true, Record::Empty, Precision(1.0, 1.5), {"Precision(1,1.5)"}, 3},
    {"horizontal above",
     CalculatingPositions,
     true,
     Record::Empty,
     Precision(1.2, 1),
     {"Status(7)", "Precision(1.2,1)"},
     7},
    {"horizontal zero", CalculatingPositions, true, Record::Empty, Precision(0, 1), {"Status(7)", "Precision(0,1)"}, 7},
    {"vertical above",
     CalculatingPositions,
     true,
     Record::Empty,
     Precision(0.5, 2),
     {"Status(8)", "Precision(0.5,2)"},
     8},
    {"vertical zero",
     CalculatingPositions,
     true,
     Record::Empty,
     Precision(0.5, 0),
     {"Status(8)", "Precision(0.5,0)"},
     8},
    {"both precisions above: horizontal first",
     CalculatingPositions,
     true,
     Record::Empty,
     Precision(5, 5),
     {"Status(7)", "Precision(5,5)"},
     7},
    // GST off: precisions are never tested.
    {"GST off, horizontal above", CalculatingPositions, false, Record::Empty, Precision(5, 5), {"Precision(5,5)"}, 3},
    {"GST off, zero precisions", CalculatingPositions, false, Record::Empty, Precision(0, 0), {"Precision(0,0)"}, 3},
    // A high status stays until a usable position.
    {"high HDOP, DOPs within", HighHDOP, true, Record::Empty, DopsOf(1, 1, 1), {"DOPS(1,1,1)"}, 5},
    {"high HDOP, VDOP above", HighHDOP, true, Record::Empty, DopsOf(1, 1, 4), {"Status(6)", "DOPS(1,1,4)"}, 6},
    {"high VRMS, HDOP above", HighVRMS, true, Record::Empty, DopsOf(1, 4, 1), {"Status(5)", "DOPS(1,4,1)"}, 5},
    // Position updates: usable turns the status to calculating (reported
    // also when it already is).
    {"calculating, usable position",
     CalculatingPositions,
     true,
     Record::Usable,
     Position(50, 8, 100),
     {"Status(3)", "Pos(50,8,100)"},
     3},
    {"high HDOP, usable position",
     HighHDOP,
     true,
     Record::Usable,
     Position(50, 8, 100),
     {"Status(3)", "Pos(50,8,100)"},
     3},
    {"high VDOP, usable position",
     HighVDOP,
     true,
     Record::Usable,
     Position(50, 8, 100),
     {"Status(3)", "Pos(50,8,100)"},
     3},
    {"high HRMS, usable position",
     HighHRMS,
     true,
     Record::Usable,
     Position(50, 8, 100),
     {"Status(3)", "Pos(50,8,100)"},
     3},
    {"high VRMS, usable position",
     HighVRMS,
     true,
     Record::Usable,
     Position(50, 8, 100),
     {"Status(3)", "Pos(50,8,100)"},
     3},
    {"high HDOP, stored HDOP above mask", HighHDOP, true, Record::HdopHigh, Position(50, 8, 100), {"Pos(50,8,100)"}, 5},
    {"calculating, nothing received",
     CalculatingPositions,
     true,
     Record::Empty,
     Position(50, 8, 100),
     {"Pos(50,8,100)"},
     3},
    {"GST on, precisions missing",
     CalculatingPositions,
     true,
     Record::NoPrecision,
     Position(50, 8, 100),
     {"Pos(50,8,100)"},
     3},
    {"GST off, precisions not needed",
     HighHRMS,
     false,
     Record::NoPrecision,
     Position(50, 8, 100),
     {"Status(3)", "Pos(50,8,100)"},
     3},
    // Everything else passes unchanged.
    {"calculating, time",
     CalculatingPositions,
     true,
     Record::Empty,
     TimeOf(2024, 2, 3, 4, 5, 6),
     {"Time(2024,2,3,4,5,6)"},
     3},
    {"calculating, position type", CalculatingPositions, true, Record::Empty, PositionType(11), {"Quality(11)"}, 3},
    {"high VDOP, course", HighVDOP, true, Record::Empty, CourseSpeed(90, 1.5), {"Course(90,1.5)"}, 6},
    {"simulation, DOPs above", SimulationFromFile, true, Record::Empty, DopsOf(9, 9, 9), {"DOPS(9,9,9)"}, 4},
    {"simulation, position", SimulationFromFile, true, Record::Empty, Position(1, 2, 3), {"Pos(1,2,3)"}, 4},
    // A status outside the enumeration holds everything back.
    {"unknown status", static_cast<ReceiverGPSStatus>(9), true, Record::Usable, Position(50, 8, 100), {}, 9},
    {"negative status", static_cast<ReceiverGPSStatus>(-1), true, Record::Empty, DopsOf(1, 1, 1), {}, -1},
};

TEST_F(StateTest, StatusMachineTransitions)
{
    for (const StatusRow& row : kStatusRows) {
        SCOPED_TRACE(row.legend);
        state.ClearData();
        // The GST flag is set before the preload. The row's start status is set only after the
        // preload, because Preload leaves the state in simulation.
        profile.gstEnabled = row.gst ? 1 : 0;
        switch (row.record) {
        case Record::Empty: break;
        case Record::Usable: PreloadUsable(); break;
        case Record::HdopHigh: Preload({PositionType(4), DopsOf(3, 2.5, 1), Precision(0.5, 0.8)}); break;
        case Record::NoPrecision: Preload({PositionType(4), DopsOf(1.5, 1.2, 1.8)}); break;
        }
        state.SetGPSStatus(row.start);
        sink.Clear();
        state.UpdateData(row.update);
        EXPECT_EQ(sink.Texts(), row.calls);
        EXPECT_EQ(static_cast<int>(state.GetGPSStatus()), row.statusAfter);
        // Stored exactly when its report was made.
        ReceiverData snapshot{};
        // PrimaryCode reduces the update word to the first code it matches, in the order that
        // UpdateWordIsMatchedInItsOrder checks.
        const DWORD code = CReceiverState::PrimaryCode(row.update.update);
        // The value counts as reported when the last call is not a status report. For DOPs,
        // precisions and time, a stored snapshot must exist exactly then. Other codes are not
        // checked here.
        const bool reported = !row.calls.empty() && row.calls.back().rfind("Status", 0) != 0;
        if (code == UpdateDops || code == UpdatePrecision || code == UpdateTime) {
            EXPECT_EQ(state.GetData(code, snapshot), reported);
        }
    }
}

// Kind 16 compares against the DOP masks and kind 4 against the precision masks, the latter only
// with GST on. A value equal to its mask passes, zero fails, horizontal is tested before vertical,
// and any other kind passes.
TEST_F(StateTest, MaskCheckResults)
{
    const struct {
        const char* legend;
        double h, v;
        DWORD kind;
        bool gst;
        MaskResult expected;
    } rows[] = {
        {"DOPs on the masks", 2.0, 3.0, 16, true, MaskResult::Pass},
        {"HDOP just above", 2.0001, 1, 16, true, MaskResult::HighHdop},
        {"HDOP zero", 0.0, 1, 16, true, MaskResult::HighHdop},
        {"VDOP above", 1, 3.1, 16, true, MaskResult::HighVdop},
        {"VDOP zero", 1, 0.0, 16, true, MaskResult::HighVdop},
        {"precisions on the masks", 1.0, 1.5, 4, true, MaskResult::Pass},
        {"horizontal above", 1.01, 1, 4, true, MaskResult::HighHorizontal},
        {"vertical zero", 1, 0, 4, true, MaskResult::HighVertical},
        {"GST off", 0, 0, 4, false, MaskResult::Pass},
        {"other kind", 0, 0, 8, true, MaskResult::Pass},
    };
    for (const auto& row : rows) {
        // The profile flag is read at the time of the check, so changing it needs no call on the
        // state.
        profile.gstEnabled = row.gst;
        EXPECT_EQ(state.CheckMasks(row.h, row.v, row.kind), row.expected) << row.legend;
    }
}

// The edge case of the masks in sequence: a high HDOP hides the position
// until DOPs within the masks arrive; the next position restores the status.
TEST_F(StateTest, HighHdopHidesThePositionUntilDopsComeBack)
{
    state.SetHDOPMask(2.0);
    state.ClearData();
    state.UpdateData(Position(50, 8, 100));  // dropped, wakes the monitor
    EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Status(3)"}));
    for (const ReceiverData& u : {PositionType(4), Precision(0.5, 0.8), Position(50, 8, 100)})
        state.UpdateData(u);
    ReceiverData out{};
    // The position is stored, but its snapshot needs DOPs, which have not arrived yet.
    EXPECT_FALSE(state.GetData(UpdatePosition, out)) << "no DOPs yet";

    sink.Clear();
    // HDOP 2.5 exceeds the mask of 2, so status 5 is reported first and the DOPs after it. The
    // DOPs are still stored, while the position snapshot stays hidden.
    state.UpdateData(DopsOf(3.0, 2.5, 1.0));
    EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Status(5)", "DOPS(3,2.5,1)"}));
    EXPECT_TRUE(state.GetData(UpdateDops, out));
    EXPECT_EQ(Copy(out.dops.hdop), 2.5);
    EXPECT_FALSE(state.GetData(UpdatePosition, out));

    // DOPs within the masks make the position snapshot available again, yet the status stays at
    // high HDOP. Nothing reports it back to calculating until the next position arrives.
    state.UpdateData(DopsOf(1.5, 1.2, 1.0));
    EXPECT_TRUE(state.GetData(UpdatePosition, out));
    EXPECT_EQ(state.GetGPSStatus(), HighHDOP);
    sink.Clear();
    state.UpdateData(Position(51, 9, 101));
    EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Status(3)", "Pos(51,9,101)"}));
    EXPECT_EQ(state.GetGPSStatus(), CalculatingPositions);
}

// ---------------------------------------------------------------------------
// Reports of one parsed frame, from the parser thread.

TEST_F(StateTest, OneFrameIsReportedInOrderOnTheParserThread)
{
    // Preload switches to simulation, so calculating is set again once it has run.
    state.SetGPSStatus(CalculatingPositions);
    PreloadUsable();
    state.SetGPSStatus(CalculatingPositions);
    ReceiverData gps = Satellites(32, 3, 10);
    const std::string gga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";
    // The order in which the core reads the values of one frame.
    const std::vector<ReceiverData> frame = {
        Position(48.1173, 11.5167, 592.3),
        PositionType(4),
        Precision(0.6, 0.9),
        TimeOf(2024, 3, 4, 12, 35, 19.25),
        DopsOf(1.8, 0.9, 1.5),
        gps,
        Satellites(64, 1, 2),
        Satellites(128, 1, 3),
        Satellites(256, 1, 4),
        Satellites(16384, 2, 5),
        Gga(gga),
        CourseSpeed(84.4, 0.12),
    };
    sink.Clear();
    std::thread::id parser;
    // Running the updates on their own thread checks that every sink call comes from inside
    // UpdateData on that thread, in the order the updates arrive.
    std::thread thread([&] {
        parser = std::this_thread::get_id();
        for (const ReceiverData& u : frame)
            state.UpdateData(u);
    });
    thread.join();
    const std::vector<std::string> expected = {
        "Status(3)",
        "Pos(48.1173,11.5167,592.3)",  // the record is usable: the status is reported again
        "Quality(4)",
        "Precision(0.6,0.9)",
        "Time(2024,3,4,12,35,19.25)",
        "DOPS(1.8,0.9,1.5)",
        "Sats(3,0,10u/11/12u)",
        "Sats(1,1,2u)",
        "Sats(1,2,3u)",
        "Sats(1,3,4u)",
        "Sats(2,4,5u/6)",
        "GGA(" + gga + ")",
        "Course(84.4,0.12)",
    };
    EXPECT_EQ(sink.Texts(), expected);
    for (const RecordingSink::Call& call : sink.Calls())
        EXPECT_EQ(call.thread, parser) << call.text;
}

// The status monitor reads and reports the status with the state mutex held,
// like the reports of the stored values, so that ClearData and the getters
// on client threads never see it half-way.
TEST_F(StateTest, StatusMonitorAndReportsRunInsideTheStateMutex)
{
    // With probing on, each sink call starts a thread that must fail to take the state mutex.
    sink.ProbeLock(true);
    state.ClearData();
    std::thread parser([&] {
        state.UpdateData(Position(50, 8, 100));  // dropped: NoOperation -> CalculatingPositions
        state.UpdateData(DopsOf(3, 2.5, 1));     // HighHDOP, then the DOPs
        state.UpdateData(Precision(2, 1));       // HighHRMS, then the precisions
        state.UpdateData(PositionType(4));
    });
    parser.join();
    // Precision 2 exceeds the horizontal mask of 1, giving status 7. The position type passes with
    // no status change.
    EXPECT_EQ(sink.Texts(),
              (std::vector<std::string>{
                  "Status(3)", "Status(5)", "DOPS(3,2.5,1)", "Status(7)", "Precision(2,1)", "Quality(4)"}));
    EXPECT_EQ(sink.UnlockedCalls(), 0);
}

// A client thread clearing the state while the parser thread streams
// updates: after the clear the next update is always the dropped first one.
TEST_F(StateTest, ClearDataWhileUpdatesArrive)
{
    std::atomic<bool> stop{false};
    std::thread parser([&] {
        while (!stop.load()) {
            state.UpdateData(DopsOf(1, 1, 1));
            state.UpdateData(Position(50, 8, 100));
        }
    });
    for (int i = 0; i < 200; ++i) {
        state.ClearData();
        ReceiverData out{};
        // A GetData may succeed when the parser refilled the record between the clear and the
        // read. In that case it must show latitude 50, the only value ever written.
        EXPECT_FALSE(state.GetData(UpdatePosition, out) && out.latitude != 50.0);
    }
    stop = true;
    parser.join();
    // Quiet now: a clear is followed by the dropped first update.
    state.ClearData();
    sink.Clear();
    // After a clear the first update is dropped: it only wakes the monitor (Status(3)), and the
    // DOPs it carried are not stored.
    state.UpdateData(DopsOf(1, 1, 1));
    EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Status(3)"}));
    ReceiverData out{};
    EXPECT_FALSE(state.GetData(UpdateDops, out));
}

// A client thread with an interface keeps processing its events while it
// waits for the state: an event handler on the parser thread that needs the
// interface thread does not dead-lock it.
std::atomic<bool> g_pumped{false};
// Installed as the message pump, which a thread waiting for the state calls. Setting the flag
// shows that it ran.
void TestPump() { g_pumped = true; }

// The parser thread enters Event_DOPS holding the state mutex and waits up to 20 s for g_pumped.
// The main thread's GetGPSStatus must wait for that mutex and run the pump while it waits. Without
// pumping, the handler would time out and sawPump would stay false.
TEST_F(StateTest, WaitingForTheStatePumpsTheInterfaceThread)
{
    struct WaitingSink : RecordingSink {
        using RecordingSink::RecordingSink;
        std::atomic<bool> entered{false};
        bool sawPump = false;
        void Event_DOPS(Dops d) override
        {
            entered = true;
            // Needs the interface thread: waits (bounded) until it pumped.
            tessary::test::WaitFor([] { return g_pumped.load(); }, std::chrono::seconds(20));
            sawPump = g_pumped;
            RecordingSink::Event_DOPS(d);
        }
    } waiting(state);
    state.SetEventSink(&waiting);
    state.SetGPSStatus(CalculatingPositions);
    g_pumped = false;

    std::thread parser([&] { state.UpdateData(DopsOf(1, 1, 1)); });
    EXPECT_TRUE(tessary::test::WaitFor([&] { return waiting.entered.load(); }));
    // The pump is installed only after the handler has entered, so the flag can only be set by the
    // main thread's wait.
    tessary::SetMessagePump(TestPump);
    EXPECT_EQ(state.GetGPSStatus(), CalculatingPositions);  // waits while the handler runs
    // The pump is removed before the join so later tests do not call it.
    tessary::SetMessagePump(nullptr);
    parser.join();
    EXPECT_TRUE(waiting.sawPump);
}

// An event handler may call back into the state on the same thread.
TEST_F(StateTest, HandlersMayReenterTheState)
{
    // GetData from inside Event_DOPS on the same thread must return without blocking and already
    // see HDOP 1.25: the value is stored before it is reported. If GetData fails, seenHdop stays
    // at -1.
    struct ReentrantSink : RecordingSink {
        using RecordingSink::RecordingSink;
        CReceiverState* state = nullptr;
        double seenHdop = -1;
        void Event_DOPS(Dops d) override
        {
            ReceiverData out{};
            if (state->GetData(UpdateDops, out))
                seenHdop = out.dops.hdop;
            RecordingSink::Event_DOPS(d);
        }
    } reentrant(state);
    reentrant.state = &state;
    state.SetEventSink(&reentrant);
    state.SetGPSStatus(CalculatingPositions);
    state.UpdateData(DopsOf(1, 1.25, 1));
    EXPECT_EQ(reentrant.seenHdop, 1.25);
}

TEST_F(StateTest, NoSinkOrDefaultSinkReportsNothing)
{
    // A state that never got a sink stores nothing, even in simulation.
    CReceiverState bare(masks, profile);
    bare.SetGPSStatus(SimulationFromFile);
    bare.UpdateData(DopsOf(1, 1, 1));
    ReceiverData out{};
    EXPECT_FALSE(bare.GetData(UpdateDops, out)) << "without a sink updates are dropped";

    state.SetGPSStatus(CalculatingPositions);
    // The default sink records nothing, but values still reach the snapshots.
    state.RestoreDefaultSink();
    state.UpdateData(DopsOf(1, 1, 1));
    EXPECT_TRUE(sink.Texts().empty());
    EXPECT_TRUE(state.GetData(UpdateDops, out)) << "the default sink still lets values be stored";
    // The default sink does not store statuses: after a clear nothing passes.
    state.ClearData();
    state.UpdateData(DopsOf(1, 1, 1));
    state.UpdateData(DopsOf(1, 1, 1));
    EXPECT_EQ(state.GetGPSStatus(), NoOperation);
    EXPECT_FALSE(state.GetData(UpdateDops, out));
}

// ---------------------------------------------------------------------------
// Snapshots.

TEST_F(StateTest, SnapshotsBeforeAnyUpdateReportFalse)
{
    // Includes 0 and the combined word 3. Each failed GetData still writes the requested code into
    // out.update and clears every other field.
    for (DWORD code : {1u, 2u, 4u, 8u, 16u, 32u, 64u, 128u, 256u, 512u, 1024u, 16384u, 0u, 3u}) {
        ReceiverData out{};
        out.latitude = 9;
        EXPECT_FALSE(state.GetData(code, out)) << code;
        EXPECT_EQ(out.update, code);
        EXPECT_EQ(out.latitude, 0.0) << "out record starts cleared";
    }
}

TEST_F(StateTest, SnapshotsGiveTheLastUpdate)
{
    state.SetGPSStatus(SimulationFromFile);
    // A 300-character sentence comes back as 259 characters, both from the GGA snapshot and from
    // GetLatestGGA.
    const std::string gga(300, 'G');  // longer than the record holds
    for (const ReceiverData& u : {Position(1, 2, 3),
                                  Position(48.5, 11.25, 520.75),
                                  PositionType(11),
                                  Precision(0.02, 0.03),
                                  TimeOf(2024, 12, 31, 23, 59, 58.5),
                                  DopsOf(1.1, 0.8, 1.4),
                                  Satellites(32, 2, 3),
                                  Satellites(64, 3, 70),
                                  Satellites(128, 1, 140),
                                  Satellites(256, 1, 120),
                                  Satellites(16384, 4, 1),
                                  Gga(gga),
                                  CourseSpeed(270.5, 3.25)})
        state.UpdateData(u);

    ReceiverData out{};
    // The position snapshot combines the latest position with the latest type, precisions, course
    // and speed, time, DOPs and satellite counts. It does not include the satellite tables, the
    // TDOP or Galileo.
    ASSERT_TRUE(state.GetData(UpdatePosition, out));
    EXPECT_EQ(out.update, 1u);
    EXPECT_EQ(out.latitude, 48.5);
    EXPECT_EQ(out.longitude, 11.25);
    EXPECT_EQ(out.height, 520.75);
    EXPECT_EQ(out.posType, 11u);
    EXPECT_EQ(out.hPrecision, 0.02);
    EXPECT_EQ(out.vPrecision, 0.03);
    EXPECT_EQ(out.speed, 3.25);
    EXPECT_EQ(out.course, 270.5);
    EXPECT_EQ(out.time.minute, 59);
    EXPECT_EQ(Copy(out.time.second), 58.5);
    EXPECT_EQ(Copy(out.dops.pdop), 1.1);
    EXPECT_EQ(Copy(out.dops.hdop), 0.8);
    EXPECT_EQ(Copy(out.dops.vdop), 1.4);
    EXPECT_EQ(Copy(out.dops.tdop), 0.0) << "TDOP is not kept";
    EXPECT_EQ(out.satCount[0], 2u);
    EXPECT_EQ(out.satCount[1], 3u);
    EXPECT_EQ(out.satCount[2], 1u);
    EXPECT_EQ(out.satCount[3], 1u);
    EXPECT_EQ(out.satCount[4], 0u) << "Galileo is not counted";
    EXPECT_EQ(Copy(out.satTable[0][0].prn), 0) << "code 1 carries counts only";

    // Every other snapshot carries only its own fields: latitude is 0 in the type snapshot, and
    // the GPS count is 0 in the GLONASS one. GLONASS starts at 70, so entry 2 holds PRN 72.
    ASSERT_TRUE(state.GetData(UpdatePositionType, out));
    EXPECT_EQ(out.posType, 11u);
    EXPECT_EQ(out.latitude, 0.0);
    ASSERT_TRUE(state.GetData(UpdatePrecision, out));
    EXPECT_EQ(out.hPrecision, 0.02);
    ASSERT_TRUE(state.GetData(UpdateTime, out));
    EXPECT_EQ(out.time.year, 2024);
    ASSERT_TRUE(state.GetData(UpdateDops, out));
    EXPECT_EQ(Copy(out.dops.vdop), 1.4);
    ASSERT_TRUE(state.GetData(UpdateGlonassSatellites, out));
    EXPECT_EQ(out.satCount[1], 3u);
    EXPECT_EQ(Copy(out.satTable[1][2].prn), 72);
    EXPECT_EQ(out.satCount[0], 0u);
    ASSERT_TRUE(state.GetData(UpdateGga, out));
    EXPECT_EQ(std::string(out.gga), std::string(259, 'G'));
    // Galileo and course/speed have no snapshot even after updates.
    EXPECT_FALSE(state.GetData(UpdateGalileoSatellites, out)) << "no snapshot serves Galileo";
    EXPECT_FALSE(state.GetData(UpdateCourseAndSpeed, out));

    std::string latest;
    state.GetLatestGGA(latest);
    EXPECT_EQ(latest, std::string(259, 'G'));
}

TEST_F(StateTest, PositionSnapshotNeedsAUsableNonZeroPosition)
{
    state.SetGPSStatus(SimulationFromFile);
    ReceiverData out{};
    // An all-zero position is not usable. In the next steps a height of 0.5 alone makes it
    // non-zero, and a horizontal precision of 1.2 above the mask of 1 hides it again while GST is
    // on.
    state.UpdateData(Position(0, 0, 0));
    EXPECT_FALSE(state.GetData(UpdatePosition, out)) << "nothing else received";
    PreloadUsable();
    state.SetGPSStatus(SimulationFromFile);
    EXPECT_FALSE(state.GetData(UpdatePosition, out)) << "all zero";
    state.UpdateData(Position(0, 0, 0.5));
    EXPECT_TRUE(state.GetData(UpdatePosition, out));
    state.UpdateData(Precision(1.2, 0.5));  // above the horizontal mask
    EXPECT_FALSE(state.GetData(UpdatePosition, out));
    profile.gstEnabled = 0;
    EXPECT_TRUE(state.GetData(UpdatePosition, out)) << "GST off: precisions not tested";
}

TEST_F(StateTest, ClearDataForgetsEverything)
{
    // ClearData resets the status to NoOperation, empties every snapshot and overwrites the
    // caller's GGA string with an empty one.
    state.SetGPSStatus(SimulationFromFile);
    PreloadUsable();
    state.SetGPSStatus(SimulationFromFile);
    state.UpdateData(Position(1, 2, 3));
    state.UpdateData(Gga("$GPGGA,1"));
    state.UpdateData(Satellites(32, 4));
    state.ClearData();
    EXPECT_EQ(state.GetGPSStatus(), NoOperation);
    for (DWORD code : {1u, 2u, 4u, 8u, 16u, 32u, 512u}) {
        ReceiverData out{};
        EXPECT_FALSE(state.GetData(code, out)) << code;
    }
    std::string latest = "old";
    state.GetLatestGGA(latest);
    EXPECT_EQ(latest, "");
}

// ---------------------------------------------------------------------------
// Satellite tables.

TEST_F(StateTest, SatelliteUpdatesReplaceTablesOrOnlyTheirUsedFlags)
{
    state.SetGPSStatus(SimulationFromFile);
    state.UpdateData(Satellites(32, 4, 10, 30));  // 10u 11 12u 13
    ReceiverData flags = Satellites(32, 3, 90, 80);
    for (int i = 0; i < 3; ++i)
        flags.satTable[0][i].used = i == 1;
    // When on, a table update takes only its count and used flags: the stored PRNs 10 to 12 and
    // the elevation of 30 stay, and PRNs 90 onward and elevation 80 are ignored. When off, the
    // whole table is replaced, as the final check shows.
    state.SetUpdateAllSatellites(true);
    EXPECT_TRUE(state.GetUpdateAllSatellites());
    sink.Clear();
    state.UpdateData(flags);
    EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Sats(3,0,10/11u/12)"}));
    ReceiverData out{};
    ASSERT_TRUE(state.GetData(UpdateGpsSatellites, out));
    EXPECT_EQ(out.satCount[0], 3u);
    EXPECT_EQ(Copy(out.satTable[0][1].prn), 11) << "other fields keep their values";
    EXPECT_EQ(Copy(out.satTable[0][1].elevation), 30);
    EXPECT_EQ(Copy(out.satTable[0][1].used), 1u);

    state.SetUpdateAllSatellites(false);
    sink.Clear();
    state.UpdateData(flags);
    EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Sats(3,0,90/91u/92)"}));
}

// A count of 4000 is cut to the 32 entries a table holds, both in the snapshot and in the report.
TEST_F(StateTest, SatelliteCountAboveTheTableIsCut)
{
    state.SetGPSStatus(SimulationFromFile);
    ReceiverData u = Satellites(64, 32, 1);
    u.satCount[1] = 4000;
    state.UpdateData(u);
    ReceiverData out{};
    ASSERT_TRUE(state.GetData(UpdateGlonassSatellites, out));
    EXPECT_EQ(out.satCount[1], 32u);
    EXPECT_EQ(Copy(out.satTable[1][31].prn), 32);
    const std::string last = sink.Texts().back();
    EXPECT_EQ(last.rfind("Sats(32,1,", 0), 0u) << last;
}

// The bits are tried in the order 1, 2, 4, up to 256, then 16384, 512, 1024, and the first set bit
// wins. So 6 = 2|4 gives 2, and 256|16384 gives 256. A word with none of these bits, such as 2048
// or 0, gives 0.
TEST_F(StateTest, UpdateWordIsMatchedInItsOrder)
{
    const struct {
        DWORD word;
        DWORD code;
    } rows[] = {
        {1, 1},
        {3, 1},
        {6, 2},
        {12, 4},
        {24, 8},
        {48, 16},
        {96, 32},
        {192, 64},
        {384, 128},
        {16384 | 512, 16384},
        {512 | 1024, 512},
        {1024, 1024},
        {2048, 0},
        {0, 0},
        {256 | 16384, 256},
    };
    for (const auto& row : rows)
        EXPECT_EQ(CReceiverState::PrimaryCode(row.word), row.code) << row.word;
}

// ---------------------------------------------------------------------------
// Masks, statuses, DGPS link, dates and the debug log.

TEST_F(StateTest, MaskAccessorsWorkOnTheCoreMasks)
{
    // Setters write into the masks given to the constructor, and getters read them live, so
    // assigning masks.hdop directly is seen at once.
    state.SetHDOPMask(4.5);
    state.SetVDOPMask(5.5);
    state.SetHMask(0.05);
    state.SetVMask(0.08);
    EXPECT_EQ(masks.hdop, 4.5);
    EXPECT_EQ(masks.vdop, 5.5);
    EXPECT_EQ(masks.horizontal, 0.05);
    EXPECT_EQ(masks.vertical, 0.08);
    masks.hdop = 7;
    EXPECT_EQ(state.GetHDOPMask(), 7.0);
    EXPECT_EQ(state.GetVDOPMask(), 5.5);
    EXPECT_EQ(state.GetHMask(), 0.05);
    EXPECT_EQ(state.GetVMask(), 0.08);
    state.SetDGPSStatus(DGPSOperating);
    EXPECT_EQ(state.GetDGPSStatus(), DGPSOperating);
}

// Records each call. SetSource also records the DGPS status the state holds while it runs.
class FakeDGPS : public DGPSSettingsLink {
public:
    ReceiverDGPSSource source = InternetDGPSSource;
    std::vector<std::string> calls;
    CReceiverState* state = nullptr;
    ReceiverDGPSSource GetSource() override { return source; }
    void SetSource(ReceiverDGPSSource s) override
    {
        source = s;
        calls.push_back("SetSource(" + std::to_string(s) + ") status " + std::to_string(state->GetDGPSStatus()));
    }
    void StopWork() override { calls.push_back("StopWork"); }
    void Release() override { calls.push_back("Release"); }
};

// Kept global because the factories are plain functions with no context to carry a fake.
FakeDGPS g_fakeDgps;
DGPSSettingsLink* CreateFakeDgps() { return &g_fakeDgps; }
DGPSSettingsLink* CreateNothing() { return nullptr; }

TEST_F(StateTest, DGPSSettingsObjectIsHeldResetAndReleased)
{
    EXPECT_EQ(state.GetDGPSSource(), NoneDGPSSource);
    // With no settings object, a reset touches only the status. A factory returning null, or no
    // factory at all, fails to create one.
    state.ResetDGPS();  // no object: only the status
    EXPECT_FALSE(state.CreateDGPSSettings(CreateNothing));
    EXPECT_FALSE(state.CreateDGPSSettings(nullptr));

    // The global is reset first because it outlives each test.
    g_fakeDgps = FakeDGPS();
    g_fakeDgps.state = &state;
    ASSERT_TRUE(state.CreateDGPSSettings(CreateFakeDgps));
    EXPECT_EQ(state.DGPSSettings(), &g_fakeDgps);
    EXPECT_EQ(state.GetDGPSSource(), InternetDGPSSource);
    state.SetDGPSStatus(DGPSOperating);
    state.ResetDGPS();
    EXPECT_EQ(state.GetDGPSSource(), NoneDGPSSource);
    state.ReleaseDGPSSettings();
    state.ReleaseDGPSSettings();  // once only
    // ResetDGPS sets the source to none while the status already reads 0. Release then calls
    // StopWork before Release, and the second ReleaseDGPSSettings makes no further call.
    EXPECT_EQ(g_fakeDgps.calls, (std::vector<std::string>{"SetSource(0) status 0", "StopWork", "Release"}));
    EXPECT_EQ(state.DGPSSettings(), nullptr);
}

// The result is whole days since 1899-12-30 plus the fraction of the day, with seconds cut toward
// zero: 06:00:00.999 gives .25. Any field out of range, or a NaN, gives 0.
TEST(ReceiverStateDates, ToOleDate)
{
    const struct {
        const char* legend;
        Time_Str time;
        double expected;  // hand-worked days since 1899-12-30
    } rows[] = {
        {"noon of 2000-01-01", {2000, 1, 1, 12, 0, 0.0}, 36526.5},
        {"seconds cut toward zero", {2000, 1, 1, 6, 0, 0.999}, 36526.25},
        {"1900-01-01", {1900, 1, 1, 0, 0, 0.0}, 2.0},
        {"18:00:00 of 2024-02-29", {2024, 2, 29, 18, 0, 0.0}, 45351.75},
        {"month 0 (before any time)", {0, 0, 0, 0, 0, 0.0}, 0.0},
        {"hour 24 of a time-zone shift", {2024, 1, 1, 24, 0, 0.0}, 0.0},
        {"29 February of a common year", {2023, 2, 29, 0, 0, 0.0}, 0.0},
        {"negative year", {-1, 1, 1, 0, 0, 0.0}, 0.0},
        {"year beyond 16 bits", {65536 + 2000, 1, 1, 0, 0, 0.0}, 0.0},
        {"seconds not a number", {2000, 1, 1, 0, 0, std::nan("")}, 0.0},
        {"seconds 60", {2000, 1, 1, 0, 0, 60.0}, 0.0},
    };
    for (const auto& row : rows)
        EXPECT_DOUBLE_EQ(CReceiverState::ToOleDate(row.time), row.expected) << row.legend;
}

TEST_F(StateTest, DebugLogThroughTheState)
{
    TempFolder folder;
    const std::string path = folder.path() + "/receiver.log";
    const std::u16string wide(path.begin(), path.end());
    // Writes made before enabling and after disabling are dropped. DisableDebugLog returns true
    // even when the log is already off.
    state.WriteDebugLog(u"dropped while off");
    ASSERT_TRUE(state.EnableDebugLog(wide.c_str()));
    state.WriteDebugLog(std::u16string(1000, u'a'));
    state.WriteDebugLog(u"100% done");
    EXPECT_TRUE(state.DisableDebugLog());
    EXPECT_TRUE(state.DisableDebugLog());
    state.WriteDebugLog(u"dropped again");

    const std::string text = ReadTestFile(path);
    std::vector<std::string> lines;
    // Splits the file on CR LF. Any text after the last CR LF is not collected.
    for (size_t pos = 0, end; (end = text.find("\r\n", pos)) != std::string::npos; pos = end + 2)
        lines.push_back(text.substr(pos, end - pos));
    ASSERT_EQ(lines.size(), 4u);
    // Each line starts with a 21-character prefix. A 1000-character message is split into two
    // 500-character pieces plus an empty third line, and "%" is written as is.
    EXPECT_EQ(lines[0].substr(21), std::string(500, 'a'));
    EXPECT_EQ(lines[1].substr(21), std::string(500, 'a'));
    EXPECT_EQ(lines[2].size(), 21u) << "the last piece of 1000 characters is empty";
    EXPECT_EQ(lines[3].substr(21), "100% done");
    // A null path fails.
    EXPECT_FALSE(state.EnableDebugLog(nullptr));
}

}  // namespace
