// A stand-in RTK engine: answers the calls of the engine interface, writes
// each into a call log and, once started, answers every observation call
// with a canned solution on the calling thread.
#include "tests/engine/fake_rtk/fake_rtk.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "engine/tremo/RtkEngine.h"
#include "platform/com/class_factory.h"

// Exported with C names and default visibility so the tests can look the entry points up by name.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

using namespace Tessary2011::VnParse;

namespace {

// g_lock guards the call log and both canned answers; the live count is atomic and needs no lock.
std::mutex g_lock;
std::string g_calls;
// FakeRtk_Calls returns a pointer into this copy, which stays valid until the next FakeRtk_Calls
// call.
std::string g_callsCopy;
// g_listCount and g_solutionKind are the defaults that FakeRtk_Reset restores.
int g_listCount = 1;
int g_solutionKind = RTK_SOL_FIXED;
// Counts Engine objects alive; DllCanUnloadNow reports S_OK only when it is zero.
std::atomic<int> g_live{0};

void Note(const std::string& line)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_calls += line;
    g_calls += '\n';
}

[[maybe_unused]] void PutF64(BYTE* p, double v) { std::memcpy(p, &v, sizeof v); }  // the host is little-endian

class Engine : public IRtkEngine {
public:
    Engine() { ++g_live; }
    virtual ~Engine() { --g_live; }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        // A successful query adds a reference that the caller owns.
        if (iid == IID_IRtkEngine || iid == IID_IUnknown) {
            *object = static_cast<IRtkEngine*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        // The count is read before the delete, because the object is gone when the function
        // returns.
        const ULONG left = --m_refs;
        if (left == 0) {
            Note("release");
            // Drops the reference to the sink that Advise took through QueryInterface.
            if (m_sink != nullptr)
                m_sink->Release();
            delete this;
        }
        return left;
    }

    HRESULT AddObservations(const RtkObservations* obs, LONG* status) override
    {
        Note("obs " + std::to_string(obs->count));
        *status = 0;
        // A solution is delivered synchronously only between Start and Stop, and only after Advise
        // has set a sink.
        if (m_started && m_sink != nullptr)
            Deliver();
        return S_OK;
    }
    HRESULT AddLog913(const RtkLog913* record, LONG* status) override
    {
        Note("913 " + std::to_string(record->word));
        *status = 0;
        return S_OK;
    }
    HRESULT AddStation(const RtkStation* station, LONG* status) override
    {
        // strnlen bounds the read to the array, so a name that fills it without a terminator is
        // still logged.
        Note(std::string("station ") + std::string(station->name, strnlen(station->name, sizeof station->name)));
        *status = 0;
        return S_OK;
    }
    HRESULT SetOptions(const RtkOptions* o, LONG* status) override
    {
        std::string line = "options " + std::to_string(o->mode) + "," + std::to_string(o->frequencies) + "," +
                           std::to_string(o->maxAgeMs) + "," + std::to_string(o->elevationMask) + "," +
                           std::to_string(o->ambiguityFix) + "," + std::to_string(o->glonass) + "," +
                           std::to_string(o->beidou) + "," + std::to_string(o->outputRate);
        // Each nonzero reserved element appends its own ",reserved set".
        for (int32_t r : o->reserved)
            if (r != 0)
                line += ",reserved set";
        Note(line);
        *status = 0;
        return S_OK;
    }
    HRESULT Advise(IUnknown* sink, DWORD* cookie) override
    {
        Note("advise");
        IRtkEngineEvents* events = nullptr;
        // On failure the old sink and *cookie are left as they were.
        if (sink == nullptr || FAILED(sink->QueryInterface(IID_IRtkEngineEvents, reinterpret_cast<void**>(&events))))
            return E_NOINTERFACE;
        // A second Advise replaces the sink and releases the previous one.
        if (m_sink != nullptr)
            m_sink->Release();
        m_sink = events;
        *cookie = 1;
        return S_OK;
    }
    HRESULT Stop(LONG reserved) override
    {
        Note("stop " + std::to_string(reserved));
        // Only m_started is cleared; the sink stays, so a later Start delivers again.
        m_started = false;
        return S_OK;
    }
    HRESULT AddEphemeris(const em_eph_t* eph, LONG* status) override
    {
        Note("eph " + std::to_string(eph->sat));
        *status = 0;
        return S_OK;
    }
    HRESULT Reserved10() override { return E_NOTIMPL; }
    // Restart only logs and leaves m_started unchanged.
    HRESULT Restart(LONG reserved, LONG what) override
    {
        Note("restart " + std::to_string(reserved) + "," + std::to_string(what));
        return S_OK;
    }
    HRESULT Start() override
    {
        Note("start");
        m_started = true;
        return S_OK;
    }
    HRESULT Reserved13() override { return E_NOTIMPL; }
    HRESULT Reserved14() override { return E_NOTIMPL; }
    HRESULT Reserved15() override { return E_NOTIMPL; }
    HRESULT Reserved16() override { return E_NOTIMPL; }
    HRESULT Reserved17() override { return E_NOTIMPL; }
    HRESULT Reserved18() override { return E_NOTIMPL; }
    HRESULT Reserved19() override { return E_NOTIMPL; }
    HRESULT List(RtkListEntry* entries, LONG capacity, LONG* count) override
    {
        Note("list " + std::to_string(capacity));
        int n;
        {
            std::lock_guard<std::mutex> lock(g_lock);
            n = g_listCount;
        }
        // *count reports the full g_listCount even above capacity, but at most capacity entries
        // are written. With a count of 3 and a capacity of 2, ids 1 and 2 are filled and *count is
        // 3.
        for (int i = 0; i < n && i < capacity; ++i) {
            entries[i].id = i + 1;
            std::strncpy(entries[i].name, "Solvane", sizeof entries[i].name);
        }
        *count = n;
        return S_OK;
    }

private:
    void Deliver()
    {
#ifdef FAKE_RTK_EMPTY_SOLUTION
        // Built with FAKE_RTK_EMPTY_SOLUTION, every delivery is a null buffer of length 0.
        m_sink->Invoke(nullptr, 0);
#else
        BYTE s[RTK_SOLUTION_SIZE] = {};
        // Bytes before RTK_SOL_KEPT stay zero, and each later byte holds the low eight bits of its
        // offset. Offset 300 holds 44. The named fields written below overwrite parts of this
        // pattern.
        for (size_t i = RTK_SOL_KEPT; i < RTK_SOLUTION_SIZE; ++i)
            s[i] = static_cast<BYTE>(i);
        PutF64(s + RTK_SOL_RMS, fake_rtk::kRms);
        int32_t kind;
        {
            // The kind is read under the lock because FakeRtk_SetSolutionKind may run on another
            // thread.
            std::lock_guard<std::mutex> lock(g_lock);
            kind = g_solutionKind;
        }
        std::memcpy(s + RTK_SOL_KIND, &kind, sizeof kind);
        PutF64(s + RTK_SOL_VAR_LAT, fake_rtk::kVarLat);
        PutF64(s + RTK_SOL_VAR_LON, fake_rtk::kVarLon);
        PutF64(s + RTK_SOL_VAR_HGT, fake_rtk::kVarHgt);
        PutF64(s + RTK_SOL_LAT, fake_rtk::kLatRad / 57.29577951308232);
        PutF64(s + RTK_SOL_LON, fake_rtk::kLonRad / 57.29577951308232);
        PutF64(s + RTK_SOL_HGT, fake_rtk::kHeight);
        m_sink->Invoke(s, sizeof s);
#endif
    }

