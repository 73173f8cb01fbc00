// Encoding names, UTF-8 checking, declarations and the text converter.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/codepage.h"
#include "tests/xml/xml_test_util.h"
#include "xml/XmlEncoding.h"

// An empty or null name gives 0. A name the table does not hold gives -1, and so does a 100-unit
// name. Several aliases, such as "unicode", "ucs-2" and "utf-16le", reach the same code page.
TEST(XmlEncodingNames, CodePageOf)
{
    struct Case {
        const char16_t* name;
        int32_t codePage;
    } cases[] = {
        {u"", 0},
        {u"UTF-8", 65001},
        {u"utf-8", 65001},
        {u"Utf-16", 1200},
        {u"utf-16le", 1200},
        {u"unicode", 1200},
        {u"ucs-2", 1200},
        {u"utf-16be", 1201},
        {u"utf-7", 65000},
        {u"us-ascii", 20127},
        {u"ISO-8859-1", 28591},
        {u"windows-1252", 1252},
        {u"GB2312", 936},
        {u"gbk", 936},
        {u"gb18030", 54936},
        {u"big5", 950},
        {u"Shift_JIS", 932},
        {u"euc-kr", 51949},
        {u"UTF-32", 65005},
        {u"UTF-32BE", 65005},
        {u"utf-32", 12000},
        {u"latin1", 28591},
        {u"koi8-r", 20866},
        {u"ks_c_5601-1987", 949},
        {u"no-such-charset", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.codePage, XmlCodePageOf(c.name)) << U8(c.name);
    EXPECT_EQ(0, XmlCodePageOf(nullptr));
    std::u16string longName(100, u'a');
    EXPECT_EQ(-1, XmlCodePageOf(longName.c_str()));
}

// Each name must map to a positive code page that the platform's IsValidCodePage accepts, so that
// no table entry names a code page the conversions cannot use.
TEST(XmlEncodingNames, EveryCharsetTableCodePageConverts)
{
    // Each name the table knows must reach a code page the platform converts.
    const char16_t* names[] = {u"utf-8",        u"utf-16",      u"utf-16be",    u"utf-7",   u"us-ascii",
                               u"iso-8859-2",   u"koi8-u",      u"gb2312",      u"gb18030", u"big5",
                               u"shift_jis",    u"euc-jp",      u"euc-kr",      u"ibm437",  u"macintosh",
                               u"windows-1251", u"iso-2022-jp", u"iso-2022-kr", u"ibm037",  u"tis-620"};
    for (const char16_t* name : names) {
        int32_t cp = XmlCodePageOf(name);
        ASSERT_GT(cp, 0) << U8(name);
        EXPECT_TRUE(IsValidCodePage(static_cast<UINT>(cp))) << U8(name) << " " << cp;
    }
}

// XmlCodePageLacksLossFlag gives 1 for each code page in the first list. It gives 0 for the second
// list, which includes 0 and the neighbours 57001 and 57012.
TEST(XmlEncodingNames, LossFlagCodePages)
{
    for (int32_t cp : {50220, 50221, 50222, 50225, 50227, 50229, 52936, 54936, 57002, 57011, 65000, 65001})
        EXPECT_EQ(1, XmlCodePageLacksLossFlag(cp)) << cp;
    for (int32_t cp : {0, 936, 1252, 1200, 57001, 57012, 50223})
        EXPECT_EQ(0, XmlCodePageLacksLossFlag(cp)) << cp;
}

// XmlCheckUtf8 reports validity, the count of multi-byte sequences (pure ASCII counts 0, the two-
// and three-byte pair counts 2) and whether the bytes end in the middle of a sequence. Checking
// stops at a zero byte, so the 0xFF after it is never judged.
TEST(XmlUtf8, CheckUtf8)
{
    struct Case {
        const char* legend;
        std::string bytes;
        int valid;
        int32_t count;
        int incomplete;
    } cases[] = {
        {"ascii", "abc", 1, 0, 0},
        {"two and three byte sequences", "\xC3\xA9\xE4\xB8\xAD", 1, 2, 0},
        {"four byte sequence", "\xF0\x9F\x98\x80", 1, 1, 0},
        {"lead with 0x08 set", "\xF8\x80\x80\x80\x80", 0, 0, 0},
        {"continuation below 0x80", "\xC3\x41", 0, 0, 0},
        {"cut at the end", "a\xE4\xB8", 0, 0, 1},
        {"stops at a zero byte", std::string("a\0\xFF", 3), 1, 0, 0},
        {"GBK text with a 0x08 lead", "\xBD\xD3\xCA\xD5", 0, 0, 0},
        {"GBK text that passes the rules", "\xD6\xD0\xCE\xC4", 1, 2, 0},
        {"bare continuation reads as a lead", "\x80\x80", 1, 1, 0},
    };
    for (const Case& c : cases) {
        // Both out-parameters start at -1. Incomplete is compared in every case, so it must be
        // written even for invalid input; count is compared only when the bytes are valid.
        int32_t count = -1;
        int incomplete = -1;
        EXPECT_EQ(c.valid,
                  XmlCheckUtf8(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), &count, &incomplete))
            << c.legend;
        EXPECT_EQ(c.incomplete, incomplete) << c.legend;
        if (c.valid) {
            EXPECT_EQ(c.count, count) << c.legend;
        }
    }
}

