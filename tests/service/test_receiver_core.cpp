// The receiver core against a simulated receiver on a pseudo-terminal (COM7
// names the terminal through the registry store): starting and stopping
// tracking, the board initialisation it sends, the values a recorded NMEA
// stream yields in the receiver state, command lines and correction-input
// commands as bytes on the line, and stopping from an event handler that
// runs on the parser thread.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/Em_Gnss.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "service/BoardCommandLine.h"
#include "service/CReceiverCore.h"
#include "service/EmGnss_Receiver.h"
#include "service/ReceiverTexts.h"
#include "tests/engine/dollar_frame_builder.h"
#include "tests/support/PurgeLog.h"
#include "tests/support/RecordingEventSink.h"
#include "tests/support/SimulatedReceiver.h"
#include "tests/support/Wait.h"
#include "tools/simulator/ReceiverSimulator.h"
#include "xml/CXmlDoc.h"

using namespace Tessary2011::VnParse;
using namespace Tessary2011::VnDevice;
using namespace std::chrono_literals;
using tessary::sim::Bytes;
using tessary::sim::Pacing;
using tessary::sim::ReceiverSimulator;
using Clock = std::chrono::steady_clock;

namespace {

constexpr BYTE kPort = 7;

std::string DataPath(const std::string& name) { return std::string(TESSARY_TEST_DATA) + "/" + name; }

using tessary::test::PurgeLog;
using tessary::test::WaitFor;

std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

// n bytes (a multiple of 4) of 4-byte big-endian counters 0, 1, 2 ...
std::string Numbered(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i + 4 <= n; i += 4) {
        const uint32_t c = static_cast<uint32_t>(i / 4);
        s[i] = static_cast<char>(c >> 24);
        s[i + 1] = static_cast<char>(c >> 16);
        s[i + 2] = static_cast<char>(c >> 8);
        s[i + 3] = static_cast<char>(c);
    }
    return s;
}

uint32_t CounterAt(const std::string& s, size_t at)
{
    uint32_t c = 0;
    for (size_t k = 0; k < 4; ++k)
        c = c << 8 | static_cast<unsigned char>(s[at + k]);
    return c;
}

// The sum of the byte counts on the debug-log lines that start with `prefix`.
size_t DroppedBytes(const std::string& log, const std::string& prefix)
{
    size_t sum = 0;
    for (size_t at = log.find(prefix); at != std::string::npos; at = log.find(prefix, at + prefix.size()))
        sum += std::strtoul(log.c_str() + at + prefix.size(), nullptr, 10);
    return sum;
}

// Position of `what` in `in` at or after `from`; npos when absent.
size_t Find(const std::string& in, const std::string& what, size_t from = 0)
{
    return what.empty() ? from : in.find(what, from);
}

