// Own raw board: its logs handed to the board one frame at a time (values,
// status-flag bits, frames dropped), the same logs through the facade directly
// and inside the controller's RG replies, and every decoder kept inside its log.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/Em_Gnss.h"
#include "engine/tremo/Em_BoardTremo.h"
#include "engine/tremo/Em_ParserTremo.h"
#include "tests/engine/dollar_frame_builder.h"
#include "tests/engine/novatel_log_builder.h"

using namespace Tessary2011::VnParse;
using novatel_test::BestPos;
using novatel_test::BestPosBody;
using novatel_test::Body;
using novatel_test::Bytes;
using novatel_test::Header;
using novatel_test::Log;

namespace {

// The value is returned as a copy, so EXPECT_EQ compares that copy instead of binding a reference
// to the parser's field.
template <typename T>
T Val(T v)
{
    return v;
}

// Radians per degree (pi / 180), used to state expected latitudes and longitudes in degrees.
constexpr double kDeg = 0.017453292519943295;

// One board with its frame callback recorded.
struct BoardUnderTest {
    Em_BoardTremo board;
    std::vector<Bytes> frames;

    // The callback's context is this object's address. An instance must therefore stay where it
    // was built, which is why tests keep it as a local.
    BoardUnderTest()
    {
        Em_BoardCallbacks cb;
        cb.table.frameCallback = [](const BYTE* f, DWORD n, LONG id, void* ctx) {
            // Frames from this board are expected to carry id -1.
            EXPECT_EQ(id, -1);
            static_cast<BoardUnderTest*>(ctx)->frames.emplace_back(f, f + n);
        };
        cb.context = this;
        board.SetCallbacks(cb);
    }
    // The bytes are appended first and then decoded. The result is the count the board reports for
    // that call: 1 for a frame taken, 0 for one dropped or still incomplete.
    DWORD Decode(const Bytes& frame)
    {
        board.AppendFrame(frame.data(), static_cast<DWORD>(frame.size()));
        return board.Decode_Frame();
    }
    Em_ParserTremo& P() { return *board.TremoParser(); }
};

// ---- log 912 ------------------------------------------------------------------------

struct ObsEntry {
    uint8_t prn;
    uint8_t elevation = 40;
    uint16_t azimuth = 200;
    uint8_t l1Flag = 1, l1Snr = 45;
    // The code is stored in eighths of an L1 cycle, so the default of 8 is exactly one wavelength.
    int32_t c1 = 8;  // [1/8 L1 cycle]: 8 is one L1 wavelength
    int16_t f1 = 128;
    uint8_t kept1 = 0xA1;
    uint8_t l2Flag = 1, l2Snr = 38;
    int16_t c2 = 100;
    int16_t f2 = -256;
    uint8_t kept2 = 0xA2;
};

// Each entry is 22 bytes. Signed fields are cast to unsigned so their two's-complement bits are
// written unchanged, and bytes 20 and 21 stay zero.
Bytes ObsEntryBytes(const ObsEntry& e)
{
    Body b(22);
    b.U8(0, e.prn).U8(1, e.elevation).U16(2, e.azimuth).U8(4, e.l1Flag).U8(5, e.l1Snr);
    b.U32(6, static_cast<uint32_t>(e.c1)).U16(10, static_cast<uint16_t>(e.f1)).U8(12, e.kept1);
    b.U8(13, e.l2Flag).U8(14, e.l2Snr).U16(15, static_cast<uint16_t>(e.c2)).U16(17, static_cast<uint16_t>(e.f2));
    b.U8(19, e.kept2);
    return b.bytes();
}

// Body from frame byte 28: count, five bytes, s32 x 1e-7, 2 bytes, u32, entries.
Bytes ObsBody(uint8_t count, const std::vector<Bytes>& entries)
{
    Body b(16);
    // The count is written on its own, apart from the entries. A test can therefore mix entry
    // sizes, such as a single zero byte, and still state the count the decoder reads. 12345678 at
    // 1e-7 reads back as 1.2345678.
    b.U8(0, count).Raw(1, {1, 2, 3, 4, 5}).U32(6, 12345678u).U32(12, 0xCAFEF00Du);
    Bytes out = b.bytes();
    for (const Bytes& e : entries)
        out.insert(out.end(), e.begin(), e.end());
    return out;
}

// ---- log 911 ------------------------------------------------------------------------

Bytes SatEntry(uint8_t prn, uint16_t az, uint8_t el, uint8_t used, uint8_t snr1, uint8_t snr2)
{
    // Each entry is 11 bytes: PRN, azimuth over two bytes, elevation, used flag, L1 SNR at 5 and
    // L2 SNR at 8.
    Body b(11);
    b.U8(0, prn).U16(1, az).U8(3, el).U8(4, used).U8(5, snr1).U8(8, snr2);
    return b.bytes();
}

Bytes SatBody(uint8_t count, const std::vector<Bytes>& entries)
{
    // This is a six-byte header with only the satellite count set, in its first byte.
    Bytes out(6, 0);
    out[0] = count;
    for (const Bytes& e : entries)
        out.insert(out.end(), e.begin(), e.end());
    return out;
}

}  // namespace

