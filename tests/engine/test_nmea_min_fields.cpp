// The smallest NMEA sentences each dispatch hands to its decoder: a sentence
// with fewer fields than its row allows is taken as known (1) but changes
// nothing; one at the minimum is decoded. Run over the base dispatch (used
// by the NovAtel, Hemisphere, Unicore and own boards), the u-blox dispatch,
// the Trimble dispatch and the NovAtel satellites-in-view decoders.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "engine/common/Em_ParserCommon.h"
#include "engine/novatel/Em_ParserNovatel.h"
#include "engine/trimble/Em_ParserTrimble.h"
#include "tests/engine/test_nmea_util.h"

using namespace nmea_test;

namespace {

using MakeParser = std::function<std::unique_ptr<Em_Parser>()>;

std::unique_ptr<Em_Parser> MakeBase() { return std::make_unique<NmeaOnlyParser>(); }
std::unique_ptr<Em_Parser> MakeUblox() { return std::make_unique<Em_ParserCommon>(); }
std::unique_ptr<Em_Parser> MakeTrimble()
{
    auto p = std::make_unique<Em_ParserTrimble>();
    p->m_isTrimble = true;
    return p;
}
std::unique_ptr<Em_Parser> MakeNovatel() { return std::make_unique<Em_ParserNovatel>(); }

DWORD Feed(Em_Parser& p, LONG id, const std::string& text)
{
    return p.Parse_Nmea(id, reinterpret_cast<const BYTE*>(text.data()), static_cast<int>(text.size()));
}

// What a decoder may change: the satellite tables, the sentence-set bits and
// the GST statistics. The status word is cleared by every sentence.
struct Snapshot {
    Em_SatTable sats[EM_SYS_COUNT];
    DWORD nmeaSet;
    double rms;
    double latErr;

