// The Bluetooth forwarding server behind its host seam, on local socket
// pairs: the clients' rings, the send threads (chunks, wake-ups, stalled and
// vanished clients), the list, and the server's start, accept, cap, failure
// and end with the host mode set back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/forward/CBtConnection.h"
#include "app/forward/CBtConnectionList.h"
#include "app/forward/CBtRingBuffer.h"
#include "app/forward/CBtSerialServer.h"
#include "platform/registry.h"
#include "platform/stream_socket.h"
#include "tests/app/app_test_util.h"
#include "tests/support/Wait.h"

namespace {

using Bytes = std::vector<uint8_t>;
using tessary::SocketPairKind;

using tessary::test::WaitFor;

// Only digits and uppercase A to F count; everything else, spaces included, is skipped. Every
// second digit completes a byte, so "35 4D" gives 0x35 then 0x4D, and a trailing odd digit is
// dropped.
Bytes FromHex(const std::string& hex)
{
    Bytes out;
    unsigned value = 0;
    int digits = 0;
    for (char c : hex) {
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        if (d < 0)
            continue;
        value = value * 16 + static_cast<unsigned>(d);
        if (++digits == 2) {
            out.push_back(static_cast<uint8_t>(value));
            value = 0;
            digits = 0;
        }
    }
    return out;
}

// A frame of `length` (at least 4) bytes: its number (little-endian), then
// a pattern of that number.
Bytes Frame(uint32_t number, size_t length)
{
    Bytes frame(length);
    // Byte i past the first four is the low eight bits of number * 7 + i, so Frame(3, 6) is 03 00
    // 00 00 19 1A. A frame shorter than four bytes holds only the low bytes of its number.
    for (size_t i = 0; i < length; ++i)
        frame[i] = static_cast<uint8_t>(i < 4 ? number >> (8 * i) : number * 7 + i);
    return frame;
}

uint32_t FrameNumber(const uint8_t* frame)
{
    // The last byte is widened before its shift, so the top bit lands in an unsigned value.
    return frame[0] | frame[1] << 8 | frame[2] << 16 | static_cast<uint32_t>(frame[3]) << 24;
}

// The far end of a client's link.
class Peer {
public:
    // ok is false when the pair could not be made, and each test checks it before using either
    // end.
    explicit Peer(SocketPairKind kind = SocketPairKind::Stream) { ok = tessary::CreateSocketPair(kind, near, far); }
    ~Peer()
    {
        tessary::CloseDescriptor(far);
        tessary::CloseDescriptor(near);  // only when the test kept it
    }
    // The near end goes to a connection, which closes it.
    int Hand()
    {
        // near is set to -1 so that the destructor leaves the handed end to the connection that
        // now owns it.
        const int fd = near;
        near = -1;
        return fd;
    }
    // One read: what is there within `ms` (bytes that are on their way come
    // well within the default); -1 at end of stream.
    long Read(Bytes& into, int ms = 10000)
    {
        uint8_t buffer[4096];
        // Only bytes that arrived are appended; the result is passed on unchanged, so a negative
        // value still signals the end of stream.
        const long n = tessary::ReceiveSome(far, buffer, sizeof(buffer), ms);
        if (n > 0)
            into.insert(into.end(), buffer, buffer + n);
        return n;
    }
    // Reads until `length` bytes are there (bounded).
    bool ReadUntil(Bytes& into, size_t length)
    {
        // Reads in 200 ms steps for at most 10 seconds. An end of stream before `length` bytes
        // stops the wait and gives false, and a read may append bytes beyond `length`.
        bool failed = false;
        WaitFor(
            [&] {
                if (into.size() >= length)
                    return true;
                failed = Read(into, 200) < 0;
                return failed;
            },
            std::chrono::seconds(10),
            [] {});
        return !failed && into.size() >= length;
    }
    // True when the near end was closed or shut down.
    bool SeesEnd()
    {
        Bytes ignored;
        // Discards whatever still arrives and keeps reading until a read reports end of stream,
        // for at most 10 seconds.
        return WaitFor([&] { return Read(ignored, 200) < 0; }, std::chrono::seconds(10), [] {});
    }