// ---- frames -------------------------------------------------------------------------

TEST(TremoBoard, FramesCheckedAndReported)
{
    BoardUnderTest t;
    // A complete log decodes to 1, is reported byte for byte through the callback, and leaves the
    // frame buffer empty.
    const Bytes good = Log(42, BestPosBody(BestPos()));
    EXPECT_EQ(t.Decode(good), 1u);
    ASSERT_EQ(t.frames.size(), 1u);
    EXPECT_EQ(t.frames[0], good);
    EXPECT_EQ(t.board.FrameBuffer().Size(), 0u);

    struct Case {
        const char* name;
        Bytes bytes;
    };
    Bytes badCrc = good;
    // Flipping one bit of the last byte breaks the CRC.
    badCrc.back() ^= 0x01;
    Bytes extra = good;
    // A single byte beyond the log's own length is also dropped, and the buffer is still emptied.
    extra.push_back(0);
    const Case dropped[] = {{"CRC", badCrc}, {"one byte more than the log", extra}};
    for (const Case& c : dropped) {
        BoardUnderTest u;
        EXPECT_EQ(u.Decode(c.bytes), 0u) << c.name;
        EXPECT_TRUE(u.frames.empty()) << c.name;
        EXPECT_EQ(u.board.FrameBuffer().Size(), 0u) << c.name;
    }

    BoardUnderTest part;
    // A log one byte short is kept whole in the buffer; adding the last byte later completes it.
    EXPECT_EQ(part.Decode(Bytes(good.begin(), good.end() - 1)), 0u);
    EXPECT_EQ(part.board.FrameBuffer().Size(), good.size() - 1);  // kept: the rest may follow
    EXPECT_EQ(part.Decode(Bytes(good.end() - 1, good.end())), 1u);

    BoardUnderTest other;
    // Text from another receiver family still counts as decoded (1) but is never reported as this
    // board's frame.
    EXPECT_EQ(other.Decode({'$', 'B', 'D', 'G', 'S', 'V'}), 1u);  // not this board's: no frame
    EXPECT_TRUE(other.frames.empty());
}

