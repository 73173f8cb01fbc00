// A client that stops from its GGA event handler while a correction source
// runs. The handler runs on the parser thread inside the receiver's state
// lock, which the source's session needs before it can end (its last
// status event, the GGA it reads): the stop there asks and returns, the
// session ends once the handler has returned, and a start asked for in the
// same handler runs a new session after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "corrections/CInternetSettings.h"
#include "tests/corrections/receiver_on_simulator.h"
#include "tests/corrections/scripted_caster.h"
#include "tests/support/Wait.h"

namespace {

enum class Action { StopWork, StopTracking, StopAndStartWork };

struct Row {
    const char* name;
    ReceiverDGPSSource source;
    Action action;
};

std::ostream& operator<<(std::ostream& out, const Row& row) { return out << row.name; }

// Servers of the three kinds that keep sending corrections: connections and
// logins are counted.
class Servers {
public:
    Servers()
        : caster([this](ScriptedCaster::Connection& c, const std::string&, int) {
              c.Send("ICY 200 OK\r\n");
              while (!c.Stopping() && c.Send(std::string(40, '\xD3')) && c.ReadSome(50)) {
              }
          })
    {
    }
    ScriptedCaster caster;
    ScriptedTcpSource tcp;
    ScriptedUdpService udp;
};

class StopFromHandler : public ReceiverOnSimulator, public ::testing::WithParamInterface<Row> {
protected:
    // The selected source started; true once it talks to its server.
    bool StartSource(Servers& servers)
    {
        switch (GetParam().source) {
        case InternetDGPSSource: return StartNtrip(servers.caster);
        case TCPDirectInternetDGPSSource: return StartTcpSource(servers.tcp);
        default: return StartUdpService(servers.udp);
        }
    }
    // Sessions the server has seen (logins or connections).
    size_t Sessions(Servers& servers)
    {
        switch (GetParam().source) {
        case InternetDGPSSource: return servers.caster.Requests().size();
        case TCPDirectInternetDGPSSource: return servers.tcp.Connections();
        default: {
            // Login datagrams: every one like the first (keep-alives differ).
            const std::vector<std::string> datagrams = servers.udp.Datagrams();
            return static_cast<size_t>(std::count(datagrams.begin(), datagrams.end(), datagrams.at(0)));
        }
        }
    }

private:
    bool StartNtrip(ScriptedCaster& caster)
    {
        dgps->put_Source(InternetDGPSSource);
        CComPtr<IInternetSettings> ntrip;
        EXPECT_EQ(dgps->get_InternetSettings(&ntrip), S_OK);
        ntrip->put_NTRIPServerName(CComBSTR(u"127.0.0.1"));
        ntrip->put_NTRIPServerPort(caster.Port());
        ntrip->put_NTRIPSelectedMountpoint(CComBSTR(u"RTCM3EPH"));  // not in a list: no login needed
        ntrip::StreamTimings t;
        t.pauseBeforeMs = 0;
        t.pauseAfterMs = 0;
        t.ggaPollMs = 10;
        static_cast<CInternetSettings*>(static_cast<IInternetSettings*>(ntrip))->SetStreamTimings(t);
        return StartWork(dgps) == ErrorCodeSuccess && caster.WaitForRequests(1, tessary::test::kDefaultWaitMs);
    }
};

}  // namespace

TEST_P(StopFromHandler, TheHandlerReturnsAndTheSourceEndsAfterIt)
{
    Servers servers;
    ASSERT_TRUE(StartSource(servers));
    VARIANT_BOOL working = VARIANT_FALSE;
    ASSERT_EQ(dgps->IsDGPSWorking(&working), S_OK);
    ASSERT_EQ(working, VARIANT_TRUE);

    std::atomic<bool> fired{false};
    std::atomic<bool> returned{false};
    std::atomic<ReceiverErrorCode> restart{InvalidServerIP};
    Sink().SetOnGga([&] {
        if (fired.exchange(true))
            return;
        switch (GetParam().action) {
        case Action::StopWork: dgps->DGPSStopWork(); break;
        case Action::StopTracking: Core().StopTracking(); break;
        case Action::StopAndStartWork:
            dgps->DGPSStopWork();
            restart = StartWork(dgps);
            break;
        }
        returned = true;
    });
    tessary::test::MustHappen([&] { return returned.load(); }, "a stop from the GGA handler");
    Sink().SetOnGga(nullptr);

    const auto statuses = [&] { return Sink().Named("DGPSStatus"); };
    if (GetParam().action == Action::StopAndStartWork) {
        EXPECT_EQ(restart.load(), ErrorCodeSuccess);
        // The new session talks to the server again after the old one ended.
        EXPECT_TRUE(WaitUntil([&] { return Sessions(servers) >= 2; })) << Sessions(servers);
        ASSERT_EQ(dgps->IsDGPSWorking(&working), S_OK);
        EXPECT_EQ(working, VARIANT_TRUE);
    } else {
        EXPECT_TRUE(WaitUntil([&] {
            VARIANT_BOOL now = VARIANT_TRUE;
            dgps->IsDGPSWorking(&now);
            return now == VARIANT_FALSE;
        }));
        EXPECT_TRUE(WaitUntil([&] {
            const auto all = statuses();
            return !all.empty() && all.back().values.at(0) == DGPSNotOperating;
        }));
    }
    EXPECT_EQ(Core().IsPortOpen(), GetParam().action != Action::StopTracking);
}

INSTANTIATE_TEST_SUITE_P(
    EverySource, StopFromHandler,
    ::testing::Values(Row{"NtripStopWork", InternetDGPSSource, Action::StopWork},
                      Row{"NtripStopTracking", InternetDGPSSource, Action::StopTracking},
                      Row{"NtripStopAndStartWork", InternetDGPSSource, Action::StopAndStartWork},
                      Row{"TcpStopWork", TCPDirectInternetDGPSSource, Action::StopWork},
                      Row{"TcpStopTracking", TCPDirectInternetDGPSSource, Action::StopTracking},
                      Row{"TcpStopAndStartWork", TCPDirectInternetDGPSSource, Action::StopAndStartWork},
                      Row{"UdpStopWork", QIROInternetDGPSSource, Action::StopWork},
                      Row{"UdpStopTracking", QIROInternetDGPSSource, Action::StopTracking},
                      Row{"UdpStopAndStartWork", QIROInternetDGPSSource, Action::StopAndStartWork}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });
