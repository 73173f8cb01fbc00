// The program's Bluetooth host over Qt Bluetooth (BlueZ): the local
// adapter's host mode, a QBluetoothServer on RFCOMM listening on a channel
// the system chose, and the service record registered for it as a
// QBluetoothServiceInfo.
//
// Every Qt object lives on the host's own thread, which runs a Qt event
// loop; the calls of BtServiceHost hand their work to it and wait for it.
// An accepted client's socket descriptor is duplicated and its Qt socket
// dropped at once: the caller writes the descriptor itself, so no Qt write
// buffer grows behind it, and nothing the peer sends is read.
//
// Accept waits on a manual-reset event that is set while a client waits or
// the host is closed; on a WorkerThread it also ends on that worker's stop.
// A close is never undone: every later Accept ends at once.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/bluetooth/BtServiceHost.h"
#include "platform/wintypes.h"

class QThread;
class QObject;

namespace tessary {
namespace bt {

class QtBtServiceHost : public BtServiceHost {
public:
    QtBtServiceHost();
    ~QtBtServiceHost() override;

    bool ReadHostMode(uint32_t& mode) override;
    bool SetHostMode(uint32_t mode) override;
    int Listen(const uint8_t* record, size_t length, size_t channelOffset, LinkSecurity security) override;
    // Also kHostClosed when the calling WorkerThread is asked to stop.
    int Accept(int& socket) override;
    void Close() override;

    // The channel the server listens on; 0 before Listen succeeded.
    uint8_t Channel() const;
    // Whether the record is registered now.
    bool IsRegistered() const;

private:
    class Worker;
    // Runs `call` on the host thread and waits for it.
    template <class Call>
    void RunOnHostThread(Call&& call);
    // On the host thread: runs the call RunOnHostThread left waiting.
    void RunWaitingCall();
    void OnClientReady(int socket);

    std::unique_ptr<QThread> m_thread;
    Worker* m_worker = nullptr;  // lives on m_thread, deleted there

    std::mutex m_callerLock;  // one caller at a time
    std::mutex m_callLock;    // the waiting call and its end
    std::condition_variable m_callEnded;
    std::function<void()>* m_waitingCall = nullptr;
    bool m_callDone = false;

    mutable std::mutex m_lock;  // the clients, the closed flag and the event's state
    HANDLE m_ready;             // set while a client waits or the host is closed
    std::deque<int> m_clients;
    bool m_closed = false;
};

}  // namespace bt
}  // namespace tessary
