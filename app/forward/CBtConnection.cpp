#include "app/forward/CBtConnection.h"

#include <vector>

#include "app/forward/CBtConnectionList.h"

using tessary::SendResult;
using tessary::SocketWait;

CBtConnection::CBtConnection(int socket, CBtConnectionList* list, int sendChunk, uint32_t ringSize)
    : m_socket(socket), m_list(list), m_chunk(sendChunk > 0 ? sendChunk : kSendChunk), m_ring(ringSize)
{
}

CBtConnection::~CBtConnection()
{
    Close();
    m_sender.Stop();
    tessary::CloseDescriptor(m_socket);
}

bool CBtConnection::Start()
{
    // A start resets the stop, so a connection closed before it is not
    // started (a close that crosses the start still ends the thread: the
    // socket stays shut down).
    if (!m_wake.IsValid() || m_sender.StopRequested() || m_started.exchange(true))
        return false;
    return m_sender.Start([this] { SendThreadProc(); });
}

uint32_t CBtConnection::Write(const uint8_t* data, uint32_t length)
{
    const uint32_t taken = m_ring.Write(data, length);
    if (taken == 0) {
        m_dropped.fetch_add(1);
        return 0;
    }
    m_wake.Set();
    return taken;
}

void CBtConnection::Close()
{
    m_sender.RequestStop();
    tessary::ShutdownSocket(m_socket);
    m_wake.Set();
}

bool CBtConnection::SendAll(const uint8_t* data, size_t length)
{
    while (length > 0) {
        if (m_sender.StopRequested())
            return false;
        size_t sent = 0;
        switch (tessary::SendSome(m_socket, data, length, sent)) {
        case SendResult::Sent:
            data += sent;
            length -= sent;
            break;
        case SendResult::WouldBlock:
            switch (tessary::WaitSocket(m_socket, true, m_wake.Descriptor())) {
            case SocketWait::Writable: break;
            case SocketWait::Woken:
                // A new frame or Close(); the ring is looked at again before any sleep.
                m_wake.Clear();
                break;
            default: return false;
            }
            break;
        case SendResult::Failed: return false;
        }
    }
    return true;
}

void CBtConnection::SendThreadProc()
{
    std::vector<uint8_t> chunk(static_cast<size_t>(m_chunk));
    while (!m_sender.StopRequested()) {
        const uint32_t n = m_ring.Read(chunk.data(), static_cast<uint32_t>(chunk.size()));
        if (n > 0) {
            if (!SendAll(chunk.data(), n))
                break;
            continue;
        }
        // Empty: take back earlier wake-ups, then look once more; a write after
        // the clear sets the event again and ends the sleep at once.
        m_wake.Clear();
        if (m_ring.Held() > 0)
            continue;
        if (m_sender.StopRequested())
            break;
        const SocketWait wait = tessary::WaitSocket(m_socket, false, m_wake.Descriptor());
        if (wait == SocketWait::Gone || wait == SocketWait::Failed)
            break;
    }
    m_ended.store(true);
    // Out of the list; the list frees the connection later, on another thread.
    if (m_list)
        m_list->Remove(this);
}
