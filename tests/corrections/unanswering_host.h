// A host that never answers a connect, on 127.0.0.1: a listener that
// accepts nothing and whose queue of waiting connections is full, so the
// system drops every further connection request and the client's connect
// waits its whole time-out, as for a caster behind a link that is down.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <Poco/Exception.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Timespan.h>

class UnansweringHost {
public:
    UnansweringHost() : m_listener(Poco::Net::SocketAddress("127.0.0.1", 0), 0)
    {
        // Fill the queue: once a connect of our own is no longer answered
        // within a moment, no other will be either.
        for (int i = 0; i < 64 && !m_full; ++i) {
            auto socket = std::make_unique<Poco::Net::StreamSocket>();
            try {
                socket->connect(m_listener.address(), Poco::Timespan(0, 200000));
                m_queued.push_back(std::move(socket));
            } catch (const Poco::TimeoutException&) {
                m_full = true;
            }
        }
    }
    // false when the queue could not be filled (the test cannot run here).
    bool Ready() const { return m_full; }
    int32_t Port() const { return m_listener.address().port(); }

private:
    Poco::Net::ServerSocket m_listener;
    std::vector<std::unique_ptr<Poco::Net::StreamSocket>> m_queued;
    bool m_full = false;
};
