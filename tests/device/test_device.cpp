// The device layer against a simulated receiver on a pseudo-terminal and
// against a replay file: callbacks with the stream's values, the writer's
// records and delays, the reset handshakes, and stopping in bounded time from
// any thread, a callback on the device's own threads included.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "platform/text.h"
#include "platform/thread_reaper.h"
#include "service/EmGnss_Receiver.h"
#include "tests/engine/dollar_frame_builder.h"
#include "tests/support/PurgeLog.h"
#include "tests/support/TempRegistryFolder.h"
#include "tests/support/Wait.h"
#include "tools/simulator/ReceiverSimulator.h"

using namespace Tessary2011::VnDevice;
using namespace Tessary2011::VnParse;
using namespace std::chrono_literals;
using tessary::sim::Bytes;
using tessary::sim::Pacing;
using tessary::sim::ReceiverSimulator;
using Clock = std::chrono::steady_clock;

namespace {

constexpr GNSS_MANUFACTURER kGeneric = GNSS_MANUFACTURER_OTHER;
constexpr GNSS_MANUFACTURER kOwn = GNSS_MANUFACTURER_TREMO;
constexpr MAINBD_OEM_TYPE kNovatel = MAINBD_NOVATEL;
constexpr MAINBD_OEM_TYPE kTremo = MAINBD_TREMO;
constexpr MAINBD_OEM_TYPE kCommon = MAINBD_COMMON;
constexpr MAINBD_OEM_TYPE kUnicore = MAINBD_UNICORE;
constexpr DWORD kPositionBit = 0x00020000;
constexpr double kPi = 3.14159265358979323846;

std::string DataPath(const char* name) { return std::string(TESSARY_TEST_DATA) + "/" + name; }

using tessary::test::PurgeLog;
using tessary::test::WaitFor;

// A registry store of its own for the whole test program, so that COMn can
// name the simulator's terminal.
class RegistryEnvironment : public ::testing::Environment {
public:
    void SetUp() override { m_folder = std::make_unique<tessary::test::TempRegistryFolder>("tessary-device"); }
    void TearDown() override { m_folder.reset(); }

private:
    std::unique_ptr<tessary::test::TempRegistryFolder> m_folder;
};
const auto* const g_registry = ::testing::AddGlobalTestEnvironment(new RegistryEnvironment);

// The serial record for COMn, with COMn naming `path`.
template <class Param>
Param PortOn(const std::string& path, BYTE n = 7)
{
    tessary::RegPutString(HKEY_LOCAL_MACHINE,
                          u"Software\\Tessary\\Ports",
                          u"COM" + tessary::Utf8ToUtf16(std::to_string(n)),
                          tessary::Utf8ToUtf16(path));
    Param p{};
    p.Port = n;
    p.BaudRate = 115200;
    p.DataBits = 8;
    p.RxQueue = 1024;
    p.TxQueue = 1024;
    return p;
}

// What the callbacks saw.
struct Probe {
    std::atomic<int> messages{0};
    std::atomic<DWORD> flags{0};
    std::atomic<int> rawBlocks{0};
    std::atomic<int> frames{0};
    std::atomic<int> portLost{0};
    std::mutex mutex;
    std::vector<bool> deviceStates;
    std::vector<std::string> frameTexts;
    std::function<void()> onMessage;          // runs on the parser thread
    std::function<void(bool)> onDeviceState;  // runs on the writer thread

    static void Message(Msg_Type type, DWORD f, void* context)
    {
        auto* p = static_cast<Probe*>(context);
        if (type == EMGNSS_MSG_PORT_LOST) {
            ++p->portLost;
            return;
        }
        p->flags |= f;
        ++p->messages;
        if (p->onMessage)
            p->onMessage();
    }
    static void DeviceState(bool changed, void* context)
    {
        auto* p = static_cast<Probe*>(context);
        {
            std::lock_guard<std::mutex> lock(p->mutex);
            p->deviceStates.push_back(changed);
        }
        if (p->onDeviceState)
            p->onDeviceState(changed);
    }
    static void Raw(const BYTE*, DWORD, void* context) { ++static_cast<Probe*>(context)->rawBlocks; }
    static void Frame(const BYTE* frame, DWORD length, LONG, void* context)
    {
        auto* p = static_cast<Probe*>(context);
        std::lock_guard<std::mutex> lock(p->mutex);
        p->frameTexts.emplace_back(reinterpret_cast<const char*>(frame), length);
        ++p->frames;
    }
    // Frames that begin with `start`.
    int FramesStartingWith(const std::string& start)
    {
        std::lock_guard<std::mutex> lock(mutex);
        int n = 0;
        for (const auto& f : frameTexts)
            n += f.compare(0, start.size(), start) == 0;
        return n;
    }

    std::vector<bool> States()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return deviceStates;
    }
    void Register(EmGnss_Receiver& device)
    {
        _CALLBACKS_RECEIVER table{&Message, &DeviceState, &Raw, &Frame};
        device.RegisterCbs_Receiver(&table, this);
        device.Set_GNSS_ParseNmea(true);
    }
};

std::string NmeaStream()
{
    std::string s;
    std::FILE* f = std::fopen(DataPath("device/rover_3epochs.nmea").c_str(), "rb");
    if (f == nullptr)
        return s;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    std::fclose(f);
    return s;
}

// When the simulator read byte `index` of what it received (never before the
// byte was written).
Clock::time_point ArrivalOfByte(const std::vector<tessary::sim::Arrival>& arrivals, size_t index)
{
    for (const auto& a : arrivals) {
        if (index < a.bytes.size())
            return a.time;
        index -= a.bytes.size();
    }
    return Clock::time_point::max();
}

// A "$$" frame found in what the board received.
struct DollarFrame {
    size_t offset;  // of its first byte
    std::string code;
    Bytes data;
    Bytes bytes;  // the whole frame
};

// Cuts the received bytes from `at` on into "$$" frames by their length
// byte; false when a byte outside a frame turns up. A frame not yet received
// whole is left out.
bool DollarFrames(const Bytes& received, size_t at, std::vector<DollarFrame>& frames)
{
    frames.clear();
    while (at + 6 <= received.size()) {
        if (received[at] != '$' || received[at + 1] != '$')
            return false;
        const size_t n = received[at + 5];
        if (at + n + 9 > received.size())
            break;
        frames.push_back({at,
                          std::string(received.begin() + at + 2, received.begin() + at + 4),
                          Bytes(received.begin() + at + 6, received.begin() + at + 6 + n),
                          Bytes(received.begin() + at, received.begin() + at + n + 9)});
        at += n + 9;
    }
    return true;
}

std::vector<DollarFrame> OfCode(const std::vector<DollarFrame>& frames, const std::string& code)
{
    std::vector<DollarFrame> out;
    for (const auto& f : frames)
        if (f.code == code)
            out.push_back(f);
    return out;
}

// Time a port at `baud` takes for `bytes` at 10 bits a byte.
std::chrono::microseconds WireTime(size_t bytes, unsigned baud)
{
    return std::chrono::microseconds(static_cast<int64_t>(bytes) * 10 * 1000000 / baud);
}

