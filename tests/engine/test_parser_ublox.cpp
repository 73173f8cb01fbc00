// Common u-blox boards (board type 5): the board's NMEA dispatch with its own
// GLONASS and BeiDou rules and the shared GST decoder, fed through Em_Gnss
// whole and in 1-byte pieces, and the UBX frames written into the PPK
// recording.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/Em_Record.h"
#include "engine/common/Em_ParserCommon.h"
#include "tests/engine/family_support.h"
#include "tests/engine/ppk_recording.h"
#include "tests/engine/ubx_builder.h"

using namespace family_test;

namespace {

// These are the status bits the tests compare with event words. kGgaText, kPosition and kPosType
// together are what a GGA sentence sets here.
constexpr DWORD kEphemeris = 0x00080000;
constexpr DWORD kGlonassSats = 0x00100000;
constexpr DWORD kBdsSats = 0x00200000;
constexpr DWORD kPrecision = 0x00800000;
constexpr DWORD kGgaText = 0x00001000;
constexpr DWORD kPosition = 0x00020000;
constexpr DWORD kPosType = 0x20000000;

DWORD Feed(Em_ParserCommon& p, LONG id, const Bytes& sentence)
{
    return p.Parse_Nmea(id, sentence.data(), static_cast<int>(sentence.size()));
}

// At most EM_MAX_SAT records are copied, so a reported count above the array size still reads only
// inside sats.
std::vector<SATLLITE_STR> Sats(Em_Gnss& gnss, int system)
{
    DWORD count = 0;
    SATLLITE_STR sats[EM_MAX_SAT]{};
    gnss.Get_Gnss_SatInfo(system, &count, sats);
    // The min caps the copy at the array size.
    return std::vector<SATLLITE_STR>(sats, sats + std::min<DWORD>(count, EM_MAX_SAT));
}

// ---- dispatch --------------------------------------------------------------------------

TEST(UbloxNmea, SentenceNumbersTheBoardKnows)
{
    // One shared text with a valid checksum; its content is the same for every case, so the result
    // follows from the sentence number alone.
    const Bytes any = Nmea("GPXXX,1,2,3");
    // 26 (GPGLL) is known to the base, not to this board.
    const struct {
        LONG id;
        DWORD result;
    } cases[] = {
        {25, 1}, {51, 1},  {29, 1},  {55, 1},  {33, 1}, {59, 1}, {35, 1},  {30, 1}, {31, 1}, {44, 1},
        {56, 1}, {128, 1}, {129, 1}, {330, 1}, {52, 1}, {26, 0}, {130, 0}, {-1, 0}, {0, 0},  {999, 0},
    };
    // Each number gets a fresh parser with the Galileo bit preset. The bit being gone afterwards
    // shows the status word is reset on every call, including for unknown numbers.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        Em_ParserCommon parser;
        parser.m_status = EM_STATUS_GALILEO_SAT;  // no NMEA decoder of this board sets it
        EXPECT_EQ(Feed(parser, c.id, any), c.result);
        EXPECT_EQ(parser.GetStatusFlags() & EM_STATUS_GALILEO_SAT, 0u);
    }
    // A null buffer or a zero length returns 0.
    Em_ParserCommon parser;
    // The null-buffer case.
    EXPECT_EQ(parser.Parse_Nmea(25, nullptr, 10), 0u);
    EXPECT_EQ(parser.Parse_Nmea(25, any.data(), 0), 0u);
}

// ---- GST ---------------------------------------------------------------------------------

