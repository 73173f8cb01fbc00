// Escaping, reference decoding and CDATA wrapping.
#include <gtest/gtest.h>

#include "tests/xml/xml_test_util.h"
#include "xml/XmlEntities.h"

// "<", ">" and "&" are always escaped, but quotes are escaped only with XmlEncodeQuotes.
// XmlEncodeKeepReferences keeps "&name;" and "&#n;" only when a non-digit starts the name and it
// runs to a semicolon without a blank. Wide units may form the name. Any other "&" becomes
// "&amp;".
TEST(XmlEscaping, EncodeEntities)
{
    struct Case {
        const char* legend;
        const char16_t* text;
        DWORD flags;
        const char* escaped;
    } cases[] = {
        {"markup characters", u"a<b>&c", 0, "a&lt;b&gt;&amp;c"},
        {"quotes kept in content", u"'\"", 0, "'\""},
        {"quotes escaped for attributes", u"'\"", XmlEncodeQuotes, "&apos;&quot;"},
        {"named reference kept", u"&amp;&lt;", XmlEncodeKeepReferences, "&amp;&lt;"},
        {"numeric reference kept", u"&#65;&#x41;", XmlEncodeKeepReferences, "&#65;&#x41;"},
        {"wide reference name kept", u"&\u4e2d;", XmlEncodeKeepReferences, "&\xE4\xB8\xAD;"},
        {"blank inside is ordinary", u"&a b;", XmlEncodeKeepReferences, "&amp;a b;"},
        {"no semicolon is ordinary", u"&amp", XmlEncodeKeepReferences, "&amp;amp"},
        {"empty reference is ordinary", u"&;", XmlEncodeKeepReferences, "&amp;;"},
        {"digit first is ordinary", u"&1;", XmlEncodeKeepReferences, "&amp;1;"},
        {"empty", u"", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.escaped, U8(XmlEncodeEntities(c.text, c.flags))) << c.legend;
    // A null text gives an empty result.
    EXPECT_EQ(u"", XmlEncodeEntities(nullptr, 0));
}

// A length of -1 reads to the terminator. Unknown or wrongly cased names, "&#0;", a missing
// semicolon, a name of ten letters, and values above 0x10FFFF or that overflow are all kept as
// written. Digits are read as far as they go, and the rest up to the semicolon is dropped, so
// "&#65x;" gives "A".
TEST(XmlEscaping, DecodeEntities)
{
    struct Case {
        const char* legend;
        const char16_t* text;
        const char* decoded;
    } cases[] = {
        {"named and numeric", u"a &amp; b &#x41;&#66;", "a & b AB"},
        {"apostrophe", u"&apos;", "'"},
        {"case counts", u"&oslash;&Oslash;", "\xC3\xB8\xC3\x98"},
        {"euro from the special set", u"&euro;", "\xE2\x82\xAC"},
        {"longest name", u"&thetasym;", "\xCF\x91"},
        {"unknown name kept", u"&bogus;", "&bogus;"},
        {"wrong case kept", u"&AMP;", "&AMP;"},
        {"zero kept", u"&#0;", "&#0;"},
        {"no semicolon kept", u"&amp x", "&amp x"},
        {"too far to the semicolon", u"&abcdefghij;", "&abcdefghij;"},
        {"hex capital X", u"&#X4e2d;", "\xE4\xB8\xAD"},
        {"digits read as far as they go", u"&#65x;", "A"},
        {"above the BMP as a pair", u"&#x1F600;", "\xF0\x9F\x98\x80"},
        {"largest code point", u"&#x10FFFF;", "\xF4\x8F\xBF\xBF"},
        {"above U+10FFFF kept", u"&#x110000;", "&#x110000;"},
        {"overflowing decimal kept", u"&#99999999;", "&#99999999;"},
        {"overflowing hex kept", u"&#xFFFFFFFF;", "&#xFFFFFFFF;"},
        {"lone ampersand", u"a & b", "a & b"},
        {"ampersand at the end", u"a&", "a&"},
        {"wide unit stops the name", u"&am\u4e2d;", "&am\xE4\xB8\xAD;"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.decoded, U8(XmlDecodeEntities(c.text, -1))) << c.legend;
    // A length of 2 stops decoding after "a&", so the reference past it is never seen.
    EXPECT_EQ(u"a&", XmlDecodeEntities(u"a&amp;", 2));
    EXPECT_EQ(u"", XmlDecodeEntities(nullptr, -1));
}

// XmlEntityCodePoint takes a name and its length. It returns the code point, or 0 for an unknown
// or empty name. The lookup is case-sensitive: "Alpha" gives 913, "ALPHA" gives 0.
TEST(XmlEscaping, EntityTableHoldsTheHtmlSetPlusApos)
{
    // Spot checks across the three sets, against the published code points.
    struct Case {
        const char16_t* name;
        uint32_t code;
    } cases[] = {
        {u"nbsp", 160},
        {u"yuml", 255},
        {u"fnof", 402},
        {u"Alpha", 913},
        {u"alpha", 945},
        {u"diams", 9830},
        {u"quot", 34},
        {u"amp", 38},
        {u"lt", 60},
        {u"gt", 62},
        {u"OElig", 338},
        {u"oelig", 339},
        {u"rsaquo", 8250},
        {u"apos", 39},
        {u"Yuml", 376},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.code, XmlEntityCodePoint(c.name, std::char_traits<char16_t>::length(c.name))) << U8(c.name);
    EXPECT_EQ(0u, XmlEntityCodePoint(u"ALPHA", 5));
    EXPECT_EQ(0u, XmlEntityCodePoint(u"", 0));
}

// Each "]]>" is split by closing the section after "]]" and opening a new one before ">", so no
// section holds the end marker. An empty text gives one empty section, and a lone "]" stays
// inside.
TEST(XmlEscaping, WrapCdata)
{
    EXPECT_EQ("<![CDATA[a]]]]><![CDATA[>b]]>", U8(XmlWrapCdata(u"a]]>b")));
    EXPECT_EQ("<![CDATA[]]>", U8(XmlWrapCdata(u"")));
    EXPECT_EQ("<![CDATA[]]]]><![CDATA[>]]]]><![CDATA[>]]>", U8(XmlWrapCdata(u"]]>]]>")));
    EXPECT_EQ("<![CDATA[]]]>", U8(XmlWrapCdata(u"]")));
}
