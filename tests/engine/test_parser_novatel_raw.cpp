// NovAtel raw data: the compressed range log (values, satellite numbering,
// loss of lock, the 64-observation limit), its merge with the satellites of
// the GSV sentences, and the logs appended to the PPK recording.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/Em_Board.h"
#include "engine/Em_Codec.h"
#include "engine/Em_Gnss.h"
#include "engine/Em_Record.h"
#include "engine/novatel/Em_ParserNovatel.h"
#include "tests/engine/engine_feed.h"
#include "tests/engine/novatel_log_builder.h"
#include "tests/engine/ppk_recording.h"

using namespace Tessary2011::VnParse;
using namespace novatel_test;

namespace {

// A field of a packed record, read by value (a reference to it may be misaligned).
template <typename T>
T Val(T v)
{
    // Because the parameter is a copy, gtest's comparison macros bind their references to this
    // aligned temporary and never to the packed field itself.
    return v;
}

// Feeds a stream into an engine of board type 2 in pieces of `block` bytes.
void FeedGnss(Em_Gnss& gnss, const Bytes& stream, size_t block) { engine_test::FeedInBlocks(gnss, stream, block); }

// Each call builds a fresh engine, so no lock time or table from an earlier stream can affect the
// result; the returned set is whatever the engine holds after the last byte.
em_obs_t ObservationsAfter(const Bytes& stream, size_t block)
{
    Em_Gnss gnss(GNSS_MANUFACTURER_OTHER, MAINBD_NOVATEL);
    FeedGnss(gnss, stream, block);
    // Value-initialised so that every field, including the count, starts at zero before the engine
    // fills it.
    em_obs_t obs{};
    gnss.Get_Gnss_Obs_t(&obs);
    return obs;
}

// Linear search over the first obs.n entries by satellite number. It returns nullptr when the
// number is absent, so the call sites that dereference the result directly assume the satellite is
// there.
const em_obsd_t* Find(const em_obs_t& obs, int sat)
{
    for (DWORD i = 0; i < obs.n; ++i) {
        if (obs.data[i].sat == sat) {
            return &obs.data[i];
        }
    }
    return nullptr;
}

// ---- compressed range values ---------------------------------------------------------------

// Hand-worked carrier phases for a pseudorange of 20000000 m:
//   L1: 20000000 / 0.1902936727983649 = 105100709.37 cycles = 12 x 2^23 + 4437413.37;
//       an ADR of -4437412.87109375 cycles (-1135977695 / 256) gives
//       phase = 12 x 8388608 + 4437412.87109375 = 105100708.87109375.
//   L2: 20000000 / 0.2442102134245683 = 81896656.65 cycles = 9 x 2^23 + 6399184.65;
//       an ADR of -6399184.40234375 (-1638191207 / 256) gives
//       phase = 9 x 8388608 + 6399184.40234375 = 81896656.40234375.
constexpr uint64_t kPsr128 = 20000000ull * 128;
constexpr int32_t kAdrL1 = -1135977695;
constexpr int32_t kAdrL2 = -1638191207;
constexpr double kPhaseL1 = 105100708.87109375;
constexpr double kPhaseL2 = 81896656.40234375;

// Every record gets the same pseudorange, Doppler and strength. Signals 0 and 4 take the L1 ADR
// and every other signal takes the L2 one, which is why kPhaseL2 is expected in L[1] for signals
// 5, 9 and 17.
CmpRecord Rec(uint32_t system, uint32_t prn, uint32_t signal)
{
    CmpRecord r;
    r.system = system;
    r.prn = prn;
    r.signal = signal;
    r.psr128 = kPsr128;
    r.adr256 = signal == 0 || signal == 4 ? kAdrL1 : kAdrL2;
    r.doppler256 = -316032;  // -1234.5 Hz
    // The reported strength is the raw value plus 20. Here 25 gives 45, and the same rule turns 15
    // into 35 and 14 into 34 in the tests below.
    r.cno = 25;              // 45 dB-Hz
    return r;
}

// GPS 5 carries two records (signals 0 and 5) that merge into one observation, so five records
// give four observations.
TEST(NovatelRangeCmp, ValuesOfBothFrequenciesAndSignalCodes)
{
    CmpRecord l2 = Rec(0, 5, 5);
    l2.cno = 15;
    l2.doppler256 = 256 * 1000 + 128;  // 1000.5 Hz
    // The header's 345600250 ms is 345600.25 s into week 2091. Both the whole-stream block and the
    // one-byte block must give identical results.
    const Bytes stream = Log(
        140, RangeCmpBody({Rec(0, 5, 0), l2, Rec(0, 6, 17), Rec(0, 7, 9), Rec(0, 8, 4)}), Header{2091, 345600250, 0});
    for (size_t block : {stream.size(), size_t{1}}) {
        SCOPED_TRACE(block);
        const em_obs_t obs = ObservationsAfter(stream, block);
        ASSERT_EQ(obs.n, 4u);
        const Gnss_Time epoch = Gnss_GpstToTime(2091, 345600.25);
        const em_obsd_t* a = Find(obs, 5);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->time.time, epoch.time);
        // The whole seconds go into time and the 0.25 s fraction stays in sec, so both fields are
        // checked.
        EXPECT_EQ(a->time.sec, 0.25);
        EXPECT_EQ(a->P[0], 20000000.0);
        EXPECT_EQ(a->P[1], 20000000.0);
        EXPECT_DOUBLE_EQ(a->L[0], kPhaseL1);
        EXPECT_DOUBLE_EQ(a->L[1], kPhaseL2);
        // Exact float comparison holds because the Doppler values are multiples of 1/256 Hz:
        // -316032/256 = -1234.5 and 256128/256 = 1000.5.
        EXPECT_EQ(a->D[0], -1234.5f);
        EXPECT_EQ(a->D[1], 1000.5f);
        EXPECT_EQ(a->snr[0], 45);
        EXPECT_EQ(a->snr[1], 35);
        // The signal type chooses the code per frequency: 0 gives 1, 4 gives 2, 5 and 9 both give
        // 19, and 17 gives 14.
        EXPECT_EQ(a->code[0], 1);
        EXPECT_EQ(a->code[1], 19);
        EXPECT_EQ(a->lli[0], 0);
        const em_obsd_t* c = Find(obs, 6);  // L2C: a quarter cycle more than L2 P
        ASSERT_NE(c, nullptr);
        EXPECT_DOUBLE_EQ(c->L[1], kPhaseL2 + 0.25);
        EXPECT_EQ(c->code[1], 14);
        // Satellite 6 has only an L2C record, so its L1 slot keeps its zero.
        EXPECT_EQ(c->L[0], 0.0);
        EXPECT_EQ(Find(obs, 7)->code[1], 19);  // L2 P codeless
        EXPECT_EQ(Find(obs, 8)->code[0], 2);   // L1 P
    }
}

