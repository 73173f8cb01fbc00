// The DGPS settings object and the start, stop and worker life of the
// correction sources, over a scripted receiver (port state, selection,
// autonomous commands and events recorded).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "corrections/CDGPSSettings.h"
#include "corrections/CQIROInternetSetting.h"
#include "corrections/CTCPDirectInternetSetting.h"
#include "platform/text.h"
#include "platform/thread_reaper.h"
#include "service/ReceiverTexts.h"
#include "service/ResourceLibrary.h"
#include "tests/support/Wait.h"

using namespace std::chrono_literals;

namespace {

using tessary::test::WaitFor;

// The resource string ids of the error codes, as the component's string
// table numbers them (121..137; 27 has no text).
struct CodeText {
    ReceiverErrorCode code;
    UINT id;
};
constexpr CodeText kCodeTexts[] = {
    {InvalidServerIP, 121},
    {InvalidServerPort, 122},
    {InvalidMountpoint, 125},
    {CreateThreadFailed, 132},
    {GPSDisconnected, 133},
    {InternetDGSPSourceNoSelected, 134},
    {NoDGPSSourceSelected, 136},
};

std::u16string ExpectedText(ReceiverErrorCode code)
{
    for (const CodeText& entry : kCodeTexts)
        if (entry.code == code)
            return ResourceLibrary::Component().String(entry.id);
    return std::u16string();  // ErrorCodeSuccess
}

// The receiver as the sources see it, scripted: port state, selection,
// autonomous commands and events; no board data, no GGA, no debug log.
class ScriptedHost final : public CorrectionHost {
public:
    struct Event {
        std::string kind;  // "status" or "error"
        int32_t value;
    };

    bool IsPortOpen() override { return portOpen.load(); }
    ReceiverDGPSSource GetDGPSSource() override
    {
        if (CDGPSSettings* owner = settings.load()) {
            ReceiverDGPSSource source = NoneDGPSSource;
            owner->get_Source(&source);
            return source;
        }
        return selected.load();
    }
    void SetReadData(bool) override {}
    void SendCorrectionCommands(std::u16string_view) override {}
    void SendDiffData(const BYTE*, DWORD) override {}
    void SendAutonomousCommands() override { ++autonomous; }
    std::string GetLatestGGA() override { return std::string(); }
    void WriteDebugLog(std::u16string_view) override {}
    void Event_DGPSStatus(ReceiverDGPSStatus status) override
    {
        Add({"status", status});
        if (onStatus)
            onStatus();
    }
    void Event_GPSErrorCode(ReceiverErrorCode code, std::u16string_view) override { Add({"error", code}); }
    std::u16string GetErrorCodeString(ReceiverErrorCode code) override
    {
        std::u16string text;
        ::GetErrorCodeString(text, code);
        return text;
    }
    std::vector<std::u16string> CorrectionFormats() override { return {u"CMR", u"RTCM2", u"RTCM3"}; }

    std::vector<Event> Events()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_events;
    }
    void ClearEvents()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_events.clear();
    }

    std::atomic<bool> portOpen{true};
    std::atomic<ReceiverDGPSSource> selected{NoneDGPSSource};
    std::atomic<CDGPSSettings*> settings{nullptr};  // the selection comes from this object when set
    std::atomic<int> autonomous{0};
    std::function<void()> onStatus;  // a client's handler, on the thread that fired

private:
    void Add(const Event& event)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_events.push_back(event);
    }
    std::mutex m_lock;
    std::vector<Event> m_events;
};

// What happened to the scripted sources, across all of them.
struct SourceJournal {
    std::mutex lock;
    std::vector<std::string> lines;
    std::atomic<int> workersStarted{0};
    std::atomic<int> workersRunning{0};
    void Add(const std::string& line)
    {
        std::lock_guard<std::mutex> guard(lock);
        lines.push_back(line);
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> guard(lock);
        return lines;
    }
};

