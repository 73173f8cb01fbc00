// Receiver recordings of every board family through the device layer, on a
// pseudo-terminal paced at 115200 and at 921600 baud, with the device
// layer's own timing (reader period 50 ms, parser period 40 ms): every frame
// the board takes comes out, in stream order, exactly once; the stream's last
// sentence, a 120-byte GGA, comes out without any byte after it and is
// decoded. The same with a third of the frames damaged: every undamaged
// frame comes out.
//
// The frames expected are found by a splitter of this test (lengths from each
// family's header), independently of the engine's framing; the recordings
// come from tools/streams/make_recordings.py, the RTCM 3 base-station stream
// from a base station.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Em_Gnss.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "service/EmGnss_Receiver.h"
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

constexpr double kPi = 3.14159265358979323846;

Bytes ReadFile(const std::string& name)
{
    Bytes b;
    std::FILE* f = std::fopen((std::string(TESSARY_TEST_DATA) + "/" + name).c_str(), "rb");
    if (f == nullptr)
        return b;
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        b.insert(b.end(), buf, buf + n);
    std::fclose(f);
    return b;
}

enum class Kind { Nmea, Rtcm3, Novatel, Bin, Ubx, Dcol };

struct Frame {
    Kind kind;
    Bytes bytes;
    size_t body;  // first byte after the header, where damage goes
};

size_t Le16(const Bytes& b, size_t at) { return b[at] | (b[at + 1] << 8); }

// Cuts a clean recording into its frames by each family's header and length
// fields. Stops at the first byte that opens no frame.
std::vector<Frame> Split(const Bytes& s)
{
    std::vector<Frame> frames;
    size_t at = 0;
    auto have = [&](size_t n) { return at + n <= s.size(); };
    while (have(3)) {
        size_t length = 0;
        Kind kind;
        size_t body;
        if (s[at] == '$' && have(8) && s[at + 1] == 'B' && s[at + 2] == 'I' && s[at + 3] == 'N') {
            kind = Kind::Bin, body = 8, length = Le16(s, at + 6) + 12;
        } else if (s[at] == '$') {
            size_t end = at;
            while (end < s.size() && s[end] != '\n')
                ++end;
            kind = Kind::Nmea, body = 0, length = end + 1 - at;
        } else if (s[at] == 0xD3) {
            kind = Kind::Rtcm3, body = 3, length = (((s[at + 1] & 3) << 8) | s[at + 2]) + 6;
        } else if (s[at] == 0xAA && have(28) && s[at + 1] == 0x44 && s[at + 2] == 0x12) {
            kind = Kind::Novatel, body = 28, length = Le16(s, at + 8) + 32;
        } else if (s[at] == 0xB5 && have(6) && s[at + 1] == 0x62) {
            kind = Kind::Ubx, body = 6, length = Le16(s, at + 4) + 8;
        } else if (s[at] == 0x02 && have(4)) {
            kind = Kind::Dcol, body = 4, length = s[at + 3] + 6u;
        } else {
            break;
        }
        if (!have(length))
            break;
        frames.push_back({kind, Bytes(s.begin() + at, s.begin() + at + length), body});
        at += length;
    }
    return frames;
}

// What a board makes of a frame: reported through the frame callback, a
// correction frame (reported through the message callback with the
// correction bit only), or not taken.
enum class Outcome { Reported, Correction, NotTaken };

