// A scripted NTRIP caster on a loopback address (127.0.0.1 unless given)
// for the tests: it accepts connections one after the other, reads each
// request up to its empty line, records it, and hands the connection to
// the test's script.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Timespan.h>

class ScriptedCaster {
public:
    class Connection {
    public:
        Connection(ScriptedCaster& caster, Poco::Net::StreamSocket& socket) : m_caster(caster), m_socket(socket) {}
        // Sends every byte; false once the client has gone.
        bool Send(const std::string& bytes)
        {
            try {
                size_t sent = 0;
                while (sent < bytes.size()) {
                    int n =
                        m_socket.sendBytes(bytes.data() + sent, static_cast<int>(bytes.size() - sent), MSG_NOSIGNAL);
                    if (n <= 0)
                        return false;
                    sent += static_cast<size_t>(n);
                }
                return true;
            } catch (...) {
                return false;
            }
        }
        // One byte per send, each after a short pause so that every byte
        // arrives in a receive of its own.
        bool SendSplit(const std::string& bytes)
        {
            for (char c : bytes) {
                if (!Send(std::string(1, c)))
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return true;
        }
        // One byte per send, `pauseMs` apart (a caster that trickles its
        // reply); false as soon as the client has gone or the caster stops.
        bool SendTrickling(const std::string& bytes, int pauseMs = 1000)
        {
            for (char c : bytes) {
                if (m_caster.m_stopping || !Send(std::string(1, c)) || !ReadSome(pauseMs))
                    return false;
            }
            return true;
        }
        // Everything the client sent after its request, read until `until`
        // holds (checked after every receive) or `ms` pass.
        std::string& After() { return m_after; }
        bool ReadUntil(const std::function<bool(const std::string&)>& until, int ms)
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
            while (!until(m_after)) {
                if (std::chrono::steady_clock::now() >= end)
                    return false;
                if (!ReadSome(20))
                    return until(m_after);
            }
            return true;
        }
        // Holds the connection open until the client closes it or the caster stops.
        void HoldUntilClosed()
        {
            while (!m_caster.m_stopping && ReadSome(20)) {
            }
        }
        // Reads what is there within `ms`; false when the client closed.
        bool ReadSome(int ms)
        {
            try {
                if (!m_socket.poll(Poco::Timespan(0, ms * 1000), Poco::Net::Socket::SELECT_READ))
                    return true;
                char buffer[4096];
                int n = m_socket.receiveBytes(buffer, sizeof buffer);
                if (n <= 0)
                    return false;
                m_after.append(buffer, static_cast<size_t>(n));
                m_caster.NoteAfter(m_after);
                return true;
            } catch (...) {
                return false;
            }
        }
        bool Stopping() const { return m_caster.m_stopping; }

    private:
        ScriptedCaster& m_caster;
        Poco::Net::StreamSocket& m_socket;
        std::string m_after;
    };
    using Script = std::function<void(Connection&, const std::string& request, int index)>;

    // Listens on `at` (127.0.0.1, a free port, unless given); a bind that
    // fails throws before anything runs.
    explicit ScriptedCaster(Script script,
                            const Poco::Net::SocketAddress& at = Poco::Net::SocketAddress("127.0.0.1", 0))
        : m_script(std::move(script)), m_server(at)
    {
        m_thread = std::thread([this] { Serve(); });
    }
    // The serving thread polls in short slices and ends at the stop; the
    // listening socket is closed only then, never while it is polled.
    ~ScriptedCaster()
    {
        m_stopping = true;
        m_thread.join();
        try {
            m_server.close();
        } catch (...) {
        }
    }
    ScriptedCaster(const ScriptedCaster&) = delete;
    ScriptedCaster& operator=(const ScriptedCaster&) = delete;

    int32_t Port() const { return m_port; }
    std::vector<std::string> Requests()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_requests;
    }
    std::string LastAfter()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_lastAfter;
    }
    bool WaitForRequests(size_t count, int ms)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_requests.size() >= count; });
    }

private:
    void NoteAfter(const std::string& after)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_lastAfter = after;
        m_changed.notify_all();
    }
    void Serve()
    {
        int index = 0;
        while (!m_stopping) {
            try {
                if (!m_server.poll(Poco::Timespan(0, 20000), Poco::Net::Socket::SELECT_READ))
                    continue;
                Poco::Net::StreamSocket socket = m_server.acceptConnection();
                std::string request;
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                char buffer[1024];
                while (request.find("\r\n\r\n") == std::string::npos &&
                       request.find("\r\n \r\n") == std::string::npos && std::chrono::steady_clock::now() < end &&
                       !m_stopping) {
                    if (!socket.poll(Poco::Timespan(0, 20000), Poco::Net::Socket::SELECT_READ))
                        continue;
                    int n = socket.receiveBytes(buffer, sizeof buffer);
                    if (n <= 0)
                        break;
                    request.append(buffer, static_cast<size_t>(n));
                }
                {
                    std::lock_guard<std::mutex> lock(m_lock);
                    m_requests.push_back(request);
                    m_changed.notify_all();
                }
                Connection connection(*this, socket);
                m_script(connection, request, index++);
                socket.close();
            } catch (...) {
                if (m_stopping)
                    break;
            }
        }
    }

    Script m_script;
    Poco::Net::ServerSocket m_server;
    int32_t m_port = static_cast<int32_t>(m_server.address().port());
    std::atomic<bool> m_stopping{false};
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_requests;
    std::string m_lastAfter;
    std::thread m_thread;
};
