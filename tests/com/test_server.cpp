// Registration and creation of an in-process server: the widget library
// registers itself into a temporary registry store; this program finds it
// by ProgID and CLSID, loads it, creates its object and listens to it.
#include <gtest/gtest.h>

#include <limits.h>
#include <stdlib.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/registry.h"
#include "platform/text.h"
#include "tests/com/com_test_support.h"

namespace {

// The build supplies TEST_COM_SERVER as a narrow path, and it is converted to UTF-16 because the
// registration and registry helpers here take char16_t strings.
const std::u16string kServerPath = tessary::Utf8ToUtf16(TEST_COM_SERVER);
// Relative to HKEY_CLASSES_ROOT; tests append subkey names such as "\\InprocServer32" or
// "\\ProgID" to it.
const std::u16string kWidgetKey = u"CLSID\\{5B0C1E2A-7D3F-4C61-9A84-0E2F6B7C8D91}";
// The version "1.0" is the last component, so the unregistration test checks the GUID key above it
// separately.
const std::u16string kTypeLibKey = u"TypeLib\\{5B0C1E2A-7D3F-4C61-9A84-0E2F6B7C8D92}\\1.0";

// Registration is expected to store a canonical path, so expected values resolve symlinks and
// relative parts the same way; if realpath fails, the path is used unchanged and the comparison
// still reports a readable mismatch.
std::u16string RealPath(const char* path)
{
    // realpath writes into a caller buffer that must hold PATH_MAX bytes.
    char resolved[PATH_MAX];
    return tessary::Utf8ToUtf16(realpath(path, resolved) ? resolved : path);
}

// An empty name reads the key's default value; a failed read returns the text "<missing>" so that
// a missing value shows up in EXPECT_EQ output rather than being confused with a stored empty
// string.
std::u16string Value(HKEY root, const std::u16string& key, const std::u16string& name = u"")
{
    std::u16string value;
    if (!tessary::RegGetString(root, key, name, value))
        return u"<missing>";
    return value;
}

// Opening with KEY_READ and closing at once; any open failure, not only absence, counts as "does
// not exist".
bool KeyExists(HKEY root, const std::u16string& key)
{
    HKEY handle = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return false;
    RegCloseKey(handle);
    return true;
}

// The registry member is built before SetUp and destroyed after TearDown, so every test's
// registration, lookups and unload check run while it exists.
class ComServer : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp stops the test before its body runs, so no test runs against a
    // missing registration.
    void SetUp() override { ASSERT_EQ(tessary::com::CallServerRegistration(kServerPath), S_OK); }
    void TearDown() override
    {
        // Every object of the server is gone, so its library unloads.
        CoFreeUnusedLibraries();
        // Checked after CoFreeUnusedLibraries: a nonzero count means some reference taken in the
        // test body was never released.
        EXPECT_EQ(tessary::com::LoadedServerCount(), 0u) << "an object or factory of the server is still alive";
    }
    TemporaryRegistry registry;
};

TEST_F(ComServer, RegistrationWritesClassProgIdsAndServerPath)
{
    // Braced upper-case text, because the ProgID CLSID values are compared as strings, not parsed.
    const std::u16string clsid = u"{5B0C1E2A-7D3F-4C61-9A84-0E2F6B7C8D91}";
    struct Case {
        const char* legend;
        std::u16string key;
        std::u16string name;
        std::u16string value;
    };
    // Each row is a key under HKEY_CLASSES_ROOT, a value name (empty means the default value) and
    // the expected text; both path rows compare against the resolved server path.
    const Case cases[] = {
        {"class description", kWidgetKey, u"", u"Widget Class"},
        {"class ProgID", kWidgetKey + u"\\ProgID", u"", u"TessaryTest.Widget.1"},
        {"class independent ProgID", kWidgetKey + u"\\VersionIndependentProgID", u"", u"TessaryTest.Widget"},
        {"server path", kWidgetKey + u"\\InprocServer32", u"", RealPath(TEST_COM_SERVER)},
        {"threading model", kWidgetKey + u"\\InprocServer32", u"ThreadingModel", u"Free"},
        {"class type library", kWidgetKey + u"\\TypeLib", u"", u"{5B0C1E2A-7D3F-4C61-9A84-0E2F6B7C8D92}"},
        {"ProgID", u"TessaryTest.Widget.1", u"", u"Widget Class"},
        {"ProgID class", u"TessaryTest.Widget.1\\CLSID", u"", clsid},
        {"independent ProgID class", u"TessaryTest.Widget\\CLSID", u"", clsid},
        {"current version", u"TessaryTest.Widget\\CurVer", u"", u"TessaryTest.Widget.1"},
        {"application", u"AppID\\{5B0C1E2A-7D3F-4C61-9A84-0E2F6B7C8D93}", u"", u"TessaryTest"},
        {"application of the library", u"AppID\\TessaryTest.DLL", u"AppID", u"{5B0C1E2A-7D3F-4C61-9A84-0E2F6B7C8D93}"},
        {"type library", kTypeLibKey, u"", u"TessaryTest 1.0 TypeLib"},
        {"type library file", kTypeLibKey + u"\\0\\win32", u"", RealPath(TEST_COM_SERVER)},
        {"type library flags", kTypeLibKey + u"\\FLAGS", u"", u"0"},
    };
    // EXPECT rather than ASSERT, so every row is checked and each failing row is named by its
    // legend.
    for (const Case& c : cases)
        EXPECT_EQ(Value(HKEY_CLASSES_ROOT, c.key, c.name), c.value) << c.legend;
    // Only the key's presence is checked; no value under it is read.
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, kWidgetKey + u"\\Programmable"));
}