// A source of a given kind whose worker runs until it is stopped or told
// to fail, and which records when it ends and when it is destroyed.
template <ReceiverDGPSSource kKind>
class SourceOfKind : public CComObjectRootEx<CComMultiThreadModel>,
                     public IDispatchImpl<IDispatch, SourceOfKind<kKind>>,
                     public CorrectionSource {
public:
    BEGIN_COM_MAP(SourceOfKind)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()
    BEGIN_DISPATCH_TABLE(SourceOfKind)
    END_DISPATCH_TABLE()

    SourceOfKind() : CorrectionSource(kKind, nullptr) {}
    ~SourceOfKind() override { journal->Add(Name() + " destroyed"); }

    IUnknown* SourceUnknown() override { return static_cast<IDispatch*>(this); }
    static std::string Name() { return "source" + std::to_string(static_cast<int>(kKind)); }

    static inline SourceJournal* journal = nullptr;
    static inline SourceOfKind* last = nullptr;
    std::atomic<bool> failNow{false};

    static MadeCorrectionSource Make()
    {
        CComObject<SourceOfKind>* object = nullptr;
        if (FAILED(CComObject<SourceOfKind>::CreateInstance(&object)))
            return {};
        object->AddRef();
        last = object;
        return {object, object->SourceUnknown()};
    }

protected:
    ReceiverErrorCode CheckSettings() override { return ErrorCodeSuccess; }
    void Work() override
    {
        ++journal->workersStarted;
        ++journal->workersRunning;
        while (!this->WaitForStop(2) && !failNow.load()) {
        }
        std::this_thread::sleep_for(20ms);                // an ending worker still touches its source
        this->Host().Event_DGPSStatus(DGPSNotOperating);  // as a worker reports its end
        journal->Add(Name() + " worker ended");
        --journal->workersRunning;
        this->ClearRunning();
    }
};

using NtripScripted = SourceOfKind<InternetDGPSSource>;
using UdpScripted = SourceOfKind<QIROInternetDGPSSource>;
using TcpScripted = SourceOfKind<TCPDirectInternetDGPSSource>;

CorrectionSourceMakers ScriptedMakers()
{
    CorrectionSourceMakers makers;
    makers.internet = &NtripScripted::Make;
    makers.qiro = &UdpScripted::Make;
    makers.tcp = &TcpScripted::Make;
    return makers;
}

struct StartResult {
    ReceiverErrorCode code;
    std::u16string text;
};

StartResult Start(IDGPSSettings* settings)
{
    BSTR text = nullptr;
    ReceiverErrorCode code = ErrorCodeSuccess;
    EXPECT_EQ(settings->DGPSStartWork(&text, &code), S_OK);
    StartResult result{code, CorrectionText(text)};
    SysFreeString(text);
    return result;
}

class DGPSSettingsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(ResourceLibrary::Component().Load()); }

    void SetUp() override
    {
        m_settings = CDGPSSettings::Create(&m_host);
        ASSERT_NE(m_settings, nullptr);
        m_host.settings.store(m_settings);
    }
    void TearDown() override
    {
        m_host.settings.store(nullptr);
        if (m_settings)
            m_settings->Release();
    }

    CComPtr<IQIROInternetSetting> Udp()
    {
        CComPtr<IQIROInternetSetting> udp;
        EXPECT_EQ(m_settings->get_QIROInternetSettings(&udp), S_OK);
        return udp;
    }
    CComPtr<ITCPDirectInternetSetting> Tcp()
    {
        CComPtr<ITCPDirectInternetSetting> tcp;
        EXPECT_EQ(m_settings->get_TCPDirectInternetSettings(&tcp), S_OK);
        return tcp;
    }

    ScriptedHost m_host;
    CComObject<CDGPSSettings>* m_settings = nullptr;
};

}  // namespace

// ---------------------------------------------------------------------------
// Selection and its status events
// ---------------------------------------------------------------------------

