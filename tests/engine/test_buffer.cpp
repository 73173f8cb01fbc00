// The 20480-byte input buffer: overflow, compaction, and the framing step's
// use of it, also with the reader and the parser on two threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/Em_Gnss.h"
#include "engine/Em_MnfctrGeneric.h"
#include "tests/support/BoardFrames.h"

using namespace Tessary2011::VnParse;
using namespace framing_test;

namespace {

Bytes Consumed(Em_MnfctrBuffer& buffer)
{
    return buffer.Inspect([](const Em_MnfctrBuffer::View& v) { return Bytes(v.data, v.data + v.length); });
}

TEST(InputBuffer, FullBlockIsKeptAndOneMoreByteEmptiesIt)
{
    Em_MnfctrBuffer buffer;
    const Bytes block = Filler(20480);
    EXPECT_EQ(buffer.Write(block.data(), 20480), Em_MnfctrBuffer::Append::Appended);
    EXPECT_EQ(buffer.WriteIndex(), 20480);
    EXPECT_EQ(buffer.Write(block.data(), 1), Em_MnfctrBuffer::Append::Dropped);
    EXPECT_EQ(buffer.WriteIndex(), 0);
    EXPECT_EQ(buffer.ConsumedIndex(), 0);
    EXPECT_EQ(buffer.Write(nullptr, 5), Em_MnfctrBuffer::Append::Ignored);
    EXPECT_EQ(buffer.Write(block.data(), 0), Em_MnfctrBuffer::Append::Ignored);
}

// A block that does not fit at the write index but fits once the consumed
// bytes are gone is kept: no unconsumed byte is lost.
TEST(InputBuffer, BlockThatFitsAfterCompactionLosesNothing)
{
    Em_MnfctrBuffer buffer;
    const Bytes first = Filler(18470, 1);
    const Bytes block = Filler(2048, 9);
    buffer.Write(first.data(), static_cast<DWORD>(first.size()));
    const uint32_t generation = buffer.Inspect([](const Em_MnfctrBuffer::View& v) { return v.generation; });
    buffer.Consume(10000, generation);
    EXPECT_EQ(buffer.Write(block.data(), 2048), Em_MnfctrBuffer::Append::Compacted);
    EXPECT_EQ(buffer.ConsumedIndex(), 0);
    EXPECT_EQ(buffer.WriteIndex(), 8470 + 2048);
    EXPECT_EQ(Consumed(buffer), Cat({Bytes(first.begin() + 10000, first.end()), block}));
    // Still too big after compaction: emptied, block dropped.
    const Bytes huge = Filler(12100);
    EXPECT_EQ(buffer.Write(huge.data(), 12100), Em_MnfctrBuffer::Append::Dropped);
    EXPECT_EQ(buffer.WriteIndex(), 0);
}

TEST(InputBuffer, FramingStepCompactsPastTheMark)
{
    Em_MnfctrBuffer buffer;
    const Bytes data = Filler(18481);
    buffer.Write(data.data(), 18481);
    buffer.CompactIfAbove();  // nothing consumed yet: nothing to move
    EXPECT_EQ(buffer.WriteIndex(), 18481);
    const uint32_t generation = buffer.Inspect([](const Em_MnfctrBuffer::View& v) { return v.generation; });
    buffer.Consume(481, generation);
    buffer.CompactIfAbove();
    EXPECT_EQ(buffer.WriteIndex(), 18000);
    EXPECT_EQ(buffer.ConsumedIndex(), 0);
    buffer.Consume(1, generation);
    buffer.CompactIfAbove();  // 17999 left: under the mark
    EXPECT_EQ(buffer.ConsumedIndex(), 1);
}

// A frame taken before the buffer was emptied is not committed into the
// bytes that arrived afterwards.
TEST(InputBuffer, ConsumeAfterClearDoesNothing)
{
    Em_MnfctrBuffer buffer;
    const Bytes data = Filler(100);
    buffer.Write(data.data(), 100);
    const uint32_t generation = buffer.Inspect([](const Em_MnfctrBuffer::View& v) { return v.generation; });
    buffer.Clear();
    buffer.Write(data.data(), 40);
    buffer.Consume(30, generation);
    EXPECT_EQ(buffer.ConsumedIndex(), 0);
    EXPECT_EQ(buffer.WriteIndex(), 40);
}

TEST(FramingStep, HeaderAloneWaitsAndConsumesNothing)
{
    Em_MnfctrGeneric m;
    ASSERT_TRUE(m.Reset_GnsMd(MAINBD_UNICORE));
    const Bytes gga = Nmea("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    m.Buffer().Write(gga.data(), 3);
    EXPECT_EQ(m.Parse_Buffer(), 0u);
    EXPECT_EQ(m.Buffer().ConsumedIndex(), 0);
    m.Buffer().Write(gga.data() + 3, static_cast<DWORD>(gga.size() - 4));
    EXPECT_EQ(m.Parse_Buffer(), 0u);  // all but the LF
    EXPECT_EQ(m.Buffer().ConsumedIndex(), 0);
    m.Buffer().Write(gga.data() + gga.size() - 1, 1);
    EXPECT_EQ(m.Parse_Buffer(), 1u);  // its end is in: framed, nothing after it needed
    EXPECT_EQ(m.Buffer().ConsumedIndex(), static_cast<int32_t>(gga.size()));
    EXPECT_EQ(m.LastMsgType(), MSG_TYPE_GNSS);
    EXPECT_NE(m.LastFlags() & 0x00001000u, 0u);
    EXPECT_EQ(m.Parse_Buffer(), 0u);
}

// Bytes that cannot open a frame of the board's table go in one step: the
// hunt stops at the next byte that can ("$" here), and a "$" that opens no
// frame goes alone.
TEST(FramingStep, HuntSkipsToTheNextByteThatCanOpenAFrame)
{
    Em_MnfctrGeneric m;
    ASSERT_TRUE(m.Reset_GnsMd(MAINBD_UNICORE));
    const Bytes rmc = Nmea("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
    const Bytes stream = Cat({Garbage(40), Text("$XX"), Garbage(5), rmc});
    m.Buffer().Write(stream.data(), static_cast<DWORD>(stream.size()));
    EXPECT_EQ(m.Parse_Buffer(), 1u);
    EXPECT_EQ(m.Buffer().ConsumedIndex(), 40);
    EXPECT_EQ(m.Parse_Buffer(), 1u);
    EXPECT_EQ(m.Buffer().ConsumedIndex(), 48);
    EXPECT_EQ(m.Parse_Buffer(), 1u);
    EXPECT_EQ(m.Buffer().ConsumedIndex(), static_cast<int32_t>(stream.size()));
    EXPECT_NE(m.LastFlags() & 0x00002000u, 0u);  // the RMC was decoded
}

TEST(FramingStep, WithoutBoardTheBufferIsEmptied)
{
    Em_MnfctrGeneric m;
    const Bytes data = Filler(50);
    m.Buffer().Write(data.data(), 50);
    EXPECT_EQ(m.Parse_Buffer(), 0u);
    EXPECT_EQ(m.Buffer().WriteIndex(), 0);
    EXPECT_FALSE(m.Reset_GnsMd(MAINBD_TREMO));  // our own raw board needs our manufacturer class
    EXPECT_FALSE(m.Reset_GnsMd(MAINBD_MAX_NUM));
    EXPECT_EQ(m.Board(), nullptr);
}

TEST(FramingStep, BadFrameIsDroppedWholeAndTheRunGoesOn)
{
    Em_MnfctrGeneric m;
    ASSERT_TRUE(m.Reset_GnsMd(MAINBD_TRIMBLE));
    Bytes bad = Dcol(0x40, Filler(10));
    bad[8] ^= 1;
    const Bytes good = Dcol(0x93, Filler(10));
    const Bytes stream = Cat({bad, good});
    m.Buffer().Write(stream.data(), static_cast<DWORD>(stream.size()));
    EXPECT_EQ(m.Parse_Buffer(), 1u);
    EXPECT_EQ(m.Buffer().ConsumedIndex(), static_cast<int32_t>(bad.size()));
    EXPECT_EQ(m.LastFlags(), 0u);     // nothing parsed: nothing to report
    EXPECT_EQ(m.Parse_Buffer(), 1u);  // the next step starts right after it
    EXPECT_EQ(m.LastFlags(), 0x00004000u);
    EXPECT_EQ(m.Parse_Buffer(), 0u);
}

// Real streams in 2048-byte blocks with two blocks per parse run: with the
// old rule (compaction only inside a parse run) blocks were dropped whenever
// the write index stood between 18433 and 18480 or two blocks came in
// between runs.
TEST(InputBuffer, TwoBlocksPerParseRunLoseNoFrame)
{
    Bytes stream;
    int sentences = 0;
    for (int i = 0; stream.size() < 120000; ++i) {
        char body[96];
        std::snprintf(body, sizeof body, "GPGGA,%06d,4807.038,N,01131.000,E,1,08,0.9,%d.4,M,46.9,M,,", i % 240000, i);
        const Bytes s = Nmea(body);
        stream.insert(stream.end(), s.begin(), s.end());
        ++sentences;
    }
    const Bytes tail = Garbage(100);
    stream.insert(stream.end(), tail.begin(), tail.end());

    Em_Gnss gnss(GNSS_MANUFACTURER_OTHER, MAINBD_UNICORE);
    int frames = 0;
    _CALLBACKS_RECEIVER cb{};
    cb.frameCallback = [](const BYTE*, DWORD, LONG, void* ctx) { ++*static_cast<int*>(ctx); };
    gnss.Reg_Callbacks(&cb, &frames);
    for (size_t at = 0, block = 0; at < stream.size(); at += 2048, ++block) {
        gnss.RcvData(stream.data() + at, static_cast<DWORD>(std::min<size_t>(2048, stream.size() - at)));
        if (block % 2 == 1) {
            gnss.ParseData();
        }
    }
    gnss.ParseData();
    EXPECT_EQ(frames, sentences);
}

TEST(InputBuffer, DroppedBlockStillReachesTheRawDataCallback)
{
    Em_Gnss gnss(GNSS_MANUFACTURER_OTHER, MAINBD_NOVATEL);
    std::vector<DWORD> blocks;
    _CALLBACKS_RECEIVER cb{};
    cb.rawDataCallback = [](const BYTE*, DWORD n, void* ctx) { static_cast<std::vector<DWORD>*>(ctx)->push_back(n); };
    gnss.Reg_Callbacks(&cb, &blocks);
    const Bytes block = Filler(20480);
    gnss.RcvData(block.data(), 20480);
    gnss.RcvData(block.data(), 1);
    gnss.RcvData(nullptr, 3);
    EXPECT_EQ(blocks, (std::vector<DWORD>{20480, 1}));
}

// The reader thread appends while the parser thread frames; the reader keeps
// below the buffer size so that nothing may be dropped, and every sentence
// arrives once, in order.
TEST(InputBuffer, ReaderAndParserOnTwoThreads)
{
    std::vector<Bytes> sentences;
    Bytes stream;
    for (int i = 0; stream.size() < 200000; ++i) {
        char body[96];
        std::snprintf(body, sizeof body, "GNGGA,%06d,4807.038,N,01131.000,E,1,08,0.9,%d.4,M,46.9,M,,", i, i % 977);
        sentences.push_back(Nmea(body));
        if (i % 5 == 0) {
            sentences.push_back(Dcol(0x40, Filler(static_cast<size_t>(i % 200))));
        }
        for (size_t k = sentences.size() - (i % 5 == 0 ? 2 : 1); k < sentences.size(); ++k) {
            stream.insert(stream.end(), sentences[k].begin(), sentences[k].end());
        }
    }
    const Bytes tail = Garbage(100);
    stream.insert(stream.end(), tail.begin(), tail.end());

    Em_MnfctrGeneric m;
    ASSERT_TRUE(m.Reset_GnsMd(MAINBD_TRIMBLE));
    std::vector<Bytes> seen;
    Em_BoardCallbacks cb;
    cb.table.frameCallback = [](const BYTE* f, DWORD n, LONG, void* ctx) {
        static_cast<std::vector<Bytes>*>(ctx)->emplace_back(f, f + n);
    };
    cb.context = &seen;
    m.SetCallbacks(cb);

    std::atomic<bool> done{false};
    std::thread reader([&] {
        size_t at = 0;
        size_t step = 1;
        while (at < stream.size()) {
            const size_t n = std::min(step, stream.size() - at);
            if (m.Buffer().WriteIndex() - m.Buffer().ConsumedIndex() + static_cast<int32_t>(n) > 18000) {
                std::this_thread::yield();
                continue;
            }
            ASSERT_NE(m.Buffer().Write(stream.data() + at, static_cast<DWORD>(n)), Em_MnfctrBuffer::Append::Dropped);
            at += n;
            step = step * 7 % 2039 + 1;
        }
        done = true;
    });
    // A refused frame ends a run, so runs repeat until nothing moves.
    auto drain = [&m] {
        int32_t before;
        do {
            before = m.Buffer().ConsumedIndex();
            while (m.Parse_Buffer() != 0) {
            }
        } while (m.Buffer().ConsumedIndex() != before);
    };
    while (!done.load()) {
        drain();
        std::this_thread::yield();
    }
    reader.join();
    drain();
    EXPECT_EQ(seen, sentences);
}

}  // namespace
