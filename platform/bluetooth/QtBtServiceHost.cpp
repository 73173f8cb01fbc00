#include "platform/bluetooth/QtBtServiceHost.h"

#include <fcntl.h>
#include <unistd.h>

#include <QBluetoothLocalDevice>
#include <QBluetoothServer>
#include <QBluetoothServiceInfo>
#include <QBluetoothSocket>
#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <functional>
#include <utility>

#include "platform/bluetooth/ServiceRecord.h"
#include "platform/event.h"
#include "platform/thread.h"

namespace tessary {
namespace bt {

namespace {
// The event that has the host thread run the call waiting in the host.
const QEvent::Type kRunCallEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Qt hands the worker and its events to the host thread through its own
// locks, which the thread sanitizer does not see (Qt is not built with it).
// So a thread lets this lock go after its last write before it hands
// something over, and the host thread takes it before it reads anything:
// the order is then the sanitizer's to see as well.
std::mutex g_handoffLock;
void HandOver() { std::lock_guard<std::mutex> order(g_handoffLock); }
}  // namespace

// The Qt side: made, used and deleted on the host thread only.
class QtBtServiceHost::Worker : public QObject {
public:
    explicit Worker(QtBtServiceHost* owner) : m_owner(owner) {}
    ~Worker() override { Withdraw(); }

    bool event(QEvent* e) override
    {
        HandOver();  // what came with the event: the worker, the event, the call
        if (e->type() == kRunCallEvent) {
            m_owner->RunWaitingCall();
            return true;
        }
        return QObject::event(e);
    }

    bool ReadMode(uint32_t& mode)
    {
        QBluetoothLocalDevice device;
        if (!device.isValid())
            return false;
        switch (device.hostMode()) {
        case QBluetoothLocalDevice::HostPoweredOff: mode = kHostOff; break;
        case QBluetoothLocalDevice::HostConnectable: mode = kHostConnectable; break;
        default: mode = kHostDiscoverable; break;
        }
        return true;
    }

    bool SetMode(uint32_t mode)
    {
        QBluetoothLocalDevice device;
        if (!device.isValid())
            return false;
        QBluetoothLocalDevice::HostMode qtMode = QBluetoothLocalDevice::HostDiscoverable;
        if (mode == kHostOff)
            qtMode = QBluetoothLocalDevice::HostPoweredOff;
        else if (mode == kHostConnectable)
            qtMode = QBluetoothLocalDevice::HostConnectable;
        device.setHostMode(qtMode);
        return true;
    }

    int Listen(const uint8_t* record, size_t length, size_t channelOffset, LinkSecurity security)
    {
        if (m_server)
            return kHostOk;
        QBluetoothLocalDevice device;
        if (!device.isValid() || device.hostMode() == QBluetoothLocalDevice::HostPoweredOff)
            return kNoAdapter;
        m_server = new QBluetoothServer(QBluetoothServiceInfo::RfcommProtocol, this);
        m_server->setSecurityFlags(security == LinkSecurity::Encrypted
                                       ? (QBluetooth::Security::Authentication | QBluetooth::Security::Encryption)
                                       : QBluetooth::SecurityFlags(QBluetooth::Security::NoSecurity));
        m_server->setMaxPendingConnections(16);
        QObject::connect(m_server, &QBluetoothServer::newConnection, this, [this] { TakeClients(); });
        QObject::connect(m_server, &QBluetoothServer::errorOccurred, this, [this](QBluetoothServer::Error) {
            m_owner->OnClientReady(-1);  // the server failed: Accept ends
        });
        // Port 0: the system chooses the channel.
        if (!m_server->listen(QBluetoothAddress(), 0))
            return kListenFailed;
        m_channel = static_cast<uint8_t>(m_server->serverPort() & 0xFF);
        const std::vector<uint8_t> bound = RecordWithChannel(record, length, channelOffset, m_channel);
        QBluetoothServiceInfo info;
        if (bound.empty() || !DecodeServiceRecord(bound.data(), bound.size(), info))
            return kRecordInvalid;
        if (!info.registerService(device.address()))
            return kRegisterFailed;
        m_info = info;
        m_registered = true;
        return kHostOk;
    }

    void Withdraw()
    {
        if (m_registered)
            m_info.unregisterService();
        m_registered = false;
        if (m_server) {
            m_server->close();
            delete m_server;
            m_server = nullptr;
        }
    }

    uint8_t Channel() const { return m_channel; }
    bool Registered() const { return m_registered; }

private:
    void TakeClients()
    {
        while (m_server && m_server->hasPendingConnections()) {
            QBluetoothSocket* socket = m_server->nextPendingConnection();
            if (!socket)
                break;
            // Our own descriptor for the link; Qt's copy goes with its socket.
            const int own = ::fcntl(socket->socketDescriptor(), F_DUPFD_CLOEXEC, 0);
            socket->abort();
            socket->deleteLater();
            if (own >= 0)
                m_owner->OnClientReady(own);
        }
    }

