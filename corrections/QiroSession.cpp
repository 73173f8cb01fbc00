#include "corrections/QiroSession.h"

#include <chrono>
#include <memory>

#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Timespan.h>

#include "platform/text.h"

namespace qiro {

namespace {

using Clock = std::chrono::steady_clock;

bool Passed(Clock::time_point since, DWORD ms) { return Clock::now() - since >= std::chrono::milliseconds(ms); }

Poco::Timespan Milliseconds(DWORD ms) { return Poco::Timespan(static_cast<Poco::Timespan::TimeDiff>(ms) * 1000); }

// Receive buffer asked of the system [bytes]: a service that sends each
// correction message as a small datagram of its own may send hundreds back
// to back, which the default buffer does not always hold while the worker
// is busy.
constexpr int kReceiveBufferBytes = 256 * 1024;

// The service's UDP socket: sends to the service, receives from anyone
// (the caller judges the sender). Every failure is a false or -1.
class ServiceSocket {
public:
    bool Open(const Poco::Net::SocketAddress& service, DWORD sendTimeoutMs)
    {
        try {
            m_socket = std::make_unique<Poco::Net::DatagramSocket>(service.family());
            m_socket->setSendTimeout(Milliseconds(sendTimeoutMs));
            m_socket->setSendBufferSize(1024);
            try {
                m_socket->setReceiveBufferSize(kReceiveBufferBytes);
            } catch (...) {
                // the system's own size then
            }
            m_service = service;
            return true;
        } catch (...) {
            m_socket.reset();
            return false;
        }
    }
    bool Send(const std::string& packet)
    {
        try {
            return m_socket && m_socket->sendTo(packet.data(), static_cast<int>(packet.size()), m_service) ==
                                   static_cast<int>(packet.size());
        } catch (...) {
            return false;
        }
    }
    // Whether a datagram (or an error) is waiting, within `ms`.
    bool WaitReadable(DWORD ms)
    {
        try {
            return !m_socket ||
                   m_socket->poll(Milliseconds(ms), Poco::Net::Socket::SELECT_READ | Poco::Net::Socket::SELECT_ERROR);
        } catch (...) {
            return true;  // the receive reports the error
        }
    }
    // Bytes of one datagram (cut to `capacity`); -1 on an error.
    int64_t Receive(BYTE* buffer, size_t capacity, Poco::Net::SocketAddress& sender)
    {
        try {
            return m_socket ? m_socket->receiveFrom(buffer, static_cast<int>(capacity), sender) : -1;
        } catch (...) {
            return -1;
        }
    }
    bool FromService(const Poco::Net::SocketAddress& sender) const { return sender == m_service; }
    void Close()
    {
        try {
            if (m_socket)
                m_socket->close();
        } catch (...) {
        }
        m_socket.reset();
    }

private:
    std::unique_ptr<Poco::Net::DatagramSocket> m_socket;
    Poco::Net::SocketAddress m_service;
};

// The session's state between datagrams.
class Session {
public:
    Session(CorrectionHost& host, const SessionLogin& login, const SessionTimings& timings)
        : m_host(host), m_login(login), m_timings(timings)
    {
    }

    void Run(const corrections::StopProbe& waitForStop)
    {
        if (!Start()) {
            m_host.Event_GPSErrorCode(CreateNetFailed, u"");
            Finish();
            return;
        }
        Clock::time_point keepAliveWatch = Clock::now();
        Clock::time_point heard = keepAliveWatch;
        for (;;) {
            if (waitForStop(0)) {
                m_host.Event_DGPSStatus(DGPSNotOperating);
                Finish();
                return;
            }
            const bool readable = m_socket.WaitReadable(m_timings.sliceMs);
            if (readable) {
                const Heard what = ReceiveOne();
                if (what == Heard::Failure)
                    return EndOnNetworkError();
                if (what == Heard::Service)
                    heard = Clock::now();
            } else if (Passed(heard, m_timings.silenceMs)) {
                return EndOnNetworkError();
            }
            if (Passed(keepAliveWatch, m_timings.keepAliveMs)) {
                if (!m_socket.Send(BuildQiroKeepAlive()))
                    return EndOnNetworkError();
                keepAliveWatch = Clock::now();
                ReportForeign();
            }
        }
    }

private:
    enum class Heard { Service, Other, Failure };

