// The Qt Bluetooth host: the serial-port service record decoded into the
// attributes BlueZ takes, checked against the record's table; the wait for
// a client and what ends it; and, on a machine with a Bluetooth adapter, a
// real listen, registration, channel, withdrawal and host-mode restore.
#include <gtest/gtest.h>

#include <QBluetoothServiceInfo>
#include <QBluetoothUuid>
#include <QCoreApplication>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "platform/bluetooth/BtServiceHost.h"
#include "platform/bluetooth/QtBtServiceHost.h"
#include "platform/bluetooth/ServiceRecord.h"
#include "platform/thread.h"
#include "tests/support/Wait.h"

namespace {

using Sequence = QBluetoothServiceInfo::Sequence;
using Bytes = std::vector<uint8_t>;

// The serial-port service record with channel 0x1A at byte 40, as laid out
// element by element.
const Bytes kRecord = {
    0x35, 0x4D, 0x09, 0x00, 0x01, 0x35, 0x11, 0x1C, 0x00, 0x00, 0x11, 0x01, 0x00, 0x00, 0x10, 0x00,
    0x80, 0x00, 0x00, 0x80, 0x5F, 0x9B, 0x34, 0xFB, 0x09, 0x00, 0x04, 0x35, 0x0C, 0x35, 0x03, 0x19,
    0x01, 0x00, 0x35, 0x05, 0x19, 0x00, 0x03, 0x08, 0x1A, 0x09, 0x00, 0x06, 0x35, 0x09, 0x09, 0x65,
    0x6E, 0x09, 0x00, 0x6A, 0x09, 0x01, 0x00, 0x09, 0x00, 0x09, 0x35, 0x08, 0x35, 0x06, 0x19, 0x11,
    0x05, 0x09, 0x01, 0x00, 0x09, 0x01, 0x00, 0x25, 0x06, 0x53, 0x65, 0x72, 0x69, 0x61, 0x6C,
};

// Builds a QVariant holding a 16-bit Bluetooth UUID, in the form the decoder's attribute values
// are compared against.
QVariant Uuid16(quint16 value) { return QVariant::fromValue(QBluetoothUuid(value)); }
// Wraps values in a QBluetoothServiceInfo::Sequence so the expected table can nest sequences the
// way the record does.
QVariant Seq(std::initializer_list<QVariant> items) { return QVariant::fromValue(Sequence(QList<QVariant>(items))); }

TEST(ServiceRecord, DecodesTheSerialPortRecordIntoItsFiveAttributes)
{
    // The length check comes first, so offset 40 and the exact sizes below rest on a table of
    // known size.
    ASSERT_EQ(kRecord.size(), 79u);
    // RecordWithChannel writes channel 3 into kRecord at offset 40, so the decoded RFCOMM channel
    // must come out as 3 and not as the 0x1A of the bare table.
    const Bytes bound = tessary::bt::RecordWithChannel(kRecord.data(), kRecord.size(), 40, 3);
    QBluetoothServiceInfo info;
    ASSERT_TRUE(tessary::bt::DecodeServiceRecord(bound.data(), bound.size(), info));
    // Exactly five, so a stray or doubled attribute fails here even when every row below matches.
    EXPECT_EQ(info.attributes().size(), 5);

    // Each row holds an attribute id and its whole expected value, nested sequences included.
    const struct {
        quint16 id;
        QVariant value;
    } table[] = {
        // service class: 00001101-0000-1000-8000-00805F9B34FB, the serial port
        {0x0001,
         Seq({QVariant::fromValue(QBluetoothUuid(QUuid(QStringLiteral("{00001101-0000-1000-8000-00805F9B34FB}"))))})},
        // protocols: L2CAP, then RFCOMM on channel 3 (unsigned 8-bit)
        {0x0004, Seq({Seq({Uuid16(0x0100)}), Seq({Uuid16(0x0003), QVariant::fromValue(quint8(3))})})},
        // language base: "en", UTF-8, 0x0100
        {0x0006,
         Seq({QVariant::fromValue(quint16(0x656E)),
              QVariant::fromValue(quint16(0x006A)),
              QVariant::fromValue(quint16(0x0100))})},
        // profile: 0x1105, version 1.0
        {0x0009, Seq({Seq({Uuid16(0x1105), QVariant::fromValue(quint16(0x0100))})})},
        // service name
        {0x0100, QVariant(QStringLiteral("Serial"))},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.id);
        ASSERT_TRUE(info.contains(row.id));
        // QVariant equality may count numbers of different integer types as equal, so the
        // channel's type gets its own check below.
        EXPECT_EQ(info.attribute(row.id), row.value);
    }
    // The channel is an unsigned 8-bit element, as RFCOMM wants it.
    const Sequence protocols = info.attribute(0x0004).value<Sequence>();
    // Entry 1 of the protocol list is the RFCOMM pair; its element 1 is the channel.
    const Sequence rfcomm = protocols.at(1).value<Sequence>();
    EXPECT_EQ(rfcomm.at(1).metaType(), QMetaType::fromType<quint8>());
    // serverChannel reads the same attribute 0x0004, so it agrees only if the nesting was decoded
    // as shown.
    EXPECT_EQ(info.serverChannel(), 3);
}

