// The simulated receiver: pacing, recording with arrival times, canned replies.
// A plain file descriptor on the terminal plays the near end here.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/Wait.h"
#include "tools/simulator/FirmwareBoard.h"
#include "tools/simulator/ReceiverSimulator.h"

using namespace tessary::sim;
using namespace std::chrono_literals;

namespace {

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The near end of the terminal, as a client program would hold it.
class NearEnd {
public:
    explicit NearEnd(const std::string& path) { m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY); }
    ~NearEnd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }
    // The line speed, as the client program sets it.
    bool SetSpeed(speed_t speed)
    {
        termios tio{};
        return ::tcgetattr(m_fd, &tio) == 0 && ::cfsetspeed(&tio, speed) == 0 && ::tcsetattr(m_fd, TCSANOW, &tio) == 0;
    }
    void Write(const std::string& s) { ASSERT_EQ(::write(m_fd, s.data(), s.size()), static_cast<ssize_t>(s.size())); }
    // Reads until `count` bytes came or `bound` passed.
    std::string ReadAtLeast(size_t count, std::chrono::milliseconds bound)
    {
        std::string out;
        tessary::test::WaitFor(
            [&] {
                pollfd p{m_fd, POLLIN, 0};
                if (::poll(&p, 1, 20) > 0) {
                    char buf[4096];
                    ssize_t n = ::read(m_fd, buf, sizeof buf);
                    if (n > 0)
                        out.append(buf, static_cast<size_t>(n));
                }
                return out.size() >= count;
            },
            bound,
            [] {});
        return out;
    }

private:
    int m_fd = -1;
};

std::string Epochs(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i) {
        s += "$GPGGA,0" + std::to_string(i) + "*00\r\n";
        s += "$GPRMC,0" + std::to_string(i) + "*00\r\n";
    }
    return s;
}

}  // namespace

TEST(SimulatorEpochs, SplitsAtEveryGgaSentenceWhateverTheTalker)
{
    struct Case {
        const char* legend;
        std::string stream;
        std::vector<size_t> starts;
    } cases[] = {
        {"empty", "", {0}},
        {"one epoch", "$GPGGA,1*00\r\n$GPRMC,1*00\r\n", {0}},
        {"leading lines stay in epoch 0", "$GPZDA,x\r\n$GNGGA,1\r\n$GNGGA,2\r\n", {0, 10, 20}},
        {"GGA inside a line is no start", "$GPTXT,$GPGGA,\r\n$BDGGA,1\r\n", {0, 16}},
        {"name must be followed by a comma", "$GPGGAX,1\r\n$GPGGA,1\r\n", {0, 11}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReceiverSimulator::EpochStarts(Text(c.stream)), c.starts) << c.legend;
    }
}

TEST(SimulatorOptions, BytesAndPacingSpecs)
{
    struct Case {
        const char* text;
        bool ok;
        Bytes bytes;
    } specs[] = {
        {"0x24470D0a", true, {0x24, 0x47, 0x0D, 0x0A}},
        {"hex:b5 62 06", true, {0xB5, 0x62, 0x06}},
        {"0x123", false, {}},
        {"0xZZ", false, {}},
        {"LOG\\r\\n", true, {'L', 'O', 'G', '\r', '\n'}},
        {"a\\x00b", true, {'a', 0x00, 'b'}},
        {"bad\\x4", false, {}},
        {"trailing\\", false, {}},
        {"\\q", false, {}},
    };
    for (const auto& c : specs) {
        Bytes out;
        EXPECT_EQ(ParseBytesSpec(c.text, out), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(out, c.bytes) << c.text;
        }
    }
    struct PCase {
        const char* text;
        bool ok;
        Pacing::Kind kind;
        double value;
    } pacings[] = {
        {"1hz", true, Pacing::Kind::EpochsPerSecond, 1.0},
        {"5Hz", true, Pacing::Kind::EpochsPerSecond, 5.0},
        {"960", true, Pacing::Kind::BytesPerSecond, 960.0},
        {"0", true, Pacing::Kind::Unpaced, 0.0},
        {"-3", false, Pacing::Kind::Unpaced, 0.0},
        {"fast", false, Pacing::Kind::Unpaced, 0.0},
        {"", false, Pacing::Kind::Unpaced, 0.0},
        {"hz", false, Pacing::Kind::Unpaced, 0.0},
    };
    for (const auto& c : pacings) {
        Pacing p;
        EXPECT_EQ(ParsePacing(c.text, p), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(p.kind, c.kind) << c.text;
            EXPECT_DOUBLE_EQ(p.value, c.value) << c.text;
        }
    }
}

