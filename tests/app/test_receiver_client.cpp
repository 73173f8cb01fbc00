// The settings program's receiver client: against the real component on the
// simulated rover (events reach every listener in order on the component's
// threads, duplicates, removal, the RMS substitution, raw bytes), through
// its event sink directly (the DISPID table and the substitution rule with
// hand-worked values, listeners that throw), with no component registered,
// and against an object whose every call fails.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "app/forward/CDataForwarding.h"
#include "corrections/DGPSInterfaces.h"
#include "tests/app/forward_test_support.h"
#include "tests/app/receiver_stub.h"
#include "tests/app/test_receiver_client_support.h"

using namespace client_test;

namespace {

const std::u16string kRovinaPath = tessary::Utf8ToUtf16(TEST_ROVINA_LIBRARY);

// Checks that the journal is a run of whole fan-outs: every event reaches
// listener `first`, then listener `second`, with the same slot and values
// and nothing of another event in between. An HDOP (VDOP) entry is followed
// by the same listener's substituted HRMS (VRMS) when `substituted`.
::testing::AssertionResult WholeFanOuts(const std::vector<Heard>& entries, int first, int second, bool substituted)
{
    size_t i = 0;
    auto group = [&](int who, std::vector<const Heard*>& out) -> bool {
        out.clear();
        if (i >= entries.size() || entries[i].who != who)
            return false;
        out.push_back(&entries[i++]);
        const int slot = out[0]->slot;
        if (substituted && (slot == kHDOP || slot == kVDOP)) {
            if (i >= entries.size() || entries[i].who != who || entries[i].slot != slot + 2)
                return false;
            out.push_back(&entries[i++]);
        }
        return true;
    };
    size_t groups = 0;
    std::vector<const Heard*> a, b;
    while (i < entries.size()) {
        const size_t at = i;
        if (!group(first, a))
            return ::testing::AssertionFailure() << "entry " << at << " is not the first listener's";
        if (i == entries.size())
            break;  // the journal was read in the middle of a fan-out
        const size_t bt = i;
        if (!group(second, b))
            return ::testing::AssertionFailure() << "entry " << bt << " (slot " << entries[bt].slot
                                                 << ") does not continue the fan-out of slot " << a[0]->slot;
        if (a.size() != b.size())
            return ::testing::AssertionFailure() << "fan-out at " << at << " differs in length";
        for (size_t k = 0; k < a.size(); ++k) {
            if (a[k]->slot != b[k]->slot || a[k]->a != b[k]->a || a[k]->b != b[k]->b || a[k]->c != b[k]->c ||
                a[k]->value != b[k]->value || a[k]->text != b[k]->text || a[k]->bytes != b[k]->bytes ||
                a[k]->thread != b[k]->thread)
                return ::testing::AssertionFailure() << "fan-out at " << at << " differs between the listeners";
        }
        ++groups;
    }
    return ::testing::AssertionSuccess() << groups << " fan-outs";
}

// A client with the component tracking the simulated rover.
class ClientOnComponent : public ::testing::Test {
protected:
    void Track(bool gst = false)
    {
        ASSERT_TRUE(rover.Prepare(kRovinaPath, gst));
        client = std::make_unique<CReceiverClient>();
        ASSERT_TRUE(client->HasReceiver());
        ASSERT_TRUE(client->EventsEnabled()) << "object created and advised: events on";
    }
    void Start() { ASSERT_TRUE(client->StartTracking()); }
    void TearDown() override
    {
        if (client)
            client->StopTracking();
        client.reset();
        CoFreeUnusedLibraries();
    }

