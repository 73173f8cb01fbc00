#include "cellular/ConnMgrConnection.h"

#include <cstdlib>

#include "platform/event.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "platform/tick.h"

namespace {

// Descriptions of the destination that leads to the internet, in the order
// they are tried against each destination.
const char16_t* const kInternetDescriptions[] = {
    u"Internet 设置",  // Chinese handhelds: "Internet settings"
    u"The Internet",
};

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; }

}  // namespace

CellhornTimings CellhornTimings::FromEnvironment()
{
    CellhornTimings t;
    const char* text = std::getenv("TESSARY_CELLHORN_TIMINGS");
    if (!text || !*text || !tessary::ConnMgrScriptedBackendSelected())
        return t;
    DWORD* fields[] = {&t.apiReadyMs, &t.syncMs, &t.connectedMs, &t.pollMs};
    std::string rest(text);
    for (DWORD* field : fields) {
        size_t comma = rest.find(',');
        std::string item = rest.substr(0, comma);
        size_t used = 0;
        int32_t value = tessary::ParseInt(item, &used);
        if (!item.empty() && used == item.size() && value >= 0)
            *field = static_cast<DWORD>(value);
        if (comma == std::string::npos)
            break;
        rest.erase(0, comma + 1);
    }
    return t;
}

bool CConnMgrConnection::WaitApiReady()
{
    HANDLE ready = ConnMgrApiReadyEvent();
    if (!ready)
        return false;
    // A worker that calls us is not kept waiting once it is asked to stop.
    tessary::WorkerThread* worker = tessary::WorkerThread::Current();
    const DWORD result =
        worker ? worker->Wait(1, &ready, m_timings.apiReadyMs) : WaitForSingleObject(ready, m_timings.apiReadyMs);
    CloseHandle(ready);
    return result == WAIT_OBJECT_0;
}

int CConnMgrConnection::MapUrl(const std::u16string& url)
{
    if (url.empty())
        return -1;
    DWORD index = 0;
    if (FAILED(ConnMgrMapURL(url.c_str(), &index, nullptr)))
        return -1;
    return static_cast<int>(index);
}

std::vector<std::u16string> CConnMgrConnection::EnumDestinations()
{
    std::vector<std::u16string> descriptions;
    CONNMGR_DESTINATION_INFO info{};
    for (int i = 0; ConnMgrEnumDestinations(i, &info) != E_FAIL; ++i) {
        descriptions.emplace_back(info.szDescription);
        info = CONNMGR_DESTINATION_INFO{};
    }
    return descriptions;
}

int CConnMgrConnection::FindDestination(const std::u16string& url)
{
    if (!WaitApiReady())
        return -1;
    int mapped = MapUrl(url);
    if (mapped > 0)
        return mapped;
    std::vector<std::u16string> descriptions = EnumDestinations();
    for (size_t i = 0; i < descriptions.size(); ++i) {
        const std::u16string& d = descriptions[i];
        size_t start = 0;
        while (start < d.size() && IsBlank(d[start]))
            ++start;
        std::u16string trimmed = d.substr(start);
        for (const char16_t* wanted : kInternetDescriptions)
            if (trimmed == wanted)
                return static_cast<int>(i);
    }
    return -1;
}

HANDLE CConnMgrConnection::TakeHandle()
{
    std::lock_guard<std::mutex> guard(m_lock);
    HANDLE h = m_connection;
    m_connection = nullptr;
    return h;
}

void CConnMgrConnection::Release()
{
    if (HANDLE h = TakeHandle())
        ConnMgrReleaseConnection(h, 0);
}

bool CConnMgrConnection::HasConnection() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_connection != nullptr;
}

bool CConnMgrConnection::Request(int index, bool sync)
{
    // The held connection is given back once the new request has its
    // answer: asking again for the same destination (the reconnect thread
    // does, every few seconds) never takes its link down in between.
    HANDLE previous = TakeHandle();
    HANDLE h = Ask(index, sync);
    if (previous)
        ConnMgrReleaseConnection(previous, 0);
    std::lock_guard<std::mutex> guard(m_lock);
    m_connection = h;
    return h != nullptr;
}

HANDLE CConnMgrConnection::Ask(int index, bool sync)
{
    if (index < 0)
        return nullptr;
    CONNMGR_DESTINATION_INFO destination{};
    if (ConnMgrEnumDestinations(index, &destination) != S_OK)
        return nullptr;

    CONNMGR_CONNECTIONINFO request{};
    request.cbSize = sizeof request;
    request.dwParams = CONNMGR_PARAM_GUIDDESTNET;
    request.dwFlags = CONNMGR_FLAG_PROXY_ALL;
    request.dwPriority = CONNMGR_PRIORITY_USERINTERACTIVE;
    request.bExclusive = FALSE;
    request.bDisabled = FALSE;
    request.guidDestNet = destination.guid;

    HANDLE h = nullptr;
    HRESULT hr;
    if (sync) {
        DWORD status = CONNMGR_STATUS_UNKNOWN;
        hr = ConnMgrEstablishConnectionSync(&request, &h, m_timings.syncMs, &status);
    } else {
        hr = ConnMgrEstablishConnection(&request, &h);
    }
    if (FAILED(hr)) {
        // A handle given with a failure is not kept; give it back.
        if (h)
            ConnMgrReleaseConnection(h, 0);
        return nullptr;
    }
    return h;
}

bool CConnMgrConnection::Establish(int index) { return Request(index, false); }

bool CConnMgrConnection::EstablishSync(int index) { return Request(index, true); }

bool CConnMgrConnection::WaitConnected(DWORD waitMs)
{
    // The status is asked for once more after the wait has run out: a link
    // that came up during the last pause counts, however long that pause
    // took on a busy machine. A worker asked to stop gets the answer as it
    // stands: its pauses would end at once, and the wait would only go on
    // asking.
    const DWORD start = GetTickCount();
    for (bool last = waitMs == 0;;) {
        HANDLE h = nullptr;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            h = m_connection;
        }
        DWORD status = CONNMGR_STATUS_UNKNOWN;
        if (h && SUCCEEDED(ConnMgrConnectionStatus(h, &status)) && status == CONNMGR_STATUS_CONNECTED)
            return true;
        if (last || !tessary::SleepInterruptible(m_timings.pollMs))
            return false;
        last = GetTickCount() - start >= waitMs;
    }
}