TEST(TremoBoard, UnknownAndAcceptedLogsLeaveTheDataModel)
{
    // Unknown or ignored ids are accepted, but they set no status flag and leave the position at
    // zero.
    for (uint16_t id : {43, 48, 999}) {
        BoardUnderTest t;
        EXPECT_EQ(t.Decode(Log(id, Bytes(40, 0x55))), 1u) << id;
        EXPECT_EQ(t.P().GetStatusFlags(), 0u) << id;
        EXPECT_EQ(t.P().m_lat, 0.0);
    }
    Em_ParserTremo p;
    const Bytes log = Log(42, BestPosBody(BestPos()));
    // A null buffer, id 0 and size 0 are each refused with 0.
    EXPECT_EQ(p.Parse_Binary(nullptr, 42, 10), 0u);
    EXPECT_EQ(p.Parse_Binary(log.data(), 0, static_cast<DWORD>(log.size())), 0u);
    EXPECT_EQ(p.Parse_Binary(log.data(), 42, 0), 0u);
}

// ---- best position --------------------------------------------------------------------

TEST(TremoBestPos, PositionPrecisionTimeAndFlags)
{
    BoardUnderTest t;
    // The time-zone offset of 8 hours is added to the hour from the log.
    t.P().m_timeZone = 8;
    BestPos p;  // 51.116 N, -114.038, 1064.952 m above sea level; sigmas 0.03, 0.04, 0.05
    p.posType = 50;
    p.diffAge = 2.0f;
    Header h;  // week 2091, 100000 s of the week: 2020-02-03 03:46:40
    // 100000999 ms is read as 100000 whole seconds; the leftover 999 ms does not show in the
    // second of 40.0.
    h.ms = 100000999;
    ASSERT_EQ(t.Decode(Log(42, BestPosBody(p), h)), 1u);
    const Em_ParserTremo& r = t.P();
    // A fixed solution with a recent correction sets all five of these bits together.
    EXPECT_EQ(r.GetStatusFlags(), 0x01000000u | 0x00800000u | 0x00020000u | 0x20000000u | 0x10000000u);
    EXPECT_NEAR(r.m_lat, 51.11636418888 * kDeg, 1e-12);
    EXPECT_NEAR(r.m_lon, -114.03832502118 * kDeg, 1e-12);
    EXPECT_DOUBLE_EQ(r.m_hgt, 1064.952);  // as given, no undulation added
    // A differential age below 5 s scales the deviations by 0.6: 0.018, 0.024, 0.03.
    EXPECT_NEAR(r.m_hPrec, 0.030, 1e-6);
    // With no scaling, hPrec is the root-sum-square of the latitude and longitude deviations:
    // sqrt(0.03^2 + 0.04^2) = 0.05. vPrec is the height deviation. Scaled by 0.6, both become
    // 0.03.
    EXPECT_NEAR(r.m_vPrec, 0.030, 1e-6);
    // The RMS takes the same 0.6 factor: 0.034 as logged becomes 0.0204.
    EXPECT_NEAR(r.m_rms, 0.0204, 1e-6);
    EXPECT_EQ(Val(r.m_posType), static_cast<DWORD>(POSTYPE_FIXED));
    EXPECT_EQ(Val(r.m_time.year), 2020);
    EXPECT_EQ(Val(r.m_time.month), 2);
    EXPECT_EQ(Val(r.m_time.day), 3);
    EXPECT_EQ(Val(r.m_time.hour), 3 + 8);
    EXPECT_EQ(Val(r.m_time.minute), 46);
    EXPECT_EQ(Val(r.m_time.second), 40.0);
    // The first 28 bytes of the log, its header, are kept as received.
    EXPECT_EQ(std::memcmp(r.m_header, Log(42, BestPosBody(p), h).data(), 28), 0);

    // Without a recent correction the deviations are as logged.
    p.diffAge = 5.0f;
    ASSERT_EQ(t.Decode(Log(42, BestPosBody(p), h)), 1u);
    EXPECT_NEAR(r.m_hPrec, 0.05, 1e-6);
    EXPECT_NEAR(r.m_vPrec, 0.05, 1e-6);
    EXPECT_NEAR(r.m_rms, 0.034, 1e-6);
}