    SimulatedRover rover;
    std::unique_ptr<CReceiverClient> client;
    Journal journal;
};

// ---------------------------------------------------------------------------
// Against the component

TEST_F(ClientOnComponent, EveryEventReachesEachListenerInRegistrationOrderOnTheComponentsThreads)
{
    Track();
    RecordingListener first(journal, 1), second(journal, 2);
    ListenersRemovedAtScopeEnd removal(client, {&first, &second});
    client->AddListener(&first);
    client->AddListener(&second);
    Start();
    ASSERT_TRUE(WaitFor([&] {
        for (int slot : {kPosition,
                         kConstellation,
                         kCourseAndSpeed,
                         kHDOP,
                         kVDOP,
                         kHRMS,
                         kVRMS,
                         kQualityIndicator,
                         kGPSTime,
                         kGPGGA,
                         kRawData})
            if (journal.Count(2, slot) < 2)
                return false;
        return true;
    })) << "entries so far: "
        << journal.Entries().size();
    // Stopped first, so that no event falls between the two removals (it
    // would reach the second listener alone).
    client->StopTracking();
    const std::vector<Heard> entries = journal.Entries();
    client->RemoveListener(&first);
    client->RemoveListener(&second);

    EXPECT_TRUE(WholeFanOuts(entries, 1, 2, true));

    const std::thread::id self = std::this_thread::get_id();
    bool sawPosition = false, sawGga = false, sawTime = false, sawSatellites = false;
    std::string raw;
    for (const Heard& h : entries) {
        if (h.who != 1)
            continue;
        switch (h.slot) {
        case kPosition:
            EXPECT_NE(h.thread, self) << "data events come on the component's parser thread";
            EXPECT_NEAR(h.a, kLatitude, 1e-9);
            EXPECT_NEAR(h.b, kLongitude, 1e-9);
            EXPECT_NEAR(h.c, kHeight, 1e-9);
            sawPosition = true;
            break;
        case kHDOP: EXPECT_DOUBLE_EQ(h.a, kHdop); break;
        case kVDOP: EXPECT_DOUBLE_EQ(h.a, kVdop); break;
        case kHRMS: EXPECT_NEAR(h.a, kHdop * 3.0, 1e-12) << "no precision reported: HDOP x 3"; break;
        case kVRMS: EXPECT_NEAR(h.a, kVdop * 3.0, 1e-12) << "no precision reported: VDOP x 3"; break;
        case kCourseAndSpeed: EXPECT_DOUBLE_EQ(h.a, 45.0); break;
        case kGPSTime:
            EXPECT_NEAR(h.a, kOleDate, 1e-6);
            sawTime = true;
            break;
        case kGPGGA:
            EXPECT_EQ(h.text.rfind(u"$GPGGA,080000.00,3113.8250,N,12128.4258,E", 0), 0u);
            sawGga = true;
            break;
        case kConstellation:
            EXPECT_EQ(h.satellites, 8) << "the table is readable during the call";
            sawSatellites = true;
            break;
        case kRawData:
            EXPECT_NE(h.thread, self) << "raw bytes come on the component's reader thread";
            raw += h.bytes;
            break;
        default: break;
        }
    }
    EXPECT_TRUE(sawPosition && sawGga && sawTime && sawSatellites);
    EXPECT_NE(raw.find(receiver_test::Sentence("GPGSA,A,3,02,05,12,15,18,24,25,29,,,,,1.8,0.9,1.5")), std::string::npos)
        << "the raw fan-out hands on the port's bytes unchanged";
}

TEST_F(ClientOnComponent, AListenerAddedTwiceHearsTwiceAndOneRemovalStopsBoth)
{
    Track();
    RecordingListener twice(journal, 1), once(journal, 2);
    ListenersRemovedAtScopeEnd removal(client, {&twice, &once});
    client->AddListener(&twice);
    client->AddListener(&twice);
    client->AddListener(&once);
    Start();
    ASSERT_TRUE(WaitFor([&] { return journal.Count(2, kPosition) >= 3; }));

    // Each position fan-out: twice, twice, once.
    std::vector<int> order;
    for (const Heard& h : journal.Entries())
        if (h.slot == kPosition)
            order.push_back(h.who);
    ASSERT_GE(order.size(), 9u);
    for (size_t i = 0; i + 2 < order.size(); i += 3) {
        EXPECT_EQ(order[i], 1);
        EXPECT_EQ(order[i + 1], 1);
        EXPECT_EQ(order[i + 2], 2);
    }

    client->RemoveListener(&twice);
    const size_t heardBefore = journal.Count(1, kPosition) + journal.Count(1, kRawData);
    const size_t onceBefore = journal.Count(2, kPosition);
    ASSERT_TRUE(WaitFor([&] { return journal.Count(2, kPosition) >= onceBefore + 3; }));
    EXPECT_EQ(journal.Count(1, kPosition) + journal.Count(1, kRawData), heardBefore)
        << "one removal takes out every entry of the listener";
}

TEST_F(ClientOnComponent, AReportedPrecisionEndsTheSubstitutionAndThePositionKeepsTheReceiversValues)
{
    Track(true);
    RecordingListener listener(journal, 1);
    ListenersRemovedAtScopeEnd removal(client, {&listener});
    client->AddListener(&listener);
    Start();
    ASSERT_TRUE(WaitFor([&] { return journal.Count(1, kVRMS) >= 1 && journal.Count(1, kHDOP) >= 3; }));
    ASSERT_TRUE(WaitFor([&] { return client->RmsReported(); }));
    const size_t reportedAt = journal.Entries().size();
    ASSERT_TRUE(WaitFor([&] { return journal.Count(1, kHDOP) >= 6; }));

    // From the first precision on, every HRMS/VRMS is the receiver's own:
    // latitude and longitude errors 0.6 and 0.8 m give 1.0 m, height 1.2 m.
    const std::vector<Heard> entries = journal.Entries();
    size_t own = 0;
    for (size_t i = reportedAt; i < entries.size(); ++i) {
        if (entries[i].slot == kHRMS) {
            EXPECT_NEAR(entries[i].a, 1.0, 1e-9);
            ++own;
        }
        if (entries[i].slot == kVRMS) {
            EXPECT_NEAR(entries[i].a, 1.2, 1e-9);
        }
    }
    EXPECT_GT(own, 0u);

    CPositionInfo info;
    ASSERT_TRUE(WaitFor([&] { return client->GetPositionInfo(info) == TRUE; }));
    EXPECT_NEAR(info.latitude, kLatitude, 1e-9);
    EXPECT_NEAR(info.longitude, kLongitude, 1e-9);
    EXPECT_NEAR(info.altitude, kHeight, 1e-9);
    EXPECT_DOUBLE_EQ(info.hdop, kHdop);
    EXPECT_DOUBLE_EQ(info.vdop, kVdop);
    EXPECT_DOUBLE_EQ(info.pdop, 1.8);
    EXPECT_NEAR(info.hrms, 1.0, 1e-9);
    EXPECT_NEAR(info.vrms, 1.2, 1e-9);
    EXPECT_EQ(info.satCount, 8);
    EXPECT_NEAR(info.gpsTime, kOleDate, 1e-6);
    EXPECT_DOUBLE_EQ(info.course, 45.0);
    client->RemoveListener(&listener);
}

TEST_F(ClientOnComponent, WithoutAReportedPrecisionThePositionCarriesTheDopsTimesThree)
{
    Track(false);
    Start();
    CPositionInfo info;
    ASSERT_TRUE(WaitFor([&] { return client->GetPositionInfo(info) == TRUE; }));
    EXPECT_FALSE(client->RmsReported());
    EXPECT_NEAR(info.hrms, 2.7, 1e-12);
    EXPECT_NEAR(info.vrms, 4.5, 1e-12);
    EXPECT_EQ(client->GetOEMType(), OEM_TYPE_BD_UNICORE);
    EXPECT_TRUE(client->IsTracking());
}

TEST_F(ClientOnComponent, AfterStopTrackingNoEventReachesAListenerUntilTheNextStart)
{
    Track();
    RecordingListener listener(journal, 1);
    ListenersRemovedAtScopeEnd removal(client, {&listener});
    client->AddListener(&listener);
    Start();
    ASSERT_TRUE(WaitFor([&] { return journal.Count(1, kPosition) >= 1; }));
    EXPECT_TRUE(client->StopTracking());
    EXPECT_FALSE(client->EventsEnabled());
    EXPECT_FALSE(client->IsTracking());

    // A late event (a correction source's error after the stop) goes nowhere.
    journal.Clear();
    ASSERT_EQ(
        tessary::com::InvokeMethod(
            client->GetIDispatch(), DISPID_NewGPSErrorCode, nullptr, static_cast<LONG>(NetError), CComBSTR(u"late")),
        S_OK);
    EXPECT_TRUE(journal.Entries().empty());

    Start();
    ASSERT_TRUE(WaitFor([&] { return journal.Count(1, kPosition) >= 1; }));
    client->RemoveListener(&listener);
}

std::atomic<int> g_frames{0};
std::atomic<int> g_ggaFrames{0};
void CountFrame(const BYTE* frame, uintptr_t length, intptr_t, const void*)
{
    ++g_frames;
    if (length > 6 && std::string(reinterpret_cast<const char*>(frame), 6) == "$GPGGA")
        ++g_ggaFrames;
}

TEST_F(ClientOnComponent, StartHandsTheFrameCallbackOverAndStopSwitchesRawOutputOffFirst)
{
    Track();
    g_frames = 0;
    g_ggaFrames = 0;
    CReceiverClient::SetFrameCallback(&CountFrame);
    std::atomic<int> hookCalls{0};
    std::atomic<bool> trackingInHook{false};
    CReceiverClient::SetStopRawOutputHook([&] {
        ++hookCalls;
        trackingInHook = client->IsTracking() == TRUE;
    });
    Start();
    EXPECT_TRUE(WaitFor([] { return g_ggaFrames.load() >= 2; })) << "frames reach the forwarding callback";

    EXPECT_TRUE(client->StopTracking());
    EXPECT_EQ(hookCalls.load(), 1);
    EXPECT_TRUE(trackingInHook.load()) << "the raw output is switched off while the board still listens";

    // Without a frame callback the next start registers none.
    CReceiverClient::SetFrameCallback(nullptr);
    CReceiverClient::SetStopRawOutputHook(nullptr);
    Start();
    RecordingListener listener(journal, 1);
    ListenersRemovedAtScopeEnd removal(client, {&listener});
    client->AddListener(&listener);
    ASSERT_TRUE(WaitFor([&] { return journal.Count(1, kPosition) >= 2; }));
    const int frames = g_frames.load();
    ASSERT_TRUE(WaitFor([&] { return journal.Count(1, kPosition) >= 4; }));
    EXPECT_EQ(g_frames.load(), frames);
    client->RemoveListener(&listener);
}

TEST_F(ClientOnComponent, SettingsOfTheNtripSourceKeepTheirValueWhereTheLoginLeavesThemEmpty)
{
    Track();
    CCorsLoginInfo full{u"caster.example.net", 2101, u"surveyor", u"s3cret", u"RTCM3_MOUNT"};
    client->SetNtripServer(full);
    CCorsLoginInfo read{u"x", 9, u"x", u"x", u"x"};
    client->GetNtripServer(read);
    EXPECT_EQ(read.server, full.server);
    EXPECT_EQ(read.port, 2101);
    EXPECT_EQ(read.user, full.user);
    EXPECT_EQ(read.password, full.password);
    EXPECT_EQ(read.mountpoint, full.mountpoint);

    // Port 0 and an empty password leave the previous values.
    client->SetNtripServer(CCorsLoginInfo{u"other.example.net", 0, u"", u"", u"OTHER"});
    client->GetNtripServer(read);
    EXPECT_EQ(read.server, u"other.example.net");
    EXPECT_EQ(read.port, 2101);
    EXPECT_EQ(read.user, u"surveyor");
    EXPECT_EQ(read.password, u"s3cret");
    EXPECT_EQ(read.mountpoint, u"OTHER");

    EXPECT_FALSE(client->LoadNtripConfig(u"")) << "an empty path is refused without a call";
    EXPECT_FALSE(client->IsDGPSWorking());
    EXPECT_EQ(client->GetMountpointCount(), 0u);
    EXPECT_EQ(client->GetMountpoint(0), u"");
}

// ---------------------------------------------------------------------------
// The event sink driven directly (no component registered).

class ClientSink : public ::testing::Test {
protected:
    void SetUp() override
    {
        client = std::make_unique<CReceiverClient>();
        ASSERT_FALSE(client->HasReceiver());
        client->EnableEvents(true);
        sink = client->GetIDispatch();
        ASSERT_NE(sink, nullptr);
    }
    HRESULT Fire(DISPID id, double value) { return tessary::com::InvokeMethod(sink, id, nullptr, value); }