// An NMEA sentence with its checksum (XOR of the bytes between $ and *).
std::string Nmea(const std::string& body)
{
    unsigned sum = 0;
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

// The bytes of engine-built command records, in order.
std::string RecordBytes(const std::vector<_STR_CMD>& records)
{
    std::string out;
    for (const auto& r : records)
        out.append(reinterpret_cast<const char*>(r.data), r.length);
    return out;
}

// The core opens the port as a Bluetooth serial port (link status 2, board
// port n - 1), which some command builders encode.
void LinkAsTheCoreOpensIt(Em_Gnss& engine)
{
    engine.Set_Com_Status(COM_STATUS_BLUETOOTH);
    engine.SetOutputPort(kPort - 1);
}

// What the start sends before any board reset: mode switch and board
// initialisation as the engine builds them for this maker and board.
std::string StartCommands(GNSS_MANUFACTURER maker, MAINBD_OEM_TYPE board, int mode)
{
    Em_Gnss engine(maker, MAINBD_NOVATEL);
    engine.Reset_GnsMd(board);
    LinkAsTheCoreOpensIt(engine);
    std::vector<_STR_CMD> records;
    engine.Get_TmMdl(records, mode);
    engine.Get_Gnss_Inite(records);
    return RecordBytes(records);
}

// Engine-built bytes of one command method for this board.
template <class Build>
std::string EngineBytes(MAINBD_OEM_TYPE board, Build build)
{
    Em_Gnss engine(GNSS_MANUFACTURER_OTHER, MAINBD_NOVATEL);
    engine.Reset_GnsMd(board);
    LinkAsTheCoreOpensIt(engine);
    std::vector<_STR_CMD> records;
    build(engine, records);
    return RecordBytes(records);
}

using Recorded = tessary::test::RecordedEvent;
using RecordingSink = tessary::test::RecordingEventSink;

class ReceiverCoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(m_receiver.Open(&error)) << error;
        m_sink = std::make_unique<RecordingSink>(m_core->State());
        m_core->SetEventSink(m_sink.get());
        std::u16string logPath = tessary::Utf8ToUtf16((m_folder / "debug.log").string());
        ASSERT_TRUE(m_core->State().EnableDebugLog(logPath.c_str()));
    }

    void TearDown() override { m_receiver.Stop(); }

    // The hand-written profile of that name.
    void LoadProfile(const char16_t* name)
    {
        DeviceProfileLoader::Places places{m_folder.string(), m_folder.string()};
        DeviceProfileLoader loader(m_core->Profile(), places);
        ASSERT_TRUE(loader.LoadPlainFile(DataPath("core/Device.xml"), name));
        ASSERT_EQ(m_core->Profile().nameplate, 1u);
    }

    std::string Log()
    {
        std::ifstream in(m_folder / "debug.log", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string Received() { return Str(m_sim.Received()); }

    // Waits until the simulator has received `what` (after `from`).
    bool WaitReceived(const std::string& what, size_t from = 0, std::chrono::milliseconds bound = 5000ms)
    {
        return WaitFor([&] { return Find(Received(), what, from) != std::string::npos; }, bound);
    }

    // The start writes the mode switch and then the board's initialisation;
    // the mode switch's maker reset makes the writer thread re-initialise the
    // board (unlog unless a raw-data callback is set, initialisation when
    // ExecuteInit is on, then the profile's autonomous commands). The two
    // run on different threads, so on a loaded machine the start's
    // initialisation may come before, inside or after the re-initialisation.
    // Waits until everything is there and checks what holds in every order.
    void ExpectStartAndReinitialisation(bool unlog, bool init)
    {
        const std::string startCommands = StartCommands(GNSS_MANUFACTURER_OTHER, MAINBD_NOVATEL, 1);
        const std::string initOnly = EngineBytes(MAINBD_NOVATEL, [](Em_Gnss& e, auto& r) { e.Get_Gnss_Inite(r); });
        const std::string unlogBytes =
            EngineBytes(MAINBD_NOVATEL, [](Em_Gnss& e, auto& r) { e.Send_Gnss_UnlogData(r); });
        const std::string autonomous = "FIX NONE\r\nRTKSOURCE NONE\r\n";
        ASSERT_FALSE(initOnly.empty());
        ASSERT_FALSE(unlogBytes.empty());
        ASSERT_EQ(startCommands.compare(startCommands.size() - initOnly.size(), initOnly.size(), initOnly), 0);
        const std::string modeSwitch = startCommands.substr(0, startCommands.size() - initOnly.size());
        const size_t inits = init ? 2 : 1;
        const size_t total =
            startCommands.size() + (init ? initOnly.size() : 0) + (unlog ? unlogBytes.size() : 0) + autonomous.size();
        ASSERT_TRUE(WaitFor([&] { return Received().size() >= total; }, 15000ms)) << Received();

        const std::string all = Received();
        EXPECT_EQ(all.size(), total) << all;
        EXPECT_EQ(all.compare(0, modeSwitch.size(), modeSwitch), 0) << "the mode switch goes first: " << all;
        EXPECT_EQ(Occurrences(all, initOnly), inits) << all;
        EXPECT_EQ(Occurrences(all, unlogBytes), unlog ? 1u : 0u) << all;
        ASSERT_EQ(Occurrences(all, autonomous), 1u) << all;
        const size_t autonomousAt = all.find(autonomous);
        const size_t unlogAt = all.find(unlogBytes);
        if (unlog) {
            EXPECT_LT(unlogAt, autonomousAt) << "the unlog comes before the autonomous commands: " << all;
        }
        if (init) {
            // The re-initialisation's own initialisation lies between its
            // unlog (or the mode switch) and its autonomous commands.
            const size_t from = unlog ? unlogAt + unlogBytes.size() : modeSwitch.size();
            EXPECT_LT(all.find(initOnly, from), autonomousAt) << all;
        }
    }

    // Waits until the NovAtel profile's start and the re-initialisation
    // after the mode switch's reset have both been written (two
    // initialisations and the autonomous commands), so that later checks
    // see only their own commands.
    bool WaitNovatelStartSettled()
    {
        const std::string initOnly = EngineBytes(MAINBD_NOVATEL, [](Em_Gnss& e, auto& r) { e.Get_Gnss_Inite(r); });
        return WaitFor(
            [&] {
                const std::string all = Received();
                return Occurrences(all, initOnly) >= 2 &&
                       all.find("FIX NONE\r\nRTKSOURCE NONE\r\n") != std::string::npos;
            },
            15000ms);
    }

    static size_t Occurrences(const std::string& in, const std::string& what)
    {
        size_t n = 0;
        for (size_t at = in.find(what); at != std::string::npos; at = in.find(what, at + what.size()))
            ++n;
        return n;
    }

    tessary::test::SimulatedReceiver m_receiver{"tessary-core"};
    const std::filesystem::path m_folder{m_receiver.folder.path()};
    ReceiverSimulator& m_sim = m_receiver.sim;
    std::unique_ptr<CReceiverCore>& m_core = m_receiver.core;
    std::unique_ptr<RecordingSink> m_sink;
};

// ---------------------------------------------------------------------------
// Starting and stopping
// ---------------------------------------------------------------------------

TEST_F(ReceiverCoreTest, StartWithoutProfileFiresDeviceTypeErrorOnlyOnCallerThread)
{
    m_sim.Start();
    ASSERT_EQ(m_core->Profile().nameplate, 0u);
    EXPECT_FALSE(m_core->StartTracking());

    auto events = m_sink->All();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "Error");
    EXPECT_EQ(events[0].values[0], double(DeviceTypeError));
    std::u16string text;
    GetErrorCodeString(text, DeviceTypeError);
    EXPECT_EQ(events[0].text, tessary::Utf16ToUtf8(text));
    EXPECT_EQ(events[0].thread, std::this_thread::get_id());

    EXPECT_FALSE(m_core->IsPortOpen());
    EXPECT_EQ(EmGnss_ActiveThreads(), 0u);
    EXPECT_EQ(m_sim.ReceivedCount(), 0u);
    // Nothing else ran: no close and no open line.
    EXPECT_EQ(Log().find("Port:"), std::string::npos) << Log();
}

TEST_F(ReceiverCoreTest, StartOpensPortAndInitialisesBoardInOrder)
{
    LoadProfile(u"NovatelRover");
    m_sim.Start();
    ASSERT_TRUE(m_core->StartTracking());
    EXPECT_TRUE(m_core->IsPortOpen());

    std::string log = Log();
    size_t close = log.find("Close Port:7 Baud:115200 Manufacturer:1 OEM:2 Failed");
    size_t open = log.find("Open Port:7 Baud:115200 Manufacturer:1 OEM:2 OK");
    ASSERT_NE(close, std::string::npos) << log;  // the StopTracking of step 1
    ASSERT_NE(open, std::string::npos) << log;
    EXPECT_LT(close, open);

    // Mode switch and initialisation; after the mode switch's maker reset,
    // the re-initialisation: unlog, initialisation, autonomous commands.
    ExpectStartAndReinitialisation(true, true);

    // The state was reset: GPS status NoOperation until data flow.
    EXPECT_EQ(m_sink->Count("Error"), 0u);
}

