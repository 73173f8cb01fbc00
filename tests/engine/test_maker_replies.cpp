// Replies of our own receivers cut out of the byte stream and decoded: frame
// search and resynchronisation, board data, system information and board
// switching, battery, close acknowledgement, settings, debug records,
// satellite reports and module replies (modem, radio, caster login).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/Em_Gnss.h"
#include "engine/maker/Em_MnfctrTremo.h"
#include "engine/novatel/Em_CmdNovatel.h"
#include "engine/trimble/Em_CmdTrimble.h"
#include "tests/engine/dollar_frame_builder.h"
#include "tests/engine/engine_feed.h"
#include "tests/engine/novatel_log_builder.h"

using namespace Tessary2011::VnParse;
using namespace dollar_test;

namespace {

// One reported parse step: the type LastMsgType gave and the flags LastFlags gave. Equality lets
// whole sequences of steps be compared.
struct Event {
    int type;
    DWORD flags;
    bool operator==(const Event& o) const { return type == o.type && flags == o.flags; }
};

// The manufacturer object fed as the reader thread feeds it, parsed as the
// parser thread parses: every step reported like the facade reports it.
struct Rx {
    Em_MnfctrTremo m;
    std::vector<Event> events;
    // Counted by the frame callback, once for each board frame handed on.
    int frames = 0;  // frame callback calls

