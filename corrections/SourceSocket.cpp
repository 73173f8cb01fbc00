#include "corrections/SourceSocket.h"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>

#include <Poco/Exception.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Timespan.h>

#include "corrections/SessionSupport.h"

namespace corrections {

namespace {
// How long a connect waits for its peer between two looks for a stop [ms].
constexpr DWORD kConnectSliceMs = 50;

Poco::Timespan Milliseconds(DWORD ms) { return Poco::Timespan(static_cast<Poco::Timespan::TimeDiff>(ms) * 1000); }
}  // namespace

SourceSocket::SourceSocket() = default;

SourceSocket::~SourceSocket() { Close(); }

bool SourceSocket::Connect(std::u16string_view server, uint16_t port, DWORD timeoutMs, const StopProbe& stop)
{
    using Clock = std::chrono::steady_clock;
    try {
        Poco::Net::IPAddress address;
        if (!ParseServerAddress(server, address))
            return false;
        m_socket = std::make_unique<Poco::Net::StreamSocket>(address.family());
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        m_socket->connectNB(Poco::Net::SocketAddress(address, port));
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0 || (stop && stop(0)))
                throw Poco::TimeoutException();
            const DWORD slice = static_cast<DWORD>(std::min<int64_t>(left, kConnectSliceMs));
            if (m_socket->poll(Milliseconds(slice), Poco::Net::Socket::SELECT_WRITE | Poco::Net::Socket::SELECT_ERROR))
                break;
        }
        if (m_socket->impl()->socketError() != 0)
            throw Poco::Net::ConnectionRefusedException();
        m_socket->setBlocking(true);
        return true;
    } catch (...) {
        m_socket.reset();
        return false;
    }
}

bool SourceSocket::Configure(DWORD ioTimeoutMs)
{
    if (!m_socket)
        return false;
    try {
        m_socket->setReceiveTimeout(Milliseconds(ioTimeoutMs));
        m_socket->setSendTimeout(Milliseconds(ioTimeoutMs));
        m_socket->setSendBufferSize(1024);
        return true;
    } catch (...) {
        return false;
    }
}

bool SourceSocket::SendAll(std::string_view bytes)
{
    if (!m_socket)
        return false;
    try {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const int n = m_socket->sendBytes(bytes.data() + sent, static_cast<int>(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool SourceSocket::WaitReadable(DWORD ms)
{
    if (!m_socket)
        return true;
    try {
        return m_socket->poll(Milliseconds(ms), Poco::Net::Socket::SELECT_READ | Poco::Net::Socket::SELECT_ERROR);
    } catch (...) {
        return true;  // the receive reports the error
    }
}

int64_t SourceSocket::Receive(char* buffer, size_t capacity)
{
    if (!m_socket)
        return -1;
    try {
        const int n = m_socket->receiveBytes(buffer, static_cast<int>(capacity));
        return n < 0 ? -1 : n;
    } catch (...) {
        return -1;
    }
}

void SourceSocket::Close()
{
    if (!m_socket)
        return;
    try {
        m_socket->close();
    } catch (...) {
    }
    m_socket.reset();
}

}  // namespace corrections