TEST_F(ReceiverCoreTest, TrimbleBoardGetsInitialisationPacketAfterInitCommands)
{
    LoadProfile(u"TrimbleRover");
    m_sim.Start();
    ASSERT_TRUE(m_core->StartTracking());
    const std::string packet("\x02\x00\xA2\x02\x1A\x02\xC0\x03", 8);
    const std::string init = StartCommands(GNSS_MANUFACTURER_OTHER, MAINBD_TRIMBLE, 1);
    const std::string initOnly = EngineBytes(MAINBD_TRIMBLE, [](Em_Gnss& e, auto& r) { e.Get_Gnss_Inite(r); });
    ASSERT_FALSE(initOnly.empty());
    ASSERT_EQ(init.compare(init.size() - initOnly.size(), initOnly.size(), initOnly), 0);
    const std::string modeSwitch = init.substr(0, init.size() - initOnly.size());
    ASSERT_TRUE(WaitReceived(packet)) << Received().size();
    // The start writes mode switch, initialisation and the packet; the
    // re-initialisation after the mode switch's reset runs on the writer
    // thread and may come in between on a loaded machine.
    const std::string all = Received();
    EXPECT_EQ(all.compare(0, modeSwitch.size(), modeSwitch), 0) << "the mode switch goes first";
    const size_t packetAt = all.find(packet);
    const size_t initAt = all.find(initOnly, modeSwitch.size());
    EXPECT_LT(initAt, packetAt) << "the packet follows the initialisation";
    EXPECT_NE(Log().find("Open Port:7 Baud:38400 Manufacturer:1 OEM:1 OK"), std::string::npos);
}

TEST_F(ReceiverCoreTest, PortThatCannotOpenReportsFalseAndLogsFailed)
{
    LoadProfile(u"NovatelRover");
    m_core->Profile().port = 9;
    tessary::RegPutString(HKEY_LOCAL_MACHINE,
                          u"Software\\Tessary\\Ports",
                          u"COM9",
                          tessary::Utf8ToUtf16((m_folder / "no-such-device").string()));
    EXPECT_FALSE(m_core->StartTracking());
    EXPECT_FALSE(m_core->IsPortOpen());
    EXPECT_NE(Log().find("Open Port:9 Baud:115200 Manufacturer:1 OEM:2 Failed"), std::string::npos) << Log();
    EXPECT_EQ(m_sink->Count("Error"), 0u);
    // The device object left behind goes with the next stop.
    EXPECT_TRUE(m_core->StopTracking());
    EXPECT_NE(Log().find("Close Port:9 Baud:115200 Manufacturer:1 OEM:2 OK"), std::string::npos);
}

TEST_F(ReceiverCoreTest, StopEndsEveryDeviceThreadAndReportsWhetherADeviceWasClosed)
{
    LoadProfile(u"NovatelRover");
    m_sim.Start();
    ASSERT_TRUE(m_core->StartTracking());
    ASSERT_TRUE(m_core->StartTracking());  // the second start closes the first device
    std::string log = Log();
    size_t firstOpen = log.find("Open Port:7 Baud:115200 Manufacturer:1 OEM:2 OK");
    size_t closeOk = log.find("Close Port:7 Baud:115200 Manufacturer:1 OEM:2 OK");
    ASSERT_NE(closeOk, std::string::npos) << log;
    EXPECT_LT(firstOpen, closeOk);
    EXPECT_NE(log.find("Open Port", closeOk), std::string::npos);

    EXPECT_TRUE(m_core->StopTracking());
    EXPECT_FALSE(m_core->IsPortOpen());
    EXPECT_TRUE(WaitFor([] { return EmGnss_ActiveThreads() == 0; }));
    EXPECT_FALSE(m_core->StopTracking());
    EXPECT_NE(Log().find("Close Port:7 Baud:115200 Manufacturer:1 OEM:2 Failed", closeOk), std::string::npos);
}

TEST_F(ReceiverCoreTest, StopFromEventHandlerOnParserThreadDoesNotDeadlock)
{
    LoadProfile(u"NmeaRover");
    ASSERT_TRUE(
        m_sim.LoadStream(DataPath("streams/demo_rover.nmea"), Pacing{Pacing::Kind::BytesPerSecond, 20000}, true));
    std::atomic<int> stops{0};
    std::atomic<bool> stopResult{false};
    std::atomic<bool> stopReturned{false};
    std::atomic<size_t> eventsAtStop{0};
    std::thread::id handlerThread;
    m_sink->onPosition = [&] {
        if (stops++ == 0) {
            handlerThread = std::this_thread::get_id();
            stopResult = m_core->StopTracking();
            eventsAtStop = m_sink->All().size();
            stopReturned = true;
        }
    };
    m_sim.Start();
    ASSERT_TRUE(m_core->StartTracking());
    ASSERT_TRUE(WaitFor([&] { return stopReturned.load(); }, 10000ms));
    EXPECT_FALSE(m_core->IsPortOpen());
    EXPECT_TRUE(stopResult.load());
    EXPECT_NE(handlerThread, std::this_thread::get_id());
    EXPECT_TRUE(WaitFor([] { return EmGnss_ActiveThreads() == 0; }));
    // The rest of the update that was running reported nothing more.
    EXPECT_EQ(m_sink->All().size(), eventsAtStop.load());
    // Tracking can start again afterwards.
    m_sink->onPosition = nullptr;
    EXPECT_TRUE(m_core->StartTracking());
    EXPECT_TRUE(m_core->IsPortOpen());
}

// The device layer's drain margin for one test: a minute, so that only a
// fault, never a slow machine, ends a drain by its bound.
class GenerousDrainMargin {
public:
    GenerousDrainMargin() : m_saved(GetEmGnssTimings())
    {
        EmGnss_Timings t = m_saved;
        t.drainMarginMs = 60000;
        SetEmGnssTimings(t);
    }
    ~GenerousDrainMargin() { SetEmGnssTimings(m_saved); }

private:
    EmGnss_Timings m_saved;
};

// A log/unlog board's output programming as the settings program sends it
// when tracking stops: nine command lines, each a record with the plain
// data's 100 ms after it, the save command last.
const char16_t* const kStopProgramming[] = {u"UNLOGALL THISPORT\r\n",
                                            u"RTKTIMEOUT 10\r\n",
                                            u"PSRDIFFTIMEOUT 10\r\n",
                                            u"LOG RANGECMPB ONTIME 5.000000\r\n",
                                            u"LOG GPGGA ONTIME 1.0\r\n",
                                            u"LOG GPGSV ONTIME 5.0\r\n",
                                            u"LOG GPRMC ONTIME 1.0\r\n",
                                            u"LOG GPGSA ONTIME 1.0\r\n",
                                            u"SAVECONFIG\r\n"};

