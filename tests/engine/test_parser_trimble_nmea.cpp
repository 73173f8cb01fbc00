// Trimble parser, NMEA side: which sentences are decoded with NMEA decoding
// on and off, and the family's satellites-in-view handling (the first PRN of
// a sentence picks the table, message 1 empties every table, the last
// message completes the group).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/Em_Gnss.h"
#include "engine/trimble/Em_ParserTrimble.h"
#include "tests/engine/dcol_builder.h"
#include "tests/engine/engine_feed.h"

using namespace Tessary2011::VnParse;

namespace {

// "$" + body + "*hh\r\n" with the XOR of the body.
std::string Nmea(const std::string& body)
{
    // The checksum is the XOR of every body byte, taken as unsigned char so that bytes above 0x7F
    // do not sign-extend; for example, body "AB" gives 0x41 ^ 0x42 = 0x03 and the tail "*03\r\n".
    unsigned x = 0;
    for (char c : body) {
        x ^= static_cast<unsigned char>(c);
    }
    // The tail is "*", two hex digits, CR and LF, which makes five characters plus the terminator.
    // The mask keeps x to two hex digits, so eight bytes are always enough.
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", x & 0xFF);
    return "$" + body + tail;
}

// Builds the parser with its board flag and NMEA setting already fixed, so each test picks
// decoding on or off once and then feeds plain strings.
struct Parser {
    Em_ParserTrimble p;
    explicit Parser(bool decodeNmea)
    {
        p.m_isTrimble = true;
        p.m_decodeNmea = decodeNmea;
    }
    DWORD Feed(LONG id, const std::string& sentence)
    {
        // The explicit length is the string's own size, so the parser is handed exactly the
        // sentence bytes and nothing past them.
        return p.Parse_Nmea(id, reinterpret_cast<const BYTE*>(sentence.data()), static_cast<int>(sentence.size()));
    }
    const Em_SatTable& Table(int system) const { return p.SatTable(system); }
};

// The seventh field of kGga is 4, which the GGA test below expects as POSTYPE_FIXED. kGsv is a
// complete one-message group holding only PRN 05.
const std::string kGga = Nmea("GPGGA,123519,4807.038,N,01131.000,E,4,08,0.9,545.4,M,46.9,M,,");
const std::string kGsa = Nmea("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1");
const std::string kGsv = Nmea("GPGSV,1,1,01,05,40,083,46");

TEST(TrimbleNmea, SentencesDecodedBySource)
{
    // Every row is fed the same GSV text, so the return value depends on the sentence number
    // alone. The two columns give the result for each decoding setting.
    const struct {
        const char* legend;
        LONG id;
        DWORD gsofSource;  // result with NMEA decoding off
        DWORD nmeaSource;  // result with it on
    } rows[] = {
        {"GPS GGA", 25, 1, 1},
        {"combined GGA", 51, 1, 1},
        {"GPS RMC", 33, 1, 1},
        {"combined RMC", 59, 1, 1},
        {"GPS GSA", 29, 0, 1},
        {"combined GSA", 55, 0, 1},
        {"GPS GST", 30, 0, 1},
        {"combined GST", 56, 0, 1},
        {"ZDA", 35, 0, 1},
        {"GPS GSV", 31, 0, 1},
        {"GLONASS GSV", 44, 0, 1},
        {"BDS GSV", 128, 0, 1},
        {"family BDS GSV", 129, 0, 1},
        {"Galileo GSV", 130, 0, 1},
        {"GPS GLL", 26, 0, 0},
        {"combined GLL", 52, 0, 0},
        {"BDS GSA", 330, 0, 0},
        {"unknown", -1, 0, 0},
    };
    // A fresh parser for every row and setting means no table or status carries over from one case
    // to the next.
    for (const auto& row : rows) {
        for (bool decode : {false, true}) {
            Parser t(decode);
            // The status word is filled with all ones before the feed, so a changed value shows
            // that every call resets it, even for numbers that return 0.
            t.p.m_status = 0xFFFFFFFF;
            EXPECT_EQ(t.Feed(row.id, kGsv), decode ? row.nmeaSource : row.gsofSource) << row.legend << " " << decode;
            EXPECT_NE(t.p.m_status, 0xFFFFFFFFu) << "status word cleared first";
        }
    }
    // A null buffer or a zero length returns 0 before the status word is touched, so 0x1234
    // survives both calls.
    Parser t(true);
    t.p.m_status = 0x1234;
    EXPECT_EQ(t.p.Parse_Nmea(25, nullptr, 10), 0u);
    EXPECT_EQ(t.p.Parse_Nmea(25, reinterpret_cast<const BYTE*>("$GPGGA"), 0), 0u);
    EXPECT_EQ(t.p.m_status, 0x1234u);
}

TEST(TrimbleNmea, WithDecodingOffOnlyGgaAndRmcChangeTheModel)
{
    Parser t(false);
    // GGA updates the model even with decoding off. The status word is exactly the GGA-text bit,
    // and the latitude is 48 degrees plus 7.038/60 degrees, converted to radians.
    EXPECT_EQ(t.Feed(NMEA_ID_GPGGA, kGga), 1u);
    EXPECT_EQ(t.p.m_status, EM_STATUS_GGA_TEXT);
    EXPECT_NEAR(t.p.m_lat, (48 + 7.038 / 60) * 0.017453292519943295, 1e-12);
    EXPECT_EQ(t.p.m_posType, POSTYPE_FIXED);
    // The date field 230394 has the two-digit year 94, which the test expects to read as 2094.
    EXPECT_EQ(t.Feed(NMEA_ID_GPRMC, Nmea("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W")), 1u);
    EXPECT_EQ(t.p.m_time.year, 2094);
    // With decoding off, GSA returns 0 and leaves the PDOP at its starting 0.
    EXPECT_EQ(t.Feed(NMEA_ID_GPGSA, kGsa), 0u);
    EXPECT_EQ(t.p.m_pdop, 0.0);
    EXPECT_EQ(t.Feed(NMEA_ID_GPGSV, kGsv), 0u);
    EXPECT_EQ(t.Table(EM_SYS_GPS).count, 0u);

    // The same GSA with decoding on takes the PDOP 2.5 from the field after the twelve PRN slots
    // and sets only the DOPs bit.
    Parser on(true);
    EXPECT_EQ(on.Feed(NMEA_ID_GPGSA, kGsa), 1u);
    EXPECT_EQ(on.p.m_pdop, 2.5);
    EXPECT_EQ(on.p.m_status, EM_STATUS_DOPS);
}

// A GSV group of the GPS talker that carries satellites of every system:
// the first PRN of each sentence picks the table for all its satellites.
const std::vector<std::string> kMixedGroup = {
    Nmea("GPGSV,3,1,11,02,45,100,44,05,10,200,40,12,60,0,45,40,50,150,35"),    // GPS; 40 with them
    Nmea("GPGSV,3,2,11,70,30,090,38,71,14,091,31,03,20,092,30,33,20,093,33"),  // GLONASS 70 first
    Nmea("GPGSV,3,3,11,120,50,250,42,121,13,251,41,40,66,252,39"),             // BDS 120 first
};

TEST(TrimbleNmea, FirstPrnPicksTheTable)
{
    Parser t(true);
    // PRN 02 comes first, so all four satellites go to GPS. The status stays 0 because message 1
    // of 3 is not the last.
    EXPECT_EQ(t.Feed(NMEA_ID_GPGSV, kMixedGroup[0]), 1u);
    EXPECT_EQ(t.p.m_status, 0u);
    EXPECT_EQ(t.Feed(NMEA_ID_GLGSV, kMixedGroup[1]), 1u);  // the GLONASS talker number takes the same way
    EXPECT_EQ(t.p.m_status, 0u);
    // Message 3 of 3 completes the group and sets a bit for each system that received satellites;
    // SBAS and Galileo got none.
    EXPECT_EQ(t.Feed(NMEA_ID_GPGSV, kMixedGroup[2]), 1u);
    EXPECT_EQ(t.p.m_status, EM_STATUS_GPS_SAT | EM_STATUS_GLONASS_SAT | EM_STATUS_BDS_SAT);

    const struct {
        int system;
        std::vector<int32_t> prns;
        std::vector<DWORD> used;  // elevation >= 14, SNR > 30, azimuth > 0
    } rows[] = {
        {EM_SYS_GPS, {2, 5, 12, 40}, {1, 0, 0, 1}},
        {EM_SYS_GLONASS, {70, 71, 3, 33}, {1, 1, 0, 1}},
        {EM_SYS_BDS, {120, 121, 40}, {1, 0, 1}},
        {EM_SYS_SBAS, {}, {}},
        {EM_SYS_GALILEO, {}, {}},
    };
    // PRN 40 lands in GPS from the first sentence and in BDS from the third, which shows the first
    // PRN alone decides. For the used column, GPS 5 fails on elevation 10, GPS 12 on azimuth 0,
    // GLONASS 3 on SNR 30 (not above 30), and BDS 121 on elevation 13. GLONASS 71, at elevation 14
    // with SNR 31, just passes.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.system);
        const Em_SatTable& table = t.Table(row.system);
        ASSERT_EQ(table.count, row.prns.size());
        for (size_t i = 0; i < row.prns.size(); ++i) {
            EXPECT_EQ(+table.sat[i].prn, row.prns[i]) << "numbers as sent";
            EXPECT_EQ(+table.sat[i].used, row.used[i]) << i;
        }
    }
    // The raw fields of the first record are kept as sent: 45, 100 and 44.
    EXPECT_EQ(+t.Table(EM_SYS_GPS).sat[0].elevation, 45);
    EXPECT_EQ(+t.Table(EM_SYS_GPS).sat[0].azimuth, 100);
    EXPECT_EQ(+t.Table(EM_SYS_GPS).sat[0].snr_l1, 44.0f);