// RMS 0.8, empty ellipse fields, deviations 0.3 (lat), 0.4 (lon), 0.9 (height):
// horizontal precision = hypot(0.3, 0.4) = 0.5.
TEST(UbloxNmea, GstGivesRmsAndPrecisionsReportedByTheNextGga)
{
    // The GST number is taken from the talker's second letter: 30 for GPGST and 56 for GNGST.
    for (const char* talker : {"GPGST", "GNGST"}) {
        SCOPED_TRACE(talker);
        const Bytes stream =
            Cat({Nmea(std::string(talker) + ",172814.0,0.8,,,,0.3,0.4,0.9"),
                 Nmea("GNGGA,172814.0,3723.46587704,N,12202.26957864,W,2,6,1.2,18.893,M,-25.669,M,2.0,0031")});
        const LONG gstId = talker[1] == 'P' ? 30 : 56;
        // The GST's own callback carries 0. Its precision bit only appears on the next GGA's
        // callback, together with the GGA bits.
        ForEachFeeding(MAINBD_COMMON, stream, [gstId](family_test::Feed& f) {
            EXPECT_EQ(f.events, Events({{gstId, 0}, {51, kPrecision | kPosition | kPosType | kGgaText}}));
            POS_INFO pos{};
            f.gnss.Get_Gnss_Pos(&pos);
            // The RMS, 0.8, is taken from the second field. The vertical value, 0.9, comes from
            // the height deviation.
            EXPECT_DOUBLE_EQ(+pos.precision.rms, 0.8);
            EXPECT_DOUBLE_EQ(+pos.precision.horizontal, 0.5);
            EXPECT_DOUBLE_EQ(+pos.precision.vertical, 0.9);
        });
    }
}

// ---- GLONASS satellites in view ---------------------------------------------------------------

TEST(UbloxGlonass, GroupIsRenumberedOnItsLastSentence)
{
    // Seven satellites, the second sentence with three: the base rules would
    // drop that sentence; this board takes it.
    const Bytes stream = Cat({Nmea("GLGSV,2,1,07,70,40,083,46,71,20,100,25,72,55,300,44,73,10,010,30"),
                              Nmea("GLGSV,2,2,07,80,35,200,41,81,50,000,45,88,14,001,31")});
    // Numbers are lowered by 27 on the last sentence: 70 becomes 43, 80 becomes 53 and 88 becomes
    // 61. For the used column, 71 fails on SNR 25, 73 on elevation 10 and 81 on azimuth 000; 88,
    // at elevation 14 with SNR 31, passes.
    ForEachFeeding(MAINBD_COMMON, stream, [](family_test::Feed& f) {
        EXPECT_EQ(f.events, Events({{44, 0}, {44, kGlonassSats}}));
        const std::vector<SATLLITE_STR> sats = Sats(f.gnss, EM_SYS_GLONASS);
        ASSERT_EQ(sats.size(), 7u);
        const struct {
            int prn;
            DWORD used;  // elevation >= 14, SNR > 30, azimuth > 0
        } expected[] = {{43, 1}, {44, 0}, {45, 1}, {46, 0}, {53, 1}, {54, 0}, {61, 1}};
        for (size_t i = 0; i < 7; ++i) {
            const SATLLITE_STR s = sats[i];
            EXPECT_EQ(+s.prn, expected[i].prn);
            EXPECT_EQ(+s.used, expected[i].used) << "PRN " << +s.prn;
        }
        // Renumbering touches only the PRN; elevation, azimuth and SNR stay as sent.
        const SATLLITE_STR first = sats[0];
        EXPECT_EQ(+first.elevation, 40);
        EXPECT_EQ(+first.azimuth, 83);
        EXPECT_FLOAT_EQ(+first.snr_l1, 46.0f);
    });
}

// The group empties the table but reports none of its satellites: an empty
// sky, not two satellites numbered 0 (or -27).
TEST(UbloxGlonass, GroupOutsideTheGlonassNumbersReportsNoSatellite)
{
    // The first group fills three records, so the test can show they are removed.
    Em_ParserCommon parser;
    Feed(parser, 44, Nmea("GLGSV,1,1,03,65,40,083,46,66,40,083,46,67,40,083,46"));
    ASSERT_EQ(parser.SatTable(EM_SYS_GLONASS).count, 3u);
    // PRNs 10 and 11 lie outside the range the renumbering accepts. The group still completes and
    // sets the GLONASS bit.
    ASSERT_EQ(Feed(parser, 44, Nmea("GLGSV,1,1,02,10,40,083,46,11,20,100,25")), 1u);
    EXPECT_EQ(parser.GetStatusFlags(), kGlonassSats);
    const Em_SatTable& table = parser.SatTable(EM_SYS_GLONASS);
    EXPECT_EQ(table.count, 0u);
    // Every slot is checked, not just the count, so the stale records of PRNs 65 to 67 must be
    // zeroed too.
    for (int i = 0; i < EM_MAX_SAT; ++i) {
        const SATLLITE_STR s = table.sat[i];
        EXPECT_EQ(+s.prn, 0) << i;
        EXPECT_EQ(+s.elevation, 0) << i;
    }
}

