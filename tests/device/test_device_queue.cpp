// The command queue: cutting plain data into records, the delay cap, order
// and storage of a drain, and the correction backlog: joining, records with
// a delay of their own, its bound in the port's time and what goes before
// the autonomous commands.
#include <cstring>

#include <gtest/gtest.h>

#include "engine/Em_MnfctrGeneric.h"
#include "engine/maker/Em_MnfctrTremo.h"
#include "service/EmGnss_CommandQueue.h"

using Tessary2011::VnDevice::EmGnss_CommandQueue;
using Tessary2011::VnParse::_STR_CMD;

namespace {

std::vector<BYTE> Pattern(size_t n)
{
    std::vector<BYTE> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<BYTE>(i * 7 + 3);
    return bytes;
}

_STR_CMD Record(BYTE tag, DWORD delay = 50, DWORD length = 1)
{
    _STR_CMD r{};
    r.data[0] = tag;
    r.delay = delay;
    r.length = length;
    return r;
}

}  // namespace

TEST(DeviceQueueSplit, DataIsCutIntoRecordsOf512Bytes)
{
    struct Case {
        const char* legend;
        DWORD length;
        std::vector<DWORD> pieces;
    } cases[] = {
        {"one byte", 1, {1}},
        {"exactly one record", 512, {512}},
        {"one byte over", 513, {512, 1}},
        {"two records", 1024, {512, 512}},
        {"two records and one byte", 1025, {512, 512, 1}},
        {"uneven tail", 1500, {512, 512, 476}},
    };
    for (const auto& c : cases) {
        auto data = Pattern(c.length);
        auto records = EmGnss_CommandQueue::Split(data.data(), c.length);
        ASSERT_EQ(records.size(), c.pieces.size()) << c.legend;
        size_t offset = 0;
        for (size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].length, c.pieces[i]) << c.legend << " record " << i;
            EXPECT_EQ(records[i].delay, 100u) << c.legend;
            EXPECT_EQ(0, std::memcmp(records[i].data, data.data() + offset, records[i].length)) << c.legend;
            for (size_t k = records[i].length; k < sizeof records[i].data; ++k) {
                ASSERT_EQ(records[i].data[k], 0) << c.legend << ": unused bytes are zero";
            }
            offset += records[i].length;
        }
        EXPECT_EQ(offset, c.length) << c.legend;
    }
    BYTE one = 1;
    EXPECT_TRUE(EmGnss_CommandQueue::Split(nullptr, 10).empty());
    EXPECT_TRUE(EmGnss_CommandQueue::Split(&one, 0).empty());
}

TEST(DeviceQueueSplit, DelayIsCappedAt3000AndLengthAt512)
{
    struct Case {
        DWORD delay;
        DWORD waited;
    } delays[] = {{0, 0}, {10, 10}, {2999, 2999}, {3000, 3000}, {3001, 3000}, {10000, 3000}, {0xFFFFFFFFu, 3000}};
    for (const auto& c : delays)
        EXPECT_EQ(EmGnss_CommandQueue::CappedDelay(Record(1, c.delay)), c.waited) << c.delay;
    EXPECT_EQ(EmGnss_CommandQueue::ValidLength(Record(1, 0, 512)), 512u);
    EXPECT_EQ(EmGnss_CommandQueue::ValidLength(Record(1, 0, 513)), 512u);  // never past the data array
    EXPECT_EQ(EmGnss_CommandQueue::ValidLength(Record(1, 0, 0)), 0u);
}

