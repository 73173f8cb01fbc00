// The program's client of the cellular connection server (Cellhorn's
// GPRSManager). Network work asks it for the data connection first:
//
//   if (CGprsClient::GetInstance()->ConnectSync() == GPRSManagerSuccess) { ... }
//
// Calls from the user-interface thread and from worker threads never overlap;
// the user-interface thread keeps processing its events while it waits for
// its turn, and a worker (tessary::WorkerThread) asked to stop stops waiting
// and gets GPRSManagerFailed, as it does when it was asked before the call.
// A handheld without the cellular server answers GPRSManagerSuccess (the
// program then proceeds as if connected).
#pragma once

#include "cellular/Cellhorn.h"
#include "platform/wintypes.h"

class CGprsClient {
public:
    // Created on the first call (the mutex, then the server's object).
    static CGprsClient* GetInstance();
    // Releases the server's object and deletes the client (at process end).
    static void DestroyInstance();

    GPRSManagerErrorCode ConnectSync();
    // Whether the server's object could be created.
    bool HasManager() const { return m_manager != nullptr; }

private:
    CGprsClient();
    ~CGprsClient();
    CGprsClient(const CGprsClient&) = delete;
    CGprsClient& operator=(const CGprsClient&) = delete;
    // Takes the turn of the calls; false when a worker was asked to stop meanwhile.
    bool WaitForTurn();

    HANDLE m_mutex = nullptr;
    IGPRSManager* m_manager = nullptr;
};