TEST(UbloxGlonass, RepeatedLastSentenceDoesNotLowerTwice)
{
    Em_ParserCommon parser;
    const Bytes last = Nmea("GLGSV,1,1,01,65,40,083,46");
    // 65 is lowered to 38 on its last sentence. The following message 2 of 1 must neither fill a
    // record nor lower 38 again.
    Feed(parser, 44, last);
    Feed(parser, 44, Nmea("GLGSV,1,2,01,66,40,083,46"));  // message 2 of 1: nothing to fill
    const SATLLITE_STR s = parser.SatTable(EM_SYS_GLONASS).sat[0];
    EXPECT_EQ(+s.prn, 38);
}

TEST(UbloxGlonass, WhileRawDataArriveTheCompletionWordIsSetInstead)
{
    Em_ParserCommon parser;
    // Raw GLONASS data switches the last sentence from the status bit to the done word.
    parser.m_rawGlonass = true;
    Feed(parser, 44, Nmea("GLGSV,1,1,01,65,40,083,46"));
    EXPECT_EQ(parser.GetStatusFlags(), 0u);
    EXPECT_EQ(parser.m_doneGlonass & EM_DONE_GLONASS, EM_DONE_GLONASS);
    const SATLLITE_STR s = parser.SatTable(EM_SYS_GLONASS).sat[0];
    // Renumbering still happens in this mode, but no record is marked used.
    EXPECT_EQ(+s.prn, 38);
    EXPECT_EQ(+s.used, 0u);
}

TEST(UbloxGlonass, EmptySkyIsReported)
{
    Em_ParserCommon parser;
    // Three records are present before the empty group arrives.
    Feed(parser, 44, Nmea("GLGSV,1,1,03,65,40,083,46,66,40,083,46,67,40,083,46"));
    ASSERT_EQ(parser.SatTable(EM_SYS_GLONASS).count, 3u);
    // An announced count of 0 with no satellite fields is taken as a complete empty group. It
    // clears the table and sets the GLONASS bit.
    Feed(parser, 44, Nmea("GLGSV,1,1,00"));
    EXPECT_EQ(parser.GetStatusFlags(), kGlonassSats);
    EXPECT_EQ(parser.SatTable(EM_SYS_GLONASS).count, 0u);
    const SATLLITE_STR s = parser.SatTable(EM_SYS_GLONASS).sat[0];
    EXPECT_EQ(+s.prn, 0);
}

// ---- BeiDou -----------------------------------------------------------------------------------

