// The NTRIP client against a caster none of us wrote: str2str (Debian
// package rtklib) relays a recorded RTCM 3 stream from a TCP input to its
// NTRIP caster output on 127.0.0.1. Skipped where str2str is missing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>

#include "corrections/CInternetSettings.h"
#include "corrections/NtripSourceTable.h"
#include "corrections/NtripStream.h"
#include "platform/process.h"
#include "tests/corrections/ntrip_test_host.h"
#include "tests/corrections/receiver_on_simulator.h"
#include "tests/corrections/str2str_caster.h"
#include "tests/support/Wait.h"

using namespace ntrip;

namespace {

const std::string kGga = "$GPGGA,092750.000,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,*76\r\n";

// Reads the whole file in binary mode, so bytes such as \r or \0 in the RTCM recording stay as
// they are. A file that cannot be opened gives an empty string, which the size assertion in the
// first test catches.
std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(NtripRealCaster, SourceTableLoginAndTheCastersBytesInOrder)
{
    // Each test here needs the str2str program, so it skips rather than fails where the program is
    // missing.
    if (!HaveStr2str())
        GTEST_SKIP() << "str2str not found: install the Debian package rtklib to run the real-caster test";
    const std::string rtcm = ReadFileBytes(std::string(TESSARY_TEST_DATA) + "/ntrip/base_station.rtcm3");
    // More than 1000 bytes makes sure the recording was actually read, so the byte comparisons
    // below have data to check.
    ASSERT_GT(rtcm.size(), 1000u);

    Str2StrCaster str2str;
    Poco::Net::StreamSocket input;
    // Bytes written to this socket enter str2str's TCP input and come out of its caster output.
    // That is how the test controls exactly what the caster relays.
    ASSERT_TRUE(str2str.ConnectInput(input));

    // Time-outs that a working caster never reaches, however busy the machine.
    const SourceTableTimings timings{10000, 20000, 1};
    std::vector<MountpointInfo> list;
    // The source table is fetched first so that the login below can pass the format advertised in
    // the mountpoint's record.
    ASSERT_EQ(RequestSourceTable(u"127.0.0.1", str2str.caster, list, timings), ErrorCodeSuccess);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[0].Name, u"BASE1");
    EXPECT_EQ(list[0].Format, u"RTCM 3.2");

    RecordingHost host;
    host.SetGGA(kGga);
    // An I/O time-out of 60000 ms keeps the stream open across the wait before the recording is
    // sent. The pauses are zero so that no delay adds to the test.
    StreamTimings t;
    t.connectMs = 10000;
    t.ioTimeoutMs = 60000;
    t.ggaPollMs = 10;
    t.pauseBeforeMs = 0;
    t.pauseAfterMs = 0;
    StreamLogin login{u"127.0.0.1", str2str.caster, u"user", u"pass", u"BASE1", list[0].Format};
    NtripStream stream(host);
    ASSERT_TRUE(stream.Start(login, t));
    // Once "status 1" is recorded, the first data block is expected to hold the caster's reply to
    // the login.
    ASSERT_TRUE(host.WaitFor("status 1"));
    ASSERT_TRUE(host.WaitForBlocks(1));
    // The reply is kept apart so that the data recorded later can be split into reply plus relayed
    // bytes.
    const std::string answer = host.Data();  // the block with "ICY 200 OK"

    input.sendBytes(rtcm.data(), static_cast<int>(rtcm.size()));
    // The test waits for the reply plus every RTCM byte before stopping, so that the comparison
    // below sees a complete copy and no more data can arrive during it.
    tessary::test::WaitFor([&] { return host.Data().size() >= answer.size() + rtcm.size(); });
    stream.Stop();
    EXPECT_EQ(host.Data().substr(0, answer.size()), answer);
    EXPECT_EQ(host.Data().substr(answer.size()), rtcm);  // exactly the caster's bytes, in order
    // The correction commands are sent once, with the format taken from the source table record.
    EXPECT_EQ(host.Count("commands RTCM 3.2"), 1u);      // the format of the mountpoint's record