TEST_F(ComServer, CreatesByProgIdAndByClsid)
{
    // Three routes to the same identifier: the versioned ProgID, the version-independent ProgID
    // and the lower-case text form.
    CLSID byProgId{}, byIndependent{}, byText{};
    ASSERT_EQ(CLSIDFromProgID(kWidgetProgId, &byProgId), S_OK);
    EXPECT_EQ(byProgId, CLSID_TestWidget);
    ASSERT_EQ(CLSIDFromProgID(kWidgetIndependentProgId, &byIndependent), S_OK);
    EXPECT_EQ(byIndependent, CLSID_TestWidget);
    // Lower-case hex must parse to the same CLSID as the upper-case registry form.
    ASSERT_EQ(CLSIDFromString(u"{5b0c1e2a-7d3f-4c61-9a84-0e2f6b7c8d91}", &byText), S_OK);
    EXPECT_EQ(byText, CLSID_TestWidget);
    // ProgIDFromCLSID allocates the text, which is why it is freed with CoTaskMemFree; it yields
    // the versioned ProgID, not the independent one.
    LPOLESTR progId = nullptr;
    ASSERT_EQ(ProgIDFromCLSID(CLSID_TestWidget, &progId), S_OK);
    EXPECT_EQ(std::u16string(progId), kWidgetProgId);
    CoTaskMemFree(progId);

    CComPtr<ITestWidget> a, b;
    ASSERT_EQ(CoCreateInstance(byProgId, nullptr, CLSCTX_INPROC_SERVER, IID_ITestWidget, reinterpret_cast<void**>(&a)),
              S_OK);
    // The receiver client asks with every context bit (23).
    ASSERT_EQ(b.CoCreateInstance(CLSID_TestWidget, nullptr, 23), S_OK);
    // Same class, two creations: each call makes its own object.
    EXPECT_NE(a.p, b.p) << "two objects";
    // Both objects come from one load of the library.
    EXPECT_EQ(tessary::com::LoadedServerCount(), 1u) << "the library is loaded once";

    // State is per object: a holds 4800, b keeps its initial 0.
    ASSERT_EQ(a->put_Count(4800), S_OK);
    ULONG count = 0;
    ASSERT_EQ(a->get_Count(&count), S_OK);
    EXPECT_EQ(count, 4800u);
    // The result is not checked, but count still holds 4800 from a, so reading 0 shows b's call
    // overwrote it.
    b->get_Count(&count);
    EXPECT_EQ(count, 0u);

    // The same object through its dispatch side.
    CComQIPtr<IDispatch> dispatch(a);
    // CComQIPtr queries for IDispatch; a null pointer would mean the object lacks a dispatch
    // interface.
    ASSERT_NE(dispatch, nullptr);
    CComVariant value;
    // DISPID 1 reads the same Count the vtable call set, returned as VT_UI4 4800.
    ASSERT_EQ(tessary::com::GetProperty(dispatch, 1, &value), S_OK);
    EXPECT_EQ(value.vt, VT_UI4);
    EXPECT_EQ(value.ulVal, 4800u);
    // DISPID 3 writes the name, which is then read back through the vtable, showing both sides
    // share one state.
    ASSERT_EQ(tessary::com::PutProperty(dispatch, 3, CComVariant(u"COM7")), S_OK);
    CComBSTR name;
    ASSERT_EQ(a->get_Name(&name), S_OK);
    EXPECT_EQ(name, u"COM7");
}

