// NTRIP source table: the request bytes and fallbacks, the STR parse,
// downloads from a scripted caster on 127.0.0.1, and stops during a fetch.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "corrections/NtripSourceTable.h"
#include "platform/thread.h"
#include "tests/corrections/scripted_caster.h"
#include "tests/corrections/two_loopback_hosts.h"
#include "tests/corrections/unanswering_host.h"
#include "tests/support/Wait.h"

using namespace ntrip;

namespace {

// Time-outs that a working exchange never reaches, however busy the machine:
// every caster below sends or closes, except the silent one.
const SourceTableTimings kTimings{10000, 20000, 1};
// A short receive time-out, for a caster that stays silent: nothing but the
// time-out can end its reads.
const SourceTableTimings kSilentTimings{10000, 300, 1};

const char kTable[] =
    "SOURCETABLE 200 OK\r\n"
    "Server: test caster\r\n"
    "Content-Type: text/plain\r\n"
    "\r\n"
    "CAS;caster.example;2101;TestCaster;Op;0;PRT;38.7;-9.1;STR-like;0.0.0.0;0;http://x\r\n"
    "NET;NETSTR;Op;B;N;http://a;http://b;mail;none\r\n"
    "STR;RTCM3EPH;Lisbon;RTCM 3.2;1004(1),1019(60);2;GPS+GLO;NET;PRT;38.72;-9.14;1;0;sNTRIP;none;B;N;9600;misc text\r\n"
    "STR;SHORT;Porto;RTCM 2.x\r\n"
    "ENDSOURCETABLE\r\n";

std::u16string Local() { return u"127.0.0.1"; }

int64_t MillisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

void ExpectTwoRecords(const std::vector<MountpointInfo>& list)
{
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Name, u"RTCM3EPH");
    EXPECT_EQ(list[0].Format, u"RTCM 3.2");
    EXPECT_EQ(list[0].Misc, u"misc text\r");  // the CR stays with the last field
    EXPECT_EQ(list[1].Name, u"SHORT");
    EXPECT_EQ(list[1].Format, u"RTCM 2.x\r");
}

}  // namespace

// ---------------------------------------------------------------------------
// Requests
// ---------------------------------------------------------------------------

TEST(NtripSourceTableRequest, NormalRequestAsksWithEmptyCredentials)
{
    // Base64 of ":" is "Og==" (RFC 4648: 0x3A -> 001110 10(0000) -> O g = =).
    EXPECT_EQ(SourceTableRequest(),
              "GET / HTTP/1.0\r\n"
              "User-Agent: NTRIP GNSSInternetRadio /1.4.5\r\n"
              "Accept: */*\r\n"
              "Authorization: Basic Og==\r\n"
              "\r\n");
}

TEST(NtripSourceTableRequest, FallbacksHaveTheirFixedForms)
{
    struct Row {
        size_t size;
        const char* firstLine;
        const char* ending;
    };
    const Row rows[] = {
        {125, "GET / HTTP/1.0\r\n", " Connection: Keep-Alive\r\n Authorization: Basic\r\n\r\n"},
        {85, "GET /FLEN0 HTTP/1.0\r\n", " Accept: */*\r\n Connection: close\r\n\r\n"},
        {76, "GET /FLEN0 HTTP/1.1\r\n", " User-Agent: NTRIP dtExplorer5\r\n Connection: close\r\n \r\n"},
    };
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::string text(kSourceTableFallbacks[i]);
        EXPECT_EQ(text.size(), rows[i].size);
        EXPECT_EQ(text.rfind(rows[i].firstLine, 0), 0u);
        ASSERT_GE(text.size(), std::string(rows[i].ending).size());
        EXPECT_EQ(text.substr(text.size() - std::string(rows[i].ending).size()), rows[i].ending);
    }
    EXPECT_NE(std::string(kSourceTableFallbacks[1]).find(" User-Agent: NTRIP "), std::string::npos);
}

// ---------------------------------------------------------------------------
// Parse
// ---------------------------------------------------------------------------