Outcome OutcomeOf(MAINBD_OEM_TYPE board, const Frame& f)
{
    const std::string head(f.bytes.begin(), f.bytes.begin() + 3);
    auto talker = [&](std::initializer_list<const char*> heads) {
        for (const char* h : heads)
            if (head == h)
                return f.bytes.size() <= 300 ? Outcome::Reported : Outcome::NotTaken;
        return Outcome::NotTaken;
    };
    const bool fits = f.bytes.size() <= 2048;
    switch (f.kind) {
    case Kind::Nmea:
        if (board == MAINBD_TRIMBLE)
            return talker({"$GP", "$GL", "$GN", "$GA", "$GB", "$BD"});
        if (board == MAINBD_HEMISPHERE)
            return talker({"$GP", "$GL"});
        return talker({"$GP", "$GL", "$GN", "$BD"});
    case Kind::Rtcm3:
        return board == MAINBD_TRIMBLE || board == MAINBD_NOVATEL ? Outcome::Correction : Outcome::NotTaken;
    case Kind::Novatel: return board == MAINBD_NOVATEL && fits ? Outcome::Reported : Outcome::NotTaken;
    case Kind::Bin: return board == MAINBD_HEMISPHERE && fits ? Outcome::Reported : Outcome::NotTaken;
    case Kind::Ubx: return board == MAINBD_COMMON && fits ? Outcome::Reported : Outcome::NotTaken;
    case Kind::Dcol:
        if (board != MAINBD_TRIMBLE)
            return Outcome::NotTaken;
        return f.bytes[2] == 0x93 || f.bytes[2] == 0x98 ? Outcome::Correction : Outcome::Reported;
    }
    return Outcome::NotTaken;
}

const std::string kCorrection = "<correction>";

// A high-precision receiver's GGA of 120 bytes: 8-decimal minutes and fields
// after the station id. Worked by hand: 31 deg 13.82499600', 121 deg
// 28.42584797', height 12.514 + 9.871 m.
Bytes LongGga()
{
    std::string body = "GPGGA,080030.00,3113.82499600,N,12128.42584797,E,4,21,0.6,12.514,M,9.871,M,1.0,0012,1.234";
    while (body.size() + 6 < 120)
        body += '5';
    int x = 0;
    for (char c : body)
        x ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", x);
    const std::string s = "$" + body + tail;
    return Bytes(s.begin(), s.end());
}

struct StreamCase {
    const char* name;
    const char* file;
    MAINBD_OEM_TYPE board;
    size_t bytes;  // the leading frames of the recording, at least this many bytes
};

const StreamCase kCases[] = {
    {"Nmea", "streams/demo_rover.nmea", MAINBD_UNICORE, 9000},
    {"Novatel", "streams/novatel_rover.bin", MAINBD_NOVATEL, 9000},
    {"Hemisphere", "streams/hemisphere_rover.bin", MAINBD_HEMISPHERE, 9000},
    {"Ublox", "streams/ublox_rover.bin", MAINBD_COMMON, 9000},
    {"TrimbleRtcm3", "streams/trimble_base.bin", MAINBD_TRIMBLE, 9000},
    {"BaseStationRtcm3", "ntrip/base_station.rtcm3", MAINBD_NOVATEL, 11000},
};

struct Param {
    StreamCase stream;
    DWORD baud;
    bool damaged;
};

void PrintTo(const Param& p, std::ostream* os) { *os << p.stream.name << " at " << p.baud; }

std::string ParamName(const ::testing::TestParamInfo<Param>& info)
{
    return std::string(info.param.stream.name) + "_" + std::to_string(info.param.baud) +
           (info.param.damaged ? "_Damaged" : "");
}

std::vector<Param> AllParams()
{
    std::vector<Param> all;
    for (const StreamCase& c : kCases)
        for (DWORD baud : {115200u, 921600u})
            for (bool damaged : {false, true})
                all.push_back({c, baud, damaged});
    return all;
}

// Breaks a frame so that no board takes it and no byte of it opens a frame:
// a sentence loses its "$"; a binary frame gets one body bit flipped, which
// its checksum or CRC catches, so it is dropped whole.
void Damage(Frame& f)
{
    if (f.kind == Kind::Nmea) {
        f.bytes[0] = '#';
        return;
    }
    const size_t at = f.body + (f.bytes.size() - f.body) / 2;
    f.bytes[at] ^= 0x10;
}

// Frames and correction messages in the order the callbacks saw them.
struct Seen {
    std::mutex mutex;
    std::vector<std::string> events;
    std::atomic<size_t> count{0};