// The programming is queued and tracking ends at once, in each way the
// component closes its port: a stop (the connection screen's disconnect, the
// exit), a restart of tracking, and the core's end (the Receiver object
// released). The board gets every line, the save command included, before
// the port closes; after a restart the new start's commands follow. The
// drain completed, so the close discards only the port's receive queue and
// leaves what the port still holds to be sent (on a real line at a low baud,
// the tail of the save command). The core's end comes last: it ends the
// fixture's core.
TEST_F(ReceiverCoreTest, TrackingThatEndsWritesWhatWasQueuedForTheBoardFirst)
{
    const GenerousDrainMargin margin;
    std::string programming;
    for (const char16_t* line : kStopProgramming)
        programming += tessary::Utf16ToUtf8(line);
    const std::string restartFirst = StartCommands(GNSS_MANUFACTURER_OTHER, MAINBD_NOVATEL, 1);
    enum class End { Stop, Restart, CoreEnd };
    struct Case {
        const char* legend;
        End end;
    } cases[] = {{"stop", End::Stop}, {"restart", End::Restart}, {"the core's end", End::CoreEnd}};
    LoadProfile(u"NovatelRover");
    m_sim.Start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        m_sim.ClearReceived();
        ASSERT_TRUE(m_core->StartTracking());
        ASSERT_TRUE(WaitNovatelStartSettled()) << Received();
        m_sim.ClearReceived();
        for (const char16_t* line : kStopProgramming)
            m_core->SendCommandLine(line, false);
        PurgeLog purges;
        switch (c.end) {
        case End::Stop: EXPECT_TRUE(m_core->StopTracking()); break;
        case End::Restart: EXPECT_TRUE(m_core->StartTracking()); break;
        case End::CoreEnd: m_core.reset(); break;
        }
        const std::vector<DWORD> purged = purges.Flags();
        ASSERT_FALSE(purged.empty());
        EXPECT_EQ(purged.front(), PurgeLog::kReceive) << "the close keeps what the port holds";
        if (c.end != End::Restart) {
            EXPECT_EQ(purged.size(), 1u);
        }
        const std::string expected = c.end == End::Restart ? programming + restartFirst : programming;
        EXPECT_TRUE(WaitFor([&] { return Received().size() >= expected.size(); }, 10000ms)) << Received();
        const std::string all = Received();
        EXPECT_EQ(all.substr(0, expected.size()), expected);
        if (c.end != End::Restart) {
            EXPECT_EQ(all, expected) << "nothing after the close";
        }
        EXPECT_EQ(Log().find("queued commands not all written"), std::string::npos) << Log();
        if (c.end == End::Restart) {
            EXPECT_TRUE(m_core->StopTracking());
        }
    }
}

// The receiver is unplugged while half a minute of commands waits for the
// port: the stop is not held by them, whether the device layer has noticed
// the lost port yet or not (judged against 15 s, half of what the writer
// would still take, however busy the machine), and the lost port's close
// discards whatever the port still held.
TEST_F(ReceiverCoreTest, AStopAfterTheReceiverWasUnpluggedIsNotHeldByTheQueue)
{
    const GenerousDrainMargin margin;
    LoadProfile(u"NovatelRover");
    auto unplugged = std::make_unique<ReceiverSimulator>();
    ASSERT_TRUE(unplugged->Open());
    unplugged->Start();
    ASSERT_TRUE(tessary::test::MapPortToSimulator(*unplugged, 8));
    m_core->Profile().port = 8;
    ASSERT_TRUE(m_core->StartTracking());
    for (int i = 0; i < 300; ++i)
        m_core->SendCommandLine(u"LOG GPGGA ONTIME 1.0\r\n", false);
    PurgeLog purges;
    unplugged.reset();
    const auto start = Clock::now();
    EXPECT_TRUE(m_core->StopTracking());
    EXPECT_LT(Clock::now() - start, 15s);
    EXPECT_FALSE(m_core->IsPortOpen());
    EXPECT_EQ(purges.Flags(), std::vector<DWORD>{PurgeLog::kTransmit | PurgeLog::kReceive});
}

// ---------------------------------------------------------------------------
// Values from a recorded stream
// ---------------------------------------------------------------------------

// The streams loop: the start's mode switch and board reset empty the
// engine's input, so a stream played once could be gone before parsing.
const Pacing kLoopPace{Pacing::Kind::BytesPerSecond, 20000};

TEST_F(ReceiverCoreTest, RecordedStreamYieldsDegreesAndScaledPrecision)
{
    LoadProfile(u"NmeaRover");  // Scale 2.0
    ASSERT_TRUE(m_sim.LoadStream(DataPath("device/rover_3epochs.nmea"), kLoopPace, true));
    m_sim.Start();
    ASSERT_TRUE(m_core->StartTracking());

    // The three epochs: ddmm.mmmmmmmm N, dddmm.mmmmmmmm E, altitude + 9.871 m geoid.
    const double epochs[3][3] = {
        {31.0 + 13.82499600 / 60.0, 121.0 + 28.42584797 / 60.0, 12.514 + 9.871},
        {31.0 + 13.82504990 / 60.0, 121.0 + 28.42584744 / 60.0, 12.517 + 9.871},
        {31.0 + 13.82510378 / 60.0, 121.0 + 28.42584587 / 60.0, 12.520 + 9.871},
    };
    auto epochOf = [&](const Recorded& p) {
        for (int e = 0; e < 3; ++e) {
            if (std::abs(p.values[0] - epochs[e][0]) < 1e-9 && std::abs(p.values[1] - epochs[e][1]) < 1e-9 &&
                std::abs(p.values[2] - epochs[e][2]) < 1e-9)
                return e;
        }
        return -1;
    };
    ASSERT_TRUE(WaitFor(
        [&] {
            for (const auto& p : m_sink->Named("Pos"))
                if (epochOf(p) == 2)
                    return true;
            return false;
        },
        10000ms));
    ASSERT_TRUE(WaitFor([&] { return m_sink->Count("Precision") >= 1 && m_sink->Count("Dops") >= 1; }));
    for (const auto& p : m_sink->Named("Pos")) {
        EXPECT_GE(epochOf(p), 0) << p.values[0] << " " << p.values[1] << " " << p.values[2];
        EXPECT_NE(p.thread, std::this_thread::get_id());  // parser thread
    }

    // GST: latitude error 0.012 m, longitude error 0.013 m, height 0.024 m;
    // horizontal sqrt(0.012^2 + 0.013^2) = 0.0176918 m, times 2.0.
    for (const auto& prec : m_sink->Named("Precision")) {
        EXPECT_NEAR(prec.values[0], 2.0 * 0.017691806, 1e-8);
        EXPECT_NEAR(prec.values[1], 0.024, 1e-12);
    }
    // Every position update that reached the client logged the
    // differential age of its fix, as the engine gives it.
    const std::string agePrefix = ToSystemCodePage(u"\u5dee\u5206\u65f6\u5ef6\uff1a ");
    // The line of an update may be written just after its event reached
    // the client, so wait (bounded) for the log to catch up.
    const size_t positions = m_sink->Count("Pos");
    std::string log;
    size_t ageLines = 0;
    WaitFor([&] {
        log = Log();
        ageLines = 0;
        for (size_t at = log.find(agePrefix); at != std::string::npos; at = log.find(agePrefix, at + 1))
            ++ageLines;
        return ageLines >= positions;
    });
    EXPECT_GE(ageLines, positions) << log;

    // GSA: PDOP 1.1, HDOP 0.6, VDOP 0.9.
    for (const auto& dops : m_sink->Named("Dops")) {
        EXPECT_DOUBLE_EQ(dops.values[0], 1.1);
        EXPECT_DOUBLE_EQ(dops.values[1], 0.6);
        EXPECT_DOUBLE_EQ(dops.values[2], 0.9);
    }
}