_STR_CMD Record(const std::string& text, DWORD delay)
{
    _STR_CMD r{};
    std::memcpy(r.data, text.data(), text.size());
    r.length = static_cast<DWORD>(text.size());
    r.delay = delay;
    return r;
}

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EmGnss_Timings t;
        t.resetPollMs = 20;
        t.resetPolls = 500;  // a reset is abandoned after 10 s: threads that can pause always do by then
        t.stopBoundMs = 5000;
        t.readerSleepMs = 5;
        t.parserSleepMs = 5;
        t.noReceiveSleepMs = 5;
        t.modeSwitchSleepMs = 10;
        SetEmGnssTimings(t);
    }
    void TearDown() override
    {
        // No thread is lost: every device thread has ended once its object closed.
        EXPECT_TRUE(WaitFor([] { return EmGnss_ActiveThreads() == 0; }));
        SetEmGnssTimings(EmGnss_Timings{});
    }

    // A simulator that only listens.
    void StartQuietSimulator(ReceiverSimulator& sim)
    {
        ASSERT_TRUE(sim.Open());
        sim.Start();
    }
    // Opens the device's serial port on the simulator's terminal.
    static bool OpenOn(EmGnss_Receiver& device, const ReceiverSimulator& sim)
    {
        return device.Port_Open(PortOn<Tessary2011::VnComm::PARAM_COM>(sim.DevicePath()));
    }

    // A simulator that streams the three-epoch NMEA recording over and over.
    void StartNmeaSimulator(ReceiverSimulator& sim)
    {
        ASSERT_TRUE(sim.Open());
        std::string s = NmeaStream();
        ASSERT_FALSE(s.empty());
        sim.SetStream(Bytes(s.begin(), s.end()), Pacing{Pacing::Kind::BytesPerSecond, 50000}, true);
        sim.Start();
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// Replay file
// ---------------------------------------------------------------------------

// The replay position of the port layer is process-wide and only moves on:
// this program replays one file once, in this test, which therefore cannot
// repeat in one process (--gtest_repeat); ctest runs it once per process.
TEST_F(DeviceTest, ReplayedNmeaDrivesTheMessageCallbacksWithTheStreamsValues)
{
    Probe probe;
    EmGnss_Receiver device(kGeneric, kCommon);
    probe.Register(device);
    ASSERT_TRUE(device.Port_Open(DataPath("device/rover_3epochs.nmea").c_str()));
    EXPECT_TRUE(device.IsPortOpen());
    ASSERT_TRUE(WaitFor([&] { return probe.messages.load() >= 3 && (probe.flags.load() & kPositionBit) != 0; }));
    ASSERT_TRUE(WaitFor([&] {
        POS_INFO pos{};
        device.Get_Gnss_Pos(&pos);
        return std::fabs(pos.hgt - 22.391) < 1e-6;  // the last epoch: 12.520 m altitude + 9.871 m separation
    })) << "the last epoch is decoded";
    POS_INFO pos{};
    device.Get_Gnss_Pos(&pos);
    // 3113.82510378 N, 12128.42584587 E, worked by hand
    EXPECT_NEAR(pos.lat, (31.0 + 13.82510378 / 60.0) * kPi / 180.0, 1e-10);
    EXPECT_NEAR(pos.lon, (121.0 + 28.42584587 / 60.0) * kPi / 180.0, 1e-10);
    EXPECT_EQ(pos.pos_type, 11u);  // quality 4: fixed RTK
    // $GNGSA,...,1.1,0.6,0.9,...: PDOP, HDOP, VDOP; a GSA source leaves TDOP and GDOP 0.
    Dops dops{};
    device.Get_Gnss_Dops(&dops);
    EXPECT_DOUBLE_EQ(dops.pdop, 1.1);
    EXPECT_DOUBLE_EQ(dops.hdop, 0.6);
    EXPECT_DOUBLE_EQ(dops.vdop, 0.9);
    EXPECT_DOUBLE_EQ(dops.tdop, 0.0);
    EXPECT_DOUBLE_EQ(dops.gdop, 0.0);
    // $GNGST,...,0.019,...,0.012,0.013,0.024: RMS 0.019, errors 0.012 (lat),
    // 0.013 (lon), 0.024 m (height); horizontal = sqrt(0.012^2 + 0.013^2).
    Precisions precision{};
    device.Get_Gnss_Precision(&precision);
    EXPECT_NEAR(precision.horizontal, 0.0176918060129541, 1e-9);
    EXPECT_NEAR(precision.vertical, 0.024, 1e-12);
    EXPECT_NEAR(precision.rms, 0.019, 1e-12);
    device.Get_Gnss_Dops(nullptr);
    device.Get_Gnss_Precision(nullptr);
    device.Get_Gnss_Pos(nullptr);
    SATLLITE_STR sats[32]{};
    unsigned count = 0;
    device.Get_Gnss_SatInfo(1, &count, sats);
    ASSERT_EQ(count, 8u);  // $GPGSV,2,...,08
    EXPECT_EQ(sats[0].prn, 2);
    EXPECT_EQ(sats[0].elevation, 62);
    EXPECT_EQ(sats[0].azimuth, 45);
    // The reader hands a block to the parser before it reports the block,
    // so the report may come after the block's positions.
    EXPECT_TRUE(WaitFor([&] { return probe.rawBlocks.load() > 0; }));
    // One frame per sentence, each once (the framer may hold the file's last
    // sentences back until more bytes would follow).
    EXPECT_EQ(probe.FramesStartingWith("$GNGGA,"), 3);
    EXPECT_EQ(probe.FramesStartingWith("$GNRMC,080000.00,"), 1);
    EXPECT_EQ(probe.FramesStartingWith("$GNRMC,080001.00,"), 1);

    // A mode switch while replaying queues nothing and resets nothing.
    GNSS_MANUFACTURER maker = device.Get_Gnss_Manufacturer();
    device.Send_TmMdl(2);
    EXPECT_EQ(device.Get_Gnss_Manufacturer(), maker);
    EXPECT_TRUE(probe.States().empty());
    EXPECT_TRUE(device.Port_Close());
    EXPECT_FALSE(device.IsPortOpen());
}

// ---------------------------------------------------------------------------
// Writer: records, delays, order
// ---------------------------------------------------------------------------

TEST_F(DeviceTest, LongCommandArrivesAs512512And1BytesWithTheRecordsDelays)
{
    ReceiverSimulator sim;
    StartQuietSimulator(sim);
    EmGnss_Receiver device(kGeneric, kCommon);
    ASSERT_TRUE(OpenOn(device, sim));
    std::vector<BYTE> command(1025);
    for (size_t i = 0; i < command.size(); ++i)
        command[i] = static_cast<BYTE>('A' + i % 26);
    const auto start = Clock::now();
    device.Send_DataToPort(command.data(), static_cast<unsigned>(command.size()));
    ASSERT_TRUE(sim.WaitForReceived(command.size(), 10s));
    EXPECT_EQ(sim.Received(), Bytes(command.begin(), command.end()));
    // Each record of 512 bytes is followed by its 100 ms delay: the second
    // record cannot be read before 100 ms have passed, the last byte not
    // before 200 ms. The simulator reads a byte at some moment after it was
    // written, so only these lower bounds hold however busy the machine is;
    // the cut itself is the command queue's, tested on its own.
    const auto arrivals = sim.Arrivals();
    EXPECT_GE(ArrivalOfByte(arrivals, 512) - start, 100ms);
    EXPECT_GE(ArrivalOfByte(arrivals, 1024) - start, 200ms);
    EXPECT_TRUE(device.Port_Close());
}

TEST_F(DeviceTest, CommandsKeepTheirOrderAlsoWhenQueuedDuringADrain)
{
    ReceiverSimulator sim;
    StartQuietSimulator(sim);
    EmGnss_Receiver device(kGeneric, kCommon);
    ASSERT_TRUE(OpenOn(device, sim));
    std::string expected;
    // The first batch holds the writer in a delay while the others are queued.
    device.Cmds_Write({Record("first,", 300), Record("second,", 0)});
    expected += "first,second,";
    ASSERT_TRUE(sim.WaitForReceived(6, 10s));
    for (int batch = 0; batch < 20; ++batch) {
        std::vector<_STR_CMD> records;
        for (int i = 0; i < 3; ++i) {
            std::string text = "<" + std::to_string(batch) + "." + std::to_string(i) + ">";
            records.push_back(Record(text, 1));
            expected += text;
        }
        device.Cmds_Write(records);
    }
    std::string data = "plain data";
    device.Send_DataToPort(reinterpret_cast<const BYTE*>(data.data()), static_cast<unsigned>(data.size()));
    expected += data;
    device.Cmds_Write({});  // an empty batch only wakes the writer
    ASSERT_TRUE(sim.WaitForReceived(expected.size(), 10s));
    EXPECT_EQ(sim.Received(), Bytes(expected.begin(), expected.end()));
    EXPECT_TRUE(device.Port_Close());
}

TEST_F(DeviceTest, ADelayOf10000MsWaitsOnly3000Ms)
{
    ReceiverSimulator sim;
    StartQuietSimulator(sim);
    EmGnss_Receiver device(kGeneric, kCommon);
    ASSERT_TRUE(OpenOn(device, sim));
    const auto start = Clock::now();
    device.Cmds_Write({Record("long", 10000), Record("next", 0)});
    // The next record comes after the 3000 ms cap: not before it, and well
    // before the 10 s asked for (the bound leaves seconds for a busy machine).
    ASSERT_TRUE(sim.WaitForReceived(8, 9500ms));
    EXPECT_EQ(sim.Received(), Bytes({'l', 'o', 'n', 'g', 'n', 'e', 'x', 't'}));
    EXPECT_GE(ArrivalOfByte(sim.Arrivals(), 4) - start, 3000ms);
    EXPECT_TRUE(device.Port_Close());
}

// ---------------------------------------------------------------------------
// Writer: correction data
// ---------------------------------------------------------------------------

// The maker's receivers take corrections in VD frames of up to 55 data bytes
// with 10 ms after each. A burst of 100-byte packets arrives as frames of 55
// and 45 bytes, whole and in order, each written at least the longer of
// 10 ms and its time on the wire after the one before: at 115200 baud a
// frame of 64 bytes takes 5.6 ms, so the 10 ms rule; at 9600 baud 66.7 ms.
// The simulator reads a byte at some moment after it was written, so frame
// k arriving no earlier than the sum of the gaps before it, counted from a
// moment before anything was queued, holds however busy the machine is.
// Frames joined into one write, as plain data are, arrive together and fail
// it from the second frame on. (The wire rule may write up to 1 ms early, as
// it does not round its time up to whole milliseconds.)
//
// The maker's device also asks for the 200-data now and then, a command with
// 100 ms after it that goes between the frames; it only makes the frames
// later. So that the bounds stay close, the request's period is made 8.5 s
// and the burst starts once a marker command has arrived (the writer is then
// idle). A request may still come during the burst; frames written back to
// back at 115200 baud would be 290 ms ahead of the bound by the sixtieth.
TEST_F(DeviceTest, MakerCorrectionFramesArriveOneByOneAtLeast10MsApart)
{
    EmGnss_Timings t = GetEmGnssTimings();
    t.readerSleepMs = 50;
    SetEmGnssTimings(t);
    struct Case {
        unsigned baud;
        size_t packets;
    } cases[] = {{115200, 30}, {9600, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.baud);
        ReceiverSimulator sim;
        StartQuietSimulator(sim);
        EmGnss_Receiver device(kOwn, kNovatel);
        auto param = PortOn<Tessary2011::VnComm::PARAM_COM>(sim.DevicePath());
        param.BaudRate = c.baud;
        ASSERT_TRUE(device.Port_Open(param));
        const Bytes marker = dollar_test::Frame("ZZ", dollar_test::kCable, {});
        device.Cmds_Write({Record(std::string(marker.begin(), marker.end()), 0)});
        size_t from = 0;  // the first byte after the marker
        ASSERT_TRUE(WaitFor([&] {
            const Bytes received = sim.Received();
            const auto hit = std::search(received.begin(), received.end(), marker.begin(), marker.end());
            from = static_cast<size_t>(hit - received.begin()) + marker.size();
            return hit != received.end();
        }));

        Bytes stream(c.packets * 100);
        for (size_t i = 0; i < stream.size(); ++i)
            stream[i] = static_cast<uint8_t>(i * 13 + i / 256);
        const auto start = Clock::now();
        for (size_t at = 0; at < stream.size(); at += 100)
            device.Send_DiffDataToGnss(stream.data() + at, 100);

        const size_t expected = c.packets * 2;
        std::vector<DollarFrame> frames;
        ASSERT_TRUE(WaitFor([&] {
            return DollarFrames(sim.Received(), from, frames) && OfCode(frames, "VD").size() >= expected;
        })) << "only \"$$\" frames reach the board";
        const std::vector<DollarFrame> vd = OfCode(frames, "VD");
        ASSERT_EQ(vd.size(), expected);

        const auto arrivals = sim.Arrivals();
        Clock::duration due{0};
        size_t at = 0;
        for (size_t k = 0; k < vd.size(); ++k) {
            const size_t piece = k % 2 == 0 ? 55 : 45;
            const Bytes data(stream.begin() + at, stream.begin() + at + piece);
            at += piece;
            EXPECT_EQ(vd[k].bytes, dollar_test::Frame("VD", dollar_test::kCable, data)) << "frame " << k;
            EXPECT_GE(ArrivalOfByte(arrivals, vd[k].offset) - start, due) << "frame " << k;
            due += std::max<Clock::duration>(10ms, WireTime(vd[k].bytes.size(), c.baud) - 1ms);
        }
        EXPECT_TRUE(device.Port_Close());
    }
}

// The generic family's plain records are still joined and follow the wire:
// 300 packets of 50 bytes queued while a command's 500 ms delay holds the
// writer go out as 30 records of 500 bytes, record k written no earlier than
// the wire time of the k before it (500 bytes at 115200 baud: 43.4 ms).
// Both are judged only when every packet was queued within that delay, which
// the test measures. The simulator may take one write in a few reads or
// several writes in one read: 100 reads is a generous bound for 30 writes
// and far below the 300 that unjoined packets make.
TEST_F(DeviceTest, GenericCorrectionPacketsAreJoinedAndPacedByTheWire)
{
    ReceiverSimulator sim;
    StartQuietSimulator(sim);
    EmGnss_Receiver device(kGeneric, kCommon);
    ASSERT_TRUE(OpenOn(device, sim));
    Bytes stream(300 * 50);
    for (size_t i = 0; i < stream.size(); ++i)
        stream[i] = static_cast<uint8_t>(i * 7 + i / 256);

    const auto start = Clock::now();
    device.Cmds_Write({Record("hold", 500)});
    for (size_t at = 0; at < stream.size(); at += 50)
        device.Send_DiffDataToGnss(stream.data() + at, 50);
    const bool queuedWhileHeld = Clock::now() - start < 500ms;

    Bytes expected = {'h', 'o', 'l', 'd'};
    expected.insert(expected.end(), stream.begin(), stream.end());
    ASSERT_TRUE(sim.WaitForReceived(expected.size(), 30s));
    EXPECT_EQ(sim.Received(), expected);
    const auto arrivals = sim.Arrivals();
    if (queuedWhileHeld) {
        for (size_t k = 0; k < 30; ++k)
            EXPECT_GE(ArrivalOfByte(arrivals, 4 + 500 * k) - start,
                      500ms + static_cast<int64_t>(k) * WireTime(500, 115200) - 1ms)
                << "record " << k;
        EXPECT_LE(arrivals.size(), 100u) << "30 writes, not 300";
    } else {
        std::printf("The packets took more than 500 ms to queue: the count of writes is not judged.\n");
    }
    EXPECT_TRUE(device.Port_Close());
}

// ---------------------------------------------------------------------------
// Stopping
// ---------------------------------------------------------------------------

TEST_F(DeviceTest, ClosingWhileTheWriterSleepsInA3000MsDelayIsPrompt)
{
    // The writer's delay begins after `start`: a close that waited it out
    // would end 3000 ms after `start` at the earliest. A prompt close ends
    // long before, unless the machine took most of those 3000 ms to get the
    // record written and the close called: such a try cannot tell the two
    // apart, and another one is made.
    bool judged = false;
    for (int attempt = 0; attempt < 5 && !judged; ++attempt) {
        ReceiverSimulator sim;
        StartQuietSimulator(sim);
        EmGnss_Receiver device(kGeneric, kCommon);
        ASSERT_TRUE(OpenOn(device, sim));
        const auto start = Clock::now();
        device.Cmds_Write({Record("sleepy", 3000), Record("never", 0)});
        ASSERT_TRUE(sim.WaitForReceived(6, 10s));
        const bool judgeable = Clock::now() - start < 1000ms;
        EXPECT_TRUE(device.Port_Close());
        if (judgeable) {
            EXPECT_LT(Clock::now() - start, 3000ms);
            judged = true;
        }
        EXPECT_FALSE(device.IsPortOpen());
        EXPECT_EQ(sim.Received(), Bytes({'s', 'l', 'e', 'e', 'p', 'y'})) << "writing stops after the current record";
    }
    if (!judged)
        GTEST_SKIP() << "the machine was too busy to tell a prompt close from one that waited";
}

TEST_F(DeviceTest, ClosingWhileAResetWaitsForThePauseIsPrompt)
{
    EmGnss_Timings t = GetEmGnssTimings();
    t.resetPollMs = 500;
    t.resetPolls = 120;  // a handshake of a minute
    SetEmGnssTimings(t);
    ReceiverSimulator sim;
    StartQuietSimulator(sim);
    Probe probe;
    EmGnss_Receiver device(kGeneric, kCommon);
    probe.Register(device);
    device.IsReadData(false);  // from the start: the reader never reaches its pause point
    ASSERT_TRUE(OpenOn(device, sim));
    auto start = Clock::now();
    device.ReSetGnsMd(kUnicore);
    EXPECT_TRUE(device.Port_Close());
    // Far less than the handshake: the close cut it short (the bound leaves
    // a busy machine half a minute).
    EXPECT_LT(Clock::now() - start, 30s);
    device.IsReadData(true);
    EXPECT_EQ(device.Get_MAINBD_OEM_TYPE(), kCommon);
    EXPECT_TRUE(probe.States().empty()) << "a reset cut short by closing reports nothing";
}

TEST_F(DeviceTest, ClosingFromACallbackOnTheParserThreadDoesNotDeadlock)
{
    ReceiverSimulator sim;
    StartNmeaSimulator(sim);
    Probe probe;
    EmGnss_Receiver device(kGeneric, kCommon);
    probe.Register(device);
    std::atomic<int> closes{0};
    std::atomic<bool> closedResult{false};
    probe.onMessage = [&] {
        if (closes++ == 0)
            closedResult = device.Port_Close();
    };
    ASSERT_TRUE(OpenOn(device, sim));
    ASSERT_TRUE(WaitFor([&] { return closedResult.load(); }));
    EXPECT_FALSE(device.IsPortOpen());
    // The parse run that was under way finishes the frames it holds, then the
    // thread ends on its own.
    EXPECT_TRUE(WaitFor([] { return EmGnss_ActiveThreads() == 0; }));
    // The object is usable again: a new open starts new threads.
    probe.onMessage = nullptr;
    int before = probe.messages.load();
    ASSERT_TRUE(OpenOn(device, sim));
    EXPECT_TRUE(WaitFor([&] { return probe.messages.load() > before + 1; }));
    EXPECT_TRUE(device.Port_Close());
}

TEST_F(DeviceTest, DestroyingTheObjectFromAParserCallbackIsSafe)
{
    ReceiverSimulator sim;
    StartNmeaSimulator(sim);
    Probe probe;
    auto* device = new EmGnss_Receiver(kGeneric, kCommon);
    probe.Register(*device);
    std::atomic<EmGnss_Receiver*> owned{device};
    std::atomic<bool> destroyed{false};
    probe.onMessage = [&] {
        if (EmGnss_Receiver* d = owned.exchange(nullptr)) {
            delete d;  // a client stopping tracking from its event handler
            destroyed = true;
        }
    };
    ASSERT_TRUE(OpenOn(*device, sim));
    EXPECT_TRUE(WaitFor([&] { return destroyed.load(); }));
    // The parser thread finishes its parse run and ends on its own, and is
    // joined: no thread outlives the program.
    EXPECT_TRUE(WaitFor([] { return EmGnss_ActiveThreads() == 0; }));
    EXPECT_TRUE(tessary::ThreadReaper::JoinAll(10000));
}

TEST_F(DeviceTest, AThreadStuckInACallbackIsLeftToFinishWhileItsObjectsLive)
{
    EmGnss_Timings t = GetEmGnssTimings();
    t.stopBoundMs = 100;
    SetEmGnssTimings(t);
    ReceiverSimulator sim;
    StartNmeaSimulator(sim);
    Probe probe;
    std::atomic<bool> release{false};
    std::atomic<bool> entered{false};
    std::atomic<bool> left{false};
    probe.onMessage = [&] {
        if (entered.exchange(true))
            return;
        // The client blocks, say on a lock the closer holds: until the test
        // lets it go, or for half a minute, so that a close that waits for it
        // shows as `left` instead of hanging the test.
        WaitFor([&] { return release.load(); }, 30s);
        left = true;
    };
    {
        EmGnss_Receiver device(kGeneric, kCommon);
        probe.Register(device);
        ASSERT_TRUE(OpenOn(device, sim));
        ASSERT_TRUE(WaitFor([&] { return entered.load(); }));
        EXPECT_TRUE(device.Port_Close());
        EXPECT_FALSE(device.IsPortOpen());
        EXPECT_FALSE(left.load()) << "the close waited for the stuck callback";
    }  // the object is gone; the parser thread still holds the engine
    EXPECT_FALSE(left.load());
    EXPECT_GT(EmGnss_ActiveThreads(), 0u) << "the stuck thread is not killed";
    release = true;
    EXPECT_TRUE(WaitFor([&] { return left.load(); }));
    EXPECT_TRUE(WaitFor([] { return EmGnss_ActiveThreads() == 0; }));
    EXPECT_TRUE(tessary::ThreadReaper::JoinAll(10000)) << "the thread left to finish is joined once it ends";
}

// ---------------------------------------------------------------------------
// Draining before a close
// ---------------------------------------------------------------------------

namespace {

// A log/unlog board's output programming as a stop sends it: nine text
// commands with the family's 50 ms after each, the save command last.
const char* const kProgramming[] = {"UNLOGALL THISPORT\r\n",
                                    "RTKTIMEOUT 10\r\n",
                                    "PSRDIFFTIMEOUT 10\r\n",
                                    "LOG RANGECMPB ONTIME 5.000000\r\n",
                                    "LOG GPGGA ONTIME 1.0\r\n",
                                    "LOG GPGSV ONTIME 5.0\r\n",
                                    "LOG GPRMC ONTIME 1.0\r\n",
                                    "LOG GPGSA ONTIME 1.0\r\n",
                                    "SAVECONFIG\r\n"};
constexpr DWORD kProgrammingDelayMs = 50;

std::vector<_STR_CMD> Programming()
{
    std::vector<_STR_CMD> records;
    for (const char* line : kProgramming)
        records.push_back(Record(line, kProgrammingDelayMs));
    return records;
}

std::string ProgrammingText()
{
    std::string text;
    for (const char* line : kProgramming)
        text += line;
    return text;
}

Bytes AsBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

void SetDrainMargin(DWORD ms)
{
    EmGnss_Timings t = GetEmGnssTimings();
    t.drainMarginMs = ms;
    SetEmGnssTimings(t);
}

}  // namespace

// The programming queued, then the drain and the close at once: the board
// gets every byte, the save command included. The writer waits each
// record's delay, the last one's too, so the drain cannot return before the
// nine delays have passed. A record queued while the drain waits is written
// as well (judged only when it was queued before the drain returned, which a
// busy machine may miss: the drain leaves it at least 450 ms). The margin is
// a minute, so that only a fault, never a slow machine, ends a drain by its
// bound.
TEST_F(DeviceTest, ADrainBeforeTheCloseLetsTheWholeProgrammingThrough)
{
    SetDrainMargin(60000);
    const std::string extra = "LOG GPGST ONTIME 1.0\r\n";
    struct Case {
        const char* legend;
        bool moreWhileWaiting;
    } cases[] = {{"queued before the drain", false}, {"one more queued while it waits", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        ReceiverSimulator sim;
        StartQuietSimulator(sim);
        EmGnss_Receiver device(kGeneric, kCommon);
        ASSERT_TRUE(OpenOn(device, sim));
        std::atomic<bool> drained{false};
        std::atomic<bool> queuedWhileWaiting{false};
        std::thread more;
        const auto start = Clock::now();
        device.Cmds_Write(Programming());
        if (c.moreWhileWaiting) {
            more = std::thread([&] {
                if (!sim.WaitForReceived(1, 10s))
                    return;
                device.Cmds_Write({Record(extra, kProgrammingDelayMs)});
                queuedWhileWaiting = !drained.load();
            });
        }
        EXPECT_TRUE(device.Cmds_Drain());
        drained = true;
        const auto took = Clock::now() - start;
        if (more.joinable())
            more.join();
        EXPECT_TRUE(device.Port_Close());
        EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(),
                  static_cast<int64_t>(std::size(kProgramming) * kProgrammingDelayMs))
            << "every record's delay, the last one's too";

        std::string expected = ProgrammingText();
        if (c.moreWhileWaiting && queuedWhileWaiting.load())
            expected += extra;
        EXPECT_TRUE(sim.WaitForReceived(expected.size(), 10s));
        EXPECT_EQ(sim.Received(), AsBytes(expected));
        if (c.moreWhileWaiting && !queuedWhileWaiting.load())
            std::printf("The extra record came after the drain: only the programming is judged.\n");
    }
}

// The writer cannot go on (it is held in the device-state callback of a
// reset): the drain ends by its bound, the port time of the queue plus the
// margin. A delay counts as the writer waits it, at most 3000 ms: 500 +
// 3000 + 100 ms here, not the 49 days the last record asks for. The drain
// ends no earlier than that (nothing else lets it go), and long before any
// uncapped sum (judged against 30 s, which leaves a busy machine room).
TEST_F(DeviceTest, ADrainEndsByItsBoundWhenTheWriterCannotGoOn)
{
    SetDrainMargin(100);
    ReceiverSimulator sim;
    StartQuietSimulator(sim);
    Probe probe;
    std::atomic<bool> release{false};
    probe.onDeviceState = [&](bool) { WaitFor([&] { return release.load(); }, 60s); };
    EmGnss_Receiver device(kGeneric, kCommon);
    probe.Register(device);
    ASSERT_TRUE(OpenOn(device, sim));
    device.ReSetGnsMd(kUnicore);
    ASSERT_TRUE(WaitFor([&] { return !probe.States().empty(); })) << "the writer is in the callback";

    device.Cmds_Write({Record("first,", 500), Record("held", 0xFFFFFFFFu)});
    bool drained = true;
    const auto start = Clock::now();
    tessary::test::ReturnsWithin([&] { drained = device.Cmds_Drain(); }, "the drain past its bound", 30s);
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 3600);
    EXPECT_FALSE(drained);

    // Let go, the writer writes what waited; the close is prompt as ever.
    release = true;
    EXPECT_TRUE(sim.WaitForReceived(10, 10s));
    EXPECT_EQ(sim.Received(), AsBytes("first,held"));
    EXPECT_TRUE(device.Port_Close());
}

