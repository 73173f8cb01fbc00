// The UDP service and TCP sources through the DGPS settings object of a
// receiver core on the simulated board: the bytes that reach the board's
// pseudo-terminal, from the correction commands to the autonomous ones.
#include <gtest/gtest.h>

#include <string>

#include "tests/corrections/qiro_test_packets.h"
#include "tests/corrections/receiver_on_simulator.h"

using UdpTcpOnReceiver = ReceiverOnSimulator;

TEST_F(UdpTcpOnReceiver, ServicePacketsReachTheBoardAfterTheCorrectionCommands)
{
    ScriptedUdpService service;
    ASSERT_TRUE(StartUdpService(service));
    EXPECT_EQ(service.Datagrams()[0].size(), 65u);
    service.Reply(kQiroAcceptance);
    ASSERT_TRUE(service.WaitFor(1, kQiroKeepAlive));
    ASSERT_TRUE(BoardGets(kRtcm3Commands, kRtcm3Commands));

    const std::string corrections = Stream(200, 1);
    service.Reply(QiroTestPacket(6, corrections));
    ASSERT_TRUE(BoardGets(kRtcm3Commands, kRtcm3Commands + corrections));
    const std::string raw = Stream(300, 2);  // no header: forwarded whole
    service.Reply(raw);
    ASSERT_TRUE(BoardGets(kRtcm3Commands, kRtcm3Commands + corrections + raw));

    dgps->DGPSStopWork();  // the worker's autonomous commands, then the stop's own
    EXPECT_TRUE(BoardGets(kRtcm3Commands, kRtcm3Commands + corrections + raw + kAutonomous + kAutonomous));
}

TEST_F(UdpTcpOnReceiver, TcpBlocksReachTheBoardUnchangedAfterTheCorrectionCommands)
{
    ScriptedTcpSource server;
    ASSERT_TRUE(StartTcpSource(server));
    const std::string first = Stream(700, 3);  // more than one command record
    server.Send(first);
    ASSERT_TRUE(server.WaitFor(kGga));  // the rover's latest GGA, as the board sent it
    ASSERT_TRUE(BoardGets(kRtcm3Commands, kRtcm3Commands + first));
    const std::string second = Stream(150, 4);
    server.Send(second);
    ASSERT_TRUE(BoardGets(kRtcm3Commands, kRtcm3Commands + first + second));

    server.CloseClient();  // the network-error path at once
    EXPECT_TRUE(BoardGets(kRtcm3Commands, kRtcm3Commands + first + second + kAutonomous));
    dgps->DGPSStopWork();
    EXPECT_TRUE(BoardGets(kRtcm3Commands, kRtcm3Commands + first + second + kAutonomous + kAutonomous));
}