TEST(TremoBestPos, PositionTypes)
{
    // Cases compare the board's type, solution status and correction age against the expected
    // client position type.
    struct Case {
        uint32_t type;
        uint32_t status;
        float age;
        DWORD expected;
    };
    // Ages of up to 20 s keep types 32 to 34 at 6 and types 48 to 50 at 11. Above 20 s they drop
    // to 4. Solution status 2 turns type 1 into 2, while status 13 leaves it at 1. Types 19, 20
    // and 99 give 0.
    const Case cases[] = {
        {0, 0, 0.0f, 3},
        {0, 0, 60.0f, 0},  // "unchanged": the log cleared it to 0
        {1, 0, 0.0f, 1},
        {1, 13, 0.0f, 1},
        {1, 2, 0.0f, 2},
        {16, 0, 0.0f, 4},
        {17, 0, 0.0f, 5},
        {18, 0, 0.0f, 7},
        {19, 0, 0.0f, 0},
        {20, 0, 0.0f, 0},
        {32, 0, 2.0f, 6},
        {34, 0, 20.0f, 6},
        {33, 0, 25.0f, 4},
        {48, 0, 2.0f, 11},
        {50, 0, 25.0f, 4},
        {49, 0, 20.0f, 11},
        {99, 0, 0.0f, 0},
    };
    for (const Case& c : cases) {
        BoardUnderTest t;
        // The preset of 9 shows that every case writes the type; none of the expected values is 9.
        t.P().m_posType = 9;
        BestPos p;
        p.posType = c.type;
        p.solStatus = c.status;
        p.diffAge = c.age;
        ASSERT_EQ(t.Decode(Log(42, BestPosBody(p))), 1u);
        EXPECT_EQ(Val(t.P().m_posType), c.expected) << "type " << c.type << " age " << c.age;
    }
}

TEST(TremoBestPos, ResponseEvaluatesTheKeptBodyAndKeepsUnchangedTypes)
{
    BoardUnderTest t;
    Header resp;
    // This message type marks the log as a response.
    resp.msgType = 0x80;
    BestPos p;
    p.posType = 19;  // propagated: type unchanged
    ASSERT_EQ(t.Decode(Log(42, BestPosBody(p), resp)), 1u);
    // A response with no earlier best-position body sets no flags.
    EXPECT_EQ(t.P().GetStatusFlags(), 0u);  // nothing kept yet

    p.posType = 16;
    ASSERT_EQ(t.Decode(Log(42, BestPosBody(p))), 1u);
    EXPECT_EQ(Val(t.P().m_posType), 4u);
    BestPos other;
    other.lat = 10.0;
    other.posType = 19;
    // The response is evaluated with the body kept from the previous log. Its own latitude of 10
    // is ignored, and type 19 keeps type 4.
    ASSERT_EQ(t.Decode(Log(42, BestPosBody(other), resp)), 1u);  // its own body is not used
    EXPECT_NEAR(t.P().m_lat, 51.11636418888 * kDeg, 1e-12);
    EXPECT_EQ(Val(t.P().m_posType), 4u);
}

// ---- DOPs, reference station, version --------------------------------------------------