TEST(NtripSourceTableParse, OnlyStrLinesBecomeRecords)
{
    struct Row {
        const char* line;
        bool record;
    };
    const Row rows[] = {
        {"STR;A;B", true},
        {"STR", true},
        {"STR;", true},
        {"CAS;host;2101;STR;x", false},
        {"NET;NETSTR;Op", false},
        {" STR;A", false},
        {"STRX;A", false},
        {"str;A", false},
        {"", false},
        {";;;;", false},
        {"ENDSOURCETABLE", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        MountpointInfo record;
        record.Name = u"untouched";
        EXPECT_EQ(ParseMountpoint(row.line, record), row.record);
        if (!row.record) {
            EXPECT_EQ(record.Name, u"untouched");
        }
    }
}

TEST(NtripSourceTableParse, FieldsInRecordOrderMissingEmptyExtraDropped)
{
    MountpointInfo full;
    ASSERT_TRUE(ParseMountpoint("STR;f1;f2;f3;f4;f5;f6;f7;f8;f9;f10;f11;f12;f13;f14;f15;f16;f17;f18;extra;more", full));
    for (size_t i = 0; i < kMountpointFieldCount; ++i) {
        const std::string expected = "f" + std::to_string(i + 1);
        EXPECT_EQ(full.*kMountpointFields[i].field, std::u16string(expected.begin(), expected.end())) << i;
    }
    MountpointInfo shortRecord;
    ASSERT_TRUE(ParseMountpoint("STR;NAME;;RTCM3", shortRecord));
    EXPECT_EQ(shortRecord.Name, u"NAME");
    EXPECT_EQ(shortRecord.Identifier, u"");
    EXPECT_EQ(shortRecord.Format, u"RTCM3");
    EXPECT_EQ(shortRecord.Misc, u"");
}

TEST(NtripSourceTableParse, TableKeepsOrderAndSkipsOtherLines)
{
    std::vector<MountpointInfo> list(3);
    ParseSourceTable(kTable, list);
    ExpectTwoRecords(list);
    ParseSourceTable("\n\n\nSTR;X\nSTR;Y", list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].Name, u"Y");
}

TEST(NtripSourceTableParse, CycleLimitFromContentLength)
{
    struct Row {
        const char* reply;
        int32_t limit;
    };
    const Row rows[] = {
        {"SOURCETABLE 200 OK\r\nContent-Length: 10000\r\n\r\nSTR;A", 5},
        {"SOURCETABLE 200 OK\r\nContent-Length: 30000\r\n\r\nSTR;A", 15},
        {"SOURCETABLE 200 OK\r\nContent-Length:  2047\r\n", 1},
        {"SOURCETABLE 200 OK\r\nContent-Length: -5\r\n", 1},
        {"SOURCETABLE 200 OK\r\nContent-Length: junk\r\n", 1},
        {"SOURCETABLE 200 OK\r\n\r\nSTR;A", 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reply);
        EXPECT_EQ(CycleLimitFromReply(row.reply, kDefaultCycleLimit), row.limit);
    }
}

// ---------------------------------------------------------------------------
// Downloads
// ---------------------------------------------------------------------------

TEST(NtripSourceTableDownload, TableThenCloseGivesRecords)
{
    ScriptedCaster caster([](ScriptedCaster::Connection& c, const std::string&, int) { c.Send(kTable); });
    std::vector<MountpointInfo> list;
    EXPECT_EQ(RequestSourceTable(Local(), caster.Port(), list, kTimings), ErrorCodeSuccess);
    ExpectTwoRecords(list);
    ASSERT_EQ(caster.Requests().size(), 1u);
    EXPECT_EQ(caster.Requests()[0], SourceTableRequest());
}

TEST(NtripSourceTableDownload, CasterKeepingTheConnectionOpenIsServedAtOnce)
{
    // The receive time-out is long here: the table must be taken as soon as
    // the end marker came, not when the caster's silence ends the read.
    ScriptedCaster caster([](ScriptedCaster::Connection& c, const std::string&, int) {
        c.Send(kTable);
        c.HoldUntilClosed();
    });
    std::vector<MountpointInfo> list;
    const SourceTableTimings slow{2000, 60000, 1};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(DownloadSourceTable(Local(), caster.Port(), SourceTableRequest(), list, slow), ErrorCodeSuccess);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    ExpectTwoRecords(list);
}