    explicit Snapshot(const Em_Parser& p) : nmeaSet(p.m_nmeaSet), rms(p.m_rms), latErr(p.m_latErr)
    {
        std::memcpy(sats, p.m_sats, sizeof sats);
    }
    bool operator==(const Snapshot& o) const
    {
        return std::memcmp(sats, o.sats, sizeof sats) == 0 && nmeaSet == o.nmeaSet && rms == o.rms &&
               latErr == o.latErr;
    }
};

// The first n comma-separated fields of `fields` after the sentence id.
std::string FirstFields(const std::string& id, const std::string& fields, int n)
{
    std::string body = id;
    size_t pos = 0;
    for (int i = 0; i < n; ++i) {
        const size_t comma = fields.find(',', pos);
        body += "," + fields.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        if (comma == std::string::npos)
            break;
        pos = comma + 1;
    }
    return body;
}

struct FieldCase {
    const char* legend;
    MakeParser make;
    LONG number;         // sentence number
    const char* id;      // sentence id as sent
    const char* before;  // a whole sentence decoded first
    const char* probe;   // fields of the probe, cut to 0..kMaxProbe
    int minFields;       // the fewest fields that are decoded
};

constexpr int kMaxProbe = 11;

// Probes: message 1 of 1, two satellites in view; the table filled before
// holds three others, so a decoded probe always leaves a different table.
const FieldCase kFieldCases[] = {
    {"base GPS GSV",
     MakeBase,
     31,
     "GPGSV",
     "1,1,03,01,30,50,40,02,31,51,41,03,32,52,42",
     "1,1,02,05,40,100,35,12,20,200,42",
     7},
    {"base GLONASS GSV",
     MakeBase,
     44,
     "GLGSV",
     "1,1,03,66,30,50,40,67,31,51,41,68,32,52,42",
     "1,1,02,65,40,100,35,72,20,200,42",
     7},
    {"base BDS GSV",
     MakeBase,
     128,
     "BDGSV",
     "1,1,03,01,30,50,40,02,31,51,41,03,32,52,42",
     "1,1,02,05,40,100,35,12,20,200,42",
     7},
    {"base GGA",
     MakeBase,
     25,
     "GPGGA",
     "123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,",
     "092750.000,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2",
     0},
    {"base GSA", MakeBase, 29, "GPGSA", "A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1", "M,2,01,02,03,04,05,06,07,08,09", 0},
    {"base RMC",
     MakeBase,
     33,
     "GPRMC",
     "123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W",
     "092750,A,5321.6802,N,00630.3372,W,1.5,90.0,150394,0.1,E",
     0},

    {"u-blox GPS GSV",
     MakeUblox,
     31,
     "GPGSV",
     "1,1,03,01,30,50,40,02,31,51,41,03,32,52,42",
     "1,1,02,05,40,100,35,12,20,200,42",
     7},
    {"u-blox GLONASS GSV",
     MakeUblox,
     44,
     "GLGSV",
     "1,1,03,66,30,50,40,67,31,51,41,68,32,52,42",
     "1,1,02,65,40,100,35,72,20,200,42",
     3},
    {"u-blox BDS GSV",
     MakeUblox,
     128,
     "BDGSV",
     "1,1,03,01,30,50,40,02,31,51,41,03,32,52,42",
     "1,1,02,05,40,100,35,12,20,200,42",
     3},
    {"u-blox GGA",
     MakeUblox,
     25,
     "GPGGA",
     "123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,",
     "092750.000,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2",
     0},

    {"Trimble GPS GSV",
     MakeTrimble,
     31,
     "GPGSV",
     "1,1,03,01,30,50,40,02,31,51,41,03,32,52,42",
     "1,1,02,05,40,100,35,12,20,200,42",
     7},
    {"Trimble GLONASS GSV",
     MakeTrimble,
     44,
     "GLGSV",
     "1,1,03,66,30,50,40,67,31,51,41,68,32,52,42",
     "1,1,02,65,40,100,35,72,20,200,42",
     7},
    {"Trimble BDS GSV",
     MakeTrimble,
     128,
     "BDGSV",
     "1,1,03,98,30,50,40,99,31,51,41,100,32,52,42",
     "1,1,02,101,40,100,35,105,20,200,42",
     7},
    {"Trimble BDS talker GSV",
     MakeTrimble,
     129,
     "GBDGSV",
     "1,1,03,01,30,50,40,02,31,51,41,03,32,52,42",
     "1,1,02,05,40,100,35,12,20,200,42",
     7},
    {"Trimble Galileo GSV",
     MakeTrimble,
     130,
     "GAGSV",
     "1,1,03,01,30,50,40,02,31,51,41,03,32,52,42",
     "1,1,02,05,40,100,35,12,20,200,42",
     7},
    {"Trimble GSA",
     MakeTrimble,
     29,
     "GPGSA",
     "A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1",
     "M,2,01,02,03,04,05,06,07,08,09",
     0},

    {"NovAtel GPS GSV",
     MakeNovatel,
     31,
     "GPGSV",
     "1,1,03,01,30,50,40,02,31,51,41,03,32,52,42",
     "1,1,02,05,40,100,35,12,20,200,42",
     7},
    {"NovAtel GLONASS GSV",
     MakeNovatel,
     44,
     "GLGSV",
     "1,1,03,66,30,50,40,67,31,51,41,68,32,52,42",
     "1,1,02,65,40,100,35,72,20,200,42",
     7},
    {"NovAtel BDS GSV",
     MakeNovatel,
     128,
     "BDGSV",
     "1,1,03,01,30,50,40,02,31,51,41,03,32,52,42",
     "1,1,02,05,40,100,35,12,20,200,42",
     7},
};

TEST(NmeaMinimumFields, FewerFieldsThanTheRowAllowsChangeNothing)
{
    for (const FieldCase& c : kFieldCases) {
        for (int n = 0; n <= kMaxProbe; ++n) {
            std::unique_ptr<Em_Parser> p = c.make();
            p->m_decodeNmea = true;
            const Snapshot fresh(*p);
            ASSERT_EQ(Feed(*p, c.number, Sentence(std::string(c.id) + "," + c.before)), 1u) << c.legend;
            const Snapshot before(*p);
            ASSERT_TRUE(!(before == fresh) || p->GetStatusFlags() != 0)
                << c.legend << ": the sentence decoded first changed nothing";

            const std::string probe = Sentence(FirstFields(c.id, c.probe, n));
            EXPECT_EQ(Feed(*p, c.number, probe), 1u) << c.legend << ", " << n << " fields";
            const bool decoded = !(Snapshot(*p) == before) || p->GetStatusFlags() != 0;
            EXPECT_EQ(decoded, n >= c.minFields) << c.legend << ", " << n << " fields: " << probe;
        }
    }
}

// GST is measured in characters: a sentence of fewer than seven (no more
// than the "$GPGST" id) is refused, whatever its commas.
TEST(NmeaMinimumFields, GstNeedsSevenCharacters)
{
    const struct {
        const char* legend;
        MakeParser make;
        LONG number;
    } parsers[] = {
        {"base GPS GST", MakeBase, 30},
        {"base combined GST", MakeBase, 56},
        {"u-blox GPS GST", MakeUblox, 30},
        {"u-blox combined GST", MakeUblox, 56},
        {"Trimble GPS GST", MakeTrimble, 30},
        {"Trimble combined GST", MakeTrimble, 56},
        {"NovAtel GPS GST", MakeNovatel, 30},
    };
    const struct {
        const char* text;
        bool decoded;
    } probes[] = {
        {"$", false},
        {"$GPGS", false},
        {"$GPGST", false},
        {"$,,,,,", false},
        {"$GPGST,", true},
        {"$GPGST\r", true},
        {"$GPGST*", true},
        {"$GPGST,1", true},
        {"$GPGST,1,,,,,,,", true},
    };
    for (const auto& parser : parsers) {
        for (const auto& probe : probes) {
            std::unique_ptr<Em_Parser> p = parser.make();
            p->m_decodeNmea = true;
            ASSERT_EQ(Feed(*p, parser.number, Sentence("GPGST,172814.0,0.8,,,,0.3,0.4,0.9")), 1u) << parser.legend;
            ASSERT_EQ(p->m_rms, 0.8) << parser.legend;
            const Snapshot before(*p);
            EXPECT_EQ(Feed(*p, parser.number, probe.text), 1u) << parser.legend << ": " << probe.text;
            EXPECT_EQ(!(Snapshot(*p) == before), probe.decoded) << parser.legend << ": " << probe.text;
        }
    }
}

}  // namespace

namespace {

// A row's field minimum counts fields exactly as the decoders' splitter does.
TEST(NmeaMinimumFields, CountedAsTheSplitterCounts)
{
    const std::string texts[] = {
        "",
        "$GPGSV",
        "$GPGSV,",
        "$GPGSV,1,1,01,05,40,083,46*70\r\n",
        "$GPGSV*70,1,2,3",
        "$GPGSV,1,2\r,3,4",
        "$GPGSV,1,2\n,3,4",
        ",,,,",
        std::string("$GPGSV") + std::string(70, ','),
        std::string("$GPGSV,1") + std::string(3, '\0') + ",2,3*00",
    };
    for (const std::string& text : texts) {
        const int count = Em_NmeaFields(text).Count();
        for (int n = 0; n <= Em_NmeaFields::kMaxFields + 2; ++n)
            EXPECT_EQ(Em_NmeaMinimum::Fields(n).MetBy(text), count >= n) << "\"" << text << "\", " << n << " fields";
        EXPECT_TRUE(Em_NmeaMinimum::Any().MetBy(text));
        EXPECT_EQ(Em_NmeaMinimum::Chars(7).MetBy(text), text.size() >= 7);
    }
}

}  // namespace