TEST(TremoLogs, DopsAndCutoffInRadians)
{
    BoardUnderTest t;
    ASSERT_EQ(t.Decode(Log(174, novatel_test::DopBody(3.0f, 2.5f, 1.5f, 1.9f, 1.2f, 0.2f))), 1u);
    const Em_ParserTremo& r = t.P();
    // A DOP log sets these two bits.
    EXPECT_EQ(r.GetStatusFlags(), 0x80000000u | 0x04000000u);
    EXPECT_DOUBLE_EQ(r.m_gdop, 3.0);
    EXPECT_DOUBLE_EQ(r.m_pdop, 2.5);
    EXPECT_DOUBLE_EQ(r.m_hdop, 1.5);
    EXPECT_NEAR(r.m_tdop, 1.2, 1e-6);
    // VDOP is sqrt(PDOP^2 - HDOP^2) = sqrt(6.25 - 2.25) = 2.
    EXPECT_NEAR(r.m_vdop, 2.0, 1e-6);   // sqrt(2.5^2 - 1.5^2)
    // The cutoff in radians becomes whole degrees by truncation: 11.46 becomes 11. The board's
    // elevation-mask getter returns that same value.
    EXPECT_EQ(Val(r.m_elevMask), 11u);  // 0.2 rad = 11.46 deg
    EXPECT_EQ(t.board.GetInfo_Gnss_ElevMask(), 11u);

    ASSERT_EQ(t.Decode(Log(174, novatel_test::DopBody(3.0f, 1.0f, 1.5f, 1.9f, 1.2f, -0.1f))), 1u);
    // A negative cutoff of -0.1 rad gives a mask of 0.
    EXPECT_EQ(r.m_vdop, 0.0);  // PDOP below HDOP: 0, not NaN
    EXPECT_EQ(Val(r.m_elevMask), 0u);
}

TEST(TremoLogs, ReferenceStationAndVersionKept)
{
    BoardUnderTest t;
    const Bytes ref = Log(175, novatel_test::RefStationBody(-1641945.0, -3664804.0, 4940009.0));
    ASSERT_EQ(t.Decode(ref), 1u);
    EXPECT_EQ(t.P().GetStatusFlags(), 0x02000000u);
    // The first 41 bytes of the reference-station frame are kept as they are.
    EXPECT_EQ(std::memcmp(t.P().m_refStation, ref.data(), 41), 0);

    Bytes body(108);
    // Each body byte differs (1 to 108), so a copy shifted by even one byte would fail the
    // comparison.
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<uint8_t>(i + 1);
    const Bytes version = Log(37, body);
    ASSERT_EQ(t.Decode(version), 1u);
    // The version log sets no flags but replaces the kept header.
    EXPECT_EQ(t.P().GetStatusFlags(), 0u);
    EXPECT_EQ(std::memcmp(t.P().m_version, body.data(), 108), 0);
    EXPECT_EQ(std::memcmp(t.P().m_header, version.data(), 28), 0);
}

// ---- satellite status (911) --------------------------------------------------------------

TEST(TremoLogs, SatelliteStatusFillsGpsAndBeidouTables)
{
    BoardUnderTest t;
    // A nonzero GLONASS count shows that the log clears tables it does not fill.
    t.P().SatTable(EM_SYS_GLONASS).count = 5;
    const Bytes body =
        SatBody(3, {SatEntry(5, 300, 45, 1, 44, 38), SatEntry(145, 90, 20, 0, 33, 0), SatEntry(80, 10, 10, 1, 30, 30)});
    ASSERT_EQ(t.Decode(Log(911, body)), 1u);
    const Em_ParserTremo& r = t.P();
    EXPECT_EQ(r.GetStatusFlags(), 0x08000000u | 0x00200000u);
    ASSERT_EQ(r.SatTable(EM_SYS_GPS).count, 1u);
    const SATLLITE_STR& g = r.SatTable(EM_SYS_GPS).sat[0];
    EXPECT_EQ(Val(g.prn), 5);
    EXPECT_EQ(Val(g.azimuth), 300);
    EXPECT_EQ(Val(g.elevation), 45);
    EXPECT_EQ(Val(g.used), 1u);
    EXPECT_EQ(Val(g.snr_l1), 44.0f);
    EXPECT_EQ(Val(g.snr_l2), 38.0f);
    ASSERT_EQ(r.SatTable(EM_SYS_BDS).count, 1u);
    EXPECT_EQ(Val(r.SatTable(EM_SYS_BDS).sat[0].prn), 5);
    EXPECT_EQ(Val(r.SatTable(EM_SYS_BDS).sat[0].azimuth), 90);
    EXPECT_EQ(r.SatTable(EM_SYS_GLONASS).count, 0u);

    // More than 24 satellites: the log is ignored.
    std::vector<Bytes> many(25, SatEntry(7, 1, 1, 1, 40, 40));
    ASSERT_EQ(t.Decode(Log(911, SatBody(25, many))), 1u);
    EXPECT_EQ(r.GetStatusFlags(), 0u);
    // The ignored log leaves the earlier table untouched: the first GPS entry is still PRN 5.
    EXPECT_EQ(Val(r.SatTable(EM_SYS_GPS).sat[0].prn), 5);
}