    // This starts at 0; the AddRef in CreateInstance brings a new engine to 1.
    std::atomic<ULONG> m_refs{0};
    IRtkEngineEvents* m_sink = nullptr;
    bool m_started = false;
};

class Factory : public IClassFactory {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IClassFactory || iid == IID_IUnknown) {
            *object = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The factory is one static object, so its counts are constant and it is never deleted.
    ULONG AddRef() override { return 2; }  // static object
    ULONG Release() override { return 1; }
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        *object = nullptr;
        if (outer != nullptr)
            return CLASS_E_NOAGGREGATION;
        Note("create");
        Engine* engine = new Engine;
        // The count goes to 1 before the query. A failed query leaves it at 1, and the Release
        // below deletes the engine and logs "release". A successful query leaves it at 2, and the
        // Release leaves 1 for the caller.
        engine->AddRef();
        const HRESULT hr = engine->QueryInterface(iid, object);
        engine->Release();
        return hr;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

Factory g_factory;

}  // namespace

FAKE_EXPORT HRESULT DllRegisterServer()
{
    Note("register");
    return S_OK;
}

#ifndef FAKE_RTK_NO_CLASS
FAKE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    // Any other class id is refused; the single static factory serves every request.
    if (clsid != CLSID_RtkEngine)
        return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(iid, object);
}
#endif

FAKE_EXPORT HRESULT DllCanUnloadNow() { return g_live.load() == 0 ? S_OK : S_FALSE; }

FAKE_EXPORT const char* FakeRtk_Calls()
{
    std::lock_guard<std::mutex> lock(g_lock);
    // The log is copied under the lock so the returned text does not change while other threads
    // write.
    g_callsCopy = g_calls;
    return g_callsCopy.c_str();
}

// Live engines and their started state and sinks are untouched; only the log and the canned
// answers reset.
FAKE_EXPORT void FakeRtk_Reset()
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_calls.clear();
    g_listCount = 1;
    g_solutionKind = RTK_SOL_FIXED;
}

FAKE_EXPORT void FakeRtk_SetListCount(int count)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_listCount = count;
}

FAKE_EXPORT void FakeRtk_SetSolutionKind(int kind)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_solutionKind = kind;
}

FAKE_EXPORT int FakeRtk_LiveObjects() { return g_live.load(); }