TEST(SimulatorPlayback, UnpacedStreamArrivesWholeAndInOrder)
{
    ReceiverSimulator sim;
    ASSERT_TRUE(sim.Open());
    NearEnd near(sim.DevicePath());
    ASSERT_TRUE(near.ok());
    std::string stream = Epochs(50);
    sim.SetStream(Text(stream), Pacing{}, false);
    sim.Start();
    EXPECT_EQ(near.ReadAtLeast(stream.size(), 10s), stream);
    EXPECT_TRUE(sim.WaitForStreamDone(10s));
}

TEST(SimulatorPlayback, EpochPacingHoldsBackLaterEpochs)
{
    ReceiverSimulator sim;
    ASSERT_TRUE(sim.Open());
    NearEnd near(sim.DevicePath());
    ASSERT_TRUE(near.ok());
    std::string stream = Epochs(3);  // three epochs at 20 Hz: 0, 50 and 100 ms
    sim.SetStream(Text(stream), Pacing{Pacing::Kind::EpochsPerSecond, 20.0}, false);
    auto start = std::chrono::steady_clock::now();
    sim.Start();
    std::string got = near.ReadAtLeast(stream.size(), 10s);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(got, stream);
    EXPECT_GE(took, 95ms);  // the third epoch is not due before 100 ms
}

TEST(SimulatorPlayback, LoopStartsAgainAtTheBeginning)
{
    ReceiverSimulator sim;
    ASSERT_TRUE(sim.Open());
    NearEnd near(sim.DevicePath());
    ASSERT_TRUE(near.ok());
    std::string stream = "$GPGGA,a*00\r\n";
    sim.SetStream(Text(stream), Pacing{}, true);
    sim.Start();
    std::string got = near.ReadAtLeast(stream.size() * 3, 10s);
    ASSERT_GE(got.size(), stream.size() * 3);
    EXPECT_EQ(got.substr(0, stream.size() * 3), stream + stream + stream);
    EXPECT_FALSE(sim.StreamDone());
}

TEST(SimulatorRecording, EveryByteIsRecordedWithItsArrivalTime)
{
    ReceiverSimulator sim;
    ASSERT_TRUE(sim.Open());
    NearEnd near(sim.DevicePath());
    ASSERT_TRUE(near.ok());
    sim.Start();
    auto beforeFirst = std::chrono::steady_clock::now();
    near.Write("first");
    ASSERT_TRUE(sim.WaitForReceived(5, 10s));
    auto beforeSecond = std::chrono::steady_clock::now();
    near.Write("second");
    ASSERT_TRUE(sim.WaitForReceived(11, 10s));
    auto after = std::chrono::steady_clock::now();
    EXPECT_EQ(sim.Received(), Text("firstsecond"));
    auto arrivals = sim.Arrivals();
    ASSERT_FALSE(arrivals.empty());
    size_t offset = 0;
    for (const auto& a : arrivals) {
        auto earliest = offset < 5 ? beforeFirst : beforeSecond;
        EXPECT_GE(a.time, earliest) << "at byte " << offset;
        EXPECT_LE(a.time, after);
        offset += a.bytes.size();
    }
    sim.ClearReceived();
    EXPECT_EQ(sim.ReceivedCount(), 0u);
    EXPECT_TRUE(sim.Arrivals().empty());
}

