#include "app/cellular/CGprsClient.h"

#include <mutex>

#include "platform/timed_mutex.h"

namespace {

std::mutex g_instance_mutex;
CGprsClient* g_instance = nullptr;

}  // namespace

CGprsClient* CGprsClient::GetInstance() {
  std::lock_guard<std::mutex> lock(g_instance_mutex);
  if (!g_instance) g_instance = new CGprsClient();
  return g_instance;
}

void CGprsClient::DestroyInstance() {
  std::lock_guard<std::mutex> lock(g_instance_mutex);
  delete g_instance;
  g_instance = nullptr;
}

CGprsClient::CGprsClient() {
  mutex_ = CreateMutexW(nullptr, FALSE, nullptr);
  CLSID clsid{};
  if (CLSIDFromProgID(kGPRSManagerIndependentProgId, &clsid) != S_OK) clsid = CLSID_GPRSManager;
  CComPtr<IGPRSManager> manager;
  // Class context 23: in-process, local and remote servers.
  if (manager.CoCreateInstance(clsid, nullptr, 23) == S_OK) manager_ = manager.Detach();
}

CGprsClient::~CGprsClient() {
  if (manager_) manager_->Release();
  manager_ = nullptr;
  if (mutex_) CloseHandle(mutex_);
}

GPRSManagerErrorCode CGprsClient::ConnectSync() {
  const bool locked = mutex_ && WaitWithMessagePump(mutex_, INFINITE);
  GPRSManagerErrorCode code = GPRSManagerSuccess;
  if (manager_) {
    code = GPRSManagerFailed;
    CComBSTR destination(u"");
    if (manager_->ConnectSync(destination, &code) != S_OK) code = GPRSManagerFailed;
  }
  if (locked) ReleaseMutex(mutex_);
  return code;
}