    static void Frame(const BYTE* frame, DWORD length, LONG, void* context)
    {
        auto* s = static_cast<Seen*>(context);
        std::lock_guard<std::mutex> lock(s->mutex);
        s->events.emplace_back(reinterpret_cast<const char*>(frame), length);
        ++s->count;
    }
    static void Message(Msg_Type, DWORD flags, void* context)
    {
        if (flags != 0x00004000u)
            return;
        auto* s = static_cast<Seen*>(context);
        std::lock_guard<std::mutex> lock(s->mutex);
        s->events.push_back(kCorrection);
        ++s->count;
    }
    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
};

class DeviceStream : public ::testing::TestWithParam<Param> {
protected:
    void SetUp() override { SetEmGnssTimings(EmGnss_Timings{}); }
};

TEST_P(DeviceStream, EveryFrameTheBoardTakesComesOutInOrderExactlyOnce)
{
    const Param& p = GetParam();
    const Bytes recording = ReadFile(p.stream.file);
    ASSERT_FALSE(recording.empty()) << p.stream.file;
    std::vector<Frame> frames = Split(recording);
    size_t total = 0, keep = 0;
    while (keep < frames.size() && total < p.stream.bytes)
        total += frames[keep++].bytes.size();
    frames.resize(keep);
    ASSERT_GE(total, p.stream.bytes) << "the recording splits into whole frames";
    frames.push_back({Kind::Nmea, LongGga(), 0});

    // A third of the bytes damaged, a frame at a time (never the closing
    // GGA): a frame is damaged while the damage stays below a third of what
    // came so far, and then at random one time in four.
    std::vector<bool> damaged(frames.size(), false);
    if (p.damaged) {
        std::mt19937 pick(24);
        size_t so = 0, hit = 0;
        for (size_t i = 0; i + 1 < frames.size(); ++i) {
            so += frames[i].bytes.size();
            damaged[i] = hit * 3 < so || pick() % 4 == 0;
            if (damaged[i])
                hit += frames[i].bytes.size();
        }
    }
    Bytes stream;
    std::vector<std::string> expected;
    size_t damagedBytes = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        Frame f = frames[i];
        if (damaged[i]) {
            Damage(f);
            damagedBytes += f.bytes.size();
        } else {
            const Outcome o = OutcomeOf(p.stream.board, f);
            if (o == Outcome::Reported)
                expected.emplace_back(f.bytes.begin(), f.bytes.end());
            if (o == Outcome::Correction)
                expected.push_back(kCorrection);
        }
        stream.insert(stream.end(), f.bytes.begin(), f.bytes.end());
    }
    if (p.damaged) {
        EXPECT_GT(damagedBytes * 4, stream.size()) << "a third of the stream or so is damaged";
    }
    ASSERT_GT(expected.size(), 5u);

    ReceiverSimulator sim;
    ASSERT_TRUE(sim.Open());
    const double bytesPerSecond = p.baud / 10.0;
    sim.SetStream(stream, Pacing{Pacing::Kind::BytesPerSecond, bytesPerSecond}, false);
    tessary::RegPutString(
        HKEY_LOCAL_MACHINE, u"Software\\Tessary\\Ports", u"COM7", tessary::Utf8ToUtf16(sim.DevicePath()));
    Tessary2011::VnComm::PARAM_COM port{};
    port.Port = 7;
    port.BaudRate = p.baud;
    port.DataBits = 8;
    port.RxQueue = 1024;
    port.TxQueue = 1024;

    Seen seen;
    {
        EmGnss_Receiver device(GNSS_MANUFACTURER_OTHER, p.stream.board);
        _CALLBACKS_RECEIVER table{&Seen::Message, nullptr, nullptr, &Seen::Frame};
        device.RegisterCbs_Receiver(&table, &seen);
        device.Set_GNSS_ParseNmea(true);
        ASSERT_TRUE(device.Port_Open(port));
        sim.Start();

        // COM7 names the simulator's terminal in the test program's own
        // registry store (set up by test_device.cpp for the whole program).
        // Bounded: the stream's own time plus a generous margin for a loaded machine.
        const auto bound = std::chrono::milliseconds(static_cast<int>(stream.size() / bytesPerSecond * 1000)) + 20s;
        const auto end = Clock::now() + bound;
        while (seen.count.load() < expected.size() && Clock::now() < end)
            std::this_thread::sleep_for(5ms);
        // The last frame may be parsed before the simulator's thread has
        // recorded that it wrote it.
        EXPECT_TRUE(tessary::test::WaitFor([&] { return sim.StreamDone(); }));
        // Two parser periods more: a frame reported twice would show now.
        std::this_thread::sleep_for(100ms);

        POS_INFO pos{};
        device.Get_Gnss_Pos(&pos);
        EXPECT_NEAR(pos.lat, (31.0 + 13.824996 / 60.0) * kPi / 180.0, 1e-10);
        EXPECT_NEAR(pos.lon, (121.0 + 28.42584797 / 60.0) * kPi / 180.0, 1e-10);
        EXPECT_NEAR(pos.hgt, 22.385, 1e-9);
        EXPECT_TRUE(device.Port_Close());
    }
    sim.Stop();

    const std::vector<std::string> got = seen.Events();
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], expected[i]) << "event " << i;
}