TEST_F(ComServer, EventsReachTheSinkWithTheirDispidsOrderAndTypes)
{
    CComPtr<ITestWidget> widget;
    ASSERT_EQ(widget.CoCreateInstance(CLSID_TestWidget), S_OK);
    CComPtr<RecordingSink> sink = MakeSink();
    DWORD cookie = 0;
    // The cookie names this connection and is needed later to Unadvise it.
    ASSERT_EQ(tessary::com::AdviseSink(widget, static_cast<IDispatch*>(sink), DIID__ITestWidgetEvents, &cookie), S_OK);

    // Four fires are expected to arrive as four logged calls in this order.
    ASSERT_EQ(widget->FirePosition(31.2345, 121.5, 12.75), S_OK);
    ASSERT_EQ(widget->FireStatus(WidgetBusy, CComBSTR(u"Calculating")), S_OK);
    ASSERT_EQ(widget->FireTime(46005.5), S_OK);
    ASSERT_EQ(widget->FireConstellation(3), S_OK);

    // The log is read only after all four fires have returned.
    std::vector<RecordedCall> log = sink->Log();
    ASSERT_EQ(log.size(), 4u);
    // NewPosition(lat, lon, height): three VT_R8, last first.
    EXPECT_EQ(log[0].dispid, kEventPosition);
    // ASSERT on the types first, so a wrong type stops the test before a union member is read as
    // the wrong field.
    ASSERT_EQ(log[0].types, (std::vector<VARTYPE>{VT_R8, VT_R8, VT_R8}));
    // Traced: FirePosition(31.2345, 121.5, 12.75) gives args[0] = 12.75 (height) and args[2] =
    // 31.2345 (latitude).
    EXPECT_EQ(log[0].args[0].dblVal, 12.75);
    EXPECT_EQ(log[0].args[1].dblVal, 121.5);
    EXPECT_EQ(log[0].args[2].dblVal, 31.2345);
    // NewStatus(status, text): the text first on the wire, then VT_I4.
    EXPECT_EQ(log[1].dispid, kEventStatus);
    ASSERT_EQ(log[1].types, (std::vector<VARTYPE>{VT_BSTR, VT_I4}));
    EXPECT_EQ(std::u16string(log[1].args[0].bstrVal), u"Calculating");
    // The status enumerator travels as VT_I4 and is read from lVal.
    EXPECT_EQ(log[1].args[1].lVal, WidgetBusy);
    // NewTime(DATE).
    EXPECT_EQ(log[2].dispid, kEventTime);
    ASSERT_EQ(log[2].types, (std::vector<VARTYPE>{VT_DATE}));
    // The DATE is a double and arrives unchanged, 46005.5.
    EXPECT_EQ(log[2].args[0].date, 46005.5);
    // NewConstellation(IDispatch*): a table the sink could read during the call.
    EXPECT_EQ(log[3].dispid, kEventConstellation);
    ASSERT_EQ(log[3].types, (std::vector<VARTYPE>{VT_DISPATCH}));
    // tableCount and tablePrns are filled by the sink during the call: FireConstellation(3) is
    // expected to give three entries, 100, 101 and 102.
    EXPECT_EQ(log[3].tableCount, 3);
    EXPECT_EQ(log[3].tablePrns, (std::vector<LONG>{100, 101, 102}));
    // Every event is invoked as a method with a null IID.
    for (const RecordedCall& call : log) {
        EXPECT_EQ(call.flags, DISPATCH_METHOD);
        EXPECT_TRUE(call.nullIid);
    }

    // After Unadvise, firing still runs, but the sink must receive nothing.
    ASSERT_EQ(tessary::com::UnadviseSink(widget, DIID__ITestWidgetEvents, cookie), S_OK);
    // The return value is ignored; only the sink's call count matters here.
    widget->FirePosition(1, 2, 3);
    EXPECT_EQ(sink->Calls(), 4) << "no events after Unadvise";
    // The cookie is no longer valid after its connection is removed, so a second Unadvise finds no
    // connection.
    EXPECT_EQ(tessary::com::UnadviseSink(widget, DIID__ITestWidgetEvents, cookie), CONNECT_E_NOCONNECTION);
}

