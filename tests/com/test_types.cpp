// Identifiers in registry form, result codes and BSTR layout.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/com/com.h"

namespace {

// IDispatch's identifier, field by field as published with the interface.
constexpr GUID kDispatchFields = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// The receiver coclass identifier, fields worked out by hand from its text.
constexpr GUID kReceiverFields = {0x0EDF3C10, 0x125A, 0x4334, {0xA4, 0x3C, 0x95, 0x3E, 0x80, 0x3C, 0xE4, 0xBC}};

TEST(ComGuid, CompileTimeTextGivesThePublishedFields)
{
    // static_assert checks run at compile time, so a wrong GuidFromText breaks the build; SUCCEED
    // only marks a runtime pass.
    static_assert(IID_IDispatch == kDispatchFields, "IDispatch identifier");
    // GuidFromText is constexpr and accepts both braced upper-case and unbraced lower-case text,
    // unlike ParseGuid below.
    constexpr GUID receiver = tessary::com::GuidFromText("{0EDF3C10-125A-4334-A43C-953E803CE4BC}");
    static_assert(receiver == kReceiverFields, "braced text");
    static_assert(tessary::com::GuidFromText("0edf3c10-125a-4334-a43c-953e803ce4bc") == kReceiverFields,
                  "lower-case text without braces");
    SUCCEED();
}

TEST(ComGuid, PrintsInRegistryForm)
{
    // The registry form is braced, upper-case and 38 characters long.
    EXPECT_EQ(tessary::com::GuidToString(kReceiverFields), u"{0EDF3C10-125A-4334-A43C-953E803CE4BC}");
    EXPECT_EQ(tessary::com::GuidToNarrowString(IID_IUnknown), "{00000000-0000-0000-C000-000000000046}");
    // 39 is 38 characters plus the NUL; StringFromGUID2 returns the count including the NUL.
    OLECHAR buffer[39];
    EXPECT_EQ(StringFromGUID2(kReceiverFields, buffer, 39), 39);
    EXPECT_EQ(std::u16string(buffer), u"{0EDF3C10-125A-4334-A43C-953E803CE4BC}");
    // One element short returns 0 rather than writing an unterminated string.
    EXPECT_EQ(StringFromGUID2(kReceiverFields, buffer, 38), 0) << "no room for the NUL";

    LPOLESTR text = nullptr;
    // StringFromCLSID allocates, hence the CoTaskMemFree after it.
    ASSERT_EQ(StringFromCLSID(kReceiverFields, &text), S_OK);
    EXPECT_EQ(std::u16string(text), u"{0EDF3C10-125A-4334-A43C-953E803CE4BC}");
    CoTaskMemFree(text);
}

TEST(ComGuid, ParsesOnlyTheRegistryForm)
{
    struct Case {
        const char* legend;
        std::u16string text;
        bool ok;
    };
    // Only the braced 38-character form passes; each failing row breaks one rule of it.
    const Case cases[] = {
        {"upper case", u"{0EDF3C10-125A-4334-A43C-953E803CE4BC}", true},
        {"lower case", u"{0edf3c10-125a-4334-a43c-953e803ce4bc}", true},
        {"no braces", u"0EDF3C10-125A-4334-A43C-953E803CE4BC", false},
        {"one brace", u"{0EDF3C10-125A-4334-A43C-953E803CE4BC", false},
        {"short", u"{0EDF3C10-125A-4334-A43C-953E803CE4B}", false},
        {"long", u"{0EDF3C10-125A-4334-A43C-953E803CE4BC0}", false},
        {"dash moved", u"{0EDF3C1-0125A-4334-A43C-953E803CE4BC}", false},
        {"not hex", u"{0EDF3C10-125A-4334-A43C-953E803CE4BG}", false},
        {"sign inside", u"{+EDF3C10-125A-4334-A43C-953E803CE4BC}", false},
        {"wide digit", u"{0EDF3C10-125A-4334-A43C-953E803CE4B\uFF10}", false},
        {"empty", u"", false},
    };
    for (const Case& c : cases) {
        GUID g{};
        EXPECT_EQ(tessary::com::ParseGuid(c.text, &g), c.ok) << c.legend;
        // g is compared only when parsing succeeded; it was zeroed first.
        if (c.ok) {
            EXPECT_EQ(g, kReceiverFields) << c.legend;
        }
    }
    IID iid{};
    EXPECT_EQ(IIDFromString(u"{00020400-0000-0000-C000-000000000046}", &iid), S_OK);
    EXPECT_EQ(iid, IID_IDispatch);
    // Text that is not a GUID gives E_INVALIDARG here, where a bad class string gives
    // CO_E_CLASSSTRING.
    EXPECT_EQ(IIDFromString(u"IDispatch", &iid), E_INVALIDARG);
    EXPECT_EQ(IIDFromString(nullptr, &iid), E_POINTER);
}

TEST(ComResultCodes, HaveTheirPublishedValues)
{
    struct Case {
        const char* legend;
        HRESULT code;
        uint32_t value;
    };
    const Case cases[] = {
        {"S_OK", S_OK, 0x00000000u},
        {"S_FALSE", S_FALSE, 0x00000001u},
        {"E_FAIL", E_FAIL, 0x80004005u},
        {"E_NOINTERFACE", E_NOINTERFACE, 0x80004002u},
        {"E_POINTER", E_POINTER, 0x80004003u},
        {"E_INVALIDARG", E_INVALIDARG, 0x80070057u},
        {"E_OUTOFMEMORY", E_OUTOFMEMORY, 0x8007000Eu},
        {"CLASS_E_CLASSNOTAVAILABLE", CLASS_E_CLASSNOTAVAILABLE, 0x80040111u},
        {"REGDB_E_CLASSNOTREG", REGDB_E_CLASSNOTREG, 0x80040154u},
        {"DISP_E_MEMBERNOTFOUND", DISP_E_MEMBERNOTFOUND, 0x80020003u},
        {"DISP_E_BADPARAMCOUNT", DISP_E_BADPARAMCOUNT, 0x8002000Eu},
        {"DISP_E_TYPEMISMATCH", DISP_E_TYPEMISMATCH, 0x80020005u},
        {"CONNECT_E_NOCONNECTION", CONNECT_E_NOCONNECTION, 0x80040200u},
        {"CONNECT_E_ADVISELIMIT", CONNECT_E_ADVISELIMIT, 0x80040201u},
        {"from ERROR_FILE_NOT_FOUND", HRESULT_FROM_WIN32(2), 0x80070002u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<uint32_t>(c.code), c.value) << c.legend;
    // S_FALSE is a success because SUCCEEDED looks only at the sign.
    EXPECT_TRUE(SUCCEEDED(S_FALSE));
    EXPECT_TRUE(FAILED(E_FAIL));
    // Success codes pass through unchanged; only failures throw.
    EXPECT_EQ(tessary::com::ThrowIfFailed(S_FALSE), S_FALSE);
    try {
        tessary::com::ThrowIfFailed(REGDB_E_CLASSNOTREG);
        ADD_FAILURE() << "a failure throws";
    } catch (const tessary::com::ComError& e) {
        EXPECT_EQ(e.Error(), REGDB_E_CLASSNOTREG);
        // The message shows the code as eight upper-case hex digits.
        EXPECT_STREQ(e.what(), "COM error 0x80040154");
    }
    EXPECT_EQ(static_cast<int>(VARIANT_TRUE), -1);
    // VARIANT_TRUE is -1, so as a 16-bit value all bits are set.
    EXPECT_EQ(static_cast<uint16_t>(VARIANT_TRUE), 0xFFFFu) << "all sixteen bits set";
}

// The four bytes before the characters hold the byte length.
uint32_t Prefix(BSTR s)
{
    uint32_t bytes = 0;
    std::memcpy(&bytes, reinterpret_cast<const char*>(s) - 4, 4);
    return bytes;
}

TEST(ComBstr, LayoutIsByteLengthPrefixThenCharactersThenNul)
{
    // The embedded NUL means lengths must come from the prefix, not from scanning for a
    // terminator.
    const OLECHAR text[] = {u'G', 0, u'P', u'S'};  // an embedded NUL
    BSTR s = SysAllocStringLen(text, 4);
    ASSERT_NE(s, nullptr);
    // Four characters of two bytes each give a prefix of 8.
    EXPECT_EQ(Prefix(s), 8u);
    EXPECT_EQ(SysStringLen(s), 4u);
    EXPECT_EQ(SysStringByteLen(s), 8u);
    EXPECT_EQ(std::memcmp(s, text, sizeof text), 0);
    EXPECT_EQ(s[4], 0) << "terminated";
    SysFreeString(s);

    BSTR narrow = SysAllocStringByteLen("abc", 3);
    ASSERT_NE(narrow, nullptr);
    EXPECT_EQ(SysStringByteLen(narrow), 3u);
    // A 3-byte string holds 3 / 2 = 1 whole character.
    EXPECT_EQ(SysStringLen(narrow), 1u) << "whole characters";
    EXPECT_EQ(std::memcmp(narrow, "abc\0\0", 5), 0) << "bytes kept, then a wide NUL";
    SysFreeString(narrow);
}

TEST(ComBstr, NullIsAnEmptyStringAndEdgesAreSafe)
{
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    SysFreeString(nullptr);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);

    BSTR empty = SysAllocString(u"");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SysStringLen(empty), 0u);
    SysFreeString(empty);

