// Frame cutting and frame checks of every family: the named matrix
// (complete, incomplete, sync error, bad checksum, run-on, buffer too small)
// on Em_CutFrame, and the board-side decoders on Em_Board::Decode_Frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Em_Board.h"
#include "engine/Em_BoardFrame.h"
#include "tests/engine/dollar_frame_builder.h"
#include "tests/support/BoardFrames.h"

using namespace Tessary2011::VnParse;
using namespace framing_test;

namespace {

TEST(FramingReference, ChecksumCodeOfTheTestsMatchesKnownVectors)
{
    const Bytes empty = {0xD3, 0x00, 0x00};  // the empty RTCM 3 frame
    EXPECT_EQ(RefCrc24q(empty.data(), empty.size()), 0x47EA4Bu);
    const Bytes digits = Text("123456789");  // value computed with zlib's CRC-32
    EXPECT_EQ(RefCrc32(digits.data(), digits.size()), 0x2DFD2D88u);
    // $GPGGA sample of the NMEA standard's documentation
    EXPECT_EQ(Nmea("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"),
              Text("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"));
}

struct CutCase {
    const char* legend;
    Em_FrameKind kind;
    Bytes bytes;
    Em_FrameResult result;
    DWORD taken;
    DWORD frameLength;
};

// Message numbers that no family parser decodes, so that a checked frame is
// reported and then refused by the parser whatever the families decode.
constexpr uint16_t kNoSuchLog = 7777;
constexpr uint16_t kNoSuchBlock = 7777;
constexpr uint8_t kNoSuchPacket = 0x7E;
constexpr uint8_t kNoSuchClass = 0x7F;

Bytes WithLength(Bytes frame, size_t at, uint16_t value)
{
    frame[at] = static_cast<uint8_t>(value);
    frame[at + 1] = static_cast<uint8_t>(value >> 8);
    return frame;
}

Bytes Flip(Bytes frame, size_t at)
{
    frame[at] ^= 0x01;
    return frame;
}

// A $BIN block that passes its checksum although all its bytes XOR to zero:
// the old rule threw such blocks away.
Bytes BinXoringToZero()
{
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            Bytes block = Bin(kNoSuchBlock, {static_cast<uint8_t>(a), static_cast<uint8_t>(b), 0x10, 0x20});
            uint8_t x = 0;
            for (uint8_t c : block) {
                x ^= c;
            }
            if (x == 0) {
                return block;
            }
        }
    }
    return {};
}

// A $BIN block corrupted in one data byte so that its XOR is not zero
// while its checksum no longer matches.
Bytes BinCorrupted()
{
    Bytes block = Bin(kNoSuchBlock, Filler(40));
    block[20] ^= 0x04;
    return block;
}