TEST(ServiceRecord, RefusesRecordsThatDoNotDecodeWhole)
{
    const struct {
        const char* legend;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"cut short", Bytes(kRecord.begin(), kRecord.end() - 1)},
        {"trailing byte",
         [] {
             // The whole record plus one zero byte, so the decoder must refuse input left over
             // after the outer element.
             Bytes b = kRecord;
             b.push_back(0);
             return b;
         }()},
        {"not a sequence", {0x09, 0x00, 0x01}},
        {"odd element count", {0x35, 0x03, 0x09, 0x00, 0x01}},
        {"attribute id not UINT16", {0x35, 0x04, 0x08, 0x01, 0x08, 0x02}},
        {"inner length beyond the end", {0x35, 0x06, 0x09, 0x00, 0x01, 0x35, 0x7F, 0x00}},
        {"unknown element type", {0x35, 0x04, 0x09, 0x00, 0x01, 0xF8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        // A fresh info per case, so an attribute left over from an earlier case cannot hide a
        // partial decode.
        QBluetoothServiceInfo info;
        EXPECT_FALSE(tessary::bt::DecodeServiceRecord(c.bytes.data(), c.bytes.size(), info));
        EXPECT_TRUE(info.attributes().isEmpty()) << "nothing half-decoded";
    }
    // Deep nesting is refused, not followed.
    Bytes deep;
    // Each level is two bytes whose second counts the bytes after it: level 0 says 78 and level 39
    // says 0. Every length fits, so only the depth of 40 can make the decode fail.
    for (int i = 0; i < 40; ++i)
        deep.insert(deep.end(), {0x35, static_cast<uint8_t>(2 * (39 - i))});
    QBluetoothServiceInfo info;
    EXPECT_FALSE(tessary::bt::DecodeServiceRecord(deep.data(), deep.size(), info));
}

TEST(QtBtServiceHost, AWaitForAClientEndsOnCloseAndOnTheWaitingWorkersStop)
{
    // No adapter is needed: nothing is listened on, so no client ever comes.
    const struct {
        const char* legend;
        std::function<void(tessary::bt::QtBtServiceHost&, tessary::WorkerThread&)> end;
    } cases[] = {
        {"the host closed", [](tessary::bt::QtBtServiceHost& host, tessary::WorkerThread&) { host.Close(); }},
        {"the worker stopped", [](tessary::bt::QtBtServiceHost&, tessary::WorkerThread& waiter) { waiter.Stop(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        tessary::bt::QtBtServiceHost host;
        // -1 is never a host result, so it shows whether Accept returned at all.
        std::atomic<int> result{-1};
        tessary::WorkerThread waiter;
        // Accept blocks on the worker thread, since no client ever connects.
        ASSERT_TRUE(waiter.Start([&] {
            int socket = -1;
            result = host.Accept(socket);
        }));
        std::atomic<bool> ended{false};
        // The ending step runs on its own thread, so if it blocks, WaitFor times out instead of
        // hanging the test.
        std::thread ender([&] {
            c.end(host, waiter);
            ended = true;
        });
        EXPECT_TRUE(tessary::test::WaitFor([&] { return ended.load(); })) << "the wait went on";
        host.Close();  // ends a wait that the stop did not
        ender.join();
        // The result is read only after this Stop, once Accept has returned.
        waiter.Stop();
        // Both endings, a close or the worker's stop, must report kHostClosed.
        EXPECT_EQ(result.load(), tessary::bt::kHostClosed);
        int socket = -1;
        EXPECT_EQ(host.Accept(socket), tessary::bt::kHostClosed) << "and every later one";
    }
}

TEST(QtBtServiceHost, ListensRegistersAndWithdrawsWhereAnAdapterExists)
{
    tessary::bt::QtBtServiceHost host;
    uint32_t found = 0;
    // A failed read of the host mode is taken as no adapter, and the test skips.
    if (!host.ReadHostMode(found))
        GTEST_SKIP() << "skipped: this machine has no Bluetooth adapter";
    ASSERT_TRUE(host.SetHostMode(tessary::bt::kHostDiscoverable));
    const int listened = host.Listen(kRecord.data(), kRecord.size(), 40, tessary::bt::LinkSecurity::Lowest);
    ASSERT_EQ(listened, tessary::bt::kHostOk);
    // RFCOMM server channels run from 1 to 30.
    EXPECT_GE(host.Channel(), 1);
    EXPECT_LE(host.Channel(), 30);
    EXPECT_TRUE(host.IsRegistered());
    // Close withdraws the registration and ends any later Accept at once.
    host.Close();
    EXPECT_FALSE(host.IsRegistered());
    int socket = -1;
    EXPECT_EQ(host.Accept(socket), tessary::bt::kHostClosed);
    ASSERT_TRUE(host.SetHostMode(found));
    // 99 is set first, so a read that wrote nothing is less likely to pass by chance.
    uint32_t now = 99;
    ASSERT_TRUE(host.ReadHostMode(now));
    EXPECT_EQ(now, found) << "host mode restored";
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Created before RUN_ALL_TESTS, so every Qt Bluetooth call in the tests runs with an
    // application object present.
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