TEST(NtripSourceTableDownload, ReplySplitAtEveryByte)
{
    ScriptedCaster caster([](ScriptedCaster::Connection& c, const std::string&, int) {
        c.SendSplit(kTable);
        c.HoldUntilClosed();
    });
    std::vector<MountpointInfo> list;
    EXPECT_EQ(DownloadSourceTable(Local(), caster.Port(), SourceTableRequest(), list, kTimings), ErrorCodeSuccess);
    ExpectTwoRecords(list);
}

TEST(NtripSourceTableDownload, SeveralMegabytesWithContentLength)
{
    // Cycles of at most 2046 bytes: the announced length alone (one cycle
    // per 2048 bytes) would stop a few kilobytes short of a 3 MB table.
    std::string body;
    const int records = 40000;
    for (int i = 0; i < records; ++i)
        body += "STR;MP" + std::to_string(i) +
                ";Place;RTCM 3.2;1004(1);2;GPS;NET;PRT;38.7;-9.1;1;0;gen;none;B;N;9600;misc\r\n";
    body += "ENDSOURCETABLE\r\n";
    ASSERT_GT(body.size(), 3u * 1024 * 1024);
    const std::string reply =
        "SOURCETABLE 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    ScriptedCaster caster([&reply](ScriptedCaster::Connection& c, const std::string&, int) { c.Send(reply); });
    std::vector<MountpointInfo> list;
    EXPECT_EQ(DownloadSourceTable(Local(), caster.Port(), SourceTableRequest(), list, kTimings), ErrorCodeSuccess);
    ASSERT_EQ(list.size(), static_cast<size_t>(records));
    EXPECT_EQ(list.back().Name, u"MP39999");
}

TEST(NtripSourceTableDownload, AnnouncedLengthDoesNotMakeTheReplyUnbounded)
{
    // A caster that announces 2 GB and keeps sending: reading stops at
    // 16 MiB with what came parsed.
    ScriptedCaster caster([](ScriptedCaster::Connection& c, const std::string&, int) {
        std::string lines;
        while (lines.size() < 64 * 1024)
            lines += "STR;ENDLESS;Place;RTCM 3;" + std::string(1000, 'x') + "\r\n";
        if (!c.Send("SOURCETABLE 200 OK\r\nContent-Length: 2000000000\r\n\r\n"))
            return;
        while (!c.Stopping() && c.Send(lines)) {
        }
    });
    std::vector<MountpointInfo> list;
    const SourceTableTimings noPause{10000, 20000, 0};
    EXPECT_EQ(DownloadSourceTable(Local(), caster.Port(), SourceTableRequest(), list, noPause), GetMountpointsFailed);
    EXPECT_GT(list.size(), 0u);
    EXPECT_LE(list.size(), kMaxReplyBytes / 1000);
}

TEST(NtripSourceTableDownload, LongTableWithoutLengthStopsAtTheCycleLimit)
{
    // Without Content-Length at most six cycles of 2046 bytes are read; the
    // records received so far are kept and the result is a failure.
    std::string reply = "SOURCETABLE 200 OK\r\n\r\n";
    for (int i = 0; i < 2000; ++i)
        reply += "STR;M" + std::to_string(i) + ";Place;RTCM 3\r\n";
    reply += "ENDSOURCETABLE\r\n";
    ScriptedCaster caster([&reply](ScriptedCaster::Connection& c, const std::string&, int) { c.Send(reply); });
    std::vector<MountpointInfo> list;
    EXPECT_EQ(DownloadSourceTable(Local(), caster.Port(), SourceTableRequest(), list, kTimings), GetMountpointsFailed);
    EXPECT_GT(list.size(), 0u);
    EXPECT_LT(list.size(), 2000u);
}

TEST(NtripSourceTableDownload, BinaryGarbageThenCloseFails)
{
    std::string garbage;
    for (int i = 0; i < 20000; ++i)
        garbage += static_cast<char>((i * 7919) & 0xFF);
    ScriptedCaster caster([&garbage](ScriptedCaster::Connection& c, const std::string&, int) { c.Send(garbage); });
    std::vector<MountpointInfo> list;
    EXPECT_EQ(DownloadSourceTable(Local(), caster.Port(), SourceTableRequest(), list, kTimings), GetMountpointsFailed);
}