// A client that stops from the device-state callback drains on the writer
// thread, which cannot write while it waits: the drain returns at once and
// reports that records were left; the close from there works as always.
// With a margin of a minute, a drain that waited would not return within
// the test's wait.
TEST_F(DeviceTest, ADrainOnTheWritersOwnCallbackReturnsAtOnce)
{
    SetDrainMargin(60000);
    ReceiverSimulator sim;
    StartQuietSimulator(sim);
    Probe probe;
    EmGnss_Receiver device(kGeneric, kCommon);
    std::atomic<int> calls{0};
    std::atomic<bool> drained{true};
    std::atomic<bool> returned{false};
    probe.onDeviceState = [&](bool) {
        if (calls++ != 0)
            return;
        device.Cmds_Write(Programming());
        drained = device.Cmds_Drain();
        device.Port_Close();
        returned = true;
    };
    probe.Register(device);
    ASSERT_TRUE(OpenOn(device, sim));
    device.ReSetGnsMd(kUnicore);
    ASSERT_TRUE(WaitFor([&] { return returned.load(); })) << "the drain waited for its own thread";
    EXPECT_FALSE(drained.load());
    EXPECT_FALSE(device.IsPortOpen());
}

// A client that stops from its event handler drains on the parser thread.
//   - The writer is free: it writes the programming, and the drain waits
//     for it as on any other thread.
//   - The writer's reset waits for the parser to pause (a reset goes before
//     queued corrections): the drain returns at once rather than hold both
//     until the handshake's minute is out; the reset then goes through and
//     the corrections follow it.
TEST_F(DeviceTest, ADrainOnTheParserThreadWaitsOnlyWhileTheWriterCanGoOn)
{
    SetDrainMargin(60000);
    EmGnss_Timings t = GetEmGnssTimings();
    t.resetPollMs = 100;
    t.resetPolls = 600;
    SetEmGnssTimings(t);
    const std::string corrections(200, 'c');
    struct Case {
        const char* legend;
        bool reset;
        bool drained;
        std::string received;
    } cases[] = {{"the writer is free", false, true, ProgrammingText()},
                 {"the writer's reset waits for the parser", true, false, corrections}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        ReceiverSimulator sim;
        StartNmeaSimulator(sim);
        Probe probe;
        EmGnss_Receiver device(kGeneric, kCommon);
        probe.Register(device);
        std::atomic<bool> entered{false};
        std::atomic<bool> go{!c.reset};
        std::atomic<bool> drained{!c.drained};
        std::atomic<bool> returned{false};
        probe.onMessage = [&] {
            if (entered.exchange(true))
                return;
            WaitFor([&] { return go.load(); }, 60s);
            if (c.reset) {
                device.Send_DiffDataToGnss(reinterpret_cast<const BYTE*>(corrections.data()),
                                           static_cast<unsigned>(corrections.size()));
            } else {
                device.Cmds_Write(Programming());
            }
            drained = device.Cmds_Drain();
            returned = true;
        };
        ASSERT_TRUE(OpenOn(device, sim));
        ASSERT_TRUE(WaitFor([&] { return entered.load(); }));
        if (c.reset)
            device.ReSetGnsMd(kUnicore);
        go = true;
        ASSERT_TRUE(WaitFor([&] { return returned.load(); })) << "the drain held the parser";
        EXPECT_EQ(drained.load(), c.drained);
        if (c.reset) {
            EXPECT_TRUE(WaitFor([&] { return !probe.States().empty(); }));
            EXPECT_EQ(probe.States(), std::vector<bool>{true}) << "the reset went through";
        }
        EXPECT_TRUE(sim.WaitForReceived(c.received.size(), 10s));
        EXPECT_EQ(sim.Received(), AsBytes(c.received));
        EXPECT_TRUE(device.Port_Close());
    }
}