TEST_F(ReceiverCoreTest, LargeDopsAndPrecisionsClampedAt99BeforeScale)
{
    LoadProfile(u"NmeaRover");  // Scale 2.0
    std::string stream;
    for (int epoch = 0; epoch < 3; ++epoch) {
        char t[16];
        std::snprintf(t, sizeof t, "0800%02d.00", epoch);
        stream += Nmea(std::string("GNGGA,") + t + ",3113.82499600,N,12128.42584797,E,1,08,9.9,12.514,M,9.871,M,,");
        stream += Nmea("GNGSA,A,3,02,05,12,15,,,,,,,,,150.0,120.0,100.5");
        stream += Nmea(std::string("GNGST,") + t + ",0.5,1.0,1.0,0.0,150.0,0.0,150.0");
    }
    m_sim.SetStream(Bytes(stream.begin(), stream.end()), kLoopPace, true);
    m_sim.Start();
    ASSERT_TRUE(m_core->StartTracking());
    ASSERT_TRUE(WaitFor([&] { return m_sink->Count("Precision") >= 1 && m_sink->Count("Dops") >= 1; }, 10000ms));
    auto prec = m_sink->Named("Precision").back();
    EXPECT_DOUBLE_EQ(prec.values[0], 198.0);  // 99.0 x 2.0
    EXPECT_DOUBLE_EQ(prec.values[1], 99.0);
    auto dops = m_sink->Named("Dops").back();
    EXPECT_DOUBLE_EQ(dops.values[0], 99.0);
    EXPECT_DOUBLE_EQ(dops.values[1], 99.0);
    EXPECT_DOUBLE_EQ(dops.values[2], 99.0);
}

TEST_F(ReceiverCoreTest, ShorterGgaSentenceDoesNotKeepTailOfLongerOne)
{
    LoadProfile(u"NmeaRover");
    const std::string longGga =
        Nmea("GNGGA,080000.00,3113.82499600000,N,12128.42584797000,E,4,21,0.6,12.514,M,9.871,M,1.0,0012");
    const std::string shortGga = Nmea("GPGGA,080001,3113.8,N,12128.4,E,1,05,1.0,12.5,M,9.9,M,,");
    std::string stream = longGga + longGga + shortGga;
    m_sim.SetStream(Bytes(stream.begin(), stream.end()), kLoopPace, true);
    m_sim.Start();
    ASSERT_TRUE(m_core->StartTracking());
    ASSERT_TRUE(WaitFor(
        [&] {
            size_t shorter = 0;
            for (const auto& g : m_sink->Named("Gga"))
                if (g.text.rfind("$GPGGA", 0) == 0)
                    ++shorter;
            return shorter >= 2;
        },
        10000ms));
    // Every report is one sentence as stored (possibly with its line end),
    // never the short one followed by the tail of the long one.
    for (const auto& g : m_sink->Named("Gga")) {
        const std::string& sent = g.text.rfind("$GPGGA", 0) == 0 ? shortGga : longGga;
        EXPECT_EQ(g.text.substr(0, sent.size() - 2), sent.substr(0, sent.size() - 2));
        EXPECT_LE(g.text.size(), sent.size()) << g.text;
    }
}

// ---------------------------------------------------------------------------
// Command lines
// ---------------------------------------------------------------------------

TEST_F(ReceiverCoreTest, CommandLinesArriveAsExactBytes)
{
    LoadProfile(u"NmeaRover");
    m_sim.Start();
    ASSERT_TRUE(m_core->StartTracking());
    struct Case {
        const char* legend;
        std::u16string line;
        bool hex;
        std::string bytes;
    } cases[] = {
        {"text with escaped CR LF", u"LOG COM1 GPGGA ONTIME 1\\r\\n", false, "LOG COM1 GPGGA ONTIME 1\r\n"},
        {"text without line end", u"UNLOGALL", false, "UNLOGALL"},
        {"Trimble initialisation packet",
         u"02 00 A2 02 1A 02 C0 03",
         true,
         std::string("\x02\x00\xA2\x02\x1A\x02\xC0\x03", 8)},
        {"small hex letters", u"2a 0d 0A", true, "\x2A\x0D\x0A"},
    };
    for (const auto& c : cases) {
        m_sim.ClearReceived();
        m_core->SendCommandLine(c.line, c.hex);
        ASSERT_TRUE(WaitFor([&] { return m_sim.ReceivedCount() >= c.bytes.size(); })) << c.legend;
        // Nothing else is queued while no reset runs; allow the writer to
        // finish a record that was under way.
        EXPECT_NE(Received().find(c.bytes), std::string::npos) << c.legend;
    }
    EXPECT_NE(Log().find("Command LOG COM1 GPGGA ONTIME 1\r\n"), std::string::npos);
    EXPECT_EQ(Log().find("Command 02 00"), std::string::npos);  // hex lines are not logged

    // Empty text sends nothing; neither does anything while not tracking.
    ASSERT_TRUE(m_core->StopTracking());
    m_sim.ClearReceived();
    m_core->SendCommandLine(u"UNLOGALL", false);
    m_core->SendCommandLine(u"", false);
    EXPECT_EQ(m_sim.ReceivedCount(), 0u);
}

