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
    void* context = m_context.load();
    if (context != nullptr && m_callback != nullptr)
        m_callback(context, solution, length);
    return 0;
}

}  // namespace VnParse
}  // namespace Tessary2011