// The receiver is unplugged while ten records of 3000 ms wait (30 s of
// port time, and a minute of margin): the drain gives up as soon as the
// port is gone, whether it began before or after, far within the 30 s the
// writer would still take.
TEST_F(DeviceTest, ADrainOnAPortThatIsGoneReturnsPromptly)
{
    SetDrainMargin(60000);
    struct Case {
        const char* legend;
        bool drainFirst;
    } cases[] = {{"unplugged while the drain waits", true}, {"unplugged before the drain", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        auto unplugged = std::make_unique<ReceiverSimulator>();
        StartQuietSimulator(*unplugged);
        EmGnss_Receiver device(kGeneric, kCommon);
        ASSERT_TRUE(OpenOn(device, *unplugged));
        device.Cmds_Write(std::vector<_STR_CMD>(10, Record("slow", 3000)));
        ASSERT_TRUE(unplugged->WaitForReceived(4, 10s));

        std::atomic<bool> drained{true};
        std::atomic<bool> returned{false};
        std::thread drain;
        const auto start = Clock::now();
        if (c.drainFirst) {
            drain = std::thread([&] {
                drained = device.Cmds_Drain();
                returned = true;
            });
        }
        unplugged.reset();
        if (!c.drainFirst) {
            drained = device.Cmds_Drain();
            returned = true;
        }
        EXPECT_TRUE(WaitFor([&] { return returned.load(); }, 15s));
        if (drain.joinable())
            drain.join();
        EXPECT_LT(Clock::now() - start, 15s);
        EXPECT_FALSE(drained.load());
        EXPECT_TRUE(device.Port_Close());
    }
}

// Three hundred short commands with 2 ms after each (9 bytes, 0.8 ms on the
// wire at 115200 baud), drained once the writer is under way (the first
// line arrived), as a stop finds the programming queued a moment before.
// The writer oversleeps every delay a little, a fraction of a millisecond on
// an idle machine and more on a busy one: far more over 300 records than the
// 20 ms of margin this test leaves. The drain's bound grows by that
// lateness, so the drain waits the writer out and reports the queue
// written; every byte arrives, in order.
TEST_F(DeviceTest, AWriterLateAgainstThePortTimeDoesNotMakeADrainGiveUp)
{
    SetDrainMargin(20);
    ReceiverSimulator sim;
    StartQuietSimulator(sim);
    EmGnss_Receiver device(kGeneric, kCommon);
    ASSERT_TRUE(OpenOn(device, sim));
    std::vector<_STR_CMD> records;
    std::string expected;
    for (int i = 0; i < 300; ++i) {
        char line[16];
        std::snprintf(line, sizeof line, "LOG %03d\r\n", i);
        records.push_back(Record(line, 2));
        expected += line;
    }
    device.Cmds_Write(records);
    ASSERT_TRUE(sim.WaitForReceived(9, 10s));
    EXPECT_TRUE(device.Cmds_Drain());
    EXPECT_TRUE(sim.WaitForReceived(expected.size(), 10s));
    EXPECT_EQ(sim.Received(), AsBytes(expected));
    EXPECT_TRUE(device.Port_Close());
}

// A line that takes nothing (the far end reads nothing: the port's buffers
// fill and every write waits its time-out) holds the writer in its writes,
// late against every record's port time: the drain still gives up within
// its bound stretched by a limited allowance, rather than waiting the
// writer's lateness out record by record.
TEST_F(DeviceTest, ADrainOnALineThatTakesNothingEndsWithinItsStretchedBound)
{
    SetDrainMargin(20);
    ReceiverSimulator sim;
    ASSERT_TRUE(sim.Open());  // never started: nothing is read at the far end
    EmGnss_Receiver device(kGeneric, kCommon);
    auto param = PortOn<Tessary2011::VnComm::PARAM_COM>(sim.DevicePath());
    param.BaudRate = 921600;  // 5.6 ms a record on the wire
    ASSERT_TRUE(device.Port_Open(param));
    // 100 KB: more than a pseudo-terminal holds (64 KB and its line's 4 KB).
    const std::vector<_STR_CMD> records(200, Record(std::string(512, 'x'), 1));
    device.Cmds_Write(records);
    // 200 records of 5.6 ms (512 bytes of 10 bits at 921600 baud) and the
    // margin: a bound of 1.13 s, stretched by at most as much again and
    // 20 ms for each record waited for (at most 201 with the one in hand:
    // 4.02 s), 6.28 s in all. Without a limit each write that waits its
    // time-out (6 s) would stretch it by as much again, for every record the
    // line does not take. A busy machine may end it late by a little; 3 s
    // of room still tells a stretch of half as much again.
    using std::chrono::microseconds;
    const microseconds bound = 200 * microseconds(512 * 10 * 1000000LL / 921600) + 20ms;
    const microseconds mostStretch = bound + 201 * 20ms;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(device.Cmds_Drain());
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, bound) << "no drain gives up before its bound";
    EXPECT_LT(took, bound + mostStretch + 3s);
    EXPECT_TRUE(device.Port_Close());
}