TEST(UbloxBeidou, GsaStoresModeFixAndPrns)
{
    Em_ParserCommon parser;
    // Slot 11 is preset to 99, so its reset to 0 shows all twelve slots are rewritten, with empty
    // entries stored as 0.
    parser.m_bdGsaPrn[11] = 99;
    ASSERT_EQ(Feed(parser, 330, Nmea("BDGSA,A,3,01,02,,14,,,,,,,,,1.8,1.0,1.5")), 1u);
    EXPECT_EQ(parser.m_bdGsaMode, 'A');
    EXPECT_EQ(parser.m_bdGsaFix, 3);
    const int32_t expected[12] = {1, 2, 0, 14, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(parser.m_bdGsaPrn[i], expected[i]) << i;
    // BDGSA sets no status bit, and it writes only the BeiDou fields.
    EXPECT_EQ(parser.GetStatusFlags(), 0u);
    // The shared GSA fields stay as they were.
    EXPECT_EQ(parser.m_gsaPrn[0], 0);
    EXPECT_EQ(parser.m_pdop, 0.0);
}

TEST(UbloxBeidou, SatellitesListedByGsaAreUsed)
{
    const Bytes stream = Cat({Nmea("BDGSA,A,3,01,02,14,,,,,,,,,,1.8,1.0,1.5"),
                              Nmea("BDGSV,2,1,05,01,45,120,40,02,10,200,20,03,30,300,45,07,60,010,48"),
                              Nmea("BDGSV,2,2,05,14,25,090,38")});
    // The GSA and the first GSV message report 0. Only the last GSV message sets the BDS bit.
    ForEachFeeding(MAINBD_COMMON, stream, [](family_test::Feed& f) {
        EXPECT_EQ(f.events, Events({{330, 0}, {128, 0}, {128, kBdsSats}}));
        const std::vector<SATLLITE_STR> sats = Sats(f.gnss, EM_SYS_BDS);
        ASSERT_EQ(sats.size(), 5u);
        const struct {
            int prn;
            DWORD used;
        } expected[] = {{1, 1}, {2, 1} /* low but listed */, {3, 0} /* high but not listed */, {7, 0}, {14, 1}};
        for (size_t i = 0; i < 5; ++i) {
            const SATLLITE_STR s = sats[i];
            EXPECT_EQ(+s.prn, expected[i].prn);
            EXPECT_EQ(+s.used, expected[i].used) << "PRN " << +s.prn;
        }
    });
}

TEST(UbloxBeidou, EmptyListEntriesMarkNothing)
{
    // Four announced, three sent: the fourth record stays empty (PRN 0) and
    // must not match the empty entries of the list.
    Em_ParserCommon parser;
    // Only PRN 05 is listed; the other eleven entries are stored as 0.
    Feed(parser, 330, Nmea("BDGSA,A,3,05,,,,,,,,,,,,1.8,1.0,1.5"));
    Feed(parser, 128, Nmea("BDGSV,1,1,04,05,45,120,40,06,10,200,20,08,30,300,45"));
    const Em_SatTable& table = parser.SatTable(EM_SYS_BDS);
    // The unfilled fourth record has PRN 0, the same value as the empty list entries, yet it must
    // stay unused.
    const SATLLITE_STR empty = table.sat[3];
    EXPECT_EQ(+empty.prn, 0);
    EXPECT_EQ(+empty.used, 0u);
    // The listed PRN 05 in the first record is marked used.
    const SATLLITE_STR first = table.sat[0];
    EXPECT_EQ(+first.used, 1u);
}

// ---- UBX recording ----------------------------------------------------------------------------

TEST(UbloxUbx, EntryConditions)
{
    Em_ParserCommon parser;
    const Bytes eph = Ubx(kUbxClassRxm, kUbxRxmEph, RxmEphPayload(5));
    // All ones before a null call: the call returns 0 and the status reads 0, so it was reset even
    // though the input was rejected.
    parser.m_status = 0xFFFFFFFF;
    EXPECT_EQ(parser.Parse_Binary(nullptr, 0, 20), 0u);
    EXPECT_EQ(parser.GetStatusFlags(), 0u);
    // A valid frame passed with length 0 also returns 0.
    EXPECT_EQ(parser.Parse_Binary(eph.data(), 0, 0), 0u);
    // Fewer bytes than a UBX header: accepted, nothing read past them.
    std::unique_ptr<BYTE[]> three(new BYTE[3]{0xB5, 0x62, 0x02});
    // The buffer is exactly three bytes on the heap, so any read past them would be caught.
    EXPECT_EQ(parser.Parse_Binary(three.get(), 0, 3), 1u);
    EXPECT_EQ(parser.GetStatusFlags(), 0u);
}

TEST(UbloxUbx, EphemerisFrameWhileRecordingIsOffRaisesTheFlagOnly)
{
    // Recording is switched off first, so this test does not depend on state left by other tests.
    Em_Record::SetPpkRecording(false, nullptr);
    const Bytes stream = Cat({Ubx(kUbxClassRxm, kUbxRxmEph, RxmEphPayload(5)),
                              Ubx(kUbxClassRxm, kUbxRxmRaw, RxmRawPayload(3)),
                              Ubx(kUbxClassNav, kUbxNavSol, Bytes(52, 0))});
    ForEachFeeding(MAINBD_COMMON, stream, [](family_test::Feed& f) {
        // Binary frames report id -1. Only the ephemeris frame raises its bit; the raw and
        // navigation frames report 0.
        EXPECT_EQ(f.events, Events({{-1, kEphemeris}, {-1, 0}, {-1, 0}}));
    });
}

using UbloxPpk = engine_test::PpkRecording;

TEST_F(UbloxPpk, RawAndEphemerisFramesAreAppendedWhole)
{
    // Distinct payload sizes and fill bytes make each frame recognisable in the appended output.
    const Bytes raw = Ubx(kUbxClassRxm, kUbxRxmRaw, RxmRawPayload(4));
    const Bytes eph = Ubx(kUbxClassRxm, kUbxRxmEph, RxmEphPayload(12));
    const Bytes sfrb = Ubx(kUbxClassRxm, kUbxRxmSfrb, Bytes(42, 0x11));  // asked for, not recorded
    const Bytes nav = Ubx(kUbxClassNav, kUbxNavSol, Bytes(52, 0x22));
    const Bytes gga = Nmea("GPGGA,172814.0,3723.46587704,N,12202.26957864,W,1,6,1.2,18.893,M,-25.669,M,,");
    family_test::Feed feed(FamilyFeed(MAINBD_COMMON));
    // One-byte blocks with a GGA in the middle show that frames are recognised across NMEA text.
    feed.Run(Cat({raw, sfrb, gga, eph, nav}), 1);
    EXPECT_EQ(feed.events,
              Events({{-1, 0}, {-1, 0}, {25, kGgaText | kPosition | kPosType}, {-1, kEphemeris}, {-1, 0}}));
    // Only the raw and ephemeris frames are recorded, each one whole and in stream order.
    EXPECT_EQ(Appended(), Cat({raw, eph}));
}

}  // namespace

