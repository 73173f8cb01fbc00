// A scripted plain TCP correction source on a loopback address (127.0.0.1
// unless given) for the tests: it accepts connections one after the other,
// keeps what each client sends, and sends or closes when the test asks.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Timespan.h>

#include "tests/support/Wait.h"

class ScriptedTcpSource {
public:
    // Listens on `at` (127.0.0.1, a free port, unless given).
    explicit ScriptedTcpSource(const Poco::Net::SocketAddress& at = Poco::Net::SocketAddress("127.0.0.1", 0))
        : m_server(at)
    {
        m_thread = std::thread([this] { Serve(); });
    }
    ~ScriptedTcpSource()
    {
        m_stopping = true;
        m_thread.join();
    }
    ScriptedTcpSource(const ScriptedTcpSource&) = delete;
    ScriptedTcpSource& operator=(const ScriptedTcpSource&) = delete;

    int32_t Port() const { return static_cast<int32_t>(m_server.address().port()); }

    size_t Connections()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_received.size();
    }
    // What the client of connection `index` sent so far.
    std::string Received(size_t index = 0)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return index < m_received.size() ? m_received[index] : std::string();
    }
    // Waits (bounded) until connection `index` exists and its bytes hold `count` copies of `text`.
    bool WaitFor(const std::string& text, size_t count = 1, size_t index = 0, int ms = tessary::test::kDefaultWaitMs)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] {
            if (index >= m_received.size())
                return false;
            size_t n = 0;
            for (size_t at = m_received[index].find(text); at != std::string::npos;
                 at = m_received[index].find(text, at + text.size()))
                ++n;
            return n >= count;
        });
    }
    bool WaitForConnections(size_t count, int ms = tessary::test::kDefaultWaitMs)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_received.size() >= count; });
    }
    // Sends on the latest connection.
    void Send(const std::string& bytes)
    {
        std::lock_guard<std::mutex> lock(m_sendLock);
        if (m_client)
            m_client->sendBytes(bytes.data(), static_cast<int>(bytes.size()), MSG_NOSIGNAL);
    }
    // Closes the latest connection.
    void CloseClient()
    {
        std::lock_guard<std::mutex> lock(m_sendLock);
        if (m_client)
            m_client->shutdown();
    }

private:
    void Serve()
    {
        while (!m_stopping) {
            try {
                if (m_server.poll(Poco::Timespan(0, 10000), Poco::Net::Socket::SELECT_READ)) {
                    auto client = std::make_shared<Poco::Net::StreamSocket>(m_server.acceptConnection());
                    std::lock_guard<std::mutex> send(m_sendLock);
                    std::lock_guard<std::mutex> lock(m_lock);
                    m_client = client;
                    m_received.emplace_back();
                    m_changed.notify_all();
                }
                ReadClient();
            } catch (...) {
            }
        }
    }
    void ReadClient()
    {
        std::shared_ptr<Poco::Net::StreamSocket> client;
        {
            std::lock_guard<std::mutex> send(m_sendLock);
            client = m_client;
        }
        if (!client || !client->poll(Poco::Timespan(0, 10000), Poco::Net::Socket::SELECT_READ))
            return;
        char buffer[4096];
        const int n = client->receiveBytes(buffer, sizeof buffer);
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (n > 0)
                m_received.back().append(buffer, static_cast<size_t>(n));
            m_changed.notify_all();
        }
        if (n <= 0) {
            std::lock_guard<std::mutex> send(m_sendLock);
            if (m_client == client)
                m_client.reset();
        }
    }

    Poco::Net::ServerSocket m_server;
    std::atomic<bool> m_stopping{false};
    std::mutex m_sendLock;  // taken before m_lock
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::shared_ptr<Poco::Net::StreamSocket> m_client;
    std::vector<std::string> m_received;
    std::thread m_thread;
};
