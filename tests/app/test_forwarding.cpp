// Data forwarding without the screen: the NMEA test, the forwarding serial
// port on a pseudo-terminal, and the frame callback's filter and counter
// over recorded receiver streams.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/forward/CDataForwarding.h"
#include "app/forward/CSerialOutPort.h"
#include "platform/pty.h"
#include "platform/registry.h"
#include "platform/serial.h"
#include "platform/text.h"
#include "tests/app/app_test_util.h"
#include "tests/app/forward_test_support.h"

namespace {

using Bytes = std::string;
using forward_test::RecordedFrame;
using forward_test::RecordedFrames;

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

}  // namespace
