// What the family tests of board types 4, 5 and 6 share: the engine fed as
// those boards are fed (NMEA decoded, every fed stream ended with bytes that
// frame as nothing, frames recorded by the id of the frame callback) and the
// list of every command-building task.
#pragma once

#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/bin_builder.h"
#include "tests/engine/engine_feed.h"

namespace family_test {

using engine_test::Event;
using engine_test::Events;
using engine_test::Feed;
using engine_test::FeedSetup;
using engine_test::kReplyId;

inline FeedSetup FamilyFeed(MAINBD_OEM_TYPE board) { return FeedSetup{board, engine_test::CallbackId, true, true}; }

// Runs `check` after the stream was fed whole and after it was fed one byte
// at a time; both must give the same frames and flags.
inline void ForEachFeeding(MAINBD_OEM_TYPE board, const Bytes& stream, const std::function<void(Feed&)>& check)
{
    engine_test::ForEachFeeding(FamilyFeed(board), stream, {1}, check);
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
            Feed feed(FamilyFeed(board));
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