// ---- compact raw observations (912) ----------------------------------------------------

// Hand-worked: c1 = 8 is one L1 wavelength (0.1902936727984 m), which is
// 1.0 L1 cycle and 60/77 = 0.779220779 L2 cycle.
TEST(TremoRawObs, CodeAndPhaseOfEverySignal)
{
    BoardUnderTest t;
    ObsEntry a;
    a.prn = 7;
    ObsEntry b;
    b.prn = 9;
    b.f1 = 0;      // no phase
    b.l2Flag = 0;  // no L2
    // -16 eighths is minus two wavelengths, so its code comes out as +2 x 0.1903 m.
    b.c1 = -16;
    ObsEntry skipped;
    skipped.prn = 70;
    ObsEntry noOffset;
    noOffset.prn = 12;
    noOffset.c2 = 0;
    noOffset.f2 = 0;
    const Bytes body =
        ObsBody(5, {ObsEntryBytes(a), {0}, ObsEntryBytes(skipped), ObsEntryBytes(b), ObsEntryBytes(noOffset)});
    Header h;
    h.week = 2091;
    // 100000500 ms gives 100000.5 s; this record keeps the milliseconds.
    h.ms = 100000500;
    ASSERT_EQ(t.Decode(Log(912, body, h)), 1u);
    const RtkObservations& o = t.P().m_engineObs;
    EXPECT_EQ(o.week, 2091);
    EXPECT_DOUBLE_EQ(o.seconds, 100000.5);
    EXPECT_EQ(Bytes(o.kept, o.kept + 5), Bytes({1, 2, 3, 4, 5}));
    EXPECT_DOUBLE_EQ(o.value, 1.2345678);
    EXPECT_EQ(o.word, 0xCAFEF00Du);
    ASSERT_EQ(o.count, 3);

    const RtkObsSat& s = o.sat[0];
    EXPECT_EQ(s.prn, 7);
    EXPECT_EQ(s.elevation, 40);
    EXPECT_EQ(s.azimuth, 200);
    EXPECT_EQ(s.l1Snr, 45);
    EXPECT_EQ(s.l1Extra, 0xA1);
    EXPECT_EQ(s.l2Extra, 0xA2);
    // The code is the negated count of eighths times the L1 wavelength: -(8 / 8) x 0.1903 m.
    EXPECT_NEAR(s.code[0], -0.1902936727984, 1e-12);
    // 128 is half a cycle at 1/256 cycle per unit, added to the 1.0 cycle of code and then
    // negated.
    EXPECT_NEAR(s.phase[0], -1.5, 1e-9);               // 0.5 + 1.0
    // The L2 code adds c2 times 0.0237867090998 m per unit to the L1 code in metres, then negates
    // the sum.
    EXPECT_NEAR(s.code[1], -2.5689645827784, 1e-12);   // 0.1902936727984 + 100 x 0.0237867090998
    EXPECT_NEAR(s.phase[1], 1.0 - 60.0 / 77.0, 1e-9);  // -(-1 + 0.779220779)

    EXPECT_EQ(o.sat[1].prn, 9);
    EXPECT_NEAR(o.sat[1].code[0], 2 * 0.1902936727984, 1e-12);
    EXPECT_EQ(o.sat[1].phase[0], 0.0);
    EXPECT_EQ(o.sat[1].code[1], 0.0);
    EXPECT_EQ(o.sat[1].phase[1], 0.0);

    EXPECT_EQ(o.sat[2].prn, 12);
    // With c2 and f2 both zero, the L2 code equals the L1 code and no L2 phase is given.
    EXPECT_NEAR(o.sat[2].code[1], -0.1902936727984, 1e-12);  // no offset
    EXPECT_EQ(o.sat[2].phase[1], 0.0);

    // The same log also fills the GPS satellite table with those three satellites in order.
    const Em_SatTable& gps = t.P().SatTable(EM_SYS_GPS);
    ASSERT_EQ(gps.count, 3u);
    EXPECT_EQ(Val(gps.sat[0].prn), 7);
    EXPECT_EQ(Val(gps.sat[0].snr_l2), 38.0f);
    EXPECT_EQ(Val(gps.sat[1].prn), 9);
    EXPECT_EQ(Val(gps.sat[2].prn), 12);
    // The decode also stamps m_rawTick.
    EXPECT_NE(t.P().m_rawTick.load(), 0u);
}

