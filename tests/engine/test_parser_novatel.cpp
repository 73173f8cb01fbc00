// NovAtel binary logs fed through Em_Gnss on board type 2, whole and in
// 1-byte pieces: the values and status-flag bits of each log, and the data
// model left untouched by logs too short for their decoder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/Em_Codec.h"
#include "engine/Em_Gnss.h"
#include "engine/novatel/Em_ParserNovatel.h"
#include "tests/engine/engine_feed.h"
#include "tests/engine/novatel_log_builder.h"

using namespace Tessary2011::VnParse;
using namespace novatel_test;

namespace {

// A field of a packed record, read by value (a reference to it may be misaligned).
template <typename T>
T Val(T v)
{
    // Copying the field into a by-value parameter means gtest's comparison binds its const
    // reference to this copy. It never binds to the packed member itself. Every read of a
    // POS_INFO, Precisions, Time_Str, SAT_USE, BASEINFO or PASSCOMCHAR field below goes through
    // here for that reason.
    return v;
}

// ---- CRC-32 reference ------------------------------------------------------------

TEST(NovatelLogBuilder, BitwiseCrc32MatchesPublishedVectors)
{
    // The common CRC-32 check value (initial and final XOR 0xFFFFFFFF).
    const std::string check = "123456789";
    // The explicit initial and final XOR of 0xFFFFFFFF turn the builder's bitwise loop into the
    // common variant, so a wrong polynomial or bit order shows up against the fixed check value
    // before the builder's own default variant is trusted.
    EXPECT_EQ(BitwiseCrc32(reinterpret_cast<const uint8_t*>(check.data()), check.size(), 0xFFFFFFFFu, 0xFFFFFFFFu),
              0xCBF43926u);
    // A log printed in the receiver documentation: the CRC of an ASCII log
    // covers the characters between "#" and "*" and uses the binary logs'
    // variant (initial value 0, no final XOR).
    const std::string ascii =
        "BESTGNSSPOSA,USB1,0,65.0,FINESTEERING,2209,487877.000,02000020,c292,16809;SOL_COMPUTED,PPP,"
        "51.15043712234,-114.03067870773,1097.3556,-17.0001,WGS84,0.0176,0.0123,0.0317,\"TSTR\",17.000,0.000,"
        "42,38,38,37,00,00,3f,37";
    // The two-argument call uses the builder's defaults. If they stopped matching the variant the
    // receiver uses, every frame made by Log() would fail the engine check in the next test, and
    // with it every test in this file.
    EXPECT_EQ(BitwiseCrc32(reinterpret_cast<const uint8_t*>(ascii.data()), ascii.size()), 0x5fea7d4bu);
}

// The builder and the engine's Gnss_Crc32Check must agree on a whole log. Without that agreement,
// none of the feeding tests would see a single frame.
TEST(NovatelLogBuilder, LogsCheckWithTheEngineCrc)
{
    Bytes log = Log(42, BestPosBody(BestPos()));
    EXPECT_TRUE(Gnss_Crc32Check(log.data(), static_cast<int>(log.size())));
    // One flipped bit inside the frame must make the check fail. The damaged log in the stream
    // test relies on this to be dropped.
    log[40] ^= 0x10;
    EXPECT_FALSE(Gnss_Crc32Check(log.data(), static_cast<int>(log.size())));
}

// ---- feeding -----------------------------------------------------------------------

using engine_test::Event;
using engine_test::Events;
using engine_test::Feed;

// Binary frames are recorded by the message id of their header; NMEA
// sentences by the callback's id.
LONG LogId(const BYTE* f, DWORD n, LONG id)
{
    // The message id is the little-endian word at bytes 4 and 5 of the binary header. For example,
    // id 1047 arrives as 0x17 0x04, giving 0x0417. The n >= 6 test keeps f[5] inside the frame;
    // shorter frames and NMEA sentences keep the callback's own id.
    return (id == -1 && n >= 6) ? static_cast<LONG>(f[4] | (f[5] << 8)) : id;
}

// One setup for every NovAtel feed. It pairs the board type with LogId, so each recorded event
// carries the log's message id.
const engine_test::FeedSetup kNovatel{MAINBD_NOVATEL, LogId};

// Runs `check` on the engine after the stream was fed whole, in 1-byte and
// in 7-byte pieces; every way gives the same frames and flags.
void ForEachFeeding(const Bytes& stream, const std::function<void(Feed&)>& check)
{
    // Each test passes a single expectation, and it must hold for the whole stream and for each
    // piece size. A frame split across calls must therefore decode exactly like one fed at once.
    engine_test::ForEachFeeding(kNovatel, stream, {1, 7}, check);
}

// Degrees to radians, pi / 180. For example, the 10-degree latitude below is expected as 10 * kDeg
// radians.
constexpr double kDeg = 0.017453292519943295;

// ---- best position ------------------------------------------------------------------

constexpr DWORD kBestPosFlags = 0x40000000 | 0x01000000 | 0x00820000 | 0x20000000 | 0x00010000 | 0x10000000;

TEST(NovatelBestPos, PositionPrecisionTimeAndCounts)
{
    BestPos p;  // sigmas 0.03, 0.04, 0.05
    Header h;   // week 2091, 100000 s: 2020-02-03 03:46:40 GPS
    // 100000999 ms is 100000.999 s of week 2091. The test expects 100000 for gps_second and 40 for
    // the time's seconds, so the milliseconds are cut, not rounded up to 100001.
    h.ms = 100000999;
    const Bytes stream = Log(42, BestPosBody(p), h);
    ForEachFeeding(stream, [&](Feed& f) {
        // ASSERT stops the lambda when the frame is missing, so the value checks never read a
        // model that nothing was decoded into.
        ASSERT_EQ(f.events, (Events{{42, kBestPosFlags}}));
        POS_INFO pos{};
        f.gnss.Get_Gnss_Pos(&pos);
        EXPECT_NEAR(Val(pos.lat), 0.8921488567444766, 1e-12);
        EXPECT_NEAR(Val(pos.lon), -1.9903442450790232, 1e-12);
        // The expected height is 1064.952 minus 16.2712. A decoder that passes either number
        // through alone fails, and the 1e-4 tolerance absorbs rounding of the subtraction.
        EXPECT_NEAR(Val(pos.hgt), 1064.952 - 16.2712, 1e-4);
        EXPECT_EQ(Val(pos.pos_type), POSTYPE_SINGLE);
        EXPECT_EQ(Val(pos.diff_age), 0.0);
        EXPECT_EQ(Val(pos.gps_week), 2091u);
        EXPECT_EQ(Val(pos.gps_second), 100000u);
        Precisions prec{};
        f.gnss.Get_Gnss_Precision(&prec);
        // 0.05 is what sqrt(0.03^2 + 0.04^2) gives for the first two sigmas. The tolerances allow
        // for the sigmas not being exact in binary.
        EXPECT_NEAR(Val(prec.horizontal), 0.05, 1e-7);
        EXPECT_NEAR(Val(prec.vertical), 0.05, 1e-7);
        EXPECT_NEAR(Val(prec.rms), 0.034, 1e-7);
        Time_Str t{};
        f.gnss.Get_Gnss_Time(&t);
        // Trace of the expected date: 100000 s is 86400 s plus 13600 s, one day and 3 h 46 min 40
        // s into week 2091. That week starts on 2020-02-02, so the expected time is the 3rd at
        // 03:46:40.
        EXPECT_EQ(Val(t.year), 2020);
        EXPECT_EQ(Val(t.month), 2);
        EXPECT_EQ(Val(t.day), 3);
        EXPECT_EQ(Val(t.hour), 3);
        EXPECT_EQ(Val(t.minute), 46);
        EXPECT_EQ(Val(t.second), 40.0);  // whole seconds of the week
        SAT_USE use{};
        f.gnss.Get_Gnss_SatUse(0, &use);
        // The tracked and used counts come from the default BestPos record's satellite-count
        // fields. Changing those defaults changes these two expectations.
        EXPECT_EQ(Val(use.tracked), 12u);
        EXPECT_EQ(Val(use.used), 10u);
    });
}

TEST(NovatelBestPos, HourCarriesTheTimeZoneUnwrapped)
{
    Header h;
    // (86400 + 72000) * 1000 ms is day 1 of the week at 20:00, which for week 2091 is the 3rd.
    h.ms = (86400 + 20 * 3600) * 1000u;  // Monday 20:00
    Feed f(kNovatel);
    // The time zone is set before feeding, on a single Feed and not through ForEachFeeding, so it
    // is in place for the one run. The checks below then show 20 + 8 = 28 with the day still 3.
    // The hour is not wrapped into the next day.
    f.gnss.Set_TimeZone(8);
    f.Run(Log(42, BestPosBody(BestPos()), h), 1);
    Time_Str t{};
    f.gnss.Get_Gnss_Time(&t);
    EXPECT_EQ(Val(t.day), 3);
    EXPECT_EQ(Val(t.hour), 28);
}

// The table pins the mapping from NovAtel position type and solution status to the engine's
// pos_type. The solution status matters only for fixed position: 0 and 13 give 1, other statuses
// give 2. Ages also count: narrow-lane fixed gives 11 at age 5 but 4 at age 25, and a float gives
// 6 at age 20 but 4 at 20.5. With no position, age 0 gives 3 and age 60 gives 0.
TEST(NovatelBestPos, PositionTypeTable)
{
    struct Case {
        const char* legend;
        uint32_t posType;
        uint32_t solStatus;
        float age;
        DWORD expected;
    };
    const Case cases[] = {
        {"none, age 0", 0, 0, 0.0f, 3},
        {"none, age exactly 60", 0, 0, 60.0f, 0},
        {"fixed position, computed", 1, 0, 0.0f, 1},
        {"fixed position, integrity warning", 1, 13, 0.0f, 1},
        {"fixed position, other status", 1, 1, 0.0f, 2},
        {"single point", 16, 0, 0.0f, 4},
        {"pseudorange differential", 17, 0, 3.0f, 5},
        {"SBAS", 18, 0, 3.0f, 7},
        {"propagated", 19, 0, 0.0f, 0},
        {"OmniSTAR", 20, 0, 0.0f, 0},
        {"L1 float, age 20", 32, 0, 20.0f, 6},
        {"iono-free float, age 20.5", 33, 0, 20.5f, 4},
        {"narrow float, age 5", 34, 0, 5.0f, 6},
        {"L1 fixed, age 5", 48, 0, 5.0f, 11},
        {"wide-lane fixed, age 5", 49, 0, 5.0f, 11},
        {"narrow-lane fixed, age 5", 50, 0, 5.0f, 11},
        {"narrow-lane fixed, age 25", 50, 0, 25.0f, 4},
        {"unknown type 66", 66, 0, 0.0f, 0},
    };
    // A new Feed for each case means no earlier position, age or type carries into the next
    // expectation.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        BestPos p;
        p.posType = c.posType;
        p.solStatus = c.solStatus;
        p.diffAge = c.age;
        Feed f(kNovatel);
        f.Run(Log(42, BestPosBody(p)), 1);
        POS_INFO pos{};
        f.gnss.Get_Gnss_Pos(&pos);
        EXPECT_EQ(Val(pos.pos_type), c.expected);
        // diff_age is expected to be the log's float age widened to double, whatever pos_type is.
        EXPECT_EQ(Val(pos.diff_age), static_cast<double>(c.age));
    }
}

// Five signal-mask bits map to solution-word bits: 0x01, 0x02 and 0x04 go to bits 28 to 30, 0x10
// to bit 31, and 0x20 to bit 24. The bits 0x08, 0x40 and 0x80 map to nothing. So 0xFF is expected
// to give 0x10000000 | 0x20000000 | 0x40000000 | 0x80000000 | 0x01000000 = 0xF1000000.
TEST(NovatelBestPos, SolutionWordFromTheSignalMask)
{
    struct Case {
        uint8_t mask;
        DWORD solution;
    };
    const Case cases[] = {
        {0x00, 0},
        {0x01, 0x10000000},
        {0x02, 0x20000000},
        {0x04, 0x40000000},
        {0x08, 0},
        {0x10, 0x80000000},
        {0x20, 0x01000000},
        {0xC0, 0},
        {0xFF, 0xF1000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mask));
        BestPos p;
        p.signalMask = c.mask;
        Feed f(kNovatel);
        // A 4096-byte piece is larger than the log, so the whole frame arrives in one call.
        f.Run(Log(42, BestPosBody(p)), 4096);
        EXPECT_EQ(f.gnss.GetInfo_Gnss_Solutions(), c.solution);
    }
}

TEST(NovatelBestPos, ResponseFrameEvaluatesTheKeptBodyAgain)
{
    BestPos first;
    first.lat = 10.0;
    first.posType = 50;
    first.diffAge = 5.0f;
    BestPos other;
    other.lat = 20.0;
    Header response;
    // Message type 0x80 marks the log as a response, not a scheduled log.
    response.msgType = 0x80;
    response.ms = 200000000;
    // A response before any position has nothing to evaluate.
    const Bytes stream = Cat(
        {Log(42, BestPosBody(other), response), Log(42, BestPosBody(first)), Log(42, BestPosBody(other), response)});
    ForEachFeeding(stream, [&](Feed& f) {
        // The first response, before any position, is reported with flag 0. The later one raises
        // the full BestPos flags again, although its own body is 20 degrees.
        EXPECT_EQ(f.events, (Events{{42, 0}, {42, kBestPosFlags}, {42, kBestPosFlags}}));
        POS_INFO pos{};
        f.gnss.Get_Gnss_Pos(&pos);
        // The position and the type 11 of the kept narrow-lane fixed body (age 5) survive the
        // response. Only the second, 200000000 ms / 1000 = 200000 s, comes from the response's
        // header.
        EXPECT_NEAR(Val(pos.lat), 10.0 * kDeg, 1e-12);
        EXPECT_EQ(Val(pos.pos_type), 11u);
        EXPECT_EQ(Val(pos.gps_second), 200000u);  // time from the response's header
    });
}

