// IDispatch over a dispatch table: argument order, types, [out] and
// [out,retval] arguments, property get and put, and COM's answers to bad
// calls.
#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/com/com_test_support.h"

namespace {

// NewQuality takes this enum as its first parameter, so dispatch has to turn the VT_I4 that
// CComVariant(Fix) carries into the enum; Unknow is only the starting value of the quality field.
enum Quality : int32_t { Unknow = 0, Single = 2, Fix = 7 };

// A sink/object with one member per kind of row.
class Probe : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<IDispatch, Probe> {
public:
    // Only IDispatch is answered; the table below binds DISPIDs to members. DISPID 20 carries both
    // a get and a put, chosen by the Invoke flags, and DATE is a plain double, so GPSTime uses the
    // _VT form to state the VT_DATE its result carries.
    BEGIN_COM_MAP(Probe)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    BEGIN_DISPATCH_TABLE(Probe)
    DISP_METHOD(1, u"NewPosition", &Probe::NewPosition)
    DISP_METHOD(8, u"NewQualityIndicator", &Probe::NewQuality)
    DISP_METHOD(12, u"NewGPSTime", &Probe::NewTime)
    DISP_METHOD(2, u"NewConstellationInformation", &Probe::NewTable)
    DISP_PROPGET(20, u"CommPort", &Probe::get_CommPort)
    DISP_PROPPUT(20, u"CommPort", &Probe::put_CommPort)
    DISP_PROPGET_VT(21, u"GPSTime", &Probe::get_Time, VT_DATE)
    DISP_METHOD_RETVAL(22, u"GetHDOP", &Probe::GetHDOP)
    DISP_METHOD(23, u"GetSatelliteInformation", &Probe::GetSatellite)
    DISP_PROPPUT(24, u"IsUpdateData", &Probe::put_IsUpdateData)
    DISP_METHOD_RETVAL(25, u"GetText", &Probe::GetText)
    DISP_METHOD(26, u"Explode", &Probe::Explode)
    DISP_METHOD_RETVAL(27, u"MakeTable", &Probe::MakeTable)
    END_DISPATCH_TABLE()

    void NewPosition(double b, double l, double h)
    {
        lat = b;
        lon = l;
        height = h;
    }
    // The answer comes from qualityAnswer, so a test can make the member fail and check that
    // Invoke hands that HRESULT back unchanged.
    HRESULT NewQuality(Quality q, BSTR text)
    {
        quality = q;
        // The length comes from SysStringLen rather than a terminator, so text with embedded nulls
        // is copied whole; a null BSTR reads as an empty string.
        qualityText = std::u16string(text ? text : u"", SysStringLen(text));
        return qualityAnswer;
    }
    void NewTime(DATE t) { time = t; }
    void NewTable(IDispatch* table)
    {
        // Records whether a non-null interface arrived, then calls into it, proving the pointer is
        // usable during the call; tableInfoCount starts at 99, so a 0 shows RecordingSink's
        // GetTypeInfoCount ran.
        tableSeen = table != nullptr;
        if (table)
            table->GetTypeInfoCount(&tableInfoCount);
    }
    HRESULT get_CommPort(ULONG* port)
    {
        *port = commPort;
        return S_OK;
    }
    HRESULT put_CommPort(ULONG port)
    {
        commPort = port;
        return S_OK;
    }
    HRESULT get_Time(DATE* t)
    {
        *t = 45000.5;
        return S_OK;
    }
    // hdop is an [out] the caller passes by reference; the trailing result pointer is the
    // [out,retval] and comes back in Invoke's result VARIANT as VT_BOOL. With haveDop false, hdop
    // is left unwritten on purpose.
    HRESULT GetHDOP(double* hdop, VARIANT_BOOL* result)
    {
        *result = haveDop ? VARIANT_TRUE : VARIANT_FALSE;
        if (haveDop)
            *hdop = 0.9;
        return S_OK;
    }
    // Outputs untouched for an index out of range, as a satellite table does.
    HRESULT GetSatellite(LONG index, LONG* prn, double* elevation, VARIANT_BOOL* used)
    {
        // Only indexes 0 and 1 are served: index 1 yields prn 11, and index 2 returns S_OK with no
        // output touched.
        if (index < 0 || index > 1)
            return S_OK;
        *prn = 10 + index;
        *elevation = 45.0;
        *used = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT put_IsUpdateData(VARIANT_BOOL on)
    {
        updateData = on;
        return S_OK;
    }
    HRESULT GetText(BSTR* text)
    {
        *text = SysAllocString(u"Receiver Class");
        return S_OK;
    }
    // The exception must not cross Invoke: the test expects DISP_E_EXCEPTION, with scode E_FAIL
    // and the message in EXCEPINFO.
    void Explode() { throw std::runtime_error("sink failed"); }
    // Builds a second Probe and returns it as the [out,retval] interface.
    HRESULT MakeTable(IDispatch** table)
    {
        CComObject<Probe>* other = nullptr;
        HRESULT hr = CComObject<Probe>::CreateInstance(&other);
        if (FAILED(hr))
            return hr;
        // CreateInstance leaves the new object with no references, so this AddRef is the one
        // reference handed to the caller, who owns it.
        other->AddRef();
        *table = other;
        return S_OK;
    }

    double lat = 0, lon = 0, height = 0;
    Quality quality = Unknow;
    std::u16string qualityText;
    HRESULT qualityAnswer = S_OK;
    DATE time = 0;
    bool tableSeen = false;
    // 99 is a marker: any other value shows NewTable reached the interface it was given.
    UINT tableInfoCount = 99;
    // Starts at 1, which the first get in PropertiesGetAndPut expects.
    ULONG commPort = 1;
    bool haveDop = true;
    VARIANT_BOOL updateData = VARIANT_FALSE;
};

// Each test gets a fresh Probe; probe reads its fields directly, while dispatch is the same object
// seen as IDispatch.
class ComDispatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        CComObject<Probe>* p = nullptr;
        ASSERT_EQ(CComObject<Probe>::CreateInstance(&p), S_OK);
        // Assigning to the CComPtr takes the object's first reference, keeping it alive until the
        // fixture is destroyed.
        probe = p;
        dispatch = static_cast<IDispatch*>(p);
    }