TEST(TremoRawObs, TooManySatellitesEmptyTheRecord)
{
    BoardUnderTest t;
    ObsEntry a;
    a.prn = 7;
    ASSERT_EQ(t.Decode(Log(912, ObsBody(1, {ObsEntryBytes(a)}))), 1u);
    ASSERT_EQ(t.P().m_engineObs.count, 1);
    // 29 entries is more than the record takes, so the whole record is cleared, week included, not
    // cut short.
    std::vector<Bytes> many(29, ObsEntryBytes(a));
    ASSERT_EQ(t.Decode(Log(912, ObsBody(29, many))), 1u);
    EXPECT_EQ(t.P().m_engineObs.count, 0);
    EXPECT_EQ(t.P().m_engineObs.week, 0);
}

TEST(TremoLogs, Log913Kept)
{
    BoardUnderTest t;
    Body b(28);
    b.U32(0, 0x01020304u);
    // Bytes 4 to 27 hold distinct values, so the first and last checks pin both ends of the copy.
    for (size_t i = 0; i < 24; ++i)
        b.U8(4 + i, static_cast<uint8_t>(0xB0 + i));
    ASSERT_EQ(t.Decode(Log(913, b.bytes())), 1u);
    EXPECT_EQ(t.P().m_log913.word, 0x01020304u);
    EXPECT_EQ(t.P().m_log913.data[0], 0xB0);
    EXPECT_EQ(t.P().m_log913.data[23], 0xB0 + 23);
}

TEST(TremoLogs, RawEphemerisIntoTheEngineRecord)
{
    BoardUnderTest t;
    ASSERT_EQ(t.Decode(Log(41, novatel_test::RawEphemBody(5, novatel_test::Subframes()))), 1u);
    EXPECT_EQ(t.P().m_engineEph.sat, 5);
    // The IODE and the squared semi-major axis show that the subframes were decoded into the
    // record.
    EXPECT_EQ(t.P().m_engineEph.iode, 0x2D);
    EXPECT_NEAR(t.P().m_engineEph.A, 5153.5 * 5153.5, 1e-3);
    EXPECT_EQ(t.P().GetStatusFlags(), 0u);

    // PRNs 0 and 63 are refused, and the record's satellite stays 0.
    for (uint32_t prn : {0u, 63u}) {
        BoardUnderTest u;
        ASSERT_EQ(u.Decode(Log(41, novatel_test::RawEphemBody(prn, novatel_test::Subframes()))), 1u);
        EXPECT_EQ(u.P().m_engineEph.sat, 0) << prn;
    }
    novatel_test::Subframes mismatch;
    // An IODE in subframe 3 that disagrees with the others makes the decoder refuse the whole
    // ephemeris.
    mismatch.iode3 = 0x2E;
    BoardUnderTest v;
    ASSERT_EQ(v.Decode(Log(41, novatel_test::RawEphemBody(5, mismatch))), 1u);
    EXPECT_EQ(v.P().m_engineEph.sat, 0);
}