    bool ok = false;
    int near = -1;
    int far = -1;
};

// A connection over `peer`'s near end, started and listed; null when its
// send thread could not start.
CBtConnection* Attach(CBtConnectionList& list, Peer& peer)
{
    // Once added, the list owns the connection; when Start fails, the unique_ptr destroys it here
    // instead.
    auto connection = std::make_unique<CBtConnection>(peer.Hand(), &list);
    CBtConnection* attached = connection.get();
    if (!connection->Start())
        return nullptr;
    list.Add(std::move(connection));
    return attached;
}

// ---------------------------------------------------------------------------
// Ring

TEST(BtRingBuffer, WritesAllOrNothingAndCountsFreeSpaceAcrossTheEnd)
{
    // Traced on a ring of 8: after 6 bytes are written and read, the next write starts at slot 6.
    // Five bytes then fill slots 6, 7, 0, 1 and 2 and leave 3 free, so 4 bytes are refused whole,
    // 3 fill the ring, and a read of 8 returns all eight.
    CBtRingBuffer ring(8);
    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t out[8] = {};
    const struct {
        const char* step;
        bool write;
        uint32_t n;
        uint32_t result;
    } steps[] = {
        {"write 6", true, 6, 6},
        {"read 6", false, 6, 6},
        {"write 5 across the end", true, 5, 5},
        {"write 4 into 3 free", true, 4, 0},
        {"write 3 into 3 free", true, 3, 3},
        {"read all", false, 8, 8},
        {"read empty", false, 4, 0},
        {"write nothing", true, 0, 0},
        {"write 9 > size", true, 9, 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        // Write and Read each return the count they moved, which is 0 for a refused write or an
        // empty ring.
        EXPECT_EQ(s.write ? ring.Write(data, s.n) : ring.Read(out, s.n), s.result);
    }
    // The last read gave the five bytes written across the end, then three.
    const uint8_t expected[8] = {1, 2, 3, 4, 5, 1, 2, 3};
    EXPECT_EQ(Bytes(out, out + 8), Bytes(expected, expected + 8));
    // A requested size of 5 is rounded up to 8.
    EXPECT_EQ(CBtRingBuffer(5).Size(), 8u) << "sizes are powers of two";
}

TEST(BtRingBuffer, CountsWrapPastTwoToThe32WithoutLoss)
{
    // Counts start 5 below 2^32: every write and read below crosses or follows the wrap.
    CBtRingBuffer ring(16, 0xFFFFFFFBu);
    Bytes sent, received;
    uint8_t next = 0;
    for (int round = 0; round < 40; ++round) {
        // n runs 1, 6, 11, 3 and so on, never above 13, so every piece fits the 16-byte ring.
        // After the first two pieces (7 bytes), the counts have already passed 2^32.
        const uint32_t n = 1 + static_cast<uint32_t>(round * 5) % 13;
        Bytes piece(n);
        for (uint8_t& b : piece)
            b = next++;
        ASSERT_EQ(ring.Write(piece.data(), n), n) << round;
        sent.insert(sent.end(), piece.begin(), piece.end());
        // Each piece is read out straight away, so the ring holds exactly the piece just written.
        EXPECT_EQ(ring.Held(), n);
        uint8_t out[16];
        // Asking for 16 bytes returns only the n that are held.
        ASSERT_EQ(ring.Read(out, 16), n);
        received.insert(received.end(), out, out + n);
    }
    EXPECT_EQ(received, sent);
    EXPECT_EQ(ring.Free(), 16u);
}

// ---------------------------------------------------------------------------
// Connections and the list

TEST(BtConnectionList, BroadcastWithoutClientGivesFalseAndStoresNothing)
{
    CBtConnectionList list;
    const Bytes early = Frame(1, 10), later = Frame(2, 12);
    // With an empty list, Broadcast reports false.
    EXPECT_FALSE(list.Broadcast(early.data(), static_cast<uint32_t>(early.size())));

    Peer peer;
    ASSERT_TRUE(peer.ok);
    ASSERT_NE(Attach(list, peer), nullptr);
    EXPECT_TRUE(list.Broadcast(later.data(), static_cast<uint32_t>(later.size())));
    Bytes got;
    ASSERT_TRUE(peer.ReadUntil(got, later.size()));
    EXPECT_EQ(got, later) << "the frame broadcast before the client came was not kept";
}

TEST(BtConnection, AFrameOf129BytesGoesOutAsSendsOf128And1)
{
    CBtConnectionList list;
    Peer peer(SocketPairKind::SeqPacket);  // every send arrives as one record
    ASSERT_TRUE(peer.ok);
    ASSERT_NE(Attach(list, peer), nullptr);
    const Bytes frame = Frame(3, 129);
    ASSERT_TRUE(list.Broadcast(frame.data(), 129));
    Bytes first, second;
    // The first send carries 128 bytes and the next carries the remaining 1, so a single send is
    // capped at 128 bytes.
    ASSERT_EQ(peer.Read(first), 128);
    ASSERT_EQ(peer.Read(second), 1);
    first.insert(first.end(), second.begin(), second.end());
    EXPECT_EQ(first, frame);
}

TEST(BtConnection, EveryFrameWrittenWhileTheSenderFallsAsleepIsSent)
{
    // One small frame at a time, each written just as the send thread goes
    // back to sleep after the last one: a lost wake-up leaves a frame behind
    // and the bounded read fails.
    CBtConnectionList list;
    Peer peer;
    ASSERT_TRUE(peer.ok);
    ASSERT_NE(Attach(list, peer), nullptr);
    Bytes got, sent;
    for (uint32_t i = 0; i < 500; ++i) {
        // Lengths run from 1 to 5, and each frame is read in full before the next one is
        // broadcast.
        const Bytes frame = Frame(i, 1 + i % 5);
        sent.insert(sent.end(), frame.begin(), frame.end());
        ASSERT_TRUE(list.Broadcast(frame.data(), static_cast<uint32_t>(frame.size())));
        ASSERT_TRUE(peer.ReadUntil(got, sent.size())) << "frame " << i;
    }
    EXPECT_EQ(got, sent);
}

TEST(BtConnection, AStalledClientLosesWholeFramesAloneWhileAnotherGetsAllInOrder)
{
    CBtConnectionList list;
    Peer stalled, reading;
    ASSERT_TRUE(stalled.ok && reading.ok);
    // Both clients share one list; the stalled client's far end is not read until the loop is
    // over.
    CBtConnection* stalledConnection = Attach(list, stalled);
    CBtConnection* readingConnection = Attach(list, reading);
    ASSERT_TRUE(stalledConnection && readingConnection);

    constexpr size_t kFrame = 200;
    Bytes sent, got;
    uint32_t frames = 0;
    uint32_t afterDrop = 0;
    // Until the stalled client's socket and ring are full, and 50 frames more.
    while (afterDrop < 50) {
        ASSERT_LT(frames, 20000u) << "the stalled client never filled up";
        const Bytes frame = Frame(frames++, kFrame);
        sent.insert(sent.end(), frame.begin(), frame.end());
        ASSERT_TRUE(list.Broadcast(frame.data(), kFrame));
        // The reading client must receive each frame before the next one is broadcast, so it never
        // falls behind while the other client fills up.
        ASSERT_TRUE(reading.ReadUntil(got, sent.size())) << "the reading client fell behind at frame " << frames;
        // Its ring must also be empty before the loop goes on, which keeps its Dropped count at 0
        // for the check below.
        ASSERT_TRUE(WaitFor([&] { return readingConnection->Held() == 0; }));
        // Once the stalled client has dropped something, 50 more frames are broadcast, so both
        // dropped frames and frames that fit again show up.
        if (stalledConnection->Dropped() > 0)
            ++afterDrop;
    }
    EXPECT_EQ(got, sent) << "the reading client got every frame, in order";
    EXPECT_EQ(readingConnection->Dropped(), 0u);
    EXPECT_LE(stalledConnection->Held(), CBtConnection::kRingSize);

    // What the stalled client finally reads: whole frames in order, each
    // frame either there whole or dropped (a frame that did not fit while its
    // send thread lagged is dropped too; later ones may fit again).
    const uint64_t dropped = stalledConnection->Dropped();
    // Every frame that was not dropped waits as 200 bytes in the stalled client's socket or ring;
    // for example, 1000 frames with 300 dropped leave 140000 bytes to read.
    const size_t kept = (frames - dropped) * kFrame;
    Bytes late;
    ASSERT_TRUE(stalled.ReadUntil(late, kept));
    ASSERT_EQ(late.size(), kept);
    int64_t previous = -1;
    // Frame numbers must rise strictly, and each 200-byte slice must equal a fresh frame of that
    // number, so a split or repeated frame fails here.
    for (size_t at = 0; at < late.size(); at += kFrame) {
        const uint32_t number = FrameNumber(&late[at]);
        ASSERT_GT(static_cast<int64_t>(number), previous) << "in order, no repeats";
        ASSERT_EQ(Bytes(late.begin() + at, late.begin() + at + kFrame), Frame(number, kFrame)) << "whole";
        previous = number;
    }
    // A stalled client stays in the list; only a client whose far end closed leaves it.
    EXPECT_EQ(list.Count(), 2u);
}

TEST(BtConnectionList, AClientThatGoesAwayLeavesTheListAndTheNextBroadcastMissesIt)
{
    CBtConnectionList list;
    Peer leaving, staying;
    ASSERT_TRUE(leaving.ok && staying.ok);
    ASSERT_NE(Attach(list, leaving), nullptr);
    ASSERT_NE(Attach(list, staying), nullptr);
    ASSERT_EQ(list.Count(), 2u);
    // Idle: nothing was ever sent; the send thread sleeps and still sees it go.
    tessary::CloseDescriptor(leaving.far);
    // far is set to -1 so the destructor does not close the end again. The close itself is what
    // the idle send thread has to notice.
    leaving.far = -1;
    ASSERT_TRUE(WaitFor([&] { return list.Count() == 1; })) << "the vanished client left the list";

    const Bytes frame = Frame(9, 30);
    EXPECT_TRUE(list.Broadcast(frame.data(), 30));
    Bytes got;
    ASSERT_TRUE(staying.ReadUntil(got, 30));
    EXPECT_EQ(got, frame);

    // The last one goes while busy: a broadcast without anyone gives false.
    tessary::CloseDescriptor(staying.far);
    staying.far = -1;
    ASSERT_TRUE(WaitFor([&] { return list.Count() == 0; }));
    // With the list empty again, Broadcast gives false.
    EXPECT_FALSE(list.Broadcast(frame.data(), 30));
}

TEST(BtConnectionList, CloseAllEndsEverySendThreadAndClosesTheLinks)
{
    CBtConnectionList list;
    Peer one, two;
    ASSERT_TRUE(one.ok && two.ok);
    ASSERT_NE(Attach(list, one), nullptr);
    ASSERT_NE(Attach(list, two), nullptr);
    list.CloseAll();  // returns once both send threads ended
    EXPECT_EQ(list.Count(), 0u);
    // Each far end then reads end of stream, which shows that the links were closed.
    EXPECT_TRUE(one.SeesEnd());
    EXPECT_TRUE(two.SeesEnd());
}

TEST(BtConnectionList, CloseAllEndsASendThreadThatWaitsOnAClientReadingNothing)
{
    CBtConnectionList list;
    Peer stalled;
    ASSERT_TRUE(stalled.ok);
    CBtConnection* connection = Attach(list, stalled);
    ASSERT_NE(connection, nullptr);
    // Frames until the socket takes nothing and the ring is full: the send
    // thread waits to write and the ring holds what it could not send.
    const Bytes frame = Frame(1, 1000);
    // Broadcasts 1000-byte frames until the first drop, which shows that the unread socket and the
    // ring no longer take a frame.
    for (int sent = 0; connection->Dropped() == 0; ++sent) {
        ASSERT_LT(sent, 100000) << "the client never filled up";
        list.Broadcast(frame.data(), static_cast<uint32_t>(frame.size()));
    }
    EXPECT_GT(connection->Held(), 0u);

    std::atomic<bool> closed{false};
    // CloseAll runs on its own thread so the test can wait on it with a time limit.
    std::thread closer([&] {
        list.CloseAll();
        closed = true;
    });
    EXPECT_TRUE(WaitFor([&] { return closed.load(); })) << "the close waited for the client";
    // A close that waits for the client ends once the client reads.
    Bytes ignored;
    // Drains the far end until the close returns or the stream ends, so a close held up by the
    // unread socket can finish and the join below returns.
    WaitFor([&] { return closed.load() || stalled.Read(ignored, 200) < 0; });
    closer.join();
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_TRUE(stalled.SeesEnd());
}

TEST(BtConnection, StartsOnceAndNotAfterItWasClosed)
{
    CBtConnectionList list;
    Peer closedFirst, started;
    ASSERT_TRUE(closedFirst.ok && started.ok);
    {
        // Closing before Start makes Start refuse; the destructor then has no send thread to wait
        // for, and the far end sees the end.
        CBtConnection connection(closedFirst.Hand(), &list);
        connection.Close();
        EXPECT_FALSE(connection.Start()) << "closed before its start";
    }  // nothing to wait for
    EXPECT_TRUE(closedFirst.SeesEnd());

    CBtConnection connection(started.Hand(), &list);
    EXPECT_TRUE(connection.Start());
    // After the second Start is refused, the first one's thread still sends what Write puts in,
    // and Write reports all 10 bytes as taken.
    EXPECT_FALSE(connection.Start()) << "a second start";
    const Bytes frame = Frame(2, 10);
    EXPECT_EQ(connection.Write(frame.data(), 10), 10u);
    Bytes got;
    ASSERT_TRUE(started.ReadUntil(got, 10));
    EXPECT_EQ(got, frame);
}

// ---------------------------------------------------------------------------
// The server over a fake host

// What the fake host saw, kept beyond the host's life.
struct HostRecord {
    // One mutex guards every field, because Accept runs on the server's thread while the test
    // reads and changes the record.
    std::mutex lock;
    std::condition_variable changed;
    std::deque<int> pending;  // accepted clients waiting for Accept
    // ReadHostMode and SetHostMode return this value, so false makes both report failure.
    bool adapter = true;
    uint32_t mode = tessary::bt::kHostConnectable;
    // Every mode that was set, in order, so the test sees both the change at creation and the
    // restore at the end.
    std::vector<uint32_t> modesSet;
    // Any value other than kHostOk makes Listen return it and register nothing.
    int listenResult = tessary::bt::kHostOk;
    uint8_t channel = 5;
    Bytes registered;
    tessary::bt::LinkSecurity security = tessary::bt::LinkSecurity::Encrypted;
    bool closed = false;
    // Counts every Listen call, failed ones included.
    int listens = 0;
};

class FakeHost : public tessary::bt::BtServiceHost {
public:
    explicit FakeHost(std::shared_ptr<HostRecord> record) : r_(std::move(record)) {}
    bool ReadHostMode(uint32_t& mode) override
    {
        std::lock_guard<std::mutex> lock(r_->lock);
        mode = r_->mode;
        return r_->adapter;
    }
    bool SetHostMode(uint32_t mode) override
    {
        std::lock_guard<std::mutex> lock(r_->lock);
        r_->modesSet.push_back(mode);
        r_->mode = mode;
        return r_->adapter;
    }
    // The requested security is stored even when Listen fails. On success, the registered copy is
    // the record with the channel placed at `offset`.
    int Listen(const uint8_t* record, size_t length, size_t offset, tessary::bt::LinkSecurity security) override
    {
        std::lock_guard<std::mutex> lock(r_->lock);
        ++r_->listens;
        r_->security = security;
        if (r_->listenResult != tessary::bt::kHostOk)
            return r_->listenResult;
        r_->registered = tessary::bt::RecordWithChannel(record, length, offset, r_->channel);
        return tessary::bt::kHostOk;
    }
    int Accept(int& socket) override
    {
        std::unique_lock<std::mutex> lock(r_->lock);
        // Blocks the server's accept thread until the host is closed or a client waits. closed is
        // checked first, so clients still pending at the close are never handed out.
        r_->changed.wait(lock, [this] { return r_->closed || !r_->pending.empty(); });
        if (r_->closed)
            return tessary::bt::kHostClosed;
        socket = r_->pending.front();
        r_->pending.pop_front();
        return tessary::bt::kHostOk;
    }
    void Close() override
    {
        std::lock_guard<std::mutex> lock(r_->lock);
        r_->closed = true;
        r_->registered.clear();  // withdrawn
        // This wakes a blocked Accept so that it returns kHostClosed.
        r_->changed.notify_all();
    }

private:
    std::shared_ptr<HostRecord> r_;
};

class BtServer : public ::testing::Test {
protected:
    // Each server gets its own host object over the shared record, so the record stays readable
    // after the server is reset.
    std::unique_ptr<CBtSerialServer> Make(CBtSerialServer::Settings settings = {})
    {
        return std::make_unique<CBtSerialServer>(
            std::make_unique<FakeHost>(host), list, settings, [this](const std::u16string& text) {
                // The log callback can run on the server's thread, hence the lock.
                std::lock_guard<std::mutex> lock(logLock);
                log.push_back(text);
            });
    }
    // A client connects: the near end waits for Accept.
    void Connect(Peer& peer)
    {
        // Hand gives the near end to the host's queue, and the server receives it from Accept.
        std::lock_guard<std::mutex> lock(host->lock);
        host->pending.push_back(peer.Hand());
        host->changed.notify_all();
    }
    size_t LogLines()
    {
        std::lock_guard<std::mutex> lock(logLock);
        return log.size();
    }

    std::shared_ptr<HostRecord> host = std::make_shared<HostRecord>();
    CBtConnectionList list;
    std::mutex logLock;
    std::vector<std::u16string> log;
};

// The record as laid out for the serial-port service, written out by hand.
const char* const kRecordHex = "35 4D 09 00 01 35 11 1C 00 00 11 01 00 00 10 00 80 00 00 80 5F 9B 34 FB"
                               " 09 00 04 35 0C 35 03 19 01 00 35 05 19 00 03 08 1A"
                               " 09 00 06 35 09 09 65 6E 09 00 6A 09 01 00"
                               " 09 00 09 35 08 35 06 19 11 05 09 01 00"
                               " 09 01 00 25 06 53 65 72 69 61 6C";

TEST_F(BtServer, RegistersTheSerialPortRecordWithTheBoundChannelAtByte40)
{
    // These bytes are compared whole against the server's record and must number 79.
    const Bytes table = FromHex(kRecordHex);
    ASSERT_EQ(table.size(), 79u);
    EXPECT_EQ(Bytes(CBtSerialServer::kServiceRecord, CBtSerialServer::kServiceRecord + 79), table);
    EXPECT_EQ(table[40], 0x1A) << "the stored channel is a placeholder";
    // Profile descriptor 0x1105, version 0x0100.
    EXPECT_EQ(Bytes(table.begin() + 62, table.begin() + 68), FromHex("19 11 05 09 01 00"));

    // The bound channel 7 must replace byte 40 of the record and nothing else.
    host->channel = 7;
    auto server = Make();
    ASSERT_TRUE(server->Start());
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> lock(host->lock);
        return !host->registered.empty();
    }));
    Bytes expected = table;
    expected[40] = 7;
    {
        std::lock_guard<std::mutex> lock(host->lock);
        EXPECT_EQ(host->registered, expected);
        EXPECT_EQ(host->security, tessary::bt::LinkSecurity::Lowest) << "the default link security";
    }
    // Destroying the server closes the host, which withdraws the record.
    server.reset();
    std::lock_guard<std::mutex> lock(host->lock);
    EXPECT_TRUE(host->closed);
    EXPECT_TRUE(host->registered.empty()) << "withdrawn at the end";
}