    TemporaryRegistry registry;  // empty: the Receiver class is not registered
    std::unique_ptr<CReceiverClient> client;
    IDispatch* sink = nullptr;
    Journal journal;
};

TEST_F(ClientSink, TheSinkAnswersTheEventInterfaceAndEveryDispidReachesItsSlot)
{
    CComPtr<IDispatch> events;
    EXPECT_EQ(sink->QueryInterface(DIID__IReceiverEvents, reinterpret_cast<void**>(&events)), S_OK);

    RecordingListener listener(journal, 1);
    client->AddListener(&listener);
    ASSERT_EQ(Fire(DISPID_NewHRMS, 0.5), S_OK);  // switch the substitution off for a plain table
    journal.Clear();

    using tessary::com::InvokeMethod;
    CComBSTR text(u"文本 %s %n");
    EXPECT_EQ(InvokeMethod(sink, DISPID_NewPosition, nullptr, 31.5, 121.25, 22.4), S_OK);
    EXPECT_EQ(InvokeMethod(sink, DISPID_NewCourseAndSpeed, nullptr, 45.0, 0.5), S_OK);
    EXPECT_EQ(InvokeMethod(sink, DISPID_NewHDOP, nullptr, 0.9), S_OK);
    EXPECT_EQ(InvokeMethod(sink, DISPID_NewVDOP, nullptr, 1.5), S_OK);
    EXPECT_EQ(InvokeMethod(sink, DISPID_NewHRMS, nullptr, 1.0), S_OK);
    EXPECT_EQ(InvokeMethod(sink, DISPID_NewVRMS, nullptr, 1.2), S_OK);
    EXPECT_EQ(InvokeMethod(sink, DISPID_NewQualityIndicator, nullptr, static_cast<LONG>(Fix), text), S_OK);
    EXPECT_EQ(InvokeMethod(sink, DISPID_NewGPSStatus, nullptr, static_cast<LONG>(HighHDOP), text), S_OK);
    EXPECT_EQ(InvokeMethod(sink, DISPID_NewDGPSStatus, nullptr, static_cast<LONG>(DGPSOperating), text), S_OK);
    EXPECT_EQ(InvokeMethod(sink, DISPID_NewGPSErrorCode, nullptr, static_cast<LONG>(UpdataData), text), S_OK);
    CComVariant time;
    time.vt = VT_DATE;
    time.date = kOleDate;
    EXPECT_EQ(InvokeMethod(sink, DISPID_NewGPSTime, nullptr, time), S_OK);
    EXPECT_EQ(InvokeMethod(sink, DISPID_NewGPGGA, nullptr, CComBSTR(u"$GPGGA,1")), S_OK);
    EXPECT_NE(InvokeMethod(sink, 14, nullptr, 1.0), S_OK) << "no DISPID beyond the thirteen events";

    struct Expected {
        int slot;
        double a, b, c;
        LONG value;
        std::u16string text;
    };
    const Expected table[] = {
        {kPosition, 31.5, 121.25, 22.4, 0, u""},
        {kCourseAndSpeed, 45.0, 0.5, 0, 0, u""},
        {kHDOP, 0.9, 0, 0, 0, u""},
        {kVDOP, 1.5, 0, 0, 0, u""},
        {kHRMS, 1.0, 0, 0, 0, u""},
        {kVRMS, 1.2, 0, 0, 0, u""},
        {kQualityIndicator, 0, 0, 0, Fix, u"文本 %s %n"},
        {kGPSStatus, 0, 0, 0, HighHDOP, u"文本 %s %n"},
        {kDGPSStatus, 0, 0, 0, DGPSOperating, u"文本 %s %n"},
        {kGPSErrorCode, 0, 0, 0, UpdataData, u"文本 %s %n"},
        {kGPSTime, kOleDate, 0, 0, 0, u""},
        {kGPGGA, 0, 0, 0, 0, u"$GPGGA,1"},
    };
    const std::vector<Heard> entries = journal.Entries();
    ASSERT_EQ(entries.size(), std::size(table));
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].slot, table[i].slot);
        EXPECT_DOUBLE_EQ(entries[i].a, table[i].a);
        EXPECT_DOUBLE_EQ(entries[i].b, table[i].b);
        EXPECT_DOUBLE_EQ(entries[i].c, table[i].c);
        EXPECT_EQ(entries[i].value, table[i].value);
        EXPECT_EQ(entries[i].text, table[i].text);
    }
    client->RemoveListener(&listener);
}

