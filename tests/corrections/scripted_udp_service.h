// A scripted UDP correction service on a loopback address (127.0.0.1
// unless given) for the tests: it keeps every datagram it receives with the
// sender's address, and sends what the test asks to the last sender. A
// second socket sends as a stranger.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Timespan.h>

#include "tests/support/Wait.h"

class ScriptedUdpService {
public:
    // Receives on `at` (127.0.0.1, a free port, unless given).
    explicit ScriptedUdpService(const Poco::Net::SocketAddress& at = Poco::Net::SocketAddress("127.0.0.1", 0))
        : m_socket(at)
    {
        m_thread = std::thread([this] { Serve(); });
    }
    ~ScriptedUdpService()
    {
        m_stopping = true;
        m_thread.join();
    }
    ScriptedUdpService(const ScriptedUdpService&) = delete;
    ScriptedUdpService& operator=(const ScriptedUdpService&) = delete;

    uint16_t Port() const { return m_socket.address().port(); }

    std::vector<std::string> Datagrams()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_datagrams;
    }
    size_t Count(const std::string& datagram)
    {
        size_t n = 0;
        for (const std::string& d : Datagrams())
            n += d == datagram;
        return n;
    }
    // Waits (bounded) until `count` datagrams equal to `datagram` came;
    // an empty `datagram` counts every one.
    bool WaitFor(size_t count, const std::string& datagram = std::string(), int ms = tessary::test::kDefaultWaitMs)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] {
            size_t n = 0;
            for (const std::string& d : m_datagrams)
                n += datagram.empty() || d == datagram;
            return n >= count;
        });
    }
    // Sends to the client (the sender of the latest datagram).
    void Reply(const std::string& bytes)
    {
        Poco::Net::SocketAddress client;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            client = m_client;
        }
        m_socket.sendTo(bytes.data(), static_cast<int>(bytes.size()), client);
    }
    // Sends to the client from another port of this host.
    void ReplyAsStranger(const std::string& bytes)
    {
        Poco::Net::DatagramSocket stranger(Poco::Net::SocketAddress("127.0.0.1", 0));
        Poco::Net::SocketAddress client;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            client = m_client;
        }
        stranger.sendTo(bytes.data(), static_cast<int>(bytes.size()), client);
    }

private:
    void Serve()
    {
        char buffer[4096];
        while (!m_stopping) {
            try {
                if (!m_socket.poll(Poco::Timespan(0, 20000), Poco::Net::Socket::SELECT_READ))
                    continue;
                Poco::Net::SocketAddress sender;
                const int n = m_socket.receiveFrom(buffer, sizeof buffer, sender);
                std::lock_guard<std::mutex> lock(m_lock);
                m_client = sender;
                m_datagrams.emplace_back(buffer, static_cast<size_t>(n > 0 ? n : 0));
                m_changed.notify_all();
            } catch (...) {
            }
        }
    }

    Poco::Net::DatagramSocket m_socket;
    std::atomic<bool> m_stopping{false};
    std::mutex m_lock;
    std::condition_variable m_changed;
    Poco::Net::SocketAddress m_client;
    std::vector<std::string> m_datagrams;
    std::thread m_thread;
};
