/*
 * Implements the factory's create and server-lock calls, plus the helper that wraps a creator
 * function in a new factory and hands it out as the requested interface.
 */
#include "platform/com/class_factory.h"

HRESULT CComClassFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject)
{
    if (!ppvObject)
        return E_POINTER;
    *ppvObject = nullptr;
    if (!m_creator)
        return E_UNEXPECTED;
    return m_creator(pUnkOuter, riid, ppvObject);
}

HRESULT CComClassFactory::LockServer(BOOL fLock)
{
    if (fLock)
        tessary::com::ModuleLock();
    else
        tessary::com::ModuleUnlock();
    return S_OK;
}

namespace tessary::com {

HRESULT CreateClassFactory(CreatorFunction creator, REFIID iid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (!creator)
        return E_INVALIDARG;
    CComObject<CComClassFactory>* factory = nullptr;
    HRESULT hr = CComObject<CComClassFactory>::CreateInstance(&factory);
    if (FAILED(hr))
        return hr;
    factory->SetCreator(creator);
    // The AddRef/Release pair brackets QueryInterface. On success the caller keeps the reference
    // the query added; on failure no reference taken here remains.
    factory->AddRef();
    hr = factory->QueryInterface(iid, ppv);
    factory->Release();
    return hr;
}

}  // namespace tessary::com
