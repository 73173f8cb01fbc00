// Recorded streams of every family (tests/data/framing, written by
// make_streams.py there with checksums of its own) replayed through Em_Gnss:
// whole, in 1-, 7- and 2048-byte blocks and twice in a row, each way giving
// exactly the frames listed in the stream's .expect file.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Em_Gnss.h"

using namespace Tessary2011::VnParse;

namespace {

using Bytes = std::vector<uint8_t>;

// CRC-32 as zlib computes it (reflected 0xEDB88320, initial and final XOR all ones).
uint32_t ZlibCrc32(const uint8_t* d, size_t n)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= d[i];
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

struct Frame {
    LONG id;
    DWORD length;
    uint32_t crc;
    bool operator==(const Frame& o) const { return id == o.id && length == o.length && crc == o.crc; }
};

std::ostream& operator<<(std::ostream& os, const Frame& f)
{
    char text[48];
    std::snprintf(text, sizeof text, "{%d %u %08x}", f.id, f.length, f.crc);
    return os << text;
}

struct Recording {
    MAINBD_OEM_TYPE board = MAINBD_UNKNOWN;
    Bytes bytes;
    std::vector<Frame> frames;
};

Recording Load(const std::string& name)
{
    Recording r;
    const std::string base = std::string(TESSARY_TEST_DATA) + "/framing/" + name;
    std::ifstream bin(base + ".bin", std::ios::binary);
    r.bytes.assign(std::istreambuf_iterator<char>(bin), std::istreambuf_iterator<char>());
    std::ifstream expect(base + ".expect");
    std::string line;
    while (std::getline(expect, line)) {
        int board = 0;
        if (std::sscanf(line.c_str(), "# board %d", &board) == 1) {
            r.board = static_cast<MAINBD_OEM_TYPE>(board);
            continue;
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        Frame f{};
        unsigned crc = 0;
        if (std::sscanf(line.c_str(), "%d %u %x", &f.id, &f.length, &crc) == 3) {
            f.crc = crc;
            r.frames.push_back(f);
        }
    }
    return r;
}

std::vector<Frame> Replay(MAINBD_OEM_TYPE board, const Bytes& stream, size_t block)
{
    std::vector<Frame> frames;
    Em_Gnss gnss(GNSS_MANUFACTURER_OTHER, board);
    _CALLBACKS_RECEIVER cb{};
    cb.frameCallback = [](const BYTE* f, DWORD n, LONG id, void* ctx) {
        static_cast<std::vector<Frame>*>(ctx)->push_back({id, n, ZlibCrc32(f, n)});
    };
    gnss.Reg_Callbacks(&cb, &frames);
    for (size_t at = 0; at < stream.size(); at += block) {
        gnss.RcvData(stream.data() + at, static_cast<DWORD>(std::min(block, stream.size() - at)));
        gnss.ParseData();
    }
    for (int run = 0; run < 16; ++run) {
        gnss.ParseData();
    }
    return frames;
}

class FramingReplay : public ::testing::TestWithParam<const char*> {};

TEST_P(FramingReplay, SameFramesWhateverTheBlocks)
{
    const Recording r = Load(GetParam());
    ASSERT_NE(r.board, MAINBD_UNKNOWN);
    ASSERT_FALSE(r.bytes.empty());
    ASSERT_FALSE(r.frames.empty());
    for (size_t block : {r.bytes.size(), size_t{1}, size_t{7}, size_t{2048}}) {
        EXPECT_EQ(Replay(r.board, r.bytes, block), r.frames) << "blocks of " << block;
    }
    Bytes twice = r.bytes;
    twice.insert(twice.end(), r.bytes.begin(), r.bytes.end());
    std::vector<Frame> expected = r.frames;
    expected.insert(expected.end(), r.frames.begin(), r.frames.end());
    EXPECT_EQ(Replay(r.board, twice, twice.size()), expected) << "twice in a row";
}

INSTANTIATE_TEST_SUITE_P(Families, FramingReplay,
                         ::testing::Values("trimble", "novatel", "hemisphere", "ublox", "unicore"));

}  // namespace