TEST(SimulatorRecording, PiecesSplitAtSilences)
{
    auto t0 = std::chrono::steady_clock::time_point{} + 1h;
    std::vector<Arrival> arrivals = {
        {t0, Text("ab")},
        {t0 + 2ms, Text("c")},
        {t0 + 3ms, Text("")},  // an empty read belongs to no piece
        {t0 + 103ms, Text("d")},
        {t0 + 130ms, Text("e")},  // exactly the gap: a new piece
    };
    struct Case {
        const char* legend;
        std::chrono::milliseconds gap;
        std::vector<std::string> pieces;
    } cases[] = {
        {"small gap", 27ms, {"abc", "d", "e"}},
        {"medium gap", 50ms, {"abc", "de"}},
        {"gap above every silence", 200ms, {"abcde"}},
    };
    for (const auto& c : cases) {
        auto pieces = SplitPieces(arrivals, c.gap);
        ASSERT_EQ(pieces.size(), c.pieces.size()) << c.legend;
        for (size_t i = 0; i < pieces.size(); ++i)
            EXPECT_EQ(pieces[i].bytes, Text(c.pieces[i])) << c.legend;
    }
    auto pieces = SplitPieces(arrivals, 50ms);
    EXPECT_EQ(pieces[0].first, t0);
    EXPECT_EQ(pieces[0].last, t0 + 2ms);
    EXPECT_EQ(pieces[1].first, t0 + 103ms);
}

TEST(SimulatorReplies, CannedReplyAnswersEachMatchEvenWhenSplit)
{
    ReceiverSimulator sim;
    ASSERT_TRUE(sim.Open());
    NearEnd near(sim.DevicePath());
    ASSERT_TRUE(near.ok());
    sim.AddReply(Text("LOG VERSION\r\n"), Text("<OK\r\n"));
    sim.Start();
    near.Write("LOG VER");
    ASSERT_TRUE(sim.WaitForReceived(7, 10s));
    near.Write("SION\r\nLOG VERSION\r\n");
    EXPECT_EQ(near.ReadAtLeast(10, 10s), "<OK\r\n<OK\r\n");
}

TEST(SimulatorLifecycle, StopIsPromptAndRepeatable)
{
    for (int i = 0; i < 20; ++i) {
        ReceiverSimulator sim;
        ASSERT_TRUE(sim.Open());
        // An epoch every two minutes: a stop that waited for the next epoch
        // would take up to that long; a prompt one is far inside the bound
        // however busy the machine is.
        sim.SetStream(Text(Epochs(5)), Pacing{Pacing::Kind::EpochsPerSecond, 1.0 / 120}, true);
        sim.Start();
        auto start = std::chrono::steady_clock::now();
        sim.Stop();
        sim.Stop();
        ASSERT_LT(std::chrono::steady_clock::now() - start, 30s) << "round " << i;
    }
}