// What the close after the programming discards of what the port still
// holds (the tail of a long line at a low baud, on a real line): nothing
// after a drain that completed, the receive queue only; everything when no
// drain came first, when the drain gave up (the writer was held in a
// reset's device-state callback past the bound; it writes the line once let
// go, yet the drain said otherwise), and when the receiver was unplugged
// after the drain (the reader closes the lost port). A pseudo-terminal's
// far end gets the bytes either way: the port's purges are what is judged.
TEST_F(DeviceTest, TheCloseKeepsWhatThePortHoldsOnlyAfterACompletedDrain)
{
    enum class Before { Drain, NoDrain, DrainGivesUp, DrainThenUnplug };
    struct Case {
        const char* legend;
        Before before;
        DWORD purged;
    } cases[] = {
        {"a drain that completed", Before::Drain, PurgeLog::kReceive},
        {"no drain", Before::NoDrain, PurgeLog::kTransmit | PurgeLog::kReceive},
        {"a drain that gave up", Before::DrainGivesUp, PurgeLog::kTransmit | PurgeLog::kReceive},
        {"unplugged after a drain that completed", Before::DrainThenUnplug, PurgeLog::kTransmit | PurgeLog::kReceive},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        SetDrainMargin(c.before == Before::DrainGivesUp ? 50 : 60000);
        auto sim = std::make_unique<ReceiverSimulator>();
        StartQuietSimulator(*sim);
        Probe probe;
        std::atomic<bool> release{false};
        probe.onDeviceState = [&](bool) { WaitFor([&] { return release.load(); }, 60s); };
        EmGnss_Receiver device(kGeneric, kCommon);
        probe.Register(device);
        ASSERT_TRUE(OpenOn(device, *sim));
        PurgeLog purges;
        std::string expected = ProgrammingText();
        switch (c.before) {
        case Before::Drain:
        case Before::DrainThenUnplug:
            device.Cmds_Write(Programming());
            EXPECT_TRUE(device.Cmds_Drain());
            break;
        case Before::NoDrain: device.Cmds_Write(Programming()); break;
        case Before::DrainGivesUp:
            device.ReSetGnsMd(kUnicore);
            // The handshake reports within its 10 s, paused or not.
            ASSERT_TRUE(WaitFor([&] { return !probe.States().empty(); }, 30s)) << "the writer is in the callback";
            device.Cmds_Write({Record("SAVECONFIG\r\n", 0)});
            EXPECT_FALSE(device.Cmds_Drain());
            release = true;
            expected = "SAVECONFIG\r\n";
            break;
        }
        EXPECT_TRUE(sim->WaitForReceived(expected.size(), 10s));
        EXPECT_EQ(sim->Received(), AsBytes(expected));
        if (c.before == Before::DrainThenUnplug) {
            sim.reset();
            ASSERT_TRUE(WaitFor([&] { return probe.portLost.load() > 0; }));
        }
        EXPECT_TRUE(device.Port_Close());
        EXPECT_EQ(purges.Flags(), std::vector<DWORD>{c.purged});
    }
}