TEST_F(DGPSSettingsTest, SelectionIsStoredAndReportedByItsStatus)
{
    struct Case {
        int32_t value;
        bool event;
        ReceiverDGPSStatus status;
    } cases[] = {
        {0, true, NoDGPSSource},
        {1, true, DGPSNotOperating},
        {2, true, DGPSNotOperating},
        {3, true, DGPSNotOperating},
        {7, false, NoDGPSSource},
        {-1, false, NoDGPSSource},
        {4, false, NoDGPSSource},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        m_host.ClearEvents();
        ASSERT_EQ(m_settings->put_Source(static_cast<ReceiverDGPSSource>(c.value)), S_OK);
        ReceiverDGPSSource stored = NoneDGPSSource;
        ASSERT_EQ(m_settings->get_Source(&stored), S_OK);
        EXPECT_EQ(stored, c.value);
        auto events = m_host.Events();
        if (c.event) {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].kind, "status");
            EXPECT_EQ(events[0].value, c.status);
        } else {
            EXPECT_TRUE(events.empty());
        }
    }
}

TEST_F(DGPSSettingsTest, StartsWithNoSourceAndHandsOutEachSourceInterface)
{
    ReceiverDGPSSource stored = InternetDGPSSource;
    ASSERT_EQ(m_settings->get_Source(&stored), S_OK);
    EXPECT_EQ(stored, NoneDGPSSource);

    EXPECT_TRUE(Udp());
    EXPECT_TRUE(Tcp());
    // Late-bound: the DISPIDs of the table.
    CComVariant result;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    EXPECT_EQ(
        m_settings->Invoke(
            DISPID_DGPS_TCPDirectInternetSettings, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
        S_OK);
    EXPECT_TRUE(result.vt == VT_DISPATCH || result.vt == VT_UNKNOWN);
    result.Clear();
    EXPECT_EQ(
        m_settings->Invoke(DISPID_DGPS_IsDGPSWorking, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr),
        S_OK);
    EXPECT_EQ(result.vt, VT_BOOL);
    EXPECT_EQ(result.boolVal, VARIANT_FALSE);
}

// ---------------------------------------------------------------------------
// Start checks, row by row, with their codes and texts
// ---------------------------------------------------------------------------

TEST_F(DGPSSettingsTest, NoSourceAndSourcesOutsideTheRangeAreRefusedWithTheirText)
{
    for (int32_t value : {0, 4, 7, -1}) {
        SCOPED_TRACE(value);
        m_settings->put_Source(static_cast<ReceiverDGPSSource>(value));
        m_host.ClearEvents();
        m_host.autonomous = 0;
        StartResult result = Start(m_settings);
        EXPECT_EQ(result.code, NoDGPSSourceSelected);
        EXPECT_EQ(result.text, ExpectedText(NoDGPSSourceSelected));
        EXPECT_FALSE(result.text.empty());
        EXPECT_TRUE(m_host.Events().empty());  // a refused start fires nothing

        VARIANT_BOOL working = VARIANT_TRUE;
        ASSERT_EQ(m_settings->IsDGPSWorking(&working), S_OK);
        EXPECT_EQ(working, VARIANT_FALSE);

        // Stop: with none selected the board is returned to autonomous
        // positioning; outside the range nothing at all happens.
        ASSERT_EQ(m_settings->DGPSStopWork(), S_OK);
        EXPECT_EQ(m_host.autonomous.load(), value == 0 ? 1 : 0);
    }
}

TEST_F(DGPSSettingsTest, StartChecksOfTheTcpSourceInTheirOrder)
{
    struct Case {
        const char* legend;
        bool portOpen;
        ReceiverDGPSSource selected;
        const char16_t* server;
        LONG port;
        ReceiverErrorCode code;
    } cases[] = {
        {"port closed comes before any setting", false, TCPDirectInternetDGPSSource, u"", 99999, GPSDisconnected},
        {"empty server", true, TCPDirectInternetDGPSSource, u"", 2101, InvalidServerIP},
        {"host name is not resolved", true, TCPDirectInternetDGPSSource, u"caster.example.org", 2101, InvalidServerIP},
        {"octet out of range", true, TCPDirectInternetDGPSSource, u"192.168.1.300", 2101, InvalidServerIP},
        {"unspecified address", true, TCPDirectInternetDGPSSource, u"0.0.0.0", 2101, InvalidServerIP},
        {"unspecified", true, TCPDirectInternetDGPSSource, u"000.000.000.000", 2101, InvalidServerIP},
        {"address comes before the port", true, TCPDirectInternetDGPSSource, u"10.0.0.1.5", 70000, InvalidServerIP},
        {"port above 65535", true, TCPDirectInternetDGPSSource, u"10.0.0.1", 65536, InvalidServerPort},
        {"negative port is a large unsigned one",
         true,
         TCPDirectInternetDGPSSource,
         u"10.0.0.1",
         -1,
         InvalidServerPort},
        {"port 65535 starts the worker", true, TCPDirectInternetDGPSSource, u"127.0.0.1", 65535, ErrorCodeSuccess},
        {"IPv6 address", true, TCPDirectInternetDGPSSource, u"::1", 2101, ErrorCodeSuccess},
        {"port 0 is refused as 65536 is", true, TCPDirectInternetDGPSSource, u"127.0.0.1", 0, InvalidServerPort},
        {"port 1 starts the worker", true, TCPDirectInternetDGPSSource, u"127.0.0.1", 1, ErrorCodeSuccess},
    };
    CComPtr<ITCPDirectInternetSetting> tcp = Tcp();
    ASSERT_TRUE(tcp);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        m_host.portOpen = c.portOpen;
        m_settings->put_Source(c.selected);
        ASSERT_EQ(tcp->put_ServerName(CComBSTR(c.server)), S_OK);
        ASSERT_EQ(tcp->put_ServerPort(c.port), S_OK);
        m_host.ClearEvents();
        StartResult result = Start(m_settings);
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.text, ExpectedText(c.code));
        if (c.code == ErrorCodeSuccess)
            m_settings->DGPSStopWork();  // the worker reports its own end
        else
            EXPECT_TRUE(m_host.Events().empty());
    }
}

