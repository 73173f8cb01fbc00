// Hemisphere $BIN blocks as the boards send them, and the feeding of byte
// streams through the engine that the family tests of board types 4, 5 and 6
// share.
//
// Blocks are framed by framing_test::Bin (test-side: "$BIN", id, length,
// data, the 16-bit sum of the data bytes little-endian, CR LF), checked in
// test_parser_hemisphere.cpp against hand-worked sums; the data of each
// block is laid out here from the public block descriptions.
#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstdint>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Em_Gnss.h"
#include "engine/Em_Record.h"
#include "tests/engine/novatel_log_builder.h"
#include "tests/engine/test_framing_frames.h"

namespace family_test {

using namespace Tessary2011::VnParse;
using framing_test::Bin;
using framing_test::Bytes;
using framing_test::Cat;
using framing_test::Nmea;  // "$" body "*" XOR checksum CR LF
using framing_test::Text;
using novatel_test::Body;

// ---- $BIN data, offsets within the data (block offset - 8) -------------------

// Block 1, 52 data bytes.
struct BinPosition {
    uint8_t used = 9;
    uint16_t week = 2345;
    double tow = 302400.75;  // [s]
    double latDeg = 30.0;
    double lonDeg = 120.5;
    float height = 12.5f;    // [m]
};
inline Bytes PositionData(const BinPosition& p)
{
    return Body(52)
        .U8(0, 3)  // age of differential [s]
        .U8(1, p.used)
        .U16(2, p.week)
        .F64(4, p.tow)
        .F64(12, p.latDeg)
        .F64(20, p.lonDeg)
        .F32(28, p.height)
        .F32(32, 0.25f)  // velocity north [m/s]
        .U16(48, 4)      // navigation mode
        .bytes();
}

// Block 2, 16 data bytes.
inline Bytes DopsData(uint32_t tracked, uint32_t used, uint16_t hdop10, uint16_t vdop10)
{
    return Body(16).U32(0, tracked).U32(4, used).U16(8, 18).U16(10, hdop10).U16(12, vdop10).bytes();
}

// Block 99, 304 data bytes: twelve 24-byte channel records from data offset 12.
struct BinChannel {
    uint8_t prn;
    uint8_t status;   // bit 6: used in the solution
    int8_t elevation; // [deg]
    uint8_t azimuth;  // [2 deg]
};
inline Bytes ChannelsData(const std::vector<BinChannel>& channels)
{
    Body body(304);
    body.U8(0, 4).U16(2, 2345).F64(4, 302400.0);
    for (size_t k = 0; k < channels.size() && k < 12; ++k) {
        const size_t at = 12 + 24 * k;
        body.U8(at, static_cast<uint8_t>(k))
            .U8(at + 1, channels[k].prn)
            .U8(at + 2, channels[k].status)
            .U8(at + 8, static_cast<uint8_t>(channels[k].elevation))
            .U8(at + 9, channels[k].azimuth)
            .U16(at + 12, 0x1234);  // SNR word (not read)
    }
    return body.bytes();
}
constexpr uint8_t kChannelUsed = 0x40;

// ---- feeding ---------------------------------------------------------------------

// One frame the board reported, with the status word of the message callback
// that followed it (0: none). A message callback with no frame of its own
// (a "$>J" reply) is recorded as id kReplyId; it must follow a frame that
// raised something, or it is taken for that frame's callback.
constexpr LONG kReplyId = -2;
struct Event {
    LONG id;  // NMEA sentence number, -1 for binary frames, kReplyId for replies
    DWORD flags;
    bool operator==(const Event& o) const { return id == o.id && flags == o.flags; }
};
inline std::ostream& operator<<(std::ostream& os, const Event& e)
{
    return os << "{" << e.id << ", 0x" << std::hex << e.flags << std::dec << "}";
}
using Events = std::vector<Event>;

// Bytes that frame as nothing on any board. The framing cuts an NMEA sentence
// or a "$>J" reply only once enough bytes follow its start (up to 300), so
// every fed stream ends with these.
inline Bytes Trailer() { return Bytes(320, '\n'); }

// An engine for the generic manufacturer on one board type, with the frame
// and message callbacks recorded.
struct Feed {
    Em_Gnss gnss;
    Events events;

    explicit Feed(MAINBD_OEM_TYPE board) : gnss(GNSS_MANUFACTURER_OTHER, board)
    {
        _CALLBACKS_RECEIVER cb{};
        cb.frameCallback = [](const BYTE*, DWORD, LONG id, void* ctx) {
            static_cast<Feed*>(ctx)->events.push_back({id, 0});
        };
        cb.msgCallback = [](Msg_Type, DWORD flags, void* ctx) {
            Events& e = static_cast<Feed*>(ctx)->events;
            if (!e.empty() && e.back().id != kReplyId && e.back().flags == 0)
                e.back().flags = flags;
            else
                e.push_back({kReplyId, flags});
        };
        gnss.Reg_Callbacks(&cb, this);
        gnss.Set_GNSS_ParseNmea(true);
    }

