// Object base, interface table, class factory, connection points, and
// firing from several threads while sinks come and go.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/com/com_test_support.h"

namespace {

// Two custom interfaces on one object; TESSARY_INTERFACE_ID gives each the IID_ constant the tests
// query with.
struct IFirst : IUnknown {
    virtual LONG First() = 0;
};
TESSARY_INTERFACE_ID(IFirst, "7A1D0C5E-0001-4B7E-9F00-3C2D1E0F1A01")

struct ISecond : IUnknown {
    virtual LONG Second() = 0;
};
TESSARY_INTERFACE_ID(ISecond, "7A1D0C5E-0002-4B7E-9F00-3C2D1E0F1A01")

struct INotAnswered : IUnknown {};
// An IID that Pair does not answer, used to provoke E_NOINTERFACE.
TESSARY_INTERFACE_ID(INotAnswered, "7A1D0C5E-0003-4B7E-9F00-3C2D1E0F1A01")

std::atomic<int> g_alive{0};
// Together with g_alive, these counters are shared by every test in the file, so each test
// compares against a baseline or expects every Pair it made to be gone.
std::atomic<int> g_finalReleases{0};

class Pair : public CComObjectRootEx<CComMultiThreadModel>, public IFirst, public ISecond {
public:
    BEGIN_COM_MAP(Pair)
    COM_INTERFACE_ENTRY(IFirst)
    COM_INTERFACE_ENTRY(ISecond)
    END_COM_MAP()

    Pair() { ++g_alive; }
    ~Pair() { --g_alive; }
    // Each test that changes this sets it back to S_OK, since later tests expect Pair creation to
    // succeed.
    static HRESULT s_construct;
    HRESULT FinalConstruct() { return s_construct; }
    void FinalRelease()
    {
        ++g_finalReleases;
        // A reference taken and dropped during FinalRelease must not delete twice.
        GetUnknown()->AddRef();
        GetUnknown()->Release();
    }
    LONG First() override { return 1; }
    LONG Second() override { return 2; }
};
HRESULT Pair::s_construct = S_OK;

TEST(ComObjectBase, InterfaceTableAnswersQueryInterface)
{
    CComPtr<IFirst> first;
    ASSERT_EQ(tessary::com::CreateComObject<Pair>(&first), S_OK);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->First(), 1);

    CComPtr<ISecond> second;
    ASSERT_EQ(first.QueryInterface(&second), S_OK);
    EXPECT_EQ(second->Second(), 2);
    // Each interface has its own vtable pointer within the same object.
    EXPECT_NE(static_cast<void*>(first.p), static_cast<void*>(second.p)) << "distinct interface pointers";

    // Identity: IUnknown is the same pointer whichever interface is asked.
    CComPtr<IUnknown> a, b;
    ASSERT_EQ(first->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a)), S_OK);
    ASSERT_EQ(second->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b)), S_OK);
    EXPECT_EQ(a.p, b.p);

    // Preset to a non-null value so the clearing on failure is visible.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(first->QueryInterface(IID_INotAnswered, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr) << "the out-pointer is cleared";
    EXPECT_EQ(first->QueryInterface(IID_IFirst, nullptr), E_POINTER);
}

TEST(ComObjectBase, LastReleaseDeletesOnceAndUnlocksTheModule)
{
    // A live object holds one module lock, so the counts before and after must match.
    const LONG locks = tessary::com::ModuleLockCount();
    const int releases = g_finalReleases.load();
    {
        CComPtr<IFirst> first;
        ASSERT_EQ(tessary::com::CreateComObject<Pair>(&first), S_OK);
        EXPECT_EQ(g_alive.load(), 1);
        EXPECT_EQ(tessary::com::ModuleLockCount(), locks + 1);
        CComPtr<ISecond> second;
        first.QueryInterface(&second);
        // Drops the IFirst reference; the ISecond one taken just above keeps the object alive.
        first.Release();
        EXPECT_EQ(g_alive.load(), 1) << "still referenced through ISecond";
    }
    // Leaving the scope released the last reference: FinalRelease ran once, the destructor ran,
    // and the module lock was dropped.
    EXPECT_EQ(g_alive.load(), 0);
    EXPECT_EQ(g_finalReleases.load(), releases + 1);
    EXPECT_EQ(tessary::com::ModuleLockCount(), locks);
}