// ---------------------------------------------------------------------------
// Resets
// ---------------------------------------------------------------------------

TEST_F(DeviceTest, BoardAndMakerResetsApplyAndReportThroughTheDeviceStateCallback)
{
    struct Case {
        const char* legend;
        bool maker;
        GNSS_MANUFACTURER startMaker;
        MAINBD_OEM_TYPE startBoard;
        int target;
        GNSS_MANUFACTURER endMaker;
        MAINBD_OEM_TYPE endBoard;
    } cases[] = {
        {"board 5 -> 6", false, kGeneric, kCommon, kUnicore, kGeneric, kUnicore},
        {"board 5 -> 2", false, kGeneric, kCommon, kNovatel, kGeneric, kNovatel},
        {"board the generic maker does not serve keeps the old one",
         false,
         kGeneric,
         kCommon,
         kTremo,
         kGeneric,
         kCommon},
        {"maker 1 -> 2 keeps the board", true, kGeneric, kNovatel, kOwn, kOwn, kNovatel},
    };
    for (const auto& c : cases) {
        ReceiverSimulator sim;
        StartNmeaSimulator(sim);
        Probe probe;
        EmGnss_Receiver device(c.startMaker, c.startBoard);
        probe.Register(device);
        ASSERT_EQ(device.Get_MAINBD_OEM_TYPE(), c.startBoard) << c.legend;
        ASSERT_TRUE(OpenOn(device, sim)) << c.legend;
        ASSERT_TRUE(WaitFor([&] { return probe.rawBlocks.load() > 0; })) << c.legend;
        if (c.maker) {
            device.ReSetMnfctr(static_cast<GNSS_MANUFACTURER>(c.target));
        } else {
            device.ReSetGnsMd(static_cast<MAINBD_OEM_TYPE>(c.target));
        }
        ASSERT_TRUE(WaitFor([&] { return !probe.States().empty(); })) << c.legend;
        EXPECT_EQ(probe.States(), std::vector<bool>{true}) << c.legend;
        EXPECT_EQ(device.Get_Gnss_Manufacturer(), c.endMaker) << c.legend;
        EXPECT_EQ(device.Get_MAINBD_OEM_TYPE(), c.endBoard) << c.legend;
        // Both threads run on after the reset.
        int raw = probe.rawBlocks.load();
        EXPECT_TRUE(WaitFor([&] { return probe.rawBlocks.load() > raw; })) << c.legend;
        EXPECT_TRUE(device.Port_Close()) << c.legend;
    }
}

