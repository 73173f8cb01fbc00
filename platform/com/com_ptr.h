// Smart interface pointers: one reference held for as long as the pointer
// lives.
//
//   CComPtr<IReceiver> receiver;
//   HRESULT hr = receiver.CoCreateInstance(CLSID_Receiver);
//   CComQIPtr<IConnectionPointContainer> container(receiver);
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

#include "platform/com/com_types.h"

// Declared here so that CComPtr::CoCreateInstance can reach the global call through the qualified
// name.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);

#ifndef CLSCTX_INPROC_SERVER
// Guarded so that an earlier definition of the context flags is kept.
#define CLSCTX_INPROC_SERVER 0x1u
#define CLSCTX_INPROC_HANDLER 0x2u
#define CLSCTX_LOCAL_SERVER 0x4u
#define CLSCTX_REMOTE_SERVER 0x10u
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
#endif

// Holds one reference on p. Each constructor or assignment that stores a pointer adds one, and
// Release, the destructor and a replacing assignment drop it. Attach and Detach move ownership
// without counting.
template <class T>
class CComPtr {
public:
    CComPtr() = default;
    CComPtr(T* p) : p(p)
    {
        if (p)
            p->AddRef();
    }
    CComPtr(const CComPtr& other) : CComPtr(other.p) {}
    CComPtr(CComPtr&& other) noexcept : p(other.p) { other.p = nullptr; }
    ~CComPtr() { Release(); }

    // The AddRef comes before the old pointer is released. Assigning the pointer already held, or
    // one kept alive only through the old object, therefore never frees it in between.
    CComPtr& operator=(T* other)
    {
        if (other)
            other->AddRef();
        T* old = p;
        p = other;
        if (old)
            old->Release();
        return *this;
    }
    CComPtr& operator=(const CComPtr& other) { return *this = other.p; }
    CComPtr& operator=(CComPtr&& other) noexcept
    {
        if (this != std::addressof(other)) {
            // Drops this pointer's reference and takes over other's without changing any count.
            Release();
            p = other.p;
            other.p = nullptr;
        }
        return *this;
    }

    operator T*() const { return p; }
    T* operator->() const { return p; }
    T& operator*() const { return *p; }
    // Address for an [out] argument; a pointer held so far is released
    // first, so that filling the same CComPtr twice leaks nothing.
    T** operator&()
    {
        Release();
        return &p;
    }
    bool operator!() const { return p == nullptr; }

    void Release()
    {
        // p is nulled before the call, so anything reached during that release sees this CComPtr
        // already empty.
        T* old = p;
        p = nullptr;
        if (old)
            old->Release();
    }
    // Adopts a reference the caller already owns, so no AddRef is done.
    void Attach(T* other)
    {
        if (p != other) {
            Release();
            p = other;
        }
    }
    T* Detach()
    {
        T* old = p;
        p = nullptr;
        return old;
    }
    // The copy carries its own reference, which the caller must release. A null p gives null and
    // S_OK.
    HRESULT CopyTo(T** out) const
    {
        if (!out)
            return E_POINTER;
        *out = p;
        if (p)
            p->AddRef();
        return S_OK;
    }
    template <class Q>
    HRESULT QueryInterface(Q** out) const
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!p)
            return E_POINTER;
        return p->QueryInterface(::tessary::com::IidOf<Q>(), reinterpret_cast<void**>(out));
    }
    HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL)
    {
        // Releases first, so the creation call writing into p cannot overwrite and leak a held
        // reference.
        Release();
        return ::CoCreateInstance(clsid, outer, context, ::tessary::com::IidOf<T>(), reinterpret_cast<void**>(&p));
    }

    T* p = nullptr;
};

// Queries the interface of T from whatever it is given.
template <class T>
class CComQIPtr : public CComPtr<T> {
public:
    CComQIPtr() = default;
    CComQIPtr(T* p) : CComPtr<T>(p) {}
    CComQIPtr(IUnknown* unknown) { Query(unknown); }
    // Used only for a CComPtr whose pointer does not already convert to T*, so that one is queried
    // rather than copied.
    template <class U, std::enable_if_t<!std::is_convertible_v<U*, T*>, int> = 0>
    CComQIPtr(const CComPtr<U>& other)
    {
        Query(other.p);
    }
    CComQIPtr& operator=(IUnknown* unknown)
    {
        this->Release();
        Query(unknown);
        return *this;
    }

private:
    // The query writes straight into p and its HRESULT is not kept, so callers test the result
    // with operator!.
    void Query(IUnknown* unknown)
    {
        if (unknown)
            unknown->QueryInterface(::tessary::com::IidOf<T>(), reinterpret_cast<void**>(&this->p));
    }
};
