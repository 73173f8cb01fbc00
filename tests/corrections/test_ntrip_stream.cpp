// NTRIP correction stream against a scripted caster on 127.0.0.1: request
// bytes, the events of login, refusal, silence, drop and stop, the GGA
// upload and the progress counting.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "corrections/NtripStream.h"
#include "tests/corrections/ntrip_test_host.h"
#include "tests/corrections/scripted_caster.h"
#include "tests/corrections/unanswering_host.h"
#include "tests/support/Wait.h"

using namespace ntrip;

namespace {

// A GGA sentence of more than 48 bytes, as a board sends it.
const std::string kGga = "$GPGGA,092750.000,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,*76\r\n";

StreamTimings Fast()
{
    StreamTimings t;
    t.connectMs = 10000;
    t.ioTimeoutMs = 60000;  // never reached by a working exchange; the tests of silence set their own
    t.ggaPeriodMs = 60000;
    t.ggaPollMs = 10;
    t.pauseBeforeMs = 0;
    t.pauseAfterMs = 0;
    return t;
}

StreamLogin Login(int32_t port)
{
    StreamLogin l;
    l.server = u"127.0.0.1";
    l.port = port;
    l.user = u"rover7";
    l.password = u"secret";
    l.mountpoint = u"RTCM3EPH";
    l.format = u"RTCM 3.2";
    return l;
}

using tessary::test::WaitFor;

void ExpectNoPassword(RecordingHost& host)
{
    for (const std::string& call : host.Calls())
        EXPECT_EQ(call.find("secret"), std::string::npos) << call;
}

}  // namespace

// ---------------------------------------------------------------------------
// Texts
// ---------------------------------------------------------------------------

TEST(NtripStreamText, LoginRequestBytes)
{
    EXPECT_EQ(StreamLoginRequest(u"RTCM3EPH", u"rover7", u"secret"),
              "GET /RTCM3EPH HTTP/1.0\r\n"
              "User-Agent: NTRIP GNSSInternetRadio /1.4.5\r\n"
              "Accept: */*\r\n"
              "Authorization: Basic cm92ZXI3OnNlY3JldA==\r\n"
              "\r\n");
    // Credentials longer than 54 bytes stay on one line.
    EXPECT_EQ(
        StreamLoginRequest(u"M", u"a-very-long-user-name-for-the-caster", u"and-an-even-longer-password-0123456789"),
        "GET /M HTTP/1.0\r\nUser-Agent: NTRIP GNSSInternetRadio /1.4.5\r\nAccept: */*\r\n"
        "Authorization: Basic "
        "YS12ZXJ5LWxvbmctdXNlci1uYW1lLWZvci10aGUtY2FzdGVyOmFuZC1hbi1ldmVuLWxvbmdlci1wYXNzd29yZC0wMTIzNDU2Nzg5\r\n\r\n");
    // No credentials: the Base64 form of ":".
    EXPECT_NE(StreamLoginRequest(u"M", u"", u"").find("Authorization: Basic Og==\r\n"), std::string::npos);
}

TEST(NtripStreamText, LoginReplies)
{
    struct Row {
        std::string block;
        LoginReply reply;
    };
    const Row rows[] = {
        {"ICY 200 OK\r\n", LoginReply::Accepted},
        {"HTTP/1.0 200 OK\r\nContent-Type: gnss/data\r\n\r\n", LoginReply::Accepted},
        {"HTTP/1.1 200 OK\r\n", LoginReply::Accepted},
        {"SOURCETABLE 200 OK\r\nSTR;X\r\nENDSOURCETABLE\r\n", LoginReply::Refused},
        {"HTTP/1.0 401 Unauthorized\r\n", LoginReply::Refused},
        {"ICY 401 Unauthorized 200 OK", LoginReply::Refused},
        {"HTTP/1.0 404 Not Found\r\n", LoginReply::None},
        {"200 O", LoginReply::None},
        {std::string("\0ICY 200 OK", 11), LoginReply::None},  // text ends at the first zero byte
        {"", LoginReply::None},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.block);
        EXPECT_EQ(ClassifyLoginReply(row.block.data(), row.block.size()), row.reply);
    }
}

