/*
 * Implements the connection point declared in its header: a mutex-guarded array of slots, each
 * pairing a cookie with an event-interface pointer that holds one reference. Advise fills the
 * first empty slot or appends one, Unadvise empties the slot whose cookie matches, and Fire walks
 * the slots by index through SinkAt, so every Invoke runs without the lock. Slots are emptied but
 * never removed while the object lives. Reference counting is forwarded to the owner given to
 * SetOwner.
 */
#include "platform/com/connection_point.h"

namespace tessary::com {

ConnectionPoint::ConnectionPoint(const IID& eventIid) : m_iid(eventIid) {}

ConnectionPoint::~ConnectionPoint()
{
    // The slots are moved out under the lock and released after it is dropped, so a sink whose
    // Release reenters this point cannot block on m_lock.
    std::vector<Slot> slots;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        slots.swap(m_slots);
    }
    for (const Slot& slot : slots)
        if (slot.sink)
            slot.sink->Release();
}

void ConnectionPoint::SetOwner(IUnknown* owner, IConnectionPointContainer* container)
{
    m_owner.store(owner);
    m_container.store(container);
}

void ConnectionPoint::SetSinkLimit(size_t maxSinks)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_maxSinks = maxSinks;
}

HRESULT ConnectionPoint::QueryInterface(REFIID iid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (iid != IID_IUnknown && iid != IID_IConnectionPoint)
        return E_NOINTERFACE;
    AddRef();
    *ppv = static_cast<IConnectionPoint*>(this);
    return S_OK;
}

ULONG ConnectionPoint::AddRef()
{
    // Until SetOwner runs there is no shared count: AddRef and Release answer 1 and nothing is
    // counted.
    IUnknown* owner = m_owner.load();
    return owner ? owner->AddRef() : 1;
}

ULONG ConnectionPoint::Release()
{
    IUnknown* owner = m_owner.load();
    return owner ? owner->Release() : 1;
}

HRESULT ConnectionPoint::GetConnectionInterface(IID* pIID)
{
    if (!pIID)
        return E_POINTER;
    *pIID = m_iid;
    return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** ppCPC)
{
    if (!ppCPC)
        return E_POINTER;
    *ppCPC = m_container.load();
    if (!*ppCPC)
        return E_UNEXPECTED;
    (*ppCPC)->AddRef();
    return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* pUnkSink, DWORD* pdwCookie)
{
    if (!pdwCookie)
        return E_POINTER;
    *pdwCookie = 0;
    if (!pUnkSink)
        return E_POINTER;
    // The sink must answer the event interface; that interface pointer is
    // what is kept and called.
    void* events = nullptr;
    // The reference from this QueryInterface is the one the slot keeps; each failure path below
    // gives it back.
    if (FAILED(pUnkSink->QueryInterface(m_iid, &events)) || !events)
        return CONNECT_E_CANNOTCONNECT;
    auto* sink = static_cast<IUnknown*>(events);
    HRESULT hr = S_OK;
    DWORD cookie = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // One pass counts live sinks against the limit and picks the first empty slot for reuse:
        // with slots {1:A, empty, 3:C} and next cookie 4, the new sink goes into the middle slot
        // with cookie 4 and the array does not grow.
        size_t live = 0;
        Slot* free = nullptr;
        for (Slot& slot : m_slots) {
            if (slot.sink)
                ++live;
            else if (!free)
                free = &slot;
        }
        // m_nextCookie starts at 1 and only goes up, so once the DWORD wraps to 0 no cookie is
        // left and every later Advise is refused.
        if ((m_maxSinks && live >= m_maxSinks) || m_nextCookie == 0) {
            hr = CONNECT_E_ADVISELIMIT;  // full, or every cookie spent
        } else {
            cookie = m_nextCookie;
            try {
                if (free)
                    *free = Slot{cookie, sink};
                else
                    m_slots.push_back(Slot{cookie, sink});
                // The counter moves only after the slot is stored, so a failed push_back spends no
                // cookie.
                ++m_nextCookie;
            } catch (const std::bad_alloc&) {
                hr = E_OUTOFMEMORY;
            }
        }
    }
    if (FAILED(hr)) {
        sink->Release();
        return hr;
    }
    *pdwCookie = cookie;
    return S_OK;
}

HRESULT ConnectionPoint::Unadvise(DWORD dwCookie)
{
    // Cookie 0 is never handed out, and empty slots carry 0, so it can name no connection.
    if (dwCookie == 0)
        return CONNECT_E_NOCONNECTION;
    IUnknown* sink = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (Slot& slot : m_slots) {
            if (slot.sink && slot.cookie == dwCookie) {
                sink = slot.sink;
                // The slot is cleared in place, not erased, so indexes used by a Fire in progress
                // keep pointing at the same slots.
                slot = Slot{0, nullptr};
                break;
            }
        }
    }
    if (!sink)
        return CONNECT_E_NOCONNECTION;
    sink->Release();  // outside the lock: the sink may call back into us
    return S_OK;
}

HRESULT ConnectionPoint::EnumConnections(IEnumConnections** ppEnum)
{
    if (!ppEnum)
        return E_POINTER;
    *ppEnum = nullptr;
    return E_NOTIMPL;
}

size_t ConnectionPoint::SlotCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_slots.size();
}

size_t ConnectionPoint::ConnectionCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    size_t live = 0;
    for (const Slot& slot : m_slots)
        if (slot.sink)
            ++live;
    return live;
}

IUnknown* ConnectionPoint::SinkAt(size_t index) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (index >= m_slots.size() || !m_slots[index].sink)
        return nullptr;
    IUnknown* sink = m_slots[index].sink;
    // The caller's reference keeps the sink alive while it is used outside the lock, even if
    // another thread unadvises it meanwhile.
    sink->AddRef();
    return sink;
}

HRESULT ConnectionPoint::Fire(DISPID dispid, VARIANT* args, UINT count) const
{
    // The count is read once: sinks advised into appended slots during the loop are not called in
    // this round, while a reused empty slot below the count is.
    const size_t slots = SlotCount();
    HRESULT hr = S_OK;
    for (size_t i = 0; i < slots; ++i) {
        IUnknown* sink = SinkAt(i);
        if (!sink)
            continue;
        // Event interfaces are dispinterfaces: the pointer the sink handed
        // out for the event identifier is an IDispatch.
        auto* target = static_cast<IDispatch*>(static_cast<void*>(sink));
        DISPPARAMS params{args, nullptr, count, 0};
        hr = target->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
        sink->Release();
    }
    return hr;
}

namespace {

HRESULT FindPoint(IUnknown* object, REFIID eventIid, CComPtr<IConnectionPoint>& point)
{
    CComPtr<IConnectionPointContainer> container;
    HRESULT hr = object->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
    if (FAILED(hr))
        return hr;
    return container->FindConnectionPoint(eventIid, &point);
}

}  // namespace

HRESULT AdviseSink(IUnknown* object, IUnknown* sink, REFIID eventIid, DWORD* cookie)
{
    if (!object || !sink || !cookie)
        return E_POINTER;
    *cookie = 0;
    CComPtr<IConnectionPoint> point;
    HRESULT hr = FindPoint(object, eventIid, point);
    return FAILED(hr) ? hr : point->Advise(sink, cookie);
}

HRESULT UnadviseSink(IUnknown* object, REFIID eventIid, DWORD cookie)
{
    if (!object)
        return E_POINTER;
    CComPtr<IConnectionPoint> point;
    HRESULT hr = FindPoint(object, eventIid, point);
    return FAILED(hr) ? hr : point->Unadvise(cookie);
}

}  // namespace tessary::com