TEST_F(ComServer, AThousandRoundsLeaveNoObjectAlive)
{
    CComPtr<RecordingSink> sink = MakeSink();
    // The test reads only Calls(), so the log of 3000 events is not kept.
    sink->KeepLog(false);
    // This baseline includes the reference held by the sink CComPtr itself; connections must not
    // change it once the loop ends.
    const LONG sinkRefs = sink->ReferenceCount();
    for (int i = 0; i < 1000; ++i) {
        // Declared inside the loop, so each round's widget is released at the end of its
        // iteration.
        CComPtr<ITestWidget> widget;
        ASSERT_EQ(widget.CoCreateInstance(CLSID_TestWidget), S_OK);
        DWORD cookie = 0;
        ASSERT_EQ(tessary::com::AdviseSink(widget, static_cast<IDispatch*>(sink), DIID__ITestWidgetEvents, &cookie),
                  S_OK);
        widget->FirePosition(i, 0, 0);
        widget->FireStatus(WidgetIdle, CComBSTR(u"idle"));
        widget->FireConstellation(2);
        if (i % 2 == 0) {  // half the objects go with their sink still advised
            // The odd rounds never unadvise, so their connections end only when the widget is
            // destroyed.
            ASSERT_EQ(tessary::com::UnadviseSink(widget, DIID__ITestWidgetEvents, cookie), S_OK);
        }
    }
    // 1000 rounds times three fires each gives 3000.
    EXPECT_EQ(sink->Calls(), 3000);
    // Back at the baseline: both explicit Unadvise and object destruction gave back the sink
    // reference.
    EXPECT_EQ(sink->ReferenceCount(), sinkRefs) << "every connection released its sink";
    // TearDown checks that the server then unloads (its DllCanUnloadNow says S_OK).
}

// Free-threaded: several threads load, create, advise, fire and release
// at once; the library is still loaded only once.
TEST_F(ComServer, CreatesFromSeveralThreadsAtOnce)
{
    // Unloads anything left from before, so the final count of 1 comes from the threads' own
    // loads.
    CoFreeUnusedLibraries();
    ASSERT_EQ(tessary::com::LoadedServerCount(), 0u);
    CComPtr<RecordingSink> sink = MakeSink();
    sink->KeepLog(false);
    constexpr int kThreads = 4;
    constexpr int kRounds = 50;
    // Atomic because several threads may increment it at once.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Captures by reference; the threads are joined before sink, failures and the vector go
        // out of scope.
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                CComPtr<ITestWidget> widget;
                DWORD cookie = 0;
                // Short-circuit: a failed creation skips Advise and the fire, so each round adds
                // at most one failure.
                if (FAILED(widget.CoCreateInstance(CLSID_TestWidget)) ||
                    FAILED(tessary::com::AdviseSink(
                        widget, static_cast<IDispatch*>(sink), DIID__ITestWidgetEvents, &cookie)) ||
                    FAILED(widget->FirePosition(i, 0, 0))) {
                    ++failures;
                }
            }
        });
    }
    // Joining first makes the counters below final.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    // 4 threads times 50 rounds gives 200 position events.
    EXPECT_EQ(sink->Calls(), kThreads * kRounds);
    // Concurrent first creations still load the library once; TearDown then checks that it
    // unloads.
    EXPECT_EQ(tessary::com::LoadedServerCount(), 1u);
}

TEST_F(ComServer, ALockedServerStaysLoadedUntilUnlocked)
{
    CComPtr<IClassFactory> factory;
    // CoGetClassObject hands out the class factory itself rather than an object.
    ASSERT_EQ(
        CoGetClassObject(
            CLSID_TestWidget, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
        S_OK);
    CComPtr<ITestWidget> widget;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_ITestWidget, reinterpret_cast<void**>(&widget)), S_OK);
    // With an object and the factory still alive, freeing unused libraries must not unload the
    // server.
    CoFreeUnusedLibraries();
    EXPECT_EQ(tessary::com::LoadedServerCount(), 1u) << "an object and a factory are alive";

    // The lock is taken before both references go, so the lock alone is what keeps the library
    // below.
    ASSERT_EQ(factory->LockServer(TRUE), S_OK);
    widget.Release();
    factory.Release();
    CoFreeUnusedLibraries();
    EXPECT_EQ(tessary::com::LoadedServerCount(), 1u) << "the server lock keeps the library";

    // A fresh factory is fetched only to unlock: the lock belongs to the server, not to the
    // factory instance that took it.
    ASSERT_EQ(
        CoGetClassObject(
            CLSID_TestWidget, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
        S_OK);
    ASSERT_EQ(factory->LockServer(FALSE), S_OK);
    // Releasing this last factory reference lets TearDown see the count reach 0.
    factory.Release();
    // TearDown: now the library unloads.
}

TEST_F(ComServer, AWindowsStyleLibraryNameStandsForTheSharedLibrary)
{
    // ".../Test_Com_Server.dll" is ".../libtest_com_server.so".
    std::u16string path = kServerPath.substr(0, kServerPath.rfind(u'/') + 1) + u"Test_Com_Server.dll";
    // Registration through the Windows-style name must find the same shared library.
    ASSERT_EQ(tessary::com::CallServerRegistration(path), S_OK);
    // Registration stores the resolved real path, so the default value is overwritten with the
    // .dll form to make creation also go through the name mapping.
    tessary::RegPutString(HKEY_CLASSES_ROOT, kWidgetKey + u"\\InprocServer32", u"", path);
    CComPtr<ITestWidget> widget;
    EXPECT_EQ(widget.CoCreateInstance(CLSID_TestWidget), S_OK);
    // The mapping does not invent a file: in a missing directory the library is still not found.
    EXPECT_EQ(tessary::com::CallServerRegistration(u"/nonexistent/Test_Com_Server.dll"), CO_E_DLLNOTFOUND);
}