    // A null source with length 3 allocates three characters.
    BSTR zeros = SysAllocStringLen(nullptr, 3);
    ASSERT_NE(zeros, nullptr);
    EXPECT_EQ(SysStringLen(zeros), 3u);
    EXPECT_EQ(zeros[0] | zeros[1] | zeros[2], 0) << "filled with NULs, not left undefined";
    SysFreeString(zeros);

    // 0xFFFFFFFF characters would need more bytes than the 32-bit prefix can hold, so allocation
    // fails with nullptr.
    EXPECT_EQ(SysAllocStringLen(u"x", 0xFFFFFFFFu), nullptr) << "beyond what the prefix can describe";
    EXPECT_EQ(SysAllocStringByteLen("x", 0xFFFFFFFFu), nullptr);
}

TEST(ComBstr, ReallocationMayTakeItsTextFromTheOldString)
{
    BSTR s = SysAllocString(u"NovAtel");
    // The source points into the old string: 4 characters starting at index 3 of the
    // seven-character original.
    ASSERT_EQ(SysReAllocStringLen(&s, s + 3, 4), TRUE);
    EXPECT_EQ(std::u16string(s, SysStringLen(s)), u"Atel");
    ASSERT_EQ(SysReAllocString(&s, u"Trimble"), TRUE);
    EXPECT_EQ(std::u16string(s), u"Trimble");
    // A null address to reallocate through gives FALSE.
    EXPECT_EQ(SysReAllocString(nullptr, u"x"), FALSE);
    SysFreeString(s);
}

