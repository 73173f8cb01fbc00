// Class factories: the object a server hands out from DllGetClassObject,
// which creates instances of one class.
#pragma once

#include "platform/com/object.h"

struct IClassFactory : IUnknown {
    virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
    virtual HRESULT LockServer(BOOL fLock) = 0;
};
TESSARY_INTERFACE_ID(IClassFactory, "00000001-0000-0000-C000-000000000046")

namespace tessary::com {

using CreatorFunction = HRESULT (*)(IUnknown* outer, REFIID iid, void** ppv);

}  // namespace tessary::com

// Creates instances through a creator function (CreateComObject<T>).
// While a factory lives it holds a lock on its module, as every object
// does; LockServer adds or removes one more.
class CComClassFactory : public CComObjectRootEx<CComMultiThreadModel>, public IClassFactory {
public:
    BEGIN_COM_MAP(CComClassFactory)
    COM_INTERFACE_ENTRY(IClassFactory)
    END_COM_MAP()

    void SetCreator(tessary::com::CreatorFunction creator) { m_creator = creator; }

    HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override;
    HRESULT LockServer(BOOL fLock) override;

private:
    tessary::com::CreatorFunction m_creator = nullptr;
};

// The creatable-class part of a COM class: its CLSID and its creator.
template <class T, const CLSID* pclsid = &CLSID_NULL>
class CComCoClass {
public:
    static const CLSID& GetObjectCLSID() { return *pclsid; }
    static HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** ppv)
    {
        return tessary::com::CreateComObject<T>(outer, iid, ppv);
    }
    template <class Q>
    static HRESULT CreateInstance(Q** pp)
    {
        return tessary::com::CreateComObject<T>(nullptr, tessary::com::IidOf<Q>(), reinterpret_cast<void**>(pp));
    }
};

namespace tessary::com {

// A new factory for `creator`, as the interface `iid`.
HRESULT CreateClassFactory(CreatorFunction creator, REFIID iid, void** ppv);

}  // namespace tessary::com