TEST(DeviceQueueDrain, TakeAllKeepsOrderAndEmptiesTheQueue)
{
    EmGnss_CommandQueue queue;
    queue.Append({Record(1), Record(2)});
    queue.Append({});
    queue.Append({Record(3)});
    auto taken = queue.TakeAll();
    ASSERT_EQ(taken.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(taken[i].data[0], i + 1);
    EXPECT_EQ(queue.Size(), 0u);
    EXPECT_TRUE(queue.TakeAll().empty());
}

TEST(DeviceQueueDrain, StorageIsKeptUpTo40RecordsAndReleasedBeyond)
{
    EmGnss_CommandQueue queue;
    queue.Append(std::vector<_STR_CMD>(30, Record(1)));
    size_t kept = queue.Capacity();
    ASSERT_GE(kept, 30u);
    ASSERT_LE(kept, 40u);
    queue.TakeAll();
    EXPECT_EQ(queue.Capacity(), kept);
    queue.Append(std::vector<_STR_CMD>(41, Record(2)));
    queue.TakeAll();
    EXPECT_EQ(queue.Capacity(), 0u);
}

// The port time of one record, as the port needs it, worked by hand: its
// time on the wire at 10 bits a byte (512 bytes at 9600 baud: 5120 bits,
// 533.333 ms; at 115200 baud 44.444 ms), or its delay (at most 3000 ms) when
// that is longer: a command's, and a correction's own (a 64-byte VD frame
// with 10 ms: 5.556 ms on the wire at 115200 baud, 66.667 ms at 9600). Plain
// corrections count their time on the wire only.
TEST(DeviceQueueDrain, ARecordsPortTimeIsItsDelayOrItsTimeOnTheWire)
{
    using Kind = EmGnss_CommandQueue::Kind;
    struct Case {
        const char* legend;
        Kind kind;
        DWORD delay;
        DWORD length;
        DWORD baud;
        uint64_t us;
    } cases[] = {
        {"a command's delay when longer", Kind::Command, 50, 20, 9600, 50000},
        {"a command's delay is capped", Kind::Command, 10000, 20, 9600, 3000000},
        {"a long command's time on the wire at 9600", Kind::Command, 100, 512, 9600, 533333},
        {"the same command's delay at 115200", Kind::Command, 100, 512, 115200, 100000},
        {"a command without delay: its time on the wire", Kind::Command, 0, 512, 115200, 44444},
        {"a capped delay against a longer time on the wire", Kind::Command, 10000, 512, 1200, 4266666},
        {"a command without bytes or delay", Kind::Command, 0, 0, 9600, 0},
        {"plain corrections at 9600", Kind::Correction, 100, 512, 9600, 533333},
        {"plain corrections at 115200", Kind::Correction, 100, 512, 115200, 44444},
        {"a frame's own delay when longer", Kind::Correction, 10, 64, 115200, 10000},
        {"a frame's wire time when longer", Kind::Correction, 10, 64, 9600, 66666},
        {"an own delay is capped as well", Kind::Correction, 10000, 10, 115200, 3000000},
        {"an unknown baud counts as 9600", Kind::Correction, 100, 96, 0, 100000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EmGnss_CommandQueue::RecordTimeUs(Record(1, c.delay, c.length), c.kind, c.baud), c.us) << c.legend;
}

// What a drain waits for: queued records of both kinds and the record the
// writer took last, until it is done with it or finds nothing more. At 9600
// baud: commands of 50 and 10000 ms (3000), a 512-byte correction (533.333
// ms) and one promoted before them (20 bytes, 20.833 ms).
TEST(DeviceQueueDrain, PendingTimeCountsTheRecordInHandUntilTheWriterIsDone)
{
    EmGnss_CommandQueue queue;
    EXPECT_TRUE(queue.Drained());
    EXPECT_EQ(queue.PendingTimeUs(9600), 0u);
    queue.AppendCorrections({Record(50, 100, 20)}, 1u << 20);
    queue.PromoteCorrections(1u << 20);
    queue.Append({Record(1, 50), Record(2, 10000)});
    queue.AppendCorrections({Record(10, 100, 512)}, 1u << 20);
    EXPECT_FALSE(queue.Drained());
    EXPECT_EQ(queue.PendingTimeUs(9600), 20833u + 50000u + 3000000u + 533333u);

    _STR_CMD record{};
    ASSERT_TRUE(queue.TakeNext(record));
    EXPECT_EQ(record.data[0], 50);
    EXPECT_EQ(queue.PendingTimeUs(9600), 20833u + 50000u + 3000000u + 533333u) << "in hand, counted whole";
    queue.Done();
    EXPECT_EQ(queue.PendingTimeUs(9600), 50000u + 3000000u + 533333u);
    ASSERT_TRUE(queue.TakeNext(record));
    ASSERT_TRUE(queue.TakeNext(record));  // the next take ends the last one
    EXPECT_EQ(queue.PendingTimeUs(9600), 3000000u + 533333u);
    ASSERT_TRUE(queue.TakeNext(record));
    EXPECT_EQ(record.data[0], 10);
    EXPECT_FALSE(queue.Drained()) << "nothing queued, the correction in hand";
    EXPECT_EQ(queue.PendingTimeUs(9600), 533333u);
    EXPECT_FALSE(queue.TakeNext(record));
    EXPECT_TRUE(queue.Drained()) << "a take that finds nothing holds nothing";
    EXPECT_EQ(queue.PendingTimeUs(9600), 0u);

    queue.Append({Record(3, 50)});
    ASSERT_TRUE(queue.TakeNext(record));
    EXPECT_FALSE(queue.Drained());
    queue.Done();
    EXPECT_TRUE(queue.Drained());
}

// The output programming of a stop with one long line, at 9600 baud: the
// 512-byte line with 100 ms after it takes its time on the wire, 512 x 10
// bits / 9600 bit/s = 533.333 ms, the two short lines (20 bytes, 20.8 ms on
// the wire) their 100 ms. At 115200 baud every line takes its 100 ms.
TEST(DeviceQueueDrain, PendingTimeCountsALongCommandsTimeOnTheWire)
{
    struct Case {
        DWORD baud;
        uint64_t us;
    } cases[] = {{9600, 100000u + 533333u + 100000u}, {115200, 300000u}};
    for (const auto& c : cases) {
        EmGnss_CommandQueue queue;
        queue.Append({Record(1, 100, 20), Record(2, 100, 512), Record(3, 100, 20)});
        EXPECT_EQ(queue.PendingTimeUs(c.baud), c.us) << c.baud;
        _STR_CMD record{};
        ASSERT_TRUE(queue.TakeNext(record));
        ASSERT_TRUE(queue.TakeNext(record));
        EXPECT_EQ(queue.PendingTimeUs(c.baud), c.us - 100000u) << c.baud << ": the long line in hand, counted whole";
    }
}

// Port time at 10 bits a byte, worked by hand: 512 bytes are 5120 bits.
TEST(DeviceQueueCorrections, PortTimeAndBacklogBoundsFollowTheBaud)
{
    struct Case {
        const char* legend;
        DWORD baud;
        size_t bytes;
        uint64_t wireUs;
        size_t bound;     // 5 s of the port, at least one record
        size_t stopKept;  // 1 s of the port
    } cases[] = {
        {"512 bytes at 9600", 9600, 512, 533333, 4800, 960},
        {"512 bytes at 38400", 38400, 512, 133333, 19200, 3840},
        {"50 bytes at 38400", 38400, 50, 13020, 19200, 3840},
        {"512 bytes at 115200", 115200, 512, 44444, 57600, 11520},
        {"one byte at 2400", 2400, 1, 4166, 1200, 240},
        {"unknown baud counts as 9600", 0, 96, 100000, 4800, 960},
        {"a slow port still holds one record", 300, 3, 100000, 512, 30},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EmGnss_CommandQueue::WireTimeUs(c.bytes, c.baud), c.wireUs) << c.legend;
        EXPECT_EQ(EmGnss_CommandQueue::BacklogBound(c.baud), c.bound) << c.legend;
        EXPECT_EQ(EmGnss_CommandQueue::StopBacklog(c.baud), c.stopKept) << c.legend;
    }
}

// A source that passes each small packet on at once: the packets fill the
// records, whole and in order, and are never cut across two records.
TEST(DeviceQueueCorrections, SmallPacketsAreJoinedIntoRecordsOfUpTo512Bytes)
{
    EmGnss_CommandQueue queue;
    const std::vector<BYTE> stream = Pattern(300 * 50);
    for (size_t at = 0; at < stream.size(); at += 50) {
        _STR_CMD packet{};
        std::memcpy(packet.data, stream.data() + at, 50);
        packet.length = 50;
        packet.delay = 100;
        EXPECT_EQ(queue.AppendCorrections({packet}, 1u << 20), 0u);
    }
    EXPECT_EQ(queue.CorrectionBytes(), stream.size());
    EXPECT_EQ(queue.CorrectionCount(), 30u) << "ten 50-byte packets to a record";

    std::vector<BYTE> written;
    _STR_CMD next{};
    EmGnss_CommandQueue::Kind kind = EmGnss_CommandQueue::Kind::Command;
    while (queue.TakeNext(next, &kind)) {
        EXPECT_EQ(kind, EmGnss_CommandQueue::Kind::Correction);
        EXPECT_EQ(next.length, 500u);
        written.insert(written.end(), next.data, next.data + next.length);
    }
    EXPECT_EQ(written, stream);
    EXPECT_EQ(queue.CorrectionBytes(), 0u);

    // Records that do not fit whole start a record of their own.
    queue.AppendCorrections({Record(1, 100, 300), Record(2, 100, 300), Record(3, 100, 212)}, 1u << 20);
    ASSERT_TRUE(queue.TakeNext(next));
    EXPECT_EQ(next.length, 300u);
    ASSERT_TRUE(queue.TakeNext(next));
    EXPECT_EQ(next.length, 512u) << "300 + 212 fill one record";
    EXPECT_EQ(next.data[0], 2);
    EXPECT_EQ(next.data[300], 3);
    EXPECT_FALSE(queue.TakeNext(next));
}

// Correction records as the board families build them: the generic family
// cuts plain data (delay 100), the maker's family wraps every piece of up to
// 55 bytes in a VD frame of 9 more bytes with 10 ms of its own. A frame is
// never joined, neither to a frame nor to plain data, and keeps its delay;
// plain data on either side of it are joined as before.
TEST(DeviceQueueCorrections, RecordsWithADelayOfTheirOwnStayAloneAndKeepIt)
{
    enum Family { Generic, Maker, ByHand };
    struct Packet {
        Family family;
        DWORD bytes;
        DWORD delay;  // ByHand only
    };
    struct Taken {
        DWORD length;
        DWORD delay;
        bool ownDelay;  // a record the writer keeps apart and waits its delay after
    };
    struct Case {
        const char* legend;
        std::vector<Packet> packets;
        std::vector<Taken> taken;
    } cases[] = {
        {"plain packets are joined", {{Generic, 50, 0}, {Generic, 50, 0}, {Generic, 50, 0}}, {{150, 100, false}}},
        {"VD frames of 100 + 100 bytes stay four frames",
         {{Maker, 100, 0}, {Maker, 100, 0}},
         {{64, 10, true}, {54, 10, true}, {64, 10, true}, {54, 10, true}}},
        {"a frame parts the plain packets around it",
         {{Generic, 50, 0}, {Generic, 50, 0}, {Maker, 20, 0}, {Generic, 50, 0}, {Generic, 50, 0}},
         {{100, 100, false}, {29, 10, true}, {100, 100, false}}},
        {"any delay but the plain data's is one of its own",
         {{ByHand, 20, 0}, {ByHand, 20, 0}, {ByHand, 20, 500}, {ByHand, 20, 50}, {ByHand, 20, 100}, {ByHand, 20, 100}},
         {{20, 0, true}, {20, 0, true}, {20, 500, true}, {20, 50, true}, {40, 100, false}}},
    };
    for (const auto& c : cases) {
        EmGnss_CommandQueue queue;
        Tessary2011::VnParse::Em_MnfctrGeneric generic;
        Tessary2011::VnParse::Em_MnfctrTremo maker;  // a cable link: every frame is built
        std::vector<BYTE> expected;
        BYTE next = 0;
        for (const Packet& p : c.packets) {
            std::vector<BYTE> data(p.bytes);
            for (BYTE& b : data)
                b = next++;
            std::vector<_STR_CMD> records;
            switch (p.family) {
            case Generic: generic.Send_DiffDataToGnss(records, data.data(), p.bytes); break;
            case Maker: maker.Send_DiffDataToGnss(records, data.data(), p.bytes); break;
            case ByHand:
                records.push_back(Record(0, p.delay, p.bytes));
                std::memcpy(records.back().data, data.data(), p.bytes);
                break;
            }
            for (const _STR_CMD& r : records)
                expected.insert(expected.end(), r.data, r.data + r.length);
            queue.AppendCorrections(records, 1u << 20);
        }
        EXPECT_EQ(queue.CorrectionCount(), c.taken.size()) << c.legend;
        std::vector<BYTE> written;
        _STR_CMD record{};
        for (size_t i = 0; i < c.taken.size(); ++i) {
            ASSERT_TRUE(queue.TakeNext(record)) << c.legend << " record " << i;
            EXPECT_EQ(record.length, c.taken[i].length) << c.legend << " record " << i;
            EXPECT_EQ(record.delay, c.taken[i].delay) << c.legend << " record " << i;
            EXPECT_EQ(EmGnss_CommandQueue::HasOwnDelay(record), c.taken[i].ownDelay) << c.legend << " record " << i;
            written.insert(written.end(), record.data, record.data + record.length);
        }
        EXPECT_FALSE(queue.TakeNext(record)) << c.legend;
        EXPECT_EQ(written, expected) << c.legend << ": every byte once, in order";
    }
}

// Frames moved before the autonomous commands are still apart, with their
// delay; a backlog past its bound drops whole frames, the oldest.
TEST(DeviceQueueCorrections, FramesKeepTheirDelayThroughPromotionAndTheBound)
{
    Tessary2011::VnParse::Em_MnfctrTremo maker;
    std::vector<BYTE> data(55 * 6);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<BYTE>(i / 55);  // frame k carries bytes k
    std::vector<_STR_CMD> frames;
    maker.Send_DiffDataToGnss(frames, data.data(), static_cast<DWORD>(data.size()));
    ASSERT_EQ(frames.size(), 6u);

    EmGnss_CommandQueue queue;
    // Room for four frames of 64 bytes: the two oldest go.
    EXPECT_EQ(queue.AppendCorrections(frames, 4 * 64), 2u * 64);
    EXPECT_EQ(queue.CorrectionCount(), 4u);
    queue.Append({Record(200)});
    EXPECT_EQ(queue.PromoteCorrections(1u << 20), 0u);
    queue.Append({Record(201)});  // the autonomous commands

    _STR_CMD record{};
    EmGnss_CommandQueue::Kind kind = EmGnss_CommandQueue::Kind::Correction;
    ASSERT_TRUE(queue.TakeNext(record, &kind));
    EXPECT_EQ(record.data[0], 200);
    for (BYTE k = 2; k < 6; ++k) {
        ASSERT_TRUE(queue.TakeNext(record, &kind));
        EXPECT_EQ(kind, EmGnss_CommandQueue::Kind::Correction);
        EXPECT_EQ(record.length, 64u);
        EXPECT_EQ(record.delay, 10u);
        EXPECT_EQ(record.data[6], k) << "frame " << int(k) << " whole and alone";
    }
    ASSERT_TRUE(queue.TakeNext(record, &kind));
    EXPECT_EQ(record.data[0], 201);
    EXPECT_FALSE(queue.TakeNext(record));
}

// A caster faster than the port at 38400 baud: 20 blocks of 2048 bytes give
// 80 full records (40960 bytes); at most 19200 bytes stay, the 37 newest
// records (18944 bytes), and the 43 oldest (22016 bytes) are counted as
// dropped.
TEST(DeviceQueueCorrections, BacklogPastTheBoundDropsTheOldestRecords)
{
    EmGnss_CommandQueue queue;
    const size_t bound = EmGnss_CommandQueue::BacklogBound(38400);
    size_t dropped = 0;
    BYTE tag = 0;
    for (int block = 0; block < 20; ++block) {
        std::vector<_STR_CMD> records;
        for (int i = 0; i < 4; ++i)
            records.push_back(Record(tag++, 100, 512));
        dropped += queue.AppendCorrections(records, bound);
        EXPECT_LE(queue.CorrectionBytes(), bound);
    }
    EXPECT_EQ(dropped, 22016u);
    EXPECT_EQ(queue.CorrectionBytes(), 18944u);
    EXPECT_EQ(queue.CorrectionCount(), 37u);
    _STR_CMD next{};
    ASSERT_TRUE(queue.TakeNext(next));
    EXPECT_EQ(next.data[0], 43) << "the oldest record kept";
}

TEST(DeviceQueueCorrections, CommandsGoBeforeQueuedCorrections)
{
    EmGnss_CommandQueue queue;
    queue.AppendCorrections({Record(10, 100, 512), Record(11, 100, 512)}, 1u << 20);
    queue.Append({Record(200), Record(201)});
    _STR_CMD next{};
    EmGnss_CommandQueue::Kind kind = EmGnss_CommandQueue::Kind::Correction;
    for (BYTE expected : {200, 201}) {
        ASSERT_TRUE(queue.TakeNext(next, &kind));
        EXPECT_EQ(next.data[0], expected);
        EXPECT_EQ(kind, EmGnss_CommandQueue::Kind::Command);
    }
    ASSERT_TRUE(queue.TakeNext(next, &kind));
    EXPECT_EQ(next.data[0], 10);
    EXPECT_EQ(kind, EmGnss_CommandQueue::Kind::Correction);
    queue.Append({Record(202)});
    ASSERT_TRUE(queue.TakeNext(next, &kind));
    EXPECT_EQ(next.data[0], 202) << "a command queued meanwhile is the next record written";
    ASSERT_TRUE(queue.TakeNext(next, &kind));
    EXPECT_EQ(next.data[0], 11);
    EXPECT_FALSE(queue.TakeNext(next));
}

// Before the autonomous commands: of ten records (5120 bytes) the newest
// seven (3584 bytes, within 3840) go after the commands already queued and
// before everything queued later; the three oldest are dropped.
TEST(DeviceQueueCorrections, PromotionKeepsTheNewestBacklogAheadOfLaterRecords)
{
    EmGnss_CommandQueue queue;
    queue.Append({Record(100)});
    std::vector<_STR_CMD> backlog;
    for (BYTE i = 0; i < 10; ++i)
        backlog.push_back(Record(i, 100, 512));
    queue.AppendCorrections(backlog, 1u << 20);
    EXPECT_EQ(queue.PromoteCorrections(EmGnss_CommandQueue::StopBacklog(38400)), 3u * 512);
    EXPECT_EQ(queue.CorrectionBytes(), 0u);
    queue.Append({Record(101)});                               // the autonomous commands
    queue.AppendCorrections({Record(50, 100, 20)}, 1u << 20);  // a source still running

    struct Expected {
        BYTE tag;
        EmGnss_CommandQueue::Kind kind;
    };
    std::vector<Expected> order = {{100, EmGnss_CommandQueue::Kind::Command}};
    for (BYTE i = 3; i < 10; ++i)
        order.push_back({i, EmGnss_CommandQueue::Kind::Correction});
    order.push_back({101, EmGnss_CommandQueue::Kind::Command});
    order.push_back({50, EmGnss_CommandQueue::Kind::Correction});
    _STR_CMD next{};
    EmGnss_CommandQueue::Kind kind = EmGnss_CommandQueue::Kind::Command;
    for (const Expected& e : order) {
        ASSERT_TRUE(queue.TakeNext(next, &kind)) << int(e.tag);
        EXPECT_EQ(next.data[0], e.tag);
        EXPECT_EQ(kind, e.kind) << int(e.tag);
    }
    EXPECT_FALSE(queue.TakeNext(next));
    EXPECT_EQ(queue.PromoteCorrections(3840), 0u) << "nothing left to promote";
}

TEST(DeviceQueueCorrections, TakeAllGivesCommandsThenCorrections)
{
    EmGnss_CommandQueue queue;
    queue.AppendCorrections({Record(10, 100, 512), Record(11, 100, 512)}, 1u << 20);
    queue.Append({Record(1)});
    _STR_CMD first{};
    queue.Append({Record(2)});
    ASSERT_TRUE(queue.TakeNext(first));
    auto taken = queue.TakeAll();
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0].data[0], 2);
    EXPECT_EQ(taken[1].data[0], 10);
    EXPECT_EQ(taken[2].data[0], 11);
    EXPECT_EQ(queue.Size(), 0u);
    EXPECT_EQ(queue.CorrectionBytes(), 0u);
}