// The encoding comes only from a declaration at the very first unit, where capital XML and
// ENCODING are accepted. Otherwise it comes from a meta charset inside head when the first tag is
// html. In every other case the result is empty.
TEST(XmlDeclaration, EncodingFromDeclaration)
{
    struct Case {
        const char* legend;
        const char16_t* text;
        const char* encoding;
    } cases[] = {
        {"declaration", u"<?xml version=\"1.0\" encoding=\"GB2312\"?><r/>", "GB2312"},
        {"single quotes", u"<?xml version='1.0' encoding='utf-8'?>", "utf-8"},
        {"capital name", u"<?XML ENCODING=\"big5\"?>", "big5"},
        {"no encoding attribute", u"<?xml version=\"1.0\"?><r/>", ""},
        {"blank before the declaration", u" <?xml version=\"1.0\" encoding=\"GB2312\"?><r/>", ""},
        {"other processing instruction first", u"<?php encoding='x'?><r/>", ""},
        {"html meta",
         u"<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\"></head>",
         "gb2312"},
        {"html meta any case",
         u"<HTML><HEAD><META HTTP-EQUIV='content-type' CONTENT='text/html;CHARSET=Big5'>",
         "Big5"},
        {"meta without charset", u"<html><meta http-equiv=\"Content-Type\" content=\"text/html\">", ""},
        {"meta after head ends", u"<html><head></head><meta http-equiv=\"Content-Type\" content=\"x; charset=a\">", ""},
        {"first tag not html", u"<r><meta http-equiv=\"Content-Type\" content=\"charset=a\"/></r>", ""},
        {"no markup", u"plain", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.encoding, U8(XmlEncodingFromDeclaration(c.text, std::char_traits<char16_t>::length(c.text))))
            << c.legend;
}

// Convert counts units of the target encoding, and a null buffer returns the size needed. The four
// characters give 4 UTF-32 units, 1+2+3+4 = 10 UTF-8 bytes, and 5 UTF-16 units because of the
// surrogate pair.
TEST(XmlConverter, Utf32BothWays)
{
    const char16_t text[] = u"A\u00e9\u4e2d\U0001F600";
    XmlTextConverter toUtf32(u"UTF-16", text, 5);
    uint32_t units[8] = {};
    ASSERT_EQ(4, toUtf32.Convert(nullptr, 0, u"UTF-32"));
    ASSERT_EQ(4, toUtf32.Convert(units, 8, u"UTF-32"));
    EXPECT_EQ(0x41u, units[0]);
    EXPECT_EQ(0xE9u, units[1]);
    EXPECT_EQ(0x4E2Du, units[2]);
    EXPECT_EQ(0x1F600u, units[3]);

    XmlTextConverter toUtf8(u"UTF-32", units, 4);
    char bytes[16] = {};
    ASSERT_EQ(10, toUtf8.Convert(bytes, 16, u"UTF-8"));
    EXPECT_EQ(0, std::memcmp(bytes, "A\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", 10));

    XmlTextConverter back(u"UTF-32", units, 4);
    char16_t wide[8] = {};
    ASSERT_EQ(5, back.Convert(wide, 8, u"UTF-16"));
    EXPECT_EQ(std::u16string(text), std::u16string(wide, 5));

    // A lone high surrogate at the end reads as "?".
    const char16_t lone[] = {u'a', 0xD800};
    XmlTextConverter cut(u"UTF-16", lone, 2);
    // The lone surrogate still yields one unit, so two units come out.
    ASSERT_EQ(2, cut.Convert(units, 8, u"UTF-32"));
    EXPECT_EQ(static_cast<uint32_t>('?'), units[1]);
    // Only UTF-8 and UTF-16 are served from UTF-32.
    XmlTextConverter other(u"UTF-32", units, 2);
    EXPECT_EQ(0, other.Convert(bytes, 16, u"GB2312"));
}

// Code pages other than the Unicode forms go through the platform converter. Lost reports whether
// any character had no mapping: here "中" has none in ISO-8859-1 and becomes "?".
TEST(XmlConverter, CodePagesThroughThePlatform)
{
    // "中文" is D6 D0 CE C4 in GB2312.
    const char gb[] = "\xD6\xD0\xCE\xC4";
    XmlTextConverter in(u"GB2312", gb, 4);
    char16_t wide[4] = {};
    ASSERT_EQ(2, in.Convert(wide, 4, u"UTF-16"));
    EXPECT_EQ(u"\u4e2d\u6587", std::u16string(wide, 2));

    XmlTextConverter gbToUtf8(u"GB2312", gb, 4);
    char bytes[16] = {};
    ASSERT_EQ(6, gbToUtf8.Convert(bytes, 16, u"UTF-8"));
    EXPECT_EQ(0, std::memcmp(bytes, "\xE4\xB8\xAD\xE6\x96\x87", 6));
    EXPECT_FALSE(gbToUtf8.Lost());

    XmlTextConverter lossy(u"UTF-16", u"a\u4e2d", 2);
    ASSERT_EQ(2, lossy.Convert(bytes, 16, u"ISO-8859-1"));
    EXPECT_EQ(0, std::memcmp(bytes, "a?", 2));
    EXPECT_TRUE(lossy.Lost());

    XmlTextConverter tooSmall(u"UTF-16", u"abc", 3);
    // "abc" needs 3 bytes but the buffer holds 2, so Convert returns 0 instead of a partial count.
    EXPECT_EQ(0, tooSmall.Convert(bytes, 2, u"UTF-8"));
}