TEST_F(DGPSSettingsTest, StartChecksOfTheUdpServiceSourceInTheirOrder)
{
    struct Case {
        const char* legend;
        bool portOpen;
        const char16_t* server;
        LONG port;
        const char16_t* baseId;
        ReceiverErrorCode code;
    } cases[] = {
        {"port closed", false, u"", 0, u"", GPSDisconnected},
        {"empty server", true, u"", 9000, u"BASE1", InvalidServerIP},
        {"host name", true, u"service.example.org", 9000, u"BASE1", InvalidServerIP},
        {"unspecified address", true, u"0.0.0.0", 9000, u"BASE1", InvalidServerIP},
        {"port kept to 16 bits passes", true, u"127.0.0.1", 70000, u"BASE1", ErrorCodeSuccess},
        {"port 0", true, u"127.0.0.1", 0, u"BASE1", InvalidServerPort},
        {"65536 kept to 16 bits is port 0", true, u"127.0.0.1", 65536, u"BASE1", InvalidServerPort},
        {"empty base identifier", true, u"10.1.2.3", 9000, u"", InvalidMountpoint},
        {"all set", true, u"127.0.0.1", 9000, u"BASE1", ErrorCodeSuccess},
    };
    CComPtr<IQIROInternetSetting> udp = Udp();
    ASSERT_TRUE(udp);
    m_settings->put_Source(QIROInternetDGPSSource);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        m_host.portOpen = c.portOpen;
        ASSERT_EQ(udp->put_ServerName(CComBSTR(c.server)), S_OK);
        ASSERT_EQ(udp->put_ServerPort(c.port), S_OK);
        ASSERT_EQ(udp->put_BaseID(CComBSTR(c.baseId)), S_OK);
        StartResult result = Start(m_settings);
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.text, ExpectedText(c.code));
        m_settings->DGPSStopWork();
    }
    LONG port = 0;
    ASSERT_EQ(udp->get_ServerPort(&port), S_OK);
    EXPECT_EQ(port, 9000);
    ASSERT_EQ(udp->put_ServerPort(70000), S_OK);  // 0x11170: low 16 bits
    ASSERT_EQ(udp->get_ServerPort(&port), S_OK);
    EXPECT_EQ(port, 70000 - 65536);
}

