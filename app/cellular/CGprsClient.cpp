#include "app/cellular/CGprsClient.h"

#include <mutex>

#include "platform/thread.h"
#include "platform/timed_mutex.h"

namespace {

std::mutex g_instance_mutex;
CGprsClient* g_instance = nullptr;

}  // namespace

CGprsClient* CGprsClient::GetInstance()
{
    std::lock_guard<std::mutex> lock(g_instance_mutex);
    if (!g_instance)
        g_instance = new CGprsClient();
    return g_instance;
}

void CGprsClient::DestroyInstance()
{
    std::lock_guard<std::mutex> lock(g_instance_mutex);
    delete g_instance;
    g_instance = nullptr;
}

CGprsClient::CGprsClient()
{
    m_mutex = CreateMutexW(nullptr, FALSE, nullptr);
    CLSID clsid{};
    if (CLSIDFromProgID(kGPRSManagerIndependentProgId, &clsid) != S_OK)
        clsid = CLSID_GPRSManager;
    CComPtr<IGPRSManager> manager;
    // Class context 23: in-process, local and remote servers.
    if (manager.CoCreateInstance(clsid, nullptr, 23) == S_OK)
        m_manager = manager.Detach();
}

CGprsClient::~CGprsClient()
{
    if (m_manager)
        m_manager->Release();
    m_manager = nullptr;
    if (m_mutex)
        CloseHandle(m_mutex);
}

bool CGprsClient::WaitForTurn()
{
    if (!m_mutex)
        return false;
    // A worker waits for its turn only as long as it is not asked to stop:
    // another caller may hold the turn through a long connect.
    if (tessary::WorkerThread* worker = tessary::WorkerThread::Current())
        return worker->Wait(1, &m_mutex, INFINITE) == WAIT_OBJECT_0;
    return WaitWithMessagePump(m_mutex, INFINITE);
}

GPRSManagerErrorCode CGprsClient::ConnectSync()
{
    if (tessary::StopRequestedHere())
        return GPRSManagerFailed;
    const bool locked = WaitForTurn();
    if (m_mutex && !locked)
        return GPRSManagerFailed;  // stopped while waiting for the turn
    GPRSManagerErrorCode code = GPRSManagerSuccess;
    if (m_manager) {
        code = GPRSManagerFailed;
        CComBSTR destination(u"");
        if (m_manager->ConnectSync(destination, &code) != S_OK)
            code = GPRSManagerFailed;
    }
    if (locked)
        ReleaseMutex(m_mutex);
    return code;
}