TEST_F(ClientSink, ADopWithoutReportedPrecisionIsFollowedByThreeTimesItCutAtOneHundred)
{
    RecordingListener listener(journal, 1);
    client->AddListener(&listener);
    struct Case {
        double dop;
        double rms;
    };
    // Worked by hand: 2.5 x 3 = 7.5; 33.3 x 3 = 99.9; 33.4 x 3 = 100.2 and
    // 40 x 3 = 120, both above 100, become 101.
    const Case cases[] = {{2.5, 7.5}, {33.3, 99.9}, {33.4, 101.0}, {40.0, 101.0}, {0.0, 0.0}};
    for (DISPID id : {DISPID_NewHDOP, DISPID_NewVDOP}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << "DISPID " << id << " DOP " << c.dop);
            journal.Clear();
            ASSERT_EQ(Fire(id, c.dop), S_OK);
            const std::vector<Heard> e = journal.Entries();
            ASSERT_EQ(e.size(), 2u);
            EXPECT_EQ(e[0].slot, id == DISPID_NewHDOP ? kHDOP : kVDOP);
            EXPECT_DOUBLE_EQ(e[0].a, c.dop);
            EXPECT_EQ(e[1].slot, id == DISPID_NewHDOP ? kHRMS : kVRMS);
            EXPECT_NEAR(e[1].a, c.rms, 1e-9);
        }
    }
    client->RemoveListener(&listener);
}