TEST(ComObjectBase, FailingFinalConstructCreatesNothing)
{
    Pair::s_construct = E_FAIL;
    CComPtr<IFirst> first;
    EXPECT_EQ(tessary::com::CreateComObject<Pair>(&first), E_FAIL);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(g_alive.load(), 0);
    // S_FALSE is a success code; CreateComObject still reports S_OK, and the object exists.
    Pair::s_construct = S_FALSE;  // success with a remark: the object exists
    EXPECT_EQ(tessary::com::CreateComObject<Pair>(&first), S_OK);
    EXPECT_NE(first, nullptr);
    Pair::s_construct = S_OK;

    CComPtr<IFirst> aggregated;
    // A non-null outer unknown asks for aggregation, which Pair refuses.
    EXPECT_EQ(tessary::com::CreateComObject<Pair>(first, IID_IFirst, reinterpret_cast<void**>(&aggregated)),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(tessary::com::CreateComObject<Pair>(nullptr, IID_INotAnswered, reinterpret_cast<void**>(&aggregated)),
              E_NOINTERFACE);
}

TEST(ComObjectBase, StackObjectAnswersQueriesAndGoesWithItsScope)
{
    const LONG locks = tessary::com::ModuleLockCount();
    {
        // FinalConstruct runs in the constructor and its result is kept in m_hResFinalConstruct.
        CComObjectStack<Pair> onStack;
        EXPECT_EQ(onStack.m_hResFinalConstruct, S_OK);
        CComPtr<ISecond> second;
        ASSERT_EQ(onStack.QueryInterface(IID_ISecond, reinterpret_cast<void**>(&second)), S_OK);
        EXPECT_EQ(second->Second(), 2);
        second.Release();
        EXPECT_EQ(g_alive.load(), 1) << "Release to 0 does not delete a stack object";
        EXPECT_EQ(tessary::com::ModuleLockCount(), locks) << "no module lock";
        // The assignment takes a reference and Detach leaves it outstanding, so destruction at
        // scope end cannot depend on the count reaching zero.
        second = &onStack;  // a reference still held when the scope ends
        second.Detach();
    }
    EXPECT_EQ(g_alive.load(), 0);
}

TEST(ComClassFactory, CreatesThroughItsCreatorAndLocksTheServer)
{
    const LONG locks = tessary::com::ModuleLockCount();
    CComPtr<IClassFactory> factory;
    // The factory stores the creator function and calls it for each CreateInstance.
    ASSERT_EQ(tessary::com::CreateClassFactory(
                  &tessary::com::CreateComObject<Pair>, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              S_OK);
    EXPECT_EQ(tessary::com::ModuleLockCount(), locks + 1) << "a live factory keeps its module";
    CComPtr<ISecond> second;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_ISecond, reinterpret_cast<void**>(&second)), S_OK);
    EXPECT_EQ(second->Second(), 2);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_ISecond, nullptr), E_POINTER);
    // This adds a module lock that outlives the factory, which is why the count stays at locks + 1
    // after both releases.
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    second.Release();
    factory.Release();
    EXPECT_EQ(tessary::com::ModuleLockCount(), locks + 1) << "LockServer holds it";
    // LockServer(FALSE) needs a live factory, so a second one is made; its own lock goes at the
    // Release below, leaving the count back at the baseline.
    CComPtr<IClassFactory> again;
    tessary::com::CreateClassFactory(
        &tessary::com::CreateComObject<Pair>, IID_IClassFactory, reinterpret_cast<void**>(&again));
    EXPECT_EQ(again->LockServer(FALSE), S_OK);
    again.Release();
    EXPECT_EQ(tessary::com::ModuleLockCount(), locks);
}

