// Connection points: how an object sends events to the clients that asked
// for them.
//
// The client finds the object's connection point for the event interface
// (IConnectionPointContainer::FindConnectionPoint), hands it its sink
// (Advise), and gets a cookie back; Unadvise(cookie) ends the connection.
// The object fires an event by calling IDispatch::Invoke on every sink.
//
//   template <class T>
//   class CProxy_IReceiverEvents : public IConnectionPointImpl<T, &DIID__IReceiverEvents> {
//   public:
//       HRESULT Fire_NewHDOP(double hdop) { return this->FireEvent(4, hdop); }
//   };
//
//   class CReceiver : ..., public IConnectionPointContainerImpl<CReceiver>,
//                     public CProxy_IReceiverEvents<CReceiver> {
//       BEGIN_COM_MAP(CReceiver) ... COM_INTERFACE_ENTRY(IConnectionPointContainer) END_COM_MAP()
//       BEGIN_CONNECTION_POINT_MAP(CReceiver)
//           CONNECTION_POINT_ENTRY(DIID__IReceiverEvents)
//       END_CONNECTION_POINT_MAP()
//   };
//
// Sinks sit in a growable array. Cookies are never reused, so a stale
// cookie (one already unadvised) is refused with CONNECT_E_NOCONNECTION
// even after its slot has been given to another sink. Advise, Unadvise
// and firing may run on any threads at once: the array's lock is held only
// while one sink is fetched (with a reference of its own); Invoke runs
// outside it, so a sink may advise or unadvise from inside an event.
#pragma once

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/object.h"

struct IConnectionPointContainer;
struct IEnumConnections;       // enumeration of connections: not provided
struct IEnumConnectionPoints;  // enumeration of connection points: not provided

struct IConnectionPoint : IUnknown {
    virtual HRESULT GetConnectionInterface(IID* pIID) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) = 0;
    virtual HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) = 0;
    virtual HRESULT Unadvise(DWORD dwCookie) = 0;
    virtual HRESULT EnumConnections(IEnumConnections** ppEnum) = 0;
};
TESSARY_INTERFACE_ID(IConnectionPoint, "B196B286-BAB4-101A-B69C-00AA00341D07")

struct IConnectionPointContainer : IUnknown {
    virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) = 0;
    virtual HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) = 0;
};
TESSARY_INTERFACE_ID(IConnectionPointContainer, "B196B284-BAB4-101A-B69C-00AA00341D07")

namespace tessary::com {

// The sink array and the IConnectionPoint object of one event interface.
// The connection point shares the reference count of the object that
// holds it (its container).
class ConnectionPoint final : public IConnectionPoint {
public:
    explicit ConnectionPoint(const IID& eventIid);
    ~ConnectionPoint();
    ConnectionPoint(const ConnectionPoint&) = delete;
    ConnectionPoint& operator=(const ConnectionPoint&) = delete;

    // Called once the owning object exists: its IUnknown (for the shared
    // count) and its container interface.
    void SetOwner(IUnknown* owner, IConnectionPointContainer* container);
    // At most `maxSinks` connections at a time (0, the default: no limit
    // but memory); Advise beyond it gives CONNECT_E_ADVISELIMIT.
    void SetSinkLimit(size_t maxSinks);