TEST_F(ClientSink, EitherPrecisionEventEndsTheSubstitutionForGoodEvenWhileEventsAreOff)
{
    for (DISPID precision : {DISPID_NewHRMS, DISPID_NewVRMS}) {
        SCOPED_TRACE(precision);
        CReceiverClient fresh;
        fresh.EnableEvents(false);
        RecordingListener listener(journal, 1);
        fresh.AddListener(&listener);
        journal.Clear();
        ASSERT_EQ(tessary::com::InvokeMethod(fresh.GetIDispatch(), precision, nullptr, 1.0), S_OK);
        EXPECT_TRUE(journal.Entries().empty()) << "events off: nothing reaches the listener";
        EXPECT_TRUE(fresh.RmsReported());

        fresh.EnableEvents(true);
        for (DISPID dop : {DISPID_NewHDOP, DISPID_NewVDOP})
            ASSERT_EQ(tessary::com::InvokeMethod(fresh.GetIDispatch(), dop, nullptr, 2.5), S_OK);
        const std::vector<Heard> e = journal.Entries();
        ASSERT_EQ(e.size(), 2u) << "the DOPs alone, no derived RMS (also not the other one)";
        EXPECT_EQ(e[0].slot, kHDOP);
        EXPECT_EQ(e[1].slot, kVDOP);
        fresh.RemoveListener(&listener);
    }
}

TEST_F(ClientSink, AListenerThatThrowsEndsThatEventsFanOutAndReleasesTheMutex)
{
    RecordingListener thrower(journal, 1), after(journal, 2);
    thrower.hook = [](int slot) {
        if (slot == kPosition)
            throw std::runtime_error("listener failure");
    };
    client->AddListener(&thrower);
    client->AddListener(&after);

    EXPECT_EQ(tessary::com::InvokeMethod(sink, DISPID_NewPosition, nullptr, 1.0, 2.0, 3.0), S_OK)
        << "the handler catches what the listener throws";
    EXPECT_EQ(journal.Count(1, kPosition), 1u);
    EXPECT_EQ(journal.Count(2, kPosition), 0u) << "the listeners after it are skipped for that event";

    // The mutex is free again: another thread registers within the bound.
    std::atomic<bool> added{false};
    RecordingListener third(journal, 3);
    std::thread other([&] {
        client->AddListener(&third);
        added = true;
    });
    EXPECT_TRUE(WaitFor([&] { return added.load(); }));
    other.join();

    ASSERT_EQ(Fire(DISPID_NewHRMS, 0.7), S_OK);
    EXPECT_EQ(journal.Count(1, kHRMS), 1u);
    EXPECT_EQ(journal.Count(2, kHRMS), 1u);
    EXPECT_EQ(journal.Count(3, kHRMS), 1u);
    client->RemoveListener(&thrower);
    client->RemoveListener(&after);
    client->RemoveListener(&third);
}