TEST_F(ReceiverCoreTest, CorrectionCommandsChosenByFormatFromProfile)
{
    LoadProfile(u"NovatelRover");
    m_sim.Start();
    ASSERT_TRUE(m_core->StartTracking());
    // Let the start and its re-initialisation finish first.
    ASSERT_TRUE(WaitNovatelStartSettled()) << Received();

    struct Case {
        const char* legend;
        std::u16string format;
        std::string bytes;
    } cases[] = {
        {"RTCM 3.0 selects RTCM3", u"RTCM 3.0", "INTERFACEMODE THISPORT RTCMV3 NOVATEL\r\nRTKSOURCE RTCMV3 ANY\r\n"},
        {"unknown format selects the first entry", u"RTCM 2.3", "INTERFACEMODE THISPORT CMR NONE\r\n"},
        {"small letters and comma list",
         u"rtcm 3.0, GPS+GLO",
         "INTERFACEMODE THISPORT RTCMV3 NOVATEL\r\nRTKSOURCE RTCMV3 ANY\r\n"},
    };
    for (const auto& c : cases) {
        m_sim.ClearReceived();
        m_core->SendCorrectionCommands(c.format);
        ASSERT_TRUE(WaitReceived(c.bytes)) << c.legend << ": " << Received();
        EXPECT_EQ(Received(), c.bytes) << c.legend;
    }
    m_sim.ClearReceived();
    m_core->SendAutonomousCommands();
    ASSERT_TRUE(WaitReceived("FIX NONE\r\nRTKSOURCE NONE\r\n"));
    EXPECT_EQ(Received(), "FIX NONE\r\nRTKSOURCE NONE\r\n");
}

// A caster far faster than the port (38400 baud, 3840 bytes a second at 10
// bits a byte): 1 MiB of corrections in blocks of 2048 bytes, then the
// autonomous commands, as a source's stop sends them. The backlog never holds
// more than 5 s of the port (19200 bytes); what is dropped is counted in the
// debug log, byte for byte; the stop lets at most the newest 1 s (3840 bytes)
// go before the commands. The stream is numbered (a 4-byte counter at every
// fourth byte), so the board's bytes tell which parts of it arrived.
TEST_F(ReceiverCoreTest, FloodOfCorrectionsIsBoundedAndNeverDelaysTheAutonomousCommands)
{
    LoadProfile(u"NovatelRover");
    m_core->Profile().baud = 38400;
    m_sim.Start();
    ASSERT_TRUE(m_core->StartTracking());
    unsigned baud = 0;
    ASSERT_TRUE(m_sim.PortSpeed(baud));
    ASSERT_EQ(baud, 38400u);
    ASSERT_TRUE(WaitNovatelStartSettled()) << Received();
    m_sim.ClearReceived();

    const size_t bound = 38400 / 10 * 5;
    const size_t stopKept = 38400 / 10;
    const std::string flood = Numbered(1 << 20);
    size_t mostQueued = 0;
    for (size_t at = 0; at < flood.size(); at += 2048) {
        m_core->SendDiffData(reinterpret_cast<const BYTE*>(flood.data() + at), 2048);
        mostQueued = std::max(mostQueued, m_core->QueuedCorrectionBytes());
    }
    EXPECT_LE(mostQueued, bound);
    m_core->SendAutonomousCommands();
    const std::string autonomous = "FIX NONE\r\nRTKSOURCE NONE\r\n";
    ASSERT_TRUE(WaitReceived(autonomous, 0, 15000ms)) << Received().size() << " bytes, no autonomous commands";

    const std::string all = Received();
    const size_t at = all.find(autonomous);
    EXPECT_EQ(all.size(), at + autonomous.size()) << "nothing follows the commands";
    // Records are cut at multiples of 512 bytes of the stream, so whole
    // counters arrive, in order, each at most once.
    ASSERT_EQ(at % 4, 0u);
    std::vector<uint32_t> counters;
    for (size_t i = 0; i < at; i += 4)
        counters.push_back(CounterAt(all, i));
    ASSERT_FALSE(counters.empty());
    for (size_t i = 1; i < counters.size(); ++i)
        ASSERT_LT(counters[i - 1], counters[i]) << "byte " << 4 * i;
    EXPECT_EQ(counters.back(), flood.size() / 4 - 1) << "the newest bytes go before the commands";

    const std::string log = Log();
    const size_t droppedByBound = DroppedBytes(log, "Corrections dropped: ");
    const size_t droppedAtStop = DroppedBytes(log, "Corrections dropped before the autonomous commands: ");
    EXPECT_GT(droppedByBound, 0u);
    EXPECT_EQ(at + droppedByBound + droppedAtStop, flood.size()) << "every byte on the port or counted";
    // The stop found more than 1 s queued (unless this thread was held for
    // seconds): what it let through is the unbroken tail of the stream.
    if (droppedAtStop > 0) {
        size_t tail = 1;
        while (tail < counters.size() && counters[counters.size() - tail - 1] + 1 == counters[counters.size() - tail])
            ++tail;
        EXPECT_LE(4 * tail, stopKept);
    }
}

TEST_F(ReceiverCoreTest, TrimbleCorrectionCommandsGoAsHex)
{
    LoadProfile(u"TrimbleRover");
    m_sim.Start();
    ASSERT_TRUE(m_core->StartTracking());
    const std::string autonomous("\x02\x00\x64\x0D\x00\x00\x00\x03\x00\x01\x00\x07\x04\x0A\x00\x00\x81\x03", 18);
    const std::string startPacket("\x02\x00\xA2\x02\x1A\x02\xC0\x03", 8);
    // The start ends with its packet, the re-initialisation with the
    // autonomous commands; they run on two threads, so both are awaited.
    ASSERT_TRUE(WaitReceived(autonomous, 0, 15000ms));
    ASSERT_TRUE(WaitReceived(startPacket, 0, 15000ms));
    m_sim.ClearReceived();
    m_core->SendCorrectionCommands(u"CMR");
    const std::string cmr("\x02\x00\x64\x0D\x00\x00\x00\x03\x00\x01\x00\x07\x04\x0B\x01\x00\x84\x03", 18);
    ASSERT_TRUE(WaitReceived(cmr));
    EXPECT_EQ(Received(), cmr);
}

