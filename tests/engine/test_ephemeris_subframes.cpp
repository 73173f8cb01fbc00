// Three subframes in a row, as the raw ephemeris logs of the NovAtel and own
// boards carry them, into one ephemeris: only a complete, consistent set of
// subframes 1, 2 and 3 counts.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/Em_Ephemeris.h"
#include "tests/engine/novatel_log_builder.h"

using namespace Tessary2011::VnParse;
using novatel_test::Bytes;
using novatel_test::Subframes;

namespace {

constexpr size_t kFirstSubframe = 12;  // after PRN, reference week and seconds

TEST(EphemerisSubframes, OnlyAllThreeWithOneIssueOfDataCount)
{
    Subframes inOrder;
    Subframes otherIssue;
    otherIssue.iode3 = 0x2C;
    Subframes almanacPage;
    almanacPage.id3 = 4;
    Subframes twiceTwo;
    twiceTwo.id3 = 2;
    const struct {
        const char* legend;
        Subframes s;
        bool complete;
    } cases[] = {
        {"subframes 1, 2, 3", inOrder, true},
        {"subframe 3 of another issue of data", otherIssue, false},
        {"an almanac page in place of subframe 3", almanacPage, false},
        {"subframe 2 twice", twiceTwo, false},
    };
    for (const auto& c : cases) {
        const Bytes body = novatel_test::RawEphemBody(5, c.s);
        em_eph_t eph{};
        EXPECT_EQ(Gnss_DecodeEphemerisSubframes(body.data() + kFirstSubframe, &eph), c.complete) << c.legend;
        if (c.complete) {
            EXPECT_EQ(eph.iode, 0x2D) << c.legend;
            EXPECT_EQ(eph.iodc, 0x12D) << c.legend;
            EXPECT_DOUBLE_EQ(eph.A, 5153.5 * 5153.5) << c.legend;
            EXPECT_EQ(eph.toes, 5400.0 * 16) << c.legend;
        }
    }
}

// Subframe 3 is checked against the issues of data of subframes 1 and 2, so
// it must come after them.
TEST(EphemerisSubframes, SubframeThreeBeforeTheOthersIsNotComplete)
{
    Bytes body = novatel_test::RawEphemBody(5, Subframes());
    std::swap_ranges(body.begin() + kFirstSubframe,
                     body.begin() + kFirstSubframe + GPS_SUBFRAME_BYTES,
                     body.begin() + kFirstSubframe + 2 * GPS_SUBFRAME_BYTES);
    em_eph_t eph{};
    EXPECT_FALSE(Gnss_DecodeEphemerisSubframes(body.data() + kFirstSubframe, &eph));
}

TEST(EphemerisSubframes, MissingInputIsRefused)
{
    const Bytes body = novatel_test::RawEphemBody(5, Subframes());
    em_eph_t eph{};
    EXPECT_FALSE(Gnss_DecodeEphemerisSubframes(nullptr, &eph));
    EXPECT_FALSE(Gnss_DecodeEphemerisSubframes(body.data() + kFirstSubframe, nullptr));
}

}  // namespace