TEST(NtripSourceTableDownload, SilentCasterKeepsTheOldListAndTriesEveryFallback)
{
    ScriptedCaster caster([](ScriptedCaster::Connection& c, const std::string&, int) { c.HoldUntilClosed(); });
    std::vector<MountpointInfo> list(1);
    list[0].Name = u"OLD";
    EXPECT_EQ(RequestSourceTable(Local(), caster.Port(), list, kSilentTimings), GetMountpointsFailed);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Name, u"OLD");
    // The caster notes a request when it takes the connection, which may be
    // after the client has given that connection up.
    ASSERT_TRUE(caster.WaitForRequests(4, 10000));
    const std::vector<std::string> requests = caster.Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0], SourceTableRequest());
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(requests[i + 1], std::string(kSourceTableFallbacks[i])) << i;
}

TEST(NtripSourceTableDownload, ATricklingCasterEndsAtTheOverallBound)
{
    // A byte every 50 ms: each one would restart the receive time-out, and
    // the table alone takes over 20 s to come. The fetch, fall-backs
    // included, ends at its overall bound with the failure answer, and no
    // whole table came, so the old list stays.
    ScriptedCaster caster([](ScriptedCaster::Connection& c, const std::string&, int) {
        for (char byte : std::string(kTable)) {
            if (c.Stopping() || !c.Send(std::string(1, byte)))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        c.HoldUntilClosed();
    });
    SourceTableTimings timings = kTimings;
    timings.totalMs = 1000;
    std::vector<MountpointInfo> list(1);
    list[0].Name = u"OLD";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RequestSourceTable(Local(), caster.Port(), list, timings), GetMountpointsFailed);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Name, u"OLD");
}

TEST(NtripSourceTableDownload, SecondFallbackAnswered)
{
    ScriptedCaster caster([](ScriptedCaster::Connection& c, const std::string& request, int) {
        if (request.rfind("GET /FLEN0 HTTP/1.0", 0) == 0)
            c.Send(kTable);
        else
            c.Send("HTTP/1.0 400 Bad Request\r\n\r\n");
    });
    std::vector<MountpointInfo> list;
    EXPECT_EQ(RequestSourceTable(Local(), caster.Port(), list, kTimings), ErrorCodeSuccess);
    ExpectTwoRecords(list);
    EXPECT_EQ(caster.Requests().size(), 3u);
}

TEST(NtripSourceTableDownload, BadSettingsFailWithoutConnecting)
{
    ScriptedCaster caster([](ScriptedCaster::Connection& c, const std::string&, int) { c.Send(kTable); });
    struct Row {
        std::u16string server;
        int32_t port;
        ReceiverErrorCode download;
    };
    const Row rows[] = {
        {u"", caster.Port(), InvalidServerIP},
        {u"localhost", caster.Port(), InvalidServerIP},
        {u"caster.example", caster.Port(), InvalidServerIP},
        {u"127.0.0.1", 65536, InvalidServerPort},
        {u"127.0.0.1", -1, InvalidServerPort},
        {u"127.0.0.1", 0, InvalidServerPort},
        {u"127.0.0.0010", caster.Port(), InvalidServerIP},
        // The unspecified address would reach the caster on this machine.
        {u"0.0.0.0", caster.Port(), InvalidServerIP},
        {u"000.000.000.000", caster.Port(), InvalidServerIP},
        {u"0.0.0.00", caster.Port(), InvalidServerIP},
        {u"::ffff:0.0.0.0", caster.Port(), InvalidServerIP},
    };
    for (const Row& row : rows) {
        std::vector<MountpointInfo> list;
        EXPECT_EQ(DownloadSourceTable(row.server, row.port, SourceTableRequest(), list, kTimings), row.download);
        EXPECT_EQ(RequestSourceTable(row.server, row.port, list, kTimings), GetMountpointsFailed);
    }
    EXPECT_TRUE(caster.Requests().empty());
}

// The table comes from the host the address check read: "127.0.0.010" is
// 127.0.0.10, never 127.0.0.8 (the octal reading of the last part).
TEST(NtripSourceTableDownload, APartWithLeadingZerosIsDecimal)
{
    auto hosts = OnTwoLoopbackHosts<ScriptedCaster>([](const Poco::Net::SocketAddress& at) {
        return std::make_unique<ScriptedCaster>(
            [](ScriptedCaster::Connection& c, const std::string&, int) { c.Send(kTable); }, at);
    });
    std::vector<MountpointInfo> list;
    EXPECT_EQ(RequestSourceTable(u"127.0.0.010", hosts.Port(), list, kTimings), ErrorCodeSuccess);
    ExpectTwoRecords(list);
    EXPECT_EQ(hosts.ten->Requests().size(), 1u);
    EXPECT_TRUE(hosts.eight->Requests().empty());
}