TEST_F(DGPSSettingsTest, SourceStartedDirectlyChecksTheSelectionItself)
{
    CComPtr<IQIROInternetSetting> udp = Udp();
    ASSERT_TRUE(udp);
    udp->put_ServerName(CComBSTR(u"127.0.0.1"));
    udp->put_ServerPort(9000);
    udp->put_BaseID(CComBSTR(u"BASE1"));
    auto* source = static_cast<CQIROInternetSetting*>(static_cast<IQIROInternetSetting*>(udp));

    m_settings->put_Source(InternetDGPSSource);
    EXPECT_EQ(source->DGPSStartWork(), InternetDGSPSourceNoSelected);
    m_settings->put_Source(NoneDGPSSource);
    EXPECT_EQ(source->DGPSStartWork(), InternetDGSPSourceNoSelected);
    m_host.portOpen = false;
    EXPECT_EQ(source->DGPSStartWork(), GPSDisconnected);  // the port comes first
    m_host.portOpen = true;
    m_settings->put_Source(QIROInternetDGPSSource);
    EXPECT_EQ(source->DGPSStartWork(), ErrorCodeSuccess);
    source->SetStopGraceMs(0);
    source->DGPSStopWork();
    EXPECT_FALSE(source->IsWorking());
}

TEST_F(DGPSSettingsTest, UdpAndTcpSourcesOfferTheProfileFormatsAndKeepTheirSettings)
{
    CComPtr<IQIROInternetSetting> udp = Udp();
    CComPtr<ITCPDirectInternetSetting> tcp = Tcp();
    ASSERT_TRUE(udp && tcp);
    ULONG count = 0;
    ASSERT_EQ(udp->get_NumberOfMountpoins(&count), S_OK);
    EXPECT_EQ(count, 3u);
    ASSERT_EQ(tcp->get_NumberOfMountpoins(&count), S_OK);
    EXPECT_EQ(count, 3u);
    struct Case {
        ULONG index;
        const char16_t* format;
    } cases[] = {{0, u"CMR"}, {2, u"RTCM3"}, {3, u""}, {0xFFFFFFFFu, u""}};
    for (const Case& c : cases) {
        CComBSTR a, b;
        ASSERT_EQ(udp->GetMountpoint(c.index, &a), S_OK);
        ASSERT_EQ(tcp->GetMountpoint(c.index, &b), S_OK);
        EXPECT_EQ(CorrectionText(a), c.format) << c.index;
        EXPECT_EQ(CorrectionText(b), c.format) << c.index;
    }

    // Station: first character; an empty text leaves it.
    CComBSTR station;
    ASSERT_EQ(udp->get_Station(&station), S_OK);
    EXPECT_EQ(CorrectionText(station), u"R");
    udp->put_Station(CComBSTR(u"Base"));
    udp->put_Station(CComBSTR(u""));
    station.Empty();
    ASSERT_EQ(udp->get_Station(&station), S_OK);
    EXPECT_EQ(CorrectionText(station), u"B");

    tcp->put_SelectedMountpoint(CComBSTR(u"RTCM3"));
    CComBSTR format;
    ASSERT_EQ(tcp->get_SelectedMountpoint(&format), S_OK);
    EXPECT_EQ(CorrectionText(format), u"RTCM3");
    VARIANT_BOOL saved = VARIANT_TRUE;
    ASSERT_EQ(tcp->SaveConfigToFile(CComBSTR(u"/nonexistent/x.xml"), &saved), S_OK);
    EXPECT_EQ(saved, VARIANT_FALSE);
}