// ---- DOPs, reference station, pass-through -------------------------------------------------

TEST(NovatelDops, ValuesAndElevationMask)
{
    struct Case {
        const char* legend;
        float pdop, hdop, mask;
        double vdop;
        DWORD elevMask;
    };
    // VDOP is expected as sqrt(PDOP^2 - HDOP^2): 2.5^2 - 1.5^2 = 4 gives 2. PDOP below HDOP gives
    // 0 instead of a NaN. The mask is cut toward zero, negative and NaN masks give 0, and 1e30
    // saturates at 0xFFFFFFFF.
    const Case cases[] = {
        {"3-4-5 triangle", 2.5f, 1.5f, 10.0f, 2.0, 10},
        {"fraction of a degree cut", 2.5f, 1.5f, 12.75f, 2.0, 12},
        {"PDOP below HDOP", 1.0f, 1.5f, 5.0f, 0.0, 5},
        {"negative mask", 2.5f, 1.5f, -5.0f, 2.0, 0},
        {"NaN mask", 2.5f, 1.5f, std::numeric_limits<float>::quiet_NaN(), 2.0, 0},
        {"huge mask", 2.5f, 1.5f, 1e30f, 2.0, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        // The test checks only the first DopBody value, as GDOP, and the fifth, as TDOP, besides
        // PDOP, HDOP and the mask. The 1.2f is never compared.
        const Bytes stream = Log(174, DopBody(3.0f, c.pdop, c.hdop, 1.2f, 0.9f, c.mask));
        ForEachFeeding(stream, [&](Feed& f) {
            // Every case raises the same two flag bits, even when the mask is negative, NaN or out
            // of range.
            EXPECT_EQ(f.events, (Events{{174, 0x84000000}}));
            Dops d{};
            f.gnss.Get_Gnss_Dops(&d);
            EXPECT_DOUBLE_EQ(Val(d.pdop), c.pdop);
            EXPECT_DOUBLE_EQ(Val(d.hdop), c.hdop);
            EXPECT_NEAR(Val(d.vdop), c.vdop, 1e-12);
            EXPECT_DOUBLE_EQ(Val(d.tdop), 0.9f);
            EXPECT_DOUBLE_EQ(Val(d.gdop), 3.0f);
            EXPECT_EQ(f.gnss.GetInfo_Gnss_ElevMask(), c.elevMask);
        });
    }
}

TEST(NovatelRefStation, EcefIntoBaseInfo)
{
    // Each coordinate is a binary fraction (.5, .25, .125), so EXPECT_EQ can demand exact equality
    // after the ECEF values pass through as doubles.
    ForEachFeeding(Log(175, RefStationBody(-1634531.5, -3664618.25, 4942496.125)), [](Feed& f) {
        EXPECT_EQ(f.events, (Events{{175, 0x02000000}}));
        BASEINFO b{};
        f.gnss.Get_Gnss_Baseinfo(b);
        EXPECT_EQ(Val(b.x), -1634531.5);
        EXPECT_EQ(Val(b.y), -3664618.25);
        EXPECT_EQ(Val(b.z), 4942496.125);
    });
}

TEST(NovatelPassCom, CharactersKeptUpTo80AndWithinTheLog)
{
    const std::string hundred(100, 'x');
    struct Case {
        const char* legend;
        uint16_t id;
        uint32_t declared;
        std::string chars;
        std::string kept;
    };
    // The kept count is the smallest of the declared count, the characters actually in the log,
    // and 80. For example, 50 declared with 5 characters gives 5, and 100 declared with 100
    // characters gives 80.
    const Case cases[] = {
        {"port 1", 233, 5, "hello", "hello"},
        {"port 2, count below the characters", 234, 3, "hello", "hel"},
        {"port 3, count above 80", 235, 100, hundred, std::string(80, 'x')},
        {"count beyond the log", 233, 50, "short", "short"},
        {"empty", 234, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        ForEachFeeding(Log(c.id, PassComBody(c.declared, c.chars)), [&](Feed& f) {
            // Ids 233, 234 and 235 all raise the same 0x8000 flag, including the empty log.
            EXPECT_EQ(f.events, (Events{{c.id, 0x8000}}));
            PASSCOMCHAR p{};
            f.gnss.Get_PassCom_Char(p);
            ASSERT_EQ(Val(p.count), c.kept.size());
            EXPECT_EQ(std::string(p.chars, p.count), c.kept);
        });
    }
}

TEST(NovatelPassCom, TheLastOfTheThreePortsWins)
{
    const Bytes stream = Cat({Log(233, PassComBody(6, "first!")), Log(235, PassComBody(2, "ok"))});
    ForEachFeeding(stream, [](Feed& f) {
        PASSCOMCHAR p{};
        f.gnss.Get_PassCom_Char(p);
        EXPECT_EQ(std::string(p.chars, p.count), "ok");
        // "first!" has 'r' at index 2. Finding 0 there shows the buffer is cleared when the
        // two-character log replaces it, not merely overwritten for its count.
        EXPECT_EQ(p.chars[2], 0);  // nothing of the earlier log is left behind
    });
}

// ---- the data model stays as it was after a short or unknown log ---------------------------

struct Snapshot {
    // The brace initializers zero every snapshot before the getters fill it. The memcmp comparison
    // below then fails on a change to any field, including ones no test names.
    POS_INFO pos{};
    Dops dops{};
    SAT_USE use{};
    BASEINFO base{};
    PASSCOMCHAR pass{};
    DWORD solution = 0;
    DWORD elevMask = 0;
    em_obs_t obs{};
    em_eph_t eph{};
    DWORD ephSystem = 0;

    // The constructor reads each getter the NovAtel decoders write into, including position, DOPs,
    // base, pass-through, solution word, mask, observations and ephemeris. A decoder that touches
    // anything here is caught.
    explicit Snapshot(Em_Gnss& g)
    {
        g.Get_Gnss_Pos(&pos);
        g.Get_Gnss_Dops(&dops);
        g.Get_Gnss_SatUse(0, &use);
        g.Get_Gnss_Baseinfo(base);
        g.Get_PassCom_Char(pass);
        solution = g.GetInfo_Gnss_Solutions();
        elevMask = g.GetInfo_Gnss_ElevMask();
        g.Get_Gnss_Obs_t(&obs);
        // The system value is part of the snapshot: 0 stands for no stored ephemeris, as the
        // subframe test below expects.
        g.Get_Gnss_Ephemeris(&ephSystem, &eph);
    }
    bool operator==(const Snapshot& o) const
    {
        return std::memcmp(&pos, &o.pos, sizeof pos) == 0 && std::memcmp(&dops, &o.dops, sizeof dops) == 0 &&
               std::memcmp(&use, &o.use, sizeof use) == 0 && std::memcmp(&base, &o.base, sizeof base) == 0 &&
               std::memcmp(&pass, &o.pass, sizeof pass) == 0 && solution == o.solution && elevMask == o.elevMask &&
               std::memcmp(&obs, &o.obs, sizeof obs) == 0 && std::memcmp(&eph, &o.eph, sizeof eph) == 0 &&
               ephSystem == o.ephSystem;
    }
};

// `by` must not exceed the body size. Every call below removes at most 21 bytes from bodies longer
// than that.
Bytes Shorter(Bytes body, size_t by)
{
    body.resize(body.size() - by);
    return body;
}

TEST(NovatelShortLogs, AcceptedWithoutChangingTheDataModel)
{
    struct Case {
        const char* legend;
        uint16_t id;
        Bytes body;
    };
    Ephem eph;
    // Each body is just short of what its decoder reads, or lacks its count. The empty body covers
    // a log with a header only.
    const Case cases[] = {
        {"best position of 71 bytes", 42, Shorter(BestPosBody(BestPos()), 1)},
        {"DOPs without the elevation mask", 174, Shorter(DopBody(2, 2, 1, 1, 1, 5), 5)},
        {"reference station without Z's last byte", 175, Shorter(RefStationBody(1, 2, 3), 17)},
        {"pass-through without its count", 233, Bytes{5, 0, 0}},
        {"decoded ephemeris of 203 bytes", 7, Shorter(EphemBody(eph), 21)},
        {"message 1047 of 203 bytes", 1047, Shorter(EphemBody(eph), 21)},
        {"raw ephemeris of 101 bytes", 41, Shorter(RawEphemBody(5, Subframes()), 1)},
        {"range without its count", 43, Bytes{1, 0}},
        {"compressed range without its count", 140, Bytes{1, 0, 0}},
        {"empty body", 42, Bytes{}},
    };
    // One snapshot of a fresh engine serves every case, since each ForEachFeeding run starts from
    // a new engine in the same initial state.
    Feed fresh(kNovatel);
    const Snapshot before(fresh.gnss);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        ForEachFeeding(Log(c.id, c.body), [&](Feed& f) {
            // A short log is still framed and reported by its id. Only the flag word stays 0.
            EXPECT_EQ(f.events, (Events{{c.id, 0}}));  // reported, nothing changed
            EXPECT_TRUE(Snapshot(f.gnss) == before);
        });
    }
}

TEST(NovatelShortLogs, UnknownAndIgnoredIdsChangeNothing)
{
    // The ids 37, 48, 241, 726 and 9999 are not decoded into the model, and id 1 with an empty
    // body is only reported. Each is expected as its own event with flag 0.
    const Bytes stream = Cat({Log(37, Bytes(40, 0x11)),
                              Log(48, Bytes(12, 0x22)),
                              Log(241, Bytes(3, 0x33)),
                              Log(726, Bytes(100, 0x44)),
                              Log(9999, Bytes(8, 0x55)),
                              Log(1, Bytes{})});
    Feed fresh(kNovatel);
    const Snapshot before(fresh.gnss);
    ForEachFeeding(stream, [&](Feed& f) {
        EXPECT_EQ(f.events, (Events{{37, 0}, {48, 0}, {241, 0}, {726, 0}, {9999, 0}, {1, 0}}));
        EXPECT_TRUE(Snapshot(f.gnss) == before);
    });
}

// ---- logs as receivers send them ------------------------------------------------------------

TEST(NovatelStream, PromptsEchoesLongDamagedAndTruncatedLogs)
{
    const Bytes bestpos = Log(42, BestPosBody(BestPos()));
    const Bytes dops = Log(174, DopBody(3, 2.5f, 1.5f, 1, 1, 10));
    Bytes damaged = Log(175, RefStationBody(7, 8, 9));
    // Flipping a bit after the header makes the CRC fail, so the reference station at 7, 8, 9
    // never reaches the model.
    damaged[40] ^= 0x01;
    Bytes badCrc = Log(233, PassComBody(2, "no"));
    // Changing the last CRC byte drops the pass-through log. That is why the count checked below
    // stays 0.
    badCrc.back() ^= 0x80;
    // Longer than the 2048-byte work area: the framer drops it after its
    // header and skips the rest byte by byte.
    const Bytes tooLong = Log(43, Bytes(3000, 0x5A));
    Bytes truncated = Log(175, RefStationBody(1, 2, 3));
    // Cutting 10 bytes off the final log leaves it unfinished at the end of the stream, so it
    // never becomes a frame.
    truncated.resize(truncated.size() - 10);

    const Bytes stream = Cat({Text("\r\n[COM1]"),
                              Text("log bestposb ontime 1\r\n"),
                              Text("<OK\r\n[COM1]"),
                              bestpos,
                              Text("\r\n<ERROR:Invalid Message ID\r\n[COM1]"),
                              damaged,
                              dops,
                              badCrc,
                              tooLong,
                              Log(175, RefStationBody(10, 20, 30)),
                              Text("[COM2]unlogall\r\n<OK\r\n"),
                              truncated});
    ASSERT_LT(stream.size(), 18000u);
    ForEachFeeding(stream, [](Feed& f) {
        // Only three frames come through: BestPos, DOPs and the good reference station. The
        // console prompts, echoes, damaged, bad-CRC, too-long and truncated logs raise no event at
        // all.
        EXPECT_EQ(f.events, (Events{{42, kBestPosFlags}, {174, 0x84000000}, {175, 0x02000000}}));
        BASEINFO b{};
        f.gnss.Get_Gnss_Baseinfo(b);
        // x = 10 proves that the good log after the dropped ones was found and decoded, while the
        // damaged and truncated ones were not.
        EXPECT_EQ(Val(b.x), 10.0);  // neither the damaged nor the truncated log
        PASSCOMCHAR p{};
        f.gnss.Get_PassCom_Char(p);
        EXPECT_EQ(Val(p.count), 0u);
        em_obs_t obs{};
        f.gnss.Get_Gnss_Obs_t(&obs);
        EXPECT_EQ(obs.n, 0u);  // the long range log was dropped
    });
}

TEST(NovatelStream, NmeaSentencesBetweenLogs)
{
    const Bytes stream = Cat({Log(42, BestPosBody(BestPos())),
                              Nmea("GPGSV,1,1,02,01,40,083,46,40,30,200,35"),
                              Text("[COM1]"),
                              Nmea("GPGGA,034640,5106.9818,N,11402.2995,W,1,10,0.9,1064.952,M,-16.271,M,,"),
                              Log(174, DopBody(3, 2.5f, 1.5f, 1, 1, 10)),
                              Log(175, RefStationBody(1, 2, 3)),
                              Log(726, Bytes(200, 0)),
                              Log(43, RangeBody({{3, 2e7, 1.0, 1.0f, 40.0f}}))});
    ForEachFeeding(stream, [](Feed& f) {
        // The GSV group reports at once: the board starts without raw-presence flags.
        EXPECT_EQ(f.events,
                  (Events{{42, kBestPosFlags},
                          {NMEA_ID_GPGSV, 0x08000000 | 0x00400000},
                          {NMEA_ID_GPGGA, 0x00001000},
                          {174, 0x84000000},
                          {175, 0x02000000},
                          {726, 0},
                          {43, 0x00040000}}));
        DWORD n = 0;
        SATLLITE_STR sats[EM_MAX_SAT] = {};
        // Satellite 40 is the only satellite of the GSV sentence outside the GPS numbers. The SBAS
        // table is expected to hold it as 127.
        f.gnss.Get_Gnss_SatInfo(EM_SYS_SBAS, &n, sats);
        ASSERT_EQ(n, 1u);
        EXPECT_EQ(Val(sats[0].prn), 127);
    });
}

// ---- ephemerides ------------------------------------------------------------------------------

TEST(NovatelEphemeris, DecodedEphemerisFieldsAndReferenceTimes)
{
    Ephem e;
    e.prn = 7;
    e.week = 2091;
    e.toe = 86400.75;  // whole seconds for the times, as read for toe seconds
    // 691200 - 604800 = 86400, so the clock reference time lands on the same second of the week as
    // toe.
    e.toc = 691200.0;  // past the week: reduced modulo 604800
    const Bytes stream = Log(7, EphemBody(e));
    ForEachFeeding(stream, [&](Feed& f) {
        EXPECT_EQ(f.events, (Events{{7, 0x80000}}));
        DWORD system = 0;
        em_eph_t eph{};
        f.gnss.Get_Gnss_Ephemeris(&system, &eph);
        EXPECT_EQ(system, 1u);
        EXPECT_EQ(eph.sat, 7);
        EXPECT_EQ(eph.iode, 44);
        EXPECT_EQ(eph.iodc, 300);
        EXPECT_EQ(eph.week, 2091);
        // toes keeps the fraction of 86400.75. The toe and ttr times use the whole 86400 with sec
        // 0.
        EXPECT_EQ(eph.toes, 86400.75);
        const Gnss_Time toe = Gnss_GpstToTime(2091, 86400.0);
        const Gnss_Time toc = Gnss_GpstToTime(2091, 86400.0);
        EXPECT_EQ(eph.toe.time, toe.time);
        EXPECT_EQ(eph.toe.sec, 0.0);
        EXPECT_EQ(eph.ttr.time, toe.time);
        EXPECT_EQ(eph.toc.time, toc.time);
        EXPECT_EQ(eph.A, e.A);
        EXPECT_EQ(eph.e, e.e);
        EXPECT_EQ(eph.i0, e.i0);
        EXPECT_EQ(eph.OMG0, e.OMG0);
        EXPECT_EQ(eph.omg, e.omg);
        EXPECT_EQ(eph.M0, e.M0);
        EXPECT_EQ(eph.deln, e.deln);
        EXPECT_EQ(eph.OMGd, e.OMGd);
        EXPECT_EQ(eph.idot, e.idot);
        EXPECT_EQ(eph.crc, e.crc);
        EXPECT_EQ(eph.crs, e.crs);
        EXPECT_EQ(eph.cuc, e.cuc);
        EXPECT_EQ(eph.cus, e.cus);
        EXPECT_EQ(eph.cic, e.cic);
        EXPECT_EQ(eph.cis, e.cis);
        EXPECT_EQ(eph.f0, e.af0);
        EXPECT_EQ(eph.f1, e.af1);
        EXPECT_EQ(eph.f2, e.af2);
        EXPECT_EQ(eph.tgd[0], e.tgd);
        // sva and fit are expected to stay 0, since the decoded log gives nothing for them.
        EXPECT_EQ(eph.sva, 0);
        EXPECT_EQ(eph.fit, 0.0);
    });
}

TEST(NovatelEphemeris, StoredOnlyWhenTheIssueOfDataChanges)
{
    Ephem a;
    a.prn = 9;
    // The copies share the default IODE of 44 seen in the previous test, unless set here.
    Ephem same = a;
    same.A = 1.0;  // same IODE: not taken
    Ephem next = a;
    next.iode = 45;
    next.A = 2.0;
    Ephem outside = a;
    outside.prn = 221;
    Ephem zero = a;
    zero.prn = 0;
    const Bytes stream = Cat({Log(7, EphemBody(a)),
                              Log(7, EphemBody(same)),
                              Log(1047, EphemBody(outside)),
                              Log(7, EphemBody(zero)),
                              Log(1047, EphemBody(next))});
    ForEachFeeding(stream, [&](Feed& f) {
        // The sequence traces the store rule. a is stored. same has an unchanged IODE and is
        // ignored. PRN 221 and PRN 0 are refused. next, with IODE 45, is stored even though it
        // arrives as log 1047.
        EXPECT_EQ(f.events, (Events{{7, 0x80000}, {7, 0}, {1047, 0}, {7, 0}, {1047, 0x80000}}));
        DWORD system = 0;
        em_eph_t eph{};
        f.gnss.Get_Gnss_Ephemeris(&system, &eph);
        EXPECT_EQ(eph.sat, 9);
        EXPECT_EQ(eph.iode, 45);
        // A = 2.0 shows the stored record is next's. If the same-IODE log had been taken, A would
        // be 1.0.
        EXPECT_EQ(eph.A, 2.0);
    });
}

TEST(NovatelEphemeris, RawSubframesDecodedAndStored)
{
    Subframes s;
    const Bytes stream = Log(41, RawEphemBody(12, s));
    ForEachFeeding(stream, [&](Feed& f) {
        EXPECT_EQ(f.events, (Events{{41, 0x80000}}));
        DWORD system = 0;
        em_eph_t eph{};
        f.gnss.Get_Gnss_Ephemeris(&system, &eph);
        EXPECT_EQ(eph.sat, 12);
        // IODE 0x2D = 45 and IODC 0x12D = 301 come from the subframes. A is the square of sqrtA
        // 5153.5.
        EXPECT_EQ(eph.iode, 0x2D);
        EXPECT_EQ(eph.iodc, 0x12D);
        EXPECT_DOUBLE_EQ(eph.A, 5153.5 * 5153.5);
        // The subframe toe field is in units of 16 s: 5400 * 16 = 86400.
        EXPECT_EQ(eph.toes, 5400.0 * 16);
    });
}

TEST(NovatelEphemeris, IncompleteOrInconsistentSubframesAreNotStored)
{
    struct Case {
        const char* legend;
        uint32_t prn;
        Subframes s;
    };
    Subframes mismatch;
    mismatch.iode3 = 0x2C;  // subframe 3 of another issue
    Subframes noThird;
    noThird.id3 = 4;  // an almanac page where subframe 3 should be
    // PRN 12 is accepted in the previous test. Here, an IODE of 0x2C in subframe 3 against 0x2D,
    // an almanac page (id 4) in place of subframe 3, and PRNs 0 and 33 all leave nothing stored.
    const Case cases[] = {
        {"subframe 3 of another issue of data", 12, mismatch},
        {"subframe 3 missing", 12, noThird},
        {"PRN 33", 33, Subframes()},
        {"PRN 0", 0, Subframes()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        ForEachFeeding(Log(41, RawEphemBody(c.prn, c.s)), [&](Feed& f) {
            EXPECT_EQ(f.events, (Events{{41, 0}}));
            DWORD system = 0;
            em_eph_t eph{};
            f.gnss.Get_Gnss_Ephemeris(&system, &eph);
            // System 0 means no ephemeris was stored at all, not merely a different one.
            EXPECT_EQ(system, 0u);
        });
    }
}

// ---- range log (43) -------------------------------------------------------------------------------

TEST(NovatelRange, RecordsOfOnePrnInARowAreTwoFrequencies)
{
    const std::vector<RangeRecord> records = {
        {3, 21000000.5, -110000000.25, -1200.5f, 45.0f},
        {3, 21000001.5, -85000000.75, -935.25f, 38.0f},
        {17, 22000000.0, -5.0, 100.0f, 40.0f},
        {29, 23000000.0, -6.0, 200.0f, 41.0f},
    };
    Header h;
    // 345600500 ms is 345600.5 s. The whole seconds go into time.time and the 0.5 into time.sec.
    h.ms = 345600500;
    ForEachFeeding(Log(43, RangeBody(records), h), [&](Feed& f) {
        EXPECT_EQ(f.events, (Events{{43, 0x40000}}));
        em_obs_t obs{};
        f.gnss.Get_Gnss_Obs_t(&obs);
        // Four records give three observations, because the two consecutive PRN 3 records fill the
        // first and second frequency of one observation.
        ASSERT_EQ(obs.n, 3u);
        const Gnss_Time epoch = Gnss_GpstToTime(2091, 345600.5);
        const em_obsd_t& a = obs.data[0];
        EXPECT_EQ(a.time.time, epoch.time);
        EXPECT_EQ(a.time.sec, 0.5);
        EXPECT_EQ(a.sat, 3);
        EXPECT_EQ(a.P[0], 21000000.5);
        EXPECT_EQ(a.P[1], 21000001.5);
        EXPECT_EQ(a.L[0], -110000000.25);
        EXPECT_EQ(a.L[1], -85000000.75);
        EXPECT_EQ(a.D[0], -1200.5f);
        EXPECT_EQ(a.D[1], -935.25f);
        EXPECT_EQ(a.snr[0], 45);
        EXPECT_EQ(a.snr[1], 38);
        EXPECT_EQ(obs.data[1].sat, 17);
        // A PRN with a single record leaves its second frequency at 0.
        EXPECT_EQ(obs.data[1].P[1], 0.0);
        EXPECT_EQ(obs.data[2].sat, 29);
        EXPECT_EQ(obs.data[2].snr[0], 41);
    });
}

TEST(NovatelRange, SignalStrengthClampedToAByte)
{
    struct Case {
        const char* legend;
        float cno;
        uint8_t snr;
    };
    // The expected snr is the carrier-to-noise value cut to an integer and clamped to 0..255. NaN
    // gives 0 and infinity gives 255.
    const Case cases[] = {
        {"fraction cut", 45.9f, 45},
        {"255 kept", 255.0f, 255},
        {"above 255", 300.0f, 255},
        {"far above", 1e20f, 255},
        {"negative", -5.0f, 0},
        {"NaN", std::numeric_limits<float>::quiet_NaN(), 0},
        {"infinite", std::numeric_limits<float>::infinity(), 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        Feed f(kNovatel);
        f.Run(Log(43, RangeBody({{5, 2e7, 1.0, 1.0f, c.cno}})), 1);
        em_obs_t obs{};
        f.gnss.Get_Gnss_Obs_t(&obs);
        ASSERT_EQ(obs.n, 1u);
        EXPECT_EQ(obs.data[0].snr[0], c.snr);
    }
}

TEST(NovatelRange, SatelliteNumbersAbove255AndRecordsBeyondTheBodyAreSkipped)
{
    // The PRN 300, 300 and 256 records are skipped, so only 255 and 8 remain. The count of 7
    // points two records past the body, and reading stops at the body's end.
    const std::vector<RangeRecord> records = {
        {300, 1.0, 1.0, 1.0f, 30.0f},  // no room in an 8-bit satellite number
        {300, 2.0, 1.0, 1.0f, 30.0f},
        {256, 3.0, 1.0, 1.0f, 30.0f},
        {255, 4.0, 1.0, 1.0f, 30.0f},
        {8, 5.0, 1.0, 1.0f, 30.0f},
    };
    // The count claims two more records than the body holds.
    ForEachFeeding(Log(43, RangeBody(records, 7)), [&](Feed& f) {
        em_obs_t obs{};
        f.gnss.Get_Gnss_Obs_t(&obs);
        ASSERT_EQ(obs.n, 2u);
        EXPECT_EQ(obs.data[0].sat, 255);
        EXPECT_EQ(obs.data[0].P[0], 4.0);
        EXPECT_EQ(obs.data[1].sat, 8);
    });
}

TEST(NovatelRange, AtMost64Observations)
{
    // Longer than the board's frame buffer: handed to the parser directly.
    std::vector<RangeRecord> records;
    // PRNs 1 to 70, with pseudorange i, so each kept observation can be matched to its record.
    for (uint16_t i = 0; i < 70; ++i) {
        records.push_back({static_cast<uint16_t>(i + 1), 1.0 * i, 0.0, 0.0f, 40.0f});
    }
    const Bytes log = Log(43, RangeBody(records));
    Em_ParserNovatel parser;
    // The parser is called directly, since this log is longer than the board's frame buffer. The
    // call must still return 1 for an accepted log.
    EXPECT_EQ(parser.Parse_Binary(log.data(), 43, static_cast<DWORD>(log.size())), 1u);
    ASSERT_EQ(parser.m_obsCount, 64u);
    // Satellite 64 as the last of 64 observations shows the first 64 records are kept in order and
    // the last six dropped.
    EXPECT_EQ(parser.Observations()[63].sat, 64);
    EXPECT_EQ(parser.GetStatusFlags(), 0x40000u);
}

}  // namespace
