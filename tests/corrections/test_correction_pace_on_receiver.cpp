// Corrections through the DGPS settings object of a receiver core whose board
// port runs at 38400 baud (3840 bytes a second at 10 bits a byte): bursts of
// small packets and steady streams reach the board whole and in order, and
// a source that ends lets its last bytes go before the autonomous commands.
// The checks count bytes and compare them; none depends on how fast the
// port or a thread is.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/corrections/qiro_test_packets.h"
#include "tests/corrections/receiver_on_simulator.h"

namespace {

class CorrectionsAt38400 : public ReceiverOnSimulator {
protected:
    CorrectionsAt38400() : ReceiverOnSimulator(38400) {}
};

}  // namespace

// 300 corrections packets of 50 bytes sent back to back: 15000 bytes, about
// 3.9 s of the port. A source that passes each packet on at once must not
// lose any to the queue's bound.
TEST_F(CorrectionsAt38400, UdpBurstOfSmallPacketsReachesTheBoardWholeAndInOrder)
{
    ScriptedUdpService service;
    ASSERT_TRUE(StartUdpService(service));
    service.Reply(kQiroAcceptance);
    ASSERT_TRUE(service.WaitFor(1, kQiroKeepAlive));
    ASSERT_TRUE(BoardGets(kRtcm3Commands, kRtcm3Commands));

    const std::string stream = Stream(300 * 50, 7);
    for (size_t at = 0; at < stream.size(); at += 50)
        service.Reply(QiroTestPacket(6, stream.substr(at, 50)));
    ASSERT_TRUE(BoardGets(kRtcm3Commands, kRtcm3Commands + stream, 60000));

    dgps->DGPSStopWork();  // the worker's autonomous commands, then the stop's own
    EXPECT_TRUE(BoardGets(kRtcm3Commands, kRtcm3Commands + stream + kAutonomous + kAutonomous));
}

// A steady 2000 bytes a second in blocks of 100 bytes, for 10 s: twice what a
// drain of ten records a second carries, and past its 5 s backlog after
// about 5 s; about half of what the port carries.
TEST_F(CorrectionsAt38400, SteadyTcpStreamReachesTheBoardWhole)
{
    ScriptedTcpSource server;
    ASSERT_TRUE(StartTcpSource(server));

    const std::string stream = Stream(200 * 100, 9);
    const auto start = std::chrono::steady_clock::now();
    for (size_t block = 0; block < 200; ++block) {
        // The server's own pace: one block every 50 ms.
        std::this_thread::sleep_until(start + block * std::chrono::milliseconds(50));
        server.Send(stream.substr(block * 100, 100));
    }
    ASSERT_TRUE(server.WaitFor(kGga));  // the first block made the source log in
    ASSERT_TRUE(BoardGets(kRtcm3Commands, kRtcm3Commands + stream, 60000));

    dgps->DGPSStopWork();
    EXPECT_TRUE(BoardGets(kRtcm3Commands, kRtcm3Commands + stream + kAutonomous + kAutonomous));
}

// A server that sends the end of its stream and closes at once: the source
// ends on the closed connection while up to 3100 bytes (less than 1 s of the
// port) may still be queued; every one of them reaches the board before the
// autonomous commands.
TEST_F(CorrectionsAt38400, TcpSourceThatClosesHasItsLastBytesOnThePortBeforeTheAutonomousCommands)
{
    ScriptedTcpSource server;
    ASSERT_TRUE(StartTcpSource(server));

    const std::string stream = Stream(3100, 11);
    server.Send(stream.substr(0, 100));
    // The source's GGA answers its first data; nothing more is sent to the
    // server for 11 s, so the close below meets no data in flight.
    ASSERT_TRUE(server.WaitFor(kGga));
    server.Send(stream.substr(100));
    server.CloseClient();
    EXPECT_TRUE(BoardGets(kRtcm3Commands, kRtcm3Commands + stream + kAutonomous, 30000));
    dgps->DGPSStopWork();
    EXPECT_TRUE(BoardGets(kRtcm3Commands, kRtcm3Commands + stream + kAutonomous + kAutonomous));
}