    // Message 1 of the next group empties every table, Galileo included.
    EXPECT_EQ(t.Feed(NMEA_ID_GAGSV, Nmea("GAGSV,1,1,01,11,40,083,46")), 1u);
    // A one-message Galileo group fills the Galileo table, so the next check can show message 1
    // emptying it.
    EXPECT_EQ(t.Table(EM_SYS_GALILEO).count, 1u);
    // This is message 1 of 2 with 34 first, so it goes to SBAS. The status is 0 because message 2
    // has not arrived.
    EXPECT_EQ(t.Feed(NMEA_ID_GPGSV, Nmea("GPGSV,2,1,05,34,40,083,46,35,17,308,41,36,07,344,39,37,22,228,45")), 1u);
    EXPECT_EQ(t.p.m_status, 0u);
    EXPECT_EQ(t.Table(EM_SYS_SBAS).count, 4u);  // 34 first: SBAS
    // Every other table, including the Galileo one filled just above, was emptied by that message
    // 1.
    for (int system : {EM_SYS_GPS, EM_SYS_GLONASS, EM_SYS_BDS, EM_SYS_GALILEO}) {
        EXPECT_EQ(t.Table(system).count, 0u) << system;
    }
}

TEST(TrimbleNmea, FamilyBdsAndGalileoTalkers)
{
    Parser t(true);
    // A one-message GPS group both fills the GPS table and completes it.
    EXPECT_EQ(t.Feed(NMEA_ID_GPGSV, Nmea("GPGSV,1,1,01,07,40,083,46")), 1u);
    EXPECT_EQ(t.p.m_status, EM_STATUS_GPS_SAT);
    // The family's BDS talker puts every satellite into the BDS table,
    // whatever its number; message 1 empties the GPS table too.
    EXPECT_EQ(t.Feed(NMEA_ID_GBDGSV, Nmea("GBDGSV,2,1,05,01,40,083,46,02,17,308,41,03,07,344,39,04,22,228,45")), 1u);
    // Message 1 of 2, so no bit is set yet.
    EXPECT_EQ(t.p.m_status, 0u);
    // In a GPGSV sentence, 70 would pick GLONASS. Under this talker it becomes the fifth BDS
    // record instead.
    EXPECT_EQ(t.Feed(NMEA_ID_GBDGSV, Nmea("GBDGSV,2,2,05,70,40,083,46")), 1u);
    EXPECT_EQ(t.p.m_status, EM_STATUS_BDS_SAT);
    ASSERT_EQ(t.Table(EM_SYS_BDS).count, 5u);
    EXPECT_EQ(+t.Table(EM_SYS_BDS).sat[4].prn, 70);
    // The first record (40, 083, 46) meets all three thresholds, so it is marked used.
    EXPECT_EQ(+t.Table(EM_SYS_BDS).sat[0].used, 1u);
    EXPECT_EQ(+t.Table(EM_SYS_BDS).sat[2].used, 0u);  // elevation 7
    EXPECT_EQ(t.Table(EM_SYS_GPS).count, 0u);

    // Galileo: its own bit, its satellites keep used 0.
    EXPECT_EQ(t.Feed(NMEA_ID_GAGSV, Nmea("GAGSV,1,1,02,11,40,083,46,12,50,090,48")), 1u);
    // Galileo satellites that pass every threshold (40/46 and 50/48) are still left at used 0.
    EXPECT_EQ(t.p.m_status, EM_STATUS_GALILEO_SAT);
    ASSERT_EQ(t.Table(EM_SYS_GALILEO).count, 2u);
    EXPECT_EQ(+t.Table(EM_SYS_GALILEO).sat[1].prn, 12);
    EXPECT_EQ(+t.Table(EM_SYS_GALILEO).sat[1].used, 0u);
}

// While the board sends raw observations, the GPS handler only marks the
// GPS group done and the BDS handler the BDS group; Galileo still completes.
TEST(TrimbleNmea, RawPresenceDefersTheGroups)
{
    Parser t(true);
    // Raw presence is set before any feed, so every following GSV group runs in the deferred mode.
    t.p.SetRawPresence(true);
    // The table is still filled, but the status bit is replaced by the GPS done word.
    EXPECT_EQ(t.Feed(NMEA_ID_GPGSV, Nmea("GPGSV,1,1,01,07,40,083,46")), 1u);
    EXPECT_EQ(t.p.m_status, 0u);
    EXPECT_EQ(t.p.m_doneGps, EM_DONE_GPS);
    EXPECT_EQ(t.Table(EM_SYS_GPS).count, 1u);
    EXPECT_EQ(+t.Table(EM_SYS_GPS).sat[0].used, 0u) << "no used marks";
    EXPECT_EQ(t.Feed(NMEA_ID_GBDGSV, Nmea("GBDGSV,1,1,01,07,40,083,46")), 1u);
    EXPECT_EQ(t.p.m_status, 0u);
    EXPECT_EQ(t.p.m_doneBds, EM_DONE_BDS);
    EXPECT_EQ(t.Feed(NMEA_ID_GAGSV, Nmea("GAGSV,1,1,01,11,40,083,46")), 1u);
    EXPECT_EQ(t.p.m_status, EM_STATUS_GALILEO_SAT);
}