TEST_F(ComServer, BadCallsGetComAnswers)
{
    // Each identifier is set up below to fail at a different stage of the lookup; GuidFromText
    // takes the form without braces.
    const CLSID unregistered = tessary::com::GuidFromText("00000000-1111-2222-3333-444444444444");
    const CLSID noServerKey = tessary::com::GuidFromText("00000000-1111-2222-3333-555555555555");
    const CLSID missingLibrary = tessary::com::GuidFromText("00000000-1111-2222-3333-666666666666");
    const CLSID noEntry = tessary::com::GuidFromText("00000000-1111-2222-3333-777777777777");
    const CLSID notServed = tessary::com::GuidFromText("00000000-1111-2222-3333-888888888888");
    // Builds "CLSID\\{...}" from GuidToString's braced form.
    auto key = [](const CLSID& c) { return u"CLSID\\" + tessary::com::GuidToString(c); };
    // Only a description value, with no InprocServer32 subkey.
    tessary::RegPutString(HKEY_CLASSES_ROOT, key(noServerKey), u"", u"No server");
    tessary::RegPutString(
        HKEY_CLASSES_ROOT, key(missingLibrary) + u"\\InprocServer32", u"", u"/nonexistent/libnothing.so");
    tessary::RegPutString(
        HKEY_CLASSES_ROOT, key(noEntry) + u"\\InprocServer32", u"", tessary::Utf8ToUtf16(TEST_COM_NOENTRY));
    // The real server is named, but it does not serve this identifier.
    tessary::RegPutString(HKEY_CLASSES_ROOT, key(notServed) + u"\\InprocServer32", u"", kServerPath);

    struct Case {
        const char* legend;
        CLSID clsid;
        DWORD context;
        IID iid;
        HRESULT hr;
    };
    const Case cases[] = {
        {"class not registered", unregistered, CLSCTX_ALL, IID_IUnknown, REGDB_E_CLASSNOTREG},
        {"class without InprocServer32", noServerKey, CLSCTX_ALL, IID_IUnknown, REGDB_E_CLASSNOTREG},
        {"server library missing", missingLibrary, CLSCTX_ALL, IID_IUnknown, CO_E_DLLNOTFOUND},
        {"library without DllGetClassObject", noEntry, CLSCTX_ALL, IID_IUnknown, CO_E_ERRORINDLL},
        {"server that does not serve the class", notServed, CLSCTX_ALL, IID_IUnknown, CLASS_E_CLASSNOTAVAILABLE},
        {"only out-of-process contexts", CLSID_TestWidget, CLSCTX_LOCAL_SERVER, IID_IUnknown, REGDB_E_CLASSNOTREG},
        {"interface the object lacks", CLSID_TestWidget, CLSCTX_ALL, IID_IClassFactory, E_NOINTERFACE},
    };
    for (const Case& c : cases) {
        // Preset to a non-null value, so the null check below shows that each failure clears the
        // out-pointer rather than leaving it untouched.
        IUnknown* object = reinterpret_cast<IUnknown*>(1);
        EXPECT_EQ(CoCreateInstance(c.clsid, nullptr, c.context, c.iid, reinterpret_cast<void**>(&object)), c.hr)
            << c.legend;
        EXPECT_EQ(object, nullptr) << c.legend;
    }
    // A null out-pointer is rejected with E_POINTER.
    EXPECT_EQ(CoCreateInstance(CLSID_TestWidget, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr), E_POINTER);

    CComPtr<IUnknown> outer;
    // This object serves only as an outer unknown; the widget refuses to be aggregated.
    ASSERT_EQ(outer.CoCreateInstance(CLSID_TestWidget), S_OK);
    CComPtr<IUnknown> aggregated;
    EXPECT_EQ(
        CoCreateInstance(CLSID_TestWidget, outer, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&aggregated)),
        CLASS_E_NOAGGREGATION);

    // Preset to the real class, so the check below shows that each failure writes CLSID_NULL.
    CLSID clsid = CLSID_TestWidget;
    struct ProgIdCase {
        const char* legend;
        const char16_t* progId;
    };
    const ProgIdCase progIds[] = {
        {"unknown", u"TessaryTest.Nothing"},
        {"empty", u""},
        {"reaching into another key", u"CLSID\\{5B0C1E2A-7D3F-4C61-9A84-0E2F6B7C8D91}"},
        {"longer than 39 characters", u"TessaryTest.AProgIdThatIsMuchTooLongToBeOne.1"},
    };
    for (const ProgIdCase& c : progIds) {
        EXPECT_EQ(CLSIDFromProgID(c.progId, &clsid), CO_E_CLASSSTRING) << c.legend;
        EXPECT_EQ(clsid, CLSID_NULL) << c.legend;
    }
    // A null ProgID gives E_POINTER, not CO_E_CLASSSTRING.
    EXPECT_EQ(CLSIDFromProgID(nullptr, &clsid), E_POINTER);
    // Truncated text fails as a class string, like an unknown ProgID.
    EXPECT_EQ(CLSIDFromString(u"{5B0C1E2A-7D3F}", &clsid), CO_E_CLASSSTRING);
    LPOLESTR progId = nullptr;
    EXPECT_EQ(ProgIDFromCLSID(unregistered, &progId), REGDB_E_CLASSNOTREG);

    // Registration fails with the same codes that creation gives for a missing library and a
    // library without the entry point.
    EXPECT_EQ(tessary::com::CallServerRegistration(u"/nonexistent/libnothing.so"), CO_E_DLLNOTFOUND);
    EXPECT_EQ(tessary::com::CallServerRegistration(tessary::Utf8ToUtf16(TEST_COM_NOENTRY)), CO_E_ERRORINDLL);
}

TEST_F(ComServer, UnregistrationRemovesTheClassButNotAForeignProgId)
{
    // Another class has meanwhile taken the version-independent ProgID.
    tessary::RegPutString(
        HKEY_CLASSES_ROOT, u"TessaryTest.Widget\\CLSID", u"", u"{00000000-1111-2222-3333-999999999999}");
    // The second argument set to true unregisters.
    ASSERT_EQ(tessary::com::CallServerRegistration(kServerPath, true), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kWidgetKey));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"TessaryTest.Widget.1"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"AppID\\TessaryTest.DLL"));
    // The whole TypeLib GUID key goes, because 1.0 was its only version.
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"TypeLib\\{5B0C1E2A-7D3F-4C61-9A84-0E2F6B7C8D92}"))
        << "no other version was left";
    // Only the keys the server created are deleted, not the shared parents.
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, u"AppID")) << "the parent keys stay";
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, u"CLSID"));
    // Kept because its CLSID value names another class.
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, u"TessaryTest.Widget\\CLSID"), u"{00000000-1111-2222-3333-999999999999}");

    CComPtr<IUnknown> object;
    // After unregistration the class fails exactly like an unknown one, and its ProgID no longer
    // resolves.
    EXPECT_EQ(object.CoCreateInstance(CLSID_TestWidget), REGDB_E_CLASSNOTREG);
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(kWidgetProgId, &clsid), CO_E_CLASSSTRING);
}