    QtBtServiceHost* m_owner;
    QBluetoothServer* m_server = nullptr;
    QBluetoothServiceInfo m_info;
    bool m_registered = false;
    uint8_t m_channel = 0;
};

QtBtServiceHost::QtBtServiceHost()
    : m_thread(std::make_unique<QThread>()), m_ready(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    m_thread->setObjectName(QStringLiteral("bluetooth host"));
    m_thread->start();
    m_worker = new Worker(this);
    m_worker->moveToThread(m_thread.get());
    HandOver();
}

QtBtServiceHost::~QtBtServiceHost()
{
    Close();
    // The worker is deleted on its own thread, then the thread ends.
    Worker* worker = m_worker;
    RunOnHostThread([worker] { delete worker; });
    m_worker = nullptr;
    m_thread->quit();
    m_thread->wait();
    std::lock_guard<std::mutex> lock(m_lock);
    for (int fd : m_clients)
        ::close(fd);
    m_clients.clear();
    CloseHandle(m_ready);
}

// The call waits in the host, under its lock, for the host thread, which
// takes it on a posted event and reports its end under the same lock. One
// call at a time.
template <class Call>
void QtBtServiceHost::RunOnHostThread(Call&& call)
{
    if (QThread::currentThread() == m_thread.get()) {
        call();
        return;
    }
    std::lock_guard<std::mutex> one(m_callerLock);
    std::function<void()> task(std::forward<Call>(call));
    auto* event = new QEvent(kRunCallEvent);
    {
        std::lock_guard<std::mutex> lock(m_callLock);
        m_waitingCall = &task;
        m_callDone = false;
    }
    HandOver();
    QCoreApplication::postEvent(m_worker, event);
    std::unique_lock<std::mutex> lock(m_callLock);
    m_callEnded.wait(lock, [this] { return m_callDone; });
}

void QtBtServiceHost::RunWaitingCall()
{
    std::function<void()>* task = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_callLock);
        task = std::exchange(m_waitingCall, nullptr);
    }
    if (task)
        (*task)();
    // Told under the lock: the caller may end the host as soon as it sees
    // the call done.
    std::lock_guard<std::mutex> lock(m_callLock);
    m_callDone = true;
    m_callEnded.notify_all();
}

bool QtBtServiceHost::ReadHostMode(uint32_t& mode)
{
    bool ok = false;
    RunOnHostThread([&] { ok = m_worker->ReadMode(mode); });
    return ok;
}

bool QtBtServiceHost::SetHostMode(uint32_t mode)
{
    bool ok = false;
    RunOnHostThread([&] { ok = m_worker->SetMode(mode); });
    return ok;
}

int QtBtServiceHost::Listen(const uint8_t* record, size_t length, size_t channelOffset, LinkSecurity security)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_closed)
            return kHostClosed;
    }
    int result = kListenFailed;
    RunOnHostThread([&] { result = m_worker->Listen(record, length, channelOffset, security); });
    if (result != kHostOk)
        RunOnHostThread([&] { m_worker->Withdraw(); });
    return result;
}

int QtBtServiceHost::Accept(int& socket)
{
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_closed)
                return kHostClosed;
            if (!m_clients.empty()) {
                const int fd = m_clients.front();
                m_clients.pop_front();
                if (fd < 0) {
                    m_closed = true;  // the server failed; the event stays set
                    return kListenFailed;
                }
                if (m_clients.empty())
                    ResetEvent(m_ready);
                socket = fd;
                return kHostOk;
            }
        }
        // A client, Close, or (on a worker) the worker's stop.
        tessary::WorkerThread* worker = tessary::WorkerThread::Current();
        const DWORD waited = worker ? worker->Wait(1, &m_ready, INFINITE) : WaitForSingleObject(m_ready, INFINITE);
        if (waited == tessary::WorkerThread::kStopped || waited == WAIT_FAILED)
            return kHostClosed;
    }
}

void QtBtServiceHost::Close()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_closed = true;
        SetEvent(m_ready);
    }
    if (m_worker)
        RunOnHostThread([this] { m_worker->Withdraw(); });
}

void QtBtServiceHost::OnClientReady(int socket)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_closed) {
        if (socket >= 0)
            ::close(socket);
        return;
    }
    m_clients.push_back(socket);
    SetEvent(m_ready);
}

uint8_t QtBtServiceHost::Channel() const
{
    uint8_t channel = 0;
    const_cast<QtBtServiceHost*>(this)->RunOnHostThread([&] { channel = m_worker->Channel(); });
    return channel;
}

bool QtBtServiceHost::IsRegistered() const
{
    bool registered = false;
    const_cast<QtBtServiceHost*>(this)->RunOnHostThread([&] { registered = m_worker->Registered(); });
    return registered;
}

}  // namespace bt
}  // namespace tessary