TEST(NovatelRangeCmp, SatelliteNumbering)
{
    struct Case {
        const char* legend;
        uint32_t system;
        uint32_t prn;
        bool parityKnown;
        uint32_t signal;
        int sat;  // 0: skipped
    };
    // Kept ranges, as the cases bracket them: GPS 1–32, GLONASS slots 38–61 only with parity
    // known, and SBAS 120–138. BeiDou is the PRN plus 160, so 7 gives 167, 95 gives 255, and
    // anything past 255 is dropped. Signal types 1 and 31 drop the record.
    const Case cases[] = {
        {"GPS 1", 0, 1, true, 0, 1},
        {"GPS 32", 0, 32, true, 0, 32},
        {"GPS 33", 0, 33, true, 0, 0},
        {"GPS 0", 0, 0, true, 0, 0},
        {"GLONASS slot 38", 1, 38, true, 0, 38},
        {"GLONASS slot 61", 1, 61, true, 0, 61},
        {"GLONASS without parity", 1, 40, false, 0, 0},
        {"GLONASS slot 62", 1, 62, true, 0, 0},
        {"SBAS 120", 2, 120, true, 0, 120},
        {"SBAS 138", 2, 138, true, 0, 138},
        {"SBAS 139", 2, 139, true, 0, 0},
        {"BeiDou 7", 4, 7, true, 0, 167},
        {"BeiDou 95", 4, 95, true, 0, 255},
        {"BeiDou 96: beyond 255", 4, 96, true, 0, 0},
        {"BeiDou 200: beyond 255", 4, 200, true, 0, 0},
        {"signal type 1", 0, 3, true, 1, 0},
        {"signal type 31", 0, 3, true, 31, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        CmpRecord r = Rec(c.system, c.prn, c.signal);
        r.parityKnown = c.parityKnown;
        // 4096 bytes takes each of these single-record logs in one block.
        const em_obs_t obs = ObservationsAfter(Log(140, RangeCmpBody({r})), 4096);
        if (c.sat == 0) {
            EXPECT_EQ(obs.n, 0u);
        } else {
            ASSERT_EQ(obs.n, 1u);
            EXPECT_EQ(obs.data[0].sat, c.sat);
        }
    }
}

// Lost code lock zeroes only the pseudorange. Lost phase lock zeroes both the phase and the
// Doppler.
TEST(NovatelRangeCmp, TrackingStatusClearsWhatIsNotLocked)
{
    CmpRecord noCode = Rec(0, 3, 0);
    noCode.codeLock = false;
    CmpRecord noPhase = Rec(0, 4, 0);
    noPhase.phaseLock = false;
    const em_obs_t obs = ObservationsAfter(Log(140, RangeCmpBody({noCode, noPhase})), 1);
    ASSERT_EQ(obs.n, 2u);
    // The observations come out in record order, so data[0] is PRN 3 and data[1] is PRN 4.
    EXPECT_EQ(obs.data[0].P[0], 0.0);
    EXPECT_DOUBLE_EQ(obs.data[0].L[0], kPhaseL1);
    EXPECT_EQ(obs.data[0].D[0], -1234.5f);
    EXPECT_EQ(obs.data[1].P[0], 20000000.0);
    EXPECT_EQ(obs.data[1].L[0], 0.0);
    EXPECT_EQ(obs.data[1].D[0], 0.0f);
}

// The epochs are 1000 ms apart, so lock time should grow by 32 units. Going from 3200 to 3232 is
// clean. Reaching only 3216, or restarting at 16, sets LLI 1. A flip of the half-cycle bit also
// sets 1. Unknown parity adds 2, giving 3 when combined with a restart. The same saturated value
// on both epochs sets nothing.
TEST(NovatelRangeCmp, LossOfLockBetweenEpochsOneSecondApart)
{
    struct Case {
        const char* legend;
        uint32_t lock1, lock2;  // [1/32 s]
        bool half1, half2;
        bool parity2;
        uint8_t lli1, lli2;
    };
    const Case cases[] = {
        {"lock time grows with the epochs", 3200, 3232, false, false, true, 0, 0},
        {"lock time falls between the epochs", 3200, 3216, false, false, true, 0, 1},
        {"lock time restarted", 3200, 16, false, false, true, 0, 1},
        {"lock time saturated", 2097151, 2097151, false, false, true, 0, 0},
        {"half cycle added", 3200, 3232, false, true, true, 0, 1},
        {"half cycle removed", 3200, 3232, true, false, true, 0, 1},
        {"parity unknown", 3200, 3232, false, false, false, 0, 2},
        {"parity unknown and restarted", 3200, 16, false, false, false, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        CmpRecord first = Rec(0, 9, 0);
        first.lock32 = c.lock1;
        first.halfCycle = c.half1;
        // The second record is copied from the first, so only lock time, half cycle and parity
        // differ between the epochs.
        CmpRecord second = first;
        second.lock32 = c.lock2;
        second.halfCycle = c.half2;
        second.parityKnown = c.parity2;
        const Bytes e1 = Log(140, RangeCmpBody({first}), Header{2091, 100000000, 0});
        const Bytes e2 = Log(140, RangeCmpBody({second}), Header{2091, 100001000, 0});
        // A single engine feeds both epochs, because a slip is judged against the lock time kept
        // from the previous epoch.
        Em_Gnss gnss(GNSS_MANUFACTURER_OTHER, MAINBD_NOVATEL);
        FeedGnss(gnss, e1, 1);
        em_obs_t obs{};
        gnss.Get_Gnss_Obs_t(&obs);
        ASSERT_EQ(obs.n, 1u);
        EXPECT_EQ(obs.data[0].lli[0], c.lli1);
        FeedGnss(gnss, e2, 1);
        // The same obs is filled again, so the assertions see the second epoch only.
        gnss.Get_Gnss_Obs_t(&obs);
        ASSERT_EQ(obs.n, 1u);
        EXPECT_EQ(obs.data[0].lli[0], c.lli2);
    }
}

// With no earlier epoch to compare against, neither a zero lock time nor a set half-cycle bit
// counts as a slip. Only unknown parity shows, as 2.
TEST(NovatelRangeCmp, FirstEpochFlagsOnlyUnknownParity)
{
    CmpRecord r = Rec(0, 9, 0);
    r.parityKnown = false;
    r.halfCycle = true;
    r.lock32 = 0;
    const em_obs_t obs = ObservationsAfter(Log(140, RangeCmpBody({r})), 1);
    ASSERT_EQ(obs.n, 1u);
    EXPECT_EQ(obs.data[0].lli[0], 2);
}

// 32 GPS plus 19 SBAS fills 51 of the 64 places. GLONASS slots 38–50 (13 of them) fill the rest,
// so slot 51 onward is dropped. The final L2 record for GPS 1 still reaches its existing
// observation, so the limit caps new satellites rather than records.
TEST(NovatelRangeCmp, AtMost64ObservationsAndOnlyWholeRecords)
{
    std::vector<CmpRecord> records;
    for (uint32_t prn = 1; prn <= 32; ++prn) {
        records.push_back(Rec(0, prn, 0));
    }
    for (uint32_t prn = 120; prn <= 138; ++prn) {
        records.push_back(Rec(2, prn, 0));
    }
    for (uint32_t slot = 38; slot <= 56; ++slot) {
        records.push_back(Rec(1, slot, 0));
    }
    records.push_back(Rec(0, 1, 5));  // second frequency of a satellite already in the set
    ASSERT_EQ(records.size(), 71u);
    // The second argument is the count written into the body, 80 against 71 actual records.
    Bytes body = RangeCmpBody(records, 80);  // the count claims 9 more than the body holds
    body.resize(body.size() + 10, 0xEE);     // and a part record follows
    // The assertions require the parser to stop at the last whole record instead of reading the
    // claimed count or the trailing 0xEE bytes.
    const em_obs_t obs = ObservationsAfter(Log(140, body), 4096);
    ASSERT_EQ(obs.n, 64u);
    EXPECT_EQ(obs.data[63].sat, 50);  // the 13th GLONASS slot
    EXPECT_EQ(Find(obs, 51), nullptr);
    EXPECT_DOUBLE_EQ(Find(obs, 1)->L[1], kPhaseL2);
}

// ---- merge with the GSV sentences ------------------------------------------------------------

struct ParserRig {
    Em_ParserNovatel parser;

    DWORD Nmea(LONG id, const std::string& body)
    {
        // The namespace qualification is needed because the member named Nmea would otherwise hide
        // the free framing function.
        const Bytes s = novatel_test::Nmea(body);
        parser.Parse_Nmea(id, s.data(), static_cast<int>(s.size()));
        return parser.GetStatusFlags();
    }
    DWORD Binary(const Bytes& log)
    {
        // The message id is read little-endian from bytes 4 and 5 of the log, and Parse_Binary is
        // expected to return 1 for each log fed here.
        const LONG id = log[4] | (log[5] << 8);
        EXPECT_EQ(parser.Parse_Binary(log.data(), id, static_cast<DWORD>(log.size())), 1u);
        return parser.GetStatusFlags();
    }
    std::vector<int> Prns(int system)
    {
        std::vector<int> prns;
        // SatRecords gives the number of valid entries, and each PRN is copied out through Val
        // because the table is packed.
        for (int i = 0; i < parser.SatRecords(system); ++i) {
            prns.push_back(Val(parser.SatTable(system).sat[i].prn));
        }
        return prns;
    }
};

// PRN 40 in a GPS sentence goes to the SBAS table as 127, that is 40 plus 87; the same offset
// turns 33 into 120 below.
TEST(NovatelGsv, GpsTalkerFillsGpsAndSbasTables)
{
    ParserRig rig;
    const DWORD flags = rig.Nmea(NMEA_ID_GPGSV, "GPGSV,1,1,03,01,40,083,46,05,10,308,41,40,30,200,35");
    EXPECT_EQ(flags, 0x08000000u | 0x00400000u);
    EXPECT_EQ(rig.Prns(EM_SYS_GPS), (std::vector<int>{1, 5}));
    EXPECT_EQ(rig.Prns(EM_SYS_SBAS), (std::vector<int>{127}));
    const SATLLITE_STR& s1 = rig.parser.SatTable(EM_SYS_GPS).sat[0];
    EXPECT_EQ(Val(s1.elevation), 40);
    EXPECT_EQ(Val(s1.azimuth), 83);
    EXPECT_EQ(Val(s1.snr_l1), 46.0f);
    EXPECT_EQ(Val(s1.snr_l2), 0.0f);
    // A satellite is marked used only when both its elevation and SNR pass. Elevations 10 and 12
    // fail while 30 and 40 pass; SNRs 20 and 25 fail while 35 and above pass.
    EXPECT_EQ(Val(s1.used), 1u);
    EXPECT_EQ(Val(rig.parser.SatTable(EM_SYS_GPS).sat[1].used), 0u);  // elevation 10
    EXPECT_EQ(Val(rig.parser.SatTable(EM_SYS_SBAS).sat[0].used), 1u);
}

// A table is emptied when the first satellite of a message-one sentence is accepted for it.
// Because of this, an SBAS-only group replaces the SBAS table and leaves the GPS table as it was.
TEST(NovatelGsv, TablesEmptiedAtTheirFirstSatelliteAfterMessageOne)
{
    ParserRig rig;
    rig.Nmea(NMEA_ID_GPGSV, "GPGSV,2,1,06,01,40,083,46,02,40,083,46,03,40,083,46,04,40,083,46");
    EXPECT_EQ(rig.Nmea(NMEA_ID_GPGSV, "GPGSV,2,2,06,05,40,083,46,33,40,083,46"), 0x08000000u | 0x00400000u);
    EXPECT_EQ(rig.Prns(EM_SYS_GPS), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(rig.Prns(EM_SYS_SBAS), (std::vector<int>{120}));
    // A group of SBAS satellites only: the GPS table stays as it was.
    rig.Nmea(NMEA_ID_GPGSV, "GPGSV,1,1,02,40,30,200,35,41,30,200,35");
    EXPECT_EQ(rig.Prns(EM_SYS_GPS), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(rig.Prns(EM_SYS_SBAS), (std::vector<int>{127, 128}));
    rig.Nmea(NMEA_ID_GPGSV, "GPGSV,1,1,01,07,30,200,35");
    EXPECT_EQ(rig.Prns(EM_SYS_GPS), (std::vector<int>{7}));
    // Satellites of other numbers, and a trailing signal id, are left out.
    rig.Nmea(NMEA_ID_GPGSV, "GPGSV,1,1,03,65,30,200,35,00,30,200,35,08,30,200,35,1");
    EXPECT_EQ(rig.Prns(EM_SYS_GPS), (std::vector<int>{8}));
}

TEST(NovatelGsv, GpsTableHoldsAtMost32)
{
    ParserRig rig;
    // Nine messages offer 36 entries. The last four reuse PRNs 1–4, so the count must stop at 32
    // with PRN 32 last.
    for (int m = 1; m <= 9; ++m) {
        std::string s = "GPGSV,9," + std::to_string(m) + ",36";
        for (int k = 0; k < 4; ++k) {
            const int prn = 4 * (m - 1) + k + 1;
            s += "," + std::to_string(prn <= 32 ? prn : prn - 32) + ",45,100,40";
        }
        rig.Nmea(NMEA_ID_GPGSV, s);
    }
    EXPECT_EQ(rig.parser.SatTable(EM_SYS_GPS).count, 32u);
    EXPECT_EQ(Val(rig.parser.SatTable(EM_SYS_GPS).sat[31].prn), 32);
}

TEST(NovatelGsv, GlonassAndBeidouTalkers)
{
    ParserRig rig;
    // No bits are reported until the final message of the group. GLONASS numbers become slots by
    // subtracting 27: 65 gives 38 and 88 gives 61.
    EXPECT_EQ(rig.Nmea(NMEA_ID_GLGSV, "GLGSV,2,1,05,65,40,083,46,66,40,083,46,70,40,083,46,88,12,083,46"), 0u);
    EXPECT_EQ(rig.Nmea(NMEA_ID_GLGSV, "GLGSV,2,2,05,71,40,083,20"), 0x00100000u);
    EXPECT_EQ(rig.Prns(EM_SYS_GLONASS), (std::vector<int>{38, 39, 43, 61, 44}));
    EXPECT_EQ(Val(rig.parser.SatTable(EM_SYS_GLONASS).sat[0].used), 1u);
    EXPECT_EQ(Val(rig.parser.SatTable(EM_SYS_GLONASS).sat[3].used), 0u);  // elevation 12
    EXPECT_EQ(Val(rig.parser.SatTable(EM_SYS_GLONASS).sat[4].used), 0u);  // SNR 20
    // Another numbering is not GLONASS as this board numbers it.
    EXPECT_EQ(rig.Nmea(NMEA_ID_GLGSV, "GLGSV,1,1,01,01,40,083,46"), 0u);
    EXPECT_EQ(rig.Prns(EM_SYS_GLONASS), (std::vector<int>{38, 39, 43, 61, 44}));

    EXPECT_EQ(rig.Nmea(NMEA_ID_BDGSV, "BDGSV,1,1,02,07,40,083,46,12,40,083,25"), 0x00200000u);
    EXPECT_EQ(rig.Prns(EM_SYS_BDS), (std::vector<int>{7, 12}));
    EXPECT_EQ(Val(rig.parser.SatTable(EM_SYS_BDS).sat[0].used), 1u);
    EXPECT_EQ(Val(rig.parser.SatTable(EM_SYS_BDS).sat[1].used), 0u);
}

TEST(NovatelGsv, WhileRawDataArriveTablesWaitForTheCompressedRange)
{
    ParserRig rig;
    // With raw presence set, each sentence returns no bits and only marks its table as waiting in
    // the m_done fields.
    rig.parser.SetRawPresence(true);
    EXPECT_EQ(rig.Nmea(NMEA_ID_GPGSV, "GPGSV,1,1,03,01,40,083,20,05,40,100,46,40,30,200,35"), 0u);
    EXPECT_EQ(rig.Nmea(NMEA_ID_GLGSV, "GLGSV,1,1,01,65,40,083,20"), 0u);
    EXPECT_EQ(rig.Nmea(NMEA_ID_BDGSV, "BDGSV,1,1,01,07,40,083,20"), 0u);
    EXPECT_EQ(rig.parser.m_doneGps, EM_DONE_GPS);
    EXPECT_EQ(rig.parser.m_doneSbas, EM_DONE_SBAS);
    EXPECT_EQ(rig.parser.m_doneGlonass, EM_DONE_GLONASS);
    EXPECT_EQ(rig.parser.m_doneBds, EM_DONE_BDS);

    CmpRecord l2 = Rec(0, 1, 5);
    l2.cno = 14;  // 34 dB-Hz
    CmpRecord sbas = Rec(2, 127, 0);
    sbas.cno = 18;
    const DWORD flags =
        rig.Binary(Log(140, RangeCmpBody({Rec(0, 1, 0), l2, sbas, Rec(1, 38, 0), Rec(4, 7, 0), Rec(0, 9, 0)})));
    EXPECT_EQ(flags, 0x00040000u | 0x08000000u | 0x00400000u | 0x00100000u | 0x00200000u);
    const SATLLITE_STR* gps = rig.parser.SatTable(EM_SYS_GPS).sat;
    EXPECT_EQ(Val(gps[0].snr_l1), 45.0f);  // NMEA said 20: the log's strength is taken
    EXPECT_EQ(Val(gps[0].snr_l2), 34.0f);
    EXPECT_EQ(Val(gps[0].used), 1u);
    EXPECT_EQ(Val(gps[1].snr_l1), 46.0f);  // no observation: as the sentence gave it
    EXPECT_EQ(Val(rig.parser.SatTable(EM_SYS_SBAS).sat[0].snr_l1), 38.0f);
    EXPECT_EQ(Val(rig.parser.SatTable(EM_SYS_GLONASS).sat[0].snr_l1), 45.0f);
    EXPECT_EQ(Val(rig.parser.SatTable(EM_SYS_BDS).sat[0].snr_l1), 45.0f);  // BeiDou 7 is satellite 167
    // Merging clears the waiting marks, which is why the next range log reports its own bit alone.
    EXPECT_EQ(rig.parser.m_doneGps, 0u);
    EXPECT_EQ(rig.parser.m_doneSbas, 0u);
    EXPECT_EQ(rig.parser.m_doneGlonass, 0u);
    EXPECT_EQ(rig.parser.m_doneBds, 0u);
    // The next log finds no table waiting.
    EXPECT_EQ(rig.Binary(Log(140, RangeCmpBody({Rec(0, 1, 0)}))), 0x00040000u);
}

TEST(NovatelGsv, GpsAndSbasWaitOnlyTogether)
{
    ParserRig rig;
    // The GPS and SBAS tables wait only when both raw flags are set, so with only m_rawGps set the
    // sentence is reported at once.
    rig.parser.m_rawGps = true;  // SBAS raw data absent
    EXPECT_EQ(rig.Nmea(NMEA_ID_GPGSV, "GPGSV,1,1,02,01,40,083,46,40,30,200,35"), 0x08000000u | 0x00400000u);
    EXPECT_EQ(rig.parser.m_doneGps, 0u);
    // A waiting table whose system's raw data stopped is not merged.
    rig.parser.SetRawPresence(true);
    rig.Nmea(NMEA_ID_GPGSV, "GPGSV,1,1,02,01,40,083,46,40,30,200,35");
    // SBAS raw data stops while its table waits. The range log then reports only the GPS table,
    // and the SBAS table stays marked as waiting.
    rig.parser.m_rawSbas = false;
    EXPECT_EQ(rig.Binary(Log(140, RangeCmpBody({Rec(0, 1, 0)}))), 0x00040000u | 0x08000000u);
    EXPECT_EQ(rig.parser.m_doneSbas, EM_DONE_SBAS);
}

TEST(NovatelGsv, SentencesThroughTheEngine)
{
    const Bytes stream =
        Cat({Nmea("GPGSV,1,1,03,01,40,083,46,05,10,308,41,40,30,200,35"), Text(std::string(310, ' '))});
    for (size_t block : {stream.size(), size_t{1}}) {
        Em_Gnss gnss(GNSS_MANUFACTURER_OTHER, MAINBD_NOVATEL);
        FeedGnss(gnss, stream, block);
        DWORD n = 0;
        // Each query overwrites n and the array, so the two systems are read one after the other.
        SATLLITE_STR sats[EM_MAX_SAT] = {};
        gnss.Get_Gnss_SatInfo(EM_SYS_GPS, &n, sats);
        ASSERT_EQ(n, 2u);
        EXPECT_EQ(Val(sats[1].prn), 5);
        gnss.Get_Gnss_SatInfo(EM_SYS_SBAS, &n, sats);
        ASSERT_EQ(n, 1u);
        EXPECT_EQ(Val(sats[0].prn), 127);
    }
}

// The board watchdog turns the merge on while compressed range logs arrive
// and off once they stop.
DWORD g_tick = 0;
// The watchdog reads time through this function, so the test moves time by setting g_tick.
DWORD TestTick() { return g_tick; }

TEST(NovatelGsv, WatchdogSwitchesTheMergeWithTheObservationLogs)
{
    // The saved defaults are restored after the inner block ends, that is, after the board and its
    // watchdog are destroyed.
    const Em_BoardWatchdog::Settings saved = Em_BoardWatchdog::Defaults();
    Em_BoardWatchdog::Settings settings;
    settings.tick = &TestTick;
    Em_BoardWatchdog::SetDefaults(settings);
    {
        std::unique_ptr<Em_Board> board = Em_Board::Create(MAINBD_NOVATEL);
        auto decode = [&](const Bytes& frame) {
            // The buffer is cleared before each frame so that Decode_Frame sees that frame alone.
            board->FrameBuffer().Clear();
            board->AppendFrame(frame.data(), static_cast<DWORD>(frame.size()));
            EXPECT_NE(board->Decode_Frame(), 0u);
            return board->Parser()->GetStatusFlags();
        };
        const Bytes gsv = Nmea("GPGSV,1,1,01,01,40,083,20");
        const Bytes cmp = Log(140, RangeCmpBody({Rec(0, 1, 0)}));
        g_tick = 5000;
        board->StartWatchdog(3600000);  // passes run by hand below
        g_tick = 6000;
        EXPECT_EQ(decode(cmp), 0x00040000u);
        // Every range log stamps m_rawTick with the current tick, and a watchdog pass compares
        // this stamp with the one it saw on its previous pass.
        EXPECT_EQ(board->Parser()->m_rawTick.load(), 6000u);
        // The stamp has moved since the watchdog started at 5000, so this pass turns the merge on.
        // The sentence then waits, and the next range log reports it with the strength 45.
        board->WatchdogPass();  // observations arrived
        EXPECT_EQ(decode(gsv), 0u);
        EXPECT_EQ(decode(cmp), 0x00040000u | 0x08000000u);
        EXPECT_EQ(Val(board->Parser()->SatTable(EM_SYS_GPS).sat[0].snr_l1), 45.0f);
        // With no new range log, the same stamp turns the merge off, so the sentence is reported
        // at once and keeps its own SNR of 20.
        board->WatchdogPass();  // the tick stood still: no observations since
        EXPECT_EQ(decode(gsv), 0x08000000u);
        EXPECT_EQ(Val(board->Parser()->SatTable(EM_SYS_GPS).sat[0].snr_l1), 20.0f);
        board->StopWatchdog();
    }
    Em_BoardWatchdog::SetDefaults(saved);
}

// ---- PPK recording ------------------------------------------------------------------------------

using NovatelPpk = engine_test::PpkRecording;

// Only logs 41, 1047 and 140 are appended. Log 1047 is cut to at most 266 bytes. Log 140 is cut to
// the length that its record count gives, so a count of 2 with three records keeps 84 bytes.
TEST_F(NovatelPpk, ObservationAndEphemerisLogsAppended)
{
    const Bytes raw = Log(41, RawEphemBody(12, Subframes()));
    const Bytes ephem1047 = Log(1047, EphemBody(Ephem()));  // 256 bytes: all of it, not 266
    Bytes extended = EphemBody(Ephem());
    extended.resize(300, 0x77);
    const Bytes long1047 = Log(1047, extended);  // 332 bytes: the first 266
    const Bytes cmp = Log(140, RangeCmpBody({Rec(0, 3, 0), Rec(0, 4, 0)}));
    Bytes cmpExtra = RangeCmpBody({Rec(0, 3, 0), Rec(0, 4, 0), Rec(0, 5, 0)}, 2);
    const Bytes cmpLonger = Log(140, cmpExtra);  // 36 + 24 x 2 of its 108 bytes
    // Logs 7, 43 and 42 are decoded but are absent from the expected recording.
    const Bytes notRecorded = Cat({Log(7, EphemBody(Ephem())),
                                   Log(43, RangeBody({{3, 1.0, 1.0, 1.0f, 40.0f}})),
                                   Log(42, BestPosBody(BestPos()))});
    ASSERT_EQ(ephem1047.size(), 256u);

    Em_Gnss gnss(GNSS_MANUFACTURER_OTHER, MAINBD_NOVATEL);
    // The logs are fed one byte at a time, so the appended bytes must not depend on how the stream
    // is split.
    FeedGnss(gnss, Cat({raw, ephem1047, long1047, cmp, cmpLonger, notRecorded}), 1);

    const Bytes expected = Cat({raw,
                                ephem1047,
                                Bytes(long1047.begin(), long1047.begin() + 266),
                                cmp,
                                Bytes(cmpLonger.begin(), cmpLonger.begin() + 84)});
    EXPECT_EQ(Appended(), expected);
}

TEST_F(NovatelPpk, NothingAppendedWhileRecordingIsOff)
{
    // Recording is turned off before feeding, so nothing may be appended even though the logs are
    // still decoded.
    Em_Record::SetPpkRecording(false, nullptr);
    Em_Gnss gnss(GNSS_MANUFACTURER_OTHER, MAINBD_NOVATEL);
    FeedGnss(gnss, Cat({Log(41, RawEphemBody(12, Subframes())), Log(1047, EphemBody(Ephem()))}), 4096);
    EXPECT_TRUE(Appended().empty());
    DWORD system = 0;
    em_eph_t eph{};
    // The system out-parameter is filled by the call but not checked here; only the decoded
    // satellite number is.
    gnss.Get_Gnss_Ephemeris(&system, &eph);
    EXPECT_EQ(eph.sat, 5);  // decoded all the same
}

}  // namespace