    // Feeds the stream and then the trailer, `block` bytes at a time.
    void Run(const Bytes& fed, size_t block)
    {
        const Bytes stream = Cat({fed, Trailer()});
        for (size_t at = 0; at < stream.size(); at += block) {
            const size_t n = std::min(block, stream.size() - at);
            gnss.RcvData(stream.data() + at, static_cast<DWORD>(n));
            gnss.ParseData();
        }
        // A dropped frame ends a parse run; the following runs go on after it.
        for (int run = 0; run < 64; ++run)
            gnss.ParseData();
    }
};

// Runs `check` after the stream was fed whole and after it was fed one byte
// at a time; both must give the same frames and flags.
inline void ForEachFeeding(MAINBD_OEM_TYPE board, const Bytes& stream, const std::function<void(Feed&)>& check)
{
    Events whole;
    for (size_t block : {stream.size(), size_t{1}}) {
        SCOPED_TRACE(block == 1 ? "1-byte pieces" : "whole");
        Feed feed(board);
        feed.Run(stream, block);
        check(feed);
        if (block != 1)
            whole = feed.events;
        else
            EXPECT_EQ(feed.events, whole);
    }
}

// Every command-building task of the engine but raw observation and
// ephemeris output, into one list.
inline void EveryTaskButRawOutput(Em_Gnss& gnss, Em_Gnss::CmdList& cmds)
{
    gnss.Get_Gnss_Inite(cmds);
    gnss.Set_Gnss_PosFrq(cmds, GNSS_FRQ_1HZ);
    gnss.Send_Gnss_EphemSat(cmds, 3);
    gnss.Set_Gnss_ElevDgre(10, cmds);
    gnss.Set_Gnss_SatUse(cmds, 3, true, 1);
    gnss.Set_Gnss_Nmea(cmds, 0xFFFFFFFF, GNSS_FRQ_1HZ);
    gnss.Get_Gnss_ElevMask(cmds);
    gnss.Send_Gnss_UnlogData(cmds);
    gnss.Get_Gnss_StartBase(cmds);
    gnss.Get_Gnss_StartRover(cmds);
    gnss.Get_Gnss_Reset(cmds);
    gnss.Get_Cmd_PassCom(cmds, 1);
    gnss.Set_GNSS_OEMBaud(cmds, 115200);
    gnss.Set_Cmd_RawData(cmds);
}

// PPK recording into a file of its own for the length of a test; Appended()
// is what the parsers wrote after the 160-byte header.
class PpkRecording : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        m_path = std::filesystem::temp_directory_path() / ("family-ppk-" + std::to_string(stamp) + ".kvr");
        ASSERT_TRUE(Em_Record::SetPpkRecording(true, m_path.string().c_str()));
    }
    void TearDown() override
    {
        Em_Record::SetPpkRecording(false, nullptr);
        std::error_code ec;
        std::filesystem::remove(m_path, ec);
    }
    Bytes Appended() const
    {
        std::ifstream in(m_path, std::ios::binary);
        Bytes all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return all.size() >= Em_Record::kPpkHeadSize ? Bytes(all.begin() + Em_Record::kPpkHeadSize, all.end())
                                                      : Bytes();
    }
    std::filesystem::path m_path;
};

// A recorded stream of tests/data/<folder>: stream.bin and, from
// stream.expect, the frames ("frame <id> <flags>", "reply <flags>") and the
// values ("<name> <number> [<number>]") the engine must give for it.
struct Recorded {
    Bytes bytes;
    Events events;
    std::vector<std::pair<std::string, std::vector<double>>> values;
};
inline Recorded LoadRecorded(const std::string& folder)
{
    Recorded r;
    const std::string base = std::string(TESSARY_TEST_DATA) + "/" + folder + "/stream";
    std::ifstream bin(base + ".bin", std::ios::binary);
    r.bytes.assign(std::istreambuf_iterator<char>(bin), std::istreambuf_iterator<char>());
    std::ifstream expect(base + ".expect");
    std::string line;
    while (std::getline(expect, line)) {
        std::istringstream in(line);
        std::string name;
        in >> name;
        if (name == "frame" || name == "reply") {
            long id = kReplyId;
            std::string flags;
            if (name == "frame")
                in >> id;
            in >> flags;
            r.events.push_back({static_cast<LONG>(id), static_cast<DWORD>(std::stoul(flags, nullptr, 16))});
        } else if (!name.empty()) {
            std::vector<double> numbers;
            for (double v; in >> v;)
                numbers.push_back(v);
            r.values.emplace_back(name, numbers);
        }
    }
    return r;
}

// Replays a recorded stream on `board`: whole, in 1- and 7-byte blocks and
// twice in a row, each way checking the frames and every value (read back
// through `value` with the numbers before the last one as its arguments).
using ValueFn = std::function<double(Em_Gnss&, const std::string&, const std::vector<double>&)>;
inline void ReplayRecorded(const Recorded& rec, MAINBD_OEM_TYPE board, const ValueFn& value)
{
    ASSERT_FALSE(rec.bytes.empty());
    for (int times : {1, 2}) {
        for (size_t block : {rec.bytes.size() * times, size_t{1}, size_t{7}}) {
            SCOPED_TRACE(::testing::Message() << "blocks of " << block << ", stream " << times << "x");
            Feed feed(board);
            Bytes stream = rec.bytes;
            Events expected = rec.events;
            if (times == 2) {
                stream = Cat({rec.bytes, rec.bytes});
                expected.insert(expected.end(), rec.events.begin(), rec.events.end());
            }
            feed.Run(stream, block);
            EXPECT_EQ(feed.events, expected);
            for (const auto& v : rec.values) {
                const std::vector<double> args(v.second.begin(), v.second.end() - 1);
                EXPECT_NEAR(value(feed.gnss, v.first, args), v.second.back(), 1e-12) << v.first;
            }
        }
    }
}

constexpr double kDeg = 0.017453292519943295;

}  // namespace family_test