    // A mountpoint the caster does not have is answered with its source
    // table: a refused login, nothing for the board.
    RecordingHost refused;
    refused.SetGGA(kGga);
    // The same login and timings are used, with only the mountpoint changed to one the caster does
    // not list.
    login.mountpoint = u"NOSUCH";
    NtripStream other(refused);
    ASSERT_TRUE(other.Start(login, t));
    ASSERT_TRUE(refused.WaitFor("autonomous"));
    const std::vector<std::string> events = {"error 7", "status 2"};
    // The recorded events must be exactly these two, in this order, with nothing else.
    EXPECT_EQ(refused.Events(), events);
    EXPECT_TRUE(refused.Data().empty());
    input.close();
}

using NtripRealCasterOnReceiver = ReceiverOnSimulator;

TEST_F(NtripRealCasterOnReceiver, CastersBytesReachTheBoardsPortAfterTheCorrectionCommands)
{
    if (!HaveStr2str())
        GTEST_SKIP() << "str2str not found: install the Debian package rtklib to run the real-caster test";
    const std::string rtcm = ReadFileBytes(std::string(TESSARY_TEST_DATA) + "/ntrip/base_station.rtcm3");

    // This caster is given "RTCM 3.0" as its format, and the board is expected to receive
    // kRtcm3Commands.
    Str2StrCaster str2str("RTCM 3.0");
    Poco::Net::StreamSocket input;
    ASSERT_TRUE(str2str.ConnectInput(input));

    dgps->put_Source(InternetDGPSSource);
    IInternetSettings* ntrip = nullptr;
    ASSERT_EQ(dgps->get_InternetSettings(&ntrip), S_OK);
    ASSERT_NE(ntrip, nullptr);
    // Each string is allocated, passed to its setter and freed by the test right away.
    BSTR server = SysAllocString(u"127.0.0.1");
    ntrip->put_NTRIPServerName(server);
    SysFreeString(server);
    ntrip->put_NTRIPServerPort(str2str.caster);
    // The code starts at a failure value, so the success check below shows that LoadMountpoints
    // wrote it.
    ReceiverErrorCode code = InvalidServerIP;
    ASSERT_EQ(ntrip->LoadMountpoints(&code), S_OK);
    ASSERT_EQ(code, ErrorCodeSuccess);
    BSTR text = SysAllocString(u"BASE1");
    ntrip->put_NTRIPSelectedMountpoint(text);
    SysFreeString(text);
    text = SysAllocString(u"user");
    ntrip->put_UserID(text);
    SysFreeString(text);
    text = SysAllocString(u"pass");
    ntrip->put_Password(text);
    SysFreeString(text);

    text = nullptr;
    // The text returned by DGPSStartWork is freed at once; only the returned code is checked.
    ASSERT_EQ(dgps->DGPSStartWork(&text, &code), S_OK);
    SysFreeString(text);
    ASSERT_EQ(code, ErrorCodeSuccess);
    // Both waits allow 10000 ms. The first wait prints the board's contents if the commands never
    // appear.
    ASSERT_TRUE(WaitUntil([&] { return Board().find(kRtcm3Commands) != std::string::npos; }, 10000)) << Board();
    ASSERT_TRUE(WaitUntil([&] { return Board().find("ICY 200 OK\r\n") != std::string::npos; }, 10000));

    input.sendBytes(rtcm.data(), static_cast<int>(rtcm.size()));
    // Exactly the caster's bytes, in order, after the commands.
    EXPECT_TRUE(BoardGets(kRtcm3Commands, std::string(kRtcm3Commands) + "ICY 200 OK\r\n" + rtcm));

    // Work is stopped before the interface is released and the caster's input is closed.
    dgps->DGPSStopWork();
    ntrip->Release();
    input.close();
}
