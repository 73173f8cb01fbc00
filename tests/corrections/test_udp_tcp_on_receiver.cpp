// The UDP service and TCP sources through the DGPS settings object of a
// receiver core on the simulated board: the bytes that reach the board's
// pseudo-terminal, from the correction commands to the autonomous ones.
#include <gtest/gtest.h>

#include <string>

#include "corrections/CQIROInternetSetting.h"
#include "corrections/CTCPDirectInternetSetting.h"
#include "tests/corrections/qiro_test_packets.h"
#include "tests/corrections/receiver_on_simulator.h"
#include "tests/corrections/scripted_tcp_source.h"
#include "tests/corrections/scripted_udp_service.h"

namespace {

ReceiverErrorCode Start(IDGPSSettings* dgps)
{
    BSTR text = nullptr;
    ReceiverErrorCode code = InvalidServerIP;
    EXPECT_EQ(dgps->DGPSStartWork(&text, &code), S_OK);
    SysFreeString(text);
    return code;
}

std::string Binary(size_t n, int seed)
{
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += static_cast<char>((i * 29 + seed) & 0xFF);
    return s;
}

}  // namespace

using UdpTcpOnReceiver = ReceiverOnSimulator;

TEST_F(UdpTcpOnReceiver, ServicePacketsReachTheBoardAfterTheCorrectionCommands)
{
    ScriptedUdpService service;
    dgps->put_Source(QIROInternetDGPSSource);
    CComPtr<IQIROInternetSetting> udp;
    ASSERT_EQ(dgps->get_QIROInternetSettings(&udp), S_OK);
    udp->put_ServerName(CComBSTR(u"127.0.0.1"));
    udp->put_ServerPort(service.Port());
    udp->put_LocalID(CComBSTR(u"HANDHELD01"));
    udp->put_BaseID(CComBSTR(u"BASE7"));
    udp->put_SelectedMountpoint(CComBSTR(u"RTCM3"));
    static_cast<CQIROInternetSetting*>(static_cast<IQIROInternetSetting*>(udp))->SetStopGraceMs(0);

    ASSERT_EQ(Start(dgps), ErrorCodeSuccess);
    ASSERT_TRUE(service.WaitFor(1));
    EXPECT_EQ(service.Datagrams()[0].size(), 65u);
    service.Reply(kQiroAcceptance);
    ASSERT_TRUE(service.WaitFor(1, kQiroKeepAlive));
    ASSERT_TRUE(BoardGets(kRtcm3Commands, kRtcm3Commands));

    const std::string corrections = Binary(200, 1);
    service.Reply(QiroTestPacket(6, corrections));
    ASSERT_TRUE(BoardGets(kRtcm3Commands, kRtcm3Commands + corrections));
    const std::string raw = Binary(300, 2);  // no header: forwarded whole
    service.Reply(raw);
    ASSERT_TRUE(BoardGets(kRtcm3Commands, kRtcm3Commands + corrections + raw));

    dgps->DGPSStopWork();  // the worker's autonomous commands, then the stop's own
    EXPECT_TRUE(BoardGets(kRtcm3Commands, kRtcm3Commands + corrections + raw + kAutonomous + kAutonomous));
}

TEST_F(UdpTcpOnReceiver, TcpBlocksReachTheBoardUnchangedAfterTheCorrectionCommands)
{
    ScriptedTcpSource server;
    dgps->put_Source(TCPDirectInternetDGPSSource);
    CComPtr<ITCPDirectInternetSetting> tcp;
    ASSERT_EQ(dgps->get_TCPDirectInternetSettings(&tcp), S_OK);
    tcp->put_ServerName(CComBSTR(u"127.0.0.1"));
    tcp->put_ServerPort(server.Port());
    tcp->put_SelectedMountpoint(CComBSTR(u"RTCM 3.0"));  // the RTCM3 entry

    ASSERT_EQ(Start(dgps), ErrorCodeSuccess);
    ASSERT_TRUE(server.WaitForConnections(1));
    const std::string first = Binary(700, 3);  // more than one command record
    server.Send(first);
    ASSERT_TRUE(server.WaitFor(kGga));  // the rover's latest GGA, as the board sent it
    ASSERT_TRUE(BoardGets(kRtcm3Commands, kRtcm3Commands + first));
    const std::string second = Binary(150, 4);
    server.Send(second);
    ASSERT_TRUE(BoardGets(kRtcm3Commands, kRtcm3Commands + first + second));

    server.CloseClient();  // the network-error path at once
    EXPECT_TRUE(BoardGets(kRtcm3Commands, kRtcm3Commands + first + second + kAutonomous));
    dgps->DGPSStopWork();
    EXPECT_TRUE(BoardGets(kRtcm3Commands, kRtcm3Commands + first + second + kAutonomous + kAutonomous));
}
