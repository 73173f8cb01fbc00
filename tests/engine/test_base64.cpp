// Both Base64 coders against the test vectors of RFC 4648 section 10.
#include <gtest/gtest.h>

#include <string>

#include "engine/Em_Base64.h"

using namespace Tessary2011::VnParse;

namespace {

// One row of plain text with its Base64 encoding; the empty row checks that nothing encodes to
// nothing.
struct Vector {
    const char* plain;
    const char* encoded;
};

const Vector kRfc4648[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
    {"abc", "YWJj"},
    {"ab", "YWI="},
};

// The coders take BYTE pointers, so the C string is reinterpreted rather than copied.
const BYTE* Bytes(const char* s) { return reinterpret_cast<const BYTE*>(s); }
DWORD Len(const char* s) { return static_cast<DWORD>(std::char_traits<char>::length(s)); }

// Each char widens to one char16_t, which matches the encoding only because every text here is
// ASCII.
std::u16string Wide(const char* s) { return std::u16string(s, s + Len(s)); }

TEST(Base64, NarrowCoderRoundTripsTheRfcVectors)
{
    for (const Vector& v : kRfc4648) {
        SCOPED_TRACE(v.plain);
        EXPECT_EQ(Em_Base64::base64_encode(Bytes(v.plain), Len(v.plain)), v.encoded);
        EXPECT_EQ(Em_Base64::base64_decode(v.encoded), v.plain);
    }
}

TEST(Base64, StreamCoderRoundTripsTheRfcVectors)
{
    for (const Vector& v : kRfc4648) {
        SCOPED_TRACE(v.plain);
        Em_Base64Stream enc;
        EXPECT_EQ(enc.base64_encode(Bytes(v.plain), Len(v.plain)), Wide(v.encoded));
        Em_Base64Stream dec;
        // Sixteen units are enough, since no vector decodes to more than six bytes.
        char16_t out[16] = {};
        const std::u16string text = Wide(v.encoded);
        // The decoder returns the decoded byte count, so the empty vector must return 0.
        ASSERT_EQ(dec.base64_decode(text.c_str(), out), static_cast<int>(Len(v.plain)));
        for (DWORD i = 0; i < Len(v.plain); ++i) {
            EXPECT_EQ(out[i], static_cast<char16_t>(v.plain[i]));
        }
    }
}

TEST(Base64, HighByteValuesUseTheLastAlphabetCharacters)
{
    const BYTE ff[] = {0xFF};
    EXPECT_EQ(Em_Base64::base64_encode(ff, 1), "/w==");
    Em_Base64Stream s;
    EXPECT_EQ(s.base64_encode(ff, 1), u"/w==");
    const BYTE all[] = {0xFB, 0xFF, 0xBF};  // 111110 111111 111110 111111
    EXPECT_EQ(Em_Base64::base64_encode(all, 3), "+/+/");
    EXPECT_EQ(Em_Base64::base64_decode("+/+/"), std::string("\xFB\xFF\xBF"));
}

TEST(Base64, NarrowDecodingStopsAtPaddingOrForeignCharacter)
{
    // Narrow decoding ends at the first '=' or space, so only "abc" comes out and the rest is
    // ignored.
    EXPECT_EQ(Em_Base64::base64_decode("YWJj=ZZZZ"), "abc");
    EXPECT_EQ(Em_Base64::base64_decode("YWJj YWJj"), "abc");
    EXPECT_EQ(Em_Base64::base64_decode("YW"), "a");    // two characters: one byte
    EXPECT_EQ(Em_Base64::base64_decode("YWI"), "ab");  // three: two bytes
    EXPECT_TRUE(Em_Base64::is_base64('+'));
    EXPECT_TRUE(Em_Base64::is_base64('z'));
    EXPECT_FALSE(Em_Base64::is_base64('='));
    EXPECT_FALSE(Em_Base64::is_base64('-'));
}

TEST(Base64, StreamDecodingRefusesForeignCharacters)
{
    char16_t out[16] = {};
    Em_Base64Stream a;
    // Unlike the narrow coder, the stream decoder returns 0 for a space, a '-' or a null pointer,
    // rather than the bytes before them.
    EXPECT_EQ(a.base64_decode(u"YW Jj", out), 0);
    Em_Base64Stream b;
    EXPECT_EQ(b.base64_decode(u"YW-j", out), 0);
    Em_Base64Stream c;
    EXPECT_EQ(c.base64_decode(nullptr, out), 0);
    Em_Base64Stream d;
    EXPECT_EQ(d.base64_decode(u"YWJj", nullptr), 0);
    // "=" is skipped wherever it stands.
    Em_Base64Stream e;
    EXPECT_EQ(e.base64_decode(u"YW=Jj", out), 3);
    EXPECT_EQ(out[2], u'c');
}

TEST(Base64, EmptyAndNullInputsEncodeToNothing)
{
    // A null pointer encodes to an empty string even when the length given is nonzero.
    EXPECT_EQ(Em_Base64::base64_encode(nullptr, 5), "");
    Em_Base64Stream s;
    EXPECT_EQ(s.base64_encode(nullptr, 5), u"");
    EXPECT_EQ(s.base64_encode(Bytes("x"), 0), u"");
}

}  // namespace
