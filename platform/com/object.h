// Reference-counted object base and the interface table that answers
// QueryInterface.
//
// A class lists the interfaces it answers; CComObject<> adds the IUnknown
// methods and deletes the object when the last reference goes:
//
//   class CPosition : public CComObjectRootEx<CComMultiThreadModel>,
//                     public IDispatchImpl<IGPSPosition, CPosition> {
//   public:
//       BEGIN_COM_MAP(CPosition)
//           COM_INTERFACE_ENTRY(IGPSPosition)
//           COM_INTERFACE_ENTRY(IDispatch)
//       END_COM_MAP()
//       HRESULT FinalConstruct();   // optional: after construction, may fail
//       void FinalRelease();        // optional: before destruction
//   };
//
//   CComObject<CPosition>* p = nullptr;
//   HRESULT hr = CComObject<CPosition>::CreateInstance(&p);   // count 0
//
// The first row of the map is the object's identity (its IUnknown).
// Objects are free-threaded: the count is atomic, and Lock()/Unlock()
// guard the object's own state with a recursive lock.
//
// Every live CComObject<> holds a lock on its module (the shared library
// it was built into), which is what DllCanUnloadNow looks at.
#pragma once

#include <atomic>
#include <climits>
#include <exception>
#include <mutex>
#include <new>

#include "platform/com/com_types.h"

namespace tessary::com {

// The module's count of live objects and server locks. Each shared library
// that links this runtime has its own count.
void ModuleLock();
void ModuleUnlock();
LONG ModuleLockCount();

// One row of an interface table.
struct InterfaceEntry {
    const IID* iid;               // nullptr ends the table
    void* (*cast)(void* object);  // the object as that interface
};

// QueryInterface over a table; `object` is the class whose map it is.
HRESULT QueryInterfaceFromTable(void* object, const InterfaceEntry* entries, REFIID iid, void** ppv);
IUnknown* IdentityFromTable(void* object, const InterfaceEntry* entries);

}  // namespace tessary::com

// The objects of this runtime are all free-threaded.
struct CComMultiThreadModel {};

template <class ThreadModel>
class CComObjectRootEx {
public:
    CComObjectRootEx() = default;
    CComObjectRootEx(const CComObjectRootEx&) = delete;
    CComObjectRootEx& operator=(const CComObjectRootEx&) = delete;

    ULONG InternalAddRef() { return static_cast<ULONG>(++m_dwRef); }
    ULONG InternalRelease() { return static_cast<ULONG>(--m_dwRef); }
    LONG ReferenceCount() const { return m_dwRef.load(); }

    void Lock() { m_critsec.lock(); }
    void Unlock() { m_critsec.unlock(); }

    HRESULT FinalConstruct() { return S_OK; }
    void FinalRelease() {}

protected:
    std::atomic<LONG> m_dwRef{0};
    std::recursive_mutex m_critsec;
};

// Holds an object's lock while it lives.
template <class T>
class CComObjectLock {
public:
    explicit CComObjectLock(T* object) : m_object(object) { m_object->Lock(); }
    ~CComObjectLock() { m_object->Unlock(); }
    CComObjectLock(const CComObjectLock&) = delete;
    CComObjectLock& operator=(const CComObjectLock&) = delete;

private:
    T* m_object;
};