    HRESULT QueryInterface(REFIID iid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetConnectionInterface(IID* pIID) override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override;
    HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override;
    HRESULT Unadvise(DWORD dwCookie) override;
    HRESULT EnumConnections(IEnumConnections** ppEnum) override;

    const IID& EventIid() const { return m_iid; }
    // Size of the sink array (slots, empty ones included).
    size_t SlotCount() const;
    // Number of live connections.
    size_t ConnectionCount() const;
    // The sink in slot `index` with a reference for the caller (release
    // it), or nullptr for an empty or missing slot.
    IUnknown* SinkAt(size_t index) const;

    // Calls Invoke(dispid, IID_NULL, 1024, DISPATCH_METHOD, args) on every
    // sink: the slot count is taken once; for each slot the sink is taken
    // under the lock with a reference, the lock released, Invoke called and
    // the sink released. A failing sink does not stop the others. Returns
    // the result of the last Invoke (S_OK when there were no sinks).
    // `args` are in reverse order, as Invoke expects them.
    HRESULT Fire(DISPID dispid, VARIANT* args, UINT count) const;

private:
    struct Slot {
        DWORD cookie;
        IUnknown* sink;  // nullptr: free slot
    };

    const IID m_iid;
    std::atomic<IUnknown*> m_owner{nullptr};
    std::atomic<IConnectionPointContainer*> m_container{nullptr};
    mutable std::mutex m_lock;
    size_t m_maxSinks = 0;
    std::vector<Slot> m_slots;
    DWORD m_nextCookie = 1;
};

// A connection-point map row.
template <class T>
struct ConnectionPointEntry {
    const IID* iid;  // nullptr ends the table
    ConnectionPoint* (*get)(T* object);
};

}  // namespace tessary::com

// One event interface of T, with a growable array of sinks.
template <class T, const IID* piid>
class IConnectionPointImpl {
public:
    IConnectionPointImpl() : m_connectionPoint(*piid) {}

    // The IConnectionPoint object of this event interface.
    tessary::com::ConnectionPoint* GetConnectionPoint()
    {
        T* self = static_cast<T*>(this);
        m_connectionPoint.SetOwner(self->GetUnknown(), static_cast<IConnectionPointContainer*>(self));
        return &m_connectionPoint;
    }

    // Fires `dispid` on every sink with the arguments in their natural
    // order (each becomes a CComVariant; they travel reversed).
    template <class... A>
    HRESULT FireEvent(DISPID dispid, A&&... args)
    {
        constexpr UINT n = sizeof...(A);
        CComVariant argv[n ? n : 1];
        UINT k = n;
        ((argv[--k] = CComVariant(std::forward<A>(args))), ...);
        return m_connectionPoint.Fire(dispid, n ? argv : nullptr, n);
    }

protected:
    tessary::com::ConnectionPoint m_connectionPoint;
};

// IConnectionPointContainer over T's connection-point map.
template <class T>
class IConnectionPointContainerImpl : public IConnectionPointContainer {
public:
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override
    {
        if (!ppEnum)
            return E_POINTER;
        *ppEnum = nullptr;
        return E_NOTIMPL;
    }
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override
    {
        if (!ppCP)
            return E_POINTER;
        *ppCP = nullptr;
        T* self = static_cast<T*>(this);
        for (const tessary::com::ConnectionPointEntry<T>* e = T::_GetConnectionPointMap(); e->iid; ++e) {
            if (*e->iid == riid) {
                tessary::com::ConnectionPoint* point = e->get(self);
                point->AddRef();
                *ppCP = point;
                return S_OK;
            }
        }
        return CONNECT_E_NOCONNECTION;
    }
};

#define BEGIN_CONNECTION_POINT_MAP(cls)                                                                                \
    using _ConnectionPointClass = cls;                                                                                 \
    static const ::tessary::com::ConnectionPointEntry<cls>* _GetConnectionPointMap()                                   \
    {                                                                                                                  \
        static const ::tessary::com::ConnectionPointEntry<cls> _points[] = {
#define CONNECTION_POINT_ENTRY(iid)                                                                                    \
    {&(iid), [](_ConnectionPointClass* p) -> ::tessary::com::ConnectionPoint* {                                        \
         return static_cast<IConnectionPointImpl<_ConnectionPointClass, &(iid)>*>(p)->GetConnectionPoint();            \
     }},
#define END_CONNECTION_POINT_MAP()                                                                                     \
    {                                                                                                                  \
        nullptr, nullptr                                                                                               \
    }                                                                                                                  \
    }                                                                                                                  \
    ;                                                                                                                  \
    return _points;                                                                                                    \
    }

namespace tessary::com {

// Client side: advises `sink` at the connection point of `eventIid` of
// `object`. On success *cookie names the connection.
HRESULT AdviseSink(IUnknown* object, IUnknown* sink, REFIID eventIid, DWORD* cookie);
HRESULT UnadviseSink(IUnknown* object, REFIID eventIid, DWORD cookie);

}  // namespace tessary::com