// Getters, setters and commands from several threads while the writer
// thread resets the maker and the board again and again: no access to a
// replaced engine object (the sanitizer builds see any), no thread stuck.
TEST_F(DeviceTest, GettersAndCommandsFromSeveralThreadsThroughResets)
{
    ReceiverSimulator sim;
    StartNmeaSimulator(sim);
    Probe probe;
    EmGnss_Receiver device(kGeneric, kNovatel);
    probe.Register(device);
    ASSERT_TRUE(OpenOn(device, sim));
    std::atomic<bool> done{false};
    std::vector<std::thread> callers;
    for (int t = 0; t < 3; ++t) {
        callers.emplace_back([&, t] {
            auto obs = std::make_unique<em_obs_t>();
            PASSCOMCHAR chars{};
            TRSMT_INFO info{};
            Dops dops{};
            while (!done.load()) {
                device.Get_PassCom_Char(chars);
                device.Get_Gnss_Obs_t(obs.get());
                device.Get_Gnss_Trsinfo(info);
                device.Set_GNSS_ParseNmea(t != 1);
                device.Get_Gnss_Dops(&dops);
                (void)device.Get_Gnss_Manufacturer();
                (void)device.Get_IsRcrdPPKData();
                if (t == 2) {  // one command per reset, between them
                    const size_t resets = probe.States().size();
                    device.Send_Gnss_Init();
                    WaitFor([&] { return done.load() || probe.States().size() > resets; });
                }
                std::this_thread::yield();
            }
        });
    }
    for (int i = 0; i < 20; ++i) {
        const size_t before = probe.States().size();
        if (i % 2 == 0) {
            device.ReSetMnfctr(i % 4 == 0 ? kOwn : kGeneric);
        } else {
            device.ReSetGnsMd(i % 3 == 0 ? kCommon : kNovatel);
        }
        ASSERT_TRUE(WaitFor([&] { return probe.States().size() > before; })) << "reset " << i;
    }
    done = true;
    for (std::thread& c : callers)
        c.join();
    EXPECT_TRUE(device.Port_Close());
}