// Interface table. Inside the class, after its bases.
#define BEGIN_COM_MAP(cls)                                                                                             \
public:                                                                                                                \
    using _ComMapClass = cls;                                                                                          \
    IUnknown* GetUnknown() { return ::tessary::com::IdentityFromTable(this, _GetEntries()); }                          \
    HRESULT _InternalQueryInterface(REFIID iid, void** ppv)                                                            \
    {                                                                                                                  \
        return ::tessary::com::QueryInterfaceFromTable(this, _GetEntries(), iid, ppv);                                 \
    }                                                                                                                  \
    static const ::tessary::com::InterfaceEntry* _GetEntries()                                                         \
    {                                                                                                                  \
        static const ::tessary::com::InterfaceEntry _entries[] = {
// The class derives from I.
#define COM_INTERFACE_ENTRY(I) COM_INTERFACE_ENTRY_IID(::tessary::com::IidOf<I>(), I)
// I is reached through the base Via (for an interface inherited twice).
#define COM_INTERFACE_ENTRY2(I, Via)                                                                                   \
    {&::tessary::com::IidOf<I>(),                                                                                      \
     [](void* p) -> void* { return static_cast<I*>(static_cast<Via*>(static_cast<_ComMapClass*>(p))); }},
// The identifier `iid` is answered with the base I (a dispinterface
// answered with IDispatch, for example).
#define COM_INTERFACE_ENTRY_IID(iid, I)                                                                                \
    {&(iid), [](void* p) -> void* { return static_cast<I*>(static_cast<_ComMapClass*>(p)); }},
#define END_COM_MAP()                                                                                                  \
    {                                                                                                                  \
        nullptr, nullptr                                                                                               \
    }                                                                                                                  \
    }                                                                                                                  \
    ;                                                                                                                  \
    return _entries;                                                                                                   \
    }

// A heap object: IUnknown by the table, deleted at the last Release.
template <class Base>
class CComObject final : public Base {
public:
    CComObject() { ::tessary::com::ModuleLock(); }
    ~CComObject()
    {
        // A Release during FinalRelease must not delete the object again.
        this->m_dwRef = INT32_MIN / 2;
        this->FinalRelease();
        ::tessary::com::ModuleUnlock();
    }

    HRESULT QueryInterface(REFIID iid, void** ppv) override { return this->_InternalQueryInterface(iid, ppv); }
    ULONG AddRef() override { return this->InternalAddRef(); }
    ULONG Release() override
    {
        ULONG count = this->InternalRelease();
        if (count == 0)
            delete this;
        return count;
    }

    // Creates the object and runs FinalConstruct. On success *pp holds the
    // object with a reference count of 0 (the caller queries or AddRefs);
    // on failure the object is gone and *pp is null.
    static HRESULT CreateInstance(CComObject<Base>** pp)
    {
        if (!pp)
            return E_POINTER;
        *pp = nullptr;
        CComObject<Base>* object = nullptr;
        HRESULT hr = S_OK;
        try {
            object = new CComObject<Base>();
            object->InternalAddRef();
            hr = object->FinalConstruct();
            object->InternalRelease();
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
        } catch (...) {
            hr = E_FAIL;
        }
        if (FAILED(hr)) {
            delete object;
            return hr;
        }
        *pp = object;
        return hr;
    }
};

// An object on the stack (or inside another object): it counts references
// but is never deleted by Release; it goes with its scope (or owner),
// whatever its count then. It holds no module lock. Whoever hands it out
// must make sure no one keeps a pointer past that point (an event argument
// that is valid during the call only).
template <class Base>
class CComObjectStack final : public Base {
public:
    CComObjectStack() { m_hResFinalConstruct = this->FinalConstruct(); }
    ~CComObjectStack()
    {
        this->m_dwRef = INT32_MIN / 2;
        this->FinalRelease();
    }

    HRESULT QueryInterface(REFIID iid, void** ppv) override { return this->_InternalQueryInterface(iid, ppv); }
    ULONG AddRef() override { return this->InternalAddRef(); }
    ULONG Release() override { return this->InternalRelease(); }

    HRESULT m_hResFinalConstruct = S_OK;
};

// An object inside something that owns it (a member, a singleton): the
// same rules as a stack object.
template <class Base>
using CComObjectGlobal = CComObjectStack<Base>;

namespace tessary::com {

// Creates a T and hands out its interface `iid` (the creator that class
// factories call). Aggregation is not supported.
template <class T>
HRESULT CreateComObject(IUnknown* outer, REFIID iid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    CComObject<T>* object = nullptr;
    HRESULT hr = CComObject<T>::CreateInstance(&object);
    if (FAILED(hr))
        return hr;
    object->AddRef();
    hr = object->QueryInterface(iid, ppv);
    object->Release();
    return hr;
}

// The same, typed: CreateComObject<CPosition>(&position) for an IGPSPosition*.
template <class T, class I>
HRESULT CreateComObject(I** pp)
{
    return CreateComObject<T>(nullptr, IidOf<I>(), reinterpret_cast<void**>(pp));
}

}  // namespace tessary::com