    // Reset_GnsMd selects the board before the callbacks are set; it is MAINBD_NOVATEL unless a
    // test asks for another. The callback finds this object through the context pointer set to
    // this, so an Rx must stay where it was built.
    explicit Rx(MAINBD_OEM_TYPE board = MAINBD_NOVATEL)
    {
        m.Reset_GnsMd(board);
        Em_BoardCallbacks cb;
        cb.table.frameCallback = [](const BYTE*, DWORD, LONG, void* ctx) { ++static_cast<Rx*>(ctx)->frames; };
        cb.context = this;
        m.SetCallbacks(cb);
    }
    void Feed(const Bytes& b)
    {
        // The bytes go into the maker's own buffer, as the reader thread writes them.
        m.Buffer().Write(b.data(), static_cast<DWORD>(b.size()));
        // Parse_Buffer is called until it returns 0, and that whole drain runs three times on each
        // feed.
        for (int run = 0; run < 3; ++run) {
            while (m.Parse_Buffer() != 0) {
                const int type = m.LastMsgType();
                // Type 2 steps are always kept, but type 1 steps only with flags set, so board
                // parsing that changed nothing stays out of the list.
                if (type == 2 || (type == 1 && m.LastFlags() != 0)) {
                    events.push_back({type, m.LastFlags()});
                }
            }
        }
    }
    // The bytes in blocks cut at the given positions.
    void FeedCut(const Bytes& b, const std::vector<size_t>& cuts)
    {
        size_t at = 0;
        for (size_t cut : cuts) {
            Feed(Bytes(b.begin() + at, b.begin() + cut));
            at = cut;
        }
        Feed(Bytes(b.begin() + at, b.end()));
    }
    // The parser of the current board. The satellite and DOP tests read its tables and fields
    // directly.
    Em_Parser& P() { return *m.Parser(); }
};

// Builds a 128-byte system-information block. Bytes 0-9 are '.', a four-letter code may go at
// codeAt, and bytes 118, 59 and 126 are written last, so they override any code written across
// them.
Bytes SystemInfo(const char* code, int codeAt, BYTE byte118 = '0', BYTE byte59 = 0, BYTE byte126 = 0)
{
    Bytes block(128, 0);
    for (int i = 0; i < 128; ++i)
        block[i] = static_cast<uint8_t>(0x80 + i);  // every byte traceable
    std::memset(block.data(), '.', 10);
    if (code != nullptr)
        std::memcpy(block.data() + codeAt, code, 4);
    block[118] = byte118;
    block[59] = byte59;
    block[126] = byte126;
    return block;
}

// The 128-byte block in two SI frames, as the controller sends it.
Bytes SiFrames(const Bytes& block)
{
    // The first frame carries 100 bytes and the second the remaining 28.
    return Cat(
        {Reply("SI", Bytes(block.begin(), block.begin() + 100)), Reply("SI", Bytes(block.begin() + 100, block.end()))});
}

// ---- frame search -----------------------------------------------------------------------

TEST(MakerReceive, GarbageAndBadChecksumsAreSkippedUntilTheNextFrame)
{
    Rx rx;
    Bytes bad = Reply("SC", {});
    // A reply without data has its checksum at index 6, so flipping one bit makes the XOR fail.
    bad[6] ^= 0x01;  // checksum
    // The leading text, the damaged SC and the three bytes 0xAA 0x44 0x13 are skipped on this
    // board. Only SX (0x40000) and SC (0x80000) are reported.
    rx.Feed(Cat({Text("xx\xAA\x44q"), bad, Reply("SX", {}), B({0xAA, 0x44, 0x13}), Reply("SC", {})}));
    EXPECT_EQ(rx.events, (std::vector<Event>{{2, 0x40000}, {2, 0x80000}}));
    // The consumed index reaching the write index shows that no byte is left waiting.
    EXPECT_EQ(rx.m.Buffer().ConsumedIndex(), rx.m.Buffer().WriteIndex());
}

// A stray "$" is read as a frame header: its length byte makes the search
// wait until that many bytes followed, then the XOR fails and the search
// goes on one byte later without losing the frames behind it.
TEST(MakerReceive, StrayDollarWaitsForItsLengthThenResynchronises)
{
    Rx rx;
    const Bytes frames = Cat({Reply("SX", {}), Reply("SC", {})});
    // The frames behind the "$" total 1 + 9 + 9 = 19 bytes, far short of 45, so nothing is
    // reported yet.
    rx.Feed(Cat({Text("$"), frames}));  // length byte '$' = 36: 45 bytes needed
    EXPECT_TRUE(rx.events.empty());
    // The 30 zero bytes bring the total to 49, past 45. The XOR then fails, and the search finds
    // both frames one byte later.
    rx.Feed(Bytes(30, 0));
    EXPECT_EQ(rx.events, (std::vector<Event>{{2, 0x40000}, {2, 0x80000}}));
}

// The XOR covers bytes 0 to 6 + n only: a wrong second sync byte balanced by
// the checksum and a missing CR LF are accepted.
TEST(MakerReceive, OnlyTheXorDecides)
{
    Rx rx;
    Bytes odd = Reply("SC", {});
    // The second sync byte changes, and the checksum byte gets the same change, so the XOR over
    // the frame stays balanced.
    odd[1] = '#';
    odd[6] ^= '$' ^ '#';
    Bytes noEnd = Reply("SX", {});
    // Other bytes replace the CR LF, and the frame still counts.
    noEnd[7] = 'x';
    noEnd[8] = 'y';
    rx.Feed(Cat({odd, noEnd}));
    // SC gives 0x80000 and SX 0x40000, in feed order.
    EXPECT_EQ(rx.events, (std::vector<Event>{{2, 0x80000}, {2, 0x40000}}));
}

TEST(MakerReceive, FramesSplitAnywhereGiveTheSameReplies)
{
    // A battery reply, the two-frame system information and a module CSQ reply give three steps.
    const Bytes stream = Cat({Reply("SD", B({97})),
                              SiFrames(SystemInfo("J5R2", 0)),
                              Reply("VI", Cat({ModuleReply('e', Text("+CSQ: 17,0")), B({0, 0})}))});
    Rx whole;
    whole.Feed(stream);
    ASSERT_EQ(whole.events.size(), 3u);
    // Each single cut position from 1 to size - 1 must give the same steps as the whole stream,
    // and the signal value 17 from "+CSQ: 17,0".
    for (size_t cut = 1; cut < stream.size(); ++cut) {
        SCOPED_TRACE(cut);
        Rx rx;
        rx.FeedCut(stream, {cut});
        EXPECT_EQ(rx.events, whole.events);
        EXPECT_EQ(rx.m.GetInfo_Gprs_Signa(), 17);
    }
    Rx pieces;  // mid-header, mid-data, between frames
    pieces.FeedCut(stream, {3, 5, 8, 20, 70, 121});
    EXPECT_EQ(pieces.events, whole.events);
}

// The stream as the reader thread hands it on: blocks of 1, 7 and 2048
// bytes give the replies of the whole, garbage and a damaged frame between.
TEST(MakerReceive, BlocksOf1And7And2048GiveTheSameReplies)
{
    Bytes damaged = Reply("RX", B({1, 2, 3}));
    // Flips a bit in the third data byte, so the XOR fails and this RX is dropped.
    damaged[8] ^= 0x20;
    // 2 + 9 + 12 + 12 + 1 + 9 + 40 + 10 = 95 bytes. The 40 zero bytes after SX let the stray "$"
    // reach its 45 bytes.
    const Bytes stream = Cat({Text("xx"),
                              Reply("SC", {}),
                              damaged,
                              Reply("RX", B({1, 2, 3})),
                              Text("$"),
                              Reply("SX", {}),
                              Bytes(40, 0),
                              Reply("SD", B({97}))});
    Rx whole;
    whole.Feed(stream);
    // Only the damaged RX is missing between SC and the good RX. The battery flags are taken from
    // the run itself.
    ASSERT_EQ(whole.events,
              (std::vector<Event>{{2, 0x80000}, {2, 0x2000}, {2, 0x40000}, {2, whole.events.back().flags}}));
    for (size_t block : {size_t{1}, size_t{7}, size_t{2048}}) {
        SCOPED_TRACE(block);
        std::vector<size_t> cuts;
        // Cut positions every block bytes. A 2048-byte block is longer than the 95-byte stream, so
        // that run is a single feed.
        for (size_t at = block; at < stream.size(); at += block)
            cuts.push_back(at);
        Rx rx;
        rx.FeedCut(stream, cuts);
        EXPECT_EQ(rx.events, whole.events);
        EXPECT_EQ(rx.m.Buffer().ConsumedIndex(), rx.m.Buffer().WriteIndex());
    }
}

TEST(MakerReceive, IncompleteFrameWaitsWithoutConsuming)
{
    Rx rx;
    const Bytes f = Reply("SD", B({44}));
    // All but the last byte. The frame waits for its full length even though the content of its CR
    // LF is not checked, and nothing is consumed meanwhile.
    rx.Feed(Bytes(f.begin(), f.end() - 1));
    EXPECT_TRUE(rx.events.empty());
    EXPECT_EQ(rx.m.Buffer().ConsumedIndex(), 0);
    rx.Feed(Bytes(f.end() - 1, f.end()));
    // Once the last byte arrives, the battery value 44 gives grade (44 + 5) / 10 = 4.
    EXPECT_EQ(rx.m.Get_Battery_Grd(), 4);
}

// ---- board data ---------------------------------------------------------------------------

TEST(MakerReceive, BoardDataReachesTheParserAsIfConnectedDirectly)
{
    Rx rx;
    const std::string gga =
        "$GPGGA,024810.00,3030.0000000,N,11424.0000000,E,4,12,0.8,30.000,M,-10.000,M,1.0,0000*4B\r\n";
    const Bytes text = Text(gga);
    // The first 40 bytes of the sentence reach the parser but complete nothing, so no step is
    // reported.
    rx.Feed(Reply("RG", Bytes(text.begin(), text.begin() + 40)));
    EXPECT_TRUE(rx.events.empty());
    // The rest completes the GGA line: one type 1 step and one frame callback, the same as a board
    // connected directly.
    rx.Feed(Reply("RG", Bytes(text.begin() + 40, text.end())));
    ASSERT_EQ(rx.events.size(), 1u);
    EXPECT_EQ(rx.events[0].type, 1);
    EXPECT_NE(rx.events[0].flags & 0x1000u, 0u);  // GGA text stored
    EXPECT_EQ(rx.frames, 1);
}

// Logs of our own raw board may come without a "$$" frame; on any other
// board their bytes are skipped.
TEST(MakerReceive, DirectLogsOnlyOnTheRawBoard)
{
    const Bytes log = novatel_test::Log(174, novatel_test::DopBody(1.5f, 1.2f, 0.8f, 0.9f, 0.7f, 10.0f));
    const Bytes stream = Cat({log, Reply("SC", {})});
    Rx raw(MAINBD_TREMO);
    // On the raw board a log outside any "$$" frame is still parsed, even when cut at 2, 20 and
    // 40.
    raw.FeedCut(stream, {2, 20, 40});
    EXPECT_EQ(raw.frames, 1);
    EXPECT_EQ(raw.events.back(), (Event{2, 0x80000}));
    Rx other(MAINBD_NOVATEL);
    // On the MAINBD_NOVATEL board the same bytes produce no frame; only the SC reply behind them
    // comes through.
    other.Feed(stream);
    EXPECT_EQ(other.frames, 0);
    EXPECT_EQ(other.events, (std::vector<Event>{{2, 0x80000}}));
}

// A direct log that cannot be framed gives up one byte only: the log and the
// reply behind it still come through, however many bytes the damaged header
// announces.
TEST(MakerReceive, UnframeableDirectLogLosesNothingBehindIt)
{
    const Bytes good = novatel_test::Log(174, novatel_test::DopBody(3.0f, 2.5f, 1.5f, 1.9f, 1.2f, 0.2f));
    Bytes otherHeader = good;
    otherHeader[3] = 20;  // header length byte
    Bytes tooLong = good;
    tooLong[9] = 0x08;  // message length 2048 + 28: past the frame area
    struct Case {
        const char* legend;
        Bytes bad;
    };
    const Case cases[] = {
        // Its header then reads from the next log: length byte 0xAA, message length 0.
        {"log cut after its sync", Bytes(good.begin(), good.begin() + 3)},
        {"header length other than 28", otherHeader},
        {"message length past the frame area", tooLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        Rx raw(MAINBD_TREMO);
        // Each damaged start is followed by the good log and an SC reply. The good log must still
        // give one frame and step 0x84000000, whatever the damaged header claims.
        raw.Feed(Cat({c.bad, good, Reply("SC", {})}));
        EXPECT_EQ(raw.frames, 1);
        EXPECT_EQ(raw.events, (std::vector<Event>{{1, 0x84000000}, {2, 0x80000}}));
        // m_pdop must hold 2.5, the value placed in the good log's DOP body.
        EXPECT_DOUBLE_EQ(raw.P().m_pdop, 2.5);
    }
}

// ---- system information -----------------------------------------------------------------

struct CodeCase {
    // The code, its position in the block, byte 118, and the board and builder variant expected
    // from them.
    const char* code;
    int at;
    BYTE byte118;
    MAINBD_OEM_TYPE board;
    int variant;
};

TEST(MakerSystemInfo, HardwareCodeChoosesBoardAndVariant)
{
    // A code anywhere in the first ten bytes counts. For K27T, byte 118 picks the variant: '5'
    // gives 2 and '9' gives 1. For J5R2 the variant keeps its earlier value 1.
    const CodeCase cases[] = {
        {"J5R2", 0, '5', MAINBD_TREMO, 1},  // variant left as it was
        {"K27T", 3, '5', MAINBD_NOVATEL, 2},
        {"K27T", 3, '9', MAINBD_NOVATEL, 1},
        {"J6R8", 6, '4', MAINBD_NOVATEL, 2},
        {"K38M", 1, '5', MAINBD_TRIMBLE, 1},
        {"J7R1", 2, '5', MAINBD_TRIMBLE, 2},
        {"W63P", 6, '5', MAINBD_HEMISPHERE, 1},
        {"J8R4", 0, '5', MAINBD_HEMISPHERE, 1},
    };
    for (const CodeCase& c : cases) {
        SCOPED_TRACE(c.code);
        Rx rx;
        rx.Feed(SiFrames(SystemInfo(c.code, c.at, c.byte118)));
        // Each known code reports exactly one step, with flags 0x80000000.
        EXPECT_EQ(rx.events, (std::vector<Event>{{2, 0x80000000}}));
        DEVICE_STR dev{};
        rx.m.GetInfo_DevcInfo(dev);
        EXPECT_EQ(+dev.board, c.board);
        EXPECT_EQ(rx.m.BoardVariant(), c.variant);
        EXPECT_TRUE(rx.m.SystemInfoReceived());
    }
}

TEST(MakerSystemInfo, NoKnownCodeSetsNoBoardAndNoFlag)
{
    Rx rx;
    rx.Feed(SiFrames(SystemInfo("J9R9", 0)));
    // An unknown code reports no step and leaves the board MAINBD_UNKNOWN, yet the block still
    // counts as received.
    EXPECT_TRUE(rx.events.empty());
    DEVICE_STR dev{};
    rx.m.GetInfo_DevcInfo(dev);
    EXPECT_EQ(+dev.board, MAINBD_UNKNOWN);
    EXPECT_TRUE(rx.m.SystemInfoReceived());
    // A code past byte 9 does not count.
    Rx late;
    // Byte 20 lies past the first ten bytes, so the code there is not seen.
    late.Feed(SiFrames(SystemInfo("K27T", 20)));
    EXPECT_TRUE(late.events.empty());
}

TEST(MakerSystemInfo, BlockBytesLandAtTheirDevicePositions)
{
    Rx rx;
    const Bytes block = SystemInfo("K27T", 0, '5');
    rx.Feed(SiFrames(block));
    DEVICE_STR dev{};
    rx.m.GetInfo_DevcInfo(dev);
    // The DEVICE_STR is read as raw bytes, so each copy position can be checked.
    const BYTE* d = reinterpret_cast<const BYTE*>(&dev);
    struct Move {
        int from, to, count;
    };
    // Each entry moves count bytes from block offset from to device offset to.
    const Move moves[] = {{0, 22, 4},
                          {5, 0, 6},
                          {12, 44, 10},
                          {32, 66, 9},
                          {42, 75, 2},
                          {48, 77, 4},
                          {52, 81, 4},
                          {62, 86, 2},
                          {96, 105, 1},
                          {112, 88, 10}};
    for (const Move& mv : moves) {
        SCOPED_TRACE(mv.from);
        EXPECT_EQ(Bytes(d + mv.to, d + mv.to + mv.count),
                  Bytes(block.begin() + mv.from, block.begin() + mv.from + mv.count));
    }
    // Block bytes are never zero, so a zero at these positions shows that nothing was copied
    // there.
    EXPECT_EQ(d[21], 0);  // untouched positions are cleared
    EXPECT_EQ(d[85], 0);
    EXPECT_EQ(d[104], 0);
}

TEST(MakerSystemInfo, RadioModelFromBytes59And126)
{
    struct Case {
        BYTE b59, b126;
        int model;
    };
    // (3,5) gives 2 and (4,3) gives 5, so byte 59 outranks byte 126. With byte 59 at 0, byte 126
    // decides: 3 gives 6 and 5 gives 7. Zeros, or 9 in both, give model 1.
    const Case cases[] = {{3, 5, 2}, {4, 3, 5}, {0, 3, 6}, {0, 5, 7}, {0, 0, 1}, {9, 9, 1}};
    for (const Case& c : cases) {
        Rx rx;
        rx.Feed(SiFrames(SystemInfo("K27T", 0, '0', c.b59, c.b126)));
        EXPECT_EQ(rx.m.Radio().model, c.model) << int(c.b59) << "/" << int(c.b126);
    }
}

TEST(MakerSystemInfo, MoreThanOneBlockIsDroppedUndecoded)
{
    Rx rx;
    Bytes block = SystemInfo("K27T", 0);
    // 100 + 50 = 150 collected bytes, more than the 128 of one block. Nothing is decoded, and the
    // received flag stays false.
    rx.Feed(Cat({Reply("SI", Bytes(block.begin(), block.begin() + 100)),
                 Reply("SI", Bytes(block.begin(), block.begin() + 50))}));
    EXPECT_TRUE(rx.events.empty());
    EXPECT_FALSE(rx.m.SystemInfoReceived());
    // Collection starts over, so a correct pair of frames decodes normally.
    rx.Feed(SiFrames(block));  // the next block starts clean
    EXPECT_TRUE(rx.m.SystemInfoReceived());
}

// The receiver service answers the device information by switching boards.
TEST(MakerSystemInfo, BoardSwitchCarriesTheVariantToTheBuilder)
{
    Rx rx;
    rx.Feed(SiFrames(SystemInfo("J7R1", 0)));
    DEVICE_STR dev{};
    rx.m.GetInfo_DevcInfo(dev);
    // J7R1 names MAINBD_TRIMBLE. Switching returns true and gives the Trimble builder family 0 and
    // port 1.
    ASSERT_TRUE(rx.m.Reset_GnsMd(dev.board));
    EXPECT_EQ(rx.m.Board()->GetType(), MAINBD_TRIMBLE);
    EXPECT_EQ(static_cast<Em_CmdTrimble*>(rx.m.Cmd())->m_family, 0u);
    EXPECT_EQ(rx.m.Cmd()->GetPort(), 1u);
    // K27T with byte 118 '6' leads to the NovAtel builder with family 2, and raw GPS is set in the
    // parser.
    rx.Feed(SiFrames(SystemInfo("K27T", 0, '6')));
    rx.m.GetInfo_DevcInfo(dev);
    rx.m.Reset_GnsMd(dev.board);
    EXPECT_EQ(static_cast<Em_CmdNovatel*>(rx.m.Cmd())->m_family, 2u);
    EXPECT_TRUE(rx.P().m_rawGps);
    // Reset_GnsMd accepts MAINBD_UNICORE, but the board object still reports MAINBD_NOVATEL
    // afterwards.
    EXPECT_TRUE(rx.m.Reset_GnsMd(MAINBD_UNICORE));
    EXPECT_EQ(rx.m.Board()->GetType(), MAINBD_NOVATEL);
}

// ---- battery, close, settings, debug, differential info -----------------------------

TEST(MakerDevice, BatteryGradeAndExternalPower)
{
    struct Case {
        Bytes data;
        int grade;
        int power;
        DWORD flags;
    };
    // The grade is (value + 5) / 10 in 8-bit arithmetic. 97 gives 102 / 10 = 10 and 44 gives 49 /
    // 10 = 4. Five data bytes add 0x4000000 to the flags, and their last byte gives the external
    // power: 199 gives 1, 215 gives 3, 240 gives 6. Empty data reports flags 0 and grade -1.
    const Case cases[] = {
        {B({97}), 10, 1, 0x40000000},
        {B({44}), 4, 1, 0x40000000},
        {B({0, 'S'}), 10, 1, 0x40000000},         // 18 x 5.55... = 99
        {B({1, 'x', 'C', 0}), 1, 1, 0x40000000},  // letter code from d2: 2 x 5.55... = 11
        {B({1, 'B', 'C', 7}), 1, 1, 0x40000000},  // d1: 5
        {B({60, 0, 0, 1, 199}), 6, 1, 0x44000000},
        {B({60, 0, 0, 1, 215}), 6, 3, 0x44000000},
        {B({60, 0, 0, 1, 240}), 6, 6, 0x44000000},
        {B({255}), 10, 1, 0x40000000},  // 8-bit sum: 255 + 5 = 4
        {Bytes{}, -1, 1, 0},
    };
    for (const Case& c : cases) {
        // The first data byte names the case, or -1 for the empty one.
        SCOPED_TRACE(c.data.size() ? c.data[0] : -1);
        Rx rx;
        rx.Feed(Reply("SD", c.data));
        EXPECT_EQ(rx.events, (std::vector<Event>{{2, c.flags}}));
        // For the single byte 255 the check uses grade 0 in place of the table value: 255 + 5
        // wraps to 4, and 4 / 10 = 0.
        EXPECT_EQ(rx.m.Get_Battery_Grd(), c.data.size() == 1 && c.data[0] == 255 ? 0 : c.grade);
        EXPECT_EQ(rx.m.ExternalPower(), c.power);
    }
}

TEST(MakerDevice, CloseAcknowledgementNeedsItsMarks)
{
    // "Close the receiver!\r\n" is 21 bytes, so index 21 is the 0x83 mark that the wrong copy
    // changes.
    const Bytes good = Cat({Text("Close the receiver!\r\n"), B({0x83, 0x0D, 0x0A})});
    Bytes wrong = good;
    wrong[21] = 0x84;
    Rx rx;
    rx.Feed(Cat({Reply("ST", wrong), Reply("ST", Text("Close")), Reply("ST", good)}));
    // Only the exact acknowledgement gives 0x200. A changed mark and a bare "Close" give no step
    // at all.
    EXPECT_EQ(rx.events, (std::vector<Event>{{2, 0x200}}));
}

TEST(MakerDevice, SettingsReplyReadOnlyAsFarAsItGoes)
{
    Rx rx;
    rx.Feed(Reply("SS", B({1, 2, 3})));
    // Three bytes are read little-endian as 0x030201, and the missing fourth byte counts as zero.
    EXPECT_EQ(rx.m.SettingsReply().value, 0x030201u);
    Bytes full(22);
    for (int i = 0; i < 22; ++i)
        full[i] = static_cast<uint8_t>(i + 1);
    rx.Feed(Reply("SS", full));
    // With 22 bytes the value takes bytes 0-3, bytes6 takes bytes 5-10, and bytes10 ends with byte
    // 21, which holds 22.
    EXPECT_EQ(rx.m.SettingsReply().value, 0x04030201u);
    EXPECT_EQ(Bytes(rx.m.SettingsReply().bytes6, rx.m.SettingsReply().bytes6 + 6), B({6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(rx.m.SettingsReply().bytes10[9], 22);
    EXPECT_EQ(rx.events, (std::vector<Event>{{2, 0x20000}, {2, 0x20000}}));
}

TEST(MakerDevice, DebugRecordIsHandedOutOnceAndNeverOverruns)
{
    Rx rx;
    // 250 data bytes arrive; the check below reaches up to index 203.
    rx.Feed(Reply("VY", Bytes(250, 0x5A)));  // more than the record holds
    FIRMWARE_DEBUG rec{};
    // Only key 256 hands the record out. Key 255 leaves rec as it was.
    rx.m.Get_FirmWare_Db(255, rec);
    EXPECT_EQ(rec.data[0], 0);  // other keys: nothing written
    rx.m.Get_FirmWare_Db(256, rec);
    EXPECT_EQ(rec.data[0], 0x5A);
    EXPECT_EQ(rec.data[203], 0x5A);
    // A second call with 256 writes a cleared record, so a stored record is given out only once.
    rx.m.Get_FirmWare_Db(256, rec);
    EXPECT_EQ(rec.data[0], 0);
    EXPECT_EQ(rx.events, (std::vector<Event>{{2, 0x100}}));
}

TEST(MakerDevice, DifferentialInformationKeepsAtMost200Bytes)
{
    Rx rx;
    // Of the 230 bytes that arrive, 200 are kept.
    rx.Feed(Reply("RX", Bytes(230, 0x33)));
    BYTE out[204] = {};
    int len = 0;
    rx.m.Get_Gprs_DiffInfo(out, &len);
    EXPECT_EQ(len, 200);
    EXPECT_EQ(out[199], 0x33);
    // out[200] keeps its zero, so nothing past 200 bytes is written.
    EXPECT_EQ(out[200], 0);
    EXPECT_EQ(rx.events, (std::vector<Event>{{2, 0x2000}}));
}

TEST(MakerDevice, UnknownAndPassiveCodesReportNothing)
{
    Rx rx;
    // RK and the unknown QQ are ignored. VD and VL, codes the maker sends, produce no step when
    // they come back.
    rx.Feed(Cat({Reply("RK", {}), Reply("QQ", B({1})), Reply("VD", {}), Reply("VL", {})}));
    EXPECT_TRUE(rx.events.empty());
    // An unlisted pair maps to first * 256 + second; VY maps to the small id 152.
    EXPECT_EQ(Em_MnfctrTremo::ReplyId('Q', 'Q'), 'Q' * 256 + 'Q');
    EXPECT_EQ(Em_MnfctrTremo::ReplyId('V', 'Y'), 152);
}

// ---- satellite reports ------------------------------------------------------------------

Bytes SatList(int entries, int firstPrn = 1)
{
    // A 10-byte header holds the entry count, format 1 and zeros, followed by 8 bytes per entry.
    // 15 entries make 130 bytes and 39 make 322.
    Bytes r(10, 0);
    r[0] = static_cast<uint8_t>(entries);
    r[1] = 1;
    for (int k = 0; k < entries; ++k) {
        const int prn = firstPrn + k;
        // PRN, elevation, azimuth LE, L1 and L2 SNR in 0.25 dB-Hz
        const Bytes e = B({prn, 20 + k, (100 + k) & 0xFF, 1, 4 * 40, 4 * 30, 0, 0});
        r.insert(r.end(), e.begin(), e.end());
    }
    return r;
}

Bytes RhPieces(const Bytes& report)
{
    Bytes out;
    // Cuts the report into 55-byte RH frames with a shorter last one: 130 bytes become 55, 55 and
    // 20.
    for (size_t at = 0; at < report.size(); at += 55) {
        const size_t len = report.size() - at < 55 ? report.size() - at : 55;
        const Bytes f = Reply("RH", Bytes(report.begin() + at, report.begin() + at + len));
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

TEST(MakerSatellites, ReportInPiecesIsDecodedOnceAfterTheLast)
{
    const Bytes report = SatList(15);  // 130 bytes: 55 + 55 + 20
    ASSERT_EQ(report.size(), 130u);
    Rx rx;
    const Bytes frames = RhPieces(report);
    // Each full frame is 55 data bytes plus 9 bytes of framing, so this feeds only the first two
    // frames.
    rx.Feed(Bytes(frames.begin(), frames.begin() + 2 * (55 + 9)));
    EXPECT_TRUE(rx.events.empty());
    rx.Feed(Bytes(frames.begin() + 2 * (55 + 9), frames.end()));
    // One type 1 step, 0x48000000, comes only after the last piece.
    EXPECT_EQ(rx.events, (std::vector<Event>{{1, 0x48000000}}));
    const Em_SatTable& gps = rx.P().SatTable(1);
    ASSERT_EQ(gps.count, 15u);
    // sat[3] comes from k = 3: PRN 4, elevation 23.
    EXPECT_EQ(+gps.sat[3].prn, 4);
    EXPECT_EQ(+gps.sat[3].elevation, 23);
    EXPECT_EQ(+gps.sat[3].azimuth, 256 + 103);
    EXPECT_FLOAT_EQ(+gps.sat[3].snr_l1, 40.0f);
    EXPECT_FLOAT_EQ(+gps.sat[3].snr_l2, 30.0f);
    EXPECT_EQ(+gps.sat[3].used, 1u);
}

TEST(MakerSatellites, ListFillsAtMost32PerSystemAndSortsBySystem)
{
    Rx rx;
    rx.Feed(RhPieces(SatList(39)));  // 322 bytes, PRNs 1-39: 32 GPS, 7 GLONASS
    // PRNs 1-32 fill table 1 and the rest go to table 2, which starts with PRN 33.
    EXPECT_EQ(rx.P().SatTable(1).count, 32u);
    EXPECT_EQ(rx.P().SatTable(2).count, 7u);
    EXPECT_EQ(+rx.P().SatTable(2).sat[0].prn, 33);
    Rx mixed;
    Bytes r = SatList(3, 120);  // SBAS 120-122
    mixed.Feed(RhPieces(r));
    // PRNs 120-122 fill table 4 and report 0x40400000.
    EXPECT_EQ(mixed.P().SatTable(4).count, 3u);
    EXPECT_EQ(mixed.events, (std::vector<Event>{{1, 0x40400000}}));
}

TEST(MakerSatellites, ReportTooLongForTheBufferIsDropped)
{
    Rx rx;
    // Six full pieces: the buffer passes 275 bytes and is emptied.
    for (int i = 0; i < 6; ++i)
        rx.Feed(Reply("RH", Bytes(55, 1)));
    rx.Feed(Reply("RH", SatList(2)));  // dropped with the buffer
    // The GPS table stays empty.
    EXPECT_EQ(rx.P().SatTable(1).count, 0u);
    rx.Feed(Reply("RH", SatList(2)));  // the next report starts clean
    // The following report decodes normally, with count 2.
    EXPECT_EQ(rx.P().SatTable(1).count, 2u);
}

// Format 0 entries: PRN, flags (signal code in bits 0-4, bit 6), SNR.
Bytes Signals(std::initializer_list<std::array<int, 3>> entries)
{
    // The header holds the entry count and format 0, followed by three bytes per entry.
    Bytes r = B({static_cast<int>(entries.size()), 0});
    for (const auto& e : entries) {
        r.push_back(static_cast<uint8_t>(e[0]));
        r.push_back(static_cast<uint8_t>(e[1]));
        r.push_back(static_cast<uint8_t>(e[2]));
    }
    return r;
}

void PutSat(Em_SatTable& t, int prn)
{
    // Appends a satellite with the given PRN and elevation 45; every other field is zero.
    SATLLITE_STR& s = t.sat[t.count++];
    s = SATLLITE_STR{};
    s.prn = prn;
    s.elevation = 45;
}

TEST(MakerSatellites, SignalReportMergesIntoACompleteGsvGroup)
{
    Rx rx;
    Em_Parser& p = rx.P();
    // The GPS table gets PRNs 5, 7 and 9. Raw GPS and the done state below mark a complete GSV
    // group.
    p.SatTable(1).count = 0;
    PutSat(p.SatTable(1), 5);
    PutSat(p.SatTable(1), 7);
    PutSat(p.SatTable(1), 9);
    p.m_rawGps = true;
    p.m_doneGps = EM_DONE_GPS;
    // PRN 5 appears twice, as 0x41 at 44 and as code 9 at 38; PRN 9 has code 2 at 40. PRN 70 is
    // outside the GPS table.
    rx.Feed(Reply("RH", Signals({{5, 0x41, 44}, {5, 9, 38}, {9, 2, 40}, {70, 1, 30}})));
    ASSERT_EQ(rx.events.size(), 1u);
    EXPECT_EQ(rx.events[0], (Event{1, 0x8000100}));
    const Em_SatTable& gps = p.SatTable(1);
    // Only PRNs found in both the table and the report remain, in table order, so PRN 7 is
    // removed.
    ASSERT_EQ(gps.count, 2u);  // PRN 7 was not in the report
    EXPECT_EQ(+gps.sat[0].prn, 5);
    EXPECT_FLOAT_EQ(+gps.sat[0].snr_l1, 44.0f);
    // The code-9 entry fills L2 of PRN 5, and the 0x41 entry fills L1.
    EXPECT_FLOAT_EQ(+gps.sat[0].snr_l2, 38.0f);
    // Bit 6 of 0x41 shows as 0x40000000 in used, next to the 1 from code 1.
    EXPECT_EQ(+gps.sat[0].used, 0x40000001u);
    EXPECT_EQ(+gps.sat[1].prn, 9);
    EXPECT_FLOAT_EQ(+gps.sat[1].snr_l1, 40.0f);
    EXPECT_EQ(+gps.sat[1].used, 2u);
    // The merge clears the GPS done state.
    EXPECT_EQ(p.m_doneGps, 0u);
    EXPECT_EQ(p.m_satKindCount, 1);
}

TEST(MakerSatellites, SignalReportWithoutRawDataOnlyRaisesTheSystem)
{
    // GLONASS holds PRN 40, raw GLONASS data is off, and table 4 already counts two SBAS
    // satellites.
    Rx rx;
    Em_Parser& p = rx.P();
    PutSat(p.SatTable(2), 40);
    p.m_rawGlonass = false;
    p.SatTable(4).count = 2;  // SBAS satellites known from elsewhere
    rx.Feed(Reply("RH", Signals({{40, 1, 33}})));
    EXPECT_EQ(rx.events, (std::vector<Event>{{1, 0x100000 | 0x400000 | 0x100}}));
    EXPECT_EQ(+p.SatTable(2).sat[0].snr_l1, 0.0f);  // table untouched
    // Two kinds count: GLONASS from the report and SBAS from table 4.
    EXPECT_EQ(p.m_satKindCount, 2);
    // Raw data present but the GSV group not complete: nothing for GLONASS.
    p.m_rawGlonass = true;
    p.m_doneGlonass = 0;
    rx.events.clear();
    rx.Feed(Reply("RH", Signals({{40, 1, 33}})));
    // With raw data but m_doneGlonass at 0, the 0x100000 flag is missing too.
    EXPECT_EQ(rx.events, (std::vector<Event>{{1, 0x400000 | 0x100}}));
}

TEST(MakerSatellites, SignalReportKeepsAt32EntriesPerSystem)
{
    Rx rx;
    // Count byte 60 in a format-0 report. The entries repeat PRNs 1-32, each with code 1 and SNR
    // 40: 2 + 180 = 182 bytes in four pieces.
    Bytes r = B({60, 0});
    for (int i = 0; i < 60; ++i) {
        const Bytes e = B({1 + (i % 32), 1, 40});
        r.insert(r.end(), e.begin(), e.end());
    }
    rx.Feed(RhPieces(r));  // 182 bytes, 60 first-frequency signals
    // Report(0) keeps no more than 32 of the 60 entries.
    EXPECT_EQ(rx.m.Report(0).count, 32u);
}

TEST(MakerSatellites, PositionsThenStrengthsInTheSecondFormat)
{
    Rx rx;
    // With format 2 and byte 2 set to 1, each entry is 4 bytes with the azimuth in its last two.
    // PRN 3 gets 10 + 1 x 256 = 266, PRN 40 lands in table 2 and PRN 165 in table 3.
    rx.Feed(Reply("RH", B({3, 2, 1, 3, 30, 10, 1, 40, 50, 0, 0, 165, 60, 200, 0})));
    EXPECT_EQ(rx.P().SatTable(1).count, 1u);
    EXPECT_EQ(rx.P().SatTable(2).count, 1u);
    EXPECT_EQ(rx.P().SatTable(3).count, 1u);
    EXPECT_EQ(+rx.P().SatTable(1).sat[0].azimuth, 266);
    // With byte 2 at 0, each entry is 3 bytes: PRN, SNR and a third byte that tells the two PRN 3
    // entries apart. L1 gets 41 and L2 gets 36, and Report(0) gets the same.
    rx.Feed(Reply("RH", B({2, 2, 0, 3, 41, 16, 3, 36, 2})));
    EXPECT_FLOAT_EQ(+rx.P().SatTable(1).sat[0].snr_l1, 41.0f);
    EXPECT_FLOAT_EQ(+rx.P().SatTable(1).sat[0].snr_l2, 36.0f);
    EXPECT_FLOAT_EQ(+rx.m.Report(0).sat[0].snr_l1, 41.0f);
    // A satellite count of 65 or more is refused.
    rx.Feed(Reply("RH", B({65, 2, 1, 9, 30, 10, 1})));
    // The PRN stays 3, so nothing of the refused report is written.
    EXPECT_EQ(+rx.P().SatTable(1).sat[0].prn, 3);
}

TEST(MakerSatellites, WithoutBoardReportsAreDropped)
{
    // Without Reset_GnsMd there is no board and no parser.
    Em_MnfctrTremo m;  // no board yet
    const Bytes f = Reply("RH", SatList(2));
    m.Buffer().Write(f.data(), static_cast<DWORD>(f.size()));
    while (m.Parse_Buffer() != 0) {
    }
    // The frame is consumed whole, but nothing is reported.
    EXPECT_EQ(m.Buffer().ConsumedIndex(), static_cast<int32_t>(f.size()));
    EXPECT_EQ(m.LastMsgType(), 0);
}

// ---- module replies -----------------------------------------------------------------------

Bytes Vi(uint8_t letter, const Bytes& data) { return Reply("VI", Cat({ModuleReply(letter, data), B({0, 0})})); }

TEST(MakerModule, SignalQualityFromTheCsqText)
{
    struct Case {
        const char* text;
        int csq;
        int level;
    };
    // The levels are 10 to 1, 16 to 2, 17 to 3, 24 to 4, 28 to 5 and 31 to 6; 9, 32 and 99 give 0.
    // "+CSQ:" is still found after other text such as "OK ".
    const Case cases[] = {{"+CSQ: 99,0", 99, 0},
                          {"+CSQ: 17,0", 17, 3},
                          {"OK +CSQ: 9,99", 9, 0},
                          {"+CSQ: 10,0", 10, 1},
                          {"+CSQ: 16,0", 16, 2},
                          {"+CSQ: 24,0", 24, 4},
                          {"+CSQ: 28,0", 28, 5},
                          {"+CSQ: 31,0", 31, 6},
                          {"+CSQ: 32,0", 32, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Rx rx;
        rx.Feed(Vi('e', Text(c.text)));
        EXPECT_EQ(rx.m.GetInfo_Gprs_Signa(), c.csq);
        EXPECT_EQ(rx.m.Modem().level, c.level);
        // Each CSQ reply reports 0x200000.
        EXPECT_EQ(rx.events, (std::vector<Event>{{2, 0x200000}}));
    }
    Rx none;
    none.Feed(Vi('e', Text("+CSQ:")));  // no digits: nothing read past the text
    // Without digits the value keeps its start value -1.
    EXPECT_EQ(none.m.GetInfo_Gprs_Signa(), -1);
}

TEST(MakerModule, ModuleVersionSetsFormatAndUpgradesTheRadio)
{
    struct Case {
        const char* version;
        int modelBefore;
        int modelAfter;
        int newFormat;
    };
    const Case cases[] = {
        {"2.90", 1, 1, 1},
        {"2.55", 1, 1, 0},
        {"3.55", 1, 3, 0},
        {"3.60", 2, 4, 1},
        {"3.69", 5, 5, 0},
        {"4.70", 1, 3, 1},
        {"2.98", 1, 1, 0},
        {"5.59", 7, 7, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        Rx rx;
        // Picks bytes 59 and 126 that give modelBefore, following the radio-model table: byte 59 3
        // gives model 2, 4 gives 5, and byte 126 5 gives 7.
        const BYTE b59 = c.modelBefore == 2 ? 3 : (c.modelBefore == 5 ? 4 : 0);
        const BYTE b126 = c.modelBefore == 7 ? 5 : 0;
        rx.Feed(SiFrames(SystemInfo("K27T", 0, '0', b59, b126)));
        ASSERT_EQ(rx.m.Radio().model, c.modelBefore);
        rx.events.clear();
        rx.Feed(Vi('_', Text(c.version)));
        EXPECT_EQ(rx.events, (std::vector<Event>{{2, 0x1000000}}));
        EXPECT_TRUE(rx.m.ModuleVersionKnown());
        EXPECT_NEAR(rx.m.GetInfo_Gprs_Version(), std::atof(c.version), 1e-9);
        // Only models 1 and 2 change here: 1 becomes 3 for 3.55 and 4.70, and 2 becomes 4 for
        // 3.60. 2.x versions, model 5 and model 7 stay as they were.
        EXPECT_EQ(rx.m.Radio().model, c.modelAfter);
        EXPECT_EQ(rx.m.Modem().newFormat, c.newFormat);
    }
}

TEST(MakerModule, RadioChannelReplies)
{
    Rx rx;                          // radio model 1: 455-467 MHz, 50 kHz
    rx.Feed(Vi('b', B({2, 100})));  // one-byte channel: 455 + 100 x 0.05
    EXPECT_DOUBLE_EQ(rx.m.Get_Radio_Frq(), 460.0);
    // The first byte of the 'b' reply sets the transmit mode, 2 here.
    EXPECT_EQ(rx.m.Get_Transmit_Mdl(), 2);
    rx.Feed(Vi('b', B({2, 0x10, 0x81})));  // -272 x 0.05 + 455 = 441.4 -> 455
    EXPECT_DOUBLE_EQ(rx.m.Get_Radio_Frq(), 455.0);
    rx.Feed(Vi('b', B({2, 0x40, 0x00})));  // 64 x 0.05 + 455 = 458.2
    EXPECT_NEAR(rx.m.Get_Radio_Frq(), 458.2, 1e-9);
    // Each channel reply reports 0x2000000.
    EXPECT_EQ(rx.events.back(), (Event{2, 0x2000000}));
    Rx m3;
    // K27T with bytes 59 and 126 at zero gives model 1; version 3.55 then lifts it to 3.
    m3.Feed(SiFrames(SystemInfo("K27T", 0, '0', 0, 0)));
    m3.Feed(Vi('_', Text("3.55")));        // model 3: 450-470 MHz, 12.5 kHz
    m3.Feed(Vi('n', B({1, 0xC1, 0x8F})));  // 36801 x 0.0125
    EXPECT_NEAR(m3.m.Get_Radio_Frq(), 460.0125, 1e-9);
}

TEST(MakerModule, SingleValueReplies)
{
    struct Case {
        uint8_t letter;
        Bytes data;
        DWORD flag;
    };
    const Case cases[] = {
        {'c', B({3}), 0x8000000},
        {'g', B({2}), 0x800000},
        {'h', B({9, 4}), 0x100000},
        {'j', B({1}), 0x400000},
        {'v', B({4}), 0x4000},
        {'y', B({2}), 0x8000},
        {'q', B({0}), 0},
    };
    // One Rx serves all letters, so the getters below read the values the cases left behind.
    Rx rx;
    for (const Case& c : cases) {
        rx.events.clear();
        rx.Feed(Vi(c.letter, c.data));
        // Each letter reports one type 2 step; 'q' reports flags 0.
        EXPECT_EQ(rx.events, (std::vector<Event>{{2, c.flag}})) << c.letter;
    }
    EXPECT_EQ(rx.m.GetInfo_Gprs_Status(), 3);
    EXPECT_EQ(rx.m.Get_Dial_Prtl(), 2u);
    EXPECT_EQ(rx.m.GetInfo_Gprs_Eroinfo(), 4);
    EXPECT_EQ(rx.m.GetInfo_Gprs_CosMdl(), 1);
    EXPECT_EQ(rx.m.Get_Radio_Power(), 4);
    EXPECT_EQ(rx.m.Get_Radio_Baudrate(), 2);
    rx.Feed(Vi('v', B({9})));
    rx.Feed(Vi('y', B({3})));
    // Power 9 reads back as 0 and baud 3 as -1, unlike the 4 and 2 read above.
    EXPECT_EQ(rx.m.Get_Radio_Power(), 0);
    EXPECT_EQ(rx.m.Get_Radio_Baudrate(), -1);
}

TEST(MakerModule, ReplyNotStartingWithTheAtSignIsDropped)
{
    Rx rx;
    // 0x41 stands where the '@' 0x40 belongs, so the reply is dropped; the proper 'c' reply that
    // follows sets 6.
    rx.Feed(Reply("VI", B({0x41, 'c', 0x9C, 1, 0, 0, 0, 5, 0})));
    rx.Feed(Vi('c', B({6})));
    EXPECT_EQ(rx.m.GetInfo_Gprs_Status(), 6);
}

// A length byte followed by the text.
Bytes Counted(const std::string& s) { return Cat({B({static_cast<int>(s.size())}), Text(s)}); }

// Old information layout, offsets as the modem sends them.
Bytes OldInfo()
{
    // 120 data bytes. ModuleReply puts a 7-byte header before them, so reply offset r is data
    // offset r - 7.
    Bytes d(120, 0);  // reply offsets = data offset + 7
    auto put = [&](int replyAt, const Bytes& b) { std::copy(b.begin(), b.end(), d.begin() + (replyAt - 7)); };
    put(7, B({0x11, 0x22, 0x33, 0x44}));
    put(11, B({0x12, 0x34}));
    put(13, Text("V"));
    put(23, Counted("fifth"));
    put(39, Counted("fourth"));
    put(71, B({1}));
    put(72, Counted("first"));
    // Length 12 covers "second", a zero and "third": 6 + 1 + 5.
    put(104, Cat({B({12}), Text("second"), B({0}), Text("third")}));
    return d;
}

TEST(MakerModule, ModemInformationOldLayoutInTwoFrames)
{
    Rx rx;
    // 7 + 120 + 1 + 2 = 130 bytes, fed as 55 and 75. The information decodes only after the second
    // frame.
    const Bytes reply = Cat({ModuleReply('Y', OldInfo()), B({0, 0})});  // 130 bytes
    rx.Feed(Reply("VI", Bytes(reply.begin(), reply.begin() + 55)));
    EXPECT_TRUE(rx.events.empty());
    rx.Feed(Reply("VI", Bytes(reply.begin() + 55, reply.end())));
    EXPECT_EQ(rx.events, (std::vector<Event>{{2, 0x20000000}}));
    WirelessInfo w{};
    rx.m.GetInfo_Gprs_Info(w);
    EXPECT_EQ(Bytes(w.identity, w.identity + 4), B({0x11, 0x22, 0x33, 0x44}));
    // The two bytes are read big-endian: 0x12 0x34 gives 0x1234.
    EXPECT_EQ(+w.number, 0x1234u);
    // 'V' at reply offset 13 gives link mode 2; in the new layout 'S' gives 3.
    EXPECT_EQ(+w.link_mode, 2u);
    EXPECT_EQ(+w.flag, 1u);
    EXPECT_STREQ(w.text1, "first");
    EXPECT_STREQ(w.text2, "second");
    EXPECT_STREQ(w.text3, "third");
    EXPECT_STREQ(w.text4, "fourth");
    EXPECT_STREQ(w.text5, "fifth");
    EXPECT_EQ(+w.caps1, 0x690000u);
    EXPECT_EQ(+w.caps2, 0x30000u);
}

TEST(MakerModule, ModemInformationWithBadChecksumKeepsTheOldValues)
{
    Rx rx;
    Bytes reply = ModuleReply('Y', OldInfo());
    // Changes byte 20 of the module reply, so its own checksum fails.
    reply[20] ^= 0x01;
    rx.Feed(Reply("VI", Bytes(reply.begin(), reply.begin() + 55)));
    rx.Feed(Reply("VI", Cat({Bytes(reply.begin() + 55, reply.end()), B({0, 0})})));
    // The step is still reported, but number keeps its old value 0.
    EXPECT_EQ(rx.events, (std::vector<Event>{{2, 0x20000000}}));
    EXPECT_EQ(+rx.m.Modem().number, 0u);
}

// Text lengths that point past the reply copy no more than the reply holds.
TEST(MakerModule, ModemTextsStopAtTheEndOfTheReply)
{
    Rx rx;
    Bytes d(70, 0);
    // Data offset 16 is reply offset 23, the length byte of the fifth text.
    d[23 - 7] = 200;  // fifth text claims 200 bytes
    // 'z' runs from data offset 17, which is reply offset 24, to the end.
    std::fill(d.begin() + 17, d.end(), 'z');
    rx.Feed(Vi('Y', d));
    // ModuleReply makes 7 + 70 + 1 = 78 bytes, so the text from 24 up to 77 is 54 bytes.
    EXPECT_EQ(rx.m.Modem().texts[4].size(), 78u - 24u);  // up to the reply's last byte
    WirelessInfo w{};
    rx.m.GetInfo_Gprs_Info(w);
    EXPECT_EQ(std::strlen(w.text5), 54u);  // cut to its slot with the terminator
}

TEST(MakerModule, NewLayoutAfterANewFormatVersion)
{
    Rx rx;
    rx.Feed(SiFrames(SystemInfo("K27T", 0)));
    // Version 2.90 sets the new format, so the 's' reply is read at the new offsets.
    rx.Feed(Vi('_', Text("2.90")));
    Bytes d(140, 0);
    auto put = [&](int replyAt, const Bytes& b) { std::copy(b.begin(), b.end(), d.begin() + (replyAt - 7)); };
    put(7, Counted("IDENT"));
    put(39, B({0x01, 0x02}));
    put(41, Text("S"));
    put(51, Counted("five"));
    put(67, Counted("four"));
    put(99, B({1}));
    put(100, Counted("one"));
    put(132, Cat({B({7}), Text("two"), B({0}), Text("333")}));
    // 7 + 140 + 1 + 2 = 150 bytes, fed as 55, 55 and 40.
    const Bytes reply = Cat({ModuleReply('s', d), B({0, 0})});
    for (size_t at = 0; at < reply.size(); at += 55) {
        const size_t len = reply.size() - at < 55 ? reply.size() - at : 55;
        rx.Feed(Reply("VI", Bytes(reply.begin() + at, reply.begin() + at + len)));
    }
    WirelessInfo w{};
    rx.m.GetInfo_Gprs_Info(w);
    // identity holds the counted text from its byte 8 on.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(w.identity + 8)), "IDENT");
    EXPECT_EQ(+w.number, 0x0102u);
    EXPECT_EQ(+w.link_mode, 3u);
    EXPECT_STREQ(w.text1, "one");
    EXPECT_STREQ(w.text2, "two");
    EXPECT_STREQ(w.text3, "333");
    EXPECT_STREQ(w.text5, "five");
    EXPECT_EQ(+w.caps1, 0x140000u | 0xE90000u);
    EXPECT_EQ(+w.caps2, 0x70000u);
}

TEST(MakerModule, AutomaticCasterLoginIsCutToItsFields)
{
    Rx rx;
    // Zero bytes separate the fields, and the byte after the mountpoint's zero carries the mode.
    rx.Feed(Vi('l', Cat({Text("MOUNT"), B({0, 0x5F, 0}), Text("user"), B({0}), Text("pw"), B({0})})));
    cors_info c{};
    int mode = -9;
    rx.m.Get_Cors_Info_Auto(c, mode);
    EXPECT_STREQ(c.mountpoint, "MOUNT");
    EXPECT_STREQ(c.user, "user");
    EXPECT_STREQ(c.password, "pw");
    EXPECT_EQ(mode, 1);  // 0x5F & 0xE0 = 0x40
    EXPECT_EQ(rx.events, (std::vector<Event>{{2, 0x10000}}));

    Rx longer;
    const std::string big(150, 'm');
    // A 150-byte mountpoint, and a password with no terminator.
    longer.Feed(Vi('l', Cat({Text(big), B({0, 0x60, 0}), Text("u"), B({0}), Text("unterminated")})));
    longer.m.Get_Cors_Info_Auto(c, mode);
    // The mountpoint keeps 99 characters plus its terminator.
    EXPECT_EQ(std::string(c.mountpoint), std::string(99, 'm'));
    EXPECT_STREQ(c.user, "u");
    EXPECT_STREQ(c.password, "");  // its terminator is not in the reply
    // 0x60 & 0xE0 = 0x60 gives mode 2.
    EXPECT_EQ(mode, 2);
}

TEST(MakerModule, MountpointListCollectsFullPieces)
{
    Rx rx;
    const std::string list = "STR;MP1;x\r\nSTR;MP2;y\r\n" + std::string(60, 'L');
    const Bytes reply = ModuleReply('t', Text(list));  // 7 + 81 + 1 = 89 bytes
    // The first 55 bytes, then the remaining 34.
    rx.Feed(Reply("VI", Bytes(reply.begin(), reply.begin() + 55)));
    EXPECT_TRUE(rx.events.empty());
    rx.Feed(Reply("VI", Bytes(reply.begin() + 55, reply.end())));
    EXPECT_EQ(rx.events, (std::vector<Event>{{2, 0x1000}}));
    char out[2048];
    int len = 0;
    // Returns only the list bytes, without the module header and checksum.
    rx.m.Get_Gprs_GetList(out, &len);
    ASSERT_EQ(len, static_cast<int>(list.size()));
    EXPECT_EQ(std::string(out, len), list);
}

// ---- through the facade -----------------------------------------------------------------

TEST(MakerFacade, DeviceInformationReachesTheMessageCallback)
{
    // An Em_Gnss with the Tremo maker on a MAINBD_NOVATEL board. Steps reach msgCallback with the
    // events vector as context.
    Em_Gnss gnss(GNSS_MANUFACTURER_TREMO, MAINBD_NOVATEL);
    std::vector<Event> events;
    _CALLBACKS_RECEIVER cb{};
    cb.msgCallback = [](Msg_Type t, DWORD f, void* ctx) {
        static_cast<std::vector<Event>*>(ctx)->push_back({static_cast<int>(t), f});
    };
    gnss.Reg_Callbacks(&cb, &events);
    const Bytes s = Cat({SiFrames(SystemInfo("J5R2", 0)), Reply("SD", B({1})), Reply("SC", {})});
    // RcvData only stores the stream; nothing is parsed until ParseData.
    gnss.RcvData(s.data(), static_cast<DWORD>(s.size()));
    gnss.ParseData();
    // Device information, battery and SC arrive in stream order.
    EXPECT_EQ(events, (std::vector<Event>{{2, 0x80000000}, {2, 0x40000000}, {2, 0x80000}}));
    DEVICE_STR dev{};
    gnss.GetInfo_DevcInfo(dev);
    EXPECT_EQ(+dev.board, MAINBD_TREMO);
    // Battery value 1 gives (1 + 5) / 10 = 0.
    EXPECT_EQ(gnss.Get_Battery_Grd(), 0);
    ASSERT_TRUE(gnss.Reset_GnsMd(dev.board));
    // After switching to the board that J5R2 names, Get_GnsMd reports it.
    EXPECT_EQ(gnss.Get_GnsMd(), MAINBD_TREMO);
}

// A session as the receiver sends it, in 7-byte blocks: device information
// naming a NovAtel board (the service then switches boards), board data,
// battery, module version, radio channel and modem information; later the
// device information names a Hemisphere board.
TEST(MakerFacade, ScriptedSessionSwitchesBoardsAndFillsTheRecords)
{
    Em_Gnss gnss(GNSS_MANUFACTURER_TREMO, MAINBD_TRIMBLE);
    std::vector<Event> events;
    _CALLBACKS_RECEIVER cb{};
    cb.msgCallback = [](Msg_Type t, DWORD f, void* ctx) {
        static_cast<std::vector<Event>*>(ctx)->push_back({static_cast<int>(t), f});
    };
    gnss.Reg_Callbacks(&cb, &events);
    // FeedInBlocks hands the stream over in 7-byte blocks.
    auto feed = [&](const Bytes& stream) { engine_test::FeedInBlocks(gnss, stream, 7, 0); };
    // Reads the board from the device information and switches to it, as the receiver service
    // does.
    auto switchBoard = [&]() {
        DEVICE_STR dev{};
        gnss.GetInfo_DevcInfo(dev);
        gnss.Reset_GnsMd(dev.board);
    };

    feed(SiFrames(SystemInfo("K27T", 0, '7', 0, 3)));  // radio model 6
    EXPECT_EQ(events, (std::vector<Event>{{2, 0x80000000}}));
    switchBoard();
    // Starting on MAINBD_TRIMBLE, K27T leads to MAINBD_NOVATEL once the board is switched.
    EXPECT_EQ(gnss.Get_GnsMd(), MAINBD_NOVATEL);

    const Bytes gga =
        Text("$GPGGA,024810.00,3030.0000000,N,11424.0000000,E,4,12,0.8,30.000,M,-10.000,M,1.0,0000*4B\r\n");
    events.clear();
    feed(Cat({Reply("RG", gga),
              Reply("SD", B({0, 'M', 0, 1, 222})),
              Vi('_', Text("2.90")),
              Vi('n', B({1, 0xC0, 0x8E})),
              Vi('Y', Bytes(40, 0))}));
    // GGA, five-byte battery, version, radio channel and modem information arrive in that order.
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].type, 1);
    EXPECT_NE(events[0].flags & 0x1000u, 0u);
    EXPECT_EQ(events[1], (Event{2, 0x44000000}));
    EXPECT_EQ(events[2], (Event{2, 0x1000000}));
    EXPECT_EQ(events[3], (Event{2, 0x2000000}));
    EXPECT_EQ(events[4], (Event{2, 0x20000000}));
    EXPECT_EQ(gnss.Get_Battery_Grd(), 7);  // 12 x 5.55... = 66, + 5 = 71
    EXPECT_NEAR(gnss.GetInfo_Gprs_Version(), 2.90, 1e-9);
    EXPECT_NEAR(gnss.Get_Radio_Frq(), 456.8, 1e-9);  // 0x8EC0 = 36544 x 0.0125 on model 6
    Radio_Info info{};
    // On radio model 6 Get_Radio_Info returns 2 and marks the power as settable.
    EXPECT_EQ(gnss.Get_Radio_Info(info), 2);
    EXPECT_EQ(info.power_settable, 1);
    WirelessInfo w{};
    gnss.GetInfo_Gprs_Info(w);
    // Version 2.90 turned on the new format before this 'Y' reply, and caps1 shows the same bits
    // as the new-layout test.
    EXPECT_EQ(+w.caps1, 0x140000u | 0xE90000u);

    events.clear();
    // J8R4 names MAINBD_HEMISPHERE.
    feed(SiFrames(SystemInfo("J8R4", 0)));
    switchBoard();
    EXPECT_EQ(gnss.Get_GnsMd(), MAINBD_HEMISPHERE);
    EXPECT_EQ(events, (std::vector<Event>{{2, 0x80000000}}));
}

// Replies with valid checksums but arbitrary contents, and plain noise, in
// blocks of arbitrary size: everything is consumed, nothing is read or
// written outside its record (the sanitizer build checks the latter).
TEST(MakerReceive, ArbitraryRepliesAreHandledSafely)
{
    // Each code the decoder handles, plus RK and the unknown ZZ.
    const char* codes[] = {"RG", "RH", "SI", "SD", "SS", "ST", "VI", "VY", "RX", "SC", "SX", "RK", "ZZ"};
    // The module letters used in the module tests above.
    const uint8_t letters[] = {'Y', 's', '_', 'b', 'n', 'c', 'e', 'g', 'h', 'j', 'l', 't', 'v', 'y', 'q'};
    uint32_t seed = 12345;
    // A linear congruential generator with a fixed seed, so every run builds the same stream. Each
    // call returns bits 16-30, a value from 0 to 32767.
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (MAINBD_OEM_TYPE board : {MAINBD_NOVATEL, MAINBD_TREMO, MAINBD_HEMISPHERE, MAINBD_TRIMBLE}) {
        Rx rx(board);
        Bytes stream;
        for (int i = 0; i < 600; ++i) {
            const char* code = codes[next() % (sizeof codes / sizeof *codes)];
            // 0 to 250 data bytes, up to the frame limit.
            Bytes data(next() % 251);
            for (uint8_t& b : data)
                b = static_cast<uint8_t>(next());
            // Half of the non-empty VI frames get the '@' start and a known letter, so they reach
            // the module decoders instead of being dropped. Byte 3 stays below 120 and bytes 4-6
            // are zero.
            if (std::string(code) == "VI" && !data.empty() && next() % 2 == 0) {
                data[0] = 0x40;
                if (data.size() > 6) {
                    data[1] = letters[next() % (sizeof letters / sizeof *letters)];
                    data[3] = static_cast<uint8_t>(next() % 120);
                    data[4] = data[5] = data[6] = 0;
                }
            }
            if (std::string(code) == "RH" && !data.empty()) {
                // Counts below 70 reach both sides of the 65 limit, and long enough reports get
                // format 0, 1 or 2.
                data[0] = static_cast<uint8_t>(next() % 70);
                if (data.size() > 2)
                    data[1] = static_cast<uint8_t>(next() % 3);
            }
            const Bytes f = Reply(code, data);
            stream.insert(stream.end(), f.begin(), f.end());
            // About one frame in eight is followed by up to 19 noise bytes.
            if (next() % 8 == 0) {
                for (int k = next() % 20; k > 0; --k)
                    stream.push_back(static_cast<uint8_t>(next()));
            }
        }
        for (size_t at = 0; at < stream.size();) {
            // Blocks of 1 to 300 bytes.
            const size_t len = std::min<size_t>(stream.size() - at, 1 + next() % 300);
            rx.Feed(Bytes(stream.begin() + at, stream.begin() + at + len));
            at += len;
        }
        rx.Feed(Bytes(300, 0));  // lets a stray "$" near the end resolve
        // Every byte is consumed.
        EXPECT_EQ(rx.m.Buffer().ConsumedIndex(), rx.m.Buffer().WriteIndex());
        // No system holds more than 32 satellite records.
        for (int system = 1; system <= 5; ++system)
            EXPECT_LE(rx.P().SatRecords(system), 32);
    }
}

}  // namespace