// An event source with one connection point for the widget's events.
class Source : public CComObjectRootEx<CComMultiThreadModel>,
               public IConnectionPointContainerImpl<Source>,
               public IConnectionPointImpl<Source, &DIID__ITestWidgetEvents> {
public:
    // Only IConnectionPointContainer is answered; the connection point map lists the one event
    // interface, and FirePosition passes natural order to FireEvent, which reverses it onto the
    // wire.
    BEGIN_COM_MAP(Source)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()
    BEGIN_CONNECTION_POINT_MAP(Source)
    CONNECTION_POINT_ENTRY(DIID__ITestWidgetEvents)
    END_CONNECTION_POINT_MAP()

    HRESULT FirePosition(double b, double l, double h) { return FireEvent(kEventPosition, b, l, h); }
    // Exposes the connection point's own counters and sink limit to the tests.
    tessary::com::ConnectionPoint& Point() { return m_connectionPoint; }
};

class ComConnectionPoint : public ::testing::Test {
protected:
    void SetUp() override
    {
        CComObject<Source>* s = nullptr;
        ASSERT_EQ(CComObject<Source>::CreateInstance(&s), S_OK);
        source = s;
        container = static_cast<IConnectionPointContainer*>(s);
        ASSERT_EQ(container->FindConnectionPoint(DIID__ITestWidgetEvents, &point), S_OK);
    }
    CComPtr<Source> source;
    CComPtr<IConnectionPointContainer> container;
    CComPtr<IConnectionPoint> point;
};

TEST_F(ComConnectionPoint, FindsOnlyItsEventInterface)
{
    // Preset so that clearing on failure can be seen.
    IConnectionPoint* none = reinterpret_cast<IConnectionPoint*>(1);
    EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, &none), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(container->FindConnectionPoint(DIID__ITestWidgetEvents, nullptr), E_POINTER);

    IID iid{};
    EXPECT_EQ(point->GetConnectionInterface(&iid), S_OK);
    EXPECT_EQ(iid, DIID__ITestWidgetEvents);
    CComPtr<IConnectionPointContainer> back;
    EXPECT_EQ(point->GetConnectionPointContainer(&back), S_OK);
    EXPECT_EQ(back.p, container.p);
    CComPtr<IConnectionPoint> same;
    EXPECT_EQ(point->QueryInterface(IID_IConnectionPoint, reinterpret_cast<void**>(&same)), S_OK);
    EXPECT_EQ(same.p, point.p);
}

TEST_F(ComConnectionPoint, EverySinkReceivesTheEventInWireOrder)
{
    CComPtr<RecordingSink> a = MakeSink(), b = MakeSink();
    DWORD ca = 0, cb = 0;
    ASSERT_EQ(point->Advise(static_cast<IDispatch*>(a), &ca), S_OK);
    ASSERT_EQ(point->Advise(static_cast<IDispatch*>(b), &cb), S_OK);
    // Each cookie is non-zero and differs from every other live cookie.
    EXPECT_NE(ca, 0u);
    EXPECT_NE(ca, cb);

    ASSERT_EQ(source->FirePosition(31.25, 121.5, 12.0), S_OK);
    for (RecordingSink* sink : {a.p, b.p}) {
        std::vector<RecordedCall> log = sink->Log();
        ASSERT_EQ(log.size(), 1u);
        const RecordedCall& call = log[0];
        EXPECT_EQ(call.dispid, kEventPosition);
        EXPECT_EQ(call.flags, DISPATCH_METHOD);
        EXPECT_TRUE(call.nullIid);
        EXPECT_EQ(call.lcid, 1024u);
        EXPECT_FALSE(call.hadResult) << "events want no result";
        // All three doubles arrive as VT_R8.
        ASSERT_EQ(call.types, (std::vector<VARTYPE>{VT_R8, VT_R8, VT_R8}));
        EXPECT_EQ(call.args[0].dblVal, 12.0) << "height first on the wire";
        EXPECT_EQ(call.args[2].dblVal, 31.25) << "latitude last";
    }
}