    // Invoke with hand-built arguments, given in wire order (last argument first).
    HRESULT Call(DISPID id, std::vector<CComVariant> wire, VARIANT* result = nullptr, UINT* argErr = nullptr,
                 WORD flags = DISPATCH_METHOD)
    {
        // Fields are rgvarg, named DISPIDs, cArgs, cNamedArgs. An empty vector sends a null rgvarg
        // with a count of 0. Because wire is a by-value copy, its variants outlive the Invoke
        // call.
        DISPPARAMS params{wire.empty() ? nullptr : wire.data(), nullptr, static_cast<UINT>(wire.size()), 0};
        // argErr receives the rgvarg index of an argument that failed conversion; no EXCEPINFO is
        // passed.
        return dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr, argErr);
    }

    CComPtr<Probe> probe;
    CComPtr<IDispatch> dispatch;
};

TEST_F(ComDispatch, ArgumentsArriveLastFirstOnTheWire)
{
    // NewPosition(dB, dL, dH): rgvarg[0] is the height, rgvarg[2] the latitude.
    ASSERT_EQ(Call(1, {CComVariant(50.0), CComVariant(8.5), CComVariant(31.25)}), S_OK);
    // rgvarg[2] (31.25) reached the first parameter b, and rgvarg[0] (50.0) the last parameter h.
    EXPECT_EQ(probe->lat, 31.25);
    EXPECT_EQ(probe->lon, 8.5);
    EXPECT_EQ(probe->height, 50.0);

    // The caller-side helper takes natural order and reverses it.
    ASSERT_EQ(tessary::com::InvokeMethod(dispatch, 1, nullptr, 31.25, 8.5, 50.0), S_OK);
    EXPECT_EQ(probe->lat, 31.25);
    EXPECT_EQ(probe->height, 50.0);

    // (enumeration, text): the text comes first on the wire.
    ASSERT_EQ(Call(8, {CComVariant(u"Fixed"), CComVariant(Fix)}), S_OK);
    EXPECT_EQ(probe->quality, Fix);
    EXPECT_EQ(probe->qualityText, u"Fixed");
}

