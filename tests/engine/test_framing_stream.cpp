// Byte streams as the boards send them, fed through Em_Gnss in 1-byte,
// 7-byte, 2048-byte and whole blocks: every way gives the same frame and
// message callbacks, and the frames reported are exactly the valid frames
// put into the stream (counted independently, by construction).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Em_Gnss.h"
#include "tests/engine/engine_feed.h"
#include "tests/support/BoardFrames.h"

using namespace Tessary2011::VnParse;
using namespace framing_test;

namespace {

struct Event {
    bool frame;   // frame callback (else message callback)
    Bytes bytes;  // frame bytes
    LONG id;      // message id of a frame
    DWORD flags;  // status-flag word of a message
    bool operator==(const Event& o) const
    {
        return frame == o.frame && bytes == o.bytes && id == o.id && flags == o.flags;
    }
};

struct Piece {
    Bytes bytes;
    bool reported;  // reaches the frame callback
    LONG id;        // its message id
};

struct Stream {
    Bytes bytes;
    std::vector<Event> frames;  // expected frame callbacks, in order
};

Stream Build(const std::vector<Piece>& pieces)
{
    Stream s;
    for (const Piece& p : pieces) {
        s.bytes.insert(s.bytes.end(), p.bytes.begin(), p.bytes.end());
        if (p.reported) {
            s.frames.push_back({true, p.bytes, p.id, 0});
        }
    }
    return s;
}

std::vector<Event> Feed(MAINBD_OEM_TYPE type, const Bytes& stream, size_t block)
{
    std::vector<Event> events;
    Em_Gnss gnss(GNSS_MANUFACTURER_OTHER, type);
    _CALLBACKS_RECEIVER cb{};
    cb.frameCallback = [](const BYTE* f, DWORD n, LONG id, void* ctx) {
        static_cast<std::vector<Event>*>(ctx)->push_back({true, Bytes(f, f + n), id, 0});
    };
    cb.msgCallback = [](Msg_Type type, DWORD flags, void* ctx) {
        EXPECT_EQ(type, MSG_TYPE_GNSS);
        static_cast<std::vector<Event>*>(ctx)->push_back({false, {}, 0, flags});
    };
    gnss.Reg_Callbacks(&cb, &events);
    // One parse run per block, as the parser thread does after each read: a
    // run goes on past dropped and refused frames, so nothing is left for a
    // later run.
    engine_test::FeedInBlocks(gnss, stream, block, 0);
    return events;
}

std::vector<Event> FramesOf(const std::vector<Event>& events)
{
    std::vector<Event> frames;
    for (const Event& e : events) {
        if (e.frame) {
            frames.push_back(e);
        }
    }
    return frames;
}

void ExpectSameWhateverTheBlocks(MAINBD_OEM_TYPE type, const Stream& s)
{
    ASSERT_LT(s.bytes.size(), 18000u);
    const std::vector<Event> whole = Feed(type, s.bytes, s.bytes.size());
    EXPECT_EQ(FramesOf(whole), s.frames);
    for (size_t block : {size_t{1}, size_t{7}, size_t{2048}}) {
        SCOPED_TRACE("blocks of " + std::to_string(block));
        EXPECT_EQ(Feed(type, s.bytes, block), whole);
    }
}

const Bytes kGga = Nmea("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
const Bytes kGsv1 = Nmea("GPGSV,2,1,08,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45");
const Bytes kGsv2 = Nmea("GPGSV,2,2,08,15,40,083,46,16,17,308,41,17,07,344,39,18,22,228,45");
const Bytes kRmc = Nmea("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
const Bytes kGnGga = Nmea("GNGGA,123520,4807.038,N,01131.000,E,4,12,0.9,545.4,M,46.9,M,1.0,0000");
const Bytes kGsa = Nmea("GNGSA,A,3,01,02,12,14,,,,,,,,,1.8,0.9,1.5");
const Bytes kVtg = Nmea("GPVTG,084.4,T,,M,022.4,N,041.5,K");
const Bytes kTail = Garbage(310);  // bytes after the last sentence, which it does not wait for

Piece Sentence(const Bytes& s, LONG id) { return {s, true, id}; }
Piece Silent(const Bytes& b) { return {b, false, -1}; }
Piece Binary(const Bytes& b) { return {b, true, -1}; }

Bytes Flip(Bytes b, size_t at)
{
    b[at] ^= 0x01;
    return b;
}

TEST(FramingStream, Trimble)
{
    const Bytes dcol = Dcol(0x40, Filler(40));
    const Bytes cmr = Dcol(0x93, Filler(60, 3));
    const Bytes rtcm = Rtcm3(Rtcm3Payload(1077, 120));
    const Bytes bigRtcm = Rtcm3(Rtcm3Payload(1077, 300));  // a 256-byte payload or more: framed all the same
    ExpectSameWhateverTheBlocks(MAINBD_TRIMBLE,
                                Build({Silent(Garbage(13)),
                                       Sentence(kGga, 25),
                                       Binary(dcol),
                                       Silent(cmr),
                                       Silent(Flip(dcol, 20)),
                                       Silent(rtcm),
                                       Sentence(kGsv1, 31),
                                       Sentence(kGsv2, 31),
                                       Silent(Garbage(5)),
                                       Sentence(kRmc, 33),
                                       Silent(Flip(rtcm, 30)),
                                       Binary(dcol),
                                       Sentence(kGnGga, 51),
                                       Sentence(kGsa, 55),
                                       Sentence(kVtg, -1),
                                       Silent(Garbage(3)),
                                       Binary(Dcol(0x57, {})),
                                       Sentence(kGga, 25),
                                       Silent(kTail)}));
    const Stream big = Build({Silent(bigRtcm), Sentence(kGga, 25)});
    EXPECT_EQ(FramesOf(Feed(MAINBD_TRIMBLE, big.bytes, big.bytes.size())), big.frames);
}

// RTCM 3 frames of every length the format has (payloads up to 1023 bytes)
// reach the parser on both families that take them: framing and board agree.
TEST(FramingStream, Rtcm3FramesOfEveryLengthOnBothFamilies)
{
    const Bytes stream = Cat({Rtcm3(Rtcm3Payload(1005, 19)),
                              Rtcm3(Rtcm3Payload(1077, 255)),
                              Rtcm3(Rtcm3Payload(1077, 256)),
                              Rtcm3(Rtcm3Payload(1127, 700)),
                              Rtcm3(Rtcm3Payload(1127, 1023)),
                              kGga});
    for (MAINBD_OEM_TYPE board : {MAINBD_TRIMBLE, MAINBD_NOVATEL}) {
        SCOPED_TRACE(board);
        const std::vector<Event> events = Feed(board, stream, 2048);
        int corrections = 0;
        for (const Event& e : events) {
            corrections += !e.frame && e.flags == 0x00004000u;
        }
        EXPECT_EQ(corrections, 5);
        EXPECT_EQ(FramesOf(events).size(), 1u);  // the GGA
    }
}

TEST(FramingStream, Novatel)
{
    const Bytes log = Novatel(42, Filler(72));
    const Bytes rtcm = Rtcm3(Rtcm3Payload(1005, 19));
    ExpectSameWhateverTheBlocks(MAINBD_NOVATEL,
                                Build({Binary(log),
                                       Silent(Garbage(9)),
                                       Sentence(kGga, 25),
                                       Silent(Flip(log, 40)),
                                       Silent(rtcm),
                                       Silent(rtcm),
                                       Binary(Novatel(43, Filler(300))),
                                       Silent(Dcol(0x98, Filler(30))),
                                       Silent(Novatel(42, Filler(20), 0x20)),
                                       Sentence(kGsv1, 31),
                                       Sentence(kGsv2, 31),
                                       Binary(log),
                                       Silent(Dcol(0x40, Filler(8))),
                                       Sentence(kRmc, 33),
                                       Silent(kTail)}));
}

// A "$>J" line too short for the board stays in the board's frame buffer;
// the next frame is framed afresh and still reported.
TEST(FramingStream, Hemisphere)
{
    const Bytes bin = Bin(1, Filler(52));
    Bytes bad = Bin(2, Filler(40));
    bad[20] ^= 0x04;
    ExpectSameWhateverTheBlocks(MAINBD_HEMISPHERE,
                                Build({Binary(bin),
                                       Sentence(kGga, 25),
                                       Silent(bad),
                                       Silent(Text("$>JI,1234567,1.0\r\n")),
                                       Binary(Bin(99, Filler(300))),
                                       Sentence(kGsv1, 31),
                                       Sentence(kGsv2, 31),
                                       Silent(Text("$>JOFF,OK\r\n")),
                                       Binary(bin),
                                       Silent(Text("$>J\r\n")),
                                       Binary(bin),
                                       Sentence(Nmea("GLGSV,1,1,01,65,40,083,46"), 44),
                                       Silent(Text("$GNGGA,not,for,this,board*00\r\n")),
                                       Sentence(kRmc, 33),
                                       Silent(kTail)}));
}

TEST(FramingStream, CommonUblox)
{
    const Bytes ubx = Ubx(0x02, 0x10, Filler(36));
    ExpectSameWhateverTheBlocks(MAINBD_COMMON,
                                Build({Binary(ubx),
                                       Sentence(kGnGga, 51),
                                       Silent(Flip(ubx, 20)),
                                       Binary(Ubx(0x02, 0x11, Filler(700))),
                                       Sentence(kGsa, 55),
                                       Silent(Garbage(40)),
                                       Binary(ubx),
                                       Sentence(kRmc, 33),
                                       Silent(kTail)}));
}

TEST(FramingStream, Unicore)
{
    ExpectSameWhateverTheBlocks(MAINBD_UNICORE,
                                Build({Sentence(kGga, 25),
                                       Sentence(kGsv1, 31),
                                       Sentence(kGsv2, 31),
                                       Silent(Ubx(1, 7, Filler(10))),
                                       Sentence(Nmea("BDGSV,1,1,02,161,40,083,46,162,17,308,41"), 128),
                                       Sentence(kRmc, 33),
                                       Silent(Text("$GAGSV,1,1,00*74\r\n")),
                                       Sentence(kGnGga, 51),
                                       Silent(kTail)}));
}

// A truncated frame at the end of the stream stays waiting: nothing after
// the last complete frame is reported, and nothing breaks.
TEST(FramingStream, TruncatedFrameAtTheEndWaits)
{
    const Bytes log = Novatel(42, Filler(72));
    for (size_t cut = 1; cut < log.size(); cut += 13) {
        Bytes stream = Cat({log, Bytes(log.begin(), log.begin() + static_cast<long>(cut))});
        const std::vector<Event> frames = FramesOf(Feed(MAINBD_NOVATEL, stream, 7));
        ASSERT_EQ(frames.size(), 1u) << cut;
        EXPECT_EQ(frames[0].bytes, log);
    }
}

// The message callback reports what each frame changed: correction frames
// with the correction bit, sentences with the bits their decoders raise.
TEST(FramingStream, MessagesFollowTheirFrames)
{
    const Bytes rtcm = Rtcm3(Rtcm3Payload(1005, 19));
    const std::vector<Event> events = Feed(MAINBD_TRIMBLE, Cat({rtcm, kGga, rtcm, Dcol(0x98, Filler(4)), kTail}), 2048);
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0], (Event{false, {}, 0, 0x00004000}));
    EXPECT_TRUE(events[1].frame);
    EXPECT_FALSE(events[2].frame);
    EXPECT_NE(events[2].flags & 0x00001000u, 0u);  // the GGA text was stored
    EXPECT_EQ(events[3], (Event{false, {}, 0, 0x00004000}));
    EXPECT_EQ(events[4], (Event{false, {}, 0, 0x00004000}));
}

}  // namespace