// The receiver is unplugged (the terminal's far end closes) while it streams:
// the port closes, the loss is reported once, and the port opens again once
// a device is back.
TEST_F(DeviceTest, AnUnpluggedReceiverClosesThePortAndIsReportedOnce)
{
    auto unplugged = std::make_unique<ReceiverSimulator>();
    StartNmeaSimulator(*unplugged);
    Probe probe;
    EmGnss_Receiver device(kGeneric, kNovatel);
    probe.Register(device);
    ASSERT_TRUE(OpenOn(device, *unplugged));
    ASSERT_TRUE(WaitFor([&] { return probe.messages.load() > 0; }));
    unplugged.reset();
    ASSERT_TRUE(WaitFor([&] { return probe.portLost.load() > 0; }));
    EXPECT_FALSE(device.IsPortOpen());
    device.Send_TmMdl(1);  // a command to a closed port goes nowhere, and returns

    ReceiverSimulator back;
    StartNmeaSimulator(back);
    const int before = probe.messages.load();
    ASSERT_TRUE(device.Port_ReOpen(PortOn<Tessary2011::VnComm::PARAM_COM>(back.DevicePath())));
    EXPECT_TRUE(device.IsPortOpen());
    EXPECT_TRUE(WaitFor([&] { return probe.messages.load() > before; }));
    EXPECT_EQ(probe.portLost.load(), 1);
    EXPECT_TRUE(device.Port_Close());
}

TEST_F(DeviceTest, ModeSwitchOnASerialPortResetsTheMaker)
{
    ReceiverSimulator sim;
    StartNmeaSimulator(sim);
    Probe probe;
    EmGnss_Receiver device(kGeneric, kNovatel);
    probe.Register(device);
    ASSERT_TRUE(OpenOn(device, sim));
    device.Send_TmMdl(2);  // mode 2: the maker's own receivers
    ASSERT_TRUE(WaitFor([&] { return !probe.States().empty(); }));
    EXPECT_EQ(probe.States(), std::vector<bool>{true});
    EXPECT_EQ(device.Get_Gnss_Manufacturer(), kOwn);
    EXPECT_EQ(device.Get_MAINBD_OEM_TYPE(), kNovatel);
    EXPECT_TRUE(device.Port_Close());
}

TEST_F(DeviceTest, AResetWhoseThreadsDoNotPauseIsAbandonedAndReportedFalse)
{
    ReceiverSimulator sim;
    StartNmeaSimulator(sim);
    Probe probe;
    EmGnss_Receiver device(kGeneric, kCommon);
    probe.Register(device);
    EmGnss_Timings t = GetEmGnssTimings();
    t.resetPolls = 10;  // nothing but the bound ends this handshake: 200 ms
    SetEmGnssTimings(t);
    // The reader reaches its pause point only while reading: with reading
    // off before the threads start it never does, however they are
    // scheduled (turned off after the open, a reader already past its check
    // would still pause).
    device.IsReadData(false);
    ASSERT_TRUE(OpenOn(device, sim));
    device.ReSetGnsMd(kUnicore);
    ASSERT_TRUE(WaitFor([&] { return !probe.States().empty(); }));
    EXPECT_EQ(probe.States(), std::vector<bool>{false});
    EXPECT_EQ(device.Get_MAINBD_OEM_TYPE(), kCommon);
    // Both threads were resumed: with reading on again, data flows and is parsed.
    device.IsReadData(true);
    int raw = probe.rawBlocks.load();
    int messages = probe.messages.load();
    EXPECT_TRUE(WaitFor([&] { return probe.rawBlocks.load() > raw && probe.messages.load() > messages; }));
    EXPECT_TRUE(device.Port_Close());
}

// ---------------------------------------------------------------------------
// Opening and closing
// ---------------------------------------------------------------------------

TEST_F(DeviceTest, OpeningTwiceOrASocketFails)
{
    ReceiverSimulator sim;
    StartQuietSimulator(sim);
    EmGnss_Receiver device(kGeneric, kCommon);
    Tessary2011::VnComm::PARAM_SOCK sock{};
    EXPECT_FALSE(device.Port_Open(sock));
    EXPECT_FALSE(device.IsPortOpen());
    auto param = PortOn<Tessary2011::VnComm::PARAM_COM>(sim.DevicePath());
    ASSERT_TRUE(device.Port_Open(param));
    EXPECT_FALSE(device.Port_Open(param));
    EXPECT_FALSE(device.Port_Open(PortOn<Tessary2011::VnComm::PARAM_BT>(sim.DevicePath())));
    EXPECT_TRUE(device.IsPortOpen());
    EXPECT_TRUE(device.SetBreak());
    EXPECT_TRUE(device.ClearBreak());
    device.Port_SetBaud(57600);  // not a rate the device layer passes on
    device.Port_SetBaud(19200);
    EXPECT_TRUE(device.Port_ReOpen(param));
    EXPECT_TRUE(device.IsPortOpen());
    EXPECT_TRUE(device.Port_Close());
    EXPECT_TRUE(device.Port_Close());
    EXPECT_FALSE(device.IsPortOpen());
    EXPECT_FALSE(device.SetBreak());
    EXPECT_FALSE(device.ClearBreak());
}

TEST_F(DeviceTest, AReplayPathTooLongForThePortRecordIsRefusedNotCut)
{
    // The first 255 bytes name a real file; the whole path does not exist.
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / "tessary_longpath";
    fs::create_directories(dir);
    std::string prefix = (dir / "r").string();
    std::string real = prefix + std::string(255 - prefix.size(), 'x');
    ASSERT_EQ(real.size(), 255u);
    fs::copy_file(DataPath("device/rover_3epochs.nmea"), real, fs::copy_options::overwrite_existing);
    EmGnss_Receiver device(kGeneric, kCommon);
    EXPECT_FALSE(device.Port_Open((real + "-second-recording.nmea").c_str()));
    EXPECT_FALSE(device.IsPortOpen());
    fs::remove_all(dir);
}

TEST_F(DeviceTest, OpenStreamCloseAndReopenAHundredTimes)
{
    ReceiverSimulator sim;
    StartNmeaSimulator(sim);
    Probe probe;
    auto device = std::make_unique<EmGnss_Receiver>(kGeneric, kCommon);
    probe.Register(*device);
    auto param = PortOn<Tessary2011::VnComm::PARAM_COM>(sim.DevicePath());
    for (int round = 0; round < 100; ++round) {
        if (round % 25 == 24) {  // now and then a fresh object
            device = std::make_unique<EmGnss_Receiver>(kGeneric, kCommon);
            probe.Register(*device);
        }
        int messages = probe.messages.load();
        ASSERT_TRUE(device->Port_Open(param)) << "round " << round;
        ASSERT_TRUE(WaitFor([&] { return probe.messages.load() > messages; })) << "round " << round;
        device->Send_Gnss_Init();
        ASSERT_TRUE(device->Port_Close()) << "round " << round;
        ASSERT_FALSE(device->IsPortOpen());
    }
}
