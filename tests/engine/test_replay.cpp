// Recorded streams of every family replayed against their .expect tables
// (tests/data, written with checksums of their own by the make_*.py scripts
// beside them or worked out by hand): whole and in 1-, 7- and 2048-byte
// blocks, fed again into the same engine and twice in a row, each way giving
// the frames, status words and values of the table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Em_Record.h"
#include "tests/engine/engine_feed.h"
#include "tests/engine/ppk_recording.h"
#include "tests/engine/replay_runner.h"
#include "tests/support/ExpectTable.h"

using namespace replay_test;

namespace {

// A board's engine with NMEA decoded and the status words recorded.
std::function<std::unique_ptr<ReplayTarget>()> Engine(MAINBD_OEM_TYPE board, bool decodeNmea = true)
{
    return [board, decodeNmea] { return std::make_unique<EngineTarget>(board, decodeNmea, true); };
}

// A board's engine as the framing sees it: frames only.
std::function<std::unique_ptr<ReplayTarget>()> Framing(MAINBD_OEM_TYPE board)
{
    return [board] { return std::make_unique<EngineTarget>(board, false, false); };
}

std::unique_ptr<ReplayTarget> NmeaBase() { return std::make_unique<NmeaBaseTarget>(); }

const std::vector<size_t> kPieces = {1, 7, 2048};

// clang-format off
const ReplayStream kStreams[] = {
    // name               data                          target                         frame rows  pieces   joined  again
    {"FramingTrimble",    "framing/trimble.bin",        Framing(MAINBD_TRIMBLE),            9,  kPieces, true,  true},
    {"FramingNovatel",    "framing/novatel.bin",        Framing(MAINBD_NOVATEL),            6,  kPieces, true,  true},
    {"FramingHemisphere", "framing/hemisphere.bin",     Framing(MAINBD_HEMISPHERE),         6,  kPieces, true,  true},
    {"FramingUblox",      "framing/ublox.bin",          Framing(MAINBD_COMMON),             6,  kPieces, true,  true},
    {"FramingUnicore",    "framing/unicore.bin",        Framing(MAINBD_UNICORE),            8,  kPieces, true,  true},
    {"HemisphereSession", "hemisphere/stream.bin",      Engine(MAINBD_HEMISPHERE),          8,  kPieces, true,  true},
    {"UbloxSession",      "ublox/stream.bin",           Engine(MAINBD_COMMON),              12, kPieces, true,  true},
    {"TrimbleRoverEpoch", "trimble/rover_gsof.bin",     Engine(MAINBD_TRIMBLE, false),      9,  kPieces, true,  true},
    // The parser base takes sentences, not blocks; the rover's counts are
    // of one pass.
    {"NmeaMakers",        "nmea/makers.nmea",           NmeaBase,                           0,  {},      false, true},
    {"NmeaDemoRover",     "streams/demo_rover.nmea",    NmeaBase,                           0,  {},      false, false},
};
// clang-format on

class Replay : public ::testing::TestWithParam<ReplayStream> {};

TEST_P(Replay, FramesAndValuesOfTheTable) { RunReplay(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Streams, Replay, ::testing::ValuesIn(kStreams),
                         [](const ::testing::TestParamInfo<ReplayStream>& info) {
                             return std::string(info.param.name);
                         });

// The CRC-32 of the tables is zlib's: the published check value.
TEST(ReplayTables, Crc32OfTheCheckString) { EXPECT_EQ(tessary::test::ExpectCrc32("123456789", 9), 0xCBF43926u); }

// ---- what a table cannot hold --------------------------------------------------------

// The latest GGA the parser base keeps is the recording's last sentence,
// byte for byte, after each pass.
TEST(ReplayNmeaMakers, LatestGgaTextIsTheLastSentence)
{
    const Bytes bytes = ReadData("nmea/makers.nmea");
    const std::vector<std::string> sentences = nmea_test::Sentences(std::string(bytes.begin(), bytes.end()));
    ASSERT_FALSE(sentences.empty());
    NmeaBaseTarget target;
    for (int pass = 0; pass < 2; ++pass) {
        target.Feed(bytes, bytes.size());
        EXPECT_EQ(std::string(target.Parser().m_gga, target.Parser().m_ggaLength), sentences.back());
    }
}

// The DCOL packets of a stream, walked by their length bytes up to the
// first NMEA sentence.
std::vector<Bytes> Packets(const Bytes& stream)
{
    std::vector<Bytes> packets;
    size_t at = 0;
    while (at + 4 <= stream.size() && stream[at] == 0x02) {
        const size_t n = stream[at + 3] + 6u;
        packets.emplace_back(stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(at + n));
        at += n;
    }
    return packets;
}

using ReplayTrimbleRoverEpoch = engine_test::PpkRecording;

TEST_F(ReplayTrimbleRoverEpoch, PpkRecordingOfTheEpoch)
{
    const Bytes stream = ReadData("trimble/rover_gsof.bin");
    {
        Em_Gnss gnss(GNSS_MANUFACTURER_OTHER, MAINBD_TRIMBLE);
        engine_test::FeedInBlocks(gnss, stream, 7);
        Em_Record::CloseAll();
    }
    // The ephemeris reply whole, then the measurement record: the first 8
    // bytes of its last page and the measurement bytes of both pages.
    const std::vector<Bytes> packets = Packets(stream);
    ASSERT_EQ(packets.size(), 7u);
    const Bytes& eph = packets[4];
    const Bytes& page1 = packets[5];
    const Bytes& page2 = packets[6];
    Bytes expected = eph;
    expected.insert(expected.end(), page2.begin(), page2.begin() + 8);
    expected.insert(expected.end(), page1.begin() + 8, page1.end() - 2);
    expected.insert(expected.end(), page2.begin() + 8, page2.end() - 2);
    ASSERT_EQ(expected.size(), eph.size() + 107 + 84);
    EXPECT_EQ(Appended(), expected);
}

}  // namespace