TEST(NtripStreamText, MountpointTextsThatCannotInjectIntoTheRequest)
{
    struct Row {
        std::u16string mountpoint;
        bool valid;
    };
    const Row rows[] = {
        {u"RTCM3EPH", true},
        {u"VRS_RTCM32", true},
        {u"", false},
        {u"A B", false},
        {u"A\r\nHost: x", false},
        {u"A\n", false},
        {u"A\tB", false},
        {std::u16string(u"A\0B", 3), false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(IsValidMountpointText(row.mountpoint), row.valid);
}

// ---------------------------------------------------------------------------
// Sessions
// ---------------------------------------------------------------------------

TEST(NtripStreamSession, LoginForwardsTheAnswerBlockAndStopEndsQuietly)
{
    const std::string answers[] = {"ICY 200 OK\r\n", "HTTP/1.0 200 OK\r\n\r\n", "HTTP/1.1 200 OK\r\n\r\n"};
    for (const std::string& answer : answers) {
        SCOPED_TRACE(answer);
        RecordingHost host;
        host.SetGGA(kGga);
        const std::string rtcm(
            "\xD3\x00\x13\x3E\xD7\xD3\x02\x02\x98\x0E\xDE\xEF\x34\xB4\xBD\x62\xAC\x09\x41\x98\x6F\x33\x36\x0B\x98", 25);
        std::string gotRequest;
        ScriptedCaster caster([&](ScriptedCaster::Connection& c, const std::string& request, int) {
            gotRequest = request;
            c.Send(answer + rtcm);
            c.ReadUntil([](const std::string& after) { return after.find("*76\r\n") != std::string::npos; }, 5000);
            c.HoldUntilClosed();
        });
        NtripStream stream(host);
        ASSERT_TRUE(stream.Start(Login(caster.Port()), Fast()));
        ASSERT_TRUE(host.WaitFor("status 1"));
        ASSERT_TRUE(WaitFor([&] { return caster.LastAfter() == kGga; }));
        EXPECT_EQ(gotRequest, StreamLoginRequest(u"RTCM3EPH", u"rover7", u"secret"));
        ASSERT_TRUE(host.WaitForBlocks(1));
        EXPECT_EQ(host.Data(), answer + rtcm);  // the answer's block goes to the board too
        EXPECT_TRUE(stream.IsRunning());

        // The caster is silent now: the stop is still a stop, not a
        // network error, and it does not wait out the minute of receive
        // time-out (the bound is generous: a stop takes milliseconds).
        const auto stopAt = std::chrono::steady_clock::now();
        stream.Stop();
        EXPECT_LT(std::chrono::steady_clock::now() - stopAt, std::chrono::seconds(30));
        EXPECT_FALSE(stream.IsRunning());
        // Reading resumes once the worker has started, at a moment of its own.
        EXPECT_EQ(host.Calls().front(), "read off");
        EXPECT_EQ(host.Count("read on"), 1u);
        const std::vector<std::string> expected = {"commands RTCM 3.2",
                                                   "error 8",
                                                   "log LoadCORS OK 127.0.0.1 " + std::to_string(caster.Port()) +
                                                       " rover7",
                                                   "log UpdateGPGGA " + kGga,
                                                   "status 1",
                                                   "status 2",
                                                   "autonomous"};
        std::vector<std::string> calls;
        for (const std::string& call : host.Calls())
            if (call.rfind("error 10 ", 0) != 0 && call.rfind("read ", 0) != 0)  // the progress counter runs on
                calls.push_back(call);                                           // across streams
        EXPECT_EQ(calls, expected);
        ExpectNoPassword(host);
    }
}

TEST(NtripStreamSession, RefusedLoginsEndWithoutNetError)
{
    const std::string answers[] = {
        "SOURCETABLE 200 OK\r\nContent-Type: text/plain\r\n\r\nSTR;OTHER;X;RTCM 3\r\nENDSOURCETABLE\r\n",
        "HTTP/1.0 401 Unauthorized\r\n\r\n",
    };
    for (const std::string& answer : answers) {
        SCOPED_TRACE(answer);
        RecordingHost host;
        host.SetGGA(kGga);
        ScriptedCaster caster([&](ScriptedCaster::Connection& c, const std::string&, int) {
            c.Send(answer);
            c.HoldUntilClosed();
        });
        NtripStream stream(host);
        ASSERT_TRUE(stream.Start(Login(caster.Port()), Fast()));
        ASSERT_TRUE(host.WaitFor("autonomous"));
        EXPECT_TRUE(WaitFor([&] { return !stream.IsRunning(); }));
        const std::vector<std::string> events = {"error 7", "status 2"};
        EXPECT_EQ(host.Events(), events);
        EXPECT_TRUE(host.Data().empty()) << "the source table went to the board";
        EXPECT_EQ(host.Count("log LoadCORS Failed 127.0.0.1 " + std::to_string(caster.Port()) + " rover7"), 1u);
        EXPECT_EQ(host.Count("autonomous"), 1u);
        ExpectNoPassword(host);
    }
}

TEST(NtripStreamSession, NetworkEndsReportNetError)
{
    struct Row {
        const char* name;
        bool login;       // the caster logs the client in first
        bool closeAfter;  // then closes (else stays silent)
        std::vector<std::string> events;
        bool flood = false;  // bytes without a reply line instead of the login
    };
    const Row rows[] = {
        {"silent caster", false, false, {"status 2", "error 9"}},
        {"caster closes at once", false, true, {"status 2", "error 9"}},
        {"drop mid-stream", true, true, {"error 8", "status 1", "status 2", "error 9"}},
        {"silence mid-stream", true, false, {"error 8", "status 1", "status 2", "error 9"}},
        {"endless bytes and no reply", false, true, {"status 2", "error 9"}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingHost host;
        host.SetGGA(kGga);
        ScriptedCaster caster([&](ScriptedCaster::Connection& c, const std::string&, int) {
            if (row.login)
                c.Send("ICY 200 OK\r\n");
            while (row.flood && !c.Stopping() && c.Send(std::string(64, 'x')) && c.ReadSome(1)) {
            }
            if (!row.closeAfter)
                c.HoldUntilClosed();
        });
        StreamTimings t = Fast();
        t.ioTimeoutMs = 300;  // the receive time-out, 30 s in service
        NtripStream stream(host);
        ASSERT_TRUE(stream.Start(Login(caster.Port()), t));
        ASSERT_TRUE(host.WaitFor("autonomous"));
        EXPECT_TRUE(WaitFor([&] { return !stream.IsRunning(); }));
        EXPECT_EQ(host.EventsWithoutProgress(), row.events);
        EXPECT_EQ(host.Count("autonomous"), 1u);
    }
}

TEST(NtripStreamSession, SetUpFailuresReportCreateNetFailed)
{
    int32_t closedPort = 0;
    {
        ScriptedCaster gone([](ScriptedCaster::Connection&, const std::string&, int) {});
        closedPort = gone.Port();
    }
    const std::u16string servers[] = {u"127.0.0.1", u"localhost", u""};
    for (const std::u16string& server : servers) {
        RecordingHost host;
        StreamLogin login = Login(closedPort);
        login.server = server;
        NtripStream stream(host);
        ASSERT_TRUE(stream.Start(login, Fast()));
        ASSERT_TRUE(host.WaitFor("autonomous"));
        const std::vector<std::string> events = {"error 5"};
        EXPECT_EQ(host.Events(), events);
    }
}

TEST(NtripStreamSession, StopWhileDataFlows)
{
    RecordingHost host;
    host.SetGGA(kGga);
    ScriptedCaster caster([&](ScriptedCaster::Connection& c, const std::string&, int) {
        c.Send("ICY 200 OK\r\n");
        std::string block(100, '\xD3');
        while (!c.Stopping() && c.Send(block) && c.ReadSome(1)) {
        }
    });
    NtripStream stream(host);
    ASSERT_TRUE(stream.Start(Login(caster.Port()), Fast()));
    ASSERT_TRUE(host.WaitForBlocks(10));
    stream.Stop();
    EXPECT_FALSE(stream.IsRunning());
    std::vector<std::string> events = host.EventsWithoutProgress();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], "error 8");
    EXPECT_EQ(events[1], "status 1");
    EXPECT_EQ(events.back(), "status 2");
    EXPECT_EQ(host.Count("error 9"), 0u);
    EXPECT_EQ(host.Count("autonomous"), 1u);
}

TEST(NtripStreamSession, EveryThirdBlockReportsItsByteCount)
{
    RecordingHost host;
    host.SetGGA(kGga);
    const size_t sizes[] = {12, 20, 30, 40, 50, 60, 70, 80};
    ScriptedCaster caster([&](ScriptedCaster::Connection& c, const std::string&, int) {
        c.Send(std::string("ICY 200 OK\r\n"));  // 12 bytes: the first forwarded block
        for (size_t i = 1; i < std::size(sizes); ++i) {
            if (!host.WaitForBlocks(i))
                return;
            c.Send(std::string(sizes[i], 'x'));
        }
        c.HoldUntilClosed();
    });
    // The counter carries over from earlier streams of the process.
    DWORD counter = NtripStream::BlockCounter();
    std::vector<std::string> expected = {"error 8", "status 1"};
    for (size_t size : sizes) {
        if (++counter > 2) {
            counter = 0;
            expected.push_back("error 10 Received " + std::to_string(size) + " bytes, 100% %s");
        }
    }
    NtripStream stream(host);
    ASSERT_TRUE(stream.Start(Login(caster.Port()), Fast()));
    ASSERT_TRUE(host.WaitForBlocks(std::size(sizes)));
    stream.Stop();
    expected.push_back("status 2");
    EXPECT_EQ(host.Events(), expected);
    EXPECT_EQ(NtripStream::BlockCounter(), counter);
}

TEST(NtripStreamSession, ShortGgaHoldsTheReceivingUntilAUsableOneExists)
{
    RecordingHost host;
    host.SetGGA("$GPGGA,,,,,,0,,,,,,,,*66\r\n");  // 26 bytes
    ScriptedCaster caster([&](ScriptedCaster::Connection& c, const std::string&, int) {
        c.Send("ICY 200 OK\r\n");
        host.WaitForBlocks(1);
        c.Send("second block");
        c.HoldUntilClosed();
    });
    // A period of 0 checks the GGA after every block: the short sentence
    // clears the process-wide ready flag whatever an earlier stream left.
    StreamTimings t = Fast();
    t.ggaPeriodMs = 0;
    NtripStream stream(host);
    ASSERT_TRUE(stream.Start(Login(caster.Port()), t));
    ASSERT_TRUE(host.WaitFor("status 1"));
    // The worker polls for a usable sentence and reads nothing meanwhile.
    ASSERT_TRUE(WaitFor([&] { return caster.LastAfter() == "$GPGGA,,,,,,0,,,,,,,,*66\r\n"; }));
    EXPECT_FALSE(host.WaitForBlocks(2, 200));
    host.SetGGA(kGga);
    EXPECT_TRUE(host.WaitForBlocks(2));
    EXPECT_EQ(host.Data(), "ICY 200 OK\r\nsecond block");
    EXPECT_TRUE(NtripStream::GgaReadyFlag());
    stream.Stop();
}

// While the receiver has no usable GGA sentence the logged-in session
// reads nothing and polls for one; a stop asked for then ends it at once,
// and stays asked for if the fix comes back before the session looks.
TEST(NtripStreamSession, AStopEndsTheWaitForAUsableGga)
{
    const std::string noFix = "$GPGGA,,,,,,0,00,99.99,,,,,,*48\r\n";  // as a board without a position sends it
    struct Row {
        const char* name;
        bool fixAtLogin;        // the fix is lost only while corrections flow
        bool fixBackAfterStop;  // a usable sentence right after the stop is asked for
    };
    const Row rows[] = {
        {"no fix at login", false, false},
        {"fix lost while streaming", true, false},
        {"the fix comes back after the stop", false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingHost host;
        host.SetGGA(row.fixAtLogin ? kGga : noFix);
        ScriptedCaster caster([&](ScriptedCaster::Connection& c, const std::string&, int) {
            c.Send("ICY 200 OK\r\n");
            while (!c.Stopping() && c.Send(std::string(20, '\xD3')) && c.ReadSome(20)) {
            }
        });
        // The sentence is looked at after every block, so a lost fix shows
        // at once (and clears what an earlier stream left in the process).
        StreamTimings t = Fast();
        t.ggaPeriodMs = 0;
        NtripStream stream(host);
        ASSERT_TRUE(stream.Start(Login(caster.Port()), t));
        ASSERT_TRUE(host.WaitFor("status 1"));
        if (row.fixAtLogin) {
            ASSERT_TRUE(host.WaitForBlocks(3));
            host.SetGGA(noFix);
        }
        ASSERT_TRUE(host.WaitFor("log UpdateGPGGA " + noFix));
        ASSERT_TRUE(WaitFor([] { return !NtripStream::GgaReadyFlag(); }));

        tessary::test::ReturnsWithin(
            [&] {
                std::thread fix;
                if (row.fixBackAfterStop)
                    fix = std::thread([&] { host.SetGGA(kGga); });
                stream.Stop();
                if (fix.joinable())
                    fix.join();
            },
            "the stop of a session waiting for a GGA sentence");
        EXPECT_FALSE(stream.IsRunning());
        const std::vector<std::string> events = host.EventsWithoutProgress();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), "status 2");
        EXPECT_EQ(host.Count("error 9"), 0u);
        EXPECT_EQ(host.Count("autonomous"), 1u);
    }
}