    bool Start()
    {
        if (m_login.keyUnreadable) {
            m_host.WriteDebugLog(u"Qiro login key cannot be read: no login sent");
            return false;
        }
        Poco::Net::IPAddress address;
        if (!corrections::ParseServerAddress(m_login.fields.server, address))
            return false;
        return m_socket.Open(Poco::Net::SocketAddress(address, m_login.fields.port), m_timings.sendTimeoutMs) &&
               m_socket.Send(BuildQiroLogin(m_login.fields));
    }

    // Receives one datagram and handles it when it came from the service.
    Heard ReceiveOne()
    {
        BYTE buffer[kStoreBytes];
        Poco::Net::SocketAddress sender;
        const int64_t received = m_socket.Receive(buffer, sizeof buffer, sender);
        if (received < 0)
            return Heard::Failure;
        if (!m_socket.FromService(sender)) {
            if (m_foreign++ == 0)
                ReportForeign();
            return Heard::Other;
        }
        if (received > static_cast<int64_t>(kDatagramBytes)) {
            m_host.WriteDebugLog(u"Qiro datagram longer than 2046 bytes dropped");
            return Heard::Service;
        }
        if (received > 0 && !Handle(buffer, static_cast<size_t>(received)))
            return Heard::Failure;
        return Heard::Service;
    }

    // One datagram of the service; false when the keep-alive after the
    // acceptance could not be sent.
    bool Handle(const BYTE* data, size_t count)
    {
        const Datagram datagram = ParseQiroPacket(data, count);
        if (!m_loggedIn) {
            if (datagram.type == 8)
                return true;
            m_loggedIn = true;
            if (datagram.type == 2 || datagram.type == 4) {
                m_host.SendCorrectionCommands(m_login.format);
                m_host.Event_GPSErrorCode(LoadSuccess, u"");
                m_host.Event_DGPSStatus(DGPSOperating);
                if (!m_socket.Send(BuildQiroKeepAlive()))
                    return false;
            }
        }
        if (datagram.type == 6 && !datagram.corrections.empty())
            Forward(reinterpret_cast<const BYTE*>(datagram.corrections.data()), datagram.corrections.size());
        else if (datagram.type == -1)
            Forward(data, count);  // no header agreed: the datagram as it came
        return true;
    }

    void Forward(const BYTE* data, size_t count)
    {
        m_host.SendDiffData(data, static_cast<DWORD>(count));
        corrections::ReportReceivedBytes(m_host, static_cast<int32_t>(count));
    }

    // The count of datagrams from other senders, when it changed since it
    // was last written.
    void ReportForeign()
    {
        if (m_foreign == m_foreignLogged)
            return;
        m_foreignLogged = m_foreign;
        m_host.WriteDebugLog(u"Qiro datagrams from other senders dropped: " +
                             tessary::Utf8ToUtf16(std::to_string(m_foreign)));
    }

    void EndOnNetworkError()
    {
        m_host.Event_DGPSStatus(DGPSNotOperating);
        m_host.Event_GPSErrorCode(NetError, u"");
        Finish();
    }

    void Finish()
    {
        ReportForeign();
        m_host.SendAutonomousCommands();
        m_socket.Close();
    }

    CorrectionHost& m_host;
    const SessionLogin& m_login;
    const SessionTimings& m_timings;
    ServiceSocket m_socket;
    bool m_loggedIn = false;
    uint64_t m_foreign = 0;
    uint64_t m_foreignLogged = 0;
};

}  // namespace

void RunQiroSession(CorrectionHost& host, const SessionLogin& login, const SessionTimings& timings,
                    const corrections::StopProbe& waitForStop)
{
    Session(host, login, timings).Run(waitForStop);
}

}  // namespace qiro