TEST(CorrectionStartChecks, ServerAddressAndPort)
{
    struct Case {
        const char16_t* server;
        ReceiverErrorCode code;
    } servers[] = {
        {u"", InvalidServerIP},
        {u"1.2.3.4", ErrorCodeSuccess},
        {u"255.255.255.255", ErrorCodeSuccess},
        {u"fe80::1", ErrorCodeSuccess},
        {u"localhost", InvalidServerIP},
        {u"1.2.3.4.5", InvalidServerIP},
        {u"1.2.3.4:2101", InvalidServerIP},
        {u"256.1.1.1", InvalidServerIP},
        // The caster screen's rule: short and padded forms are no address.
        {u"::1", ErrorCodeSuccess},
        {u"127.1", InvalidServerIP},
        {u"1.2.3.4 x", InvalidServerIP},
        {u"1.2.3.4 ", InvalidServerIP},
        // Parts with leading zeros are decimal (the worker connects to
        // that reading); a part of four digits is no address.
        {u"192.168.001.010", ErrorCodeSuccess},
        {u"127.0.0.08", ErrorCodeSuccess},
        {u"127.0.0.0010", InvalidServerIP},
        {u"127.0.0.0256", InvalidServerIP},
        // The unspecified addresses: a socket would connect to this machine.
        {u"0.0.0.0", InvalidServerIP},
        {u"000.000.000.000", InvalidServerIP},
        {u"0.0.0.00", InvalidServerIP},
        {u"::", InvalidServerIP},
        {u"::ffff:0.0.0.0", InvalidServerIP},
        {u"0.0.0.1", ErrorCodeSuccess},
    };
    for (const Case& c : servers)
        EXPECT_EQ(CheckServerAddress(c.server), c.code) << tessary::Utf16ToUtf8(c.server);
    const struct {
        LONG port;
        ReceiverErrorCode code;
    } ports[] = {
        {0, InvalidServerPort},  // no server listens on port 0
        {1, ErrorCodeSuccess},
        {65535, ErrorCodeSuccess},
        {65536, InvalidServerPort},
        {-1, InvalidServerPort},
        {-65536, InvalidServerPort},
    };
    for (const auto& c : ports)
        EXPECT_EQ(CheckServerPort(c.port), c.code) << c.port;
}

// ---------------------------------------------------------------------------
// Stopping
// ---------------------------------------------------------------------------

TEST_F(DGPSSettingsTest, StopSendsTheAutonomousCommandsOnlyWhileThePortIsOpen)
{
    struct Case {
        ReceiverDGPSSource selected;
        bool portOpen;
        int autonomous;
    } cases[] = {
        {NoneDGPSSource, false, 0},
        {NoneDGPSSource, true, 1},
        {QIROInternetDGPSSource, false, 0},
        {QIROInternetDGPSSource, true, 1},
        {TCPDirectInternetDGPSSource, false, 0},
        {TCPDirectInternetDGPSSource, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.selected << " open " << c.portOpen);
        m_settings->put_Source(c.selected);
        m_host.portOpen = c.portOpen;
        m_host.autonomous = 0;
        ASSERT_EQ(m_settings->DGPSStopWork(), S_OK);
        EXPECT_EQ(m_host.autonomous.load(), c.autonomous);
    }
}

// ---------------------------------------------------------------------------
// Workers: never two at once, ended ones joined, the final release
// ---------------------------------------------------------------------------

class DGPSWorkerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(ResourceLibrary::Component().Load()); }

    void SetUp() override
    {
        NtripScripted::journal = &m_journal;
        UdpScripted::journal = &m_journal;
        TcpScripted::journal = &m_journal;
        m_settings = CDGPSSettings::Create(&m_host, ScriptedMakers());
        ASSERT_NE(m_settings, nullptr);
        m_host.settings.store(m_settings);
    }
    void TearDown() override
    {
        if (m_settings)
            m_settings->Release();
        m_host.settings.store(nullptr);
    }

    bool Working()
    {
        VARIANT_BOOL working = VARIANT_FALSE;
        EXPECT_EQ(m_settings->IsDGPSWorking(&working), S_OK);
        return working == VARIANT_TRUE;
    }

    SourceJournal m_journal;
    ScriptedHost m_host;
    CComObject<CDGPSSettings>* m_settings = nullptr;
};