namespace {

// Every prefix of the board's own sentences, each in a buffer of exactly its
// size: nothing read past it (the address sanitizer watches), nothing stored
// past a table.
TEST(UbloxNmea, EveryPrefixOfTheBoardsSentencesStaysInsideItsBytes)
{
    const struct {
        LONG id;
        Bytes sentence;
    } cases[] = {
        {44, Nmea("GLGSV,2,2,07,80,35,200,41,81,50,000,45,88,14,001,31")},
        {128, Nmea("BDGSV,9,9,40,01,45,120,40,02,10,200,20,03,30,300,45,07,60,010,48")},
        {330, Nmea("BDGSA,A,3,01,02,14,,,,,,,,,,1.8,1.0,1.5")},
        {56, Nmea("GNGST,172814.0,0.8,,,,0.3,0.4,0.9")},
    };
    for (const auto& c : cases) {
        Em_ParserCommon parser;
        // Each length from one byte to the full sentence goes into a heap buffer of exactly that
        // size, so a read past the end is caught. Every prefix must return 1.
        for (size_t n = 1; n <= c.sentence.size(); ++n) {
            SCOPED_TRACE(::testing::Message() << "sentence " << c.id << ", " << n << " bytes");
            std::unique_ptr<BYTE[]> exact(new BYTE[n]);
            std::memcpy(exact.get(), c.sentence.data(), n);
            EXPECT_EQ(parser.Parse_Nmea(c.id, exact.get(), static_cast<int>(n)), 1u);
        }
        // The BDGSV case announces message 9 of 9 with 40 satellites, so the record count must
        // still stay within EM_MAX_SAT.
        EXPECT_LE(parser.SatRecords(EM_SYS_BDS), EM_MAX_SAT);
    }
}

}  // namespace