const Bytes kGga = Nmea("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
// A high-precision receiver's GGA: 8-decimal minutes, differential age and
// station; 120 bytes with its checksum and CR LF.
const Bytes kLongGga = Nmea("GNGGA,080000.00,3113.82499600,N,12128.42584797,E,4,21,0.6,12.514,M,9.871,M,1.0,0012,EXTRA,"
                            "FIELDS,12345678901234567");
const Bytes kRmc = Nmea("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
const Bytes kDcol = Dcol(kNoSuchPacket, Filler(20));
const Bytes kRtcm = Rtcm3(Rtcm3Payload(1005, 19));
const Bytes kNovatel = Novatel(kNoSuchLog, Filler(72));
const Bytes kBin = Bin(kNoSuchBlock, Filler(52));
const Bytes kUbx = Ubx(kNoSuchClass, 0x10, Filler(36));
const Bytes kReply = Text("$>JI,123,1.0\r\n");

std::vector<CutCase> Cases()
{
    const DWORD gga = static_cast<DWORD>(kGga.size());
    const DWORD rmc = static_cast<DWORD>(kRmc.size());
    return {
        // NMEA: framed as soon as its end is in, whatever follows
        {"GGA with nothing after it", Em_FrameKind::Nmea, kGga, EM_FRAME_ACCEPTED, gga, gga},
        {"GGA without its LF waits",
         Em_FrameKind::Nmea,
         Bytes(kGga.begin(), kGga.end() - 1),
         EM_FRAME_INCOMPLETE,
         0,
         0},
        {"120-byte GGA", Em_FrameKind::Nmea, kLongGga, EM_FRAME_ACCEPTED, 120, 120},
        {"RMC followed by the next sentence", Em_FrameKind::Nmea, Cat({kRmc, kGga}), EM_FRAME_ACCEPTED, rmc, rmc},
        {"RMC followed by 300 bytes", Em_FrameKind::Nmea, Cat({kRmc, Garbage(306 - rmc)}), EM_FRAME_ACCEPTED, rmc, rmc},
        {"no end yet with 299 bytes after the first six waits",
         Em_FrameKind::Nmea,
         Cat({Text("$GPGSV"), Garbage(299)}),
         EM_FRAME_INCOMPLETE,
         0,
         0},
        {"sentence without checksum ends at CR LF",
         Em_FrameKind::Nmea,
         Text("$GPVTG,1,T\r\n"),
         EM_FRAME_ACCEPTED,
         12,
         12},
        {"run-on checksum: three characters after the star",
         Em_FrameKind::Nmea,
         Text("$GPZDA,1*4A7\r\n"),
         EM_FRAME_ACCEPTED,
         13,
         13},
        {"no end within 300 bytes is a length error",
         Em_FrameKind::Nmea,
         Cat({Text("$GPGSV"), Garbage(300)}),
         EM_FRAME_LENGTH,
         6,
         0},
        {"a sentence shorter than 7 bytes is a length error",
         Em_FrameKind::Nmea,
         Cat({Text("$GP\r\nX"), Garbage(300)}),
         EM_FRAME_LENGTH,
         6,
         0},
        // DCOL
        {"DCOL packet", Em_FrameKind::Dcol, kDcol, EM_FRAME_ACCEPTED, 26, 26},
        {"DCOL packet with no data", Em_FrameKind::Dcol, Dcol(0x40, {}), EM_FRAME_ACCEPTED, 6, 6},
        {"DCOL packet followed by more", Em_FrameKind::Dcol, Cat({kDcol, kDcol}), EM_FRAME_ACCEPTED, 26, 26},
        {"DCOL bad checksum drops the packet", Em_FrameKind::Dcol, Flip(kDcol, 24), EM_FRAME_CHECKSUM, 26, 0},
        {"DCOL data byte changed", Em_FrameKind::Dcol, Flip(kDcol, 9), EM_FRAME_CHECKSUM, 26, 0},
        // RTCM 3
        {"RTCM 3 frame", Em_FrameKind::Rtcm3, kRtcm, EM_FRAME_ACCEPTED, 25, 25},
        {"RTCM 3 frames back to back", Em_FrameKind::Rtcm3, Cat({kRtcm, kRtcm}), EM_FRAME_ACCEPTED, 25, 25},
        {"RTCM 3 bad CRC", Em_FrameKind::Rtcm3, Flip(kRtcm, 10), EM_FRAME_CHECKSUM, 25, 0},
        {"RTCM 3 empty frame", Em_FrameKind::Rtcm3, Rtcm3({}), EM_FRAME_ACCEPTED, 6, 6},
        // NovAtel
        {"NovAtel log", Em_FrameKind::NovatelLog, kNovatel, EM_FRAME_ACCEPTED, 104, 104},
        {"NovAtel log, CRC is the board's to check",
         Em_FrameKind::NovatelLog,
         Flip(kNovatel, 50),
         EM_FRAME_ACCEPTED,
         104,
         104},
        {"NovAtel message length 2017 does not fit",
         Em_FrameKind::NovatelLog,
         WithLength(kNovatel, 8, 2017),
         EM_FRAME_LENGTH,
         28,
         0},
        {"NovAtel message length 2016 fills the frame buffer",
         Em_FrameKind::NovatelLog,
         Novatel(42, Filler(2016)),
         EM_FRAME_ACCEPTED,
         2048,
         2048},
        {"NovAtel header length other than 28",
         Em_FrameKind::NovatelLog,
         Novatel(42, Filler(72), 0xFF),
         EM_FRAME_LENGTH,
         28,
         0},
        {"NovAtel header length below 28",
         Em_FrameKind::NovatelLog,
         Novatel(42, Filler(72), 20),
         EM_FRAME_LENGTH,
         28,
         0},
        // $BIN
        {"$BIN block", Em_FrameKind::HemisphereBin, kBin, EM_FRAME_ACCEPTED, 64, 64},
        {"$BIN block whose bytes XOR to zero is kept",
         Em_FrameKind::HemisphereBin,
         BinXoringToZero(),
         EM_FRAME_ACCEPTED,
         16,
         16},
        {"$BIN block with a corrupted data byte",
         Em_FrameKind::HemisphereBin,
         BinCorrupted(),
         EM_FRAME_CHECKSUM,
         52,
         0},
        {"$BIN checksum word changed", Em_FrameKind::HemisphereBin, Flip(kBin, 61), EM_FRAME_CHECKSUM, 64, 0},
        {"$BIN data length 2037 does not fit",
         Em_FrameKind::HemisphereBin,
         WithLength(kBin, 6, 2037),
         EM_FRAME_LENGTH,
         8,
         0},
        {"$BIN data length 2036 fills the frame buffer",
         Em_FrameKind::HemisphereBin,
         Bin(2, Filler(2036)),
         EM_FRAME_ACCEPTED,
         2048,
         2048},
        // $J replies: the line up to its CR is handed over, three bytes consumed
        {"$>J reply with 100 bytes after the header",
         Em_FrameKind::HemisphereReply,
         Cat({kReply, Garbage(103 - kReply.size())}),
         EM_FRAME_ACCEPTED,
         3,
         13},
        {"$>J reply with 99 bytes after the header",
         Em_FrameKind::HemisphereReply,
         Cat({kReply, Garbage(102 - kReply.size())}),
         EM_FRAME_INCOMPLETE,
         0,
         0},
        {"$>J reply without CR LF in 100 bytes",
         Em_FrameKind::HemisphereReply,
         Cat({Text("$>J"), Garbage(100)}),
         EM_FRAME_LENGTH,
         3,
         0},
        // UBX
        {"UBX frame", Em_FrameKind::Ubx, kUbx, EM_FRAME_ACCEPTED, 44, 44},
        {"UBX bad checksum", Em_FrameKind::Ubx, Flip(kUbx, 43), EM_FRAME_CHECKSUM, 44, 0},
        {"UBX payload byte changed", Em_FrameKind::Ubx, Flip(kUbx, 12), EM_FRAME_CHECKSUM, 44, 0},
        {"UBX payload length 2041 does not fit", Em_FrameKind::Ubx, WithLength(kUbx, 4, 2041), EM_FRAME_LENGTH, 6, 0},
        {"UBX payload length 2040 fills the frame buffer",
         Em_FrameKind::Ubx,
         Ubx(2, 0x15, Filler(2040)),
         EM_FRAME_ACCEPTED,
         2048,
         2048},
        // "$$" frames of our own receivers: a bad XOR gives up one byte only
        {"$$ frame", Em_FrameKind::TremoDollar, dollar_test::Reply("RX", Filler(10)), EM_FRAME_ACCEPTED, 19, 19},
        {"$$ frame without data", Em_FrameKind::TremoDollar, dollar_test::Reply("SC", {}), EM_FRAME_ACCEPTED, 9, 9},
        {"$$ frames back to back",
         Em_FrameKind::TremoDollar,
         Cat({dollar_test::Reply("SC", {}), dollar_test::Reply("SX", {})}),
         EM_FRAME_ACCEPTED,
         9,
         9},
        {"$$ frame with 255 data bytes",
         Em_FrameKind::TremoDollar,
         dollar_test::Reply("RX", Filler(255)),
         EM_FRAME_ACCEPTED,
         264,
         264},
        {"$$ CR LF not checked",
         Em_FrameKind::TremoDollar,
         Flip(Flip(dollar_test::Reply("SC", {}), 7), 8),
         EM_FRAME_ACCEPTED,
         9,
         9},
        {"$$ bad XOR drops one byte",
         Em_FrameKind::TremoDollar,
         Flip(dollar_test::Reply("RX", Filler(10)), 16),
         EM_FRAME_CHECKSUM,
         1,
         0},
        {"$$ data byte changed",
         Em_FrameKind::TremoDollar,
         Flip(dollar_test::Reply("RX", Filler(10)), 9),
         EM_FRAME_CHECKSUM,
         1,
         0},
        // no frame kind
        {"no frame kind", Em_FrameKind::None, Garbage(10), EM_FRAME_NO_SYNC, 0, 0},
    };
}

TEST(FrameCut, Matrix)
{
    for (const CutCase& c : Cases()) {
        SCOPED_TRACE(c.legend);
        ASSERT_FALSE(c.bytes.empty());
        const Em_FrameCut cut = Em_CutFrame(c.kind, c.bytes.data(), static_cast<DWORD>(c.bytes.size()));
        EXPECT_EQ(cut.result, c.result);
        EXPECT_EQ(cut.taken, c.taken);
        if (c.result == EM_FRAME_ACCEPTED) {
            EXPECT_EQ(cut.frameLength, c.frameLength);
        }
    }
}

// Every prefix of an accepted input waits for more bytes until the frame
// (with its look-ahead, for $J lines) is complete, and from then on
// gives the same frame. The cut never looks past what it is given (ASan
// checks the copies).
TEST(FrameCut, PrefixesWaitThenGiveTheSameFrame)
{
    for (const CutCase& c : Cases()) {
        if (c.result != EM_FRAME_ACCEPTED) {
            continue;
        }
        SCOPED_TRACE(c.legend);
        const bool lookahead = c.kind == Em_FrameKind::HemisphereReply;
        size_t firstAccepted = 0;
        for (size_t n = 3; n <= c.bytes.size(); ++n) {
            const std::vector<uint8_t> prefix(c.bytes.begin(), c.bytes.begin() + static_cast<long>(n));
            const Em_FrameCut cut = Em_CutFrame(c.kind, prefix.data(), static_cast<DWORD>(n));
            if (firstAccepted == 0 && cut.result == EM_FRAME_INCOMPLETE) {
                continue;
            }
            if (firstAccepted == 0) {
                firstAccepted = n;
            }
            ASSERT_EQ(cut.result, EM_FRAME_ACCEPTED) << "prefix of " << n << " bytes";
            ASSERT_EQ(cut.frameLength, c.frameLength);
        }
        EXPECT_EQ(firstAccepted, lookahead ? c.bytes.size() : c.frameLength);
    }
}

TEST(FrameCut, NmeaMessageIds)
{
    const struct {
        const char* sentence;
        LONG id;
    } rows[] = {
        {"$GPGGA,", 25},  {"$GPGSV,", 31},  {"$GPGST,", 30}, {"$GPGSA,", 29},  {"$GPRMC,", 33},
        {"$GPZDA,", 35},  {"$GLGSV,", 44},  {"$GNGGA,", 51}, {"$GNGLL,", 52},  {"$GNGSA,", 55},
        {"$GNRMC,", 59},  {"$BDGSV,", 128}, {"$GNGST,", 56}, {"$BDGSA,", 330}, {"$GBDGSV,", 129},
        {"$GBDGSX,", -1}, {"$GAGSV,", 130}, {"$GPVTG,", -1}, {"$GPGLL,", -1},  {"$GPGG", -1},
    };
    for (const auto& row : rows) {
        const Bytes s = Text(row.sentence);
        EXPECT_EQ(Em_NmeaMessageId(s.data(), static_cast<DWORD>(s.size())), row.id) << row.sentence;
    }
}

TEST(FrameCut, CorrectionMessageNumber)
{
    const Bytes rtcm = Rtcm3(Rtcm3Payload(1005, 19));
    EXPECT_EQ(Em_CorrectionMessageNumber(rtcm.data(), static_cast<DWORD>(rtcm.size())), 1005u);
    // A packet too short for the field gives 0 and reads nothing past its end.
    const Bytes shortPacket = {0x02, 0x00, 0x93, 0x00};
    EXPECT_EQ(Em_CorrectionMessageNumber(shortPacket.data(), 4), 0u);
}

// ---- the board side -------------------------------------------------------------

struct FrameSeen {
    Bytes bytes;
    LONG id;
};

struct BoardFixture {
    explicit BoardFixture(MAINBD_OEM_TYPE type) : board(Em_Board::Create(type))
    {
        Em_BoardCallbacks cb;
        cb.table.frameCallback = [](const BYTE* f, DWORD n, LONG id, void* ctx) {
            static_cast<BoardFixture*>(ctx)->frames.push_back({Bytes(f, f + n), id});
        };
        cb.context = this;
        board->SetCallbacks(cb);
    }
    DWORD Decode(const Bytes& bytes)
    {
        board->FrameBuffer().Clear();
        board->AppendFrame(bytes.data(), static_cast<DWORD>(bytes.size()));
        return board->Decode_Frame();
    }
    std::unique_ptr<Em_Board> board;
    std::vector<FrameSeen> frames;
};

TEST(BoardDecode, DcolWithWrongChecksumIsRejectedUnseen)
{
    BoardFixture f(MAINBD_TRIMBLE);
    EXPECT_EQ(f.Decode(Flip(kDcol, 24)), 0u);
    EXPECT_TRUE(f.frames.empty());
    EXPECT_EQ(f.board->FrameBuffer().Size(), 0u);
    // A good packet is reported before the parser sees it (which may refuse it).
    f.Decode(kDcol);
    ASSERT_EQ(f.frames.size(), 1u);
    EXPECT_EQ(f.frames[0].bytes, kDcol);
    EXPECT_EQ(f.frames[0].id, -1);
}

TEST(BoardDecode, NmeaReachesTheParserWithItsMessageId)
{
    BoardFixture f(MAINBD_NOVATEL);
    const Bytes gll = Nmea("GNGLL,4807.038,N,01131.000,E,123519,A");
    const Bytes vtg = Nmea("GPVTG,084.4,T,,M,022.4,N,041.5,K");
    EXPECT_EQ(f.Decode(gll), 1u);
    EXPECT_EQ(f.Decode(vtg), 1u);
    ASSERT_EQ(f.frames.size(), 2u);
    EXPECT_EQ(f.frames[0].id, 52);
    EXPECT_EQ(f.frames[0].bytes, gll);
    EXPECT_EQ(f.frames[1].id, -1);
}

TEST(BoardDecode, NovatelLogLongerThanAnnouncedIsRejectedWithoutCrcCheck)
{
    BoardFixture f(MAINBD_NOVATEL);
    EXPECT_EQ(f.Decode(Cat({kNovatel, Bytes{0x00}})), 0u);
    EXPECT_EQ(f.Decode(Flip(kNovatel, 60)), 0u);  // CRC error
    EXPECT_TRUE(f.frames.empty());
    // A header length other than 28 is refused before anything is read.
    EXPECT_EQ(f.Decode(Novatel(42, Filler(8), 0xFF)), 0u);
    EXPECT_TRUE(f.frames.empty());
    f.Decode(kNovatel);  // checked and reported; the parser decides the result
    ASSERT_EQ(f.frames.size(), 1u);
    EXPECT_EQ(f.frames[0].bytes, kNovatel);
}

TEST(BoardDecode, CorrectionFramesGoToTheCorrectionStore)
{
    BoardFixture f(MAINBD_TRIMBLE);
    const Bytes cmr = Dcol(0x93, Filler(12, 0x40));
    EXPECT_EQ(f.Decode(cmr), 1u);
    const TRSMT_INFO& last = f.board->Parser()->CorrStore()->last;
    EXPECT_EQ(last.kind, CORR_KIND_CMR);
    EXPECT_EQ(last.length, cmr.size());
    EXPECT_EQ(last.msg_number, (DWORD{cmr[3]} << 4) | (cmr[4] >> 4));
    EXPECT_EQ(f.board->Parser()->GetStatusFlags(), 0x00004000u);
    EXPECT_TRUE(f.frames.empty());  // correction frames are not reported as frames

    // A CMR packet too short for its message number field: number 0.
    BoardFixture n(MAINBD_NOVATEL);
    EXPECT_EQ(n.Decode({0x02, 0x00, 0x98, 0x07}), 1u);
    EXPECT_EQ(n.board->Parser()->CorrStore()->last.msg_number, 0u);
    EXPECT_EQ(n.board->Parser()->CorrStore()->last.length, 4u);

    EXPECT_EQ(f.Decode(kRtcm), 1u);
    EXPECT_EQ(last.kind, CORR_KIND_RTCM3);
    EXPECT_EQ(last.msg_number, 1005u);
    EXPECT_EQ(f.Decode(Flip(kRtcm, 12)), 0u);
    EXPECT_EQ(last.length, kRtcm.size());  // the bad frame did not replace it
}

TEST(BoardDecode, HemisphereBlocksAndReplies)
{
    BoardFixture f(MAINBD_HEMISPHERE);
    f.Decode(BinXoringToZero());  // checked and reported
    ASSERT_EQ(f.frames.size(), 1u);
    EXPECT_EQ(f.Decode(BinCorrupted()), 0u);
    EXPECT_EQ(f.frames.size(), 1u);
    EXPECT_EQ(f.Decode(Text("$>JI,123,1.0\r")), 1u);       // accepted as it is
    EXPECT_EQ(f.Decode(Text("$>JSHOW,ASC,GPGGA\r")), 0u);  // the reply decoder decodes nothing yet
    EXPECT_EQ(f.Decode(Text("$>JOFF,OK\r")), 0u);
    EXPECT_EQ(f.Decode(Text("$>J\r")), 0u);  // too short: kept until more arrives
    EXPECT_EQ(f.board->FrameBuffer().Size(), 4u);
    EXPECT_EQ(f.frames.size(), 1u);  // replies are not reported as frames
}

TEST(BoardDecode, UnknownHeaderAnswerDependsOnTheFamily)
{
    const struct {
        MAINBD_OEM_TYPE type;
        DWORD answer;
    } rows[] = {{MAINBD_TRIMBLE, 0},
                {MAINBD_NOVATEL, 0},
                {MAINBD_TREMO, 1},
                {MAINBD_HEMISPHERE, 1},
                {MAINBD_COMMON, 1},
                {MAINBD_UNICORE, 1}};
    for (const auto& row : rows) {
        BoardFixture f(row.type);
        EXPECT_EQ(f.Decode(Garbage(12)), row.answer) << "board type " << row.type;
        EXPECT_EQ(f.board->FrameBuffer().Size(), 0u);
    }
}

TEST(BoardDecode, UbxFrameIsReportedWhole)
{
    BoardFixture f(MAINBD_COMMON);
    f.Decode(kUbx);  // reported; the parser decides the result
    ASSERT_EQ(f.frames.size(), 1u);
    EXPECT_EQ(f.frames[0].bytes, kUbx);
    EXPECT_EQ(f.Decode(WithLength(kUbx, 4, 2041)), 0u);
    EXPECT_EQ(f.frames.size(), 1u);
}

TEST(BoardDecode, FrameBufferEmptiesInsteadOfOverflowing)
{
    Em_BoardFrameBuffer buffer;
    const Bytes block = Filler(1500);
    buffer.Append(block.data(), 1500);
    EXPECT_EQ(buffer.Size(), 1500u);
    buffer.Append(block.data(), 548);
    EXPECT_EQ(buffer.Size(), 2048u);
    buffer.Append(block.data(), 1);
    EXPECT_EQ(buffer.Size(), 0u);
    buffer.Append(nullptr, 5);
    buffer.Append(block.data(), 0);
    EXPECT_EQ(buffer.Size(), 0u);
}

}  // namespace
