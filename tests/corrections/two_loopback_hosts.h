// Two scripted servers of one kind at the same port on two loopback hosts:
// 127.0.0.10 and 127.0.0.8, the hosts that "127.0.0.010" names when its
// last part is read as decimal and as octal. Linux answers on every
// address of 127.0.0.0/8 without any set-up. A test gives a source the
// server text and the shared port, and sees which host the source reached.
#pragma once

#include <cstdint>
#include <memory>

#include <Poco/Exception.h>
#include <Poco/Net/SocketAddress.h>

template <class Server>
struct TwoLoopbackHosts {
    std::unique_ptr<Server> ten;    // 127.0.0.10
    std::unique_ptr<Server> eight;  // 127.0.0.8
    uint16_t Port() const { return static_cast<uint16_t>(ten->Port()); }
};

// `make(address)` builds a server bound to `address`. The port is the one
// the system gives the first server; when another program holds it on
// 127.0.0.8, a new pair is tried.
template <class Server, class Make>
TwoLoopbackHosts<Server> OnTwoLoopbackHosts(Make make)
{
    for (int attempt = 0;; ++attempt) {
        TwoLoopbackHosts<Server> hosts;
        hosts.ten = make(Poco::Net::SocketAddress("127.0.0.10", 0));
        try {
            hosts.eight = make(Poco::Net::SocketAddress("127.0.0.8", hosts.Port()));
            return hosts;
        } catch (const Poco::Exception&) {
            if (attempt == 20)
                throw;
        }
    }
}