TEST_F(ClientSink, AListenerMayRemoveItselfDuringAnEvent)
{
    RecordingListener leaving(journal, 1), staying(journal, 2);
    leaving.hook = [&](int) { client->RemoveListener(&leaving); };
    client->AddListener(&leaving);
    client->AddListener(&staying);
    ASSERT_EQ(Fire(DISPID_NewHRMS, 0.7), S_OK);
    ASSERT_EQ(Fire(DISPID_NewHRMS, 0.8), S_OK);
    EXPECT_EQ(journal.Count(1, kHRMS), 1u);
    EXPECT_GE(journal.Count(2, kHRMS), 1u);
    client->RemoveListener(&staying);
}

TEST_F(ClientSink, RawBytesReachEveryListenerOfTheProcesssClientWhateverTheEventsFlagSays)
{
    ASSERT_EQ(CReceiverClient::GetInstance(), client.get());
    RecordingListener a(journal, 1), b(journal, 2);
    client->AddListener(&a);
    client->AddListener(&b);
    client->EnableEvents(false);
    const BYTE block[] = {0xB5, 0x62, 0x00, 0x0D, 0x0A};
    CReceiverClient::RawDataCallback(block, sizeof block, nullptr, nullptr);
    const std::vector<Heard> e = journal.Entries();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].who, 1);
    EXPECT_EQ(e[1].who, 2);
    EXPECT_EQ(e[0].bytes, std::string("\xB5\x62\x00\x0D\x0A", 5));
    EXPECT_EQ(e[1].bytes, e[0].bytes);
    client->RemoveListener(&a);
    client->RemoveListener(&b);
}

// ---------------------------------------------------------------------------
// No component, and calls that fail

TEST(ClientWithoutReceiver, EveryWrapperAnswersItsNeutralValue)
{
    TemporaryRegistry registry;
    CReceiverClient client;
    EXPECT_FALSE(client.HasReceiver());
    EXPECT_FALSE(client.EventsEnabled()) << "no object: no events";

    CPositionInfo info;
    info.latitude = 9.0;
    info.satCount = 9;
    CCorsLoginInfo login{u"s", 1, u"u", u"p", u"m"};
    std::u16string error = u"unchanged";
    client.SetCommPort(7);
    client.SetCommBaud(115200);
    client.SetUpdateAllStarData(TRUE);
    client.SetGnssBin(TRUE);
    client.SendGnssUnlogData();
    client.BreakBoad();
    client.SendCommand(u"LOG GPGGA ONTIME 1", FALSE);
    client.SetDGPSSource(InternetDGPSSource);
    client.DGPSStopWork();
    client.SetNtripServer(login);

    EXPECT_EQ(client.GetOEMType(), 0);
    EXPECT_FALSE(client.StartTracking());
    EXPECT_FALSE(client.IsTracking());
    EXPECT_FALSE(client.DisableDebugLog());
    EXPECT_FALSE(client.GetPositionInfo(info));
    EXPECT_EQ(info.latitude, 0.0);
    EXPECT_EQ(info.satCount, 0);
    EXPECT_EQ(client.LoadMountpoints(), LoadFailed);
    EXPECT_EQ(client.GetMountpointCount(), 0u);
    EXPECT_EQ(client.GetMountpoint(0), u"");
    EXPECT_EQ(client.DGPSStartWork(error), LoadFailed);
    EXPECT_EQ(error, u"unchanged");
    EXPECT_FALSE(client.IsDGPSWorking());
    client.GetNtripServer(login);
    EXPECT_EQ(login.server, u"");
    EXPECT_EQ(login.port, 0);
    EXPECT_EQ(login.password, u"");
    EXPECT_FALSE(client.LoadNtripConfig(u"/tmp/ntrip.xml"));
    EXPECT_FALSE(client.SaveNtripConfig(u"/tmp/ntrip.xml"));
    client.EnableEvents(true);
    EXPECT_FALSE(client.StopTracking());
    EXPECT_FALSE(client.EventsEnabled()) << "StopTracking switches events off also without object";
}

TEST(ClientWithoutReceiver, TheProcessClientIsCreatedOnceAndForgottenWhenItGoes)
{
    TemporaryRegistry registry;
    ASSERT_EQ(CReceiverClient::GetInstance(), nullptr);
    CReceiverClient* client = CReceiverClient::CreateInstance();
    ASSERT_NE(client, nullptr) << "a client exists even when the object cannot be created";
    EXPECT_EQ(CReceiverClient::CreateInstance(), client);
    EXPECT_EQ(CReceiverClient::GetInstance(), client);
    delete client;
    EXPECT_EQ(CReceiverClient::GetInstance(), nullptr);
    CReceiverClient::RawDataCallback(reinterpret_cast<const BYTE*>("x"), 1, nullptr, nullptr);  // no client: nothing
}