// Wire {int32 3, u"8.5", int16 -1} maps rgvarg[0] to h, giving 3.0, rgvarg[1] to l, giving 8.5,
// and rgvarg[2] to b, giving -1.0.
TEST_F(ComDispatch, InArgumentsOfOtherTypesAreConverted)
{
    // An integer where a double is declared, a date as a double, text where a number is declared.
    ASSERT_EQ(Call(1, {CComVariant(int32_t{3}), CComVariant(u"8.5"), CComVariant(int16_t{-1})}), S_OK);
    EXPECT_EQ(probe->lat, -1.0);
    EXPECT_EQ(probe->lon, 8.5);
    EXPECT_EQ(probe->height, 3.0);
    ASSERT_EQ(Call(12, {CComVariant(45000.75, VT_DATE)}), S_OK);
    EXPECT_EQ(probe->time, 45000.75);
    // A by-reference argument is read through.
    double h = 12.0;
    // The by-reference variant sits in rgvarg[0], the height, so 12.0 is read through the pointer.
    ASSERT_EQ(Call(1, {tessary::com::ByRef(&h), CComVariant(0.0), CComVariant(0.0)}), S_OK);
    EXPECT_EQ(probe->height, 12.0);
}

TEST_F(ComDispatch, VariantBoolIsPassedAsIsNotNormalised)
{
    // A raw 1 as VT_BOOL is stored without being mapped to VARIANT_TRUE (-1).
    ASSERT_EQ(tessary::com::PutProperty(dispatch, 24, CComVariant(static_cast<VARIANT_BOOL>(1))), S_OK);
    EXPECT_EQ(probe->updateData, 1) << "1 stays 1: only -1 is VARIANT_TRUE";
    EXPECT_NE(probe->updateData, VARIANT_TRUE);
    ASSERT_EQ(tessary::com::PutProperty(dispatch, 24, CComVariant(VARIANT_TRUE)), S_OK);
    EXPECT_EQ(probe->updateData, VARIANT_TRUE);
}

