// Data forwarding without the screen: the NMEA test, the forwarding serial
// port on a pseudo-terminal, the frame callback's filter and counter over
// recorded receiver streams, and stops while the port takes nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/forward/CDataForwarding.h"
#include "app/forward/CSerialOutPort.h"
#include "platform/pty.h"
#include "platform/registry.h"
#include "platform/serial.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "tests/app/app_test_util.h"
#include "tests/app/forward_test_support.h"
#include "tests/support/Wait.h"

namespace {

using Bytes = std::string;
using forward_test::RecordedFrame;
using forward_test::RecordedFrames;
using tessary::test::WaitFor;

void Callback(const Bytes& frame)
{
    TransDataCallback(reinterpret_cast<const BYTE*>(frame.data()), frame.size(), -1, nullptr);
}

TEST(IsNmeaData, DollarAndGOrBdOrPtInAtLeastThreeBytes)
{
    const struct {
        const char* legend;
        Bytes bytes;
        bool nmea;
    } cases[] = {
        {"two bytes $G", "$G", false},
        {"$G and any third byte", "$GX", true},
        {"GGA sentence", "$GPGGA,1*00\r\n", true},
        {"BeiDou GSV", "$BDGSV,1,1,00*68\r\n", true},
        {"proprietary $PT", "$PTNL,GGK*00\r\n", true},
        {"QZSS talker", "$QZGSV,1,1,00*7A\r\n", false},
        {"$BIN block", "$BIN\x01\x00", false},
        {"$P and another", "$PX1", false},
        {"$B and another", "$BX1", false},
        {"ASCII log", "#BESTPOSA,COM1", false},
        {"binary log", Bytes("\xAA\x44\x12\x1C", 4), false},
        {"no dollar first", "G$GPGGA", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        EXPECT_EQ(IsNmeaData(reinterpret_cast<const BYTE*>(c.bytes.data()), static_cast<UINT>(c.bytes.size())), c.nmea);
    }
}

// A forwarding port on a pseudo-terminal, named COM5 in a private registry.
class Forwarding : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(line.Open());
        ASSERT_TRUE(forward_test::MapPort(u"COM5", line.PortPath()));
        ASSERT_TRUE(forward_test::MapPort(u"COM6", "/nonexistent/tty"));
        forwarding.Stop();
    }
    void TearDown() override
    {
        forwarding.Stop();
        forwarding.SetSettings(0, 0);
    }

    AppFolder folder;
    tessary::PseudoTerminal line;
    CDataForwarding& forwarding = CDataForwarding::GetInstance();
};

TEST_F(Forwarding, SerialPortOpensAtTheLinkSpeedAndRefusesAMissingOrBusyPort)
{
    CSerialOutPort port;
    EXPECT_FALSE(port.Write("x", 1)) << "closed";
    EXPECT_FALSE(port.Open(0, u"COM6:", 115200, NOPARITY, 8, ONESTOPBIT)) << "missing";
    EXPECT_FALSE(port.IsOpen());
    ASSERT_TRUE(port.Open(0, u"COM5:", 38400, NOPARITY, 8, ONESTOPBIT));
    unsigned baud = 0;
    ASSERT_TRUE(line.PortSpeed(baud));
    EXPECT_EQ(baud, 38400u);
    EXPECT_TRUE(port.Open(0, u"COM5:", 38400, NOPARITY, 8, ONESTOPBIT)) << "open already: true";

    CSerialOutPort other;
    EXPECT_FALSE(other.Open(0, u"COM5:", 38400, NOPARITY, 8, ONESTOPBIT)) << "busy";
    EXPECT_FALSE(forwarding.OpenSerialPort(u"COM5", 38400)) << "busy";
    EXPECT_FALSE(forwarding.IsStarted());

    EXPECT_TRUE(port.Write("abc", 3));
    EXPECT_EQ(line.Receive(3, 5000), "abc");
    port.Close();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(port.Write("x", 1));
    EXPECT_TRUE(forwarding.OpenSerialPort(u"COM5", 38400)) << "free again";
    EXPECT_TRUE(forwarding.IsStarted());
    EXPECT_FALSE(forwarding.OpenSerialPort(u"COM5", 38400)) << "the forwarding port is open already";
}

TEST_F(Forwarding, EachDataTypeForwardsExactlyItsFramesByteForByteInOrder)
{
    // NovAtel (binary logs among NMEA) and Hemisphere ($BIN blocks among NMEA).
    std::vector<RecordedFrame> frames = RecordedFrames("novatel");
    ASSERT_EQ(frames.size(), 6u);
    for (const RecordedFrame& f : RecordedFrames("hemisphere"))
        frames.push_back(f);
    ASSERT_GE(frames.size(), 12u);

    for (const forward_test::DataType& c : forward_test::kDataTypes) {
        SCOPED_TRACE(c.legend);
        forwarding.Stop();
        forwarding.SetSettings(CDataForwarding::kTransSerial, c.format);
        ASSERT_TRUE(forwarding.OpenSerialPort(u"COM5", 115200));
        for (const RecordedFrame& f : frames)
            Callback(f.bytes);
        const Bytes expected = forward_test::Passed(frames, c);
        EXPECT_EQ(line.Receive(expected.size(), 5000), expected);
        EXPECT_EQ(forwarding.Count(), expected.size()) << "the counter holds the bytes that passed";
    }
}

