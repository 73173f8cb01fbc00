// RTKLIB's str2str as the NTRIP caster of the tests (Debian package
// rtklib): it relays what is written to its TCP input to its caster output
// on 127.0.0.1. Tests skip themselves where str2str is missing.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>

#include "platform/process.h"
#include "tests/support/Wait.h"

inline bool HaveStr2str()
{
    tessary::ProcessOptions options;
    options.timeoutMs = 20000;  // it answers at once; a busy machine must not make the tests skip
    const tessary::ProcessResult r = tessary::RunProcess({"str2str", "-h"}, options);
    return r.outcome == tessary::ProcessOutcome::Exited;
}

// A port nothing listens on right now.
inline uint16_t FreePort()
{
    Poco::Net::ServerSocket probe(Poco::Net::SocketAddress("127.0.0.1", 0));
    const uint16_t port = probe.address().port();
    probe.close();
    return port;
}

// str2str on a thread of its own, ended when the object goes or after
// `runMs` (in case the test never ends it; far longer than any test takes on
// a busy machine): RTCM bytes written to its TCP input come out of its
// caster at /BASE1 for `user`:`password`.
class Str2StrCaster {
public:
    explicit Str2StrCaster(const std::string& format = "RTCM 3.2", const std::string& user = "user",
                           const std::string& password = "pass", DWORD runMs = 240000)
        : input(FreePort()), caster(FreePort())
    {
        const std::string out = "ntripc://" + user + ":" + password + "@:" + std::to_string(caster) + "/BASE1:BASE1;" +
                                format + ";1005(10),1077(1);2;GPS;NET;PRT;38.70;-9.10;0;0;str2str;none;B;N;9600;";
        m_thread = std::thread([this, out, runMs] {
            tessary::ProcessOptions options;
            options.timeoutMs = runMs;
            options.stop = &m_stop;
            m_result =
                tessary::RunProcess({"str2str", "-in", "tcpsvr://:" + std::to_string(input), "-out", out}, options);
        });
    }
    ~Str2StrCaster()
    {
        m_stop = true;
        m_thread.join();
    }
    // Connects to the input once str2str listens on it, and waits until its
    // caster port listens too (on a loaded machine the two open apart).
    bool ConnectInput(Poco::Net::StreamSocket& socket)
    {
        if (!ConnectTo(socket, input))
            return false;
        Poco::Net::StreamSocket probe;
        return ConnectTo(probe, caster);
    }
    const uint16_t input;
    const uint16_t caster;

private:
    static bool ConnectTo(Poco::Net::StreamSocket& socket, uint16_t port)
    {
        return tessary::test::WaitFor(
            [&] {
                try {
                    socket.connect(Poco::Net::SocketAddress("127.0.0.1", port), Poco::Timespan(1, 0));
                    return true;
                } catch (...) {
                    return false;
                }
            },
            std::chrono::seconds(20));
    }
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    tessary::ProcessResult m_result;
};
