// Values and bytes as the receiver core produces them: command lines typed
// as text or hexadecimal, and the conversions of engine values (radians to
// degrees, NaN rules, the 99.0 limit, the profile's scale).
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "service/BoardCommandLine.h"
#include "service/ReceiverValueRules.h"

using Tessary2011::VnParse::Dops;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Renders bytes as upper-case two-digit hexadecimal joined by single blanks, so "\x02\xA2" becomes
// "02 A2". Empty input gives an empty string, which is what the "sends nothing" row compares
// against.
std::string Hex(const std::string& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : bytes) {
        if (!out.empty())
            out += ' ';
        // The high nibble comes first: for 0xA2, 0xA2 >> 4 = 10 gives 'A' and 0xA2 & 15 = 2 gives
        // '2'.
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// HexCommandBytes is expected to read digits in pairs, with small and capital letters counting
// alike. Blanks and tabs are skipped, and a trailing unpaired digit is dropped, so "123" yields
// only 0x12 and "F" yields no byte at all.
TEST(HexCommandLine, PairsOfDigitsBecomeBytes)
{
    struct Case {
        const char* legend;
        std::u16string line;
        const char* bytes;
    } cases[] = {
        {"Trimble initialisation packet", u"02 00 A2 02 1A 02 C0 03", "02 00 A2 02 1A 02 C0 03"},
        {"small letters count like capitals", u"2a", "2A"},
        {"every small letter", u"ab cd ef AB CD EF", "AB CD EF AB CD EF"},
        {"no blanks needed", u"0A0b", "0A 0B"},
        {"odd last character dropped", u"123", "12"},
        {"single character sends nothing", u"F", ""},
        {"tabs and runs of blanks ignored", u"  01\t02   03 ", "01 02 03"},
        {"all digits", u"0123456789", "01 23 45 67 89"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Hex(HexCommandBytes(c.line)), c.bytes) << c.legend;
    }
}

// Only the four typed characters backslash, r, backslash, n become CR LF. A lone "\n" stays as
// typed, nothing is appended to a line without the escape, and the rest of the text, "%" included,
// passes byte for byte.
TEST(TextCommandLine, EscapedLineEndBecomesCrLf)
{
    struct Case {
        const char* legend;
        std::u16string line;
        std::string bytes;
    } cases[] = {
        {"escaped CR LF at the end", u"LOG COM1 GPGGA ONTIME 1\\r\\n", "LOG COM1 GPGGA ONTIME 1\r\n"},
        {"no line end added", u"UNLOGALL", "UNLOGALL"},
        {"escape in the middle", u"A\\r\\nB", "A\r\nB"},
        {"lone \\n left as typed", u"A\\nB", "A\\nB"},
        {"two escapes", u"\\r\\n\\r\\n", "\r\n\r\n"},
        {"percent sign unchanged", u"$JASC,GPGGA,1%", "$JASC,GPGGA,1%"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextCommandBytes(c.line), c.bytes) << c.legend;
    }
}

// The system code page is process-wide state. The test sets 936, then UTF-8, and finally sets it
// back to 0 so later tests do not run under either page.
TEST(TextCommandLine, SentInTheSystemCodePage)
{
    tessary::SetSystemCodePage(936);
    // U+4E2D in GBK is D6 D0.
    EXPECT_EQ(Hex(TextCommandBytes(u"\u4e2d")), "D6 D0");
    tessary::SetSystemCodePage(CP_UTF8);
    EXPECT_EQ(Hex(TextCommandBytes(u"\u4e2d")), "E4 B8 AD");
    tessary::SetSystemCodePage(0);
}

// Latitude and longitude go in as radians built from degrees and minutes. Back in degrees they
// give 31 + 13.824996/60 = 31.2304166 and 121 + 28.425848/60 = 121.4737641, which the checks
// compare to within 1e-6.
TEST(ReportedValues, PositionInDegreesNaNLatitudeZeroesAll)
{
    // 31 deg 13.824996 min N, 121 deg 28.425848 min E (the demo rover).
    double lat = (31.0 + 13.824996 / 60.0) * M_PI / 180.0;
    double lon = (121.0 + 28.425848 / 60.0) * M_PI / 180.0;
    ReportedPosition p = ReportPosition(lat, lon, 22.385);
    EXPECT_NEAR(p.latitude, 31.2304166, 1e-6);
    EXPECT_NEAR(p.longitude, 121.4737641, 1e-6);
    EXPECT_DOUBLE_EQ(p.height, 22.385);

    // A NaN latitude alone zeroes all three reported values, even though the longitude and height
    // given here are valid numbers.
    ReportedPosition nan = ReportPosition(kNaN, lon, 22.385);
    EXPECT_EQ(nan.latitude, 0.0);
    EXPECT_EQ(nan.longitude, 0.0);
    EXPECT_EQ(nan.height, 0.0);

    // Course is also converted from radians: pi gives 180 degrees.
    EXPECT_NEAR(ReportCourse(M_PI), 180.0, 1e-12);
}

// Each precision is clamped at 99 first, and only the horizontal one is multiplied by the scale.
// So 150 becomes 99 and then 198 horizontally, while the vertical value stays at 99. With scale 2,
// a horizontal 0.5 becomes 1.0 and a vertical 0.7 is unchanged. NaN gives 0 either way.
TEST(ReportedValues, PrecisionsClampedThenHorizontalScaled)
{
    struct Case {
        const char* legend;
        double h, v, scale;
        double outH, outV;
    } cases[] = {
        {"both above the limit, scale 2", 150.0, 150.0, 2.0, 198.0, 99.0},
        {"within the limit, scale 2", 0.5, 0.7, 2.0, 1.0, 0.7},
        {"exactly the limit", 99.0, 99.0, 1.0, 99.0, 99.0},
        {"NaN gives 0", kNaN, kNaN, 3.0, 0.0, 0.0},
        {"scale 1 leaves values", 0.019, 0.024, 1.0, 0.019, 0.024},
    };
    for (const auto& c : cases) {
        ReportedPrecision p = ReportPrecision(c.h, c.v, c.scale);
        EXPECT_DOUBLE_EQ(p.horizontal, c.outH) << c.legend;
        EXPECT_DOUBLE_EQ(p.vertical, c.outV) << c.legend;
    }
}

// A NaN HDOP zeroes PDOP, HDOP and VDOP together but leaves TDOP and GDOP as read. The 99 limit,
// checked with the second record, also applies only to the first three values.
TEST(ReportedValues, DopsClampedNaNHdopZeroesThree)
{
    Dops nanHdop{3.0, kNaN, 2.0, 1.5, 4.0};
    Dops d = ReportDops(nanHdop);
    EXPECT_EQ(d.pdop, 0.0);
    EXPECT_EQ(d.hdop, 0.0);
    EXPECT_EQ(d.vdop, 0.0);
    EXPECT_EQ(d.tdop, 1.5);
    EXPECT_EQ(d.gdop, 4.0);

    Dops high{150.0, 120.0, 100.0, 500.0, 600.0};
    d = ReportDops(high);
    EXPECT_EQ(d.pdop, 99.0);
    EXPECT_EQ(d.hdop, 99.0);
    EXPECT_EQ(d.vdop, 99.0);
    EXPECT_EQ(d.tdop, 500.0);  // TDOP and GDOP as read
    EXPECT_EQ(d.gdop, 600.0);
}

}  // namespace