TEST_F(ComServer, RegistrationReplacesTheWholeClassKey)
{
    // A stale subkey planted under the class key must vanish on re-registration.
    tessary::RegPutString(HKEY_CLASSES_ROOT, kWidgetKey + u"\\LocalServer32", u"", u"/usr/bin/stale");
    ASSERT_EQ(tessary::com::CallServerRegistration(kServerPath), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kWidgetKey + u"\\LocalServer32")) << "nothing of an older registration";
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, kWidgetKey + u"\\InprocServer32"), RealPath(TEST_COM_SERVER));
}

TEST_F(ComServer, PerUserInstallationIsFound)
{
    // Machine-wide keys are removed first, so only the per-user installation can be found below.
    ASSERT_EQ(tessary::com::CallServerRegistration(kServerPath, true), S_OK);  // machine-wide gone
    CComPtr<IUnknown> none;
    ASSERT_EQ(none.CoCreateInstance(CLSID_TestWidget), REGDB_E_CLASSNOTREG);

    // DllInstall, reached the way an installer reaches it.
    using Install = HRESULT (*)(BOOL, LPCOLESTR);
    // Opened separately from COM's own load and closed at the end, so install stays callable until
    // the uninstall call.
    void* library = tessary::com::OpenServerLibrary(kServerPath);
    ASSERT_NE(library, nullptr);
    auto install = reinterpret_cast<Install>(tessary::com::ServerEntry(library, "DllInstall"));
    ASSERT_NE(install, nullptr);
    // The "User" command writes under HKEY_CURRENT_USER\Software\Classes instead of the
    // machine-wide classes.
    ASSERT_EQ(install(TRUE, u"User"), S_OK);
    EXPECT_EQ(Value(HKEY_CURRENT_USER, u"Software\\Classes\\" + kWidgetKey + u"\\InprocServer32"),
              RealPath(TEST_COM_SERVER));
    // HKEY_CLASSES_ROOT shows no class key, yet creation below succeeds, so lookups also search
    // the per-user classes.
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kWidgetKey));
    {
        // The inner scope releases the widget before the uninstall and the library close.
        CComPtr<ITestWidget> widget;
        EXPECT_EQ(widget.CoCreateInstance(CLSID_TestWidget), S_OK);
        CLSID clsid{};
        EXPECT_EQ(CLSIDFromProgID(kWidgetIndependentProgId, &clsid), S_OK);
        EXPECT_EQ(clsid, CLSID_TestWidget);
    }
    // Lower-case "user" is accepted too, so the command is compared without regard to case.
    ASSERT_EQ(install(FALSE, u"user"), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, u"Software\\Classes\\" + kWidgetKey));
    tessary::com::CloseServerLibrary(library);
}

TEST(ComInit, CountsPerThread)
{
    // The first call returns S_OK and a repeat in the same model returns S_FALSE; both count,
    // which gives the 2 below.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
    // A different model is refused and not counted.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
    EXPECT_EQ(tessary::com::ThreadInitCount(), 2);
    int other = -1;
    std::thread([&] {
        // Read on a fresh thread before it initializes; its own init and uninit leave the main
        // thread's count alone.
        other = tessary::com::ThreadInitCount();
        CoInitialize(nullptr);
        CoUninitialize();
    }).join();
    EXPECT_EQ(other, 0) << "each thread counts for itself";
    // Three uninitializations against two initializations; the count stops at 0 and does not go
    // negative.
    CoUninitialize();
    CoUninitialize();
    CoUninitialize();  // one too many is harmless
    EXPECT_EQ(tessary::com::ThreadInitCount(), 0);
    // The reserved argument must be null.
    EXPECT_EQ(CoInitializeEx(reinterpret_cast<void*>(1), 0), E_INVALIDARG);
    // Once the count is back to 0, the thread may pick either model again.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK) << "a fresh start may choose either";
    // Balances the initialization just above.
    CoUninitialize();
}

}  // namespace