TEST_F(DGPSWorkerTest, SecondStartWhileRunningAnswersSuccessWithoutASecondWorker)
{
    m_settings->put_Source(TCPDirectInternetDGPSSource);
    StartResult first = Start(m_settings);
    EXPECT_EQ(first.code, ErrorCodeSuccess);
    EXPECT_TRUE(first.text.empty());
    ASSERT_TRUE(WaitFor([&] { return m_journal.workersStarted.load() == 1; }));
    EXPECT_TRUE(Working());

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Start(m_settings).code, ErrorCodeSuccess);
    EXPECT_EQ(m_journal.workersStarted.load(), 1);

    // Starts racing from several threads: still one worker.
    std::vector<std::thread> callers;
    for (int i = 0; i < 8; ++i)
        callers.emplace_back([&] { TcpScripted::last->DGPSStartWork(); });
    for (auto& t : callers)
        t.join();
    EXPECT_EQ(m_journal.workersStarted.load(), 1);
    EXPECT_EQ(m_journal.workersRunning.load(), 1);

    ASSERT_EQ(m_settings->DGPSStopWork(), S_OK);
    EXPECT_EQ(m_journal.workersRunning.load(), 0);  // stop waited for the worker
    EXPECT_FALSE(Working());
}

TEST_F(DGPSWorkerTest, WorkerThatEndedOnItsOwnIsJoinedAndANewOneStarts)
{
    m_settings->put_Source(QIROInternetDGPSSource);
    ASSERT_EQ(Start(m_settings).code, ErrorCodeSuccess);
    ASSERT_TRUE(WaitFor([&] { return m_journal.workersRunning.load() == 1; }));

    UdpScripted::last->failNow = true;                 // as a network error would end it
    ASSERT_TRUE(WaitFor([&] { return !Working(); }));  // false on its own
    UdpScripted::last->failNow = false;

    ASSERT_EQ(Start(m_settings).code, ErrorCodeSuccess);
    ASSERT_TRUE(WaitFor([&] { return m_journal.workersStarted.load() == 2; }));
    EXPECT_TRUE(WaitFor([&] { return Working(); }));
    EXPECT_EQ(m_journal.workersRunning.load(), 1);
}

TEST_F(DGPSWorkerTest, StopAndStartOfOneSourceAreSerialised)
{
    m_settings->put_Source(TCPDirectInternetDGPSSource);
    std::atomic<bool> go{false};
    std::vector<std::thread> callers;
    for (int i = 0; i < 6; ++i) {
        callers.emplace_back([&, i] {
            while (!go.load())
                std::this_thread::yield();
            for (int n = 0; n < 20; ++n) {
                if ((i + n) % 2)
                    TcpScripted::last->DGPSStartWork();
                else
                    TcpScripted::last->DGPSStopWork();
                EXPECT_LE(m_journal.workersRunning.load(), 1);
            }
        });
    }
    go = true;
    for (auto& t : callers)
        t.join();
    TcpScripted::last->DGPSStopWork();
    EXPECT_EQ(m_journal.workersRunning.load(), 0);
}

TEST_F(DGPSWorkerTest, StopWithThePortClosedLeavesTheWorkerRunning)
{
    m_settings->put_Source(TCPDirectInternetDGPSSource);
    ASSERT_EQ(Start(m_settings).code, ErrorCodeSuccess);
    ASSERT_TRUE(WaitFor([&] { return m_journal.workersRunning.load() == 1; }));
    m_host.portOpen = false;
    m_host.autonomous = 0;
    ASSERT_EQ(m_settings->DGPSStopWork(), S_OK);
    EXPECT_EQ(m_journal.workersRunning.load(), 1);
    EXPECT_EQ(m_host.autonomous.load(), 0);
    EXPECT_TRUE(Working());
}