INSTANTIATE_TEST_SUITE_P(Recordings, DeviceStream, ::testing::ValuesIn(AllParams()), ParamName);

}  // namespace

namespace {

// Occurrences of `pattern` in `bytes`.
size_t Occurrences(const Bytes& bytes, const Bytes& pattern)
{
    size_t n = 0;
    for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), pattern.begin(), pattern.end())) != bytes.end();
         ++at)
        ++n;
    return n;
}

}  // namespace

// The maker's 200-data request goes on the first reader period and then every
// 170 periods of time, also while bytes keep arriving and the reader wakes far
// more often than once a period.
TEST(DeviceReader, The200DataRequestKeepsItsPeriodInTimeWhileBytesStream)
{
    EmGnss_Timings t;
    t.readerSleepMs = 4;  // a request every 680 ms
    SetEmGnssTimings(t);
    Em_Gnss builder(GNSS_MANUFACTURER_TREMO, MAINBD_NOVATEL);
    std::vector<_STR_CMD> cmds;
    builder.Get_200Data(cmds, true);
    ASSERT_EQ(cmds.size(), 1u);
    const Bytes request(cmds[0].data, cmds[0].data + cmds[0].length);

    ReceiverSimulator sim;
    ASSERT_TRUE(sim.Open());
    const std::string line = "$GPGSA,A,3,02,05,12,15,18,24,25,29,,,,,1.8,0.9,1.5*3A\r\n";
    sim.SetStream(Bytes(line.begin(), line.end()), Pacing{Pacing::Kind::BytesPerSecond, 20000}, true);
    tessary::RegPutString(
        HKEY_LOCAL_MACHINE, u"Software\\Tessary\\Ports", u"COM7", tessary::Utf8ToUtf16(sim.DevicePath()));
    Tessary2011::VnComm::PARAM_COM port{};
    port.Port = 7;
    port.BaudRate = 115200;
    port.DataBits = 8;
    Clock::time_point opened;
    {
        EmGnss_Receiver device(GNSS_MANUFACTURER_TREMO, MAINBD_NOVATEL);
        sim.Start();
        // Taken before the open: the reader may queue its first request
        // before Port_Open returns.
        opened = Clock::now();
        ASSERT_TRUE(device.Port_Open(port));
        ASSERT_TRUE(sim.WaitForReceived(request.size(), 10s)) << "the first request goes at once";
        std::this_thread::sleep_for(1500ms);
        EXPECT_TRUE(device.Port_Close());
    }
    const auto open = std::chrono::duration<double, std::milli>(Clock::now() - opened).count();
    sim.Stop();
    SetEmGnssTimings(EmGnss_Timings{});
    const size_t requests = Occurrences(sim.Received(), request);
    EXPECT_GE(requests, 1u);
    // One at the start and one per 170 periods of being open, whatever the
    // number of reads. Periods are counted whole from a start that may lie
    // up to one period before a request, hence the gap of 168 periods.
    EXPECT_LE(requests, 1u + static_cast<size_t>(open / (168.0 * t.readerSleepMs))) << "open " << open << " ms";
}