// The firmware upgrade's board: the answers, their checksums worked by
// hand (the sum of every byte between STX and the checksum).
TEST(SimulatorFirmwareBoard, AnswersTheUpgradePacketsAndPassesOverTheRest)
{
    const Bytes start = {0x02, 0x28, 0x9B, 0x00, 0x06, 0x06, 0x02, 0x00, 0x00, 0x00, 0x00, 0xD1, 0x03};
    // 9F+03+06+02 = 0xAA
    const Bytes started = {0x02, 0x00, 0x9F, 0x00, 0x03, 0x06, 0x02, 0x00, 0xAA, 0x03};
    // Two image bytes at 0x12345: 28+9B+08+06+01+23+45+FF+FF = 0x338
    const Bytes chunk = {0x02, 0x28, 0x9B, 0x00, 0x08, 0x06, 0x00, 0x00, 0x01, 0x23, 0x45, 0xFF, 0xFF, 0x38, 0x03};
    // 9F+07+06+01+23+45 = 0x115
    const Bytes chunkTaken = {0x02, 0x00, 0x9F, 0x00, 0x07, 0x06, 0x00, 0x00, 0x01, 0x23, 0x45, 0x00, 0x15, 0x03};
    const Bytes status = {0x02, 0x28, 0x9B, 0x00, 0x02, 0x07, 0x00, 0xCC, 0x03};
    // 9F+04+07+06 = 0xB0: done
    const Bytes done = {0x02, 0x00, 0x9F, 0x00, 0x04, 0x07, 0x00, 0x00, 0x06, 0xB0, 0x03};
    Bytes badSum = start;
    badSum[11] = 0xD2;
    // The board's sentence packet of the output programming (type 0x64).
    const Bytes sentence = {0x02,
                            0x00,
                            0x64,
                            0x0D,
                            0x00,
                            0x00,
                            0x00,
                            0x03,
                            0x06,
                            0x01,
                            0x00,
                            0x07,
                            0x04,
                            0x06,
                            0x00,
                            0x03,
                            0x00,
                            0x8F,
                            0x03};
    const auto join = [](std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const Bytes& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    const struct {
        const char* legend;
        Bytes sent;
        Bytes answers;
    } cases[] = {
        {"start", start, started},
        {"chunk", chunk, chunkTaken},
        {"status", status, done},
        {"the whole upgrade", join({start, chunk, status}), join({started, chunkTaken, done})},
        {"wrong checksum", badSum, {}},
        {"another packet type", sentence, {}},
        {"text and other packets before", join({Text("LOG VERSION\r\n"), sentence, badSum, start}), started},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        FirmwareBoard whole;
        EXPECT_EQ(whole.Take(c.sent.data(), c.sent.size()), c.answers);
        FirmwareBoard byByte;
        Bytes answers;
        for (uint8_t b : c.sent) {
            const Bytes a = byByte.Take(&b, 1);
            answers.insert(answers.end(), a.begin(), a.end());
        }
        EXPECT_EQ(answers, c.answers) << "byte by byte";
    }
    FirmwareBoard counted;
    const Bytes upgrade = join({start, chunk, chunk, status});
    counted.Take(upgrade.data(), upgrade.size());
    EXPECT_EQ(counted.Starts(), 1u);
    EXPECT_EQ(counted.Chunks(), 2u);
    EXPECT_EQ(counted.StatusRequests(), 1u);
}

// A responder's answer keeps the pace of the line: a 493-byte chunk takes
// 513 ms on a line of 9600 baud, and its acknowledgement comes no sooner.
TEST(SimulatorFirmwareBoard, AnswersAtThePortsPace)
{
    ReceiverSimulator sim;
    ASSERT_TRUE(sim.Open());
    NearEnd near(sim.DevicePath());
    ASSERT_TRUE(near.ok());
    ASSERT_TRUE(near.SetSpeed(B9600));
    auto board = std::make_shared<FirmwareBoard>();
    sim.SetResponder([board](const Bytes& read) { return board->Take(read.data(), read.size()); });
    sim.Start();
    std::string chunk = {0x02, 0x28, static_cast<char>(0x9B), 0x01, static_cast<char>(0xE6), 0x06, 0x00, 0, 0, 0, 0};
    chunk += std::string(480, 'a');
    unsigned sum = 0;
    for (size_t i = 1; i < chunk.size(); ++i)
        sum += static_cast<unsigned char>(chunk[i]);
    chunk += {static_cast<char>(sum & 0xFF), 0x03};
    ASSERT_EQ(chunk.size(), 493u);
    const auto written = std::chrono::steady_clock::now();
    near.Write(chunk);
    const std::string answer = near.ReadAtLeast(14, 10s);
    const auto answered = std::chrono::steady_clock::now();
    ASSERT_EQ(answer.size(), 14u);
    EXPECT_EQ(static_cast<unsigned char>(answer[2]), 0x9F);
    EXPECT_GE(answered - written, 513ms);
}