TEST_F(ComDispatch, PropertiesGetAndPut)
{
    CComVariant value;
    ASSERT_EQ(tessary::com::GetProperty(dispatch, 20, &value), S_OK);
    // The get's result type follows the ULONG the member writes.
    EXPECT_EQ(value.vt, VT_UI4);
    EXPECT_EQ(value.ulVal, 1u);
    ASSERT_EQ(tessary::com::PutProperty(dispatch, 20, CComVariant(uint32_t{7})), S_OK);
    EXPECT_EQ(probe->commPort, 7u);
    // A put without the named argument is taken positionally.
    CComVariant arg(uint32_t{9});
    // One argument and no DISPID_PROPERTYPUT entry among the named arguments.
    DISPPARAMS params{&arg, nullptr, 1, 0};
    ASSERT_EQ(dispatch->Invoke(20, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(probe->commPort, 9u);

    ASSERT_EQ(tessary::com::GetProperty(dispatch, 21, &value), S_OK);
    EXPECT_EQ(value.vt, VT_DATE) << "declared result type";
    EXPECT_EQ(value.date, 45000.5);

    // A get and a method call at once (as script hosts call) finds the get.
    CComVariant both;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // Both flags set with no arguments: DISPID 20 has a get, so that is what runs, returning the 9
    // just put.
    EXPECT_EQ(dispatch->Invoke(20, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none, &both, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(both.ulVal, 9u);
}

TEST_F(ComDispatch, OutAndRetvalArguments)
{
    double hdop = -1;
    CComVariant result;
    // Only hdop travels on the wire; the retval has no slot in rgvarg.
    ASSERT_EQ(Call(22, {tessary::com::ByRef(&hdop)}, &result), S_OK);
    EXPECT_EQ(hdop, 0.9);
    EXPECT_EQ(result.vt, VT_BOOL);
    EXPECT_EQ(result.boolVal, VARIANT_TRUE);

    probe->haveDop = false;
    hdop = -1;
    ASSERT_EQ(Call(22, {tessary::com::ByRef(&hdop)}, &result), S_OK);
    EXPECT_EQ(hdop, -1) << "an [out] the member does not write stays as it was";
    EXPECT_EQ(result.boolVal, VARIANT_FALSE);

    // [out] arguments through VT_BYREF|VT_VARIANT as well.
    LONG prn = 0;
    CComVariant elevation;
    VARIANT_BOOL used = VARIANT_FALSE;
    // InvokeMethod takes natural order. Index 1 gives prn 11, and the VARIANT passed as
    // VT_BYREF|VT_VARIANT comes back holding VT_R8 45.0.
    ASSERT_EQ(tessary::com::InvokeMethod(dispatch,
                                         23,
                                         nullptr,
                                         int32_t{1},
                                         tessary::com::ByRef(&prn),
                                         tessary::com::ByRef(static_cast<VARIANT*>(&elevation)),
                                         tessary::com::ByRef(&used)),
              S_OK);
    EXPECT_EQ(prn, 11);
    EXPECT_EQ(elevation.vt, VT_R8);
    EXPECT_EQ(elevation.dblVal, 45.0);
    EXPECT_EQ(used, VARIANT_TRUE);

    // Index out of range: every output untouched.
    prn = -5;
    used = VARIANT_FALSE;
    ASSERT_EQ(tessary::com::InvokeMethod(dispatch,
                                         23,
                                         nullptr,
                                         int32_t{2},
                                         tessary::com::ByRef(&prn),
                                         tessary::com::ByRef(static_cast<VARIANT*>(&elevation)),
                                         tessary::com::ByRef(&used)),
              S_OK);
    EXPECT_EQ(prn, -5);
    EXPECT_EQ(used, VARIANT_FALSE);

    // Text and interfaces come back owned by the caller; dropping them leaks nothing.
    CComVariant text;
    ASSERT_EQ(Call(25, {}, &text), S_OK);
    ASSERT_EQ(text.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(text.bstrVal), u"Receiver Class");
    // With no result VARIANT, the returned BSTR (and the table below) has no receiver, so the
    // dispatch side must dispose of it.
    ASSERT_EQ(Call(25, {}, nullptr), S_OK);
    CComVariant table;
    ASSERT_EQ(Call(27, {}, &table), S_OK);
    EXPECT_EQ(table.vt, VT_DISPATCH);
    ASSERT_EQ(Call(27, {}, nullptr), S_OK);
}

TEST_F(ComDispatch, InterfaceArgumentsAreQueriedAndReleased)
{
    CComPtr<RecordingSink> sink = MakeSink();
    // The baseline is taken before the call, because the CComVariant in the wire holds its own
    // reference for the call's duration.
    const LONG before = sink->ReferenceCount();
    ASSERT_EQ(Call(2, {CComVariant(static_cast<IDispatch*>(sink))}), S_OK);
    EXPECT_TRUE(probe->tableSeen);
    EXPECT_EQ(probe->tableInfoCount, 0u) << "the member could call the object it was given";
    EXPECT_EQ(sink->ReferenceCount(), before + 0) << "the call's own reference is gone";
    // An empty variant is accepted for an interface parameter and arrives as null.
    ASSERT_EQ(Call(2, {CComVariant()}), S_OK);
    EXPECT_FALSE(probe->tableSeen) << "VT_EMPTY is a null interface";
}

TEST_F(ComDispatch, BadCallsGetComAnswers)
{
    struct Case {
        const char* legend;
        DISPID id;
        std::vector<CComVariant> wire;
        WORD flags;
        HRESULT hr;
        UINT argErr;  // checked when not ~0u
    };
    // "too few" gives NewPosition 2 of its 3 arguments. "In the middle": u"north" sits at
    // rgvarg[1], so argErr is 1. "Overflowing": -1.0 cannot fit the ULONG port. "No call kind"
    // passes flags 0.
    const Case cases[] = {
        {"unknown DISPID", 99, {}, DISPATCH_METHOD, DISP_E_MEMBERNOTFOUND, ~0u},
        {"too few arguments", 1, {CComVariant(1.0), CComVariant(2.0)}, DISPATCH_METHOD, DISP_E_BADPARAMCOUNT, ~0u},
        {"too many arguments", 12, {CComVariant(1.0), CComVariant(2.0)}, DISPATCH_METHOD, DISP_E_BADPARAMCOUNT, ~0u},
        {"text that is no number in the middle",
         1,
         {CComVariant(1.0), CComVariant(u"north"), CComVariant(2.0)},
         DISPATCH_METHOD,
         DISP_E_TYPEMISMATCH,
         1},
        {"interface where a number is declared",
         12,
         {CComVariant(static_cast<IUnknown*>(nullptr))},
         DISPATCH_METHOD,
         DISP_E_TYPEMISMATCH,
         0},
        {"number where an interface is declared", 2, {CComVariant(1.0)}, DISPATCH_METHOD, DISP_E_TYPEMISMATCH, 0},
        {"plain value for an [out] argument", 22, {CComVariant(1.0)}, DISPATCH_METHOD, DISP_E_TYPEMISMATCH, 0},
        {"overflowing number", 20, {CComVariant(-1.0)}, DISPATCH_PROPERTYPUT, DISP_E_OVERFLOW, 0},
        {"put on a method", 1, {CComVariant(1.0)}, DISPATCH_PROPERTYPUT, DISP_E_MEMBERNOTFOUND, ~0u},
        {"method call on a property", 20, {}, DISPATCH_METHOD, DISP_E_MEMBERNOTFOUND, ~0u},
        {"no call kind", 1, {}, 0, E_INVALIDARG, ~0u},
        {"member throws", 26, {}, DISPATCH_METHOD, DISP_E_EXCEPTION, ~0u},
    };
    for (const Case& c : cases) {
        std::vector<CComVariant> wire = c.wire;
        // A marker that a conversion failure must overwrite.
        UINT argErr = 12345;
        EXPECT_EQ(Call(c.id, wire, nullptr, &argErr, c.flags), c.hr) << c.legend;
        // Only cases that name a specific argument index check argErr.
        if (c.argErr != ~0u) {
            EXPECT_EQ(argErr, c.argErr) << c.legend;
        }
    }

    CComVariant arg(1.0);
    DISPID named = 5;
    // One named argument (DISPID 5) sent to a method whose table takes none.
    DISPPARAMS withName{&arg, &named, 1, 1};
    EXPECT_EQ(dispatch->Invoke(12, IID_NULL, 0, DISPATCH_METHOD, &withName, nullptr, nullptr, nullptr),
              DISP_E_NONAMEDARGS);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // riid must be IID_NULL; any other IID is refused before the member runs.
    EXPECT_EQ(dispatch->Invoke(25, IID_IUnknown, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
              DISP_E_UNKNOWNINTERFACE);
    EXPECT_EQ(dispatch->Invoke(25, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr), E_POINTER);
    // cArgs claims one argument while rgvarg is null.
    DISPPARAMS missing{nullptr, nullptr, 1, 0};
    EXPECT_EQ(dispatch->Invoke(12, IID_NULL, 0, DISPATCH_METHOD, &missing, nullptr, nullptr, nullptr), E_POINTER);

    // The member's own failure comes back as it is.
    probe->qualityAnswer = E_FAIL;
    EXPECT_EQ(Call(8, {CComVariant(u"x"), CComVariant(Single)}), E_FAIL);

    EXCEPINFO info{};
    // With an EXCEPINFO supplied, the thrown message is copied into bstrDescription, which the
    // caller then owns and frees below.
    EXPECT_EQ(dispatch->Invoke(26, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, &info, nullptr), DISP_E_EXCEPTION);
    EXPECT_EQ(info.scode, E_FAIL);
    ASSERT_NE(info.bstrDescription, nullptr);
    EXPECT_EQ(std::u16string(info.bstrDescription), u"sink failed");
    SysFreeString(info.bstrDescription);
}

TEST_F(ComDispatch, NamesAndTypeInformation)
{
    // Lower case, while the table spells the name CommPort.
    OLECHAR name[] = u"commport";
    LPOLESTR names[] = {name};
    DISPID id = 0;
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    EXPECT_EQ(id, 20) << "names compare without regard to case";

    OLECHAR param[] = u"port";
    // The second entry would be a parameter name; the table has none, so the call fails, yet
    // ids[0] is still filled and ids[1] marked DISPID_UNKNOWN.
    LPOLESTR withParam[] = {name, param};
    DISPID ids[2] = {0, 0};
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, withParam, 2, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], 20);
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);

    OLECHAR unknown[] = u"Nothing";
    LPOLESTR unknownNames[] = {unknown};
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, unknownNames, 1, 0, &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, DISPID_UNKNOWN);

    UINT count = 5;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
    // Preset to a non-null pointer so the test can see GetTypeInfo clear it.
    ITypeInfo* info = reinterpret_cast<ITypeInfo*>(&count);
    EXPECT_EQ(dispatch->GetTypeInfo(0, 0, &info), DISP_E_BADINDEX);
    EXPECT_EQ(info, nullptr);
}

}  // namespace