// Each limit is checked after a valid one-satellite group, so a wrongly accepted sentence would
// change the count or status.
TEST(TrimbleNmea, GsvLimits)
{
    Parser t(true);
    ASSERT_EQ(t.Feed(NMEA_ID_GPGSV, Nmea("GPGSV,1,1,01,07,40,083,46")), 1u);
    // Fewer than seven fields: ignored, message 1 or not.
    EXPECT_EQ(t.Feed(NMEA_ID_GPGSV, Nmea("GPGSV,1,1,00")), 1u);
    // This sentence has six fields in all. Like the four-field one, it leaves the table at one
    // record, and the status reset to 0 shows no group completed.
    EXPECT_EQ(t.Feed(NMEA_ID_GPGSV, Nmea("GPGSV,1,1,01,08,40")), 1u);
    EXPECT_EQ(t.p.m_status, 0u);
    EXPECT_EQ(t.Table(EM_SYS_GPS).count, 1u);
    // A trailing signal id is no satellite.
    EXPECT_EQ(t.Feed(NMEA_ID_GPGSV, Nmea("GPGSV,1,1,02,07,40,083,46,08,41,084,,1")), 1u);
    EXPECT_EQ(t.Table(EM_SYS_GPS).count, 2u);
    EXPECT_EQ(+t.Table(EM_SYS_GPS).sat[1].snr_l1, 0.0f);
    // Nine messages of four: the table holds 32.
    Parser many(true);
    // Nine messages of four announce PRNs 1 to 36. The table keeps only the first 32, so its last
    // slot holds PRN 32.
    for (int m = 1; m <= 9; ++m) {
        char body[128];
        std::snprintf(body,
                      sizeof body,
                      "GPGSV,9,%d,36,%02d,40,083,46,%02d,40,083,46,%02d,40,083,46,%02d,40,083,46",
                      m,
                      4 * m - 3,
                      4 * m - 2,
                      4 * m - 1,
                      4 * m);
        many.Feed(NMEA_ID_GPGSV, Nmea(body));
    }
    EXPECT_EQ(many.Table(EM_SYS_GPS).count, 32u);
    EXPECT_EQ(+many.Table(EM_SYS_GPS).sat[31].prn, 32);
}