TEST_F(BtServer, StartsOnceAndServesEveryAcceptedClient)
{
    auto server = Make();
    EXPECT_TRUE(server->Start());
    EXPECT_FALSE(server->Start()) << "a second start gives false";
    Peer one, two;
    ASSERT_TRUE(one.ok && two.ok);
    Connect(one);
    Connect(two);
    ASSERT_TRUE(WaitFor([&] { return list.Count() == 2; }));
    const Bytes frame = Frame(4, 60);
    EXPECT_TRUE(server->Broadcast(frame.data(), 60));
    for (Peer* p : {&one, &two}) {
        Bytes got;
        ASSERT_TRUE(p->ReadUntil(got, 60));
        EXPECT_EQ(got, frame);
    }
    {
        std::lock_guard<std::mutex> lock(host->lock);
        // A single Listen call served both clients.
        EXPECT_EQ(host->listens, 1);
    }
    // The end: every client's link closes, the accept loop ends.
    server.reset();
    EXPECT_TRUE(one.SeesEnd());
    EXPECT_TRUE(two.SeesEnd());
    EXPECT_EQ(list.Count(), 0u);
}

TEST_F(BtServer, AClientBeyondTheCapIsClosedAtOnce)
{
    CBtSerialServer::Settings settings;
    // With a cap of one client, the second accepted link is closed and never listed.
    settings.maxClients = 1;
    auto server = Make(settings);
    ASSERT_TRUE(server->Start());
    Peer first, second;
    ASSERT_TRUE(first.ok && second.ok);
    Connect(first);
    ASSERT_TRUE(WaitFor([&] { return list.Count() == 1; }));
    Connect(second);
    EXPECT_TRUE(second.SeesEnd()) << "over the cap: closed";
    EXPECT_EQ(list.Count(), 1u);
    const Bytes frame = Frame(5, 20);
    // Broadcast still succeeds with the one listed client.
    EXPECT_TRUE(server->Broadcast(frame.data(), 20));
    Bytes got;
    ASSERT_TRUE(first.ReadUntil(got, 20));
    EXPECT_EQ(got, frame);
}