TEST_F(Forwarding, NothingMovesBeforeTheStartAndAClosedPortStillCounts)
{
    const Bytes gga = "$GPGGA,080000.00,3113.8250,N,12128.4258,E,1,08,0.9,12.5,M,9.9,M,,*6B\r\n";
    const Bytes marker = "$GPTXT,marker*00\r\n";
    forwarding.SetSettings(CDataForwarding::kTransSerial, 2);
    Callback(gga);
    EXPECT_EQ(forwarding.Count(), 0u) << "not started";

    // Started without a port: counted, not written.
    forwarding.SetStarted(true);
    Callback(gga);
    Callback(gga);
    EXPECT_EQ(forwarding.Count(), 2 * gga.size());

    // Another forwarding type sends nowhere and counts as well.
    forwarding.SetSettings(7, 2);
    Callback(gga);
    EXPECT_EQ(forwarding.Count(), 3 * gga.size());

    // Stop resets the counter; the first bytes the port ever gets are the marker's.
    forwarding.Stop();
    EXPECT_EQ(forwarding.Count(), 0u);
    forwarding.SetSettings(CDataForwarding::kTransSerial, 2);
    ASSERT_TRUE(forwarding.OpenSerialPort(u"COM5", 115200));
    Callback(marker);
    EXPECT_EQ(line.Receive(marker.size(), 5000), marker);
    EXPECT_EQ(line.ReceiveQueued(), "");
    EXPECT_EQ(forwarding.Count(), marker.size());
}

// A frame far larger than a pseudo-terminal holds (some 70 KB): with nobody
// reading the line, its write stalls with most of its time-out (about 40
// minutes) still to run.
const Bytes kStallingFrame(256 * 1024, 'b');

TEST_F(Forwarding, AStopEndsAWriteThatThePortDoesNotTake)
{
    // The frame callback runs on a worker (the component's parser thread);
    // the stop comes while its write waits for the line.
    const struct {
        const char* legend;
        std::function<void(CDataForwarding&, tessary::WorkerThread&)> stop;
    } cases[] = {
        {"forwarding stopped (\"结束\", the program's end)",
         [](CDataForwarding& f, tessary::WorkerThread&) { f.Stop(); }},
        {"the writing worker stopped (tracking stopped)",
         [](CDataForwarding&, tessary::WorkerThread& writer) { writer.Stop(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        forwarding.Stop();
        line.ReceiveQueued();
        forwarding.SetSettings(CDataForwarding::kTransSerial, 2);
        ASSERT_TRUE(forwarding.OpenSerialPort(u"COM5", 115200));

        tessary::WorkerThread writer;
        ASSERT_TRUE(writer.Start([] { Callback(kStallingFrame); }));
        ASSERT_TRUE(line.WaitReadable(10000)) << "the write began";

        std::atomic<bool> stopped{false};
        std::thread stopper([&] {
            c.stop(forwarding, writer);
            stopped = true;
        });
        EXPECT_TRUE(WaitFor([&] { return stopped.load(); })) << "the stop waited for the write";
        // Read until the writer is done, so that a stop that waits for the
        // write still ends the test.
        Bytes arrived;
        EXPECT_TRUE(WaitFor(
            [&] {
                arrived += line.ReceiveQueued();
                return stopped.load() && !writer.IsRunning();
            },
            std::chrono::seconds(60)));
        stopper.join();
        writer.Stop();
        arrived += line.ReceiveQueued();
        EXPECT_LT(arrived.size(), kStallingFrame.size()) << "nothing more was written after the stop";
        EXPECT_EQ(arrived, kStallingFrame.substr(0, arrived.size())) << "what went out is the frame's start";
    }
}

TEST_F(Forwarding, APortThatStallsAWhileStillGetsTheWholeFrame)
{
    // The line takes nothing for many of the port's short waits, then drains:
    // within the write's time-out the frame goes out whole.
    forwarding.SetSettings(CDataForwarding::kTransSerial, 2);
    ASSERT_TRUE(forwarding.OpenSerialPort(u"COM5", 115200));
    std::atomic<bool> written{false};
    std::thread writer([&] {
        Callback(kStallingFrame);
        written = true;
    });
    ASSERT_TRUE(line.WaitReadable(10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Bytes arrived;
    EXPECT_TRUE(WaitFor([&] {
        arrived += line.ReceiveQueued();
        return arrived.size() >= kStallingFrame.size() && written.load();
    }));
    writer.join();
    EXPECT_EQ(arrived, kStallingFrame);
    EXPECT_EQ(forwarding.Count(), kStallingFrame.size());
}

}  // namespace
