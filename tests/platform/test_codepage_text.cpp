// The string pair over the code-page conversion: UTF-16 <-> bytes of a
// code page, and the system code page's short forms. Expected bytes are the
// code pages' published tables (GBK: 中 D6D0, 文 CEC4; windows-1252: é E9).
#include <gtest/gtest.h>

#include <string>

#include "platform/codepage.h"

namespace {

class SystemCodePage : public ::testing::Test {
protected:
    void SetUp() override { tessary::SetSystemCodePage(936); }
    void TearDown() override { tessary::SetSystemCodePage(0); }
};

TEST_F(SystemCodePage, WideToBytesAndBack)
{
    const struct {
        const char* legend;
        UINT codePage;
        std::u16string wide;
        std::string bytes;
    } cases[] = {
        {"system code page", CP_ACP, u"\u4e2d\u6587 RTK", "\xD6\xD0\xCE\xC4 RTK"},
        {"GBK by number", 936, u"\u4e2d", "\xD6\xD0"},
        {"UTF-8", CP_UTF8, u"\u4e2d", "\xE4\xB8\xAD"},
        {"Western European", 1252, u"caf\u00e9", "caf\xE9"},
        {"empty", CP_ACP, u"", ""},
    };
    for (const auto& c : cases) {
        std::string bytes = "left over";
        EXPECT_TRUE(tessary::WideToCodePage(c.wide, bytes, c.codePage)) << c.legend;
        EXPECT_EQ(bytes, c.bytes) << c.legend;
        std::u16string wide = u"left over";
        EXPECT_TRUE(tessary::CodePageToWide(c.bytes, wide, c.codePage)) << c.legend;
        EXPECT_EQ(wide, c.wide) << c.legend;
    }
    EXPECT_EQ(tessary::ToSystemCodePage(u"\u4e2d\u6587"), "\xD6\xD0\xCE\xC4");
    EXPECT_EQ(tessary::FromSystemCodePage("\xD6\xD0\xCE\xC4"), u"\u4e2d\u6587");
}

TEST_F(SystemCodePage, WhatTheCodePageCannotHoldOrDecode)
{
    std::string bytes;
    EXPECT_TRUE(tessary::WideToCodePage(u"a\u4e2db", bytes, 1252));
    EXPECT_EQ(bytes, "a?b");
    std::u16string wide;
    EXPECT_TRUE(tessary::CodePageToWide("a\xFF", wide, CP_UTF8));
    EXPECT_EQ(wide, u"a\uFFFD");

    // A code page the platform does not know: false, nothing kept, and the
    // short forms give the empty text.
    std::string kept(1, 'x');
    EXPECT_FALSE(tessary::WideToCodePage(u"a", kept, 12345));
    EXPECT_TRUE(kept.empty());
    std::u16string keptWide(1, u'x');
    EXPECT_FALSE(tessary::CodePageToWide("a", keptWide, 12345));
    EXPECT_TRUE(keptWide.empty());
    tessary::SetSystemCodePage(12345);
    EXPECT_EQ(tessary::ToSystemCodePage(u"a"), "");
    EXPECT_EQ(tessary::FromSystemCodePage("a"), u"");
}

}  // namespace