// An object whose every call fails, with its outputs filled as if it had
// answered yes: the wrappers must not believe them.
class FailingNtrip : public CComObjectRootEx<CComMultiThreadModel>,
                     public IDispatchImpl<IInternetSettings, FailingNtrip> {
public:
    BEGIN_COM_MAP(FailingNtrip)
    COM_INTERFACE_ENTRY(IInternetSettings)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()
    BEGIN_DISPATCH_TABLE(FailingNtrip)
    END_DISPATCH_TABLE()
    HRESULT get_NeedsAuthentication(VARIANT_BOOL* p) override { return No(p); }
    HRESULT get_SendNMEA(VARIANT_BOOL* p) override { return No(p); }
    HRESULT get_NTRIPServerName(BSTR* p) override { return NoText(p); }
    HRESULT put_NTRIPServerName(BSTR) override { return E_FAIL; }
    HRESULT get_NTRIPServerPort(LONG* p) override
    {
        *p = 2101;
        return E_FAIL;
    }
    HRESULT put_NTRIPServerPort(LONG) override { return E_FAIL; }
    HRESULT get_UserID(BSTR* p) override { return NoText(p); }
    HRESULT put_UserID(BSTR) override { return E_FAIL; }
    HRESULT get_Password(BSTR* p) override { return NoText(p); }
    HRESULT put_Password(BSTR) override { return E_FAIL; }
    HRESULT get_NumberOfMountpoins(ULONG* p) override
    {
        *p = 12;
        return E_FAIL;
    }
    HRESULT GetMountpoint(ULONG, BSTR* p) override { return NoText(p); }
    HRESULT LoadMountpoints(ReceiverErrorCode* p) override
    {
        *p = LoadSuccess;
        return E_FAIL;
    }
    HRESULT ShowPropertyDialog(VARIANT_BOOL* p) override { return No(p); }
    HRESULT get_NTRIPSelectedMountpoint(BSTR* p) override { return NoText(p); }
    HRESULT put_NTRIPSelectedMountpoint(BSTR) override { return E_FAIL; }
    HRESULT LoadConfigFromFile(BSTR, VARIANT_BOOL* p) override { return No(p); }
    HRESULT SaveConfigToFile(BSTR, VARIANT_BOOL* p) override { return No(p); }

private:
    static HRESULT No(VARIANT_BOOL* p)
    {
        *p = VARIANT_TRUE;
        return E_FAIL;
    }
    static HRESULT NoText(BSTR* p)
    {
        *p = SysAllocString(u"garbage");
        return E_FAIL;
    }
};

class FailingDgps : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<IDGPSSettings, FailingDgps> {
public:
    BEGIN_COM_MAP(FailingDgps)
    COM_INTERFACE_ENTRY(IDGPSSettings)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()
    BEGIN_DISPATCH_TABLE(FailingDgps)
    END_DISPATCH_TABLE()
    HRESULT get_Source(ReceiverDGPSSource* p) override
    {
        *p = InternetDGPSSource;
        return E_FAIL;
    }
    HRESULT put_Source(ReceiverDGPSSource) override { return E_FAIL; }
    HRESULT get_InternetSettings(IInternetSettings** p) override
    {
        return tessary::com::CreateComObject<FailingNtrip>(p);
    }
    HRESULT DGPSStartWork(BSTR* text, ReceiverErrorCode* p) override
    {
        *text = SysAllocString(u"garbage");
        *p = ErrorCodeSuccess;
        return E_FAIL;
    }
    HRESULT DGPSStopWork() override { return E_FAIL; }
    HRESULT get_QIROInternetSettings(IQIROInternetSetting** p) override
    {
        *p = nullptr;
        return E_FAIL;
    }
    HRESULT get_TCPDirectInternetSettings(ITCPDirectInternetSetting** p) override
    {
        *p = nullptr;
        return E_FAIL;
    }
    HRESULT IsDGPSWorking(VARIANT_BOOL* p) override
    {
        *p = VARIANT_TRUE;
        return E_FAIL;
    }
};

// Every call fails with its outputs filled as if it had answered yes.
class FailingReceiver : public ReceiverStub {
public:
    FailingReceiver()
    {
        m_result = E_FAIL;
        m_flag = VARIANT_TRUE;
    }
    HRESULT get_DGPSSettings(IDGPSSettings** p) override { return tessary::com::CreateComObject<FailingDgps>(p); }
};

