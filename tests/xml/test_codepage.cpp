// Code-page conversion of the platform layer: the system code page setting,
// both directions, counting, lost characters.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/codepage.h"

namespace {

// Restores the system code page setting after a test.
class SystemCodePage : public testing::Test {
protected:
    void TearDown() override
    {
        tessary::SetSystemCodePage(0);
        unsetenv("TESSARY_ACP");
    }
};

}  // namespace

TEST_F(SystemCodePage, DefaultEnvironmentAndOverride)
{
    unsetenv("TESSARY_ACP");
    EXPECT_EQ(936u, GetACP());
    setenv("TESSARY_ACP", "65001", 1);
    EXPECT_EQ(65001u, GetACP());
    setenv("TESSARY_ACP", "junk", 1);
    EXPECT_EQ(936u, GetACP());
    tessary::SetSystemCodePage(1252);
    EXPECT_EQ(1252u, GetACP());
    // CP_ACP converts through the setting.
    char16_t wide[2] = {};
    ASSERT_EQ(1, MultiByteToWideChar(CP_ACP, 0, "\xE9", 1, wide, 2));
    EXPECT_EQ(u'\u00e9', wide[0]);
}

TEST(CodePage, MultiByteToWideChar)
{
    struct Case {
        const char* legend;
        UINT codePage;
        const char* bytes;
        int length;
        std::u16string wide;
    } cases[] = {
        {"GBK", 936, "\xD6\xD0\xCE\xC4", 4, u"\u4e2d\u6587"},
        {"UTF-8", CP_UTF8, "\xE2\x82\xAC", 3, u"\u20ac"},
        {"windows-1252 euro", 1252, "\x80", 1, u"\u20ac"},
        {"Big5", 950, "\xA4\xA4", 2, u"\u4e2d"},
        {"Shift_JIS", 932, "\x82\xA0", 2, u"\u3042"},
        {"invalid UTF-8 byte becomes U+FFFD",
         CP_UTF8,
         "a\xFF"
         "b",
         3,
         u"a\ufffd"
         u"b"},
        {"cut GBK pair at the end", 936, "a\xD6", 2, u"a\ufffd"},
        {"terminator counted with -1", CP_UTF8, "ab", -1, std::u16string(u"ab\0", 3)},
    };
    for (const Case& c : cases) {
        int needed = MultiByteToWideChar(c.codePage, 0, c.bytes, c.length, nullptr, 0);
        ASSERT_EQ(static_cast<int>(c.wide.size()), needed) << c.legend;
        std::u16string out(static_cast<size_t>(needed), u'\0');
        ASSERT_EQ(needed, MultiByteToWideChar(c.codePage, 0, c.bytes, c.length, out.data(), needed)) << c.legend;
        EXPECT_EQ(c.wide, out) << c.legend;
    }
    char16_t small[1];
    EXPECT_EQ(0, MultiByteToWideChar(936, 0, "\xD6\xD0\xCE\xC4", 4, small, 1));
    EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xFF", 1, small, 1));
    EXPECT_EQ(0, MultiByteToWideChar(12345, 0, "a", 1, small, 1));
}

TEST(CodePage, WideCharToMultiByte)
{
    char out[16] = {};
    BOOL lost = TRUE;
    ASSERT_EQ(4, WideCharToMultiByte(936, 0, u"\u4e2d\u6587", 2, out, 16, nullptr, &lost));
    EXPECT_EQ(0, std::memcmp(out, "\xD6\xD0\xCE\xC4", 4));
    EXPECT_FALSE(lost);

    ASSERT_EQ(3, WideCharToMultiByte(1252, 0, u"a\u4e2db", 3, out, 16, nullptr, &lost));
    EXPECT_EQ(0, std::memcmp(out, "a?b", 3));
    EXPECT_TRUE(lost);

    ASSERT_EQ(2, WideCharToMultiByte(1252, 0, u"a\U0001F600", 3, out, 16, "#", &lost));  // one default for the pair
    EXPECT_EQ(0, std::memcmp(out, "a#", 2));

    // UTF-8 accepts no lost-character report, as on the original platform.
    EXPECT_EQ(0, WideCharToMultiByte(CP_UTF8, 0, u"a", 1, out, 16, nullptr, &lost));
    // A lone surrogate becomes U+FFFD in UTF-8.
    const char16_t lone[] = {u'a', 0xD800, u'b'};
    ASSERT_EQ(5, WideCharToMultiByte(CP_UTF8, 0, lone, 3, out, 16, nullptr, nullptr));
    EXPECT_EQ(0,
              std::memcmp(out,
                          "a\xEF\xBF\xBD"
                          "b",
                          5));
    // Counting and a destination that is too small.
    EXPECT_EQ(6, WideCharToMultiByte(CP_UTF8, 0, u"\u4e2d\u6587", 2, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(0, WideCharToMultiByte(CP_UTF8, 0, u"\u4e2d\u6587", 2, out, 5, nullptr, nullptr));
}
