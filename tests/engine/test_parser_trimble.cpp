// Trimble parser: GSOF reports built on the test side (tests/engine/
// dcol_builder.h), fed through Em_Gnss on board type 1 whole and in 1-byte
// pieces; each GSOF record's values and status bits; reports with missing,
// repeated or foreign pages; records too short for their decoder; the
// receiver options, satellite data and raw data packets with the PPK
// recording.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/Em_Gnss.h"
#include "engine/Em_Record.h"
#include "engine/trimble/Em_ParserTrimble.h"
#include "tests/engine/dcol_builder.h"
#include "tests/engine/engine_feed.h"
#include "tests/engine/ppk_recording.h"

using namespace Tessary2011::VnParse;
using namespace dcol_test;

namespace {

// ---- feeding through the engine -----------------------------------------------------

using engine_test::Event;
using engine_test::Events;
using engine_test::Feed;

// Frames are recorded by their packet type.
LONG PacketType(const BYTE* f, DWORD n, LONG) { return n >= 3 ? f[2] : -1; }

const engine_test::FeedSetup kTrimble{MAINBD_TRIMBLE, PacketType};

// Runs `check` after the stream was fed whole and after it was fed one byte
// at a time; both give the same frames and flags.
void ForEachFeeding(const Bytes& stream, const std::function<void(Feed&)>& check,
                    const std::function<void(Feed&)>& prepare = nullptr)
{
    engine_test::ForEachFeeding(kTrimble, stream, {1}, check, prepare);
}

// ---- a full report ---------------------------------------------------------------------

// Week 2091, 100000.999 s: 2020-02-03 03:46:40 GPS (whole seconds kept).
Bytes FullReportRecords(double lat = 0.5, double pdop = 3.0f)
{
    return Cat({PositionTime(100000999, 2091, 9, 0x0F, 0x05),
                LatLonHeight(lat, -2.0, 123.25),
                Dop(static_cast<float>(pdop), 1.5f, 2.5f, 4.0f),
                Sigma(0.03f, 0.04f, 0.12f),
                Ecef(100.0, 200.0, 300.0),
                EcefDelta(1.0, 2.0, 3.0),
                SvDetail({{5, 0, 0x40, 45, 258, 181, 160}, {12, 0, 0x00, 200, 30, 120, 0}})});
}

constexpr DWORD kFullReportFlags = EM_STATUS_TIME | EM_STATUS_POSTYPE | EM_STATUS_POSITION | EM_STATUS_DOPS |
                                   EM_STATUS_PRECISION | EM_STATUS_BASEINFO | EM_STATUS_GPS_SAT | EM_STATUS_FULLFIX;

void ExpectFullReport(Em_Gnss& gnss, double lat = 0.5)
{
    POS_INFO pos{};
    gnss.Get_Gnss_Pos(&pos);
    EXPECT_EQ(+pos.lat, lat);
    EXPECT_EQ(+pos.lon, -2.0);
    EXPECT_EQ(+pos.hgt, 123.25);
    EXPECT_EQ(+pos.pos_type, POSTYPE_FIXED);
    EXPECT_EQ(+pos.gps_week, 2091u);
    EXPECT_EQ(+pos.gps_second, 100000u);
    Time_Str t{};
    gnss.Get_Gnss_Time(&t);
    EXPECT_EQ(+t.year, 2020);
    EXPECT_EQ(+t.month, 2);
    EXPECT_EQ(+t.day, 3);
    EXPECT_EQ(+t.hour, 3);
    EXPECT_EQ(+t.minute, 46);
    EXPECT_EQ(+t.second, 40.0);
    Dops d{};
    gnss.Get_Gnss_Dops(&d);
    EXPECT_EQ(+d.pdop, 3.0);
    EXPECT_EQ(+d.hdop, 1.5);
    EXPECT_EQ(+d.vdop, 2.5);
    EXPECT_EQ(+d.tdop, 4.0);
    EXPECT_EQ(+d.gdop, 5.0);
    Precisions p{};
    gnss.Get_Gnss_Precision(&p);
    EXPECT_NEAR(p.horizontal, 0.05, 1e-7);
    EXPECT_NEAR(p.vertical, 0.12, 1e-7);
    EXPECT_NEAR(p.rms, 0.0884, 1e-7);
    BASEINFO base{};
    gnss.Get_Gnss_Baseinfo(base);
    EXPECT_EQ(+base.x, 99.0);
    EXPECT_EQ(+base.y, 198.0);
    EXPECT_EQ(+base.z, 297.0);
    SAT_USE use{};
    gnss.Get_Gnss_SatUse(0, &use);
    EXPECT_EQ(+use.used, 9u);
    DWORD count = 0;
    SATLLITE_STR sats[EM_MAX_SAT]{};
    gnss.Get_Gnss_SatInfo(EM_SYS_GPS, &count, sats);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(+sats[0].prn, 5);
    EXPECT_EQ(+sats[0].elevation, 45);
    EXPECT_EQ(+sats[0].azimuth, 258);
    EXPECT_EQ(+sats[0].snr_l1, 45.0f);  // 181 / 4
    EXPECT_EQ(+sats[0].snr_l2, 40.0f);
    EXPECT_EQ(+sats[0].used, 1u);
    EXPECT_EQ(+sats[1].prn, 12);
    EXPECT_EQ(+sats[1].elevation, 200);  // the byte read unsigned
    EXPECT_EQ(+sats[1].snr_l1, 30.0f);
    EXPECT_EQ(+sats[1].used, 0u);
}

TEST(TrimbleGsof, ThreePagesDecodeOnceAfterTheLast)
{
    const std::vector<Page> pages = Paginate(7, FullReportRecords(), 70);  // records cut across pages
    ASSERT_EQ(pages.size(), 3u);
    ForEachFeeding(Stream(pages), [](Feed& f) {
        EXPECT_EQ(f.events, (Events{{0x40, 0}, {0x40, 0}, {0x40, kFullReportFlags}}));
        ExpectFullReport(f.gnss);
    });
}

TEST(TrimbleGsof, TimeZoneAddedToTheHourOnly)
{
    const Bytes stream = Stream(Paginate(1, PositionTime(86399000, 2091, 4, 0, 0), 200));
    ForEachFeeding(
        stream,
        [](Feed& f) {
            Time_Str t{};
            f.gnss.Get_Gnss_Time(&t);
            EXPECT_EQ(+t.day, 2);  // 2020-02-02 23:59:59 GPS: the date stays
            EXPECT_EQ(+t.hour, 23 + 8);
            EXPECT_EQ(+t.minute, 59);
            EXPECT_EQ(+t.second, 59.0);
        },
        [](Feed& f) { f.gnss.Set_TimeZone(8); });
}

// An unknown record that makes a report longer.
Bytes Filler() { return Record(200, Bytes(30, 0x55)); }

// A report whose pages did not all arrive in order, from one transmission,
// is dropped whole; a complete report afterwards decodes only its own records.
TEST(TrimbleGsof, PagesThatDoNotMakeOneReportAreDropped)
{
    // Report A carries DOPs and a position at latitude 0.25; report B only a
    // position at latitude 0.75. Both three pages long.
    const std::vector<Page> a = Paginate(1, Cat({Dop(9.0f, 9.0f, 9.0f, 9.0f), LatLonHeight(0.25, 1.0, 2.0)}), 20);
    const std::vector<Page> b = Paginate(2, Cat({LatLonHeight(0.75, 1.0, 2.0), Filler()}), 20);
    ASSERT_EQ(a.size(), 3u);
    ASSERT_EQ(b.size(), 3u);
    Page aPastLast = a[2];
    aPastLast.index = 3;
    Page aOtherHighest = a[1];
    aOtherHighest.highest = 3;

    const struct {
        const char* legend;
        std::vector<Page> pages;
        double lat;  // latitude afterwards; 0: nothing decoded
    } cases[] = {
        {"complete", {a[0], a[1], a[2]}, 0.25},
        {"middle page missing", {a[0], a[2]}, 0},
        {"first page missing", {a[1], a[2]}, 0},
        {"page repeated", {a[0], a[1], a[1], a[2]}, 0},
        {"pages swapped", {a[0], a[2], a[1]}, 0},
        {"page of another transmission inside", {a[0], b[1], a[1], a[2]}, 0},
        {"page index past the highest", {a[0], a[1], aPastLast}, 0},
        {"highest index changes", {a[0], aOtherHighest, a[2]}, 0},
        // Counting pages alone would take these three pages as one report.
        {"first page of A, then B without its middle page", {a[0], b[0], b[2]}, 0},
        {"A cut short, then B complete", {a[0], a[1], b[0], b[1], b[2]}, 0.75},
        {"A's last page after B's first", {b[0], a[2]}, 0},
        {"B complete, then a stray page", {b[0], b[1], b[2], a[1]}, 0.75},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        ForEachFeeding(Stream(c.pages), [&](Feed& f) {
            POS_INFO pos{};
            f.gnss.Get_Gnss_Pos(&pos);
            EXPECT_EQ(+pos.lat, c.lat);
            Dops d{};
            f.gnss.Get_Gnss_Dops(&d);
            EXPECT_EQ(+d.pdop, c.lat == 0.25 ? 9.0 : 0.0) << "DOPs only from a complete report A";
            DWORD decoded = 0;
            for (const Event& e : f.events) {
                decoded += e.flags != 0 ? 1 : 0;
            }
            EXPECT_EQ(decoded, c.lat != 0 ? 1u : 0u);
        });
    }
}

TEST(TrimbleGsof, OversizedReportIsDroppedWhole)
{
    // 5 pages of 250 record bytes pass the 1000-byte store: dropped whole,
    // and the store is ready for the next report at once.
    Bytes big;
    while (big.size() < 1200) {
        big = Cat({big, Record(200, Bytes(100, 0x11))});
    }
    const Bytes stream = Cat({Stream(Paginate(3, Cat({LatLonHeight(0.1, 0.2, 0.3), big}), 250)),
                              Stream(Paginate(4, LatLonHeight(0.4, 0.5, 0.6), 250))});
    ForEachFeeding(stream, [](Feed& f) {
        POS_INFO pos{};
        f.gnss.Get_Gnss_Pos(&pos);
        EXPECT_EQ(+pos.lat, 0.4);
        ASSERT_FALSE(f.events.empty());
        EXPECT_EQ(f.events.back().flags, EM_STATUS_POSITION);
        for (size_t i = 0; i + 1 < f.events.size(); ++i) {
            EXPECT_EQ(f.events[i].flags, 0u);
        }
    });
}

// With NMEA decoding on, GSOF reports change nothing.
TEST(TrimbleGsof, IgnoredWhileNmeaIsDecoded)
{
    ForEachFeeding(
        Stream(Paginate(7, FullReportRecords(), 70)),
        [](Feed& f) {
            EXPECT_EQ(f.events, (Events{{0x40, 0}, {0x40, 0}, {0x40, 0}}));
            POS_INFO pos{};
            f.gnss.Get_Gnss_Pos(&pos);
            EXPECT_EQ(+pos.lat, 0.0);
            EXPECT_EQ(+pos.gps_week, 0u);
        },
        [](Feed& f) { f.gnss.Set_GNSS_ParseNmea(true); });
}

// ---- records, decoded by the parser itself ---------------------------------------------

struct Parser {
    Em_ParserTrimble p;
    Parser() { p.m_isTrimble = true; }
    DWORD Packet(const Bytes& packet)
    {
        return p.Decode_Binary(packet.data(), packet.size() >= 3 ? packet[2] : 0, static_cast<DWORD>(packet.size()));
    }
    // One report (pages of up to 200 record bytes); the status word it leaves.
    DWORD Report(const Bytes& records)
    {
        for (const Page& page : Paginate(1, records, 200)) {
            EXPECT_EQ(Packet(GsofPacket(page)), 1u);
        }
        return p.m_status;
    }
};

// The store holds 1000 record bytes: a report of exactly 1000 decodes, one
// of 1001 is dropped.
TEST(TrimbleGsof, StoreHoldsAThousandRecordBytes)
{
    for (size_t total : {size_t{1000}, size_t{1001}}) {
        SCOPED_TRACE(total);
        const Bytes llh = LatLonHeight(0.1, 0.2, 0.3);
        Bytes records = llh;
        while (records.size() < total) {
            const size_t body = std::min<size_t>(200, total - records.size() - 2);
            records = Cat({records, Record(200, Bytes(body, 0x22))});
        }
        ASSERT_EQ(records.size(), total);
        Parser t;
        for (const Page& page : Paginate(5, records, 240)) {
            EXPECT_EQ(t.Packet(GsofPacket(page)), 1u);
        }
        EXPECT_EQ(t.p.m_status, total == 1000 ? EM_STATUS_POSITION : 0u);
        EXPECT_EQ(t.p.m_lat, total == 1000 ? 0.1 : 0.0);
    }
}

TEST(TrimbleGsofRecords, PositionTypeFromTheFlags)
{
    const struct {
        uint8_t flags1;
        uint8_t flags2;
        DWORD posType;
    } rows[] = {
        {0x00, 0, POSTYPE_SINGLE},
        {0x00, 2, POSTYPE_SINGLE},
        {0x00, 1, POSTYPE_DGPS},
        {0x00, 4, POSTYPE_DGPS},
        {0x00, 3, POSTYPE_FLOAT},
        {0x00, 5, POSTYPE_FIXED},
        {0x00, 7, POSTYPE_FIXED},
        {0x00, 6, POSTYPE_SBAS},
        {0x00, 15, POSTYPE_TRIMBLE15},
        {0x00, 8, POSTYPE_UNKNOWN},
        {0x00, 14, POSTYPE_UNKNOWN},
        {0x00, 0x35, POSTYPE_FIXED},  // high bits ignored
        {0x04, 5, POSTYPE_NOFIX},
        {0x14, 5, POSTYPE_NOFIX},
        {0x0C, 5, POSTYPE_FIXED},
    };
    for (const auto& row : rows) {
        Parser t;
        EXPECT_EQ(t.Report(PositionTime(5000, 2000, 3, row.flags1, row.flags2)), EM_STATUS_TIME | EM_STATUS_POSTYPE);
        EXPECT_EQ(t.p.m_posType, row.posType) << int(row.flags1) << " " << int(row.flags2);
        EXPECT_EQ(t.p.m_gpsSecond, 5u);
    }
}

TEST(TrimbleGsofRecords, ReferenceStationNeedsTheEcefPositionOfTheSameReport)
{
    Parser t;
    EXPECT_EQ(t.Report(Cat({Ecef(100, 200, 300), EcefDelta(1, 2, 3)})), EM_STATUS_BASEINFO);
    EXPECT_EQ(+t.p.m_baseInfo.x, 99.0);
    EXPECT_EQ(+t.p.m_baseInfo.y, 198.0);
    EXPECT_EQ(+t.p.m_baseInfo.z, 297.0);

    for (const Bytes& records : {EcefDelta(1, 2, 3), Cat({EcefDelta(1, 2, 3), Ecef(7, 8, 9)})}) {
        EXPECT_EQ(t.Report(records), 0u);
        EXPECT_EQ(+t.p.m_baseInfo.x, 99.0) << "record 6 alone or first changes nothing";
    }
    // The ECEF position of an earlier report does not count.
    EXPECT_EQ(t.Report(Ecef(500, 500, 500)), 0u);
    EXPECT_EQ(t.Report(EcefDelta(1, 1, 1)), 0u);
    EXPECT_EQ(+t.p.m_baseInfo.x, 99.0);
}

TEST(TrimbleGsofRecords, DopsAndPrecisions)
{
    Parser t;
    EXPECT_EQ(t.Report(Dop(3.0f, 1.25f, 2.75f, 4.0f)), EM_STATUS_DOPS);
    EXPECT_EQ(t.p.m_gdop, 5.0);
    EXPECT_EQ(t.p.m_hdop, 1.25);
    EXPECT_EQ(t.Report(Sigma(0.03f, 0.04f, 0.12f, 7.0f)), EM_STATUS_PRECISION);
    EXPECT_NEAR(t.p.m_hPrec, 0.05, 1e-7);
    EXPECT_NEAR(t.p.m_vPrec, 0.12, 1e-7);
    EXPECT_NEAR(t.p.m_rms, 0.0884, 1e-7);  // 0.68 x hypot(0.05, 0.12); the position RMS field is not used
    // Rounded to single precision.
    EXPECT_EQ(t.p.m_hPrec, static_cast<double>(static_cast<float>(t.p.m_hPrec)));
    EXPECT_EQ(t.p.m_rms, static_cast<double>(static_cast<float>(t.p.m_rms)));
}

// Position, precision and time in one report make a complete fix.
TEST(TrimbleGsofRecords, CompleteFixNeedsPositionPrecisionAndTime)
{
    const Bytes time = PositionTime(1000, 2000, 5, 0, 0);
    const Bytes llh = LatLonHeight(0.1, 0.2, 3.0);
    const Bytes sigma = Sigma(0.1f, 0.1f, 0.1f);
    Parser t;
    EXPECT_TRUE(t.Report(Cat({time, llh, sigma})) & EM_STATUS_FULLFIX);
    EXPECT_FALSE(t.Report(Cat({time, llh})) & EM_STATUS_FULLFIX);
    EXPECT_FALSE(t.Report(Cat({llh, sigma})) & EM_STATUS_FULLFIX);
    EXPECT_FALSE(t.Report(Cat({time, sigma})) & EM_STATUS_FULLFIX);
}

TEST(TrimbleGsofRecords, GpsSatelliteDetail)
{
    // A record carries at most 255 bytes: 31 whole entries. Announcing 40
    // takes the 31 it holds.
    std::vector<Sv> full;
    for (uint8_t i = 0; i < 31; ++i) {
        full.push_back({static_cast<uint8_t>(i + 1), 0, 0x40, 30, 100, 172, 0});
    }
    Parser t;
    EXPECT_EQ(t.Report(SvDetail(full, 40)), EM_STATUS_GPS_SAT);
    EXPECT_EQ(t.p.SatTable(EM_SYS_GPS).count, 31u);
    EXPECT_EQ(+t.p.SatTable(EM_SYS_GPS).sat[30].prn, 31);
    EXPECT_EQ(+t.p.SatTable(EM_SYS_GPS).sat[30].snr_l1, 43.0f);  // 172 / 4

    // A count above the entries the record holds: only whole entries.
    const std::vector<Sv> three = {{2, 0, 0, 10, 1, 4, 4}, {3, 0, 0, 11, 2, 8, 8}, {4, 0, 0, 12, 3, 12, 12}};
    Bytes cut = SvDetail(three, 9);
    cut[1] = static_cast<uint8_t>(cut[1] - 3);  // the third entry loses its last three bytes
    cut.resize(cut.size() - 3);
    EXPECT_EQ(t.Report(cut), EM_STATUS_GPS_SAT);
    ASSERT_EQ(t.p.SatTable(EM_SYS_GPS).count, 2u);
    EXPECT_EQ(+t.p.SatTable(EM_SYS_GPS).sat[1].prn, 3);
    EXPECT_EQ(+t.p.SatTable(EM_SYS_GPS).sat[2].prn, 0) << "the rest of the table is refilled empty";

    // No whole entry: the table stays.
    EXPECT_EQ(t.Report(SvDetail({}, 4)), 0u);
    EXPECT_EQ(t.p.SatTable(EM_SYS_GPS).count, 2u);
}

TEST(TrimbleGsofRecords, AllSystemSatelliteDetail)
{
    const std::vector<Sv> sats = {
        {7, 0, 0x40, 50, 90, 200, 160},    // GPS 7
        {33, 0, 0x40, 50, 90, 200, 160},   // GPS number out of range: skipped
        {120, 1, 0x00, 20, 180, 140, 0},   // SBAS 120 -> 56
        {5, 2, 0x40, 60, 270, 180, 100},   // GLONASS 5 -> 42
        {64, 2, 0x40, 60, 270, 180, 100},  // GLONASS 64: skipped
        {3, 5, 0x00, 15, 45, 160, 0},      // BeiDou 3 -> 164
        {40, 5, 0x40, 15, 45, 160, 0},     // BeiDou 40: skipped
        {11, 3, 0x40, 15, 45, 160, 0},     // another system: skipped
    };
    Parser t;
    EXPECT_EQ(t.Report(AllSvDetail(sats)),
              EM_STATUS_GPS_SAT | EM_STATUS_SBAS_SAT | EM_STATUS_GLONASS_SAT | EM_STATUS_BDS_SAT | EM_STATUS_SATUSE);
    const struct {
        int system;
        int32_t prn;
        int32_t elevation;
        uint16_t azimuth;
        float snrL1;
        DWORD used;
    } rows[] = {
        {EM_SYS_GPS, 7, 50, 90, 50.0f, 1},
        {EM_SYS_SBAS, 56, 20, 180, 35.0f, 0},
        {EM_SYS_GLONASS, 42, 60, 270, 45.0f, 1},
        {EM_SYS_BDS, 164, 15, 45, 40.0f, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.system);
        const Em_SatTable& table = t.p.SatTable(row.system);
        ASSERT_EQ(table.count, 1u);
        EXPECT_EQ(+table.sat[0].prn, row.prn);
        EXPECT_EQ(+table.sat[0].elevation, row.elevation);
        EXPECT_EQ(+table.sat[0].azimuth, row.azimuth);
        EXPECT_EQ(+table.sat[0].snr_l1, row.snrL1);
        EXPECT_EQ(+table.sat[0].used, row.used);
    }
    EXPECT_EQ(t.p.m_satUse.tracked, 4u);

    // Only GLONASS this time: the other tables keep their satellites, the
    // tracked count is the new one.
    EXPECT_EQ(t.Report(AllSvDetail({{1, 2, 0, 10, 10, 100, 0}, {2, 2, 0, 10, 10, 100, 0}})),
              EM_STATUS_GLONASS_SAT | EM_STATUS_SATUSE);
    EXPECT_EQ(t.p.SatTable(EM_SYS_GLONASS).count, 2u);
    EXPECT_EQ(+t.p.SatTable(EM_SYS_GLONASS).sat[1].prn, 39);
    EXPECT_EQ(t.p.SatTable(EM_SYS_GPS).count, 1u);
    EXPECT_EQ(t.p.m_satUse.tracked, 2u);

    // Announcing 40 satellites in a record that holds 25 whole entries.
    std::vector<Sv> many;
    for (uint8_t i = 0; i < 25; ++i) {
        many.push_back({static_cast<uint8_t>(i + 1), 0, 0, 10, 10, 100, 0});
    }
    EXPECT_EQ(t.Report(AllSvDetail(many, 40)), EM_STATUS_GPS_SAT | EM_STATUS_SATUSE);
    EXPECT_EQ(t.p.SatTable(EM_SYS_GPS).count, 25u);
    EXPECT_EQ(t.p.m_satUse.tracked, 25u);

    // Decoded only for a board under receivers of other makers.
    Parser own;
    own.p.m_isTrimble = false;
    EXPECT_EQ(own.Report(AllSvDetail(sats)), 0u);
    EXPECT_EQ(own.p.SatTable(EM_SYS_GPS).count, 0u);
}

// ---- records too short for their decoder ----------------------------------------------

// Everything a report can change, copied out for comparison.
struct Model {
    POS_INFO pos;
    Dops dops;
    Precisions prec;
    BASEINFO base;
    SAT_USE use;
    Em_SatTable sats[EM_SYS_COUNT];
};

Model Snapshot(const Em_ParserTrimble& p)
{
    Model m;
    std::memset(&m, 0, sizeof m);
    m.pos.lat = p.m_lat;
    m.pos.lon = p.m_lon;
    m.pos.hgt = p.m_hgt;
    m.pos.pos_type = p.m_posType;
    m.pos.time = p.m_time;
    m.pos.gps_week = p.m_gpsWeek;
    m.pos.gps_second = p.m_gpsSecond;
    m.dops = {p.m_pdop, p.m_hdop, p.m_vdop, p.m_tdop, p.m_gdop};
    m.prec = {p.m_hPrec, p.m_vPrec, p.m_rms};
    m.base = p.m_baseInfo;
    m.use = p.m_satUse;
    std::memcpy(m.sats, p.m_sats, sizeof m.sats);
    return m;
}

bool Same(const Model& a, const Model& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A record whose length byte says one byte less (or more) than its decoder
// reads, with that many data bytes.
Bytes Resized(const Bytes& record, int change)
{
    Bytes r = record;
    r.resize(static_cast<size_t>(static_cast<int>(r.size()) + change), 0xEE);
    r[1] = static_cast<uint8_t>(r.size() - 2);
    return r;
}

Bytes Cut(Bytes b, size_t n)
{
    b.resize(b.size() - n);
    return b;
}

TEST(TrimbleGsofRecords, ShortOrOddRecordsChangeNothing)
{
    const Bytes full = FullReportRecords(0.5);
    const struct {
        const char* legend;
        Bytes records;
    } cases[] = {
        {"position time of 9 bytes", Resized(PositionTime(1, 2, 3, 0, 5), -1)},
        {"position time of 11 bytes", Resized(PositionTime(1, 2, 3, 0, 5), +1)},
        {"latitude, longitude, height of 23 bytes", Resized(LatLonHeight(1, 1, 1), -1)},
        {"ECEF of 23 bytes, then a delta", Cat({Resized(Ecef(9, 9, 9), -1), EcefDelta(1, 1, 1)})},
        {"delta of 23 bytes", Cat({Ecef(9, 9, 9), Resized(EcefDelta(1, 1, 1), -1)})},
        {"DOP of 15 bytes", Resized(Dop(1, 1, 1, 1), -1)},
        {"sigma of 37 bytes", Resized(Sigma(1, 1, 1), -1)},
        {"satellite detail without its count", Record(14, {})},
        {"satellite detail, one entry of 7 bytes", Resized(SvDetail({{3, 0, 0x40, 20, 20, 160, 0}}), -1)},
        {"all-system detail without its count", Record(34, {})},
        {"all-system detail, one entry of 9 bytes", Resized(AllSvDetail({{3, 0, 0x40, 20, 20, 160, 0}}), -1)},
        {"position cut by the end of the report", Cut(LatLonHeight(1, 1, 1), 1)},
        {"a lone type byte", Bytes{2}},
        {"unknown record types", Cat({Record(99, Bytes(24, 0x42)), Record(0, {})})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        Parser t;
        ASSERT_EQ(t.Report(full), kFullReportFlags);
        const Model before = Snapshot(t.p);
        EXPECT_EQ(t.Report(c.records), 0u);
        EXPECT_TRUE(Same(Snapshot(t.p), before));
    }
}

// A short record is skipped by its length byte: the records after it decode.
TEST(TrimbleGsofRecords, RecordsAfterASkippedOneStillDecode)
{
    Parser t;
    EXPECT_EQ(t.Report(Cat({Resized(Dop(1, 1, 1, 1), -1), Record(77, Bytes(5, 1)), LatLonHeight(0.3, 0.2, 0.1)})),
              EM_STATUS_POSITION);
    EXPECT_EQ(t.p.m_lat, 0.3);
    EXPECT_EQ(t.p.m_pdop, 0.0);
}

// ---- packets --------------------------------------------------------------------------------

TEST(TrimblePackets, ResultsByType)
{
    const struct {
        const char* legend;
        Bytes packet;
        DWORD result;
    } cases[] = {
        {"GSOF page", GsofPacket({1, 0, 1, {}}), 1},
        {"GSOF page without its page bytes", Packet(0x40, {1}), 1},
        {"options reply", Packet(0x4B, {10}), 1},
        {"satellite data reply", Packet(0x55, {2, 5}), 1},
        {"0x07", Packet(0x07, {1, 2}), 1},
        {"0x09", Packet(0x09, {}), 1},
        {"0x6E", Packet(0x6E, {0}), 1},
        {"raw data ephemeris", Packet(0x57, {6, 1, 2, 3}), 0},
        {"raw data, other record type", Packet(0x57, {3, 0x11, 0, 0, 1, 2}), 0},
        {"raw data, no data", Packet(0x57, {}), 0},
        {"CMR packet type", Packet(0x93, {1, 2, 3}), 0},
        {"unknown type", Packet(0x41, {1}), 0},
    };
    for (const auto& c : cases) {
        Parser t;
        EXPECT_EQ(t.Packet(c.packet), c.result) << c.legend;
    }
    Parser t;
    t.p.m_status = 0x55;
    const Bytes packet = Packet(0x4B, {10});
    EXPECT_EQ(t.p.Decode_Binary(nullptr, 0x4B, 7), 0u);
    EXPECT_EQ(t.p.Decode_Binary(packet.data(), 0x4B, 0), 0u);
    EXPECT_EQ(t.p.Decode_Binary(packet.data(), 0x4B, 6), 0u) << "length short of the announced data";
    EXPECT_EQ(t.p.m_status, 0x55u);
    EXPECT_EQ(t.p.m_elevMask, 0u);
    // The ephemeris export answers true and writes nothing.
    BYTE buffer[4] = {7, 7, 7, 7};
    int written = -1;
    EXPECT_TRUE(t.p.GetEphemerisData(buffer, sizeof buffer, written));
    EXPECT_TRUE(t.p.GetEphemerisObservations(buffer, sizeof buffer, written));
    EXPECT_EQ(written, -1);
    EXPECT_EQ(buffer[0], 7);
}

TEST(TrimblePackets, ElevationMaskFromTheOptionsReply)
{
    ForEachFeeding(Cat({Packet(0x4B, {13, 0, 7, 1}), Packet(0x4B, {})}), [](Feed& f) {
        EXPECT_EQ(f.events, (Events{{0x4B, EM_STATUS_ELEVMASK}, {0x4B, 0}}));
        EXPECT_EQ(f.gnss.GetInfo_Gnss_ElevMask(), 13u);
    });
}

// ---- PPK recording ---------------------------------------------------------------------------

using TrimblePpk = engine_test::PpkRecording;

TEST_F(TrimblePpk, EphemerisRepliesAppendedWhole)
{
    const Bytes gps = Packet(0x55, Cat({{1, 5}, Bytes(70, 0x31)}));
    const Bytes sat220 = Packet(0x55, {21, 220, 1, 2, 3});
    const Bytes sub9 = Packet(0x55, {9, 0, 4});
    const Bytes sat221 = Packet(0x55, {1, 221, 1});
    const Bytes other = Packet(0x55, {2, 5, 1});
    const Bytes rawEph = Packet(0x57, {6, 0x11, 0, 0, 9, 9, 9});
    const struct {
        const Bytes& packet;
        DWORD flags;
        bool written;
    } rows[] = {{gps, EM_STATUS_EPH, true},
                {sat220, EM_STATUS_EPH, true},
                {sub9, EM_STATUS_EPH, true},
                {sat221, 0, false},
                {other, 0, false},
                {rawEph, 0, true}};
    Parser t;
    Bytes expected;
    for (const auto& row : rows) {
        t.Packet(row.packet);
        EXPECT_EQ(t.p.m_status, row.flags);
        if (row.written) {
            expected = Cat({expected, row.packet});
        }
    }
    EXPECT_EQ(Appended(), expected);

    // Recording off: the reply still raises its bit, nothing is written.
    Em_Record::SetPpkRecording(false, nullptr);
    t.Packet(gps);
    EXPECT_EQ(t.p.m_status, EM_STATUS_EPH);
}

// Measurement bytes with the satellite count at byte 16.
Bytes Measurements(size_t size, uint8_t count)
{
    Bytes m(size);
    for (size_t i = 0; i < size; ++i) {
        m[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    if (size > 16) {
        m[16] = count;
    }
    return m;
}

// The record written: the last page's first 8 bytes, then the measurement bytes.
Bytes RawRecord(const Bytes& lastPage, const Bytes& measurements, size_t length)
{
    Bytes r = Cat({Bytes(lastPage.begin(), lastPage.begin() + 8), measurements});
    r.resize(length);
    return r;
}

TEST_F(TrimblePpk, MeasurementRecordsFromTheirPages)
{
    // Full format: 107 + 84 x 2 = 275 bytes; compact: 27 + 43 x 2 = 113.
    const Bytes full = Measurements(267, 2);
    const Bytes compact = Measurements(150, 2);
    const std::vector<Bytes> fullPages = RawPages(full, 100);              // three pages
    const std::vector<Bytes> compactPages = RawPages(compact, 240, 0x01);  // one page
    ASSERT_EQ(fullPages.size(), 3u);
    const Bytes one = Cat({RawRecord(fullPages[2], full, 275), RawRecord(compactPages[0], compact, 113)});
    Bytes expected;
    ForEachFeeding(
        Cat({fullPages[0], fullPages[1], fullPages[2], compactPages[0]}),
        [&](Feed& f) {
            EXPECT_EQ(f.events, (Events{{0x57, 0}, {0x57, 0}, {0x57, EM_STATUS_OBS}, {0x57, EM_STATUS_OBS}}));
            expected = Cat({expected, one});  // each feeding appends its two records
            EXPECT_EQ(Appended(), expected);
        },
        // An engine object closes the PPK file when it goes: each feeding
        // opens it again (appending).
        [&](Feed&) { ASSERT_TRUE(Reopen()); });
}

// The satellite count can announce more than the pages brought: only the
// bytes held are written, never bytes past the record.
TEST_F(TrimblePpk, CountAnnouncingMoreThanTheRecordHolds)
{
    const Bytes m = Measurements(60, 32);  // announces 107 + 84 x 32 = 2795 bytes
    const std::vector<Bytes> pages = RawPages(m, 40);
    Parser t;
    EXPECT_EQ(t.Packet(pages[0]), 0u);
    EXPECT_EQ(t.Packet(pages[1]), 1u);
    EXPECT_EQ(t.p.m_status, EM_STATUS_OBS);
    EXPECT_EQ(Appended(), RawRecord(pages[1], m, 8 + 60));
}

TEST_F(TrimblePpk, BrokenMeasurementRecordsAreNotWritten)
{
    const Bytes m = Measurements(120, 1);
    const std::vector<Bytes> pages = RawPages(m, 40);  // three pages
    const struct {
        const char* legend;
        std::vector<Bytes> packets;
    } cases[] = {
        {"middle page missing", {pages[0], pages[2]}},
        {"first page missing", {pages[1], pages[2]}},
        {"page repeated", {pages[0], pages[1], pages[1], pages[2]}},
        {"more than 32 satellites", RawPages(Measurements(120, 33), 40)},
        {"too short for the satellite count", RawPages(Measurements(16, 1), 40)},  // no byte 16
        {"page number 0", {Packet(0x57, Cat({{0, 0x00, 9, 0}, m}))}},
        {"page number past the count", {Packet(0x57, Cat({{0, 0x21, 9, 0}, m}))}},
        {"page header only", {Packet(0x57, {0, 0x11, 9})}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        Parser t;
        for (const Bytes& p : c.packets) {
            EXPECT_EQ(t.Packet(p), 0u);
            EXPECT_EQ(t.p.m_status, 0u);
        }
    }
    // The count at byte 16 with 17 measurement bytes is fine when it is 0.
    const Bytes m17 = Measurements(17, 0);
    const std::vector<Bytes> p17 = RawPages(m17, 40);
    Parser t;
    EXPECT_EQ(t.Packet(p17[0]), 1u);
    EXPECT_EQ(Appended(), RawRecord(p17[0], m17, 8 + 17));  // 107 announced, 25 held
}

// Pages past the 2048-byte store drop the record; the next one is whole.
TEST_F(TrimblePpk, OversizedMeasurementRecordIsDropped)
{
    const std::vector<Bytes> big = RawPages(Measurements(9 * 240, 2), 240);
    ASSERT_EQ(big.size(), 9u);
    const Bytes next = Measurements(40, 0);
    Parser t;
    for (const Bytes& p : big) {
        EXPECT_EQ(t.Packet(p), 0u);
    }
    const std::vector<Bytes> nextPages = RawPages(next, 100);
    EXPECT_EQ(t.Packet(nextPages[0]), 1u);
    EXPECT_EQ(Appended(), RawRecord(nextPages[0], next, 48));
}

}  // namespace
