/*
 * Checks the UTF-8/UTF-16 conversions, including surrogate pairs and U+FFFD for malformed input.
 * It also checks that number parsing and formatting keep the dot whatever LC_NUMERIC is.
 */
#include <clocale>
#include <gtest/gtest.h>

#include "platform/text.h"

using namespace tessary;

TEST(Utf, RoundTripsBmpAndSupplementaryCharacters)
{
    // U+4E2D (3 bytes), U+1F600 (4 bytes, a surrogate pair in UTF-16).
    const std::string utf8 = "A\xE4\xB8\xAD\xF0\x9F\x98\x80";
    std::u16string wide = Utf8ToUtf16(utf8);
    // A, U+4E2D and the two surrogate halves of U+1F600 make 4 units.
    ASSERT_EQ(wide.size(), 4u);
    EXPECT_EQ(wide[0], u'A');
    EXPECT_EQ(wide[1], 0x4E2D);
    EXPECT_EQ(wide[2], 0xD83D);
    EXPECT_EQ(wide[3], 0xDE00);
    EXPECT_EQ(Utf16ToUtf8(wide), utf8);
}

TEST(Utf, MalformedInputBecomesReplacementCharacters)
{
    struct Case {
        const char* legend;
        std::string bytes;
        size_t units;
    } cases[] = {
        {"lone continuation byte", "\x80", 1},
        {"truncated 3-byte form", "\xE4\xB8", 2},
        {"overlong slash", "\xC0\xAF", 2},
        {"encoded surrogate", "\xED\xA0\x80", 3},
        {"past U+10FFFF", "\xF4\x90\x80\x80", 4},
    };
    // In each case every malformed byte becomes its own U+FFFD, so the unit count equals the byte
    // count.
    for (const auto& c : cases) {
        std::u16string wide = Utf8ToUtf16(c.bytes);
        EXPECT_EQ(wide.size(), c.units) << c.legend;
        for (char16_t u : wide)
            EXPECT_EQ(u, 0xFFFD) << c.legend;
    }
    // A lone high surrogate also becomes U+FFFD in UTF-8.
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(Numbers, IgnoreTheProcessLocale)
{
    // A locale with a decimal comma, when the machine has one; the C locale
    // behaviour must hold either way.
    const char* old = std::setlocale(LC_ALL, nullptr);
    std::string saved = old ? old : "C";
    bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    size_t used = 0;
    EXPECT_DOUBLE_EQ(ParseDouble("3150.7845,N", &used), 3150.7845);
    // Parsing stops at the comma, so 9 characters are used.
    EXPECT_EQ(used, 9u);
    EXPECT_EQ(FormatNarrow("%.3f", 1.5), "1.500");
    std::setlocale(LC_ALL, saved.c_str());
    (void)switched;
}

TEST(Numbers, ParseIntSaturatesAndReportsDigits)
{
    size_t used = 0;
    EXPECT_EQ(ParseInt(" -42,", &used), -42);
    // The leading space counts towards the 4 characters used.
    EXPECT_EQ(used, 4u);
    // Out-of-range values clamp to the int32 limits instead of wrapping.
    EXPECT_EQ(ParseInt("99999999999999"), INT32_MAX);
    EXPECT_EQ(ParseInt("-99999999999999"), INT32_MIN);
    EXPECT_EQ(ParseInt("", &used), 0);
    EXPECT_EQ(used, 0u);
}