TEST(NtripSourceTableDownload, RefusedConnectionEndsWithoutFallbacks)
{
    int32_t port = 0;
    {
        ScriptedCaster closed([](ScriptedCaster::Connection&, const std::string&, int) {});
        port = closed.Port();
    }
    std::vector<MountpointInfo> list;
    EXPECT_EQ(DownloadSourceTable(Local(), port, SourceTableRequest(), list, kTimings), CreateNetFailed);
    EXPECT_EQ(RequestSourceTable(Local(), port, list, kTimings), GetMountpointsFailed);
}

// ---------------------------------------------------------------------------
// Stops
// ---------------------------------------------------------------------------

// A stop ends the fetch at once as a failure: no fall-back follows and the
// list stays as it was (the record that had come whole is not taken). Left
// alone, a caster that sends its table a byte a second holds the fetch
// for its whole overall bound (60 s), and a host that never answers holds
// it for the connect time (60 s here). The stop is the calling worker's
// own (the default probe, as the caster screen's worker is stopped) or
// comes through a probe of the caller's.
TEST(NtripSourceTableStop, AStopEndsTheFetchAtOnceAsAFailureWithoutFallbacks)
{
    ScriptedCaster trickling([](ScriptedCaster::Connection& c, const std::string&, int) {
        if (c.Send("SOURCETABLE 200 OK\r\n\r\nSTR;WHOLE;Place;RTCM 3\r\n"))
            c.SendTrickling(kTable);
    });
    UnansweringHost unanswering;
    SourceTableTimings slowConnect = kTimings;
    slowConnect.connectMs = 60000;
    const struct {
        const char* legend;
        bool callersProbe;
        ScriptedCaster* caster;  // null: the host that never answers
    } cases[] = {
        {"trickling caster, the worker stopped", false, &trickling},
        {"trickling caster, the caller's probe", true, &trickling},
        {"unanswering host, the worker stopped", false, nullptr},
        {"unanswering host, the caller's probe", true, nullptr},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.legend);
        if (!k.caster && !unanswering.Ready()) {
            ADD_FAILURE() << "the unanswering host's queue could not be filled";
            continue;
        }
        const int32_t port = k.caster ? k.caster->Port() : unanswering.Port();
        const size_t requests = k.caster ? k.caster->Requests().size() : 0;
        std::vector<MountpointInfo> list(1);
        list[0].Name = u"OLD";
        std::atomic<bool> stopAsked{false};
        ReceiverErrorCode code = ErrorCodeSuccess;
        tessary::WorkerThread worker;
        ASSERT_TRUE(worker.Start([&] {
            if (!k.callersProbe) {
                code = RequestSourceTable(Local(), port, list, slowConnect);
                return;
            }
            code = RequestSourceTable(Local(), port, list, slowConnect, [&stopAsked](DWORD ms) {
                return tessary::test::WaitFor([&] { return stopAsked.load(); }, std::chrono::milliseconds(ms));
            });
        }));
        // At the caster: its table is coming. At the unanswering host the
        // connect may not have begun yet; the stop ends it either way.
        if (k.caster) {
            ASSERT_TRUE(k.caster->WaitForRequests(requests + 1, tessary::test::kDefaultWaitMs));
        }
        const auto stopped = std::chrono::steady_clock::now();
        if (k.callersProbe)
            stopAsked = true;
        else
            worker.RequestStop();
        EXPECT_EQ(WaitForSingleObject(worker.Handle(), 30000), WAIT_OBJECT_0);
        EXPECT_LT(MillisecondsSince(stopped), 15000);
        worker.Stop();
        EXPECT_EQ(code, GetMountpointsFailed);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].Name, u"OLD");
        if (k.caster) {
            // A fall-back would be the caster's next connection: it takes
            // one as soon as the client has left the trickle.
            EXPECT_FALSE(k.caster->WaitForRequests(requests + 2, 2000));
        }
    }
}
