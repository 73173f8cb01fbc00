// VARIANT ownership and conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/com/com_test_support.h"

namespace {

TEST(ComVariant, ClearFreesWhatItOwnsAndCopyDuplicates)
{
    CComPtr<RecordingSink> sink = MakeSink();
    // Baseline count, so the checks below measure only the variants' own references.
    const LONG before = sink->ReferenceCount();
    {
        // Inner scope: both variants release their references when it ends.
        CComVariant held(static_cast<IDispatch*>(sink));
        EXPECT_EQ(held.vt, VT_DISPATCH);
        EXPECT_EQ(sink->ReferenceCount(), before + 1) << "a variant holds a reference";
        CComVariant copy(held);
        EXPECT_EQ(sink->ReferenceCount(), before + 2);
        // Clear releases the interface and resets the type to VT_EMPTY.
        EXPECT_EQ(copy.Clear(), S_OK);
        EXPECT_EQ(copy.vt, VT_EMPTY);
        EXPECT_EQ(sink->ReferenceCount(), before + 1);
    }
    // Leaving the scope released the remaining held reference.
    EXPECT_EQ(sink->ReferenceCount(), before);

    CComVariant text(u"$GPGGA");
    CComVariant copy(text);
    ASSERT_EQ(copy.vt, VT_BSTR);
    EXPECT_NE(copy.bstrVal, text.bstrVal) << "a BSTR is duplicated, not shared";
    EXPECT_EQ(std::u16string(copy.bstrVal), u"$GPGGA");

    VARIANT bad;
    VariantInit(&bad);
    bad.vt = 0x2000 | VT_I4;  // an array: not carried
    // Types the variant code does not carry are rejected with DISP_E_BADVARTYPE by Clear and by
    // Copy alike.
    EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
    VARIANT dest;
    VariantInit(&dest);
    EXPECT_EQ(VariantCopy(&dest, &bad), DISP_E_BADVARTYPE);
}

TEST(ComVariant, ConstructorsPickTheWireType)
{
    // An enumeration with an int32_t underlying type must map to VT_I4.
    enum Status : int32_t { Two = 2 };
    struct Case {
        const char* legend;
        CComVariant value;
        VARTYPE vt;
    };
    const Case cases[] = {
        {"int32", CComVariant(int32_t{5}), VT_I4},
        {"uint32", CComVariant(uint32_t{5}), VT_UI4},
        {"int16", CComVariant(int16_t{5}), VT_I2},
        {"double", CComVariant(2.5), VT_R8},
        {"date", CComVariant(45000.5, VT_DATE), VT_DATE},
        {"bool", CComVariant(true), VT_BOOL},
        {"VARIANT_BOOL", CComVariant(VARIANT_TRUE), VT_BOOL},
        {"enumeration", CComVariant(Two), VT_I4},
        {"text", CComVariant(u"x"), VT_BSTR},
        {"float", CComVariant(1.5f), VT_R4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value.vt, c.vt) << c.legend;
    EXPECT_EQ(CComVariant(true).boolVal, VARIANT_TRUE);
    EXPECT_EQ(CComVariant(Two).lVal, 2);
}

TEST(ComVariant, ChangeTypeConvertsWithRangeChecksAndHalfEvenRounding)
{
    struct Case {
        const char* legend;
        CComVariant from;
        VARTYPE to;
        HRESULT hr;
        double expected;  // read back as a double when hr is S_OK
    };
    const Case cases[] = {
        {"2.5 rounds to even 2", CComVariant(2.5), VT_I4, S_OK, 2},
        {"3.5 rounds to even 4", CComVariant(3.5), VT_I4, S_OK, 4},
        {"-2.5 rounds to even -2", CComVariant(-2.5), VT_I4, S_OK, -2},
        {"2.6 rounds up", CComVariant(2.6), VT_I4, S_OK, 3},
        {"70000 does not fit 16 bits", CComVariant(int32_t{70000}), VT_I2, DISP_E_OVERFLOW, 0},
        {"-1 does not fit unsigned", CComVariant(int32_t{-1}), VT_UI4, DISP_E_OVERFLOW, 0},
        {"4294967295 does not fit signed 32", CComVariant(uint32_t{0xFFFFFFFFu}), VT_I4, DISP_E_OVERFLOW, 0},
        {"4294967295 fits unsigned 32", CComVariant(uint32_t{0xFFFFFFFFu}), VT_UI4, S_OK, 4294967295.0},
        {"1e300 overflows a float", CComVariant(1e300), VT_R4, DISP_E_OVERFLOW, 0},
        {"NaN is no integer", CComVariant(std::nan("")), VT_I4, DISP_E_OVERFLOW, 0},
        {"true is -1", CComVariant(true), VT_I4, S_OK, -1},
        {"5 is true", CComVariant(int32_t{5}), VT_BOOL, S_OK, -1},
        {"0 is false", CComVariant(int32_t{0}), VT_BOOL, S_OK, 0},
        {"text to real", CComVariant(u" 12.5 "), VT_R8, S_OK, 12.5},
        {"text True", CComVariant(u"True"), VT_BOOL, S_OK, -1},
        {"text not a number", CComVariant(u"12.5x"), VT_R8, DISP_E_TYPEMISMATCH, 0},
        {"empty text", CComVariant(u""), VT_I4, DISP_E_TYPEMISMATCH, 0},
        {"empty is zero", CComVariant(), VT_I4, S_OK, 0},
        {"date to real", CComVariant(45000.25, VT_DATE), VT_R8, S_OK, 45000.25},
        {"real to date", CComVariant(45000.25), VT_DATE, S_OK, 45000.25},
    };
    for (const Case& c : cases) {
        CComVariant out;
        HRESULT hr = VariantChangeType(&out, &c.from, 0, c.to);
        EXPECT_EQ(hr, c.hr) << c.legend;
        // Skip when either side is not S_OK; a mismatch has already been reported above.
        if (hr != S_OK || c.hr != S_OK)
            continue;
        EXPECT_EQ(out.vt, c.to) << c.legend;
        CComVariant real;
        // Converting back to VT_R8 lets one double cover every target type; a VT_BOOL true reads
        // back as -1.
        ASSERT_EQ(VariantChangeType(&real, &out, 0, VT_R8), S_OK) << c.legend;
        EXPECT_DOUBLE_EQ(real.dblVal, c.expected) << c.legend;
    }
    CComVariant null;
    null.vt = VT_NULL;
    CComVariant out;
    // VT_NULL does not convert to a number, whereas VT_EMPTY above gives 0.
    EXPECT_EQ(VariantChangeType(&out, &null, 0, VT_I4), DISP_E_TYPEMISMATCH);
}

TEST(ComVariant, ChangeTypeToTextUsesTheCLocale)
{
    struct Case {
        const char* legend;
        CComVariant from;
        std::u16string text;
    };
    // The text must not depend on the process locale: 0.1 prints as "0.1" and a false boolean as
    // "False".
    const Case cases[] = {
        {"real", CComVariant(0.1), u"0.1"},
        {"negative integer", CComVariant(int32_t{-42}), u"-42"},
        {"large unsigned", CComVariant(uint32_t{4000000000u}), u"4000000000"},
        {"boolean", CComVariant(VARIANT_FALSE), u"False"},
    };
    for (const Case& c : cases) {
        CComVariant out;
        ASSERT_EQ(VariantChangeType(&out, &c.from, 0, VT_BSTR), S_OK) << c.legend;
        // The length comes from SysStringLen rather than a NUL scan.
        EXPECT_EQ(std::u16string(out.bstrVal, SysStringLen(out.bstrVal)), c.text) << c.legend;
    }
}

TEST(ComVariant, ByReferenceIsReadThroughAndCopiedAsValue)
{
    double hdop = 1.25;
    // The variant points at hdop; the conversion below reads through that pointer.
    CComVariant ref = tessary::com::ByRef(&hdop);
    EXPECT_EQ(ref.vt, VT_BYREF | VT_R8);
    CComVariant converted;
    ASSERT_EQ(VariantChangeType(&converted, &ref, 0, VT_R4), S_OK);
    EXPECT_FLOAT_EQ(converted.fltVal, 1.25f);

    BSTR text = SysAllocString(u"RTCM");
    VARIANT textRef = tessary::com::ByRef(&text);
    CComVariant value;
    // VariantCopyInd follows the reference and duplicates the BSTR it finds.
    ASSERT_EQ(VariantCopyInd(&value, &textRef), S_OK);
    ASSERT_EQ(value.vt, VT_BSTR);
    EXPECT_NE(value.bstrVal, text) << "the pointed-to text is copied";
    // Clearing a reference frees nothing, so the text is still freed separately afterwards.
    EXPECT_EQ(VariantClear(&textRef), S_OK) << "a reference owns nothing";
    SysFreeString(text);

    // In place: the reference becomes an owned copy.
    LONG count = 9;
    VARIANT inPlace = tessary::com::ByRef(&count);
    // Source and destination are the same variant.
    ASSERT_EQ(VariantCopyInd(&inPlace, &inPlace), S_OK);
    EXPECT_EQ(inPlace.vt, VT_I4);
    EXPECT_EQ(inPlace.lVal, 9);
}

TEST(ComVariant, InterfacesConvertByQueryInterface)
{
    CComPtr<RecordingSink> sink = MakeSink();
    // The cast goes through IDispatch first, so the IUnknown stored is the one the sink's
    // IDispatch inherits.
    CComVariant unknown(static_cast<IUnknown*>(static_cast<IDispatch*>(sink)));
    ASSERT_EQ(unknown.vt, VT_UNKNOWN);
    CComVariant dispatch;
    ASSERT_EQ(VariantChangeType(&dispatch, &unknown, 0, VT_DISPATCH), S_OK);
    // The conversion uses QueryInterface and yields the sink's own IDispatch pointer.
    EXPECT_EQ(dispatch.pdispVal, static_cast<IDispatch*>(sink));
    CComVariant number;
    // An interface does not convert to a number.
    EXPECT_EQ(VariantChangeType(&number, &unknown, 0, VT_I4), DISP_E_TYPEMISMATCH);
}

}  // namespace