TEST(ClientWithFailingObject, AFailedCallGivesTheNeutralAnswerAndNoException)
{
    TemporaryRegistry registry;
    CReceiverClient client;
    CComPtr<IReceiver> failing;
    ASSERT_EQ(tessary::com::CreateComObject<FailingReceiver>(&failing), S_OK);
    EXPECT_FALSE(client.AttachReceiver(failing)) << "no connection point: no advice";
    ASSERT_TRUE(client.HasReceiver());

    CPositionInfo info;
    info.hdop = 5.0;
    CCorsLoginInfo login{u"s", 1, u"u", u"p", u"m"};
    std::u16string error = u"unchanged";
    EXPECT_NO_THROW({
        client.SetCommPort(7);
        client.SetCommBaud(9600);
        client.SetUpdateAllStarData(TRUE);
        client.SetGnssBin(TRUE);
        client.SendGnssUnlogData();
        client.BreakBoad();
        client.SendCommand(u"UNLOGALL", TRUE);
        client.SetDGPSSource(InternetDGPSSource);
        client.DGPSStopWork();
        client.SetNtripServer(login);
        EXPECT_EQ(client.GetOEMType(), 0);
        EXPECT_FALSE(client.StartTracking());
        EXPECT_FALSE(client.IsTracking());
        EXPECT_FALSE(client.DisableDebugLog());
        EXPECT_FALSE(client.GetPositionInfo(info));
        EXPECT_EQ(client.LoadMountpoints(), LoadFailed);
        EXPECT_EQ(client.GetMountpointCount(), 0u);
        EXPECT_EQ(client.GetMountpoint(3), u"");
        EXPECT_EQ(client.DGPSStartWork(error), LoadFailed);
        EXPECT_FALSE(client.IsDGPSWorking());
        client.GetNtripServer(login);
        EXPECT_FALSE(client.LoadNtripConfig(u"/tmp/ntrip.xml"));
        EXPECT_FALSE(client.SaveNtripConfig(u"/tmp/ntrip.xml"));
        EXPECT_FALSE(client.StopTracking());
    });
    EXPECT_EQ(info.hdop, 0.0);
    EXPECT_EQ(error, u"unchanged");
    EXPECT_EQ(login.server, u"");
    EXPECT_EQ(login.port, 0);
    EXPECT_EQ(login.mountpoint, u"");
}

// ---------------------------------------------------------------------------
// Data forwarding of the frames the component cuts out

// A NovAtel board on COM7 (binary logs among NMEA sentences).
std::string NovatelProfileXml()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<Profile><Nameplate/><ProductionName>Survey Rover</ProductionName>"
           "<ManufacturerID>1</ManufacturerID><OEMID>2</OEMID><Port>7</Port><Baud>115200</Baud>"
           "<GSTEnable>0</GSTEnable><UseNMEA>1</UseNMEA><IsReceiver>0</IsReceiver><IsDovel>0</IsDovel>"
           "<Scale>1.0</Scale><AutonomusSolution><Item>FIX NONE</Item></AutonomusSolution>"
           "<CorrectedSolution><Type><Name>RTCM3</Name><Item>RTKSOURCE RTCMV3 ANY</Item></Type>"
           "</CorrectedSolution></Profile>\n";
}

TEST(ForwardingOnComponent, EachDataTypeForwardsExactlyItsFramesOfTheRecordedStream)
{
    SimulatedRover rover;  // registers the component; its own rover is not used
    ASSERT_TRUE(rover.Prepare(kRovinaPath, false));
    rover.simulator.Stop();
    WriteFile(ProgramFile("Receiver.dat"), receiver_test::ScrambleProfile(NovatelProfileXml()));
    const std::vector<forward_test::RecordedFrame> frames = forward_test::RecordedFrames("novatel");
    ASSERT_EQ(frames.size(), 6u);

    tessary::PseudoTerminal out;  // the device the frames are forwarded to, on COM5
    ASSERT_TRUE(out.Open());
    ASSERT_TRUE(forward_test::MapPort(u"COM5", out.PortPath()));
    CReceiverClient::SetFrameCallback(&TransDataCallback);
    CDataForwarding& forwarding = CDataForwarding::GetInstance();
    auto client = std::make_unique<CReceiverClient>();
    ASSERT_TRUE(client->HasReceiver());

    for (const forward_test::DataType& c : forward_test::kDataTypes) {
        SCOPED_TRACE(c.legend);
        // A fresh simulated board per run: the recording is played once.
        tessary::sim::ReceiverSimulator board;
        ASSERT_TRUE(board.Open());
        ASSERT_TRUE(forward_test::MapPort(u"COM7", board.DevicePath()));
        ASSERT_TRUE(
            board.LoadStream(std::string(TESSARY_TEST_DATA) + "/framing/novatel.bin", tessary::sim::Pacing{}, false));
        forwarding.Stop();
        forwarding.SetSettings(CDataForwarding::kTransSerial, c.format);
        ASSERT_TRUE(forwarding.OpenSerialPort(u"COM5", 115200));
        ASSERT_TRUE(client->StartTracking());
        board.Start();

        const std::string expected = forward_test::Passed(frames, c);
        EXPECT_EQ(out.Receive(expected.size(), 10000), expected);
        ASSERT_TRUE(board.WaitForStreamDone(std::chrono::seconds(10)));
        client->StopTracking();
        EXPECT_EQ(out.ReceiveQueued(), "") << "nothing else was forwarded";
        EXPECT_EQ(forwarding.Count(), expected.size());
        board.Stop();
    }
    forwarding.Stop();
    forwarding.SetSettings(0, 0);
    CReceiverClient::SetFrameCallback(nullptr);
    client.reset();
    CoFreeUnusedLibraries();
}

}  // namespace
