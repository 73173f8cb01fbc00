// The command queue: cutting plain data into records, the delay cap, order
// and storage of a drain.
#include <cstring>

#include <gtest/gtest.h>

#include "service/EmGnss_CommandQueue.h"

using Tessary2011::VnDevice::EmGnss_CommandQueue;
using Tessary2011::VnParse::_STR_CMD;

namespace {

std::vector<BYTE> Pattern(size_t n) {
    std::vector<BYTE> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<BYTE>(i * 7 + 3);
    return bytes;
}

_STR_CMD Record(BYTE tag, DWORD delay = 50, DWORD length = 1) {
    _STR_CMD r{};
    r.data[0] = tag;
    r.delay = delay;
    r.length = length;
    return r;
}

}  // namespace

TEST(DeviceQueueSplit, DataIsCutIntoRecordsOf512Bytes) {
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

TEST(DeviceQueueSplit, DelayIsCappedAt3000AndLengthAt512) {
    struct Case {
        DWORD delay;
        DWORD waited;
    } delays[] = {{0, 0}, {10, 10}, {2999, 2999}, {3000, 3000}, {3001, 3000}, {10000, 3000}, {0xFFFFFFFFu, 3000}};
    for (const auto& c : delays) EXPECT_EQ(EmGnss_CommandQueue::CappedDelay(Record(1, c.delay)), c.waited) << c.delay;
    EXPECT_EQ(EmGnss_CommandQueue::ValidLength(Record(1, 0, 512)), 512u);
    EXPECT_EQ(EmGnss_CommandQueue::ValidLength(Record(1, 0, 513)), 512u);  // never past the data array
    EXPECT_EQ(EmGnss_CommandQueue::ValidLength(Record(1, 0, 0)), 0u);
}

TEST(DeviceQueueDrain, TakeAllKeepsOrderAndEmptiesTheQueue) {
    EmGnss_CommandQueue queue;
    queue.Append({Record(1), Record(2)});
    queue.Append({});
    queue.Append({Record(3)});
    auto taken = queue.TakeAll();
    ASSERT_EQ(taken.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(taken[i].data[0], i + 1);
    EXPECT_EQ(queue.Size(), 0u);
    EXPECT_TRUE(queue.TakeAll().empty());
}

TEST(DeviceQueueDrain, StorageIsKeptUpTo40RecordsAndReleasedBeyond) {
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

TEST(DeviceQueueCorrections, BoundedOldestDroppedAndCommandsGoFirst) {
    EmGnss_CommandQueue queue;
    const size_t limit = EmGnss_CommandQueue::kMaxCorrections;
    ASSERT_EQ(limit, 50u) << "5 s at one 512-byte record per 100 ms";
    // A caster faster than the port: 70 records, the 20 oldest go.
    std::vector<_STR_CMD> burst;
    for (int i = 0; i < 70; ++i) burst.push_back(Record(static_cast<BYTE>(i), 100, 512));
    EXPECT_EQ(queue.AppendCorrections(std::vector<_STR_CMD>(burst.begin(), burst.begin() + 30)), 0u);
    EXPECT_EQ(queue.AppendCorrections(std::vector<_STR_CMD>(burst.begin() + 30, burst.end())), 20u);
    EXPECT_EQ(queue.CorrectionCount(), limit);

    // A command queued after the backlog is the next record written.
    queue.Append({Record(200), Record(201)});
    _STR_CMD next{};
    ASSERT_TRUE(queue.TakeNext(next));
    EXPECT_EQ(next.data[0], 200);
    ASSERT_TRUE(queue.TakeNext(next));
    EXPECT_EQ(next.data[0], 201);
    ASSERT_TRUE(queue.TakeNext(next));
    EXPECT_EQ(next.data[0], 20) << "the oldest correction kept";
    queue.Append({Record(202)});
    ASSERT_TRUE(queue.TakeNext(next));
    EXPECT_EQ(next.data[0], 202);

    // A stop drops the rest of the corrections, never a command.
    queue.Append({Record(203)});
    EXPECT_EQ(queue.ClearCorrections(), limit - 1);
    EXPECT_EQ(queue.Size(), 1u);
    ASSERT_TRUE(queue.TakeNext(next));
    EXPECT_EQ(next.data[0], 203);
    EXPECT_FALSE(queue.TakeNext(next));
    EXPECT_EQ(queue.ClearCorrections(), 0u);
}

TEST(DeviceQueueCorrections, TakeAllGivesCommandsThenCorrections) {
    EmGnss_CommandQueue queue;
    queue.AppendCorrections({Record(10), Record(11)});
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
}
