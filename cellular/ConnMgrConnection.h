// One connection requested from the connection manager: finding the
// destination to use, asking for it, watching it and giving it up.
#pragma once

#include <mutex>
#include <string>

#include "platform/connmgr.h"

// The waits, in milliseconds.
struct CellhornTimings {
    DWORD apiReadyMs = 2000;    // for the connection manager to answer
    DWORD syncMs = 10000;       // for a connection asked for with ConnectSync
    DWORD connectedMs = 30000;  // for IsConnect to see the connection up
    DWORD pollMs = 100;         // between two status queries of IsConnect

    // The defaults, or with a scripted connection manager (tests) the four
    // values of TESSARY_CELLHORN_TIMINGS ("2000,10000,30000,100") where set.
    static CellhornTimings FromEnvironment();
};

class CConnMgrConnection {
public:
    explicit CConnMgrConnection(const CellhornTimings& timings = CellhornTimings()) : m_timings(timings) {}
    // The held connection is not released here (the link stays up for
    // other programs).
    ~CConnMgrConnection() = default;
    CConnMgrConnection(const CConnMgrConnection&) = delete;
    CConnMgrConnection& operator=(const CConnMgrConnection&) = delete;

    // The destination for `url`: a mapped index above 0, else the first
    // destination described (leading blanks ignored) as "Internet 设置" or
    // "The Internet"; -1 when none or the service is not ready.
    int FindDestination(const std::u16string& url);
    // Asks for destination `index` in place of the held connection, which
    // is released once the request has its answer (so the same destination
    // asked for again stays up throughout); true when the request was
    // accepted, else nothing is held.
    bool Establish(int index);
    // As Establish, true when the connection is up within the sync time.
    bool EstablishSync(int index);
    // true when a held connection reports connected within `waitMs` (asked
    // at once, every poll period, and once more when the wait has run out).
    // On a worker thread (tessary::WorkerThread) this wait and the wait for
    // the service end as soon as the worker is asked to stop.
    bool WaitConnected(DWORD waitMs);
    void Release();
    bool HasConnection() const;

    bool WaitApiReady();
    int MapUrl(const std::u16string& url);
    std::vector<std::u16string> EnumDestinations();

    const CellhornTimings& Timings() const { return m_timings; }

private:
    bool Request(int index, bool sync);
    // The new connection's handle, nullptr when refused.
    HANDLE Ask(int index, bool sync);
    HANDLE TakeHandle();

    CellhornTimings m_timings;
    mutable std::mutex m_lock;  // guards m_connection only; no call is made under it
    HANDLE m_connection = nullptr;
};
