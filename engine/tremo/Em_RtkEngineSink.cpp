#include "engine/tremo/Em_RtkEngineSink.h"

namespace Tessary2011 {
namespace VnParse {

HRESULT Em_RtkEngineSink::QueryInterface(REFIID, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = static_cast<IRtkEngineEvents*>(this);
    AddRef();
    return S_OK;
}

ULONG Em_RtkEngineSink::AddRef() { return ++m_refs; }

ULONG Em_RtkEngineSink::Release()
{
    const ULONG left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

HRESULT Em_RtkEngineSink::Invoke(const BYTE* solution, DWORD length)
{
    void* context;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        context = m_context;
        if (context == nullptr || m_callback == nullptr)
            return 0;
        ++m_inFlight;
    }
    // The callback runs without the sink's lock, so that a solution from
    // an engine thread and one from inside an observation call never wait
    // for each other here.
    m_callback(context, solution, length);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (--m_inFlight == 0)
            m_idle.notify_all();
    }
    return 0;
}

void Em_RtkEngineSink::Detach()
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_context = nullptr;
    m_idle.wait(lock, [this] { return m_inFlight == 0; });
}

}  // namespace VnParse
}  // namespace Tessary2011