TEST_F(ReceiverCoreTest, EmptyCorrectionTableQueuesNothing)
{
    LoadProfile(u"NmeaRover");
    m_sim.Start();
    ASSERT_TRUE(m_core->StartTracking());
    m_core->SendCorrectionCommands(u"RTCM 3.0");
    // A marker sent afterwards arrives first and alone.
    m_sim.ClearReceived();
    m_core->SendCommandLine(u"MARK", false);
    ASSERT_TRUE(WaitReceived("MARK"));
    EXPECT_EQ(Received().find("INTERFACEMODE"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Re-initialisation, client callbacks, DGPS work, recording
// ---------------------------------------------------------------------------

TEST_F(ReceiverCoreTest, ExecuteInitOffReinitialisesWithAutonomousCommandsOnly)
{
    LoadProfile(u"NovatelRover");
    ReceiverConfigValues config;
    config.executeInit = 0;
    m_core->ApplyConfig(config);
    m_sim.Start();
    ASSERT_TRUE(m_core->StartTracking());
    // Only the start's own initialisation; the re-initialisation sends no
    // unlog and no second initialisation before the autonomous commands.
    ExpectStartAndReinitialisation(false, false);
}

std::atomic<int> g_rawBlocks{0};
std::atomic<void*> g_rawCore{nullptr};
std::atomic<int> g_ggaFrames{0};
std::atomic<int> g_otherIds{0};

void RawProbe(const BYTE*, uintptr_t length, const void* context, void* core)
{
    if (length > 0 && context == nullptr)
        ++g_rawBlocks;
    g_rawCore = core;
}

void FrameProbe(const BYTE* frame, uintptr_t length, intptr_t id, const void* context)
{
    std::string text(reinterpret_cast<const char*>(frame), length);
    if (context != nullptr)
        return;
    if (text.rfind("$GNGGA", 0) == 0 && id == NMEA_ID_GNGGA)
        ++g_ggaFrames;
    else if (text.rfind("$GNGGA", 0) == 0)
        ++g_otherIds;
}

TEST_F(ReceiverCoreTest, ClientCallbacksSetBeforeStartSeeBlocksAndFrames)
{
    LoadProfile(u"NovatelRover");
    g_rawBlocks = 0;
    g_rawCore = nullptr;
    g_ggaFrames = 0;
    g_otherIds = 0;
    m_core->SetRawDataCallback(reinterpret_cast<void*>(&RawProbe));
    m_core->SetFrameCallback(reinterpret_cast<void*>(&FrameProbe));
    ASSERT_TRUE(m_sim.LoadStream(DataPath("device/rover_3epochs.nmea"), kLoopPace, true));
    m_sim.Start();
    ASSERT_TRUE(m_core->StartTracking());
    ASSERT_TRUE(WaitFor([] { return g_rawBlocks.load() > 0 && g_ggaFrames.load() > 0; }, 10000ms));
    EXPECT_EQ(g_rawCore.load(), static_cast<void*>(m_core.get()));
    EXPECT_EQ(g_otherIds.load(), 0);
    // With the raw callback set, the re-initialisation skips the unlog.
    ExpectStartAndReinitialisation(false, true);

    // A null address registers nothing from the next start on.
    m_core->SetRawDataCallback(nullptr);
    m_core->SetFrameCallback(nullptr);
    ASSERT_TRUE(m_core->StartTracking());
    int blocks = g_rawBlocks.load();
    ASSERT_TRUE(WaitFor([&] { return m_sink->Count("Pos") > 0; }, 10000ms));
    EXPECT_EQ(g_rawBlocks.load(), blocks);
}

// A DGPS settings object that records what the core asks of it.
class FakeDGPS : public DGPSSettingsLink {
public:
    ReceiverDGPSSource GetSource() override { return source; }
    void SetSource(ReceiverDGPSSource s) override
    {
        source = s;
        calls.push_back("source" + std::to_string(int(s)));
    }
    void StopWork() override { calls.push_back("stop"); }
    void Release() override { calls.push_back("release"); }

    ReceiverDGPSSource source = InternetDGPSSource;
    std::vector<std::string> calls;
};
FakeDGPS* g_fakeDgps = nullptr;
DGPSSettingsLink* MakeFakeDGPS() { return g_fakeDgps; }

TEST_F(ReceiverCoreTest, TrackingStopsDgpsWorkAndResetsTheSource)
{
    FakeDGPS fake;
    g_fakeDgps = &fake;
    ASSERT_TRUE(m_core->State().CreateDGPSSettings(&MakeFakeDGPS));
    LoadProfile(u"NmeaRover");
    m_sim.Start();

    EXPECT_FALSE(m_core->StopTracking());  // nothing tracked, DGPS work stopped anyway
    ASSERT_EQ(fake.calls, std::vector<std::string>({"stop"}));

    ASSERT_TRUE(m_core->StartTracking());  // its own stop, then no source
    EXPECT_EQ(fake.calls, std::vector<std::string>({"stop", "stop", "source0"}));
    EXPECT_EQ(m_core->State().GetDGPSStatus(), NoDGPSSource);

    ASSERT_TRUE(m_core->StopTracking());
    EXPECT_EQ(fake.calls.back(), "stop");
    m_core->State().ReleaseDGPSSettings();
    g_fakeDgps = nullptr;
}

TEST_F(ReceiverCoreTest, PpkRecordingReachesEngineWithObservationAndEphemerisRates)
{
    LoadProfile(u"NovatelRover");
    m_sim.Start();
    ASSERT_TRUE(m_core->StartTracking());
    ASSERT_TRUE(WaitNovatelStartSettled()) << Received();

    auto bytes = [](auto build) { return EngineBytes(MAINBD_NOVATEL, build); };
    std::string obs2s = bytes([](Em_Gnss& e, auto& r) { e.Send_Gnss_Obs(r, GNSS_FRQ_2S); });
    std::string eph30s = bytes([](Em_Gnss& e, auto& r) { e.Send_Gnss_Ephemeris(r, GNSS_FRQ_30S); });
    std::string obs5s = bytes([](Em_Gnss& e, auto& r) { e.Send_Gnss_Obs(r, GNSS_FRQ_5S); });
    std::string ephOff = bytes([](Em_Gnss& e, auto& r) { e.Send_Gnss_Ephemeris(r, GNSS_FRQ_OFF); });
    ASSERT_FALSE(obs2s.empty());

    std::u16string file = tessary::Utf8ToUtf16((m_folder / "rover.ppk").string());
    m_sim.ClearReceived();
    EXPECT_TRUE(m_core->SavePPKData(file, true));
    EXPECT_TRUE(m_core->IsPPKRecording());
    ASSERT_TRUE(WaitReceived(obs2s + obs2s + eph30s)) << Received();
    EXPECT_EQ(Received(), obs2s + obs2s + eph30s);

    m_sim.ClearReceived();
    EXPECT_TRUE(m_core->SavePPKData(file, false));
    EXPECT_FALSE(m_core->IsPPKRecording());
    ASSERT_TRUE(WaitReceived(obs5s + ephOff)) << Received();
    EXPECT_EQ(Received(), obs5s + ephOff);
}

TEST_F(ReceiverCoreTest, OwnReceiverAsksForDeviceInformationOnTheSecondReset)
{
    LoadProfile(u"NovatelRover");
    m_core->Profile().isReceiver = 1;
    m_core->Profile().manufacturer = GNSS_MANUFACTURER_TREMO;
    m_core->Profile().oemType = MAINBD_TREMO;
    Em_Gnss engine(GNSS_MANUFACTURER_TREMO, MAINBD_NOVATEL);
    engine.Reset_GnsMd(MAINBD_TREMO);
    LinkAsTheCoreOpensIt(engine);
    std::vector<_STR_CMD> records;
    engine.Get_DeviceInfo(records);
    const std::string request = RecordBytes(records);
    ASSERT_FALSE(request.empty());

    m_sim.Start();
    ASSERT_TRUE(m_core->StartTracking());
    // The start's mode switch ends in one reset report (it arms the
    // request); a second report sends it. No board commands are sent.
    CReceiverCore::OnDeviceState(true, nullptr);
    ASSERT_TRUE(WaitReceived(request, 0, 15000ms))
        << ::testing::PrintToString(Received()) << " want " << ::testing::PrintToString(request);
    EXPECT_EQ(Received().find("FIX NONE"), std::string::npos);
}

// The system-information reply of one of our own receivers: a 128-byte block
// in two SI frames; the hardware code K38M at its start names a Trimble board.
Bytes TrimbleSystemInformation()
{
    Bytes block(128, 0);
    for (int i = 0; i < 128; ++i)
        block[i] = static_cast<uint8_t>(0x80 + i);
    std::memset(block.data(), '.', 10);
    std::memcpy(block.data(), "K38M", 4);
    block[118] = '5';
    return dollar_test::Cat({dollar_test::Reply("SI", Bytes(block.begin(), block.begin() + 100)),
                             dollar_test::Reply("SI", Bytes(block.begin() + 100, block.end()))});
}

TEST_F(ReceiverCoreTest, DeviceInformationNamingTrimbleBoardSwitchesBoardAndRate)
{
    LoadProfile(u"NovatelRover");
    m_core->Profile().isReceiver = 1;
    m_core->Profile().manufacturer = GNSS_MANUFACTURER_TREMO;
    m_core->Profile().oemType = MAINBD_TREMO;
    Em_Gnss engine(GNSS_MANUFACTURER_TREMO, MAINBD_NOVATEL);
    engine.Reset_GnsMd(MAINBD_TREMO);
    LinkAsTheCoreOpensIt(engine);
    std::vector<_STR_CMD> request;
    engine.Get_DeviceInfo(request);
    std::vector<_STR_CMD> rate;
    engine.Set_Gnss_PosFrq(rate, GNSS_FRQ_1HZ);
    ASSERT_FALSE(rate.empty());
    const std::string requestBytes = RecordBytes(request);
    m_sim.AddReply(Bytes(requestBytes.begin(), requestBytes.end()), TrimbleSystemInformation());

    m_sim.Start();
    ASSERT_TRUE(m_core->StartTracking());
    const size_t before = m_sim.ReceivedCount();
    CReceiverCore::OnDeviceState(true, nullptr);  // with the start's own report: the request goes out
    // The reply switches to the Trimble board at 1 s positions.
    ASSERT_TRUE(WaitReceived(RecordBytes(rate), before, 15000ms)) << ::testing::PrintToString(Received());
}

// ---------------------------------------------------------------------------
// The process-wide pointer
// ---------------------------------------------------------------------------

TEST(ReceiverCoreCurrent, NamesNewestCoreAndIsClearedWithIt)
{
    {
        auto a = std::make_unique<CReceiverCore>();
        EXPECT_EQ(CReceiverCore::Current.load(), a.get());
        auto b = std::make_unique<CReceiverCore>();
        EXPECT_EQ(CReceiverCore::Current.load(), b.get());
        a.reset();  // an older core leaves the pointer alone
        EXPECT_EQ(CReceiverCore::Current.load(), b.get());
        b.reset();
        EXPECT_EQ(CReceiverCore::Current.load(), nullptr);
    }
    // Callbacks that arrive with no core do nothing.
    CReceiverCore::OnDeviceMessage(MSG_TYPE_GNSS, 0xFFFFFFFFu, nullptr);
    CReceiverCore::OnDeviceMessage(MSG_TYPE_DEVICE, EM_DEVSTATUS_DEVICEINFO, nullptr);
    CReceiverCore::OnDeviceState(true, nullptr);
    const BYTE bytes[] = {1, 2, 3};
    CReceiverCore::OnRawData(bytes, 3, nullptr);
    CReceiverCore::OnFrameData(bytes, 3, -1, nullptr);
}

TEST(ReceiverCoreCurrent, OperationsWithoutDeviceDoNothing)
{
    CReceiverCore core;
    EXPECT_FALSE(core.IsPortOpen());
    EXPECT_FALSE(core.BreakBoard());
    EXPECT_TRUE(core.SetPPKRecording(true, u"a.ppk"));
    EXPECT_FALSE(core.IsPPKRecording());
    EXPECT_TRUE(core.SavePPKData(u"a.ppk", true));
    EXPECT_TRUE(core.SavePPKData(u"a.ppk", false));
    core.SendDiffData(reinterpret_cast<const BYTE*>("abc"), 3);
    core.SendCorrectionCommands(u"RTCM3");
    core.SetReadData(true);
    core.OnGnssData(0xFFFFFFFFu);
    EXPECT_FALSE(core.StopTracking());
}

}  // namespace