TEST_F(DGPSWorkerTest, FinalReleaseEndsEveryWorkerBeforeAnySourceGoes)
{
    // Two sources running: one deselected, and the port closed, so that
    // an ordinary stop would act on neither.
    m_settings->put_Source(InternetDGPSSource);
    ASSERT_EQ(Start(m_settings).code, ErrorCodeSuccess);
    m_settings->put_Source(TCPDirectInternetDGPSSource);
    ASSERT_EQ(Start(m_settings).code, ErrorCodeSuccess);
    ASSERT_TRUE(WaitFor([&] { return m_journal.workersRunning.load() == 2; }));
    m_host.portOpen = false;

    m_host.settings.store(nullptr);
    m_settings->Release();
    m_settings = nullptr;

    EXPECT_EQ(m_journal.workersRunning.load(), 0);
    auto lines = m_journal.Lines();
    ASSERT_EQ(lines.size(), 5u);
    // Both workers ended (in either order), then the three sources went.
    for (size_t i = 0; i < 2; ++i)
        EXPECT_NE(lines[i].find("worker ended"), std::string::npos) << lines[i];
    EXPECT_EQ(lines[2], "source1 destroyed");
    EXPECT_EQ(lines[3], "source2 destroyed");
    EXPECT_EQ(lines[4], "source3 destroyed");
}

TEST_F(DGPSWorkerTest, HandlerOnTheWorkerThreadMayStartAndStopWhileTheSourceIsStopped)
{
    // The client answers the worker's last status event by calling the
    // source again, on the worker's thread, while another thread waits in
    // the stop for that worker.
    m_settings->put_Source(TCPDirectInternetDGPSSource);
    std::atomic<int> answered{0};
    m_host.onStatus = [&] {
        if (TcpScripted::last->IsWorking()) {
            EXPECT_EQ(TcpScripted::last->DGPSStartWork(), ErrorCodeSuccess);
            TcpScripted::last->DGPSStopWork();
            ++answered;
        }
    };
    ASSERT_EQ(Start(m_settings).code, ErrorCodeSuccess);
    ASSERT_TRUE(WaitFor([&] { return m_journal.workersRunning.load() == 1; }));

    auto stopped = std::async(std::launch::async, [&] { m_settings->DGPSStopWork(); });
    if (stopped.wait_for(10s) != std::future_status::ready) {
        ADD_FAILURE() << "the stop waits for a worker that waits for the stop";
        std::abort();
    }
    EXPECT_EQ(answered.load(), 1);
    EXPECT_EQ(m_journal.workersStarted.load(), 1);
    EXPECT_EQ(m_journal.workersRunning.load(), 0);
    m_host.onStatus = nullptr;
}

TEST_F(DGPSWorkerTest, ReleasedFromAHandlerOnAWorkerTheSourceOutlivesItsWorker)
{
    // The client lets the receiver go from the worker's last status event:
    // the settings object and two sources go at once; the source whose
    // worker runs the handler goes only once that worker has ended, which
    // the reaper then joins.
    m_settings->put_Source(TCPDirectInternetDGPSSource);
    ASSERT_EQ(Start(m_settings).code, ErrorCodeSuccess);
    ASSERT_TRUE(WaitFor([&] { return m_journal.workersRunning.load() == 1; }));
    std::atomic<CComObject<CDGPSSettings>*> owned{m_settings};
    m_settings = nullptr;
    m_host.onStatus = [&] {
        if (CComObject<CDGPSSettings>* settings = owned.exchange(nullptr)) {
            m_host.settings.store(nullptr);
            settings->Release();
        }
    };
    TcpScripted::last->failNow = true;  // the worker ends, as on a network error
    ASSERT_TRUE(WaitFor([&] { return m_journal.Lines().size() == 4; }));
    EXPECT_TRUE(tessary::ThreadReaper::JoinAll(10000));
    EXPECT_EQ(m_journal.Lines(),
              (std::vector<std::string>{
                  "source1 destroyed", "source2 destroyed", "source3 worker ended", "source3 destroyed"}));
    m_host.onStatus = nullptr;
}

TEST(DGPSSettingsCreation, MissingUdpOrTcpSourceMakesNoObject)
{
    CorrectionSourceMakers makers;
    makers.tcp = [] { return MadeCorrectionSource(); };
    ScriptedHost host;
    EXPECT_EQ(CDGPSSettings::Create(&host, makers), nullptr);
}
