// The RTK engine's event sink: a small reference-counted object that passes
// each solution block to a callback with the parser it serves.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "engine/tremo/RtkEngine.h"

namespace Tessary2011 {
namespace VnParse {

class Em_RtkEngineSink : public IRtkEngineEvents {
public:
    using Callback = void (*)(void* context, const BYTE* solution, DWORD length);

    // Reference count 0: the first AddRef (QueryInterface) holds it.
    Em_RtkEngineSink(Callback callback, void* context) : m_callback(callback), m_context(context) {}
    virtual ~Em_RtkEngineSink() = default;

    // Answers itself for any interface.
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;  // deletes itself at zero

    HRESULT OnEvent3(LONG) override { return 0; }
    HRESULT OnEvent4(LONG) override { return 0; }
    HRESULT OnEvent5(LONG) override { return 0; }
    HRESULT OnEvent6(LONG) override { return 0; }
    HRESULT OnEvent7(LONG) override { return 0; }
    HRESULT OnEvent8(LONG) override { return 0; }
    // The solution to the callback; nothing once the parser is detached.
    HRESULT Invoke(const BYTE* solution, DWORD length) override;
    HRESULT OnEvent10(LONG) override { return 0; }
    HRESULT OnEvent11(LONG) override { return 0; }

    // The parser goes away: later solutions reach nobody. Waits for a
    // solution being passed on from another thread; call it without holding
    // a lock that the callback takes.
    void Detach();

private:
    std::atomic<ULONG> m_refs{0};
    Callback m_callback;
    std::mutex m_lock;  // guards m_context and m_inFlight
    std::condition_variable m_idle;
    void* m_context;
    int m_inFlight = 0;  // callbacks running now (not under m_lock)
};

}  // namespace VnParse
}  // namespace Tessary2011