TEST_F(BtServer, KeepsTheHostModeFoundAtCreationAndSetsItBack)
{
    // The server sets the host discoverable at creation and, at its end, sets back the mode it
    // found. When the found mode is already discoverable, nothing is set at the end.
    const struct {
        const char* legend;
        uint32_t found;
        std::vector<uint32_t> set;  // at creation, at the end
    } cases[] = {
        {"connectable", tessary::bt::kHostConnectable, {2, 1}},
        {"off", tessary::bt::kHostOff, {2, 0}},
        {"discoverable already", tessary::bt::kHostDiscoverable, {2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        // Each case uses a fresh record, because Make gives the server a host over the current
        // one.
        host = std::make_shared<HostRecord>();
        host->mode = c.found;
        auto server = Make();
        // HostModeAtCreation reports the mode that was read before the server changed it.
        EXPECT_EQ(server->HostModeAtCreation(), c.found);
        EXPECT_EQ(host->mode, tessary::bt::kHostDiscoverable);
        server.reset();
        EXPECT_EQ(host->modesSet, c.set);
        EXPECT_EQ(host->mode, c.found);
    }
    // Without an adapter the mode is neither set nor restored.
    host = std::make_shared<HostRecord>();
    // With no adapter, ReadHostMode fails and the server sets no mode.
    host->adapter = false;
    Make().reset();
    EXPECT_TRUE(host->modesSet.empty());
}

TEST_F(BtServer, AFailedListenEndsTheServerThreadAndIsLogged)
{
    const struct {
        const char* legend;
        int error;
    } cases[] = {{"no adapter", tessary::bt::kNoAdapter}, {"registration refused", tessary::bt::kRegisterFailed}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        host = std::make_shared<HostRecord>();
        // Listen fails on the server thread with this case's error.
        host->listenResult = c.error;
        const size_t before = LogLines();
        auto server = Make();
        ASSERT_TRUE(server->Start());
        // Result stays -1 until the server thread has an outcome, so this waits for the thread's
        // failure.
        ASSERT_TRUE(WaitFor([&] { return server->Result() != -1; }));
        EXPECT_EQ(server->Result(), c.error);
        EXPECT_EQ(LogLines(), before + 1);
        // A server whose thread ended in failure refuses both Start and Broadcast.
        EXPECT_FALSE(server->Start()) << "not started again";
        const Bytes frame = Frame(6, 10);
        EXPECT_FALSE(server->Broadcast(frame.data(), 10));
    }
}

TEST(BtServerSettings, LinkSecurityAndClientCapComeFromTheRegistryWithSafeDefaults)
{
    // The test gets a registry store of its own, so the first read finds no values.
    AppFolder folder;
    const std::u16string key = u"Software\\Tessary\\Kestrun\\Bluetooth";
    CBtSerialServer::Settings s = CBtSerialServer::ReadSettings();
    // With no values present, the security is Lowest and the cap is 16.
    EXPECT_EQ(s.security, tessary::bt::LinkSecurity::Lowest);
    EXPECT_EQ(s.maxClients, 16u);
    const struct {
        DWORD security;
        DWORD maxClients;
        tessary::bt::LinkSecurity expected;
    } cases[] = {{1, 4, tessary::bt::LinkSecurity::Encrypted},
                 {0, 2, tessary::bt::LinkSecurity::Lowest},
                 {7, 16, tessary::bt::LinkSecurity::Lowest}};
    // Security 1 gives Encrypted, while 0 and an unknown 7 fall back to Lowest; MaxClients is
    // taken as written.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.security);
        ASSERT_EQ(tessary::RegPutDword(HKEY_LOCAL_MACHINE, key, u"Security", c.security), ERROR_SUCCESS);
        ASSERT_EQ(tessary::RegPutDword(HKEY_LOCAL_MACHINE, key, u"MaxClients", c.maxClients), ERROR_SUCCESS);
        s = CBtSerialServer::ReadSettings();
        EXPECT_EQ(s.security, c.expected);
        EXPECT_EQ(s.maxClients, c.maxClients);
    }
}

TEST_F(BtServer, TheProcessServerIsMadeWithTheFirstFrameAndNotAgainAfterItsEnd)
{
    AppFolder folder;  // the settings' registry
    // Clears the process-wide server state so this test starts with no instance.
    CBtSerialServer::ResetForTests();
    int made = 0;
    // The factory counts how often a host is made, which shows the instance being made only once.
    CBtSerialServer::SetHostFactory([&] {
        ++made;
        return std::make_unique<FakeHost>(host);
    });
    const Bytes frame = Frame(8, 16);
    // The first ForwardFrame creates and starts the process server, but there is no client to send
    // to yet.
    EXPECT_FALSE(CBtSerialServer::ForwardFrame(frame.data(), 16)) << "no client yet";
    EXPECT_EQ(made, 1);
    ASSERT_NE(CBtSerialServer::GetInstance(), nullptr);
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> lock(host->lock);
        return host->listens == 1;
    })) << "started by the first frame";
    Peer peer;
    ASSERT_TRUE(peer.ok);
    Connect(peer);
    // The process server uses the process-wide connection list, not the fixture's list.
    ASSERT_TRUE(WaitFor([] { return CBtConnectionList::GetInstance().Count() == 1; }));
    EXPECT_TRUE(CBtSerialServer::ForwardFrame(frame.data(), 16));
    Bytes got;
    ASSERT_TRUE(peer.ReadUntil(got, 16));
    EXPECT_EQ(got, frame);

    // After DestroyInstance, the client's link is closed, no instance exists, and ForwardFrame
    // neither sends nor makes a new server.
    CBtSerialServer::DestroyInstance();
    EXPECT_TRUE(peer.SeesEnd());
    EXPECT_EQ(CBtSerialServer::GetInstance(), nullptr);
    EXPECT_FALSE(CBtSerialServer::ForwardFrame(frame.data(), 16));
    EXPECT_EQ(made, 1) << "not made again after the end";
    // The factory and the state are cleared so later tests build their servers without it.
    CBtSerialServer::SetHostFactory(nullptr);
    CBtSerialServer::ResetForTests();
}

}  // namespace