TEST_F(ComConnectionPoint, AFailingSinkDoesNotStopTheNext)
{
    CComPtr<RecordingSink> failing = MakeSink(), healthy = MakeSink();
    failing->Answer(E_FAIL);
    DWORD c1 = 0, c2 = 0;
    point->Advise(static_cast<IDispatch*>(failing), &c1);
    point->Advise(static_cast<IDispatch*>(healthy), &c2);
    // Both sinks are called, and FireEvent reports the HRESULT of the last sink called rather than
    // the first failure.
    EXPECT_EQ(source->FirePosition(1, 2, 3), S_OK) << "the result of the last sink";
    EXPECT_EQ(failing->Calls(), 1);
    EXPECT_EQ(healthy->Calls(), 1);
    point->Unadvise(c2);
    // With the healthy sink gone, the failing sink is last, so its E_FAIL comes back.
    EXPECT_EQ(source->FirePosition(1, 2, 3), E_FAIL);
    EXPECT_EQ(healthy->Calls(), 1);
}

TEST_F(ComConnectionPoint, UnadviseStopsEventsAndStaleCookiesAreRefused)
{
    CComPtr<RecordingSink> a = MakeSink(), b = MakeSink();
    const LONG before = a->ReferenceCount();
    DWORD ca = 0;
    ASSERT_EQ(point->Advise(static_cast<IDispatch*>(a), &ca), S_OK);
    EXPECT_EQ(a->ReferenceCount(), before + 1) << "the connection holds the sink";
    ASSERT_EQ(point->Unadvise(ca), S_OK);
    EXPECT_EQ(a->ReferenceCount(), before);
    source->FirePosition(1, 2, 3);
    EXPECT_EQ(a->Calls(), 0);

    // b takes the freed slot; a's old cookie still names nothing.
    DWORD cb = 0;
    ASSERT_EQ(point->Advise(static_cast<IDispatch*>(b), &cb), S_OK);
    // b lands in the slot a freed, so there is still one slot.
    EXPECT_EQ(source->Point().SlotCount(), 1u) << "the slot was reused";
    EXPECT_NE(cb, ca);
    // Cookies differ even when a slot is reused, so a's old cookie, 0, and an unissued cookie are
    // all refused.
    EXPECT_EQ(point->Unadvise(ca), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(point->Unadvise(0), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(point->Unadvise(cb + 1000), CONNECT_E_NOCONNECTION);
    source->FirePosition(1, 2, 3);
    EXPECT_EQ(b->Calls(), 1) << "b is still connected";
}

// A sink that answers IDispatch only, not the event interface.
class DeafSink : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<IDispatch, DeafSink> {
public:
    // Answers IDispatch but not the event interface, so Advise's query for that interface fails.
    BEGIN_COM_MAP(DeafSink)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()
    BEGIN_DISPATCH_TABLE(DeafSink)
    END_DISPATCH_TABLE()
};

TEST_F(ComConnectionPoint, AdviseRefusesWhatCannotConnect)
{
    CComPtr<IDispatch> deaf;
    ASSERT_EQ(tessary::com::CreateComObject<DeafSink>(&deaf), S_OK);
    // Preset so that the reset to 0 on refusal is visible.
    DWORD cookie = 77;
    EXPECT_EQ(point->Advise(deaf, &cookie), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(cookie, 0u);
    EXPECT_EQ(point->Advise(nullptr, &cookie), E_POINTER);
    CComPtr<RecordingSink> sink = MakeSink();
    EXPECT_EQ(point->Advise(static_cast<IDispatch*>(sink), nullptr), E_POINTER);

    source->Point().SetSinkLimit(1);
    DWORD c1 = 0, c2 = 0;
    ASSERT_EQ(point->Advise(static_cast<IDispatch*>(sink), &c1), S_OK);
    const LONG held = sink->ReferenceCount();
    // The same sink a second time counts as a second connection and exceeds the limit of 1.
    EXPECT_EQ(point->Advise(static_cast<IDispatch*>(sink), &c2), CONNECT_E_ADVISELIMIT);
    EXPECT_EQ(sink->ReferenceCount(), held) << "a refused advice keeps no reference";
}

TEST_F(ComConnectionPoint, ASinkMayUnadviseItselfDuringAnEvent)
{
    CComPtr<RecordingSink> sink = MakeSink();
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(static_cast<IDispatch*>(sink), &cookie), S_OK);
    HRESULT inside = E_FAIL;
    IConnectionPoint* cp = point;
    // Unadvise is called from inside the sink's own Invoke, while the event is still being
    // delivered.
    sink->onCall = [&](const RecordedCall&) { inside = cp->Unadvise(cookie); };
    source->FirePosition(1, 2, 3);
    EXPECT_EQ(inside, S_OK);
    source->FirePosition(1, 2, 3);
    EXPECT_EQ(sink->Calls(), 1);
    // The lambda captures locals by reference, so it is cleared before they go out of scope.
    sink->onCall = nullptr;
}

TEST_F(ComConnectionPoint, ConnectionsLeftAtDestructionAreReleased)
{
    CComPtr<RecordingSink> sink = MakeSink();
    const LONG before = sink->ReferenceCount();
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(static_cast<IDispatch*>(sink), &cookie), S_OK);
    // Dropping all three references destroys the source, and its connection point must release the
    // sink it still holds.
    point.Release();
    container.Release();
    source.Release();
    EXPECT_EQ(sink->ReferenceCount(), before);
}

// Several threads fire while others advise and unadvise; every sink ends
// with exactly the references it started with, and every event reaches
// every sink that stayed connected throughout.
TEST_F(ComConnectionPoint, FiringFromSeveralThreadsWhileSinksComeAndGo)
{
    constexpr int kFirers = 4;
    constexpr int kEventsPerFirer = 400;
    constexpr int kChurners = 3;
    constexpr int kChurnRounds = 300;

    CComPtr<RecordingSink> steady = MakeSink();
    // Without a log, each sink only counts calls, so 1600 events store nothing.
    steady->KeepLog(false);
    DWORD steadyCookie = 0;
    ASSERT_EQ(point->Advise(static_cast<IDispatch*>(steady), &steadyCookie), S_OK);
    std::vector<CComPtr<RecordingSink>> churned;
    for (int i = 0; i < kChurners; ++i) {
        churned.push_back(MakeSink());
        churned.back()->KeepLog(false);
    }
    // Every churned sink comes from MakeSink, so all start with the same count.
    const LONG churnedBefore = churned[0]->ReferenceCount();

    std::atomic<bool> go{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int f = 0; f < kFirers; ++f) {
        threads.emplace_back([&, f] {
            // Spins until go is set, so all seven threads start together.
            while (!go.load()) {
            }
            for (int i = 0; i < kEventsPerFirer; ++i)
                if (FAILED(source->FirePosition(i, f, 0)))
                    ++failures;
        });
    }
    // A raw pointer shared by the threads; point keeps the reference until the test ends.
    IConnectionPoint* cp = point;
    for (int c = 0; c < kChurners; ++c) {
        RecordingSink* sink = churned[c];
        threads.emplace_back([&, sink] {
            while (!go.load()) {
            }
            for (int i = 0; i < kChurnRounds; ++i) {
                DWORD cookie = 0;
                // Short-circuit: Unadvise runs only after a successful Advise.
                if (FAILED(cp->Advise(static_cast<IDispatch*>(sink), &cookie)) || FAILED(cp->Unadvise(cookie)))
                    ++failures;
            }
        });
    }
    go = true;
    for (std::thread& t : threads)
        t.join();

    EXPECT_EQ(failures.load(), 0);
    // The steady sink was connected throughout, so it sees all 4 × 400 = 1600 events.
    EXPECT_EQ(steady->Calls(), kFirers * kEventsPerFirer);
    for (const CComPtr<RecordingSink>& sink : churned)
        EXPECT_EQ(sink->ReferenceCount(), churnedBefore) << "advise/unadvise balanced";
    EXPECT_EQ(source->Point().ConnectionCount(), 1u);
    // Each churner holds at most one connection at a time, and freed slots are reused, so slots
    // never exceed 1 + 3.
    EXPECT_LE(source->Point().SlotCount(), static_cast<size_t>(1 + kChurners)) << "freed slots are reused";
    EXPECT_EQ(point->Unadvise(steadyCookie), S_OK);
}

}  // namespace