// ---- the source switch through the engine ---------------------------------------------

struct Feed {
    // An engine on the Trimble board; flags collects the status word of every message callback, in
    // order.
    Em_Gnss gnss{GNSS_MANUFACTURER_OTHER, MAINBD_TRIMBLE};
    std::vector<DWORD> flags;

    explicit Feed(bool decodeNmea)
    {
        _CALLBACKS_RECEIVER cb{};
        // The capture-less lambda finds the Feed through ctx (this), so the object must stay at
        // one address while gnss runs.
        cb.msgCallback = [](Msg_Type, DWORD f, void* ctx) { static_cast<Feed*>(ctx)->flags.push_back(f); };
        gnss.Reg_Callbacks(&cb, this);
        // The NMEA setting is passed after the callbacks are registered and before any data
        // arrives.
        gnss.Set_GNSS_ParseNmea(decodeNmea);
    }
    void Run(const dcol_test::Bytes& stream, size_t block) { engine_test::FeedInBlocks(gnss, stream, block); }
};

dcol_test::Bytes Text(const std::string& s) { return dcol_test::Bytes(s.begin(), s.end()); }

TEST(TrimbleNmea, SourceSwitchThroughTheEngine)
{
    using namespace dcol_test;
    // A GSOF report with a position and one GPS satellite, PRN 9, framed for the stream.
    const Bytes gsof =
        Stream(Paginate(3, Cat({LatLonHeight(0.5, 0.25, 10.0), SvDetail({{9, 0, 0x40, 45, 90, 180, 0}})}), 20));
    // The GSOF report comes first, then the three-sentence mixed GSV group, then 310 spaces.
    const Bytes stream = Cat({gsof,
                              Text(kMixedGroup[0]),
                              Text(kMixedGroup[1]),
                              Text(kMixedGroup[2]),
                              Bytes(310, 0x20)});  // look-ahead for the last sentence
    // Each source is checked both whole and byte by byte, so results cannot depend on how the
    // input is split.
    for (size_t block : {stream.size(), size_t{1}}) {
        SCOPED_TRACE(block);
        // With decoding on, only the completed GSV group makes a callback. The GSOF position is
        // never applied, and the GPS table holds the group's four satellites.
        Feed nmea(true);
        nmea.Run(stream, block);
        EXPECT_EQ(nmea.flags, (std::vector<DWORD>{EM_STATUS_GPS_SAT | EM_STATUS_GLONASS_SAT | EM_STATUS_BDS_SAT}));
        POS_INFO pos{};
        nmea.gnss.Get_Gnss_Pos(&pos);
        EXPECT_EQ(+pos.lat, 0.0) << "the GSOF report changed nothing";
        DWORD count = 0;
        SATLLITE_STR sats[EM_MAX_SAT]{};
        nmea.gnss.Get_Gnss_SatInfo(EM_SYS_GPS, &count, sats);
        EXPECT_EQ(count, 4u);

        // With decoding off, the single callback comes from the GSOF report with the position and
        // GPS-satellite bits. The GSV text changes nothing, so only PRN 9 is in view.
        Feed gsofSource(false);
        gsofSource.Run(stream, block);
        EXPECT_EQ(gsofSource.flags, (std::vector<DWORD>{EM_STATUS_POSITION | EM_STATUS_GPS_SAT}));
        gsofSource.gnss.Get_Gnss_Pos(&pos);
        EXPECT_EQ(+pos.lat, 0.5);
        gsofSource.gnss.Get_Gnss_SatInfo(EM_SYS_GPS, &count, sats);
        ASSERT_EQ(count, 1u);
        EXPECT_EQ(+sats[0].prn, 9);
    }
}

}  // namespace