// A caster that does not answer the connection: a stop ends the connect
// within a slice instead of its time-out, and the session ends as a stop.
TEST(NtripStreamSession, AStopEndsAConnectThatIsNotAnswered)
{
    UnansweringHost caster;
    ASSERT_TRUE(caster.Ready());
    RecordingHost host;
    host.SetGGA(kGga);
    StreamTimings t = Fast();
    t.connectMs = 120000;  // only a stop can end the connect within the test's bound
    NtripStream stream(host);
    ASSERT_TRUE(stream.Start(Login(caster.Port()), t));
    ASSERT_TRUE(WaitFor([] { return NtripStream::RunningFlag(); }));
    tessary::test::ReturnsWithin([&] { stream.Stop(); }, "the stop of a session that is connecting");
    const std::vector<std::string> events = {"status 2"};
    EXPECT_EQ(host.Events(), events);
    EXPECT_EQ(host.Count("autonomous"), 1u);
}

TEST(NtripStreamSession, GgaUploadAfterTheInjectedPeriod)
{
    RecordingHost host;
    host.SetGGA(kGga);
    using Clock = std::chrono::steady_clock;
    std::vector<Clock::time_point> arrivals;
    auto caster = std::make_unique<ScriptedCaster>([&](ScriptedCaster::Connection& c, const std::string&, int) {
        c.Send("ICY 200 OK\r\n");
        size_t seen = 0;
        while (!c.Stopping() && arrivals.size() < 3) {
            if (!c.Send("x") || !c.ReadSome(10))
                return;
            size_t now = 0;
            for (size_t p = c.After().find("*76"); p != std::string::npos; p = c.After().find("*76", p + 1))
                ++now;
            for (; seen < now; ++seen)
                arrivals.push_back(Clock::now());
        }
        c.HoldUntilClosed();
    });
    StreamTimings t = Fast();
    t.ggaPeriodMs = 300;
    NtripStream stream(host);
    const Clock::time_point start = Clock::now();
    ASSERT_TRUE(stream.Start(Login(caster->Port()), t));
    ASSERT_TRUE(caster->WaitForRequests(1, 5000));
    ASSERT_TRUE(WaitFor([&] { return host.Count("log UpdateGPGGA " + kGga) >= 3; }));
    stream.Stop();
    caster.reset();  // its thread has ended: the arrivals can be read
    ASSERT_EQ(arrivals.size(), 3u);
    // The first at login, then one per period, never sooner: the second
    // is sent a period after the start, the third a period after the
    // second. The caster notices each at some moment after it was sent,
    // so only these lower bounds hold however busy the machine is.
    EXPECT_GE(arrivals[1] - start, std::chrono::milliseconds(300));
    EXPECT_GE(arrivals[2] - start, std::chrono::milliseconds(600));
}