// ---- bounds ------------------------------------------------------------------------------

// Every log, cut at every length and with its length field overstating the
// body, in a buffer of exactly that size: no decoder reads outside it (the
// sanitizer run catches a stray read) and none crashes.
TEST(TremoLogs, DecodersReadOnlyInsideTheirLog)
{
    ObsEntry a;
    a.prn = 7;
    // The 911 and 912 logs are filled to 24 and 28 entries, the most each takes, so every byte of
    // every entry is reached.
    std::vector<Bytes> logs = {
        Log(37, Bytes(108, 1)),
        Log(41, novatel_test::RawEphemBody(5, novatel_test::Subframes())),
        Log(42, BestPosBody(BestPos())),
        Log(174, novatel_test::DopBody(3.0f, 2.5f, 1.5f, 1.9f, 1.2f, 0.2f)),
        Log(175, novatel_test::RefStationBody(1.0, 2.0, 3.0)),
        Log(911, SatBody(24, std::vector<Bytes>(24, SatEntry(5, 1, 2, 1, 40, 40)))),
        Log(912, ObsBody(28, std::vector<Bytes>(28, ObsEntryBytes(a)))),
        Log(912, ObsBody(28, std::vector<Bytes>(28, Bytes{0}))),
        Log(913, Bytes(28, 3)),
    };
    for (const Bytes& full : logs) {
        // The log id is read from frame bytes 4 and 5, low byte first.
        const LONG id = full[4] | (full[5] << 8);
        for (size_t cut = 1; cut <= full.size(); ++cut) {
            for (bool overstate : {false, true}) {
                // The heap buffer is exactly cut bytes long, so any read past the cut lands
                // outside the allocation.
                std::unique_ptr<BYTE[]> buf(new BYTE[cut]);
                std::memcpy(buf.get(), full.data(), cut);
                // Setting bytes 8 and 9 to 0xFF makes the length field claim far more body than
                // the buffer holds. This is only done when both bytes exist, that is, when cut >
                // 9.
                if (overstate && cut > 9) {
                    buf[8] = 0xFF;
                    buf[9] = 0xFF;
                }
                Em_ParserTremo p;
                // Each truncated or overstated log is still counted as parsed; it only must not be
                // read past its end.
                EXPECT_EQ(p.Parse_Binary(buf.get(), id, static_cast<DWORD>(cut)), 1u);
            }
        }
    }
}

// ---- through the facade: direct and tunnelled -------------------------------------------

TEST(TremoStream, DirectAndTunnelledLogsGiveTheSamePosition)
{
    BestPos p;
    p.posType = 48;
    const Bytes log = Log(42, BestPosBody(p));
    // The same best-position log is given as raw bytes and wrapped in a controller "RG" reply.
    const Bytes streams[] = {log, dollar_test::Reply("RG", log)};
    for (const Bytes& stream : streams) {
        Em_Gnss gnss(GNSS_MANUFACTURER_TREMO, MAINBD_TREMO);
        ASSERT_EQ(gnss.Get_GnsMd(), MAINBD_TREMO);
        gnss.RcvData(stream.data(), static_cast<DWORD>(stream.size()));
        // Several parse passes give the facade room to unwrap the reply and decode the log inside
        // it.
        for (int i = 0; i < 8; ++i)
            gnss.ParseData();
        POS_INFO pos{};
        gnss.Get_Gnss_Pos(&pos);
        EXPECT_NEAR(pos.lat, 51.11636418888 * kDeg, 1e-12) << (stream.size() == log.size() ? "direct" : "RG");
        // Type 48 with no correction age maps to the fixed position type on both paths.
        EXPECT_EQ(pos.pos_type, static_cast<DWORD>(POSTYPE_FIXED));
    }
}