TEST(ComBstr, OwnerCopiesMovesAppendsAndRefills)
{
    CComBSTR a(u"GGA");
    CComBSTR b(a);
    // A copy is a deep one, with separate storage.
    EXPECT_NE(a.m_str, b.m_str) << "a copy owns its own string";
    EXPECT_EQ(b, u"GGA");
    CComBSTR c(std::move(a));
    // The moved-from owner is left holding null.
    EXPECT_EQ(a.m_str, nullptr);
    EXPECT_EQ(c, u"GGA");

    c += u",GSV";
    EXPECT_EQ(c.View(), u"GGA,GSV");
    EXPECT_EQ(c.Length(), 7u);

    const OLECHAR withNul[] = {u'a', 0, u'b'};
    // The (length, pointer) constructor keeps the embedded NUL.
    CComBSTR nul(3, withNul);
    CComBSTR nulCopy = nul;
    EXPECT_EQ(nulCopy.Length(), 3u) << "embedded NULs survive a copy";

    // Filling through operator& twice leaks nothing (LeakSanitizer checks).
    CComBSTR out;
    *&out = SysAllocString(u"first");
    *&out = SysAllocString(u"second");
    // The first string was freed when operator& was used again.
    EXPECT_EQ(out, u"second");

    // Detach hands ownership out and leaves the owner empty; Attach takes it back without copying.
    BSTR detached = out.Detach();
    EXPECT_EQ(out.m_str, nullptr);
    out.Attach(detached);
    EXPECT_EQ(out, u"second");
    BSTR copy = nullptr;
    // CopyTo makes a new string that the caller must free.
    EXPECT_EQ(out.CopyTo(&copy), S_OK);
    EXPECT_NE(copy, out.m_str);
    SysFreeString(copy);
    EXPECT_EQ(out.CopyTo(nullptr), E_POINTER);
}

}  // namespace