TEST(NtripStreamSession, AnotherSessionEndingLeavesThisOneRunning)
{
    RecordingHost flowing;
    flowing.SetGGA(kGga);
    ScriptedCaster source([&](ScriptedCaster::Connection& c, const std::string&, int) {
        c.Send("ICY 200 OK\r\n");
        while (!c.Stopping() && c.Send(std::string(50, 'r')) && c.ReadSome(2)) {
        }
    });
    NtripStream first(flowing);
    ASSERT_TRUE(first.Start(Login(source.Port()), Fast()));
    ASSERT_TRUE(flowing.WaitForBlocks(3));

    RecordingHost refused;
    ScriptedCaster other([](ScriptedCaster::Connection& c, const std::string&, int) {
        c.Send("HTTP/1.0 401 Unauthorized\r\n\r\n");
        c.HoldUntilClosed();
    });
    NtripStream second(refused);
    ASSERT_TRUE(second.Start(Login(other.Port()), Fast()));
    ASSERT_TRUE(refused.WaitFor("autonomous"));

    const size_t before = flowing.Blocks();
    EXPECT_TRUE(flowing.WaitForBlocks(before + 5));
    EXPECT_TRUE(first.IsRunning());
    EXPECT_EQ(flowing.Count("autonomous"), 0u);
    first.Stop();
    EXPECT_EQ(flowing.Count("autonomous"), 1u);
}
